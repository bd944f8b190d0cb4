/*
 * Decodes GIFs with giflib into a GifInfo of fully composed frames, in two ways. decodeFile() and
 * decodeData() scan the structure first and hand only the accepted part to giflib, which reads it
 * whole before decodeScanned() composes the frames. decodeFileByRecords() and
 * decodeDeviceByRecords() read record by record and check the limits as they go. Both ways feed
 * one GifCompositor in file order, since each picture builds on the one before. A failure part-way
 * keeps the frames already composed and puts the reason in the result's problem.
 */
#include "gifdecoder.h"

#include "gifcompositor.h"
#include "gifstructure.h"

#include <QBuffer>
#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

// makeFrame() casts the colour map to bytes and the compositor steps through it three at a time,
// so padding would shift the colours.
static_assert(sizeof(GifColorType) == 3, "colour map entries are read as packed RGB triples");

namespace {

// giflib's read callback; UserData is the device given to DGifOpen(). A read error becomes 0
// bytes, which giflib treats as a short read and reports as its own error.
int readFromDevice(GifFileType *gif, GifByteType *buffer, int length)
{
    auto *device = static_cast<QIODevice *>(gif->UserData);
    const qint64 n = device->read(reinterpret_cast<char *>(buffer), length);
    return n < 0 ? 0 : int(n);
}

// Frees what giflib allocated for the reader. The device is not closed, as it belongs to the
// caller.
struct GifFileCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFilePtr = std::unique_ptr<GifFileType, GifFileCloser>;

// Returns null and sets *problem when giflib can't read the header; on success *problem is
// untouched.
GifFilePtr openReader(QIODevice *device, QString *problem)
{
    int error = D_GIF_SUCCEEDED;
    GifFilePtr gif(DGifOpen(device, readFromDevice, &error));
    if (!gif)
        *problem = QString::fromLatin1(GifErrorString(error));
    return gif;
}

QRgb backgroundColor(const GifFileType *gif)
{
    const ColorMapObject *map = gif->SColorMap;
    // The index comes from the file and may lie beyond the map, or there may be no global map;
    // black is used then.
    if (map && map->Colors && gif->SBackGroundColor >= 0 &&
        gif->SBackGroundColor < map->ColorCount) {
        const GifColorType &c = map->Colors[gif->SBackGroundColor];
        return qRgb(c.Red, c.Green, c.Blue);
    }
    return qRgb(0, 0, 0);
}

void fillScreenFields(const GifFileType *gif, GifInfo &info)
{
    info.width = gif->SWidth;
    info.height = gif->SHeight;
    // The resolution is a number of bits, held between 1 and 8: 8 gives 256 colours, and 0 is
    // raised to 1 and gives 2.
    info.colorCount = 1 << qBound(1, int(gif->SColorResolution), 8);
    info.interval = 0;
    info.loopCount = 0;
}

QRect frameRect(const GifImageDesc &desc)
{
    return QRect(desc.Left, desc.Top, desc.Width, desc.Height);
}

// Copies no pixels or colours: map and indexes must stay alive until compose() returns, and map
// must not be null. Disposal modes pass through as numbers, since the compositor's enum uses the
// GIF values.
GifCompositor::Frame makeFrame(const GifImageDesc &desc, const ColorMapObject *map,
                               const uchar *indexes, const GraphicsControlBlock &gcb)
{
    GifCompositor::Frame frame;
    frame.rect = frameRect(desc);
    frame.indexes = indexes;
    frame.colorMap = reinterpret_cast<const uchar *>(map->Colors);
    frame.colorCount = map->ColorCount;
    frame.transparentIndex = gcb.TransparentColor;
    frame.disposal = gcb.DisposalMode;
    return frame;
}

GraphicsControlBlock noGraphicsControl()
{
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    // This is -1, which the compositor also reads as no transparent colour.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    return gcb;
}

bool isNetscapeLoopBlock(const ExtensionBlock &block)
{
    // The length is checked first, so the comparison stays inside the block.
    return block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount >= 11 && block.Bytes &&
           std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0;
}

bool openFile(QFile &file, QString *problem)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    *problem = QStringLiteral("can't open %1: %2").arg(file.fileName(), file.errorString());
    return false;
}

} // namespace

