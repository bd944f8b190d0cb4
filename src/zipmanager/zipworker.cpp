#include "zipmanager/zipworker.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QVector>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int PackBlockSize = 102400;
constexpr int UnpackBlockSize = 65536; // a small file in one write
constexpr int MaxEntryNameLength = 255;

std::atomic<qint64> s_maxEntries{ZipWorker::DefaultMaxEntries};
std::atomic<qint64> s_maxTotalSize{ZipWorker::DefaultMaxTotalSize};
std::atomic<qint64> s_zip64Limit{ZipWorker::DefaultZip64Limit};
std::atomic<qint64> s_freeSpaceMargin{ZipWorker::DefaultFreeSpaceMargin};
std::atomic<qint64> s_inMemoryArchiveLimit{ZipWorker::DefaultInMemoryArchiveLimit};

// The listing used for packing: visible files and folders, sorted by name
// without regard to case. False when the folder cannot be listed (the Qt
// listing would just be empty).
bool listFolder(const QString &dirPath, QFileInfoList &entries)
{
    DIR *dir = ::opendir(QFile::encodeName(dirPath).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    entries = QDir(dirPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                          QDir::Name | QDir::IgnoreCase);
    return true;
}

// The path a file is known by once links and dot segments are resolved; for a
// file that does not exist yet, that of its folder and its name.
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + QLatin1Char('/') + info.fileName();
}

// Whether the file listed as info is the one at skipPath (a resolved path).
// Only a link or a file of that name can be.
bool isSkippedFile(const QFileInfo &info, const QString &skipPath)
{
    if (!info.isSymLink() && info.fileName() != QFileInfo(skipPath).fileName())
        return false;
    return info.canonicalFilePath() == skipPath;
}

// The general-purpose flag that marks an entry name as UTF-8 (bit 11), set
// only for names beyond ASCII, which read the same in every encoding.
uLong nameEncodingFlag(const QByteArray &name)
{
    for (const char c : name) {
        if (quint8(c) >= 0x80)
            return 0x800;
    }
    return 0;
}

// The Info-ZIP Unicode Path extra field (0x7075) of a name beyond ASCII:
// readers that take names from hosts like this one in an old code page read
// the UTF-8 name from it. Empty for ASCII names.
QByteArray unicodePathField(const QByteArray &name)
{
    if (nameEncodingFlag(name) == 0)
        return QByteArray();
    QByteArray field;
    const auto put = [&field](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            field.append(char((value >> (8 * i)) & 0xff));
    };
    put(0x7075, 2);
    put(quint32(1 + 4 + name.size()), 2);
    put(1, 1); // version
    put(quint32(crc32(0L, reinterpret_cast<const Bytef *>(name.constData()), uInt(name.size()))),
        4);
    field.append(name);
    return field;
}

// An upper bound of the bytes that raw deflate (and the traditional
// encryption's header) makes of size bytes.
quint64 compressedBound(quint64 size)
{
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 13 + 12;
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder ||
           path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

enum class BlockWalk { Done, ReadFailed, Stopped };

// Reads the source block by block into block and hands each block's length to
// use; a folder entry has no source and no blocks. Ends at the source's end, at
// a failed read, or when use returns false.
template<typename Use>
BlockWalk forEachBlock(QFile *source, QByteArray &block, Use use)
{
    while (source) {
        const qint64 read = source->read(block.data(), block.size());
        if (read == 0)
            break;
        if (read < 0)
            return BlockWalk::ReadFailed;
        if (!use(read))
            return BlockWalk::Stopped;
    }
    return BlockWalk::Done;
}

// Checks an entry name read from an archive and makes its target path inside
// the destination. Refused: NUL bytes, absolute names, "..", backslashes
// (except one that ends a folder name) and drive segments.
bool entryTarget(const QString &destination, const QByteArray &rawName, QString &name,
                 QString &target, bool &isDir, QString &reason)
{
    name = QString::fromUtf8(rawName);
    if (rawName.contains('\0') || rawName.isEmpty()) {
        reason = QStringLiteral("Invalid entry name in the archive: ") + name;
        return false;
    }
    QString relative = name;
    isDir = relative.endsWith(QLatin1Char('/')) || relative.endsWith(QLatin1Char('\\'));
    if (isDir)
        relative.chop(1);
    bool safe = !relative.contains(QLatin1Char('\\')) && !relative.startsWith(QLatin1Char('/')) &&
                !(relative.isEmpty() && !isDir);
    const QStringList segments = relative.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String("..") ||
            (segment.size() >= 2 && segment.at(1) == QLatin1Char(':') && segment.at(0).isLetter()))
            safe = false;
    }
    target = QDir::cleanPath(destination + QLatin1Char('/') + relative);
    if (safe && !isInside(target, destination))
        safe = false;
    if (safe && target == destination && !isDir)
        safe = false;
    if (!safe) {
        reason = QStringLiteral("Unsafe entry in the archive: ") + name;
        return false;
    }
    return true;
}

// Makes a folder inside the destination. Folders that already exist there may
// be links leading elsewhere, so the nearest existing one is checked before
// anything is made, and the result after.
bool makeFolderInside(const QString &folder, const QString &realDestination)
{
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isSymLink())
        existing = QFileInfo(existing.absolutePath());
    return isInside(existing.canonicalFilePath(), realDestination) && QDir().mkpath(folder) &&
           isInside(QFileInfo(folder).canonicalFilePath(), realDestination);
}

