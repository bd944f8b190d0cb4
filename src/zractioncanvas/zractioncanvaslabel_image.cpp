#include "zractioncanvaslabel.h"

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/usbmanager.h"
#include "utilities/imagefilename.h"
#include "utilities/picturegate.h"
#include "utilities/utilities.h"
#include "utilities/watchedfileidentity.h"
#include "zrkeyalert.h"
#include "zrkeyimagecomposer.h"
#include "zrkeypicturestore.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrslotpluginlink.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>

#include <tuple>
#include <utility>

// The key image of a slot, composed from the first layer that applies: the
// question mark of a removed plugin, the secondary-screen background under
// the slot, the image a plugin set, and the current state's image with the
// plugin's images and the default picture as fallbacks. It is scaled to the
// model's key size and carries the title. Composing only reads: a missing
// file shows a fallback and leaves the stored action as it is.
//
// The target of a plugin's last setTitle or setImage decides where the title
// and image that plugin set appear: 0 on the pad and in the software, 1 on the
// pad only, 2 in the software only. The preview (composedImage) and the pad's
// image (composedDeviceImage) differ only then.

namespace {

// Decoded and scaled image files, checked against the file's identity
// (inode, time and size) on every use, so that a replaced file is read again;
// for a watched file also against the watch's version, which changes with
// every change noticed (a rewrite in place within the file system's clock
// tick keeps the identity).
struct KeyImageFileEntry
{
    FileIdentity identity;
    quint64 version = 0;
    QImage image;
};

QCache<QString, KeyImageFileEntry> &keyImageFileCache()
{
    static QCache<QString, KeyImageFileEntry> cache(32 * 1024 * 1024);
    return cache;
}

// Pictures beyond this many pixels are decoded only by readers that scale
// while they decode (a key is at most a few hundred pixels wide; a huge PNG
// would cost seconds on the GUI thread).
constexpr qint64 kMaxDecodedKeyPixels = qint64(2048) * 2048;

// The reader's image scaled to size (an empty size keeps the image's own),
// once the picture passed the gate. Null when the data is no readable image,
// is refused or is too large to decode.
QImage decodeKeyImage(QImageReader &reader, const QSize &size)
{
    QString refused;
    QSize natural;
    if (!PictureGate::admit(reader, kMaxDecodedKeyPixels,
                            size.isEmpty() ? PictureGate::Scaling::Whole
                                           : PictureGate::Scaling::Reduced,
                            &refused, &natural)) {
        qWarning().noquote() << "Key image not shown:" << refused;
        return {};
    }
    // Readers that decode less when asked for a smaller picture (other
    // readers that take a scaled size decode the whole picture first).
    const QByteArray format = reader.format();
    const bool scalesWhileDecoding = format == "jpeg" || format == "svg";
    if (!size.isEmpty() && natural != size && scalesWhileDecoding)
        reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    // Kept in the format a title is drawn on, so that composing a key does
    // not convert it each time.
    return ZRKeyImageComposer::inDrawingFormat(
        size.isEmpty() ? image : ZRKeyImageComposer::scaledToKey(image, size));
}

// The image of an existing file of that identity (and watch version, 0 for
// none) scaled to size (an empty size keeps the file's size); null when there
// is no readable image.
QImage keyImageOfFile(const QString &file, const FileIdentity &identity, const QSize &size,
                      quint64 version = 0)
{
    const QString key = file + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    QCache<QString, KeyImageFileEntry> &cache = keyImageFileCache();
    // A change noticed that the identity does not show (a rewrite in place
    // that kept size and time): the picture kept on disk, which goes by the
    // identity, is not taken either, but replaced.
    bool changedInPlace = false;
    if (const KeyImageFileEntry *entry = cache.object(key)) {
        if (entry->identity == identity && entry->version == version)
            return entry->image;
        changedInPlace = entry->identity == identity;
    }
    // Pictures at a key's size are kept on disk for the next start as well.
    QImage image = size.isEmpty() || changedInPlace
                       ? QImage()
                       : ZRKeyPictureStore::picture(file, identity, size);
    if (image.isNull()) {
        const qint64 readAt = QDateTime::currentMSecsSinceEpoch();
        QImageReader reader(file);
        image = decodeKeyImage(reader, size);
        // A file that does not decode is remembered as well, until it
        // changes: it is neither read nor logged again at every compose.
        if (!image.isNull() && !size.isEmpty())
            std::ignore = ZRKeyPictureStore::keep(file, identity, size, image, readAt);
    }
    cache.insert(key, new KeyImageFileEntry{identity, version, image},
                 qMax<qsizetype>(1, image.sizeInBytes()));
    return image;
}

// The image of a file scaled to size, the path perhaps without the file's
// suffix; null when there is no readable image.
QImage keyImageFromFile(const QString &path, const QSize &size)
{
    FileIdentity identity;
    const QString file = ImageFileName::existing(path, &identity);
    if (file.isEmpty())
        return {};
    return keyImageOfFile(file, identity, size);
}

// Decoded and scaled image bytes (what plugins set, data URIs, backgrounds),
// so that composing the same picture again does not decode it again.
struct KeyImageBytesEntry
{
    QByteArray bytes;
    QImage image;
};

QCache<QString, KeyImageBytesEntry> &keyImageBytesCache()
{
    static QCache<QString, KeyImageBytesEntry> cache(16 * 1024 * 1024);
    return cache;
}

// Plugin pictures decoded at their own size on a worker thread
// (preparePluginPicture), scaled from here for each key size.
QCache<QString, KeyImageBytesEntry> &preparedPictureCache()
{
    static QCache<QString, KeyImageBytesEntry> cache(32 * 1024 * 1024);
    return cache;
}

QString preparedPictureKey(const QByteArray &bytes)
{
    return QString::number(qHash(bytes), 16) + QLatin1Char('|') + QString::number(bytes.size());
}

// Pictures up to this many pixels are decoded where they are composed.
constexpr qint64 kQuickDecodePixels = qint64(256) * 256;

// Image bytes scaled to size (an empty size keeps the image's own); null when
// they are no readable image.
QImage keyImageFromBytes(const QByteArray &bytes, const QSize &size)
{
    if (bytes.isEmpty())
        return {};
    const QString key = QString::number(qHash(bytes), 16) + QLatin1Char('|') +
                        QString::number(bytes.size()) + QLatin1Char('|') +
                        QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    QCache<QString, KeyImageBytesEntry> &cache = keyImageBytesCache();
    if (const KeyImageBytesEntry *entry = cache.object(key)) {
        if (entry->bytes == bytes)
            return entry->image;
    }
    QImage image;
    const KeyImageBytesEntry *prepared = preparedPictureCache().object(preparedPictureKey(bytes));
    if (prepared && prepared->bytes == bytes && !prepared->image.isNull()) {
        image = size.isEmpty() ? prepared->image
                               : ZRKeyImageComposer::inDrawingFormat(
                                     ZRKeyImageComposer::scaledToKey(prepared->image, size));
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        image = decodeKeyImage(reader, size);
    }
    // Undecodable bytes are remembered as well: they stay undecodable.
    cache.insert(key, new KeyImageBytesEntry{bytes, image},
                 qMax<qsizetype>(1, image.sizeInBytes() + bytes.size()));
    return image;
}

// A path relative to the plugin folder; empty for an absolute path or one
// that climbs out of the folder.
QString pluginImagePath(const QString &pluginFolder, const QString &image)
{
    if (pluginFolder.isEmpty() || image.isEmpty() || QDir::isAbsolutePath(image) ||
        image.contains(QChar(0)))
        return {};
    const QStringList parts = QString(image)
                                  .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        return {};
    return QDir::toNativeSeparators(pluginFolder + QLatin1Char('/') + image);
}

QImage pluginImage(const QString &pluginFolder, const QString &image, const QSize &size)
{
    const QString path = pluginImagePath(pluginFolder, image);
    if (path.isEmpty())
        return {};
    QImage loaded = keyImageFromFile(path, size);
    if (loaded.isNull())
        loaded = keyImageFromFile(path + QStringLiteral("@2x"), size);
    return loaded;
}

QString stateImageText(const QJsonArray &states, int index)
{
    if (index < 0 || index >= states.size())
        return {};
    return states.at(index).toObject().value(QLatin1String("Image")).toString();
}

// The title an OBS key shows when neither the user nor a plugin gave one:
// the name of its choice (scene, item or input); empty for other actions.
QString obsChoiceTitle(const QString &uuid, const QJsonObject &settings)
{
    static const QLatin1String prefix("com.vostrel.corvalinth.obsstudio.");
    if (!uuid.startsWith(prefix))
        return {};
    const QStringView member = QStringView(uuid).mid(prefix.size());
    if (member == QLatin1String("scene"))
        return settings.value(QLatin1String("scene")).toString();
    if (member == QLatin1String("source"))
        return settings.value(QLatin1String("sourceId")).toString();
    if (member == QLatin1String("mixeraudio"))
        return settings.value(QLatin1String("mixerSourceId")).toString();
    return {};
}

QString orientationText(const ZRKeyImageComposer::Orientation &orientation)
{
    return QStringLiteral("%1/%2/%3")
        .arg(orientation.rotate)
        .arg(orientation.angle)
        .arg(orientation.mirror);
}

} // namespace

