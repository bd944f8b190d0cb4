/*
 * Provides the common controls of the upload windows and reflects the state of an upload in them.
 * A click on the upload button runs the subclass's startUpload, which uses the check and message
 * helpers here and queues the data. From then on the upload watch drives the window through
 * signals: the start locks the controls and sizes the bar, progress moves it, and the end or a
 * failure unlocks the controls again. The progress bar and the status label share one row and take
 * turns: a failure text replaces the bar until the next upload starts or the window is shown
 * again.
 */
#include "zrpictureuploadwindow.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zruploadnotice.h"
#include "zruploadwatch.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The constructor connects the watch but builds no rows, so the control pointers are still null
// after it. A subclass must call buildRows in its own constructor, before the window is shown or
// an upload is reported.
ZRPictureUploadWindow::ZRPictureUploadWindow(QSize fixedSize, int captionWidth, int rowHeight)
    : QWidget(nullptr), m_captionWidth(captionWidth), m_rowHeight(rowHeight)
{
    setAttribute(Qt::WA_ShowModal);
    // These flags replace the default ones, which leaves a close button but no minimise or
    // maximise button.
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setFixedSize(fixedSize);
    setStyleSheet(windowStyleSheet());
    m_watch = new ZRUploadWatch(this);
    connect(m_watch, &ZRUploadWatch::sigStarted, this, &ZRPictureUploadWindow::setMaxProgressSize);
    connect(m_watch, &ZRUploadWatch::sigProgress, this,
            &ZRPictureUploadWindow::updateUploadProgress);
    connect(m_watch, &ZRUploadWatch::sigFinished, this, &ZRPictureUploadWindow::uploadFinished);
    connect(m_watch, &ZRUploadWatch::sigFailed, this, &ZRPictureUploadWindow::uploadError);
    connect(m_watch, &ZRUploadWatch::sigExceeded, this,
            &ZRPictureUploadWindow::exceededLogoSizeLimit);
}

QString ZRPictureUploadWindow::windowStyleSheet()
{
    return QStringLiteral(
        "QWidget { background-color: rgb(45, 45, 45); }QLabel { color: rgb(255, 255, 255); "
        "}QLineEdit { color: rgb(255, 255, 255); border: 1px solid rgb(122, 122, 122); "
        "}QPushButton {   color: rgb(255, 255, 255); background-color: rgb(50, 50, 50);   "
        "border: 1px solid rgb(122, 122, 122); border-radius: 5px 5px 0px 0px;   "
        "padding: 5px;}QPushButton:hover { background-color: rgb(60, 60, 60); "
        "}QPushButton:focus { outline: none; }");
}

QLabel *ZRPictureUploadWindow::makeCaption(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setFixedSize(m_captionWidth, m_rowHeight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width is fixed while the length of a translation is not, so a long caption wraps.
    label->setWordWrap(true);
    return label;
}

void ZRPictureUploadWindow::addDefaultLocationRow(const QString &caption)
{
    auto *place = new QLabel(LanguageUtilities::getTranslation(QStringLiteral("DefaultLocation"),
                                                               QStringLiteral("Default location")),
                             this);
    place->setFixedHeight(m_rowHeight);
    place->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_middleRow->addWidget(makeCaption(caption));
    // The stretch gives this label the width left over by the fixed caption, as in the rows above
    // and below.
    m_middleRow->addWidget(place, 1);
}

namespace {
QString tipsTitle()
{
    return LanguageUtilities::getTranslation(QStringLiteral("Tips"), QStringLiteral("Tips"));
}
} // namespace

bool ZRPictureUploadWindow::hasSourcePath(const QString &source, const QString &emptyText)
{
    // Callers pass the trimmed text of sourcePath, so a field holding nothing but spaces is
    // refused here too.
    if (!source.isEmpty())
        return true;
    ZRUploadNotice::show(
        ZRUploadNotice::Kind::Error,
        LanguageUtilities::getTranslation(QStringLiteral("Error"), QStringLiteral("Error")),
        emptyText.isEmpty() ? m_pathEdit->placeholderText() : emptyText);
    return false;
}

void ZRPictureUploadWindow::tellPadMissing()
{
    ZRUploadNotice::show(
        ZRUploadNotice::Kind::Error, tipsTitle(),
        LanguageUtilities::getTranslation(QStringLiteral("MakeSureDeviceConnedted"),
                                          QStringLiteral("Make sure your device is connected!")));
}

void ZRPictureUploadWindow::tellWrongSize(const QSize &required)
{
    // The two arg calls fill %1 with the width and then %2 with the height, such as 320*240; a
    // translation has to keep both markers.
    ZRUploadNotice::show(ZRUploadNotice::Kind::Information, tipsTitle(),
                         LanguageUtilities::getTranslation(
                             QStringLiteral("MakeSureImageResolutionIs"),
                             QStringLiteral("Please make sure the image resolution is %1*%2!"))
                             .arg(required.width())
                             .arg(required.height()));
}

void ZRPictureUploadWindow::tellNotStored()
{
    ZRUploadNotice::show(
        ZRUploadNotice::Kind::Error, tipsTitle(),
        LanguageUtilities::getTranslation(QStringLiteral("ScreenPictureNotStored"),
                                          QStringLiteral("The picture could not be stored in the "
                                                         "profile; nothing was sent to the pad.")));
}

void ZRPictureUploadWindow::tellPadBusy()
{
    ZRUploadNotice::show(ZRUploadNotice::Kind::Error, tipsTitle(),
                         LanguageUtilities::getTranslation(
                             QStringLiteral("PadNotTakingUpload"),
                             QStringLiteral("The pad cannot take the picture now (asleep "
                                            "or busy). Please try again.")));
}

void ZRPictureUploadWindow::buildRows(const Texts &texts)
{
    setWindowTitle(texts.title);
    // Giving the window to the layout installs it there. The rows added below become its children,
    // so none of them is deleted by hand.
    auto *column = new QVBoxLayout(this);

    auto *pathRow = new QHBoxLayout;
    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setFixedHeight(m_rowHeight);
    m_pathEdit->setPlaceholderText(texts.placeholder);
    m_selectButton = new QPushButton(this);
    m_selectButton->setFixedHeight(m_rowHeight);
    m_selectButton->setIcon(QIcon(QStringLiteral(":/images/select_icon.png")));
    m_selectButton->setToolTip(texts.selectTip);
    // selectFile is virtual, so the click opens the file dialog of the subclass; the upload button
    // reaches startUpload in the same way.
    connect(m_selectButton, &QPushButton::clicked, this, [this] { selectFile(); });
    pathRow->addWidget(makeCaption(LanguageUtilities::getTranslation(
        QStringLiteral("Path_"), QStringLiteral("Background Image Path："))));
    pathRow->addWidget(m_pathEdit, 1);
    pathRow->addWidget(m_selectButton);
    column->addLayout(pathRow);

    // Left empty for the subclass; without margins it does not push the rows apart by itself.
    m_middleRow = new QHBoxLayout;
    m_middleRow->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_middleRow);

    auto *progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setFixedHeight(m_rowHeight);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setMinimum(0);
    m_progressBar->setValue(0);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Hidden from the start, because it occupies the same place as the bar with the same stretch.
    m_statusLabel->hide();
    progressRow->addWidget(makeCaption(LanguageUtilities::getTranslation(
        QStringLiteral("UploadProgress_"), QStringLiteral("Upload Progress："))));
    progressRow->addWidget(m_progressBar, 1);
    progressRow->addWidget(m_statusLabel, 1);
    column->addLayout(progressRow);

    auto *buttonRow = new QHBoxLayout;
    m_uploadButton = new QPushButton(texts.uploadText, this);
    m_uploadButton->setFixedHeight(m_rowHeight);
    connect(m_uploadButton, &QPushButton::clicked, this, [this] { startUpload(); });
    buttonRow->addStretch();
    buttonRow->addWidget(m_uploadButton);
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    hide();
}

