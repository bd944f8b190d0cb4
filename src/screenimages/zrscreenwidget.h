#pragma once

#include "usbmanager/imagestruct.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QRect>

// One page background of the secondary screen: shows the picture, cuts out
// the areas under the page's four slots with their rectangles on the pad, and
// sends the whole picture to the pad as four JPEG quarters, each turned to the
// pad's own coordinates.
class ZRScreenWidget : public QLabel
{
    Q_OBJECT

public:
    static constexpr int BackgroundWidth = 854;
    static constexpr int BackgroundHeight = 480;

    explicit ZRScreenWidget(QWidget *parent = nullptr);

    // Loads the file as the background and shows it; false (and the picture
    // kept) when it does not load.
    bool setBackgroundImage(const QString &path);
    QImage getBackgroundImage() const { return m_background; }
    QString getBackgroundPath() const { return m_backgroundPath; }

    QImage getUpperLeft() const;
    QImage getUpperRight() const;
    QImage getLowerLeft() const;
    QImage getLowerRight() const;
    QRect getUpperLeftRect() const;
    QRect getUpperRightRect() const;
    QRect getLowerLeftRect() const;
    QRect getLowerRightRect() const;

    // The four queue items of a background picture, in sending order.
    static QList<ImageStruct> backgroundPieces(const QImage &background);
    // Queues the pieces of the background; with announceTotal the device
    // link's progress total is announced first. The piece sizes are kept for
    // lastPieceSizes().
    void uploadBackgroundImage(bool announceTotal);
    QList<int> lastPieceSizes() const { return m_lastPieceSizes; }

    // JPEG bytes of at most 81920 where the quality allows, lowering the
    // quality in steps of 4 from 100; else the encoder's default quality.
    static QByteArray compressedImageData(const QPixmap &pixmap, bool rotate, double angle);
    static QByteArray compressedImageData(const QImage &image, bool rotate, double angle);

private:
    QImage m_background;
    QString m_backgroundPath;
    QList<int> m_lastPieceSizes;
};