bool ZRActionCanvasLabel::targetShows(KeyImageAudience audience) const
{
    if (target == 1)
        return audience == KeyImageAudience::Pad;
    if (target == 2)
        return audience == KeyImageAudience::Software;
    return true;
}

QSize ZRActionCanvasLabel::currentKeySize() const
{
    const Utilities::KeyImageSettings settings = Utilities::getKeyImageSettings();
    return getDeviceSize(settings.model, settings.largeIcon);
}

QImage ZRActionCanvasLabel::customImage(const QString &name, const QSize &size) const
{
    const QString path = customImagePathOf(name);
    if (path.isEmpty())
        return {};
    // One look at the file tells whether it is there and which version of
    // it the decoded picture kept must be; none while its folder's watch has
    // noticed no change (the application's own pictures get new names, and
    // it removes them through Utilities::deleteFile, which tells the watch).
    const WatchedFileIdentity::Look look = WatchedFileIdentity::of(path);
    if (look.identity.regularFile)
        return keyImageOfFile(path, look.identity, size, look.version);
    // An image of the older per-key layout is read where it lies; it moves
    // into "Images" when the key is edited.
    if (name == QLatin1String("state0.png")) {
        const QString legacy = getOldCustomImagesAbsolutePath(name);
        const FileIdentity legacyIdentity =
            legacy.isEmpty() ? FileIdentity() : FileIdentity::of(legacy);
        if (legacyIdentity.regularFile)
            return keyImageOfFile(legacy, legacyIdentity, size);
    }
    return {};
}

