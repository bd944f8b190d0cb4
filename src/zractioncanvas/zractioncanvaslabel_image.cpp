#include "zractioncanvaslabel.h"

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zrslotpluginlink.h"

#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <utility>

// The plain key image: the layers in their order (a plugin's temporary image,
// the secondary-screen background, the current state's custom image) over a
// black key, with the title. Rotation per model, the pressed look's scale and
// the full composition with plugin images and built-in pictures come with the
// key canvas.

namespace {

constexpr int kKeyImageSide = 96;

QImage keyImageFromBytes(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

QImage keyCanvasOf(const QImage &layer)
{
    QImage canvas(kKeyImageSide, kKeyImageSide, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    if (!layer.isNull()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(canvas.rect(), layer);
    }
    return canvas;
}

} // namespace

QImage ZRActionCanvasLabel::getThisImage()
{
    QImage layer;
    if (!tmpBackgroundImage.isEmpty())
        layer = keyImageFromBytes(tmpBackgroundImage);
    else if (!tmpDisplayImageData.isEmpty())
        layer = keyImageFromBytes(tmpDisplayImageData);
    else {
        const QJsonArray states = getStates();
        int state = actionData.State;
        if (state < 0 || state >= states.size())
            state = 0;
        const QString path = customImagePathOf(getImage(state));
        if (!path.isEmpty() && QFileInfo(path).isFile())
            layer.load(path);
    }
    QImage image = keyCanvasOf(layer);

    const QString title =
        tmpDisplayString.isEmpty() ? getTitle(actionData.State) : tmpDisplayString;
    if (!title.isEmpty() && getShowTitleState(0)) {
        QPainter painter(&image);
        QFont font(getTitleFontFramily(0));
        font.setPixelSize(qMax(6, getTitleFontSize(0) * 2));
        font.setBold(getTitleBoldState(0));
        font.setItalic(getTitleItalicState(0));
        font.setUnderline(getTitleUnderlineState(0));
        painter.setFont(font);
        painter.setPen(getTitleColor(0));
        const QString alignment = getTitleAlignment(0);
        const Qt::Alignment vertical = alignment == QLatin1String("top")      ? Qt::AlignTop
                                       : alignment == QLatin1String("middle") ? Qt::AlignVCenter
                                                                              : Qt::AlignBottom;
        painter.drawText(image.rect(), int(Qt::AlignHCenter | vertical), title);
    }
    return image;
}

ImageStruct ZRActionCanvasLabel::getThisImageDataStruct()
{
    ImageStruct record;
    record.type = KeyImage;
    record.key = location;
    record.rect = QRect();
    record.data = DataFormatConversion::QImageToQByteArrayWithinSize(
        composedImage, "JPG", DataFormatConversion::KeyImageMaxBytes, false, 0, false, false);
    emit sigPrintLog(QStringLiteral("Send this image to device, image size(%1, %2)")
                         .arg(composedImage.width())
                         .arg(composedImage.height()));
    return record;
}

ImageStruct ZRActionCanvasLabel::getThisScaledImageDataStruct()
{
    // The pressed look: the image a little smaller on black.
    QImage pressed(composedImage.size(), QImage::Format_RGB32);
    pressed.fill(Qt::black);
    if (!composedImage.isNull()) {
        QPainter painter(&pressed);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize inner = composedImage.size() * 0.85;
        const QRect area(
            QPoint((pressed.width() - inner.width()) / 2, (pressed.height() - inner.height()) / 2),
            inner);
        painter.drawImage(area, composedImage);
    }
    ImageStruct record;
    record.type = KeyImage;
    record.key = location;
    record.rect = QRect();
    record.data = DataFormatConversion::QImageToQByteArrayWithinSize(
        pressed, "JPG", DataFormatConversion::KeyImageMaxBytes, false, 0, false, false);
    return record;
}

void ZRActionCanvasLabel::addRoundedCorners(QPixmap &pixmap, double xRadius, double yRadius)
{
    if (pixmap.isNull())
        return;
    QPixmap rounded(pixmap.size());
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rounded.rect()), xRadius, yRadius);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    pixmap = rounded;
}

QPixmap ZRActionCanvasLabel::getThisPixmap()
{
    return QPixmap::fromImage(getThisImage());
}

QImage ZRActionCanvasLabel::getTmpDisplayImage(const QByteArray &bytes)
{
    return keyCanvasOf(keyImageFromBytes(bytes));
}

QPixmap ZRActionCanvasLabel::getTmpDisplayPixmap(const QByteArray &bytes)
{
    return QPixmap::fromImage(getTmpDisplayImage(bytes));
}

QImage ZRActionCanvasLabel::getPluginRemovedImage() const
{
    return keyCanvasOf(QImage());
}

QPixmap ZRActionCanvasLabel::getPluginRemovedPixmap() const
{
    return QPixmap::fromImage(getPluginRemovedImage());
}

QPixmap ZRActionCanvasLabel::getMultiActionItemPixmap(int index)
{
    return QPixmap::fromImage(getMultiActionItemImage(index));
}

QImage ZRActionCanvasLabel::getMultiActionItemImage(int index)
{
    if (index < 0 || index >= actionData.Actions.size())
        return {};
    return keyCanvasOf(QImage());
}

void ZRActionCanvasLabel::drawTextToImage(QImage &image, bool outlined)
{
    Q_UNUSED(image);
    Q_UNUSED(outlined);
}

void ZRActionCanvasLabel::drawTextToPixmap(QPixmap &pixmap, bool outlined)
{
    Q_UNUSED(pixmap);
    Q_UNUSED(outlined);
}

QPainterPath ZRActionCanvasLabel::addPathText(QRect rect, QFont font, const QString &text,
                                              const QString &alignment)
{
    Q_UNUSED(alignment);
    QPainterPath path;
    path.addText(QPointF(0, rect.height()), font, text);
    return path;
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
