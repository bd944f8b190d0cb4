/*
 * Tests ZipManager against a second implementation of the format: archives it packs are read back
 * through python's zipfile, and archives that python builds are handed to it for unpacking. A test
 * prepares its input below one temporary folder, connects a JobRecord to the manager, starts the
 * job and runs the event loop until a signal says that the job has ended. It then compares the
 * recorded signals, the archive and the resulting folder tree with what is expected. The record
 * must exist before the job starts, because its spies see nothing emitted earlier. ZipWorker's
 * limits are shared by the whole process, so a test that lowers one relies on cleanup() to put the
 * default back.
 */
#include "testmain.h"
#include "zipmanager/zipmanager.h"
#include "zipmanager/zipworker.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Runs a python3 script (with zipfile at hand) and returns what it printed.
QByteArray python(const QString &script, const QStringList &args = {}, bool *ok = nullptr)
{
    // The system's interpreter: version-manager shims in PATH start slowly.
    static const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                           ? QStringLiteral("/usr/bin/python3")
                                           : QStringLiteral("python3");
    QProcess process;
    process.start(interpreter, QStringList{QStringLiteral("-c"), script} + args);
    // If the interpreter cannot be started, or runs longer than 60 seconds, waitForFinished()
    // returns false, and both cases end as a failure here.
    const bool finished = process.waitForFinished(60000);
    // The exit code means something only after a normal exit, so a crash is ruled out before the
    // code is looked at.
    const bool good =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!good)
        qWarning().noquote() << process.readAllStandardError();
    if (ok)
        *ok = good;
    // Whatever was printed is returned even after a failure, so a caller that parses the output
    // has to look at ok first, as describe() does.
    return process.readAllStandardOutput();
}

// Everything python's zipfile sees of an archive's entries, as JSON.
const QString DescribeScript = QStringLiteral(R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None
    out = {"comment": z.comment.hex(), "bad": z.testzip() if pwd is None else None, "entries": []}
    for i in z.infolist():
        out["entries"].append({
            "name": i.filename, "method": i.compress_type, "date": list(i.date_time),
            "external": i.external_attr, "internal": i.internal_attr, "flags": i.flag_bits,
            "extra": i.extra.hex(), "comment": i.comment.hex(), "data": z.read(i, pwd).hex()})
print(json.dumps(out))
)PY");

// Builds an archive from a JSON list of entries:
// {"name", "data" (text), "size" (bytes of zeros instead), "mode" (unix mode)}.
// "patch" [from, to] replaces bytes in the finished file (for names python refuses).
// "zip64" writes everything in zip64 form: sizes and offsets in zip64 fields (the
// 32-bit ones hold 0xffffffff) and a zip64 end record.
// An entry {"name", "copyOf"} is a second central record for the data of the
// entry copyOf (overlapping entries: one local entry unpacked twice).
const QString BuildScript = QStringLiteral(R"PY(
import json, sys, zipfile
spec = json.loads(sys.argv[2])
if spec.get("zip64"):
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for e in spec["entries"]:
        if "copyOf" in e:
            continue
        info = zipfile.ZipInfo(e["name"])
        info.compress_type = zipfile.ZIP_DEFLATED
        if "mode" in e:
            info.create_system = 3
            info.external_attr = e["mode"] << 16
        data = b"\0" * e["size"] if "size" in e else e.get("data", "").encode()
        if spec.get("zip64"):
            with z.open(info, "w", force_zip64=True) as out:
                out.write(data)
        else:
            z.writestr(info, data)
copies = [e for e in spec["entries"] if "copyOf" in e]
if copies:
    raw = open(sys.argv[1], "rb").read()
    end = raw.rfind(b"PK\x05\x06")
    count = int.from_bytes(raw[end + 10:end + 12], "little")
    size = int.from_bytes(raw[end + 12:end + 16], "little")
    start = int.from_bytes(raw[end + 16:end + 20], "little")
    central = raw[start:start + size]
    added = b""
    for e in copies:
        at = 0
        while at < len(central):
            n, x, c = (int.from_bytes(central[at + k:at + k + 2], "little") for k in (28, 30, 32))
            record = central[at:at + 46 + n + x + c]
            if record[46:46 + n] == e["copyOf"].encode():
                name = e["name"].encode()
                added += record[:28] + len(name).to_bytes(2, "little") + record[30:46] + name + record[46 + n:]
            at += len(record)
    eocd = (raw[end:end + 8] + (count + len(copies)).to_bytes(2, "little") * 2
            + (size + len(added)).to_bytes(4, "little") + start.to_bytes(4, "little") + raw[end + 20:])
    open(sys.argv[1], "wb").write(raw[:start] + central + added + eocd)
if "patch" in spec:
    raw = open(sys.argv[1], "rb").read().replace(spec["patch"][0].encode(), spec["patch"][1].encode())
    open(sys.argv[1], "wb").write(raw)
)PY");

// Runs DescribeScript on the archive and parses its JSON. On failure the result is an empty
// object, whose "entries" reads as an empty array and whose "bad" is undefined rather than null,
// so the callers' checks of either one fail instead of passing by accident.
QJsonObject describe(const QString &zipPath, const QString &password = QString())
{
    bool ok = false;
    QStringList args{zipPath};
    // The script takes the mere presence of a second argument as "there is a password" and then
    // skips its CRC test run, so an empty password must not be passed on.
    if (!password.isEmpty())
        args << password;
    const QByteArray out = python(DescribeScript, args, &ok);
    return ok ? QJsonDocument::fromJson(out).object() : QJsonObject();
}

// Hands the entry list to BuildScript as compact JSON in a single command line argument. That
// argument has a size limit in the system, which is why large entries are described by "size" and
// filled with zeros by the script instead of being sent as text.
bool buildArchive(const QString &zipPath, const QJsonArray &entries, const QJsonArray &patch = {},
                  bool zip64 = false)
{
    QJsonObject spec{{"entries", entries}, {"zip64", zip64}};
    // The script tests whether the key "patch" exists and then reads its elements 0 and 1, so an
    // empty array must be left out altogether.
    if (!patch.isEmpty())
        spec.insert("patch", patch);
    bool ok = false;
    python(BuildScript,
           {zipPath, QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))}, &ok);
    return ok;
}

// Describes one entry for BuildScript. A name ending in "/" with no data gives a folder entry.
QJsonObject entry(const QString &name, const QString &data = QString())
{
    return QJsonObject{{"name", name}, {"data", data}};
}

// Creates missing parent folders and replaces an existing file. The result is false when the file
// cannot be opened or takes fewer bytes than given.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A missing or unreadable file gives the same empty array as an empty file, so tests that care
// about the difference also ask QFile::exists().
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Relative path -> content ("/" for folders) of everything below a folder.
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> result;
    // Hidden and System entries are listed too, so that a stray temporary file or dangling link
    // shows up in a comparison. Links to folders are listed but not entered, as FollowSymlinks is
    // not set. A root that does not exist gives an empty map, the same as an empty folder.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // isDir() looks through links, so a link to a folder is recorded as "/" like a real one.
        result.insert(relative, it.fileInfo().isDir() ? QByteArray("/") : readFile(path));
    }
    return result;
}