QImage ZRActionCanvasLabel::stateLayerImage(const QSize &size)
{
    const QJsonArray states = getStates();
    int state = actionData.State;
    // Out of range: drawn as the first state; the stored index stays.
    if (state < 0 || state > states.size())
        state = 0;
    QString image = getImage(state);
    if (image.isEmpty() &&
        actionData.UUID == QLatin1String("com.vostrel.corvalinth.system.multimedia"))
        image = getMultimediaActionImage(getMultimediaActionIndex());
    if (image.isEmpty() &&
        actionData.UUID == QLatin1String("com.vostrel.corvalinth.device.brightness"))
        image = getDeviceBrightnessActionImage(getDeviceBrightnessActionIndex());
    if (Utilities::isImageDataURI(image))
        return keyImageFromBytes(Utilities::getImageFromDataURIScheme(image), size);

    // The plugin manifest's states, looked up only when needed.
    QJsonArray manifestStates;
    bool manifestRead = false;
    const auto manifest = [&]() -> const QJsonArray & {
        if (!manifestRead) {
            manifestStates = ZRSlotPluginLink::manifestEntry(actionData.UUID)
                                 .value(QLatin1String("States"))
                                 .toArray();
            manifestRead = true;
        }
        return manifestStates;
    };
    if (image.isEmpty())
        image = stateImageText(manifest(), state);
    QImage loaded;
    if (!image.isEmpty()) {
        loaded = customImage(image, size);
        if (loaded.isNull())
            loaded = pluginImage(pluginFilePath, image, size);
    }
    if (loaded.isNull() && !manifest().isEmpty())
        loaded = pluginImage(pluginFilePath, stateImageText(manifest(), state), size);
    if (loaded.isNull() && !actionData.UUID.isEmpty())
        loaded = ZRKeyImageComposer::scaledToKey(ZRKeyImageComposer::defaultActionImage(), size);
    return loaded;
}

