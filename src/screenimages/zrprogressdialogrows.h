#pragma once

#include <QString>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

// The modal, fixed-size frame of the upload progress dialogs: a status line,
// the progress bar and a Close button that is enabled when the upload ends.
struct ZRProgressDialogRows
{
    QLabel *status = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *close = nullptr;

    static ZRProgressDialogRows build(QDialog *dialog, const QString &title,
                                      const QString &statusText);
};