// The reader refuses an archive without entries, which is still a valid one
// (packing an empty folder makes it): just the end record, nothing before it.
bool isEmptyArchive(const QString &zipPath)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22 || file.size() > 22 + 0xffff)
        return false;
    const QByteArray head = file.read(22);
    return head.startsWith(QByteArray("PK\x05\x06", 4)) && head.mid(4, 8) == QByteArray(8, '\0') &&
           22 + (quint8(head.at(20)) | quint8(head.at(21)) << 8) == file.size();
}

quint64 littleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// Whether an extra field holds a zip64 block (header id 1).
bool hasZip64Block(const QByteArray &extra)
{
    for (qsizetype at = 0; at + 4 <= extra.size();
         at += 4 + qsizetype(littleEndian(extra, at + 2, 2))) {
        if (littleEndian(extra, at, 2) == 1)
            return true;
    }
    return false;
}

} // namespace

// An archive being unpacked. One that is small enough is read into memory
// with one call, and the library reads it from there: its own stdio stream
// reads a new block after every seek, which made several system calls per
// entry. Larger archives are read from the file.
class ZipUnpackSource
{
public:
    // False when the file cannot be read.
    bool open(const QString &path)
    {
        m_path = path;
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        const qint64 size = m_file.size();
        if (size > 0 && size <= s_inMemoryArchiveLimit.load()) {
            m_bytes.resize(size);
            qint64 done = 0;
            while (done < size) {
                const qint64 read = m_file.read(m_bytes.data() + done, size - done);
                if (read <= 0)
                    break;
                done += read;
            }
            if (done != size)
                return false;
            m_inMemory = true;
            m_file.close();
        }
        return true;
    }

    // The library's reader on the archive; null when it is no archive it can read.
    unzFile openArchive()
    {
        if (!m_inMemory)
            return unzOpen64(QFile::encodeName(QDir::toNativeSeparators(m_path)).constData());
        zlib_filefunc64_def functions = {};
        functions.zopen64_file = &ZipUnpackSource::openStream;
        functions.zread_file = &ZipUnpackSource::readStream;
        functions.zwrite_file = &ZipUnpackSource::writeStream;
        functions.ztell64_file = &ZipUnpackSource::tellStream;
        functions.zseek64_file = &ZipUnpackSource::seekStream;
        functions.zclose_file = &ZipUnpackSource::closeStream;
        functions.zerror_file = &ZipUnpackSource::streamError;
        functions.opaque = this;
        return unzOpen2_64(QFile::encodeName(m_path).constData(), &functions);
    }

    // length bytes at pos; fewer at the end of the archive or on a failed read.
    QByteArray readAt(quint64 pos, qint64 length)
    {
        if (m_inMemory) {
            if (pos >= quint64(m_bytes.size()))
                return {};
            return m_bytes.mid(qsizetype(pos), qsizetype(length));
        }
        if (!m_file.isOpen() || !m_file.seek(qint64(pos)))
            return {};
        return m_file.read(length);
    }

private:
    struct Stream
    {
        const QByteArray *bytes = nullptr;
        quint64 pos = 0;
    };

    static voidpf ZCALLBACK openStream(voidpf opaque, const void *, int mode)
    {
        if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
            return nullptr;
        return new Stream{&static_cast<ZipUnpackSource *>(opaque)->m_bytes, 0};
    }
    static uLong ZCALLBACK readStream(voidpf, voidpf stream, void *buffer, uLong size)
    {
        auto *s = static_cast<Stream *>(stream);
        const quint64 total = quint64(s->bytes->size());
        const quint64 count = s->pos >= total ? 0 : qMin<quint64>(size, total - s->pos);
        if (count > 0)
            std::memcpy(buffer, s->bytes->constData() + s->pos, size_t(count));
        s->pos += count;
        return uLong(count);
    }
    static uLong ZCALLBACK writeStream(voidpf, voidpf, const void *, uLong) { return 0; }
    static ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf stream)
    {
        return static_cast<Stream *>(stream)->pos;
    }
    static long ZCALLBACK seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        // The library moves back with an offset that wrapped around below
        // zero, as a stdio stream takes it (off_t): a signed offset.
        auto *s = static_cast<Stream *>(stream);
        const qint64 total = qint64(s->bytes->size());
        qint64 base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            base = qint64(s->pos);
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            base = total;
        else if (origin != ZLIB_FILEFUNC_SEEK_SET)
            return -1;
        const qint64 delta = qint64(offset);
        if ((delta > 0 && delta > total - base) || (delta < 0 && -delta > base))
            return -1;
        s->pos = quint64(base + delta);
        return 0;
    }
    static int ZCALLBACK closeStream(voidpf, voidpf stream)
    {
        delete static_cast<Stream *>(stream);
        return 0;
    }
    static int ZCALLBACK streamError(voidpf, voidpf) { return 0; }

    QString m_path;
    QFile m_file;
    QByteArray m_bytes;
    bool m_inMemory = false;
};

namespace {

// The sizes and local header offset of the central record at recordPos (an
// offset in the archive as the reader reports it), with the values of its
// zip64 block where the 32-bit fields defer to one; zip64 tells whether the
// record has such a block. The library as packaged here takes the 32-bit
// fields even then, so entries with zip64 fields are read by RawEntryReader
// from the values read here.
bool readCentralRecord(ZipUnpackSource &archive, quint64 recordPos, quint64 &uncompressed,
                       quint64 &compressed, quint64 &localHeader, bool &zip64)
{
    zip64 = false;
    const QByteArray head = archive.readAt(recordPos, 46);
    if (head.size() != 46 || !head.startsWith(QByteArray("PK\x01\x02", 4)))
        return false;
    compressed = littleEndian(head, 20, 4);
    uncompressed = littleEndian(head, 24, 4);
    localHeader = littleEndian(head, 42, 4);
    const qsizetype extraLength = qsizetype(littleEndian(head, 30, 2));
    const QByteArray extra =
        archive.readAt(recordPos + 46 + quint64(littleEndian(head, 28, 2)), extraLength);
    if (extra.size() != extraLength)
        return false;
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const qsizetype size = qsizetype(littleEndian(extra, at + 2, 2));
        if (littleEndian(extra, at, 2) == 1) {
            // Only the fields whose 32-bit form is all ones are present, in this order.
            qsizetype field = at + 4;
            for (quint64 *value : {&uncompressed, &compressed, &localHeader}) {
                if (*value != 0xffffffffu)
                    continue;
                if (field + 8 > at + 4 + size || field + 8 > extra.size())
                    return false;
                *value = littleEndian(extra, field, 8);
                field += 8;
            }
            zip64 = true;
            return true;
        }
        at += 4 + size;
    }
    return true;
}