QString ZRActionCanvasLabel::titleTextFor(KeyImageAudience audience)
{
    const QString &uuid = actionData.UUID;
    if (uuid == QLatin1String("com.vostrel.corvalinth.page.indicator")) {
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const QJsonObject pages =
            profiles->getProfilePages(ZRProfileManager::getCurrentMainZRProfileName(),
                                      ZRProfileManager::getCurrentMainZRProfilePath());
        const QString current = pages.value(QLatin1String("Current")).toString();
        if (current.isEmpty())
            return QStringLiteral("1");
        const QJsonArray list = pages.value(QLatin1String("Pages")).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).toString() == current)
                return QString::number(i + 1);
        }
        return {};
    }
    if (uuid == QLatin1String("com.vostrel.corvalinth.page.goto"))
        return QString::number(getPageIndex());
    if (!getShowTitleState(0))
        return {};
    // The user's own title shows everywhere; a title a plugin set shows where
    // its target says.
    const QString own = actionData.UserTitleEnabled ? getTitle(0) : QString();
    if (!own.isEmpty())
        return own;
    const QString set = targetShows(audience) ? tmpDisplayString : QString();
    return set.isEmpty() ? obsChoiceTitle(uuid, actionData.Settings) : set;
}

QStringList ZRActionCanvasLabel::drawnTitles()
{
    return {titleTextFor(KeyImageAudience::Software), titleTextFor(KeyImageAudience::Pad)};
}

void ZRActionCanvasLabel::drawTitleFor(QPaintDevice &device, const QSize &size,
                                       KeyImageAudience audience, bool outlined)
{
    const QString text = titleTextFor(audience);
    if (text.isEmpty())
        return;
    ZRKeyImageComposer::drawTitle(device, size, text, getTitleStyle(0), outlined);
}

QImage ZRActionCanvasLabel::composeKeyImage(KeyImageAudience audience, bool titleOnRemovedPlugin)
{
    const Utilities::KeyImageSettings settings = Utilities::getKeyImageSettings();
    return composeKeyImage(audience, titleOnRemovedPlugin,
                           getDeviceSize(settings.model, settings.largeIcon));
}

QImage ZRActionCanvasLabel::composeKeyImage(KeyImageAudience audience, bool titleOnRemovedPlugin,
                                            const QSize &size)
{
    QImage image;
    if (pluginRemoved) {
        image = ZRKeyImageComposer::scaledToKey(ZRKeyImageComposer::questionMarkImage(), size);
        if (!titleOnRemovedPlugin)
            return image;
    } else if (!tmpBackgroundImage.isEmpty()) {
        image = keyImageFromBytes(tmpBackgroundImage, size);
    } else if (!tmpDisplayImageData.isEmpty() && targetShows(audience)) {
        image = keyImageFromBytes(tmpDisplayImageData, size);
    } else {
        image = stateLayerImage(size);
    }
    if (image.isNull())
        return image;
    image = ZRKeyImageComposer::inDrawingFormat(std::move(image));
    drawTitleFor(image, image.size(), audience, true);
    return alertShown ? ZRKeyAlert::look(image) : image;
}

void ZRActionCanvasLabel::setAlertShown(bool shown)
{
    alertShown = shown;
    if (shown)
        ++alertCount;
}

QImage ZRActionCanvasLabel::getThisImage()
{
    return composeKeyImage(KeyImageAudience::Software, true);
}

QPixmap ZRActionCanvasLabel::getThisPixmap()
{
    return QPixmap::fromImage(composeKeyImage(KeyImageAudience::Pad, false));
}