// Records a facade's signals until its job has ended.
struct JobRecord
{
    // Each spy counts from its own connection on. A second record on the same manager therefore
    // starts at zero and sees the second job alone, provided that the first job has ended by then.
    explicit JobRecord(ZipManager *manager)
        : progress(manager, &ZipManager::packageProgress),
          unpackProgress(manager, &ZipManager::unPackageProgress),
          finish(manager, &ZipManager::unPackageFinish), info(manager, &ZipManager::progressInfo),
          packFailed(manager, &ZipManager::packageFailed),
          unpackFailed(manager, &ZipManager::unPackageFailed)
    {}

    bool waitForPack()
    {
        // A successful pack is recognised by its last progress value being "100", a failed one by
        // packageFailed. The result is false only if neither arrives within 60 seconds, so a true
        // result still leaves the test to check which of the two it was.
        return QTest::qWaitFor([this] { return lastIs(progress, "100") || !packFailed.isEmpty(); },
                               60000);
    }
    bool waitForUnpack()
    {
        // Unpacking has a finish signal of its own, so progress is not consulted here. This
        // matters for unpacking a single entry, which reports no progress at all.
        return QTest::qWaitFor([this] { return !finish.isEmpty() || !unpackFailed.isEmpty(); },
                               60000);
    }
    static bool lastIs(const QSignalSpy &spy, const char *value)
    {
        // The value is the second argument of the signal, as text. The emptiness check has to come
        // first because last() may not be called on an empty list.
        return !spy.isEmpty() && spy.last().at(1).toString() == QLatin1String(value);
    }
    static QStringList values(const QSignalSpy &spy)
    {
        QStringList list;
        for (const QList<QVariant> &args : spy)
            list << args.at(1).toString();
        return list;
    }

    QSignalSpy progress, unpackProgress, finish, info, packFailed, unpackFailed;
};

// The local header of the entry named name: whether it carries a zip64 field.
bool localHeaderHasZip64(const QByteArray &raw, const QByteArray &name)
{
    // Looks from signature to signature. A local header has a fixed part of 30 bytes, and the
    // bound on at keeps the reads of the two length fields inside the array. The signature bytes
    // may also turn up by chance in compressed data; comparing the name weeds such places out, and
    // the search goes on 4 bytes further.
    for (qsizetype at = raw.indexOf("PK\x03\x04"); at >= 0 && at + 30 <= raw.size();
         at = raw.indexOf("PK\x03\x04", at + 4)) {
        // Reads a little-endian 16-bit number. The casts matter because char may be signed:
        // without them a byte of 0x80 or more would turn negative and spoil the sum. The bytes
        // 0x07 0x01 give 0x0107, which is 263.
        const auto u16 = [&](qsizetype i) { return quint8(raw[i]) | quint8(raw[i + 1]) << 8; };
        const int nameLength = u16(at + 26);
        const int extraLength = u16(at + 28);
        if (raw.mid(at + 30, nameLength) != name)
            continue;
        const QByteArray extra = raw.mid(at + 30 + nameLength, extraLength);
        // The extra area is a chain of fields, each with a 2-byte id, a 2-byte payload length and
        // the payload. A zip64 field holding two 8-byte sizes starts 01 00 10 00, so the step to
        // the next field is 4 + 16 = 20. The condition makes sure that the 4 bytes of id and
        // length are there before they are read.
        for (int i = 0; i + 4 <= extra.size();
             i += 4 + (quint8(extra[i + 2]) | quint8(extra[i + 3]) << 8)) {
            // Id 0x0001, low byte first, marks the zip64 field.
            if (extra[i] == 1 && extra[i + 1] == 0)
                return true;
        }
        return false;
    }
    // A name that is not found gives the same answer as an entry without the field. A caller
    // expecting false should therefore also check that the entry exists, as zip64Packing() does by
    // comparing the names.
    return false;
}

// Takes from the calling thread the capabilities that let root read and search
// any folder, for as long as the object lives; threads started meanwhile
// inherit the loss. Without them, a folder without permissions cannot be
// listed by root either.
class WithoutFileAccessOverride
{
public:
    // Reads the thread's capabilities, keeps them in m_saved and sets a reduced copy. The raw
    // system calls act on the calling thread alone, so threads that are already running keep their
    // rights. If either call fails nothing has changed and ok() stays false.
    WithoutFileAccessOverride()
    {
        // Version 3 of the interface transfers 64 capability bits as two structures of 32 bits,
        // hence the arrays of two.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        // Zero stands for the calling thread.
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // CAP_DAC_OVERRIDE is bit 1 and CAP_DAC_READ_SEARCH bit 2, so the mask is 0b110 in the
        // first structure. Only the effective set is reduced. The permitted set keeps both bits,
        // and this is what allows the destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Restores the saved sets only if the constructor managed to change them; otherwise m_saved
    // may hold nothing that was read from the system. It has to run on the thread that made the
    // object, since the calls concern the calling thread.
    ~WithoutFileAccessOverride()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

} // namespace

class TestZipManager : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, removed together with the test object. Tests work in
    // differently named subfolders, and data rows in folders named after the row, so what one
    // leaves behind is not seen by the next.
    QTemporaryDir m_dir;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private slots:
    // Qt Test calls this after each test function and data row, also after a failed one. Resetting
    // at the end of a test body would not do, because a failing QVERIFY or QCOMPARE returns from
    // the body at once and the lowered limit would carry over to later tests.
    void cleanup()
    {
        ZipWorker::setExtractionLimitsForTesting(ZipWorker::DefaultMaxEntries,
                                                 ZipWorker::DefaultMaxTotalSize);
        ZipWorker::setZip64LimitForTesting(ZipWorker::DefaultZip64Limit);
        ZipWorker::setFreeSpaceMarginForTesting(ZipWorker::DefaultFreeSpaceMargin);
        ZipWorker::setInMemoryArchiveLimitForTesting(ZipWorker::DefaultInMemoryArchiveLimit);
    }

