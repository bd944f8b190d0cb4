#include "zrkeyjpegencoder.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>
#include <QSysInfo>
#include <QTransform>
#include <QtMath>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pixels of image turned clockwise by quarterTurns (1, 2 or 3) into to,
// rows of toWidth words. A quarter turn moves blocks of 4 x 4 pixels at once
// (read as four rows, written as four columns); the pixels beyond the last
// whole block and a half turn go one by one.
void turnKeyPixels(const QImage &image, int quarterTurns, quint32 *to, int toWidth)
{
    const uchar *bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const int height = image.height();
    const auto in = [bits, stride](int x, int y) {
        return reinterpret_cast<const quint32 *>(bits + qsizetype(y) * stride)[x];
    };
    if (quarterTurns == 2) { // out(x, y) = in(width - 1 - x, height - 1 - y)
        for (int y = 0; y < height; ++y) {
            const auto *from =
                reinterpret_cast<const quint32 *>(bits + qsizetype(height - 1 - y) * stride);
            quint32 *row = to + qsizetype(y) * toWidth;
            for (int x = 0; x < width; ++x)
                row[x] = from[width - 1 - x];
        }
        return;
    }
    // Clockwise: out(x, y) = in(y, height - 1 - x); anticlockwise:
    // out(x, y) = in(width - 1 - y, x). The output is height wide, width high.
    const bool clockwise = quarterTurns == 1;
    const auto out = [to, toWidth](int x, int y) -> quint32 & {
        return to[qsizetype(y) * toWidth + x];
    };
    int wholeX = 0;
    int wholeY = 0;
#if defined(__SSE2__)
    wholeX = width - width % 4;
    wholeY = height - height % 4;
    for (int y = 0; y < wholeY; y += 4) {
        for (int x = 0; x < wholeX; x += 4) {
            // Rows y ... y + 3 of columns x ... x + 3, transposed: t[j] holds
            // column x + j from row y down to row y + 3.
            const auto load = [bits, stride, x](int row) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                    reinterpret_cast<const quint32 *>(bits + qsizetype(row) * stride) + x));
            };
            const __m128i r0 = load(y);
            const __m128i r1 = load(y + 1);
            const __m128i r2 = load(y + 2);
            const __m128i r3 = load(y + 3);
            const __m128i a = _mm_unpacklo_epi32(r0, r1); // r0[0] r1[0] r0[1] r1[1]
            const __m128i b = _mm_unpacklo_epi32(r2, r3); // r2[0] r3[0] r2[1] r3[1]
            const __m128i c = _mm_unpackhi_epi32(r0, r1); // r0[2] r1[2] r0[3] r1[3]
            const __m128i d = _mm_unpackhi_epi32(r2, r3); // r2[2] r3[2] r2[3] r3[3]
            const __m128i t[4] = {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b),
                                  _mm_unpacklo_epi64(c, d), _mm_unpackhi_epi64(c, d)};
            for (int j = 0; j < 4; ++j) {
                if (clockwise) {
                    // Column x + j becomes row x + j, read upwards: rows
                    // y + 3 ... y land at height - 4 - y ... height - 1 - y.
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(&out(height - 4 - y, x + j)),
                                     _mm_shuffle_epi32(t[j], _MM_SHUFFLE(0, 1, 2, 3)));
                } else {
                    // Column x + j becomes row width - 1 - x - j, downwards.
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(&out(y, width - 1 - x - j)), t[j]);
                }
            }
        }
    }
#endif
    // What the blocks left: the columns beyond wholeX in every row, and the
    // rows beyond wholeY.
    for (int y = 0; y < height; ++y) {
        for (int x = y < wholeY ? wholeX : 0; x < width; ++x) {
            if (clockwise)
                out(height - 1 - y, x) = in(x, y);
            else
                out(y, width - 1 - x) = in(x, y);
        }
    }
}

// The compressor of one thread and the memory its streams are written to.
// libjpeg reports errors through error_exit, which must not return: it jumps
// back to encodeRows, whose frame holds nothing that needs destroying.
struct KeyJpegCompressor
{
    jpeg_compress_struct cinfo = {};
    jpeg_error_mgr errors = {};
    jpeg_destination_mgr destination = {};
    std::jmp_buf failed;
    char message[JMSG_LENGTH_MAX] = {};
    std::vector<unsigned char> output = std::vector<unsigned char>(16384);
    std::vector<JSAMPROW> rows;  // the lines handed to the compressor
    std::vector<quint32> turned; // the pixels of a turned image
    size_t written = 0;
    bool created = false;
    // The parameters are kept between images (libjpeg keeps them from one
    // compression to the next): the defaults are set once, the quantisation
    // tables again only for another quality. -1: set them anew.
    int quality = -1;

