/*
 * Turns a list of images into a GIF by letting giflib write through a callback into a QSaveFile.
 * encode() opens the file, writes the screen descriptor, hands each image that is large enough to
 * putFrame() and closes giflib's state before it commits. That order matters, because closing
 * still sends bytes through writeToFile(). Errors reach encode() in two ways: as giflib results
 * and as the failed flag in WriteTarget. Either one cancels the save, so an earlier file at the
 * path stays as it was.
 */
#include "gifencoder.h"

#include <QDebug>
#include <QSaveFile>

#include <memory>
#include <vector>

#include <gif_lib.h>

namespace {

struct WriteTarget
{
    QSaveFile *file = nullptr;
    bool failed = false;
};

// giflib takes a return value other than length as a write error. QSaveFile reports failure as -1,
// which becomes 0 here. The flag keeps the failure for encode(), which looks at it after closing,
// even if the giflib call itself reported success.
int writeToFile(GifFileType *gif, const GifByteType *data, int length)
{
    auto *target = static_cast<WriteTarget *>(gif->UserData);
    const qint64 written = target->file->write(reinterpret_cast<const char *>(data), length);
    if (written != length) {
        target->failed = true;
        return written < 0 ? 0 : int(written);
    }
    return length;
}

struct ColorMapDeleter
{
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// Quantises the top-left width x height pixels of image and writes them as one
// frame with its graphics control block (and, for the first, the loop block).
bool putFrame(GifFileType *gif, const QImage &image, int width, int height, int interval,
              bool first, QString *problem)
{
    // The QRgb cast below needs 32-bit pixels, whatever format the image came in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indexes(pixels);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        // The planes are packed to the frame's width, not the image's: with width 100, pixel x 5
        // of row 2 lands at index 205. Columns to the right of width are never copied.
        const size_t offset = size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            red[offset + x] = qRed(row[x]);
            green[offset + x] = qGreen(row[x]);
            blue[offset + x] = qBlue(row[x]);
        }
    }

    // giflib copies the map in EGifPutImageDesc, so this one stays owned here and is freed on
    // every return.
    std::unique_ptr<ColorMapObject, ColorMapDeleter> map(GifMakeMapObject(256, nullptr));
    if (!map) {
        *problem = QStringLiteral("no memory for a colour map");
        return false;
    }
    // In and out: the quantiser may lower it to the number of colours it used. The map itself
    // keeps its 256 entries.
    int mapSize = 256;
    if (GifQuantizeBuffer(width, height, &mapSize, red.data(), green.data(), blue.data(),
                          indexes.data(), map->Colors) != GIF_OK) {
        *problem = QStringLiteral("the colour quantiser failed");
        return false;
    }

    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    // Milliseconds become hundredths of a second, rounded down: 45 gives 4, and values below 10
    // give 0.
    gcb.DelayTime = interval / 10;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType gcbBytes[4];
    const size_t gcbLength = EGifGCBToExtension(&gcb, gcbBytes);
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(gcbLength), gcbBytes) == GIF_OK;
    if (ok && first) {
        // Sub-block number 1, then a 16-bit repeat count, where 0 means endless.
        static const GifByteType loopForever[] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
             EGifPutExtensionBlock(gif, 3, loopForever) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    // Each step runs only if the ones before it succeeded, so gif->Error still names the first
    // failure. All rows go out in a single EGifPutLine call, as indexes is one unbroken run of
    // pixels.
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, map.get()) == GIF_OK &&
         EGifPutLine(gif, indexes.data(), int(pixels)) == GIF_OK;
    if (!ok)
        *problem = QString::fromLatin1(GifErrorString(gif->Error));
    return ok;
}

} // namespace

GifEncoder::Outcome GifEncoder::encode(const QList<QImage> &images, const QString &path,
                                       int interval)
{
    if (images.isEmpty())
        return Outcome::NothingToDo;

    const QImage &firstImage = images.first();
    const int width = firstImage.width();
    const int height = firstImage.height();
    // GIF stores the screen's width and height in 16 bits each.
    if (firstImage.isNull() || width > 0xFFFF || height > 0xFFFF) {
        qWarning() << "GIFTool: the first image is empty or too large for a GIF, nothing written to"
                   << path;
        return Outcome::Failed;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical() << "GIFTool: can't create" << path << file.errorString();
        return Outcome::Failed;
    }
    // giflib keeps this address as UserData, so target must live until EGifCloseFile has returned.
    WriteTarget target{&file, false};
    int error = E_GIF_SUCCEEDED;
    GifFileType *gif = EGifOpen(&target, writeToFile, &error);
    if (!gif) {
        qCritical() << "GIFTool: can't start writing" << path << GifErrorString(error);
        file.cancelWriting();
        return Outcome::Failed;
    }
    // Must come before the screen descriptor, which writes the version into the header. The
    // extension blocks need GIF89a.
    EGifSetGifVersion(gif, true);

    QString problem;
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    if (!ok)
        problem = QString::fromLatin1(GifErrorString(gif->Error));
    bool firstFrame = true;
    for (int i = 0; ok && i < images.size(); ++i) {
        const QImage &image = images.at(i);
        // A null image measures 0 x 0 and is skipped here too. The first image always passes,
        // since it set the size.
        if (image.width() < width || image.height() < height) {
            qInfo() << "GIFTool: image" << i << "is smaller than the picture and is left out";
            continue;
        }
        QString frameProblem;
        if (!putFrame(gif, image, width, height, interval, firstFrame, &frameProblem)) {
            // A frame that could not be written leaves the stream unusable.
            problem = QStringLiteral("frame %1: %2").arg(i).arg(frameProblem);
            ok = false;
            break;
        }
        // Cleared only after a frame was written, so the loop block appears exactly once.
        firstFrame = false;
    }

    // Closing writes the trailer and releases giflib's state in every case.
    if (EGifCloseFile(gif, &error) != GIF_OK && ok) {
        problem = QString::fromLatin1(GifErrorString(error));
        ok = false;
    }
    if (target.failed) {
        ok = false;
        if (problem.isEmpty())
            problem = file.errorString();
    }
    if (!ok) {
        file.cancelWriting();
        qCritical() << "GIFTool: writing" << path << "failed:" << problem;
        return Outcome::Failed;
    }
    if (!file.commit()) {
        qCritical() << "GIFTool: writing" << path << "failed:" << file.errorString();
        return Outcome::Failed;
    }
    return Outcome::Written;
}
