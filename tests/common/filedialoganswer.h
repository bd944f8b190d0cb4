#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

namespace FileDialogAnswer {

// Answers a file dialog of Qt's own (the offscreen and Xvfb sessions have no
// native one) with a path, as a user typing it would. selectFile() leaves the
// name field alone while that field has the focus, which it gets as soon as the
// dialog's window is activated, and accept() consults a file model that is
// filled asynchronously: either way the dialog could stay open. Returns false
// when the dialog has no name field.
[[nodiscard]] inline bool typeAndAccept(QFileDialog *dialog, const QString &path)
{
    auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!nameEdit)
        return false;
    nameEdit->setText(path);
    QMetaObject::invokeMethod(dialog, "done", Qt::QueuedConnection, Q_ARG(int, QDialog::Accepted));
    return true;
}

} // namespace FileDialogAnswer