    // Folder P (a.txt, .hidden, Sub/b.png) and the file m.json, as python reads
    // the archive: order, method, the all-zero date, no attributes, no extras.
    void packedLayout()
    {
        QVERIFY(writeFile(path("layout/P/a.txt"), "alpha"));
        // This file is missing from the expected names below: packing a folder leaves hidden files
        // out.
        QVERIFY(writeFile(path("layout/P/.hidden"), "secret"));
        QVERIFY(writeFile(path("layout/P/Sub/b.png"), QByteArray(3000, 'b')));
        QVERIFY(writeFile(path("layout/m.json"), "{\"k\":1}"));
        const QString zipPath = path("layout/out/deeper/pack.zip"); // parents are made

        ZipManager manager;
        JobRecord job(&manager);
        manager.addDir(path("layout/P"));
        manager.addFile(path("layout/m.json"));
        manager.package(zipPath, QString(), 9);
        QVERIFY(job.waitForPack());
        // Progress counts the three files and not the folder entry: 33, 66 and 99. The 100 comes
        // as a separate last value, which is what waitForPack() waits for.
        QCOMPARE(JobRecord::values(job.progress), QStringList({"33", "66", "99", "100"}));
        QCOMPARE(job.info.count(), 0);
        QCOMPARE(job.packFailed.count(), 0);

        const QJsonObject archive = describe(zipPath);
        QCOMPARE(archive.value("comment").toString(), QString());
        // The script puts the name of the first entry with a wrong CRC here, or null if there is
        // none. If the archive could not be read at all the value is undefined, and isNull() is
        // false for that.
        QVERIFY(archive.value("bad").isNull());
        const QJsonArray entries = archive.value("entries").toArray();
        // The sub-folder has an entry of its own, while the added folder P appears only as a
        // prefix. A file added by itself goes to the root of the archive without its folder.
        const QStringList names{"P/a.txt", "P/Sub/", "P/Sub/b.png", "m.json"};
        const QList<QByteArray> data{"alpha", "", QByteArray(3000, 'b'), "{\"k\":1}"};
        // Compared before the loop, so that a wrong number of entries ends the test here and the
        // indexes below stay valid.
        QCOMPARE(entries.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const QJsonObject e = entries.at(i).toObject();
            QCOMPARE(e.value("name").toString(), names.at(i));
            // Method 8 is deflate. It is expected for the folder entry as well, although that has
            // no data.
            QCOMPARE(e.value("method").toInt(), 8);
            // This is how python decodes a DOS date word of 0x0020: the year bits are 0 and count
            // from 1980, the month bits are 1 and the day bits 0. A date word of 0 would read as
            // month 0.
            QCOMPARE(e.value("date").toArray(), QJsonArray({1980, 1, 0, 0, 0, 0}));
            QCOMPARE(e.value("external").toInt(), 0);
            // Only the library's "looks like text" bit, never anything else.
            QCOMPARE(e.value("internal").toInt() & ~1, 0);
            QCOMPARE(e.value("flags").toInt() & 0x801, 0); // neither UTF-8 flag nor encryption
            QCOMPARE(e.value("extra").toString(), QString());
            QCOMPARE(e.value("comment").toString(), QString());
            QCOMPARE(QByteArray::fromHex(e.value("data").toString().toLatin1()), data.at(i));
        }
        // No zip64 records: the end-of-central-directory record closes the file.
        const QByteArray raw = readFile(zipPath);
        QVERIFY(!raw.contains(QByteArray("PK\x06\x06", 4)));
        // The end record is 22 bytes long when the archive has no comment, so it must start
        // exactly 22 bytes before the end of the file.
        QCOMPARE(raw.mid(raw.size() - 22, 4), QByteArray("PK\x05\x06", 4));
    }

    void encryptedPackageOpensWithItsPassword()
    {
        QVERIFY(writeFile(path("crypt/s.txt"), "the quick brown fox"));
        const QString zipPath = path("crypt/s.zip");
        ZipManager manager;
        JobRecord job(&manager);
        manager.addFile(path("crypt/s.txt"));
        manager.package(zipPath, QStringLiteral("pa55"), 5);
        QVERIFY(job.waitForPack());
        // python's zipfile can decrypt only the traditional zip encryption, so reading the text
        // back also shows that the archive uses that scheme and not a newer one.
        const QJsonArray entries =
            describe(zipPath, QStringLiteral("pa55")).value("entries").toArray();
        QCOMPARE(entries.size(), 1);
        // Bit 0 of the flags marks an encrypted entry. Without this check an archive written in
        // clear would pass too, since python ignores a password it does not need.
        QCOMPARE(entries.at(0).toObject().value("flags").toInt() & 1, 1);
        QCOMPARE(QByteArray::fromHex(entries.at(0).toObject().value("data").toString().toLatin1()),
                 QByteArray("the quick brown fox"));

        // The reader does not decrypt: such an archive is refused, not unpacked to garbage.
        JobRecord unpack(&manager);
        // The correct password is given and removal is asked for, and still the refusal must leave
        // the archive in place and the destination empty.
        manager.unPackage(zipPath, path("crypt/out"), QStringLiteral("pa55"), true);
        QVERIFY(unpack.waitForUnpack());
        QCOMPARE(unpack.unpackFailed.count(), 1);
        QVERIFY(QFile::exists(zipPath));
        QVERIFY(tree(path("crypt/out")).isEmpty());
    }

