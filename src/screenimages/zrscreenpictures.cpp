/*
 * Holds the rules shared by the picture uploads: which pad models take pictures and at what size,
 * whether the pad can accept data now, and how a picture is checked, fitted and stored. It keeps
 * no state; the functions ask the USB manager and the current device anew on each call, so an
 * answer holds for that moment.
 */
#include "zrscreenpictures.h"

#include "imagecropper/imagecropperdialog.h"
#include "usbmanager/usbmanager.h"
#include "utilities/picturegate.h"
#include "utilities/utilities.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSaveFile>

QSize ZRScreenPictures::pictureSize(const QString &model)
{
    if (model == QLatin1String("Corvalinth[J05]") || model == QLatin1String("Corvalinth[J07]"))
        return {320, 240};
    if (model == QLatin1String("W4"))
        return {480, 320};
    // The empty size doubles as the mark of a model that takes no pictures; padTakesPictures
    // relies on it.
    return {};
}

bool ZRScreenPictures::padTakesPictures(QString *model)
{
    *model = Utilities::getCurrentDevice();
    // The model is filled in even when the result is false.
    return UsbManager::instance()->isHidDeviceOpen() && !pictureSize(*model).isEmpty();
}

bool ZRScreenPictures::padAcceptsUpload()
{
    UsbManager *usb = UsbManager::instance();
    if (!usb->isHidDeviceOpen()) {
        qWarning() << "Upload not queued: no pad is open";
        return false;
    }
    if (usb->isDeviceSleeping()) {
        qWarning() << "Upload not queued: the pad is asleep";
        return false;
    }
    if (usb->isLogoUploading()) {
        qWarning() << "Upload not queued: another upload holds the pad";
        return false;
    }
    return true;
}

bool ZRScreenPictures::savePng(const QImage &image, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCritical().noquote() << "Cannot create the folder" << folder;
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure leaves
    // an earlier picture intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << "Cannot write" << path << file.errorString();
        return false;
    }
    if (!image.save(&file, "PNG", 100)) {
        qCritical().noquote() << "Cannot encode the picture as PNG for" << path;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCritical().noquote() << "Cannot store" << path << file.errorString();
        return false;
    }
    return true;
}

QImage ZRScreenPictures::cropToSize(const QString &path, const QSize &size, bool *unreadable)
{
    *unreadable = false;
    QPixmap picture = QPixmap::fromImage(ImageCropperDialog::loadWorkingImage(path));
    if (size.isEmpty() || picture.isNull()) {
        *unreadable = true; // the reason is logged
        return {};
    }
    // A picture too small in either direction is enlarged until it covers the target: 200x300 for
    // a target of 320x240 grows by 1.6 to 320x480, and the surplus is cut off by the crop.
    if (picture.width() < size.width() || picture.height() < size.height())
        picture = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage cropped = ImageCropperDialog::cropPixmap(picture, picture.width(), picture.height(),
                                                    CropperShape::FixedRect, size)
                         .toImage();
    if (cropped.isNull() || cropped.size() == size)
        return cropped;
    // A crop of another size is scaled to cover the target, then cut around its centre: at 330x240
    // for 320x240, 5 columns go on each side.
    cropped = cropped.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return cropped.copy(
        QRect(QPoint((cropped.width() - size.width()) / 2, (cropped.height() - size.height()) / 2),
              size));
}

bool ZRScreenPictures::isWhole(QImageReader &reader)
{
    QString refused;
    if (PictureGate::admit(reader, PictureGate::MaxPixels, PictureGate::Scaling::Reduced, &refused))
        return true;
    qWarning().noquote()
        << QStringLiteral("The picture %1 is not used: %2").arg(reader.fileName(), refused);
    return false;
}
