#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPainterPath>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// The parts of a key image that do not depend on a slot: the built-in
// pictures, scaling to the key size, the outlined title and its layout, the
// pressed look, the orientation per pad model and the JPEG encoding within the
// pad's size limit. Stateless; GUI thread (fonts and painting).
class ZRKeyImageComposer
{
public:
    ZRKeyImageComposer() = delete;

    // The look of a title (taken from a key's first state).
    struct TitleStyle
    {
        QColor color = Qt::white;
        QString family;
        int pointSize = 8; // the stored size; titles are drawn two points larger
        bool bold = false;
        bool italic = false;
        bool underline = false;
        QString alignment = QStringLiteral("bottom"); // "top", "middle" or "bottom"
    };

    // How a model's pad wants its key images: turned by angle degrees when
    // rotate is set, then mirrored both ways when mirror is set.
    struct Orientation
    {
        bool rotate = false;
        qreal angle = 0;
        bool mirror = false;
    };

    // A white question mark on a transparent ground, 256 x 256: the picture of
    // an action whose plugin is gone.
    static QImage questionMarkImage();
    // The picture of an action whose images are all missing: 256 x 256 of one colour.
    static QImage defaultActionImage();
    // The image scaled to size (aspect ratio ignored, smooth) unless it has it already.
    static QImage scaledToKey(const QImage &image, const QSize &size);
    // The image in the format titles are drawn on: ARGB32_Premultiplied with
    // an alpha channel, else RGB32 (the image itself when it has one of them).
    static QImage inDrawingFormat(QImage image);

    // The title font: the family, the stored point size plus 2, weight and styles.
    static QFont titleFont(const QFont &base, const TitleStyle &style);
    // Base lines of the lines of a title in a rectangle of height, for the
    // font's line height and ascent (integer arithmetic, as drawn).
    static QList<int> titleBaselines(int lineHeight, int ascent, int lineCount, int height,
                                     const QString &alignment);
    // Where each line of a title starts (pen position on its base line): the
    // base lines above, moved as a block so that ascents and descents stay
    // inside the key, each line centred, and a line wider than the key cut at
    // its end only (it starts at the left edge, or right-to-left text at the
    // right edge).
    static QList<QPoint> titleLineOrigins(const QSize &size, const QFont &font,
                                          const QStringList &lines, const QString &alignment);
    // The title's lines as an outline path, laid out by titleLineOrigins.
    static QPainterPath titlePath(const QRect &rect, const QFont &font, const QString &text,
                                  const QString &alignment);
    // Draws the title over the image (outlined: the inverse colour around the
    // letters, one pixel wide on each side of a two-pixel stroke).
    static void drawTitle(QPaintDevice &target, const QSize &size, const QString &text,
                          const TitleStyle &style, bool outlined);

    // The image with its corners outside a rounded rectangle of the radii
    // made transparent.
    static QImage roundedCorners(const QImage &image, qreal xRadius, qreal yRadius);
    // The pressed look: the image shrunk to 80 % and centred on black.
    static QImage pressedLook(const QImage &image);
    // Transparent parts of an image on black, as the pad shows them.
    static QImage onBlack(const QImage &image);

    static Orientation orientationOf(const QString &model, int userRotation);

    // Where a key's quality ladder ended, kept by the key for its next image
    // of the same size.
    struct LadderMemory
    {
        QSize size;               // the size of the image the values below are for
        int quality = 100;        // the step the last image ended at
        qsizetype bytes = 0;      // the bytes of an image at that step ...
        qsizetype bytesAbove = 0; // ... and of the same image one step up (0: not known)
    };

    // The quality ladder: JPEG qualities 100, 96, ... 4, 0; the result is the
    // highest that fits in maxBytes. qualityHint is where the last image of
    // the same key ended and is where the search starts (one encode when the
    // hint still fits and is the top, or its step up does not fit); it is
    // updated to the step found. When even quality 0 is too large the image is
    // shrunk and enlarged again to its size (less detail, same pixel size)
    // until it fits. Empty bytes for a null image, or when nothing fits.
    static QByteArray encodeWithinLimit(const QImage &image, const Orientation &orientation,
                                        qsizetype maxBytes, int &qualityHint,
                                        int *encodes = nullptr);
    // The same ladder from a key's memory: when the image fits at the step
    // the last one ended at, and the last one was one step too large above
    // it, the step up is tried only when it would fit by the sizes of that
    // last pair (JPEG sizes of similar pictures grow alike with the quality),
    // so that a key whose picture changes little is encoded once per image.
    static QByteArray encodeWithinLimit(const QImage &image, const Orientation &orientation,
                                        qsizetype maxBytes, LadderMemory &memory,
                                        int *encodes = nullptr);
    // One JPEG encoding of an already oriented image.
    static QByteArray encodeJpeg(const QImage &image, int quality);
};
