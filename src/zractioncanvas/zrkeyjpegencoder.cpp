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

namespace {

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
    std::vector<JSAMPROW> rows;  // the image's lines
    std::vector<quint32> turned; // one line of a turned image
    size_t written = 0;
    bool created = false;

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
    jpeg_set_defaults(&cinfo);
    setKeyJpegDensity(cinfo, image);
    jpeg_set_quality(&cinfo, quality, TRUE);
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
        // Each row of the turned picture gathered from the image as it is
        // read: a column (a quarter turn) or a row backwards (a half turn).
        const int width = image.width();
        const int height = image.height();
        compressor.turned.resize(size_t(cinfo.image_width));
        quint32 *row = compressor.turned.data();
        JSAMPROW sample = reinterpret_cast<JSAMPROW>(row);
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = int(cinfo.next_scanline);
            if (quarterTurns == 1) { // clockwise: the column y, read upwards
                for (int x = 0; x < height; ++x)
                    row[x] = reinterpret_cast<const quint32 *>(bits + qsizetype(height - 1 - x) *
                                                                          bytesPerLine)[y];
            } else if (quarterTurns == 3) { // anticlockwise: column width - 1 - y, downwards
                for (int x = 0; x < height; ++x)
                    row[x] = reinterpret_cast<const quint32 *>(
                        bits + qsizetype(x) * bytesPerLine)[width - 1 - y];
            } else { // a half turn: the row height - 1 - y, backwards
                const auto *from = reinterpret_cast<const quint32 *>(
                    bits + qsizetype(height - 1 - y) * bytesPerLine);
                for (int x = 0; x < width; ++x)
                    row[x] = from[width - 1 - x];
            }
            jpeg_write_scanlines(&cinfo, &sample, 1);
        }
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