ImageStruct ZRActionCanvasLabel::keyImageRecord(const QImage &image, bool pressed)
{
    ImageStruct record;
    record.type = KeyImage;
    record.key = location;
    record.rect = QRect();
    emit sigPrintLog(QStringLiteral("Send this image to device, image size(%1, %2)")
                         .arg(image.width())
                         .arg(image.height()));
    if (image.isNull())
        return record;
    // The model the picture was composed for (its size), else the current one.
    const Utilities::KeyImageSettings settings = Utilities::getKeyImageSettings();
    const QString model = composedModel.isEmpty() ? settings.model : composedModel;
    if (model == QLatin1String("BENO") && controller == QLatin1String("SecondaryScreen")) {
        record.type = SecondaryScreenImage;
        record.rect = tmpBackgroundImageRect;
    }
    const QImage source = pressed ? ZRKeyImageComposer::pressedLook(image) : image;
    ZRKeyImageComposer::Orientation orientation = ZRKeyImageComposer::orientationOf(model, 0);
    if (orientation.mirror) // the models that take the user's rotation
        orientation = ZRKeyImageComposer::orientationOf(model, settings.rotationAngle);
    const QString orientationKey = orientationText(orientation);
    EncodedKeyImage &last = lastEncoded[pressed ? 1 : 0];
    // The same picture again (a refresh, a release): the bytes of last time.
    if (!last.bytes.isEmpty() && last.orientation == orientationKey && last.image == source) {
        record.data = last.bytes;
        return record;
    }
    record.data = ZRKeyImageComposer::encodeWithinLimit(
        source, orientation, DataFormatConversion::KeyImageMaxBytes, last.ladder);
    last.image = source;
    last.orientation = orientationKey;
    last.bytes = record.data;
    return record;
}

ImageStruct ZRActionCanvasLabel::getThisImageDataStruct()
{
    return keyImageRecord(composedDeviceImage, false);
}

ImageStruct ZRActionCanvasLabel::getThisScaledImageDataStruct()
{
    return keyImageRecord(composedDeviceImage, true);
}

void ZRActionCanvasLabel::addRoundedCorners(QPixmap &pixmap, double xRadius, double yRadius)
{
    if (pixmap.isNull())
        return;
    pixmap =
        QPixmap::fromImage(ZRKeyImageComposer::roundedCorners(pixmap.toImage(), xRadius, yRadius));
}

QImage ZRActionCanvasLabel::getTmpDisplayImage(const QByteArray &bytes)
{
    QImage image = keyImageFromBytes(bytes, currentKeySize());
    drawTextToImage(image, true);
    return image;
}

QPixmap ZRActionCanvasLabel::getTmpDisplayPixmap(const QByteArray &bytes)
{
    return QPixmap::fromImage(getTmpDisplayImage(bytes));
}

void ZRActionCanvasLabel::preparePluginPicture(const QByteArray &bytes, std::function<void()> ready)
{
    const QString key = preparedPictureKey(bytes);
    const KeyImageBytesEntry *prepared = preparedPictureCache().object(key);
    // No bytes take the plugin's picture away.
    if (bytes.isEmpty() || (prepared && prepared->bytes == bytes)) {
        ready();
        return;
    }
    // Checked here, before anything decodes it on either thread: a refused
    // picture is not shown, and the key keeps what it showed.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader probe(&buffer);
    QString refused;
    QSize natural;
    if (!PictureGate::admit(probe, kMaxDecodedKeyPixels, PictureGate::Scaling::Reduced, &refused,
                            &natural)) {
        qWarning().noquote() << "setImage: the picture is not shown:" << refused;
        return;
    }
    if (qint64(natural.width()) * natural.height() <= kQuickDecodePixels) {
        ready();
        return;
    }
    QThreadPool::globalInstance()->start([bytes, key, ready = std::move(ready)]() mutable {
        QBuffer data;
        data.setData(bytes);
        data.open(QIODevice::ReadOnly);
        QImageReader reader(&data);
        const QImage image = decodeKeyImage(reader, QSize());
        // The application object outlives every turn of its event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [bytes, key, image, ready = std::move(ready)] {
                preparedPictureCache().insert(
                    key, new KeyImageBytesEntry{bytes, image},
                    qMax<qsizetype>(1, image.sizeInBytes() + bytes.size()));
                ready();
            },
            Qt::QueuedConnection);
    });
}

