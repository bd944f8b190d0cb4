/*
 * Takes a picture of exactly the background size, copies it into the current profile, records it
 * in the manifest, and leaves showing and sending to whoever handles sigUpdateImageDisplay. Unlike
 * a cropping window it refuses any other size. startUpload checks in the order path, pad, picture,
 * storage and pad again, and each failure ends it with its own notice. The watch is armed before
 * the signal goes out, and the piece sizes come back through setPieceSizes.
 */
#include "zrsecondaryscreenbackgroundeditwidget.h"

#include "language/languageutilities.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrscreenpictures.h"
#include "zrscreenwidget.h"
#include "zruploadwatch.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

ZRSecondaryScreenBackgroundEditWidget::ZRSecondaryScreenBackgroundEditWidget(QWidget *parent)
    : ZRPictureUploadWindow(QSize(520, 180), 100, 32)
{
    Q_UNUSED(parent) // a top-level window whatever parent is given
    Texts texts;
    texts.title =
        LanguageUtilities::getTranslation(QStringLiteral("BackgroundImageEditingWidget"),
                                          QStringLiteral("Background image editing interface"));
    texts.placeholder = LanguageUtilities::getTranslation(
        QStringLiteral("EnterBGImagePath"), QStringLiteral("Please enter a background image path"));
    texts.selectTip = LanguageUtilities::getTranslation(
        QStringLiteral("SelectBackgroundImage"), QStringLiteral("Select a background image"));
    texts.uploadText = LanguageUtilities::getTranslation(
        QStringLiteral("UploadBackgroundImage"), QStringLiteral("Upload a background image"));
    buildRows(texts);
    addDefaultLocationRow(LanguageUtilities::getTranslation(
        QStringLiteral("BackgroundImageLocation_"), QStringLiteral("Background image location：")));
}

// The number becomes part of the stored file name and is the page sent with the signal, so set it
// before startUpload runs. It is not range-checked.
void ZRSecondaryScreenBackgroundEditWidget::setImageLocation(unsigned location)
{
    m_imageLocation = location;
}

// Call this after the watch has been armed, since expectUpload clears the sizes. They let the
// watch add up finished pieces instead of starting again from zero with each one.
void ZRSecondaryScreenBackgroundEditWidget::setPieceSizes(const QList<int> &sizes)
{
    m_watch->setPieceSizes(sizes);
}

void ZRSecondaryScreenBackgroundEditWidget::selectImage()
{
    askForFile(LanguageUtilities::getTranslation(QStringLiteral("SelectBackgroundImage"),
                                                 QStringLiteral("Select a background image")),
               QStringLiteral("%1 ( *.jpg *.jpeg *.png )")
                   .arg(LanguageUtilities::getTranslation(QStringLiteral("Image"),
                                                          QStringLiteral("Image"))));
}

// Reads the current profile, changes one manifest key and writes the record back, so the other
// manifest entries are kept. The path is stored relative to the profile folder.
bool ZRSecondaryScreenBackgroundEditWidget::recordBackground(const QString &relative)
{
    ZRProfileManager *profiles = ZRProfileManager::instance();
    ProfileData record = profiles->getProfileData(profiles->getCurrentZRProfileName(),
                                                  profiles->getCurrentZRProfilePath());
    QJsonObject manifest = record.Manifest.object();
    // object() is also empty when the document holds no JSON object. Going on would save a
    // manifest with nothing in it but the background.
    if (manifest.isEmpty()) {
        qCritical().noquote() << "Background not recorded, the profile shown has no manifest:"
                              << profiles->getCurrentZRProfilePath();
        return false;
    }
    manifest.insert(QStringLiteral("BackgroundImage"), relative);
    record.Manifest = QJsonDocument(manifest);
    return profiles->saveProfileData(record);
}

void ZRSecondaryScreenBackgroundEditWidget::startUpload()
{
    const QString source = sourcePath();
    if (!hasSourcePath(source))
        return;
    // A closed pad and an open pad of another model end in the same notice.
    if (!UsbManager::instance()->isHidDeviceOpen() ||
        Utilities::getCurrentDevice() != QLatin1String("BENO")) {
        tellPadMissing();
        return;
    }
    const QSize required(ZRScreenWidget::BackgroundWidth, ZRScreenWidget::BackgroundHeight);
    QImageReader reader(source);
    // The order matters: isWhole must be the reader's first use, the size comes next without a
    // full decode, and only a picture of the right size is decoded. The decoded image is thrown
    // away; it proves that the file can be read, and the file itself is what gets copied.
    const bool fits =
        ZRScreenPictures::isWhole(reader) && reader.size() == required && !reader.read().isNull();
    if (!fits) {
        tellWrongSize(required);
        return;
    }

    // With location 2 the relative path is Images/SecondaryScreenPage2.png. The manifest gets this
    // short form, while the copy and the signal use the full path.
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const QString relative =
        QStringLiteral("Images/SecondaryScreenPage%1.png").arg(m_imageLocation);
    const QString profilePath = profiles->getCurrentZRProfilePath();
    const QString target = QDir::toNativeSeparators(profilePath + QLatin1Char('/') + relative);
    // The copy replaces an earlier background only once it is complete.
    const bool stored = QDir().mkpath(QFileInfo(target).absolutePath()) &&
                        Utilities::copyFileToPath(source, target, true) &&
                        recordBackground(relative);
    if (!stored) {
        tellNotStored();
        return;
    }
    UsbManager *usb = UsbManager::instance();
    // Asked again because the pad may have closed or gone to sleep since the first check. The
    // background is already stored and recorded by now, but the page is not told, so no signal
    // goes out.
    if (!usb->isHidDeviceOpen() || usb->isDeviceSleeping()) {
        tellPadBusy();
        return;
    }
    // Must stay ahead of the signal: a directly connected handler runs inside the emit, and a
    // total it announces or piece sizes it passes back would be dropped or wiped if the watch were
    // armed afterwards.
    m_watch->expectUpload();
    emit sigUpdateImageDisplay(int(m_imageLocation), target);
}

// Pairs with closeEvent: the first argument is true on showing and false on closing, each time
// after the base class has handled the event.
void ZRSecondaryScreenBackgroundEditWidget::showEvent(QShowEvent *event)
{
    ZRPictureUploadWindow::showEvent(event);
    UsbManager::instance()->updateUploadLogoState(true, true);
}

void ZRSecondaryScreenBackgroundEditWidget::closeEvent(QCloseEvent *event)
{
    ZRPictureUploadWindow::closeEvent(event);
    UsbManager::instance()->updateUploadLogoState(false, true);
}