// Reads the data of one entry straight from the archive, stored or deflated, in
// the manner of the library's entry reading: read() gives the bytes read, 0 at
// the end and a negative value on error; close() checks size and CRC.
class RawEntryReader
{
public:
    ~RawEntryReader()
    {
        if (m_inflating)
            inflateEnd(&m_stream);
    }

    bool open(const QString &zipPath, quint64 localHeader, quint64 compressedSize, int method)
    {
        m_file.setFileName(zipPath);
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(qint64(localHeader)))
            return false;
        const QByteArray head = m_file.read(30);
        if (head.size() != 30 || !head.startsWith(QByteArray("PK\x03\x04", 4)) ||
            !m_file.seek(qint64(localHeader) + 30 + qint64(littleEndian(head, 26, 2)) +
                         qint64(littleEndian(head, 28, 2))))
            return false;
        m_left = compressedSize;
        m_stored = method == 0;
        if (method == Z_DEFLATED)
            m_inflating = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
        return m_stored || m_inflating;
    }

    int read(char *data, int size)
    {
        int produced = 0;
        if (m_stored) {
            const qint64 wanted = qint64(qMin<quint64>(m_left, quint64(size)));
            if (m_file.read(data, wanted) != wanted)
                return -1;
            m_left -= quint64(wanted);
            produced = int(wanted);
        } else {
            m_stream.next_out = reinterpret_cast<Bytef *>(data);
            m_stream.avail_out = uInt(size);
            while (m_stream.avail_out > 0 && !m_ended) {
                if (m_stream.avail_in == 0 && m_left > 0) {
                    const qint64 wanted = qint64(qMin<quint64>(m_left, quint64(sizeof m_input)));
                    if (m_file.read(m_input, wanted) != wanted)
                        return -1;
                    m_left -= quint64(wanted);
                    m_stream.next_in = reinterpret_cast<Bytef *>(m_input);
                    m_stream.avail_in = uInt(wanted);
                }
                // No progress (Z_BUF_ERROR) with all data read: it ends
                // before the deflate stream does.
                const int status = inflate(&m_stream, Z_NO_FLUSH);
                if (status == Z_STREAM_END)
                    m_ended = true;
                else if (status != Z_OK)
                    return -1;
            }
            produced = size - int(m_stream.avail_out);
        }
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(produced));
        return produced;
    }

    bool close(quint32 crc) const { return (m_stored || m_ended) && m_left == 0 && m_crc == crc; }

private:
    QFile m_file;
    z_stream m_stream = {};
    char m_input[16384];
    quint64 m_left = 0;
    uLong m_crc = crc32(0L, Z_NULL, 0);
    bool m_stored = false;
    bool m_inflating = false;
    bool m_ended = false;
};

// Whether the file system that holds (or will hold) the folder has room for size bytes.
// Whether the file system that holds (or will hold) the folder has room for
// size bytes and the margin that is left free after them.
bool hasRoomFor(const QString &folder, quint64 size)
{
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot())
        existing = QFileInfo(existing.absolutePath());
    const QStorageInfo storage(existing.absoluteFilePath());
    const quint64 margin = quint64(qMax<qint64>(s_freeSpaceMargin.load(), 0));
    return !storage.isValid() ||
           quint64(qMax<qint64>(storage.bytesAvailable(), 0)) >= size + margin;
}

// Whether an entry packs more than the archive's formats plausibly do: a
// larger entry whose data is more than MaxCompressionRatio times smaller.
bool compressesTooFar(quint64 size, quint64 compressedSize)
{
    if (size < quint64(ZipWorker::CompressionRatioFloor))
        return false;
    return compressedSize == 0 || size / compressedSize >= quint64(ZipWorker::MaxCompressionRatio);
}

// Writes all of size bytes to the descriptor (a write may take fewer).
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size_t(size));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= done;
    }
    return true;
}

bool isSymLinkEntry(const unz_file_info64 &info)
{
    // Unix-style hosts keep the file mode in the high half of the external attributes.
    return ((info.external_fa >> 16) & 0170000) == 0120000;
}

// The zip format's traditional encryption. The library's own is not used: as
// built here it reads zlib's CRC table with the wrong element size and writes
// data that no reader can decipher.
class TraditionalCipher
{
public:
    explicit TraditionalCipher(const QByteArray &password) : m_table(get_crc_table())
    {
        for (const char c : password)
            update(quint8(c));
    }

    quint8 encode(quint8 plain)
    {
        const quint32 temp = (m_keys[2] & 0xffff) | 2;
        const quint8 cipher = quint8(plain ^ quint8(((temp * (temp ^ 1)) >> 8) & 0xff));
        update(plain);
        return cipher;
    }

    void encode(char *data, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i)
            data[i] = char(encode(quint8(data[i])));
    }

