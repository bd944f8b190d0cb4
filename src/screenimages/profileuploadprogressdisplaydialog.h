#pragma once

#include <QDialog>
#include <QList>
#include <QMetaObject>

class QLabel;
class QProgressBar;
class QPushButton;

// Follows the upload of a whole profile as a settings pack: the bar counts the
// items sent. The dialog is shown by the main window just as the pack is
// queued, and ends with success, or with a failure message when the pad goes
// away or the upload is cancelled; either end enables Close.
class ProfileUploadProgressDisplayDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProfileUploadProgressDisplayDialog(QWidget *parent = nullptr);
    ~ProfileUploadProgressDisplayDialog() override;

    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *closeButton() const { return m_closeButton; }
    // Between setMaxProgressSize and the end of that upload.
    bool isUploadRunning() const { return m_running; }

public slots:
    void setMaxProgressSize(int size);
    void updateUploadProgress(int progress);
    void uploadFailed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void disconnectSignals();

    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_closeButton = nullptr;
    QList<QMetaObject::Connection> m_connections;
    bool m_running = false;
};
