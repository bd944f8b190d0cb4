/*
 * Checks a GIF held in memory record by record and copies the accepted parts into a second,
 * smaller GIF. scan() keeps one position that stands on a record's first byte at the start of each
 * turn. It moves on only after the whole record has been measured. The first bad record ends the
 * walk, but the frames before it are kept and closed with a trailer. The extension helpers read
 * without bounds checks of their own, so skipSubBlocks() has to succeed on a record first.
 */
#include "gifstructure.h"

#include <cstring>

namespace {

constexpr uchar kExtensionIntroducer = 0x21;
constexpr uchar kImageSeparator = 0x2C;
constexpr uchar kTrailer = 0x3B;
constexpr uchar kGraphicsControlLabel = 0xF9;
constexpr uchar kApplicationLabel = 0xFF;

// Little-endian: the bytes 0x40 0x01 give 320. The caller makes sure that both bytes exist.
int readWord(const uchar *p)
{
    return p[0] | (p[1] << 8);
}

// Skips a chain of data sub-blocks starting at pos; false when the data ends
// before the terminating empty block.
bool skipSubBlocks(const uchar *data, qsizetype size, qsizetype &pos)
{
    while (pos < size) {
        const int length = data[pos++];
        if (length == 0)
            return true;
        // May jump past the end; the loop condition then stops the walk and the chain counts as
        // cut short.
        pos += length;
    }
    return false;
}

// The extension at `start` (which has passed skipSubBlocks) with only its
// first `keep` data sub-blocks, closed by an empty block.
QByteArray trimmedExtension(const uchar *data, qsizetype start, int keep)
{
    // Starts behind the introducer and the label. With keep 1 and a 4-byte sub-block, end moves
    // from start + 2 to start + 7, and the closing empty block makes 8 bytes. Fewer sub-blocks
    // than keep are fine, as the loop stops at the empty one.
    qsizetype end = start + 2;
    for (int i = 0; i < keep && data[end] != 0; ++i)
        end += 1 + data[end];
    QByteArray block(reinterpret_cast<const char *>(data + start), end - start);
    block.append('\0');
    return block;
}

// Reads 14 bytes from start: introducer, label, length and the 11 characters of the name. The
// caller checks that the record is that long.
bool isLoopExtension(const uchar *data, qsizetype start)
{
    return data[start + 1] == kApplicationLabel && data[start + 2] == 11 &&
           std::memcmp(data + start + 3, "NETSCAPE2.0", 11) == 0;
}

} // namespace

GifStructure::Result GifStructure::scan(const QByteArray &bytes, const GifLimits &limits)
{
    Result r;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();

    // 13 bytes are the 6-byte signature with version and the 7-byte screen descriptor.
    if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') {
        r.problem = QStringLiteral("not a GIF file");
        return r;
    }
    r.width = readWord(data + 6);
    r.height = readWord(data + 8);
    r.problem = limits.screenProblem(r.width, r.height);
    if (!r.problem.isEmpty())
        return r;
    const uchar screenFlags = data[10];
    const bool hasGlobalMap = screenFlags & 0x80;
    qsizetype pos = 13;
    // The low three bits n stand for 2^(n+1) colours of 3 bytes: n = 7 gives 768 bytes, so the
    // first record starts at 781.
    if (hasGlobalMap)
        pos += 3 * (qsizetype(1) << ((screenFlags & 0x07) + 1));
    if (pos > size) {
        r.problem = QStringLiteral("global colour map is cut short");
        return r;
    }
    // From here on the result is valid even if no frame follows; later faults only leave complete
    // false and set problem.
    r.valid = true;
    r.usable = bytes.left(pos);

    // The extensions kept for the next frame: its graphics control block and
    // a loop count, the last of each kind before the frame.
    QByteArray control;
    // Both wait here until a frame is accepted, so extensions with no frame after them never reach
    // usable.
    QByteArray loop;
    for (;;) {
        if (pos >= size) {
            r.problem = QStringLiteral("file ends without a trailer");
            break;
        }
        const uchar introducer = data[pos];
        if (introducer == kTrailer) {
            r.complete = true;
            break;
        }
        if (introducer == kExtensionIntroducer) {
            // Behind introducer and label; p > size means that the label itself is missing.
            qsizetype p = pos + 2;
            if (p > size || !skipSubBlocks(data, size, p) || p > size) {
                r.problem = QStringLiteral("extension block is cut short");
                break;
            }
            // The first data sub-block of a graphics control block holds all
            // of it; a loop extension has its name, then the count.
            if (data[pos + 1] == kGraphicsControlLabel)
                control = trimmedExtension(data, pos, 1);
            else if (p - pos >= 14 && isLoopExtension(data, pos))
                loop = trimmedExtension(data, pos, 2);
            pos = p;
            continue;
        }
        if (introducer != kImageSeparator) {
            r.problem =
                QStringLiteral("unknown record 0x%1").arg(introducer, 2, 16, QLatin1Char('0'));
            break;
        }

        // The separator and the 9 descriptor bytes behind it.
        if (pos + 10 > size) {
            r.problem = QStringLiteral("image descriptor is cut short");
            break;
        }
        const uchar *d = data + pos + 1;
        const QRect rect(readWord(d), readWord(d + 2), readWord(d + 4), readWord(d + 6));
        const uchar imageFlags = d[8];
        const bool hasLocalMap = imageFlags & 0x80;
        r.problem = limits.frameProblem(r.frameCount, rect, QSize(r.width, r.height),
                                        hasLocalMap || hasGlobalMap);
        if (!r.problem.isEmpty())
            break;
        qsizetype p = pos + 10;
        if (hasLocalMap)
            p += 3 * (qsizetype(1) << ((imageFlags & 0x07) + 1));
        // Equality fails too, because the code size byte is still to be read.
        if (p >= size) {
            r.problem = QStringLiteral("frame %1 is cut short").arg(r.frameCount);
            break;
        }
        const int codeSize = data[p++]; // minimum LZW code size
        if (codeSize < 1 || codeSize > 8) {
            r.problem = QStringLiteral("frame %1 has an LZW code size of %2")
                            .arg(r.frameCount)
                            .arg(codeSize);
            break;
        }
        if (!skipSubBlocks(data, size, p) || p > size) {
            r.problem = QStringLiteral("frame %1 is cut short").arg(r.frameCount);
            break;
        }
        // The extensions go in front of the image record they belong to, and are cleared so that
        // the next frame does not inherit them.
        r.usable.append(loop);
        r.usable.append(control);
        r.usable.append(bytes.constData() + pos, p - pos);
        loop.clear();
        control.clear();
        ++r.frameCount;
        pos = p;
    }
    // Added after a fault as well, so that giflib finds a proper end behind the last good frame.
    r.usable.append(char(kTrailer));
    return r;
}