private:
    quint32 crc(quint32 value, quint8 byte) const
    {
        return m_table[(value ^ byte) & 0xff] ^ (value >> 8);
    }
    void update(quint8 byte)
    {
        m_keys[0] = crc(m_keys[0], byte);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
        m_keys[2] = crc(m_keys[2], quint8(m_keys[1] >> 24));
    }

    const z_crc_t *m_table;
    quint32 m_keys[3] = {305419896u, 591751049u, 878082192u};
};

} // namespace

void ZipWorker::setExtractionLimitsForTesting(qint64 maxEntries, qint64 maxTotalSize)
{
    s_maxEntries = maxEntries;
    s_maxTotalSize = maxTotalSize;
}

void ZipWorker::setFreeSpaceMarginForTesting(qint64 margin)
{
    s_freeSpaceMargin = margin;
}

void ZipWorker::setInMemoryArchiveLimitForTesting(qint64 limit)
{
    s_inMemoryArchiveLimit = limit;
}

void ZipWorker::setZip64LimitForTesting(qint64 limit)
{
    s_zip64Limit = limit;
}

ZipWorker::ZipWorker(QObject *parent) : QThread(parent) {}

ZipWorker::ZipWorker(const QStringList &files, const QStringList &dirs, QObject *parent)
    : QThread(parent), m_files(files), m_dirs(dirs)
{}

ZipWorker::~ZipWorker()
{
    // The thread object must outlive its job.
    wait();
}

void ZipWorker::package(const QString &zipPath, const QString &password, int level)
{
    m_kind = PackJob;
    m_zipPath = zipPath;
    m_password = password;
    m_level = level;
    start();
}

void ZipWorker::unPackage(const QString &zipPath, const QString &destination,
                          const QString &password, bool deleteZip)
{
    startUnpackJob(UnpackAllJob, zipPath, destination, QString(), password, deleteZip);
}

void ZipWorker::unPackFileFromPackge(const QString &zipPath, const QString &destination,
                                     const QString &entryName, const QString &password,
                                     bool deleteZip)
{
    startUnpackJob(UnpackOneJob, zipPath, destination, entryName, password, deleteZip);
}

void ZipWorker::startUnpackJob(int kind, const QString &zipPath, const QString &destination,
                               const QString &entryName, const QString &password, bool deleteZip)
{
    m_kind = kind;
    m_zipPath = zipPath;
    m_destination = destination;
    m_entryName = entryName;
    m_password = password;
    m_deleteZip = deleteZip;
    start();
}

void ZipWorker::run()
{
    switch (m_kind) {
    case PackJob:
        startPackage();
        break;
    case UnpackAllJob:
        startUnPackage();
        break;
    case UnpackOneJob:
        startUnPackageOne();
        break;
    default:
        break;
    }
}

void ZipWorker::emitPercentage(int percentage, bool unpacking)
{
    if (percentage > 99)
        percentage = 99;
    if (percentage < 2)
        percentage = 1;
    const QString text = QString::number(percentage);
    if (text == m_lastProgress)
        return;
    m_lastProgress = text;
    if (unpacking)
        emit unPackageProgress(m_zipPath, text);
    else
        emit packageProgress(m_zipPath, text);
}

void ZipWorker::failPackage(const QString &info)
{
    if (m_partialArchive)
        m_partialArchive->remove();
    qWarning().noquote() << info;
    emit progressInfo(info);
    emit packageFailed(m_zipPath, info);
}

void ZipWorker::failUnPackage(const QString &info)
{
    qWarning().noquote() << info;
    emit progressInfo(info);
    emit unPackageFailed(m_zipPath, info);
}

void ZipWorker::mymkdir(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        QDir().mkpath(info.absolutePath());
}

// ---- Packing ----

void ZipWorker::startPackage()
{
    if (m_files.isEmpty() && m_dirs.isEmpty()) {
        failPackage(QStringLiteral("没有要打包的文件:") + m_zipPath);
        return;
    }

    // Everything to pack is listed before the archive is opened, so the
    // archive's temporary file is never among it; an earlier archive of that
    // name is left out as well.
    const QString zipPath = QDir::toNativeSeparators(m_zipPath);
    const QString skipPath = resolvedPath(zipPath);
    QVector<PackItem> items;
    m_total = 0;
    for (const QString &dir : std::as_const(m_dirs)) {
        QString reason;
        if (!QFileInfo(dir).isDir()) {
            failPackage(QStringLiteral("读取源文件失败:") + dir);
            return;
        }
        if (!packageByDir(dir, QFileInfo(QDir::cleanPath(dir)).fileName(), skipPath, items,
                          reason)) {
            failPackage(reason);
            return;
        }
    }
    for (const QString &file : std::as_const(m_files)) {
        if (resolvedPath(file) == skipPath) {
            qWarning().noquote() << QStringLiteral("跳过正在写入的打包文件:") + file;
            continue;
        }
        items.append(PackItem{QFileInfo(file).fileName(), file});
    }
    for (const PackItem &item : std::as_const(items)) {
        if (!item.filePath.isEmpty())
            ++m_total;
    }

    mymkdir(zipPath);
    // The archive is written under a temporary name beside its place and put
    // there only when complete, so a failed job never leaves a broken archive
    // and never spoils an earlier one.
    QTemporaryFile partial(zipPath + QStringLiteral(".XXXXXX"));
    m_partialArchive = &partial;
    const auto forgetPartial = qScopeGuard([this] { m_partialArchive = nullptr; });
    zipFile zf = nullptr;
    if (partial.open()) {
        partial.close();
        zf = zipOpen64(QFile::encodeName(partial.fileName()).constData(), APPEND_STATUS_CREATE);
    }
    if (!zf) {
        failPackage(QStringLiteral("创建打包文件失败:") + m_zipPath);
        return;
    }

    m_done = 0;
    m_archiveBound = 0;
    bool ok = true;
    for (int i = 0; ok && i < items.size(); ++i)
        ok = packageByFile(zf, items.at(i), m_password, m_level);

    if (zipClose(zf, nullptr) != ZIP_OK && ok) {
        failPackage(QStringLiteral("写入打包文件失败:") + m_zipPath);
        return;
    }
    if (!ok)
        return; // the reason was reported where it happened

    partial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(zipPath).constData()) != 0) {
        failPackage(QStringLiteral("创建打包文件失败:") + m_zipPath);
        return;
    }
    partial.setAutoRemove(false);
    emit packageProgress(m_zipPath, QStringLiteral("100"));
}