QString ZRPictureUploadWindow::sourcePath() const
{
    return m_pathEdit->text().trimmed();
}

void ZRPictureUploadWindow::setSourcePath(const QString &path)
{
    m_pathEdit->setText(path);
}

QString ZRPictureUploadWindow::askForFile(const QString &caption, const QString &filter)
{
    const QString path =
        QFileDialog::getOpenFileName(this, caption, Utilities::getOpenFilePath(), filter);
    // Cancelling leaves the path field and the remembered folder as they were.
    if (path.isEmpty())
        return {};
    Utilities::saveOpenFilePath(QFileInfo(path).absolutePath());
    m_pathEdit->setText(path);
    return path;
}

void ZRPictureUploadWindow::setControlsEnabled(bool enabled)
{
    m_pathEdit->setEnabled(enabled);
    m_uploadButton->setEnabled(enabled);
}

// Runs on every show because the same window object is used again; without it the path and the
// result of the last upload would reappear. A subclass with controls of its own extends it.
void ZRPictureUploadWindow::resetControls()
{
    m_pathEdit->clear();
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_statusLabel->hide();
    setControlsEnabled(true);
}

void ZRPictureUploadWindow::showStatus(const QString &text)
{
    m_progressBar->hide();
    m_statusLabel->setText(text);
    m_statusLabel->show();
    // An upload that failed is over, so the user may correct the path and try again.
    setControlsEnabled(true);
}

void ZRPictureUploadWindow::setMaxProgressSize(int size)
{
    // The maximum is set before the value, as QProgressBar ignores a value outside its range. A
    // size of 0 would turn the bar into a busy indicator.
    m_progressBar->setMaximum(size);
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_statusLabel->hide();
    setControlsEnabled(false);
}

void ZRPictureUploadWindow::updateUploadProgress(int progress)
{
    // With a maximum of 10 and the bar at 4, a report of 3 is dropped, 7 is shown and 10 is
    // dropped. The bar never runs backwards, and the last step is left to uploadFinished, so a
    // full bar means that the end was reported.
    if (progress == m_progressBar->maximum() || progress < m_progressBar->value())
        return;
    m_progressBar->setValue(progress);
}

void ZRPictureUploadWindow::uploadFinished()
{
    // Also covers an upload whose last progress report was skipped above.
    m_progressBar->setValue(m_progressBar->maximum());
    setControlsEnabled(true);
}

void ZRPictureUploadWindow::uploadError()
{
    showStatus(LanguageUtilities::getTranslation(QStringLiteral("FailedToUpload"),
                                                 QStringLiteral("上传失败")));
}

void ZRPictureUploadWindow::exceededLogoSizeLimit()
{
    showStatus(LanguageUtilities::getTranslation(QStringLiteral("FileSizeExceededLimitSize"),
                                                 QStringLiteral("文件大小已超过限制大小！")));
}

void ZRPictureUploadWindow::showEvent(QShowEvent *event)
{
    // Pairs with windowClosed in closeEvent: the watch is attached anew each time the window is
    // shown.
    m_watch->attach();
    resetControls();
    QWidget::showEvent(event);
}

void ZRPictureUploadWindow::closeEvent(QCloseEvent *event)
{
    m_watch->windowClosed();
    // Accepting hides the window without deleting it, since WA_DeleteOnClose is not set.
    event->accept();
}
