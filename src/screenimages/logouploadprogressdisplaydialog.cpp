/*
 * Shows the progress of a logo upload as reported by a ZRUploadWatch. The constructor builds the
 * widgets and connects the watch's signals once; showing the dialog attaches the watch and resets
 * the display, and closing it tells the watch. In between, the start signal sets the bar's range,
 * progress moves the bar, and the three possible ends meet in endWith(), which shows the outcome
 * and enables Close.
 */
#include "logouploadprogressdisplaydialog.h"

#include "language/languageutilities.h"
#include "zrprogressdialogrows.h"
#include "zruploadwatch.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

LogoUploadProgressDisplayDialog::LogoUploadProgressDisplayDialog(QWidget *parent) : QDialog(nullptr)
{
    Q_UNUSED(parent) // a top-level window whatever parent is given
    const ZRProgressDialogRows rows = ZRProgressDialogRows::build(
        this,
        LanguageUtilities::getTranslation(QStringLiteral("UploadLogo"),
                                          QStringLiteral("Logo Upload")),
        LanguageUtilities::getTranslation(QStringLiteral("UploadingLogo"),
                                          QStringLiteral("Uploading Logo...")));
    m_statusLabel = rows.status;
    m_progressBar = rows.bar;
    m_closeButton = rows.close;

    // A child of the dialog, so it is deleted with it and the connections below last as long as
    // the dialog.
    m_watch = new ZRUploadWatch(this);
    connect(m_watch, &ZRUploadWatch::sigStarted, this,
            &LogoUploadProgressDisplayDialog::setMaxProgressSize);
    connect(m_watch, &ZRUploadWatch::sigProgress, this,
            &LogoUploadProgressDisplayDialog::updateUploadProgress);
    connect(m_watch, &ZRUploadWatch::sigFinished, this,
            &LogoUploadProgressDisplayDialog::uploadFinished);
    connect(m_watch, &ZRUploadWatch::sigFailed, this,
            &LogoUploadProgressDisplayDialog::uploadError);
    connect(m_watch, &ZRUploadWatch::sigExceeded, this,
            &LogoUploadProgressDisplayDialog::exceededLogoSizeLimit);
    hide();
}

void LogoUploadProgressDisplayDialog::setMaxProgressSize(int size)
{
    // Back to 0 before the range changes, so that the value of an earlier upload is not measured
    // against the new size.
    m_progressBar->setValue(0);
    m_progressBar->setMaximum(size);
    m_statusLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("UploadingLogo"),
                                                             QStringLiteral("Uploading Logo...")));
    m_closeButton->setEnabled(false);
}

void LogoUploadProgressDisplayDialog::updateUploadProgress(int progress)
{
    // The last step is left to uploadFinished(): with a maximum of 1000, 999 is drawn but 1000 is
    // not, so a full bar means a reported success.
    if (progress < m_progressBar->maximum())
        m_progressBar->setValue(progress);
}

void LogoUploadProgressDisplayDialog::uploadFinished()
{
    m_progressBar->setValue(m_progressBar->maximum());
    endWith(LanguageUtilities::getTranslation(QStringLiteral("UploadSuccessful"),
                                              QStringLiteral("Upload Successful")));
}

void LogoUploadProgressDisplayDialog::uploadError()
{
    // The bar is left where it stopped; just the text and the button change.
    endWith(LanguageUtilities::getTranslation(QStringLiteral("FailedToUpload"),
                                              QStringLiteral("上传失败")));
}

void LogoUploadProgressDisplayDialog::exceededLogoSizeLimit()
{
    endWith(LanguageUtilities::getTranslation(QStringLiteral("FileSizeExceededLimitSize"),
                                              QStringLiteral("文件大小已超过限制大小！")));
}

void LogoUploadProgressDisplayDialog::endWith(const QString &text)
{
    m_statusLabel->setText(text);
    m_closeButton->setEnabled(true);
}

void LogoUploadProgressDisplayDialog::showEvent(QShowEvent *event)
{
    // The watch is attached and told to expect an upload before the display is reset and the base
    // class handles the event, so it is ready when the logo is queued.
    m_watch->attach();
    // The settings window queues the logo right after showing this dialog.
    m_watch->expectUpload(false);
    m_progressBar->setValue(0);
    m_statusLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("StartUploadLogo"),
                                                             QStringLiteral("Start Upload Logo")));
    m_closeButton->setEnabled(false);
    QDialog::showEvent(event);
}

void LogoUploadProgressDisplayDialog::closeEvent(QCloseEvent *event)
{
    // Told on each close, whether or not the upload has ended; this dialog keeps no running flag
    // of its own.
    m_watch->windowClosed();
    event->accept();
}