    KeyJpegCompressor()
    {
        cinfo.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr common) {
            auto *self = static_cast<KeyJpegCompressor *>(common->client_data);
            common->err->format_message(common, self->message);
            std::longjmp(self->failed, 1);
        };
        errors.output_message = [](j_common_ptr) {}; // warnings: nothing to show
        cinfo.client_data = this;
        destination.init_destination = [](j_compress_ptr c) {
            auto *self = static_cast<KeyJpegCompressor *>(c->client_data);
            c->dest->next_output_byte = self->output.data();
            c->dest->free_in_buffer = self->output.size();
        };
        destination.empty_output_buffer = [](j_compress_ptr c) -> boolean {
            // Called when the whole buffer is full: twice the room, same bytes.
            auto *self = static_cast<KeyJpegCompressor *>(c->client_data);
            const size_t used = self->output.size();
            self->output.resize(used * 2);
            c->dest->next_output_byte = self->output.data() + used;
            c->dest->free_in_buffer = self->output.size() - used;
            return TRUE;
        };
        destination.term_destination = [](j_compress_ptr c) {
            auto *self = static_cast<KeyJpegCompressor *>(c->client_data);
            self->written = self->output.size() - c->dest->free_in_buffer;
        };
    }
    ~KeyJpegCompressor()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
    Q_DISABLE_COPY_MOVE(KeyJpegCompressor)
};

// Qt's writer states the density in whole dots per inch or per centimetre,
// whichever of the two is nearer the image's dots per metre.
void setKeyJpegDensity(jpeg_compress_struct &cinfo, const QImage &image)
{
    const qreal xInch = image.dotsPerMeterX() * 2.54 / 100.;
    const qreal yInch = image.dotsPerMeterY() * 2.54 / 100.;
    const qreal diffInch = qAbs(xInch - qRound(xInch)) + qAbs(yInch - qRound(yInch));
    const qreal diffCm =
        (qAbs(image.dotsPerMeterX() / 100. - qRound(image.dotsPerMeterX() / 100.)) +
         qAbs(image.dotsPerMeterY() / 100. - qRound(image.dotsPerMeterY() / 100.))) *
        2.54;
    if (diffInch < diffCm) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(qRound(xInch));
        cinfo.Y_density = UINT16(qRound(yInch));
    } else {
        cinfo.density_unit = 2;
        cinfo.X_density = UINT16((image.dotsPerMeterX() + 50) / 100);
        cinfo.Y_density = UINT16((image.dotsPerMeterY() + 50) / 100);
    }
}

// Only plain data here: a failure jumps back into this frame.
bool encodeKeyJpegRows(KeyJpegCompressor &compressor, const QImage &image, int quality,
                       int quarterTurns)
{
    jpeg_compress_struct &cinfo = compressor.cinfo;
    if (setjmp(compressor.failed)) {
        jpeg_abort_compress(&cinfo);
        compressor.quality = -1;
        return false;
    }
    if (!compressor.created) {
        jpeg_create_compress(&cinfo);
        compressor.created = true;
        cinfo.client_data = &compressor;
    }
    cinfo.dest = &compressor.destination;
    const bool across = quarterTurns % 2 == 1;
    cinfo.image_width = JDIMENSION(across ? image.height() : image.width());
    cinfo.image_height = JDIMENSION(across ? image.width() : image.height());
    // 0xAARRGGBB words: blue, green, red, then the unused byte in memory.
    cinfo.input_components = 4;
    cinfo.in_color_space =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    if (compressor.quality < 0)
        jpeg_set_defaults(&cinfo);
    setKeyJpegDensity(cinfo, image);
    if (compressor.quality != quality) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        compressor.quality = quality;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const uchar *bits = image.constBits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    if (quarterTurns == 0) {
        // Every row at once, straight from the image's lines.
        compressor.rows.resize(size_t(image.height()));
        for (int y = 0; y < image.height(); ++y)
            compressor.rows[size_t(y)] = const_cast<JSAMPROW>(bits + qsizetype(y) * bytesPerLine);
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(&cinfo, compressor.rows.data() + cinfo.next_scanline,
                                 cinfo.image_height - cinfo.next_scanline);
    } else {
        // The turned picture in the compressor's own buffer (kept between
        // images), then every row at once.
        const int toWidth = int(cinfo.image_width);
        compressor.turned.resize(size_t(toWidth) * size_t(cinfo.image_height));
        turnKeyPixels(image, quarterTurns, compressor.turned.data(), toWidth);
        auto *turned = reinterpret_cast<uchar *>(compressor.turned.data());
        compressor.rows.resize(size_t(cinfo.image_height));
        for (JDIMENSION y = 0; y < cinfo.image_height; ++y)
            compressor.rows[y] = turned + size_t(y) * size_t(toWidth) * 4;
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(&cinfo, compressor.rows.data() + cinfo.next_scanline,
                                 cinfo.image_height - cinfo.next_scanline);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

QByteArray encodeKeyJpegWithQt(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        qCritical() << "Can't convert QImage to JPG:" << writer.errorString();
        return {};
    }
    return bytes;
}

} // namespace

QByteArray ZRKeyJpegEncoder::encode(const QImage &image, int quality, int quarterTurns)
{
    if (image.isNull()) {
        qCritical() << "Can't convert QImage to JPG: no image";
        return {};
    }
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        return encodeKeyJpegWithQt(
            quarterTurns == 0 ? image : image.transformed(QTransform().rotate(90 * quarterTurns)),
            quality);
    }
    thread_local KeyJpegCompressor compressor;
    if (!encodeKeyJpegRows(compressor, image, qBound(0, quality, 100), quarterTurns)) {
        qCritical() << "Can't convert QImage to JPG:" << compressor.message;
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(compressor.output.data()),
                      qsizetype(compressor.written));
}
