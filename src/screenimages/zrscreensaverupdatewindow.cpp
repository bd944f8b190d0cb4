/*
 * Lets the user choose a picture and one of three locations, then stores the picture and queues it
 * for the pad. startUpload runs the whole path in one go: check path and pad, bring the picture to
 * the pad's size, save file and profile entry, announce the new picture by signal, and only then
 * try to send. A failed step ends the run with a notice, but what was stored before it stays
 * stored. The location box counts from 0 while locations count from 1, so each crossing between
 * them adds or subtracts one.
 */
#include "zrscreensaverupdatewindow.h"

#include "dataformatconversion/dataformatconversion.h"
#include "language/languageutilities.h"
#include "usbmanager/usbmanager.h"
#include "widgets/customstyleitemdelegate.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrscreenpictures.h"
#include "zruploadwatch.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QPixmap>

namespace {
// One lock shared by all windows of this type. Being a local static, it is created on first use,
// and C++ makes that creation thread-safe.
QMutex &screensaverUploadLock()
{
    static QMutex lock;
    return lock;
}

const QString kScreensaverImage = QStringLiteral("CustomImages/state0.png");
} // namespace

ZRScreensaverUpdateWindow::ZRScreensaverUpdateWindow(QWidget *parent)
    : ZRPictureUploadWindow(QSize(480, 160), 80, 30)
{
    Q_UNUSED(parent) // a top-level window whatever parent is given
    Texts texts;
    texts.title = LanguageUtilities::getTranslation(QStringLiteral("UpdateScreensaver"),
                                                    QStringLiteral("Update Screensaver"));
    texts.placeholder = LanguageUtilities::getTranslation(
        QStringLiteral("ScreensaverPathPlaceholderText"),
        QStringLiteral("Please Enter The Path To The Screensaver That Needs To Be Updated"));
    texts.selectTip = LanguageUtilities::getTranslation(QStringLiteral("SelectScreensaver"),
                                                        QStringLiteral("Select Screensaver"));
    texts.uploadText = texts.title;
    buildRows(texts);

    m_locationBox = new QComboBox(this);
    m_locationBox->setFixedHeight(rowHeight());
    m_locationBox->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    m_locationBox->setCurrentIndex(0);
    m_locationBox->setMaxVisibleItems(10);
    m_locationBox->setItemDelegate(new CustomStyleItemDelegate(m_locationBox));
    // The view's window is the popup container. setWindowFlags replaces all flags, so Qt::Popup
    // has to be given again. Without the frameless and translucent settings a native frame or
    // opaque background could show around the styled list.
    if (QWidget *popup = m_locationBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    // When the style resource cannot be opened the box simply keeps its default look.
    QFile style(QStringLiteral(":/qss/QComboBox.qss"));
    if (style.open(QIODevice::ReadOnly))
        m_locationBox->setStyleSheet(QString::fromUtf8(style.readAll()));
    middleRow()->addWidget(makeCaption(LanguageUtilities::getTranslation(
        QStringLiteral("ScreensaverLocation_"), QStringLiteral("Screensaver Position："))));
    middleRow()->addWidget(m_locationBox, 1);
}

// Out-of-range locations are clamped rather than refused: 0 selects entry 0 (location 1), and 7
// becomes 3 and selects entry 2.
void ZRScreensaverUpdateWindow::setLocation(int location)
{
    m_locationBox->setCurrentIndex(qBound(1, location, 3) - 1);
}

// Location 2 gives the screensaver profile path followed by /2/CustomImages/state0.png, with the
// platform's separators. The location is not clamped here, so callers pass 1 to 3.
QString ZRScreensaverUpdateWindow::storedPicturePath(int location)
{
    return QDir::toNativeSeparators(ZRProfileManager::instance()->getScreensaverProfilePath() +
                                    QLatin1Char('/') + QString::number(location) +
                                    QLatin1Char('/') + kScreensaverImage);
}

void ZRScreensaverUpdateWindow::selectScreensaver()
{
    askForFile(LanguageUtilities::getTranslation(QStringLiteral("SelectScreensaver"),
                                                 QStringLiteral("Select Screensaver")),
               QStringLiteral("%1 ( *.jpg *.jpeg *.png )")
                   .arg(LanguageUtilities::getTranslation(QStringLiteral("Image"),
                                                          QStringLiteral("Image"))));
}

// The box is created by this class, so it is switched here along with the base controls.
void ZRScreensaverUpdateWindow::setControlsEnabled(bool enabled)
{
    ZRPictureUploadWindow::setControlsEnabled(enabled);
    m_locationBox->setEnabled(enabled);
}

// This puts the box back to location 1, so a setLocation call has to come after the reset to last.
void ZRScreensaverUpdateWindow::resetControls()
{
    ZRPictureUploadWindow::resetControls();
    m_locationBox->setCurrentIndex(0);
}

void ZRScreensaverUpdateWindow::startUpload()
{
    const QString source = sourcePath();
    // Read once at the start, so that folder, profile entry, signal and pad key all name the same
    // location even if the box changes later.
    const int location = m_locationBox->currentIndex() + 1;
    if (!hasSourcePath(source))
        return;
    QString model;
    if (!ZRScreenPictures::padTakesPictures(&model)) {
        tellPadMissing();
        return;
    }
    const QSize required = ZRScreenPictures::pictureSize(model);
    QImageReader reader(source);
    // isWhole has to be the reader's first use. A refused picture yields an invalid QSize, which
    // takes the same exit as a file whose size cannot be read.
    const QSize size = ZRScreenPictures::isWhole(reader) ? reader.size() : QSize();
    if (!size.isValid()) {
        tellWrongSize(required);
        return;
    }
    // A picture of another size is cut to the screen's size in the cropper;
    // cancelling it ends here without a word.
    bool unreadable = false;
    const QImage picture = size == required
                               ? reader.read()
                               : ZRScreenPictures::cropToSize(source, required, &unreadable);
    // A failed read or a cancelled crop gives a null image, whose size is not the required one.
    // With a matching file size the cropper never ran, so the cause is a failed read and is
    // reported; otherwise only the unreadable flag tells an error from a cancel.
    if (picture.size() != required) {
        if (size == required || unreadable)
            tellWrongSize(required);
        return;
    }

    const QString stored = storedPicturePath(location);
    // The file is written first, so the profile entry is not saved for a picture that failed to
    // write. The profile receives the path relative to the location's folder, not the full one.
    if (!ZRScreenPictures::savePng(picture, stored) ||
        !ZRProfileManager::instance()->saveScreensaverProfileData(QString::number(location),
                                                                  kScreensaverImage)) {
        tellNotStored();
        return;
    }
    emit sigUpdateScreensaver(location, stored);

    // Checked only after storing: when the pad is busy, the new picture is already saved and
    // announced, and just the transfer is left out.
    if (!ZRScreenPictures::padAcceptsUpload()) {
        tellPadBusy();
        return;
    }
    ImageStruct item;
    item.type = Screensaver;
    item.key = location;
    // The chosen file itself, turned for the pad, as 16-bit pixels.
    item.data =
        DataFormatConversion::imageToBin(picture, QImage::Format_RGB16, true, 90.0, false, false);
    // Held to the end of the function, so arming the watch and queuing the picture with its finish
    // command form one step among these windows.
    QMutexLocker locker(&screensaverUploadLock());
    UsbManager *usb = UsbManager::instance();
    // Must precede queuing: the watch drops reports that arrive while it expects nothing, and
    // losing the start report would lose all progress after it.
    m_watch->expectUpload();
    usb->addSendData(QList<ImageStruct>{item, usb->getFinishCommand()});
}
