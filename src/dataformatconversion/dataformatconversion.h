#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

// Turns images, pixmaps and colours into the byte forms that travel to the pad,
// the clipboard and the virtual-pad client, and back. Every function is static
// and keeps no state.
//
// Geometric preparation, shared by the encoders and the dumps: rotation by
// angle degrees (clockwise as displayed, smooth), then mirroring left to
// right, then top to bottom.
class DataFormatConversion : public QObject
{
    Q_OBJECT

public:
    // The pad's limit for one key image, and for one part of a secondary-screen background.
    static constexpr qsizetype KeyImageMaxBytes = 9000;
    static constexpr qsizetype BackgroundImageMaxBytes = 81920;
    static constexpr char KeyImageDataUriPrefix[] = "data:image/jpg;base64,";

    // ---- Encoded images ----
    // The geometric preparation the encoders apply, on its own.
    static QImage orientedImage(const QImage &image, bool rotate, qreal angle, bool mirrorLeftRight,
                                bool mirrorTopBottom);
    static QByteArray QImageToQByteArray(const QImage &image, const char *format, qint32 quality,
                                         bool rotate, qreal angle, bool mirrorLeftRight,
                                         bool mirrorTopBottom);
    static QByteArray QPixmapToQByteArrayUseQBuffer(const QPixmap &pixmap, const char *format,
                                                    qint32 quality, bool rotate, qreal angle);
    // Bytes from outside go through PictureGate and are read in their own
    // format, which must be the one named (any, for an empty name).
    static QImage QByteArrayToQImage(QByteArray &bytes, const char *format);
    static QPixmap QByteArrayToQPixmapUseQBuffer(const QByteArray &bytes, const char *format);

    // Encodes at quality 100, then 96, 92 ... 0, and returns the first result
    // of at most maxBytes. When even quality 0 is longer, that (smallest)
    // result is returned and a warning is logged.
    static QByteArray QImageToQByteArrayWithinSize(const QImage &image, const char *format,
                                                   qsizetype maxBytes, bool rotate, qreal angle,
                                                   bool mirrorLeftRight, bool mirrorTopBottom);
    static QByteArray QPixmapToQByteArrayWithinSize(const QPixmap &pixmap, const char *format,
                                                    qsizetype maxBytes, bool rotate, qreal angle);

    // "data:image/jpg;base64," followed by the Base64 of the encoded bytes.
    static QByteArray toKeyImageDataUri(const QByteArray &jpeg);

    // ---- Raw pixel dumps ----
    // Rows from the top, exactly width x bytes-per-pixel bytes each:
    // RGB16 2 bytes (5-6-5, low byte first), RGB888 R G B, BGR888 B G R,
    // 32-bit formats the pixel value low byte first. Other formats are refused
    // (empty result and a warning).
    static QByteArray imageToBin(const QImage &image, QImage::Format format, bool rotate,
                                 double angle, bool mirrorLeftRight, bool mirrorTopBottom);
    static QByteArray imageToBin(const QString &path, QImage::Format format, bool rotate,
                                 double angle, bool mirrorLeftRight, bool mirrorTopBottom);
    // The dumps of the first count frames, one after another. A count larger
    // than the list is cut to the list. The debug file "tmpGifBin.bin" goes to
    // the executable's folder.
    static QByteArray gifToBin(const QList<QImage> &frames, int &count, QImage::Format format,
                               bool debugFile, bool rotate, double angle, bool mirrorLeftRight,
                               bool mirrorTopBottom);
    // Decodes the GIF file and dumps all its frames; count receives their number.
    static QByteArray gifToBin(const QString &path, int &count, QImage::Format format,
                               bool debugFile, bool rotate, double angle, bool mirrorLeftRight,
                               bool mirrorTopBottom);

    // ---- Colours as integers: red x 65536 + green x 256 + blue ----
    static int QColorToInt(const QColor &color);
    static QColor IntToQColor(int value);

    // ---- Data-stream forms ----
    static QByteArray convertDataToBinaryFormat(QColor &color);
    static QByteArray convertDataToBinaryFormat(QString &text);
    static QByteArray convertDataToBinaryFormat(QList<quint8> &list);
    static QByteArray convertDataToBinaryFormat(QList<quint16> &list);
    static QByteArray convertDataToBinaryFormat(const QImage &image);
    static QColor convertBinaryFormatToQColor(QByteArray &bytes);
    static QString convertBinaryFormatToQString(QByteArray &bytes);
    static QList<quint8> convertBinaryFormatToQList_U8(QByteArray &bytes);
    static QList<quint16> convertBinaryFormatToQList_U16(QByteArray &bytes);
    static QImage convertBinaryFormatToQImage(QByteArray &bytes);
    static QByteArray QPixmapToQByteArrayUseQDataStream(const QPixmap &pixmap, bool rotate,
                                                        qreal angle);
    static QPixmap QByteArrayToQPixmapUseQDataStream(QByteArray &bytes);
};