    // A profile-like folder packed the way the profile export does it (files
    // and sub-folders listed one by one) and imported again.
    void profileRoundTrip()
    {
        const QString source = path("profile/src");
        // An empty value is a placeholder that the loop below fills with random bytes. The names
        // cover accented and Chinese letters, a space and nested folders.
        QMap<QString, QByteArray> files{
            {"manifest.json", "{\"Name\":\"Scene\",\"Version\":\"1.0\"}"},
            {"Images/key\u00e9 1.png", QByteArray()},
            {"Images/\u4e2d\u6587.gif", QByteArray()},
            {"Profiles/ABC/manifest.json", "{}"},
            {"Profiles/ABC/Images/deep.png", QByteArray()},
            {"empty.bin", QByteArray()},
        };
        auto *random = QRandomGenerator::global();
        for (auto it = files.begin(); it != files.end(); ++it) {
            // The file empty.bin is exempt by its name, so that one file of zero length stays in
            // the set.
            if (it.value().isEmpty() && it.key() != "empty.bin") {
                // The upper bound is exclusive, so sizes run from 1 to 199999 and a filled file is
                // not empty. Random bytes hardly compress, which makes the entries about as large
                // as the files.
                QByteArray bytes(int(random->bounded(1, 200000)), Qt::Uninitialized);
                random->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
                it.value() = bytes;
            }
            QVERIFY(writeFile(source + "/" + it.key(), it.value()));
        }
        // No file below mentions this folder, so it can only come back if the archive holds an
        // entry for it.
        QVERIFY(QDir().mkpath(source + "/Profiles/Empty"));

        ZipManager manager;
        JobRecord pack(&manager);
        // Top-level files go in as files and top-level folders as folders. That way the archive
        // root corresponds to the inside of the source folder, and unpacking gives the same tree
        // without a "src" level.
        for (const QFileInfo &info : QDir(source).entryInfoList(QDir::Files))
            manager.addFile(info.absoluteFilePath());
        for (const QFileInfo &info : QDir(source).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            manager.addDir(info.absoluteFilePath());
        const QString zipPath = path("profile/src.zip");
        manager.package(zipPath, QString(), 9);
        QVERIFY(pack.waitForPack());
        QCOMPARE(pack.packFailed.count(), 0);

        // Works on a copy because a successful unpack with removal deletes the archive it was
        // given.
        const QString imported = path("profile/NEW.sdProfile.zip");
        QVERIFY(QFile::copy(zipPath, imported));
        const QString destination = path("profile/NEW.sdProfile");
        JobRecord unpack(&manager);
        manager.unPackage(imported, destination, QString(), true);
        QVERIFY(unpack.waitForUnpack());
        QCOMPARE(unpack.unpackFailed.count(), 0);
        QCOMPARE(unpack.finish.count(), 1);
        // The finish signal carries the destination and then the archive's file name without its
        // last suffix: NEW.sdProfile.zip becomes NEW.sdProfile, with the inner dot kept.
        QCOMPARE(unpack.finish.at(0).at(0).toString(), destination);
        QCOMPARE(unpack.finish.at(0).at(1).toString(), QStringLiteral("NEW.sdProfile"));
        QVERIFY(!QFile::exists(imported));
        // Compares names, contents and folders in one go, including the empty file and the empty
        // folder.
        QCOMPARE(tree(destination), tree(source));

        // Percentages rise, stay within 1..99, and end with "100".
        const QStringList values = JobRecord::values(unpack.unpackProgress);
        QCOMPARE(values.last(), QStringLiteral("100"));
        // The bound i + 1 leaves the closing "100" out. The values before it must rise strictly,
        // so a percentage may not be reported twice.
        for (int i = 0; i + 1 < values.size(); ++i) {
            QVERIFY(values.at(i).toInt() >= 1 && values.at(i).toInt() <= 99);
            if (i > 0)
                QVERIFY(values.at(i).toInt() > values.at(i - 1).toInt());
        }
    }

    void unpackLayouts_data()
    {
        // clang-format off
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QStringList>("expected"); // relative paths, folders ending in "/"
        QTest::newRow("folder entry then file")
            << QJsonArray{entry("x/"), entry("x/y.txt", "y")} << QStringList{"x/", "x/y.txt"};
        QTest::newRow("folder made on demand") << QJsonArray{entry("x/y/z.txt", "z")}
                                               << QStringList{"x/", "x/y/", "x/y/z.txt"};
        // A backslash counts as a separator, so this name means the folder w and not a file whose
        // name contains a backslash.
        QTest::newRow("backslash ends a folder") << QJsonArray{entry("w\\")} << QStringList{"w/"};
        // Segments consisting of a single dot are dropped: ./a/./b.txt ends up as a/b.txt.
        QTest::newRow("dot segments inside") << QJsonArray{entry("./a/./b.txt", "b")}
                                             << QStringList{"a/", "a/b.txt"};
        // An archive without entries is valid and must unpack successfully instead of counting as
        // broken.
        QTest::newRow("no entries") << QJsonArray{} << QStringList{};
        // clang-format on
    }

    void unpackLayouts()
    {
        QFETCH(QJsonArray, entries);
        QFETCH(QStringList, expected);
        const QString zipPath = path(QStringLiteral("layouts/%1.zip").arg(QTest::currentDataTag()));
        QDir().mkpath(path("layouts"));
        QVERIFY(buildArchive(zipPath, entries));
        const QString destination = path(QStringLiteral("layouts/%1").arg(QTest::currentDataTag()));

        ZipManager manager;
        JobRecord job(&manager);
        manager.unPackage(zipPath, destination, QString(), true);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 0);
        QCOMPARE(JobRecord::lastIs(job.unpackProgress, "100"), true);
        // With nothing to unpack there are no intermediate percentages. The one signal is the
        // "100" checked above.
        if (entries.isEmpty())
            QCOMPARE(job.unpackProgress.count(), 1);
        QVERIFY(!QFile::exists(zipPath));
        const QMap<QString, QByteArray> got = tree(destination);
        QStringList names;
        for (auto it = got.begin(); it != got.end(); ++it)
            names << it.key() + (it.value() == "/" ? "/" : "");
        // The map is ordered by keys without the trailing slash, and adding it can change the
        // order: "d" sorts before "d-e", but "d/" after it. Both lists are therefore sorted again
        // before they are compared.
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
    }

    void unpackReplacesExistingFiles()
    {
        QDir().mkpath(path("replace"));
        QVERIFY(buildArchive(path("replace/r.zip"), {entry("f.txt", "new"), entry("g.txt", "")}));
        // The old content is longer than the new one, so a file that was overwritten without being
        // truncated would keep a visible tail. For g.txt the new content is empty, which tests the
        // same for an entry without data.
        QVERIFY(writeFile(path("replace/out/f.txt"), "old content that is longer"));
        QVERIFY(writeFile(path("replace/out/g.txt"), "something"));
        QVERIFY(writeFile(path("replace/out/keep.txt"), "kept"));
        ZipManager manager;
        JobRecord job(&manager);
        // The last argument asks for the archive to be removed after success. It is false here, so
        // the archive has to be there at the end.
        manager.unPackage(path("replace/r.zip"), path("replace/out"), QString(), false);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(readFile(path("replace/out/f.txt")), QByteArray("new"));
        QCOMPARE(readFile(path("replace/out/g.txt")), QByteArray());
        QCOMPARE(readFile(path("replace/out/keep.txt")), QByteArray("kept"));
        QVERIFY(QFile::exists(path("replace/r.zip")));
    }

    // Hostile archives: a harmless entry first, then the bad one. Nothing at all
    // is written (inside or outside the destination), the failure is reported
    // and the archive kept although its removal was asked for.
    void hostileArchiveWritesNothing_data()
    {
        // clang-format off
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QJsonArray>("patch");
        // Zero stands for the default limit; the other rows do not depend on the number of
        // entries.
        QTest::addColumn<int>("maxEntries");
        const QJsonObject good = entry("good.txt", "fine");
        QTest::newRow("parent") << QJsonArray{good, entry("../x.txt", "evil")} << QJsonArray{} << 0;
        // The path goes down one level and up two, so it ends one level above the destination
        // although it begins with a harmless folder.
        QTest::newRow("parent deep") << QJsonArray{good, entry("a/../../x.txt", "evil")} << QJsonArray{} << 0;
        QTest::newRow("parent folder") << QJsonArray{good, entry("../newdir/")} << QJsonArray{} << 0;
        QTest::newRow("absolute") << QJsonArray{good, entry("/tmp/corvalinth-evil.txt", "evil")}
                                  << QJsonArray{} << 0;
        QTest::newRow("backslash") << QJsonArray{good, entry("..\\x.txt", "evil")} << QJsonArray{} << 0;
        // Names with a drive letter are refused on Linux too, where they would be ordinary file
        // names.
        QTest::newRow("drive") << QJsonArray{good, entry("C:/x.txt", "evil")} << QJsonArray{} << 0;
        QTest::newRow("drive relative") << QJsonArray{good, entry("C:x.txt", "evil")} << QJsonArray{} << 0;
        // python does not write a name containing a NUL, so the archive is made with a Q in that
        // place and patched afterwards. Both names are 9 bytes long, so the lengths and offsets
        // stored in the archive stay right.
        QTest::newRow("nul in name") << QJsonArray{good, entry("evilQ.txt", "evil")}
                                     << QJsonArray{"evilQ.txt", QString("evil") + QChar(0) + ".txt"} << 0;
        // Mode 0120777 is the file type of a symbolic link plus permissions 0777. The script puts
        // it into the upper 16 bits of the external attributes, and the entry's data is the link's
        // target.
        QTest::newRow("symlink") << QJsonArray{good, QJsonObject{{"name", "link"}, {"data", "/etc"}, {"mode", 0120777}}}
                                 << QJsonArray{} << 0;
        // Five entries against a limit of 4, so the archive exceeds it by one.
        QTest::newRow("too many entries")
            << QJsonArray{good, entry("b.txt"), entry("c.txt"), entry("d.txt"), entry("e.txt")} << QJsonArray{} << 4;
        // The size is 3 MiB, and the test sets the limit for the total to 2 MiB.
        QTest::newRow("too large") << QJsonArray{good, QJsonObject{{"name", "big.bin"}, {"size", 3 << 20}}}
                                   << QJsonArray{} << 0;
        // 3 << 19 is 1.5 MiB, which stays below the 2 MiB total. The size limit therefore cannot
        // be the cause of the refusal, and what remains is how strongly the zeros are compressed.
        QTest::newRow("compression ratio") << QJsonArray{good, QJsonObject{{"name", "zeros.bin"}, {"size", 3 << 19}}}
                                           << QJsonArray{} << 0;
        // Four times 300 KiB makes 1200 KiB, again below the 2 MiB total. The zeros are spread
        // over several entries, so that the ratio has to be judged for the archive as a whole.
        QTest::newRow("compression ratio of the whole archive")
            << QJsonArray{good, QJsonObject{{"name", "z1.bin"}, {"size", 300 << 10}},
                          QJsonObject{{"name", "z2.bin"}, {"size", 300 << 10}},
                          QJsonObject{{"name", "z3.bin"}, {"size", 300 << 10}},
                          QJsonObject{{"name", "z4.bin"}, {"size", 300 << 10}}}
            << QJsonArray{} << 0;
        // The second central record points at the local entry of good.txt, so the same bytes would
        // be unpacked twice.
        QTest::newRow("overlapping entries")
            << QJsonArray{good, QJsonObject{{"name", "copy.txt"}, {"copyOf", "good.txt"}}} << QJsonArray{} << 0;
        // clang-format on
    }