GifDecoder::Result GifDecoder::decodeFile(const QString &path, const GifLimits &limits)
{
    Result result;
    QFile file(path);
    if (!openFile(file, &result.problem))
        return result;
    // Checked before readAll(), so an oversized file is never loaded. A file of exactly
    // maxFileBytes passes.
    if (file.size() > limits.maxFileBytes) {
        result.problem =
            QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limits.maxFileBytes);
        return result;
    }
    GifStructure::Result scan;
    {
        // The file's bytes go before the frames are decoded.
        const QByteArray data = file.readAll();
        scan = GifStructure::scan(data, limits);
    }
    return decodeScanned(std::move(scan));
}

GifDecoder::Result GifDecoder::decodeData(const QByteArray &data, const GifLimits &limits)
{
    return decodeScanned(GifStructure::scan(data, limits));
}

GifDecoder::Result GifDecoder::decodeScanned(GifStructure::Result scan)
{
    Result result;
    if (!scan.valid) {
        result.problem = scan.problem;
        return result;
    }

    // Only the part that passed the checks reaches giflib, which allocates
    // a raster for every frame and keeps every extension sub-block it reads.
    QByteArray usable = std::move(scan.usable);
    // The buffer reads from usable and giflib reads from the buffer. Declared in this order, they
    // are destroyed in reverse, so the reader closes while both still exist.
    QBuffer buffer(&usable);
    buffer.open(QIODevice::ReadOnly);
    GifFilePtr gif = openReader(&buffer, &result.problem);
    if (!gif)
        return result;

    GifInfo info;
    fillScreenFields(gif.get(), info);
    // With no frames there is nothing to slurp; the screen fields and the scan's verdict are the
    // whole result.
    if (scan.frameCount == 0) {
        result.info = info;
        result.complete = scan.complete;
        result.problem = scan.problem;
        return result;
    }
    // Reads all frames and extensions into SavedImages, with interlaced rows already in order. On
    // failure the result carries no frames.
    if (DGifSlurp(gif.get()) != GIF_OK) {
        result.problem = QString::fromLatin1(GifErrorString(gif->Error));
        return result;
    }

    GifCompositor compositor(info.width, info.height, backgroundColor(gif.get()));
    // Starts from the scan's verdict; a bad frame in the loop below overrides it.
    result.complete = scan.complete;
    result.problem = scan.problem;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        // A graphics control block governs only the frame it precedes.
        GraphicsControlBlock gcb = noGraphicsControl();
        bool badBlock = false;
        for (int j = 0; j < image.ExtensionBlockCount && !badBlock; ++j) {
            const ExtensionBlock &block = image.ExtensionBlocks[j];
            if (block.Function == GRAPHICS_EXT_FUNC_CODE) {
                // Fails unless the block has the size of a graphics control block.
                if (DGifExtensionToGCB(block.ByteCount, block.Bytes, &gcb) != GIF_OK) {
                    badBlock = true;
                    break;
                }
                // GIF delays are in hundredths of a second, so 5 becomes 50 ms. The interval keeps
                // the smallest delay, but a value below 1 gives way to the next one: 100, 50, 70
                // gives 50, while 0, 70 gives 70.
                const int delay = gcb.DelayTime * 10;
                if (info.interval < 1 || delay < info.interval)
                    info.interval = delay;
            } else if (isNetscapeLoopBlock(block) && j + 1 < image.ExtensionBlockCount &&
                       image.ExtensionBlocks[j + 1].ByteCount >= 3) {
                const GifByteType *sub = image.ExtensionBlocks[j + 1].Bytes;
                // The count is little-endian after a leading id byte: 1, 5, 0 means 5.
                info.loopCount = sub[1] | (sub[2] << 8);
                // Steps over the sub-block just read, so it is not looked at as an extension of
                // its own.
                ++j;
            } else {
                // Skips the continuation blocks of an extension that is not used here.
                while (j + 1 < image.ExtensionBlockCount &&
                       image.ExtensionBlocks[j + 1].Function == CONTINUE_EXT_FUNC_CODE)
                    ++j;
            }
        }
        if (badBlock) {
            result.problem =
                QStringLiteral("frame %1 has an unreadable graphics control block").arg(i);
            result.complete = false;
            // Leaves the loop without returning, so the frames before this one still reach
            // result.info.
            break;
        }
        // A frame's own colour map takes precedence over the global one.
        const ColorMapObject *map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || !image.RasterBits ||
            !GifLimits::insideScreen(frameRect(image.ImageDesc), QSize(info.width, info.height))) {
            result.problem =
                QStringLiteral("frame %1 has no colour map or lies outside the screen").arg(i);
            result.complete = false;
            break;
        }
        info.frames.append(
            compositor.compose(makeFrame(image.ImageDesc, map, image.RasterBits, gcb)));
        // One delay per appended frame, so delays and frames share their indexes.
        info.delays.append(gcb.DelayTime * 10);
    }
    result.info = info;
    return result;
}