bool ZipWorker::packageByDir(const QString &dirPath, const QString &prefix, const QString &skipPath,
                             QVector<PackItem> &items, QString &reason)
{
    QFileInfoList entries;
    if (!listFolder(dirPath, entries)) {
        reason = QStringLiteral("读取目录失败:") + dirPath;
        return false;
    }
    for (const QFileInfo &entry : std::as_const(entries)) {
        const QString name =
            prefix.isEmpty() ? entry.fileName() : prefix + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink() && entry.isDir()) {
            // Not walked (a link to a parent folder would never end), and not
            // left out unseen either.
            reason = QStringLiteral("无法打包链接的目录:") + entry.absoluteFilePath();
            return false;
        }
        if (entry.isFile()) {
            if (isSkippedFile(entry, skipPath))
                qWarning().noquote()
                    << QStringLiteral("跳过正在写入的打包文件:") + entry.absoluteFilePath();
            else
                items.append(PackItem{name, entry.absoluteFilePath()});
        } else if (entry.isDir()) {
            items.append(PackItem{name, QString()});
            if (!packageByDir(entry.absoluteFilePath(), name, skipPath, items, reason))
                return false;
        } else {
            qWarning().noquote() << QStringLiteral("跳过无法打包的条目:") +
                                        entry.absoluteFilePath();
        }
    }
    return true;
}

bool ZipWorker::packageByFile(zipFile zf, const PackItem &item, const QString &password, int level)
{
    const bool isDir = item.filePath.isEmpty();
    QByteArray name = item.name.toUtf8();
    if (isDir)
        name.append('/');
    if (item.name.size() > MaxEntryNameLength || name.size() > MaxEntryNameLength) {
        qWarning().noquote() << QStringLiteral("条目名称过长，未打包:") + item.name;
        return true;
    }

    QFile source(item.filePath);
    if (!isDir && !source.open(QIODevice::ReadOnly)) {
        failPackage(QStringLiteral("读取源文件失败:") + item.filePath);
        return false;
    }
    const bool written =
        password.isEmpty()
            ? writeEntry(zf, name, isDir ? nullptr : &source, level)
            : writeEncryptedEntry(zf, name, isDir ? nullptr : &source, password.toUtf8(), level);
    if (!written)
        return false;

    ++m_done;
    emitPercentage(m_total > 0 ? int(qint64(m_done) * 100 / m_total) : 0, false);
    emit progressInfo(QStringLiteral("正在打包文件：") + QString::fromUtf8(name));
    if (isDir)
        emit progressInfo(QStringLiteral("正在打包目录：") + item.name);
    return true;
}

bool ZipWorker::needsZip64(const QByteArray &name, qint64 size)
{
    // Local header with a zip64 field and the name's extra field, data, data
    // descriptor with 64-bit sizes.
    const quint64 extra = quint64(unicodePathField(name).size());
    const quint64 entryBound =
        30 + quint64(name.size()) + 20 + extra + compressedBound(quint64(size)) + 24;
    const quint64 limit = quint64(s_zip64Limit.load());
    const bool zip64 = compressedBound(quint64(size)) >= limit || m_archiveBound >= limit;
    // The central directory's record of the entry: its header with a zip64 field.
    m_archiveBound += entryBound + 46 + quint64(name.size()) + 28 + extra;
    return zip64;
}

bool ZipWorker::writeEntry(zipFile zf, const QByteArray &name, QFile *source, int level)
{
    // All-zero date record, no attributes, no comments; an extra field only
    // for a name beyond ASCII.
    zip_fileinfo info = {};
    const bool zip64 = needsZip64(name, source ? source->size() : 0);
    const QByteArray extra = unicodePathField(name);
    const char *extraData = extra.isEmpty() ? nullptr : extra.constData();
    if (zipOpenNewFileInZip4_64(zf, name.constData(), &info, extraData, uInt(extra.size()),
                                extraData, uInt(extra.size()), nullptr, Z_DEFLATED, level, 0,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                nameEncodingFlag(name), zip64 ? 1 : 0) != ZIP_OK) {
        failPackage(QStringLiteral("写入打包文件失败:") + m_zipPath);
        return false;
    }
    // A file that grows while it is packed may outgrow the form chosen for it.
    const quint64 limit = quint64(s_zip64Limit.load());
    quint64 total = 0;
    QByteArray block(PackBlockSize, Qt::Uninitialized);
    const BlockWalk walk = forEachBlock(source, block, [&](qint64 read) {
        total += quint64(read);
        return (zip64 || compressedBound(total) < limit) &&
               zipWriteInFileInZip(zf, block.constData(), unsigned(read)) == ZIP_OK;
    });
    if (walk != BlockWalk::Done) {
        zipCloseFileInZip(zf);
        failPackage(walk == BlockWalk::ReadFailed
                        ? QStringLiteral("读取源文件失败:") + source->fileName()
                        : QStringLiteral("写入打包文件失败:") + m_zipPath);
        return false;
    }
    if (zipCloseFileInZip(zf) != ZIP_OK) {
        failPackage(QStringLiteral("写入打包文件失败:") + m_zipPath);
        return false;
    }
    return true;
}