    void hostileArchiveWritesNothing()
    {
        QFETCH(QJsonArray, entries);
        QFETCH(QJsonArray, patch);
        QFETCH(int, maxEntries);
        // The total is lowered to 2 MiB for all the rows, so that the "too large" row needs no
        // huge archive. cleanup() restores both limits.
        ZipWorker::setExtractionLimitsForTesting(
            maxEntries > 0 ? maxEntries : ZipWorker::DefaultMaxEntries, 2 << 20);
        const QString sandbox = path(QStringLiteral("hostile/%1").arg(QTest::currentDataTag()));
        const QString zipPath = sandbox + "/archive.zip";
        QDir().mkpath(sandbox);
        QVERIFY(buildArchive(zipPath, entries, patch));
        const QByteArray archiveBytes = readFile(zipPath);
        // Removes what an earlier run may have left, so that the check at the end speaks about
        // this run.
        QFile::remove("/tmp/corvalinth-evil.txt");

        ZipManager manager;
        JobRecord job(&manager);
        // The destination lies two levels inside the sandbox. An entry such as ../x.txt would land
        // in sandbox/dest, where the comparison of the whole sandbox still finds it. Neither level
        // exists beforehand.
        manager.unPackage(zipPath, sandbox + "/dest/inner", QString(), true);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 1);
        QCOMPARE(job.unpackFailed.at(0).at(0).toString(), zipPath);
        // The reason is logged in English, whatever the session's language.
        const QString reason = job.unpackFailed.at(0).at(1).toString();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(
            std::all_of(reason.cbegin(), reason.cend(), [](QChar c) { return c.unicode() < 0x80; }),
            qPrintable(reason));
        QCOMPARE(job.finish.count(), 0);
        QVERIFY(!JobRecord::lastIs(job.unpackProgress, "100"));
        // The archive, byte for byte, is the only thing in the sandbox. Even the destination
        // folder must not have been created, which means that the refusal comes before the first
        // write.
        QCOMPARE(tree(sandbox), (QMap<QString, QByteArray>{{"archive.zip", archiveBytes}}));
        QVERIFY(!QFile::exists("/tmp/corvalinth-evil.txt"));
    }

    // An archive that would leave less than the margin free on the file
    // system is refused before anything is written.
    void noRoomLeftAfterUnpacking()
    {
        const QString sandbox = path("margin");
        QVERIFY(QDir().mkpath(sandbox));
        QVERIFY(buildArchive(sandbox + "/a.zip", {entry("a.txt", "small")}));
        // 1 << 60 bytes is one EiB, far more than a usual file system has free, so even an entry
        // of five bytes would cut into the margin.
        ZipWorker::setFreeSpaceMarginForTesting(qint64(1) << 60);
        ZipManager manager;
        JobRecord job(&manager);
        manager.unPackage(sandbox + "/a.zip", sandbox + "/dest", QString(), false);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 1);
        QVERIFY(!QFileInfo::exists(sandbox + "/dest/a.txt"));

        // Restored here and not left to cleanup(), because the second half unpacks the same
        // archive. Its success shows that the margin was the reason for the first refusal.
        ZipWorker::setFreeSpaceMarginForTesting(ZipWorker::DefaultFreeSpaceMargin);
        ZipManager again;
        JobRecord unpacked(&again);
        again.unPackage(sandbox + "/a.zip", sandbox + "/dest", QString(), false);
        QVERIFY(unpacked.waitForUnpack());
        QCOMPARE(unpacked.unpackFailed.count(), 0);
        QCOMPARE(readFile(sandbox + "/dest/a.txt"), QByteArray("small"));
    }

    // A link inside the destination cannot carry entries out of it.
    void existingLinkInDestinationIsNotFollowed()
    {
        const QString sandbox = path("linked");
        QVERIFY(QDir().mkpath(sandbox + "/outside"));
        QVERIFY(QDir().mkpath(sandbox + "/dest"));
        // The link has the name of the entry's first folder, so a plain mkpath and write below the
        // destination would go through it into "outside".
        QVERIFY(QFile::link(sandbox + "/outside", sandbox + "/dest/link"));
        QVERIFY(buildArchive(sandbox + "/a.zip", {entry("link/sub/x.txt", "evil")}));
        ZipManager manager;
        JobRecord job(&manager);
        manager.unPackage(sandbox + "/a.zip", sandbox + "/dest", QString(), false);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 1);
        QVERIFY(tree(sandbox + "/outside").isEmpty());
    }

    // Broken archives end with a failure the caller sees; the archive stays.
    void brokenArchiveFails_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        // The bytes and this flag together choose the input: with both unset there is no archive,
        // with bytes alone they are written as they stand, and with the flag an archive is built
        // and then damaged.
        QTest::addColumn<bool>("corruptData");
        QTest::addColumn<bool>("replacing"); // the failing entry's file exists already
        QTest::addColumn<bool>("zip64"); // the archive in zip64 form
        QTest::addColumn<bool>("fromFile"); // read from the file, not from memory
        QTest::newRow("missing") << QByteArray() << false << false << false << false;
        QTest::newRow("not a zip") << QByteArray("this is no archive at all") << false << false << false << false;
        QTest::newRow("corrupt data, new file") << QByteArray() << true << false << false << false;
        QTest::newRow("corrupt data, replacing") << QByteArray() << true << true << false << false;
        QTest::newRow("corrupt data, zip64") << QByteArray() << true << false << true << false;
        QTest::newRow("not a zip, from the file") << QByteArray("this is no archive at all") << false << false << false << true;
        QTest::newRow("corrupt data, new file, from the file") << QByteArray() << true << false << false << true;
        QTest::newRow("corrupt data, zip64, from the file") << QByteArray() << true << false << true << true;
        // clang-format on
    }

    void brokenArchiveFails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, corruptData);
        QFETCH(bool, replacing);
        QFETCH(bool, zip64);
        QFETCH(bool, fromFile);
        // With a limit of 0 the archive is read from the file. The same kinds of damage are thus
        // tried on both ways of reading.
        if (fromFile)
            ZipWorker::setInMemoryArchiveLimitForTesting(0);
        const QString sandbox = path(QStringLiteral("broken/%1").arg(QTest::currentDataTag()));
        QDir().mkpath(sandbox);
        const QString zipPath = sandbox + "/b.zip";
        if (corruptData) {
            // Flip bytes in the middle of a stored entry's data: its CRC no longer matches.
            QVERIFY(buildArchive(zipPath,
                                 {entry("first.txt", "one"), entry("data.txt", QString(4000, 'q'))},
                                 {}, zip64));
            QByteArray raw = readFile(zipPath);
            // The first occurrence of the name is in the local header, since local entries come
            // before the central directory.
            const int local = raw.indexOf("data.txt");
            QVERIFY(local > 0);
            // The name takes 8 bytes. In zip64 form a field of 20 bytes follows it: 2 for the id,
            // 2 for the length and 8 for each of two sizes. Then the entry's data begins.
            const int data = local + 8 + (zip64 ? 20 : 0); // after the name and zip64 field
            // Changes eight bytes, starting at the fifth byte of the data. XOR with a value other
            // than zero changes a byte whatever it was before.
            for (int i = data + 4; i < data + 12; ++i)
                raw[i] = char(raw[i] ^ 0x5a);
            QVERIFY(writeFile(zipPath, raw));
        } else if (!bytes.isEmpty()) {
            QVERIFY(writeFile(zipPath, bytes));
        }
        // For the "missing" row this is empty, and so is the later read it is compared with. The
        // separate exists() check is what tells a missing archive from an empty one.
        const QByteArray before = readFile(zipPath);
        if (replacing)
            QVERIFY(writeFile(sandbox + "/out/data.txt", "previous"));

        ZipManager manager;
        JobRecord job(&manager);
        manager.unPackage(zipPath, sandbox + "/out", QString(), true);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 1);
        QCOMPARE(job.finish.count(), 0);
        QVERIFY(!JobRecord::lastIs(job.unpackProgress, "100"));
        QCOMPARE(QFile::exists(zipPath), !bytes.isEmpty() || corruptData);
        QCOMPARE(readFile(zipPath), before);
        // The failed entry leaves neither a half-written file nor a spoiled old one.
        QCOMPARE(QFile::exists(sandbox + "/out/data.txt"), replacing);
        if (replacing)
            QCOMPARE(readFile(sandbox + "/out/data.txt"), QByteArray("previous"));
        // Damage to the data shows only when the entry is unpacked. The good entry before it has
        // been written by then and stays, unlike with the hostile archives, which are refused as a
        // whole.
        QCOMPARE(tree(sandbox + "/out").keys().contains("first.txt"), corruptData);
    }

    void packFailures_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("zipName");
        QTest::newRow("nothing to pack") << QStringList{} << QStringList{} << "p.zip";
        QTest::newRow("missing file") << QStringList{"present.txt", "missing.txt"} << QStringList{} << "p.zip";
        QTest::newRow("missing folder") << QStringList{} << QStringList{"nofolder"} << "p.zip";
        // Here a folder is added as if it were a file. It exists but cannot be read as one, which
        // differs from the missing file in the row above.
        QTest::newRow("unreadable file") << QStringList{"present.txt", "adir"} << QStringList{} << "p.zip";
        // The archive's parent would be present.txt, a regular file, so the folder for it cannot
        // be created.
        QTest::newRow("archive cannot be made") << QStringList{"present.txt"} << QStringList{}
                                                << "present.txt/p.zip";
        // clang-format on
    }

    // A pack that cannot complete reports it and leaves no archive; an earlier
    // archive of that name stays as it was.
    void packFailures()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, dirs);
        QFETCH(QString, zipName);
        const QString sandbox = path(QStringLiteral("packfail/%1").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(sandbox + "/present.txt", "here"));
        QVERIFY(QDir().mkpath(sandbox + "/adir"));
        const QString zipPath = sandbox + "/" + zipName;
        // A name with a slash belongs to the row whose parent is a regular file; no earlier
        // archive can be put there.
        const bool earlier = !zipName.contains('/');
        if (earlier)
            QVERIFY(writeFile(zipPath, "earlier archive"));
        // Taken after the earlier archive is written, so the comparison at the end covers its
        // content and would also reveal a leftover temporary file.
        const QMap<QString, QByteArray> before = tree(sandbox);

        ZipManager manager;
        JobRecord job(&manager);
        for (const QString &file : files)
            manager.addFile(sandbox + "/" + file);
        for (const QString &dir : dirs)
            manager.addDir(sandbox + "/" + dir);
        manager.package(zipPath, QString(), 9);
        QVERIFY(job.waitForPack());
        QCOMPARE(job.packFailed.count(), 1);
        QCOMPARE(job.packFailed.at(0).at(0).toString(), zipPath);
        QVERIFY(!JobRecord::lastIs(job.progress, "100"));
        QCOMPARE(job.info.count(), 0);
        QCOMPARE(tree(sandbox), before);
    }

    // A folder the walk cannot enter fails the pack, naming it, instead of
    // leaving its files out; nothing is written. A link to a file is packed as
    // the file.
    void packFailsOnFolderItCannotWalk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("folder that cannot be listed") << "locked";
    }

    void packFailsOnFolderItCannotWalk()
    {
        QFETCH(QString, kind);
        const QString sandbox = path(QStringLiteral("unwalkable/%1").arg(kind));
        // The folder that cannot be walked is called m and sorts between these two files, so there
        // are good files on either side of it.
        QVERIFY(writeFile(sandbox + "/P/a.txt", "a"));
        QVERIFY(writeFile(sandbox + "/P/z.txt", "z"));
        QVERIFY(writeFile(sandbox + "/elsewhere/inner.txt", "inner"));
        QVERIFY(QFile::link(sandbox + "/P/a.txt", sandbox + "/P/filelink.txt"));
        const QString culprit = sandbox + "/P/m";
        if (kind == "link") {
            QVERIFY(QFile::link(sandbox + "/elsewhere", culprit));
        } else {
            QVERIFY(writeFile(culprit + "/inner.txt", "inner"));
            // Taking away all permissions has to come after the file inside is written, as nothing
            // can be created in the folder afterwards.
            QVERIFY(QFile::setPermissions(culprit, {}));
        }
        const QString zipPath = sandbox + "/p.zip";
        QVERIFY(writeFile(zipPath, "earlier archive"));

        ZipManager manager;
        JobRecord job(&manager);
        manager.addDir(sandbox + "/P");
        {
            // The job's thread inherits the starting thread's capabilities.
            WithoutFileAccessOverride noOverride;
            // Root needs the capabilities removed, or it could list the folder regardless and the
            // test would prove nothing. For an ordinary user the permissions are enough, so a
            // failure to change the capabilities does not matter then.
            QVERIFY(noOverride.ok() || geteuid() != 0);
            manager.package(zipPath, QString(), 9);
            // Waiting inside the block means that the capabilities are given back only after the
            // job has ended.
            QVERIFY(job.waitForPack());
        }
        // Makes the folder accessible again before the checks that may end the test early, so that
        // it can be removed afterwards.
        QFile::setPermissions(culprit, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(job.packFailed.count(), 1);
        // The second argument is the reason, and it must end with the full path of the folder, so
        // that the user can find it.
        QVERIFY2(job.packFailed.at(0).at(1).toString().endsWith(culprit),
                 qPrintable(job.packFailed.at(0).at(1).toString()));
        QVERIFY(!JobRecord::lastIs(job.progress, "100"));
        QCOMPARE(readFile(zipPath), QByteArray("earlier archive"));
        QCOMPARE(QDir(sandbox).entryList(QDir::Files), QStringList{"p.zip"});

        // Without the culprit the same folder packs, the file link as its file.
        QVERIFY(kind == "link" ? QFile::remove(culprit) : QDir(culprit).removeRecursively());
        JobRecord again(&manager);
        // The folder is not added again: the manager still holds it after the failed pack, so
        // packing can be repeated once the obstacle is gone.
        manager.package(zipPath, QString(), 9);
        QVERIFY(again.waitForPack());
        QCOMPARE(again.packFailed.count(), 0);
        QStringList names;
        for (const QJsonValue &e : describe(zipPath).value("entries").toArray())
            names << e.toObject().value("name").toString() + "=" +
                         QByteArray::fromHex(e.toObject().value("data").toString().toLatin1());
        QCOMPARE(names, QStringList({"P/a.txt=a", "P/filelink.txt=a", "P/z.txt=z"}));
    }

    // The archive written into the folder being packed is not packed into
    // itself (which never ended), nor is an earlier archive of that name,
    // directly or through a link.
    void packIntoTheFolderBeingPacked()
    {
        const QString folder = path("self/P");
        QVERIFY(writeFile(folder + "/a.txt", "alpha"));
        QVERIFY(writeFile(folder + "/sub/b.txt", QByteArray(300000, 'b')));
        const QString zipPath = folder + "/p.zip";
        QVERIFY(writeFile(zipPath, "earlier archive"));
        // A second path to the archive, so that comparing path names alone would not recognise it.
        QVERIFY(QFile::link(zipPath, folder + "/sub/alias.zip"));

        ZipManager manager;
        JobRecord job(&manager);
        manager.addDir(folder);
        // Adding the archive as a file of its own is the third way for it to get into itself. It
        // is left out silently, and the pack still counts as successful.
        manager.addFile(zipPath);
        manager.package(zipPath, QString(), 1);
        QVERIFY(job.waitForPack());
        QCOMPARE(job.packFailed.count(), 0);
        QStringList names;
        for (const QJsonValue &e : describe(zipPath).value("entries").toArray())
            names << e.toObject().value("name").toString();
        QCOMPARE(names, QStringList({"P/a.txt", "P/sub/", "P/sub/b.txt"}));
        // The finished archive has replaced the earlier one, and no other visible file is left
        // beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"a.txt", "p.zip"}));
    }

    // An end record that counts fewer entries than the central directory holds
    // made the reader stop early: part of the archive was unpacked, the job
    // reported finished and the archive deleted. Such archives are refused.
    void endRecordDisagreeingWithDirectoryIsRefused_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("oneEntry");
        // The archive really has three entries, so the counts 2 and 1 are too low and 4 is too
        // high.
        QTest::newRow("one too few") << 2 << false;
        QTest::newRow("one counted") << 1 << false;
        QTest::newRow("one too many") << 4 << false;
        // The entry asked for is a.txt, the first one, which a reader would find even with the
        // lower count. The archive has to be refused nevertheless.
        QTest::newRow("one too few, entry by name") << 2 << true;
    }

    void endRecordDisagreeingWithDirectoryIsRefused()
    {
        QFETCH(int, count);
        QFETCH(bool, oneEntry);
        const QString sandbox = path(QStringLiteral("count/%1").arg(QTest::currentDataTag()));
        QDir().mkpath(sandbox);
        const QString zipPath = sandbox + "/c.zip";
        QVERIFY(
            buildArchive(zipPath, {entry("a.txt", "a"), entry("b.txt", "b"), entry("c.txt", "c")}));
        QByteArray raw = readFile(zipPath);
        // python writes no archive comment here, so the end record is the last 22 bytes. The two
        // checks that follow confirm the position before anything is changed.
        const qsizetype end = raw.size() - 22;
        QCOMPARE(raw.mid(end, 4), QByteArray("PK\x05\x06", 4));
        QCOMPARE(int(quint8(raw[end + 10])), 3);
        for (const int field : {8, 10}) { // entries on this disk, entries in all
            // Both counts are 16-bit numbers, low byte first; the high byte is set to 0. They are
            // changed alike, so they agree with each other and disagree only with the directory.
            raw[end + field] = char(count);
            raw[end + field + 1] = 0;
        }
        QVERIFY(writeFile(zipPath, raw));

        ZipManager manager;
        JobRecord job(&manager);
        if (oneEntry)
            manager.unPackFileFromPackge(zipPath, sandbox + "/out", "a.txt", QString(), true);
        else
            manager.unPackage(zipPath, sandbox + "/out", QString(), true);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 1);
        QCOMPARE(job.finish.count(), 0);
        QVERIFY(!JobRecord::lastIs(job.unpackProgress, "100"));
        // Removal was asked for, so the unchanged archive shows that the refusal did not count as
        // a success.
        QCOMPARE(readFile(zipPath), raw);
        QVERIFY(tree(sandbox + "/out").isEmpty());
    }

    // Zip64 archives as another program writes them: every size and offset in
    // zip64 fields (their 32-bit fields say 0xffffffff) and a zip64 end record.
    void zip64ArchiveUnpacks_data()
    {
        QTest::addColumn<bool>("fromFile"); // read from the file, not from memory
        QTest::newRow("in memory") << false;
        QTest::newRow("from the file") << true;
    }

    void zip64ArchiveUnpacks()
    {
        QFETCH(bool, fromFile);
        if (fromFile)
            ZipWorker::setInMemoryArchiveLimitForTesting(0);
        const QString sandbox = path(QStringLiteral("zip64read/%1").arg(QTest::currentDataTag()));
        QDir().mkpath(sandbox);
        QByteArray bytes(30000, Qt::Uninitialized); // as hex, within one argument's size limit
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                              bytes.size() / 4);
        const QString zipPath = sandbox + "/z.zip";
        QVERIFY(buildArchive(zipPath,
                             {entry("a.txt", "alpha"), entry("d/"),
                              entry("d/r.bin", QString::fromLatin1(bytes.toHex())),
                              entry("z.txt", "zulu")},
                             {}, true));
        const QByteArray raw = readFile(zipPath);
        // Makes sure that the test archive really has a zip64 end record and zip64 fields.
        // Otherwise the unpacking below could pass without touching that code.
        QVERIFY(raw.contains(QByteArray("PK\x06\x06", 4)));
        QVERIFY(localHeaderHasZip64(raw, "d/r.bin"));

        ZipManager manager;
        JobRecord job(&manager);
        manager.unPackage(zipPath, sandbox + "/out", QString(), true);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 0);
        // The random bytes went into the archive as hex text, so hex text is what has to come out.
        QCOMPARE(
            tree(sandbox + "/out"),
            (QMap<QString, QByteArray>{
                {"a.txt", "alpha"}, {"d", "/"}, {"d/r.bin", bytes.toHex()}, {"z.txt", "zulu"}}));
        QVERIFY(!QFile::exists(zipPath));
    }

    // Entries that may reach the zip64 limit (4 GiB, lowered here), by their
    // size or by their place in the archive, are written in zip64 form (a file
    // of 4 GiB or more used to make an archive nothing could read); entries
    // before them are not. Another reader and this one read all back.
    void zip64Packing()
    {
        const QString sandbox = path("zip64write");
        QByteArray bytes(20000, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                              bytes.size() / 4);
        QVERIFY(writeFile(sandbox + "/P/a.txt", "alpha"));
        QVERIFY(writeFile(sandbox + "/P/b.bin", bytes));
        QVERIFY(writeFile(sandbox + "/P/c.txt", "charlie"));
        // With this limit a.txt stays in the plain form, having 5 bytes at offset 0. The 20000
        // bytes of b.bin exceed the limit by size. The entry c.txt has only 7 bytes, but it starts
        // behind b.bin, whose random data hardly shrinks, so its offset is beyond 10000.
        ZipWorker::setZip64LimitForTesting(10000);

        // Packs once in clear and once encrypted. The archives p.zip and ppw.zip lie beside the
        // folder P, so the second run does not pack the first archive.
        for (const QString &password : {QString(), QStringLiteral("pw")}) {
            const QString zipPath = sandbox + "/p" + password + ".zip";
            ZipManager manager;
            JobRecord job(&manager);
            manager.addDir(sandbox + "/P");
            manager.package(zipPath, password, 6);
            QVERIFY(job.waitForPack());
            QCOMPARE(job.packFailed.count(), 0);

            const QByteArray raw = readFile(zipPath);
            QVERIFY(!localHeaderHasZip64(raw, "P/a.txt"));
            QVERIFY(localHeaderHasZip64(raw, "P/b.bin"));
            QVERIFY(localHeaderHasZip64(raw, "P/c.txt"));
            const QJsonObject archive = describe(zipPath, password);
            // With a password the script does not test the CRCs and reports null, so then this
            // merely shows that the archive could be parsed. The contents are compared below in
            // both cases.
            QVERIFY(archive.value("bad").isNull());
            QStringList contents;
            // The contents are compared as hex because random bytes would not survive being turned
            // into a QString.
            for (const QJsonValue &e : archive.value("entries").toArray())
                contents << e.toObject().value("name").toString() + "=" +
                                QByteArray::fromHex(
                                    e.toObject().value("data").toString().toLatin1())
                                    .toHex();
            QCOMPARE(contents, QStringList({"P/a.txt=" + QByteArray("alpha").toHex(),
                                            "P/b.bin=" + bytes.toHex(),
                                            "P/c.txt=" + QByteArray("charlie").toHex()}));
            if (!password.isEmpty())
                continue; // the reader does not decrypt

            JobRecord unpack(&manager);
            manager.unPackage(zipPath, sandbox + "/out", QString(), false);
            QVERIFY(unpack.waitForUnpack());
            QCOMPARE(unpack.unpackFailed.count(), 0);
            QCOMPARE(
                tree(sandbox + "/out"),
                (QMap<QString, QByteArray>{
                    {"P", "/"}, {"P/a.txt", "alpha"}, {"P/b.bin", bytes}, {"P/c.txt", "charlie"}}));
        }
    }

    void unpackOneEntry_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // The name is matched without regard to case, but the file is written with the spelling
        // used in the archive.
        QTest::newRow("file ignoring case") << "DIR/A.TXT" << QStringList{"dir/", "dir/a.txt"};
        // A name ending in a slash selects the folder with everything below it, nested folders
        // included.
        QTest::newRow("folder") << "dir/" << QStringList{"dir/", "dir/a.txt", "dir/sub/", "dir/sub/b.txt"};
        // clang-format on
    }

    void unpackOneEntry()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        const QString sandbox = path(QStringLiteral("one/%1").arg(QTest::currentDataTag()));
        QDir().mkpath(sandbox);
        // The entries top.txt and dirx.txt must not be unpacked. The second one begins with the
        // letters of the folder's name, so it would slip in if the slash were left out of the
        // comparison.
        QVERIFY(
            buildArchive(sandbox + "/o.zip",
                         {entry("top.txt", "t"), entry("dir/"), entry("dir/a.txt", "a"),
                          entry("dir/sub/"), entry("dir/sub/b.txt", "b"), entry("dirx.txt", "x")}));
        ZipManager manager;
        JobRecord job(&manager);
        manager.unPackFileFromPackge(sandbox + "/o.zip", sandbox + "/out", name, QString(), false);
        QVERIFY(job.waitForUnpack());
        QCOMPARE(job.unpackFailed.count(), 0);
        // Unpacking a single entry sends no percentages, not even "100"; finish is its only sign
        // of success.
        QCOMPARE(job.unpackProgress.count(), 0);
        // The name comes from the archive o.zip and not from the destination, which is called
        // "out".
        QCOMPARE(job.finish.at(0).at(1).toString(), QStringLiteral("o"));
        QStringList names;
        const QMap<QString, QByteArray> got = tree(sandbox + "/out");
        for (auto it = got.begin(); it != got.end(); ++it)
            names << it.key() + (it.value() == "/" ? "/" : "");
        QCOMPARE(names, expected);

        JobRecord missing(&manager);
        // Asking for an entry that the archive does not have is a failure and not an empty
        // success, so the archive stays although its removal was asked for.
        manager.unPackFileFromPackge(sandbox + "/o.zip", sandbox + "/out2", "nothere.txt",
                                     QString(), true);
        QVERIFY(missing.waitForUnpack());
        QCOMPARE(missing.unpackFailed.count(), 1);
        QVERIFY(QFile::exists(sandbox + "/o.zip"));
    }

    // The facade's destruction waits for a running job, which completes.
    void destroyingTheFacadeWaitsForItsJobs()
    {
        // 8 MiB of random data at level 9 gives the packing enough to do that it is probably still
        // running when the manager goes out of scope.
        QByteArray bytes(8 << 20, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                              bytes.size() / 4);
        QVERIFY(writeFile(path("wait/big.bin"), bytes));
        {
            ZipManager manager;
            manager.addFile(path("wait/big.bin"));
            manager.package(path("wait/big.zip"), QString(), 9);
            // Starts a second job that has no archive to read, so the destructor meets more than
            // one job, one of them failing. Its outcome is not checked.
            manager.unPackage(path("wait/none.zip"), path("wait/out"), QString(), false);
        }
        // Nothing in this test waits for the pack, so a complete archive at this point means that
        // the destructor did.
        const QJsonArray entries = describe(path("wait/big.zip")).value("entries").toArray();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(QByteArray::fromHex(entries.at(0).toObject().value("data").toString().toLatin1()),
                 bytes);
    }
};

// The class is defined in a source file and not in a header, so the output of moc has to be
// included below; without it the meta-object that lists the test slots would be missing.
CORVALINTH_TEST_MAIN(TestZipManager)
#include "tst_zipmanager.moc"
