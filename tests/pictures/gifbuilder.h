#pragma once

// Writes GIF files byte by byte for the tests, so that a fixture can hold
// exactly the structure a case needs, including structures no encoder would
// write: colour indexes beyond the colour map, frames outside the screen,
// absurd sizes. The LZW stream sends a clear code often enough that the code
// width never grows, which every GIF reader accepts.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRgb>

struct GifFrameSpec
{
    QRect rect;
    QByteArray indexes;   // rect.width() x rect.height(), row after row, top to bottom
    QList<QRgb> localMap; // empty: use the global map
    bool interlaced = false;
    bool graphicsControl = false;
    int disposal = 0;
    int delay = 0; // hundredths of a second
    int transparent = -1;
    int codeSize = 0;           // LZW minimum code size; 0: from the colour map
    bool noImageData = false;   // leave out the LZW data (a cut-short file)
    QByteArray rawBefore;       // records written as they are before the frame's own extensions
    QByteArray rawAfterControl; // records written as they are between the extensions and the frame
};

class GifBuilder
{
public:
    GifBuilder(int width, int height, const QList<QRgb> &globalMap = {}, int background = 0)
        : m_width(width), m_height(height), m_globalMap(globalMap), m_background(background)
    {}

    GifBuilder &loop(int count)
    {
        m_loop = count;
        return *this;
    }
    GifBuilder &frame(const GifFrameSpec &spec)
    {
        m_frames.append(spec);
        return *this;
    }

    // A frame filling rect with one index.
    static GifFrameSpec solid(const QRect &rect, int index)
    {
        GifFrameSpec spec;
        spec.rect = rect;
        spec.indexes = QByteArray(rect.width() * rect.height(), char(index));
        return spec;
    }

    // A frame filling rect with a diagonal pattern of the first colours indexes.
    static GifFrameSpec pattern(const QRect &rect, int seed, int colours = 8)
    {
        GifFrameSpec spec;
        spec.rect = rect;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                spec.indexes.append(char((x * 3 + y * 5 + seed) % colours));
        return spec;
    }

    // An extension record: introducer, label, the given data sub-blocks, end.
    static QByteArray extension(int label, const QList<QByteArray> &subBlocks)
    {
        QByteArray out;
        out.append(char(0x21));
        out.append(char(label));
        for (const QByteArray &block : subBlocks) {
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
        return out;
    }

    QByteArray bytes(bool trailer = true) const
    {
        QByteArray out("GIF89a");
        putWord(out, m_width);
        putWord(out, m_height);
        const int globalBits = tableBits(m_globalMap.size());
        out.append(char((m_globalMap.isEmpty() ? 0 : 0x80) | 0x70 |
                        (m_globalMap.isEmpty() ? 0 : globalBits - 1)));
        out.append(char(m_background));
        out.append(char(0));
        putMap(out, m_globalMap);
        for (int i = 0; i < m_frames.size(); ++i) {
            const GifFrameSpec &f = m_frames.at(i);
            out.append(f.rawBefore);
            if (f.graphicsControl) {
                out.append("\x21\xF9\x04", 3);
                out.append(char(((f.disposal & 7) << 2) | (f.transparent >= 0 ? 1 : 0)));
                putWord(out, f.delay);
                out.append(char(f.transparent >= 0 ? f.transparent : 0));
                out.append(char(0));
            }
            if (i == 0 && m_loop >= 0) {
                out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
                putWord(out, m_loop);
                out.append(char(0));
            }
            out.append(f.rawAfterControl);
            out.append(char(0x2C));
            putWord(out, f.rect.x());
            putWord(out, f.rect.y());
            putWord(out, f.rect.width());
            putWord(out, f.rect.height());
            const int localBits = tableBits(f.localMap.size());
            out.append(char((f.localMap.isEmpty() ? 0 : 0x80 | (localBits - 1)) |
                            (f.interlaced ? 0x40 : 0)));
            putMap(out, f.localMap);
            if (f.noImageData)
                return out;
            int codeSize = f.codeSize;
            if (codeSize == 0)
                codeSize = qMax(2, f.localMap.isEmpty() ? globalBits : localBits);
            out.append(char(codeSize));
            out.append(lzw(f.interlaced ? interlace(f) : f.indexes, codeSize));
        }
        if (trailer)
            out.append(char(0x3B));
        return out;
    }

private:
    static void putWord(QByteArray &out, int v)
    {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    }

    static int tableBits(int entries)
    {
        int bits = 1;
        while ((1 << bits) < entries)
            ++bits;
        return bits;
    }

    static void putMap(QByteArray &out, const QList<QRgb> &map)
    {
        if (map.isEmpty())
            return;
        const int size = 1 << tableBits(map.size());
        for (int i = 0; i < size; ++i) {
            const QRgb c = i < map.size() ? map.at(i) : 0;
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    }

    static QByteArray interlace(const GifFrameSpec &f)
    {
        QByteArray rows;
        const int w = f.rect.width(), h = f.rect.height();
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < h; y += step[pass])
                rows.append(f.indexes.mid(y * w, w));
        return rows;
    }

    static QByteArray lzw(const QByteArray &indexes, int codeSize)
    {
        const int clear = 1 << codeSize;
        const int width = codeSize + 1;
        const int runLength = qMax(1, clear - 3);
        QByteArray packed;
        quint32 bitBuffer = 0;
        int bitCount = 0;
        auto emitCode = [&](int code) {
            bitBuffer |= quint32(code) << bitCount;
            bitCount += width;
            while (bitCount >= 8) {
                packed.append(char(bitBuffer & 0xFF));
                bitBuffer >>= 8;
                bitCount -= 8;
            }
        };
        emitCode(clear);
        int run = 0;
        for (char c : indexes) {
            if (run == runLength) {
                emitCode(clear);
                run = 0;
            }
            emitCode(uchar(c) & (clear - 1));
            ++run;
        }
        emitCode(clear + 1);
        if (bitCount > 0)
            packed.append(char(bitBuffer & 0xFF));
        QByteArray blocks;
        for (int i = 0; i < packed.size(); i += 255) {
            const QByteArray chunk = packed.mid(i, 255);
            blocks.append(char(chunk.size()));
            blocks.append(chunk);
        }
        blocks.append(char(0));
        return blocks;
    }

    int m_width, m_height;
    QList<QRgb> m_globalMap;
    int m_background;
    int m_loop = -1;
    QList<GifFrameSpec> m_frames;
};