GifDecoder::Result GifDecoder::decodeFileByRecords(const QString &path, const GifLimits &limits)
{
    Result result;
    QFile file(path);
    if (!openFile(file, &result.problem))
        return result;
    return decodeDeviceByRecords(&file, limits);
}

GifDecoder::Result GifDecoder::decodeDeviceByRecords(QIODevice *device, const GifLimits &limits)
{
    Result result;
    GifFilePtr gif = openReader(device, &result.problem);
    if (!gif)
        return result;

    // A reference into result, so frames appended through it are already in place whenever stop()
    // returns.
    GifInfo &info = result.info;
    fillScreenFields(gif.get(), info);
    result.problem = limits.screenProblem(info.width, info.height);
    if (!result.problem.isEmpty()) {
        // Refused before any canvas is allocated; the screen size read so far is dropped too.
        result.info = GifInfo();
        return result;
    }

    GifCompositor compositor(info.width, info.height, backgroundColor(gif.get()));
    GraphicsControlBlock gcb = noGraphicsControl();
    std::vector<uchar> indexes;
    // Moves result out, so it must be the last use of result and info: callers return its value at
    // once.
    auto stop = [&result](const QString &why) {
        result.problem = why;
        return std::move(result);
    };

    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            return stop(QString::fromLatin1(GifErrorString(gif->Error)));

        switch (type) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
                return stop(QString::fromLatin1(GifErrorString(gif->Error)));
            if (code == GRAPHICS_EXT_FUNC_CODE) {
                // Here giflib gives the block with its length in the first byte, so the data
                // starts one byte later.
                if (!block || DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_OK)
                    return stop(QStringLiteral("unreadable graphics control block"));
                // The last control block read sets the interval on this path, where
                // decodeScanned() looks for the smallest delay.
                info.interval = gcb.DelayTime * 10;
            }
            // The remaining sub-blocks must be read up to the null that ends them, or the next
            // record would start in the middle of this extension.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                    return stop(QString::fromLatin1(GifErrorString(gif->Error)));
            }
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif.get()) != GIF_OK)
                return stop(QString::fromLatin1(GifErrorString(gif->Error)));
            const GifImageDesc desc = gif->Image;
            const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            // Checked before the index buffer is sized from the frame's dimensions.
            const QString refusal =
                limits.frameProblem(int(info.frames.size()), frameRect(desc),
                                    QSize(info.width, info.height), map && map->Colors);
            if (!refusal.isEmpty())
                return stop(refusal);

            // One buffer serves all frames; compose() turns the indexes into pixels of its own, so
            // overwriting them is harmless.
            indexes.assign(size_t(desc.Width) * size_t(desc.Height), 0);
            static const int passStart[] = {0, 4, 2, 1};
            static const int passStep[] = {8, 8, 4, 2};
            // Interlaced rows arrive in four passes and are stored at their final place. For
            // height 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            const int passes = desc.Interlace ? 4 : 1;
            for (int pass = 0; pass < passes; ++pass) {
                const int first = desc.Interlace ? passStart[pass] : 0;
                const int step = desc.Interlace ? passStep[pass] : 1;
                for (int y = first; y < desc.Height; y += step) {
                    if (DGifGetLine(gif.get(), indexes.data() + size_t(y) * desc.Width,
                                    desc.Width) != GIF_OK)
                        return stop(QString::fromLatin1(GifErrorString(gif->Error)));
                }
            }
            info.frames.append(compositor.compose(makeFrame(desc, map, indexes.data(), gcb)));
            // A control block governs only the next frame, so its transparency and disposal must
            // not carry over.
            gcb = noGraphicsControl();
            break;
        }
        case TERMINATE_RECORD_TYPE:
            // Only the trailer record marks the result complete.
            result.complete = true;
            return result;
        default:
            break;
        }
    }
}