// Deflates and enciphers the data here and hands the library the finished
// bytes, with the encryption flag set.
bool ZipWorker::writeEncryptedEntry(zipFile zf, const QByteArray &name, QFile *source,
                                    const QByteArray &password, int level)
{
    // The encryption header ends with the high bytes of the data's CRC.
    uLong crc = crc32(0L, Z_NULL, 0);
    ZPOS64_T size = 0;
    QByteArray block(PackBlockSize, Qt::Uninitialized);
    const BlockWalk walk = forEachBlock(source, block, [&](qint64 read) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(read));
        size += ZPOS64_T(read);
        return true;
    });
    const bool zip64 = needsZip64(name, qint64(size));
    if (walk == BlockWalk::ReadFailed) {
        failPackage(QStringLiteral("读取源文件失败:") + source->fileName());
        return false;
    }
    if (source && !source->seek(0)) {
        failPackage(QStringLiteral("读取源文件失败:") + source->fileName());
        return false;
    }

    zip_fileinfo info = {};
    const QByteArray extra = unicodePathField(name);
    const char *extraData = extra.isEmpty() ? nullptr : extra.constData();
    if (zipOpenNewFileInZip4_64(zf, name.constData(), &info, extraData, uInt(extra.size()),
                                extraData, uInt(extra.size()), nullptr, Z_DEFLATED, level, 1,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                1 | nameEncodingFlag(name), zip64 ? 1 : 0) != ZIP_OK) {
        failPackage(QStringLiteral("写入打包文件失败:") + m_zipPath);
        return false;
    }
    TraditionalCipher cipher(password);
    char header[12];
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(header), 2);
    header[10] = char((crc >> 16) & 0xff);
    header[11] = char((crc >> 24) & 0xff);
    cipher.encode(header, sizeof header);
    bool ok = zipWriteInFileInZip(zf, header, sizeof header) == ZIP_OK;

    z_stream stream = {};
    ok = ok && deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    bool readFailed = false;
    QByteArray out(PackBlockSize + 1024, Qt::Uninitialized);
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        const qint64 read = source ? source->read(block.data(), block.size()) : 0;
        readFailed = read < 0;
        if (read <= 0)
            flush = Z_FINISH;
        stream.next_in = reinterpret_cast<Bytef *>(block.data());
        stream.avail_in = uInt(qMax<qint64>(read, 0));
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, flush);
            const int produced = out.size() - int(stream.avail_out);
            cipher.encode(out.data(), produced);
            ok = status != Z_STREAM_ERROR &&
                 zipWriteInFileInZip(zf, out.constData(), unsigned(produced)) == ZIP_OK;
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    ok = zipCloseFileInZipRaw64(zf, size, crc) == ZIP_OK && ok && !readFailed;
    if (!ok)
        failPackage(readFailed ? QStringLiteral("读取源文件失败:") + source->fileName()
                               : QStringLiteral("写入打包文件失败:") + m_zipPath);
    return ok;
}

// ---- Unpacking ----

