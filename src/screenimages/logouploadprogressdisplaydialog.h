#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class ZRUploadWatch;

// Follows the upload of the pad's boot logo, which the settings window queues
// just after showing this dialog: the bar counts the bytes sent; the end,
// a failure and a refused size each enable Close.
class LogoUploadProgressDisplayDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LogoUploadProgressDisplayDialog(QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *closeButton() const { return m_closeButton; }
    ZRUploadWatch *uploadWatch() const { return m_watch; }

public slots:
    void exceededLogoSizeLimit();
    void setMaxProgressSize(int size);
    void updateUploadProgress(int progress);
    void uploadFinished();
    void uploadError();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void endWith(const QString &text);

    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_closeButton = nullptr;
    ZRUploadWatch *m_watch = nullptr;
};
