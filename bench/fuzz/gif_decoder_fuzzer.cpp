// libFuzzer target for both GIF decoders. Built outside the normal build by
// build-gif-fuzzer.sh; see run-gif-fuzzer.sh.

#include "usbmanager/gifdecoder.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

GifLimits fuzzLimits()
{
    // Smaller than the application's limits so each run stays fast; the checks
    // are the same code.
    GifLimits limits;
    limits.maxScreenPixels = 1024 * 1024;
    limits.maxFrames = 256;
    limits.maxDecodedBytes = 64 * 1024 * 1024;
    return limits;
}

void checkResult(const GifDecoder::Result &result, const GifLimits &limits)
{
    const GifInfo &info = result.info;
    if (info.frames.size() > limits.maxFrames)
        abort();
    if (qint64(info.frames.size()) * info.width * info.height * 4 > limits.maxDecodedBytes)
        abort();
    for (const QImage &frame : info.frames) {
        if (frame.width() != info.width || frame.height() != info.height ||
            frame.format() != QImage::Format_RGB32)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const GifLimits limits = fuzzLimits();
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    checkResult(GifDecoder::decodeData(bytes, limits), limits);

    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    checkResult(GifDecoder::decodeDeviceByRecords(&buffer, limits), limits);
    return 0;
}