bool ZipWorker::scanArchive(unzFile uf, ZipUnpackSource &archive, QVector<Entry> &entries,
                            QString &reason) const
{
    unz_global_info64 global;
    if (unzGetGlobalInfo64(uf, &global) != UNZ_OK) {
        reason = QStringLiteral("Cannot read the archive's directory: ") + m_zipPath;
        return false;
    }
    if (qint64(global.number_entry) > s_maxEntries) {
        reason = QStringLiteral("The archive holds too many entries: ") + m_zipPath;
        return false;
    }

    const QString destination = QDir::cleanPath(QDir(m_destination).absolutePath());
    quint64 totalSize = 0;
    quint64 totalCompressed = 0;
    // Where the central directory's record after the current one begins.
    ZPOS64_T nextRecord = 0;
    // Where each entry's local header and data lie: no two entries may share
    // bytes (overlapping entries unpack the same data many times over).
    QVector<QPair<quint64, quint64>> spans;

    int status = unzGoToFirstFile(uf);
    while (status == UNZ_OK) {
        if (entries.size() >= s_maxEntries) {
            reason = QStringLiteral("The archive holds too many entries: ") + m_zipPath;
            return false;
        }
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            reason = QStringLiteral("Cannot read an entry's information: ") + m_zipPath;
            return false;
        }
        QByteArray rawName(int(info.size_filename), '\0');
        QByteArray extra(int(info.size_file_extra), '\0');
        if (unzGetCurrentFileInfo64(uf, &info, rawName.data(), uLong(rawName.size()), extra.data(),
                                    uLong(extra.size()), nullptr, 0) != UNZ_OK) {
            reason = QStringLiteral("Cannot read an entry's information: ") + m_zipPath;
            return false;
        }

        Entry entry;
        if (!entryTarget(destination, rawName, entry.name, entry.targetPath, entry.isDir, reason))
            return false;
        if (isSymLinkEntry(info)) {
            reason = QStringLiteral("Unsafe entry in the archive: ") + entry.name;
            return false;
        }
        if (info.flag & 1) {
            reason = QStringLiteral("Encrypted entries are not supported: ") + entry.name;
            return false;
        }
        bool zip64 = false;
        if (!readCentralRecord(archive, unzGetOffset64(uf), entry.size, entry.compressedSize,
                               entry.localHeader, zip64) ||
            zip64 != hasZip64Block(extra)) {
            reason = QStringLiteral("Cannot read an entry's information: ") + entry.name;
            return false;
        }
        if (zip64) {
            entry.zip64 = true;
            entry.crc = quint32(info.crc);
            entry.method = int(info.compression_method);
        }
        totalSize += entry.size;
        if (entry.size > quint64(s_maxTotalSize) || totalSize > quint64(s_maxTotalSize)) {
            reason = QStringLiteral("The archive unpacks to too much: ") + m_zipPath;
            return false;
        }
        if (compressesTooFar(entry.size, entry.compressedSize)) {
            reason = QStringLiteral("An entry of the archive is compressed too far: ") + entry.name;
            return false;
        }
        totalCompressed += entry.compressedSize;
        // At least the fixed part of the local header lies before the data.
        spans.append({entry.localHeader, entry.localHeader + 30 + entry.compressedSize});
        entries.append(entry);
        nextRecord = unzGetOffset64(uf) + 46 + info.size_filename + info.size_file_extra +
                     info.size_file_comment;
        status = unzGoToNextFile(uf);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        reason = QStringLiteral("Cannot read an entry's information: ") + m_zipPath;
        return false;
    }
    // The reader stops at the count of the end record: a central directory
    // holding more entries than that disagrees with it, and is refused rather
    // than unpacked in part.
    const bool surplus = !entries.isEmpty() && unzSetOffset64(uf, nextRecord) == UNZ_OK;
    // Back to a valid current entry: the reader's look-up needs one.
    if (quint64(entries.size()) != global.number_entry || surplus ||
        (!entries.isEmpty() && unzGoToFirstFile(uf) != UNZ_OK)) {
        reason =
            QStringLiteral("The archive's directory does not match its end record: ") + m_zipPath;
        return false;
    }
    // Many entries each below the floor add up: the whole archive is held
    // to the same ratio.
    if (compressesTooFar(totalSize, totalCompressed)) {
        reason = QStringLiteral("The archive is compressed too far: ") + m_zipPath;
        return false;
    }
    std::sort(spans.begin(), spans.end());
    for (qsizetype i = 1; i < spans.size(); ++i) {
        if (spans.at(i).first < spans.at(i - 1).second) {
            reason = QStringLiteral("Entries of the archive overlap: ") + m_zipPath;
            return false;
        }
    }
    if (!hasRoomFor(destination, totalSize)) {
        reason = QStringLiteral("The archive unpacks to too much: ") + m_zipPath;
        return false;
    }
    return true;
}

bool ZipWorker::extractEntries(unzFile uf, const QVector<Entry> &entries,
                               const QVector<bool> &selected, bool reportProgress, QString &reason)
{
    const QString destination = QDir::cleanPath(QDir(m_destination).absolutePath());
    if (!QDir().mkpath(destination)) {
        reason = QStringLiteral("Cannot unpack: ") + destination;
        return false;
    }
    const QString realDestination = QFileInfo(destination).canonicalFilePath();

    if (unzGoToFirstFile(uf) != UNZ_OK) {
        reason = QStringLiteral("Cannot read an entry's information: ") + m_zipPath;
        return false;
    }
    // Entries of one folder mostly follow each other: a folder made and checked
    // for the entry before is not checked again (no entry makes a link).
    QString checkedFolder;
    QByteArray block(UnpackBlockSize, Qt::Uninitialized);
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        if (selected.at(i)) {
            const QString folder =
                entry.isDir ? entry.targetPath : QFileInfo(entry.targetPath).absolutePath();
            if (folder != checkedFolder) {
                if (!makeFolderInside(folder, realDestination)) {
                    reason = QStringLiteral("Cannot unpack: ") + entry.targetPath;
                    return false;
                }
                checkedFolder = folder;
            }
            if (!entry.isDir && !extractCurrentFile(uf, entry, block, reason))
                return false;
        }
        if (reportProgress)
            emitPercentage(int(qint64(i + 1) * 100 / entries.size()), true);
        if (i + 1 < entries.size() && unzGoToNextFile(uf) != UNZ_OK) {
            reason = QStringLiteral("Cannot read an entry's information: ") + m_zipPath;
            return false;
        }
    }
    return true;
}

