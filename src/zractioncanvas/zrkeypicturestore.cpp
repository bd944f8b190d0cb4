/*
 * Keeps one picture per path, key size and Qt version as a file: a fixed header, an optional
 * colour profile and 4-byte pixels packed row after row. keep() writes that layout and picture()
 * reads it back, both naming the file through entryPath(), so a change to the layout must be made
 * in both. The identity of the picture file is held in the header and not in the name, so a
 * changed picture maps to the same entry and keep() replaces the stale one. picture() compares
 * header, identity, dimensions and total length before it allocates an image.
 */
#include "zrkeypicturestore.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

namespace {

// The layout of an entry: this header, the ICC profile of the picture's
// colour space (iccBytes, none without one), then the rows.
constexpr char kMagic[8] = {'C', 'V', 'K', 'P', 'I', 'C', '0', '1'};

// Written and read as raw memory, so the order and width of the fields are the file format, in the
// machine's own byte order. The 8 magic bytes, five 8-byte and six 4-byte fields make 72 bytes
// without padding. A changed layout needs another kMagic, or old entries would be misread.
struct EntryHeader
{
    char magic[8];
    quint64 device;
    quint64 inode;
    qint64 size;
    qint64 seconds;
    qint64 nanoseconds;
    qint32 width;
    qint32 height;
    qint32 format;
    qint32 dotsPerMeterX;
    qint32 dotsPerMeterY;
    qint32 iccBytes;
};

// Larger entries are not kept (a key is at most a few hundred pixels wide).
constexpr qint64 kMaxEntryPixels = qint64(1024) * 1024;

// Hands out a reference so that the setter can assign through it; an empty string means no
// override.
QString &folderOverride()
{
    static QString folder;
    return folder;
}

// The entry's file: a digest of the picture's path, the key size and the
// Qt version (whose decoders and scaling made the pixels), never a name
// taken from outside.
QString entryPath(const QString &file, const QSize &size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(file.toUtf8());
    // The 'x' keeps 11 by 2 apart from 1 by 12, which would otherwise both add "112".
    hash.addData(QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()));
    hash.addData(QByteArray(qVersion()));
    return ZRKeyPictureStore::folder() + QLatin1Char('/') +
           QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".kpic");
}

// Device and inode also tell apart a different file put at the same path with equal size and time.
bool sameVersion(const EntryHeader &header, const FileIdentity &identity)
{
    return header.device == identity.device && header.inode == identity.inode &&
           header.size == identity.size && header.seconds == identity.seconds &&
           header.nanoseconds == identity.nanoseconds;
}

} // namespace

QString ZRKeyPictureStore::folder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/keypictures");
}

void ZRKeyPictureStore::setFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}