QImage ZRActionCanvasLabel::getPluginRemovedImage() const
{
    return ZRKeyImageComposer::scaledToKey(ZRKeyImageComposer::questionMarkImage(),
                                           currentKeySize());
}

QPixmap ZRActionCanvasLabel::getPluginRemovedPixmap() const
{
    return QPixmap::fromImage(getPluginRemovedImage());
}

QImage ZRActionCanvasLabel::getMultiActionItemImage(int index)
{
    if (index < 0 || index >= actionData.Actions.size())
        return {};
    const QJsonObject item = actionData.Actions.at(index).toObject();
    const QJsonObject settings = item.value(QLatin1String("Settings")).toObject();
    const QJsonArray states = item.value(QLatin1String("States")).toArray();
    const QString uuid = item.value(QLatin1String("UUID")).toString();
    const QString folder = ZRSlotPluginLink::findPluginPath(uuid);
    const QSize size = this->size();

    QImage image;
    if (folder.isEmpty() || !QFileInfo::exists(folder) || ZRSlotPluginLink::isPluginRemoved(uuid)) {
        image = ZRKeyImageComposer::questionMarkImage();
    } else {
        int state = item.value(QLatin1String("State")).toInt(0);
        if (settings.contains(QLatin1String("State")))
            state = settings.value(QLatin1String("State")).toInt(0);
        QString name = stateImageText(states, state);
        const int actionIndex = settings.value(QLatin1String("actionIdx")).toInt(0);
        if (name.isEmpty() && uuid == QLatin1String("com.vostrel.corvalinth.system.multimedia"))
            name = getMultimediaActionImage(actionIndex);
        if (name.isEmpty() && uuid == QLatin1String("com.vostrel.corvalinth.device.brightness"))
            name = getDeviceBrightnessActionImage(actionIndex);
        if (Utilities::isImageDataURI(name)) {
            image = keyImageFromBytes(Utilities::getImageFromDataURIScheme(name), size);
        } else {
            image = pluginImage(folder, name, QSize());
            if (image.isNull()) {
                // The manifest's image of that state; the item keeps its own text.
                const QJsonArray manifestStates =
                    ZRSlotPluginLink::manifestEntry(uuid).value(QLatin1String("States")).toArray();
                image = pluginImage(folder, stateImageText(manifestStates, state), QSize());
            }
        }
    }
    return ZRKeyImageComposer::scaledToKey(image, size);
}

QPixmap ZRActionCanvasLabel::getMultiActionItemPixmap(int index)
{
    QPixmap pixmap = QPixmap::fromImage(getMultiActionItemImage(index));
    addRoundedCorners(pixmap, 15, 15);
    return pixmap;
}

void ZRActionCanvasLabel::drawTextToImage(QImage &image, bool outlined)
{
    if (image.isNull())
        return;
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    drawTitleFor(image, image.size(), KeyImageAudience::Pad, outlined);
}

void ZRActionCanvasLabel::drawTextToPixmap(QPixmap &pixmap, bool outlined)
{
    if (pixmap.isNull())
        return;
    drawTitleFor(pixmap, pixmap.size(), KeyImageAudience::Pad, outlined);
}

QPainterPath ZRActionCanvasLabel::addPathText(QRect rect, QFont font, const QString &text,
                                              const QString &alignment)
{
    return ZRKeyImageComposer::titlePath(rect, font, text, alignment);
}

void ZRActionCanvasLabel::clearThisPixmap()
{
    if (controller == QLatin1String("SecondaryScreen")) {
        sendThisPixmap();
        return;
    }
    UsbManager::instance()->addClearCommand(static_cast<unsigned char>(location));
}

void ZRActionCanvasLabel::exchangeTmpDisplayData(ZRActionCanvasLabel *first,
                                                 ZRActionCanvasLabel *second)
{
    if (first == nullptr || second == nullptr)
        return;
    std::swap(first->tmpDisplayString, second->tmpDisplayString);
    std::swap(first->tmpDisplayImageData, second->tmpDisplayImageData);
    std::swap(first->target, second->target);
}