bool ZipWorker::extractCurrentFile(unzFile uf, const Entry &entry, QByteArray &block,
                                   QString &reason)
{
    RawEntryReader raw;
    if (entry.zip64 ? !raw.open(m_zipPath, entry.localHeader, entry.compressedSize, entry.method)
                    : unzOpenCurrentFile(uf) != UNZ_OK) {
        reason = QStringLiteral("Cannot unpack: ") + entry.name;
        return false;
    }
    const auto readBlock = [&]() {
        return entry.zip64 ? raw.read(block.data(), int(block.size()))
                           : unzReadCurrentFile(uf, block.data(), unsigned(block.size()));
    };
    // Closing the entry checks its CRC.
    const auto closeEntry = [&]() {
        return entry.zip64 ? raw.close(entry.crc) : unzCloseCurrentFile(uf) == UNZ_OK;
    };
    // The entry's data through write, block by block, then the entry closed:
    // true when every block was written and the data has its stated size.
    // With writable false nothing is read, and the entry is only closed.
    const auto copyEntry = [&](bool writable, const auto &write) {
        bool ok = writable;
        quint64 written = 0;
        while (ok) {
            const int read = readBlock();
            if (read == 0)
                break;
            written += quint64(qMax(read, 0));
            ok = read > 0 && written <= entry.size && write(block.constData(), read);
        }
        return closeEntry() && ok && written == entry.size;
    };

    // A new file is made where nothing is yet (never through a link): it is
    // written in place with the mode of a new file, which is never executable,
    // and removed again on failure. Three system calls for a small file.
    const QByteArray target = QFile::encodeName(entry.targetPath);
    const int fd =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        bool ok =
            copyEntry(true, [fd](const char *data, int size) { return writeAll(fd, data, size); });
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(target.constData());
            reason = QStringLiteral("Cannot unpack: ") + entry.targetPath;
        }
        return ok;
    }
    if (errno != EEXIST) {
        closeEntry();
        reason = QStringLiteral("Cannot unpack: ") + entry.targetPath;
        return false;
    }

    // Something is there already: a link or a folder is refused; a file is
    // replaced by one written beside it and put in its place when complete.
    const QFileInfo existing(entry.targetPath);
    if (existing.isSymLink() || existing.isDir()) {
        closeEntry();
        reason = QStringLiteral("Cannot unpack: ") + entry.targetPath;
        return false;
    }
    QSaveFile replacement(entry.targetPath);
    bool ok = copyEntry(replacement.open(QIODevice::WriteOnly),
                        [&replacement](const char *data, int size) {
                            return replacement.write(data, size) == size;
                        });
    ok = ok && replacement.commit();
    if (!ok)
        replacement.cancelWriting();
    // Whatever an earlier file there said, nothing unpacked is executable.
    const QFileDevice::Permissions executable = QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                                QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFile::permissions(entry.targetPath);
    if (ok && (permissions & executable))
        ok = QFile::setPermissions(entry.targetPath, permissions & ~executable);
    if (!ok)
        reason = QStringLiteral("Cannot unpack: ") + entry.targetPath;
    return ok;
}

void ZipWorker::startUnPackage()
{
    qInfo().noquote() << QStringLiteral("Unpacking...");
    ZipUnpackSource source;
    unzFile uf = source.open(m_zipPath) ? source.openArchive() : nullptr;
    if (!uf && !isEmptyArchive(m_zipPath)) {
        failUnPackage(QStringLiteral("Cannot open the archive: ") + m_zipPath);
        return;
    }
    QVector<Entry> entries;
    QString reason;
    bool ok = true;
    if (uf) {
        ok = scanArchive(uf, source, entries, reason) &&
             extractEntries(uf, entries, QVector<bool>(entries.size(), true), true, reason);
        unzClose(uf);
    }
    if (!ok) {
        failUnPackage(reason);
        return;
    }
    emit unPackageProgress(m_zipPath, QStringLiteral("100"));
    qInfo().noquote() << QStringLiteral("Unpacked.");
    finishUnPackage();
}

bool ZipWorker::unPackageHere(const QString &zipPath, const QString &destination, bool deleteZip,
                              QString &reason)
{
    m_kind = NoJob;
    m_zipPath = zipPath;
    m_destination = destination;
    m_entryName.clear();
    m_password.clear();
    m_deleteZip = deleteZip;
    ZipUnpackSource source;
    unzFile uf = source.open(m_zipPath) ? source.openArchive() : nullptr;
    if (!uf && !isEmptyArchive(m_zipPath)) {
        reason = QStringLiteral("Cannot open the archive: ") + m_zipPath;
        return false;
    }
    bool ok = true;
    if (uf) {
        QVector<Entry> entries;
        ok = scanArchive(uf, source, entries, reason) &&
             extractEntries(uf, entries, QVector<bool>(entries.size(), true), false, reason);
        unzClose(uf);
    }
    if (ok && m_deleteZip && !QFile::remove(m_zipPath))
        qWarning().noquote() << QStringLiteral("Cannot delete the archive: ") + m_zipPath;
    return ok;
}

void ZipWorker::finishUnPackage()
{
    if (m_deleteZip && !QFile::remove(m_zipPath))
        qWarning().noquote() << QStringLiteral("Cannot delete the archive: ") + m_zipPath;
    emit unPackageFinish(m_destination, QFileInfo(m_zipPath).completeBaseName());
}

void ZipWorker::startUnPackageOne()
{
    ZipUnpackSource source;
    unzFile uf = source.open(m_zipPath) ? source.openArchive() : nullptr;
    if (!uf) {
        failUnPackage(QStringLiteral("Cannot open the archive: ") + m_zipPath);
        return;
    }
    QVector<Entry> entries;
    QString reason;
    bool ok = scanArchive(uf, source, entries, reason);
    QVector<bool> selected(entries.size(), false);
    if (ok) {
        // The first entry of that name, ignoring the case of ASCII letters.
        ok = unzLocateFile(uf, m_entryName.toUtf8().constData(), 2) == UNZ_OK;
        const ZPOS64_T located = ok ? unzGetOffset64(uf) : 0;
        int first = -1;
        ok = ok && unzGoToFirstFile(uf) == UNZ_OK;
        for (int i = 0; ok && i < entries.size(); ++i) {
            if (unzGetOffset64(uf) == located) {
                first = i;
                break;
            }
            ok = unzGoToNextFile(uf) == UNZ_OK;
        }
        if (!ok || first < 0) {
            ok = false;
            reason = QStringLiteral("The archive has no entry ") + m_entryName;
        } else if (m_entryName.endsWith(QLatin1Char('/')) ||
                   m_entryName.endsWith(QLatin1Char('\\'))) {
            for (int i = first; i < entries.size(); ++i)
                selected[i] = entries.at(i).name.startsWith(m_entryName);
        } else {
            selected[first] = true;
        }
    }
    ok = ok && extractEntries(uf, entries, selected, false, reason);
    unzClose(uf);
    if (!ok) {
        failUnPackage(reason);
        return;
    }
    finishUnPackage();
}
