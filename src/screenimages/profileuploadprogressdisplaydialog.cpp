/*
 * Shows the progress of a configuration upload from UsbManager's signals, to which it is connected
 * from being shown until it is closed or destroyed. The size signal sets m_running, and reaching
 * the maximum, a failure or closing the window clears it. Progress and failure signals count just
 * while it is set, so one upload gets one outcome. Closing during a running upload cancels it.
 */
#include "profileuploadprogressdisplaydialog.h"

#include "language/languageutilities.h"
#include "zrprogressdialogrows.h"
#include "usbmanager/usbmanager.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProfileUploadProgressDisplayDialog::ProfileUploadProgressDisplayDialog(QWidget *parent)
    : QDialog(nullptr)
{
    Q_UNUSED(parent) // a top-level window whatever parent is given
    const ZRProgressDialogRows rows = ZRProgressDialogRows::build(
        this,
        LanguageUtilities::getTranslation(QStringLiteral("UploadProfile"),
                                          QStringLiteral("Configuration Upload")),
        LanguageUtilities::getTranslation(QStringLiteral("UploadingProfile"),
                                          QStringLiteral("Uploading Configuration File...")));
    m_statusLabel = rows.status;
    m_progressBar = rows.bar;
    m_closeButton = rows.close;
    hide();
}

ProfileUploadProgressDisplayDialog::~ProfileUploadProgressDisplayDialog()
{
    // Uses the list of connections, so it has to run here, before the members are destroyed.
    disconnectSignals();
}

void ProfileUploadProgressDisplayDialog::setMaxProgressSize(int size)
{
    // From here on progress and failure signals are taken and closing the window cancels the
    // upload.
    m_running = true;
    m_progressBar->setValue(0);
    m_progressBar->setMaximum(size);
    m_statusLabel->setText(LanguageUtilities::getTranslation(
        QStringLiteral("UploadingProfile"), QStringLiteral("Uploading Configuration File...")));
    m_closeButton->setEnabled(false);
}

void ProfileUploadProgressDisplayDialog::updateUploadProgress(int progress)
{
    if (!m_running)
        return;
    m_progressBar->setValue(progress);
    // Reaching the maximum is the success signal, as no separate one is connected: with a size of
    // 12, 11 just moves the bar and 12 ends the upload and enables Close.
    if (progress == m_progressBar->maximum()) {
        m_running = false;
        m_statusLabel->setText(LanguageUtilities::getTranslation(
            QStringLiteral("ProfileUploaded"),
            QStringLiteral("Configuration File Has Been Uploaded")));
        m_closeButton->setEnabled(true);
    }
}

void ProfileUploadProgressDisplayDialog::uploadFailed()
{
    // A cancelled upload and a closed device connection both lead here; the first one counts. A
    // device unplugged after a success does not turn it into a failure.
    if (!m_running)
        return;
    m_running = false;
    qWarning() << "Profile upload ended before the pad had every item";
    m_statusLabel->setText(LanguageUtilities::getTranslation(
        QStringLiteral("ProfileUploadFailed"),
        QStringLiteral("The configuration could not be uploaded to the pad.")));
    m_closeButton->setEnabled(true);
}

void ProfileUploadProgressDisplayDialog::showEvent(QShowEvent *event)
{
    // A show event can come again without a close in between; connecting twice would run each slot
    // twice per signal.
    if (m_connections.isEmpty()) {
        UsbManager *usb = UsbManager::instance();
        m_connections = {
            connect(usb, &UsbManager::sigSetUploadProgressMaxSize, this,
                    &ProfileUploadProgressDisplayDialog::setMaxProgressSize),
            connect(usb, &UsbManager::sigUpdateUploadProgress, this,
                    &ProfileUploadProgressDisplayDialog::updateUploadProgress),
            connect(usb, &UsbManager::sigUploadCancelled, this,
                    &ProfileUploadProgressDisplayDialog::uploadFailed),
            connect(usb, &UsbManager::sigClosedHidDeviceConnection, this,
                    &ProfileUploadProgressDisplayDialog::uploadFailed),
        };
    }
    m_progressBar->setValue(0);
    m_statusLabel->setText(
        LanguageUtilities::getTranslation(QStringLiteral("StartUploadProfile"),
                                          QStringLiteral("Start Uploading Configuration Files")));
    m_closeButton->setEnabled(false);
    QDialog::showEvent(event);
}

void ProfileUploadProgressDisplayDialog::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // Cleared before cancelUpload(), so that a sigUploadCancelled arriving during that call is
        // ignored by uploadFailed() and not shown as a failure.
        m_running = false;
        qInfo() << "Profile upload dialog closed before the upload ended: cancelling it";
        UsbManager::instance()->cancelUpload();
    }
    disconnectSignals();
    event->accept();
}

void ProfileUploadProgressDisplayDialog::disconnectSignals()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    // The empty list is what lets the next showEvent() connect again.
    m_connections.clear();
}
