/*
 * Keeps one background picture at full resolution, shows it scaled, and cuts it in two ways. The
 * slot getters cut 320 by 240 areas around the picture's centre, while backgroundPieces splits the
 * whole picture into quarters for the pad. An upload takes the stored picture through
 * backgroundPieces and compressedImageData, keeps the byte size of each piece, and queues the set
 * under a shared lock. Target rectangles are in the pad's turned coordinates, so x runs along the
 * picture's height and y along its width.
 */
#include "zrscreenwidget.h"

#include "dataformatconversion/dataformatconversion.h"
#include "usbmanager/usbmanager.h"
#include "utilities/picturegate.h"

#include <QDebug>
#include <QMutex>
#include <QPixmap>

namespace {
QMutex &backgroundUploadLock()
{
    static QMutex lock;
    return lock;
}

constexpr int kSlotAreaWidth = 320;
constexpr int kSlotAreaHeight = 240;
} // namespace

ZRScreenWidget::ZRScreenWidget(QWidget *parent) : QLabel(parent)
{
    // The pixmap is stretched to the label, but the cuts work on m_background, so resizing the
    // label does not change them.
    setScaledContents(true);
}

// Picture, path and pixmap are replaced together and only after a successful read, so they always
// describe the same file. The picture's size is not checked against BackgroundWidth and
// BackgroundHeight.
bool ZRScreenWidget::setBackgroundImage(const QString &path)
{
    QString refused;
    const QImage image = PictureGate::readFile(path, PictureGate::MaxPixels, &refused);
    if (image.isNull()) {
        qWarning().noquote() << "Background picture does not load:" << path << refused;
        return false;
    }
    m_background = image;
    m_backgroundPath = path;
    setPixmap(QPixmap::fromImage(image));
    return true;
}

// For an 854 x 480 background w is 427, so the area starts at x = 107 and ends at the middle. In a
// picture narrower than 640, x turns negative, and QImage::copy fills the part outside with zero
// pixels.
QImage ZRScreenWidget::getUpperLeft() const
{
    const int w = m_background.width() / 2;
    return m_background.copy(w - kSlotAreaWidth, 0, kSlotAreaWidth, kSlotAreaHeight);
}

QImage ZRScreenWidget::getUpperRight() const
{
    const int w = m_background.width() / 2;
    return m_background.copy(w, 0, kSlotAreaWidth, kSlotAreaHeight);
}

QImage ZRScreenWidget::getLowerLeft() const
{
    const int w = m_background.width() / 2;
    const int h = m_background.height() / 2;
    return m_background.copy(w - kSlotAreaWidth, h, kSlotAreaWidth, kSlotAreaHeight);
}

QImage ZRScreenWidget::getLowerRight() const
{
    const int w = m_background.width() / 2;
    const int h = m_background.height() / 2;
    return m_background.copy(w, h, kSlotAreaWidth, kSlotAreaHeight);
}

// A clockwise quarter turn moves the upper half to the high x values. For 854 x 480 this gives x
// 240, y 107, width 240, height 320; the lower rectangles use x 0 instead.
QRect ZRScreenWidget::getUpperLeftRect() const
{
    const int w = m_background.width() / 2;
    const int h = m_background.height() / 2;
    return {h, w - kSlotAreaWidth, kSlotAreaHeight, kSlotAreaWidth};
}

// For 854 x 480 this is x 240, y 426, width 240, height 320. The y of w - 1 matches the right-hand
// quarters in backgroundPieces.
QRect ZRScreenWidget::getUpperRightRect() const
{
    const int w = m_background.width() / 2;
    const int h = m_background.height() / 2;
    return {h, w - 1, kSlotAreaHeight, kSlotAreaWidth};
}

QRect ZRScreenWidget::getLowerLeftRect() const
{
    const int w = m_background.width() / 2;
    return {0, w - kSlotAreaWidth, kSlotAreaHeight, kSlotAreaWidth};
}

QRect ZRScreenWidget::getLowerRightRect() const
{
    const int w = m_background.width() / 2;
    return {0, w - 1, kSlotAreaHeight, kSlotAreaWidth};
}

// For 854 x 480 each quarter is 427 x 240 before turning and 240 x 427 after it, so the targets
// swap width and height; key 177 goes to x 240, y 0. Halves are whole numbers, so an odd width or
// height loses its last column or row.
QList<ImageStruct> ZRScreenWidget::backgroundPieces(const QImage &background)
{
    const int w = background.width() / 2;
    const int h = background.height() / 2;
    struct Piece
    {
        QPoint origin;
        int key;
        QRect target;
    };
    const Piece pieces[] = {
        {{0, 0}, 177, {h, 0, h, w}},
        {{w, 0}, 178, {h, w - 1, h, w}},
        {{0, h}, 179, {0, 0, h, w}},
        {{w, h}, 180, {0, w - 1, h, w}},
    };
    QList<ImageStruct> items;
    for (const Piece &piece : pieces) {
        ImageStruct item;
        item.type = BackgroundPart;
        item.key = piece.key;
        item.data =
            compressedImageData(background.copy(QRect(piece.origin, QSize(w, h))), true, 90.0);
        item.rect = piece.target;
        // Tied to the key, not the position: if the table is reordered, the piece with key 180 has
        // to stay last.
        item.isLastPart = piece.key == 180;
        items.append(item);
    }
    return items;
}

void ZRScreenWidget::uploadBackgroundImage(bool announceTotal)
{
    // Covers encoding, the announcement and queuing, so the pieces of two pages cannot mix.
    QMutexLocker locker(&backgroundUploadLock());
    const QList<ImageStruct> items = backgroundPieces(m_background);
    int total = 0;
    m_lastPieceSizes.clear();
    for (const ImageStruct &item : items) {
        total += int(item.data.size());
        m_lastPieceSizes.append(int(item.data.size()));
    }
    UsbManager *usb = UsbManager::instance();
    // Has to come before the pieces are queued: ZRUploadWatch ignores progress until it has seen a
    // total.
    if (announceTotal)
        emit usb->sigSetUploadProgressMaxSize(total);
    usb->addSecondaryScreenBackgroundImageData(items);
}

// Returns the first result within the limit, which is the highest quality tried that fits. Up to
// 26 encodings are made (100, 96, down to 0), so the costly turn is done once before the loop and
// the encoder is told not to rotate again.
QByteArray ZRScreenWidget::compressedImageData(const QImage &image, bool rotate, double angle)
{
    // Turned once, then encoded at each quality.
    const QImage turned =
        rotate ? DataFormatConversion::orientedImage(image, true, angle, false, false) : image;
    for (int quality = 100; quality >= 0; quality -= 4) {
        QByteArray bytes = DataFormatConversion::QImageToQByteArray(turned, "JPG", quality, false,
                                                                    0, false, false);
        if (bytes.size() <= DataFormatConversion::BackgroundImageMaxBytes)
            return bytes;
    }
    qWarning() << "Background piece stays above" << DataFormatConversion::BackgroundImageMaxBytes
               << "bytes at quality 0; sent at the encoder's default quality";
    return DataFormatConversion::QImageToQByteArray(turned, "JPG", -1, false, 0, false, false);
}

QByteArray ZRScreenWidget::compressedImageData(const QPixmap &pixmap, bool rotate, double angle)
{
    return compressedImageData(pixmap.toImage(), rotate, angle);
}