QImage ZRKeyPictureStore::picture(const QString &file, const FileIdentity &identity,
                                  const QSize &size)
{
    if (file.isEmpty() || size.isEmpty() || !identity.regularFile)
        return {};
    QFile entry(entryPath(file, size));
    if (!entry.open(QIODevice::ReadOnly))
        return {}; // none kept
    EntryHeader header;
    // The length is tested first, so a header that was only partly filled is never compared.
    if (entry.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header) ||
        std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) {
        qWarning().noquote() << "Kept key picture" << entry.fileName()
                             << "unreadable; decoded again";
        return {};
    }
    if (!sameVersion(header, identity))
        return {}; // the picture file changed since
    const auto format = QImage::Format(header.format);
    // The row length below relies on both accepted formats having 4 bytes per pixel. The profile
    // length is bounded here because it comes from the disk and sizes a read.
    if (header.width != size.width() || header.height != size.height() ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        header.iccBytes < 0 || header.iccBytes > 1024 * 1024) {
        qWarning().noquote() << "Kept key picture" << entry.fileName() << "damaged; decoded again";
        return {};
    }
    const qint64 rowBytes = qint64(header.width) * 4;
    // Computed in 64 bits and compared for equality, so a longer file is refused too. A 96 by 96
    // picture without profile needs 72 + 96 * 4 * 96 = 36936 bytes.
    const qint64 expected =
        qint64(sizeof header) + header.iccBytes + rowBytes * qint64(header.height);
    if (entry.size() != expected) {
        qWarning().noquote() << "Kept key picture" << entry.fileName()
                             << "cut short; decoded again";
        return {};
    }
    QByteArray icc;
    if (header.iccBytes > 0)
        icc = entry.read(header.iccBytes);
    QImage image(header.width, header.height, format);
    if (image.isNull())
        return {};
    // QImage aligns rows to 4 bytes, so 4-byte pixels normally leave no gap and one read fills the
    // picture; the loop serves any other stride.
    if (image.bytesPerLine() == rowBytes) {
        if (entry.read(reinterpret_cast<char *>(image.bits()), rowBytes * header.height) !=
            rowBytes * header.height)
            return {};
    } else {
        for (int y = 0; y < header.height; ++y) {
            if (entry.read(reinterpret_cast<char *>(image.scanLine(y)), rowBytes) != rowBytes)
                return {};
        }
    }
    image.setDotsPerMeterX(header.dotsPerMeterX);
    image.setDotsPerMeterY(header.dotsPerMeterY);
    // Only tags the pixels with their colour space; their values are not converted.
    if (!icc.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(icc));
    return image;
}

bool ZRKeyPictureStore::keep(const QString &file, const FileIdentity &identity, const QSize &size,
                             const QImage &image, qint64 readAtMsecs)
{
    // The size must match because the name is built from size while the header records the image's
    // own, and picture() requires the two to agree.
    if (file.isEmpty() || image.isNull() || image.size() != size || !identity.regularFile)
        return false;
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (qint64(image.width()) * image.height() > kMaxEntryPixels)
        return false;
    if (!identity.isSettledAt(readAtMsecs))
        return false; // it may change again within its modification time
    QByteArray icc;
    if (image.colorSpace().isValid()) {
        icc = image.colorSpace().iccProfile();
        if (icc.isEmpty())
            return false; // a colour space that would not read back
    }
    const QString target = entryPath(file, size);
    if (!QDir().mkpath(ZRKeyPictureStore::folder())) {
        qWarning().noquote() << "Key picture not kept: no folder" << ZRKeyPictureStore::folder();
        return false;
    }
    EntryHeader header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.device = identity.device;
    header.inode = identity.inode;
    header.size = identity.size;
    header.seconds = identity.seconds;
    header.nanoseconds = identity.nanoseconds;
    header.width = image.width();
    header.height = image.height();
    header.format = qint32(image.format());
    header.dotsPerMeterX = image.dotsPerMeterX();
    header.dotsPerMeterY = image.dotsPerMeterY();
    header.iccBytes = qint32(icc.size());
    QByteArray bytes;
    const qint64 rowBytes = qint64(image.width()) * 4;
    bytes.reserve(qsizetype(sizeof header) + icc.size() + rowBytes * image.height());
    bytes.append(reinterpret_cast<const char *>(&header), sizeof header);
    bytes.append(icc);
    // Copied row by row so that stride padding never reaches the file, whose exact length
    // picture() checks.
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);

    // In the same folder as the target, so the rename stays within one file system and a reader
    // finds the old entry or the new one, not a half-written file.
    const QString partial = target + QStringLiteral(".part");
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        // The error text is taken before close(), which clears it.
        qWarning().noquote() << "Key picture not kept:" << out.errorString();
        out.close();
        QFile::remove(partial);
        return false;
    }
    out.close();
    // On POSIX systems std::rename() replaces an existing target, which a stale entry needs;
    // QFile::rename() refuses when the target exists.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        qWarning().noquote() << "Key picture not kept: cannot rename" << partial;
        QFile::remove(partial);
        return false;
    }
    return true;
}
