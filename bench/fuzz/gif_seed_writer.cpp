// Writes a few small, valid GIF files as the fuzzer's starting corpus.

#include "gifbuilder.h"

#include <QFile>
#include <QString>

// Builds three small GIFs in memory with GifBuilder and saves them in the folder given as the
// first argument, which must already exist. Together they cover a single frame, an animation with
// partial, transparent and interlaced frames, and a frame with its own colours.
static void save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QList<QRgb> map = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                             qRgb(255, 255, 255)};

    save(dir + "/single.gif",
         GifBuilder(6, 4, map).frame(GifBuilder::pattern(QRect(0, 0, 6, 4), 0, 4)).bytes());

    // Covers only columns 2 to 4 and rows 1 to 3 of the 6 x 5 screen, and marks the last of the
    // four colours as transparent.
    GifFrameSpec second = GifBuilder::pattern(QRect(2, 1, 3, 3), 1, 4);
    second.graphicsControl = true;
    second.disposal = 2;
    second.delay = 7;
    second.transparent = 3;
    GifFrameSpec third = GifBuilder::pattern(QRect(0, 0, 6, 5), 2, 4);
    third.interlaced = true;
    third.graphicsControl = true;
    third.disposal = 3;
    save(dir + "/animated.gif", GifBuilder(6, 5, map, 1)
                                    .loop(3)
                                    .frame(GifBuilder::pattern(QRect(0, 0, 6, 5), 0, 4))
                                    .frame(second)
                                    .frame(third)
                                    .bytes());

    // This file has no global colour map, so the frame's two colours must come from its local map.
    GifFrameSpec local = GifBuilder::pattern(QRect(1, 1, 4, 2), 0, 2);
    local.localMap = {qRgb(9, 9, 9), qRgb(200, 100, 50)};
    save(dir + "/localmap.gif", GifBuilder(5, 3).frame(local).bytes());
    return 0;
}
