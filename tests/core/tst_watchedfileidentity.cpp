#include "testmain.h"
#include "utilities/utilities.h"
#include "utilities/watchedfileidentity.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using TestEnv::writeFile;

// A change made to a file the way another program makes it: nothing in this
// process is told. False when the change could not be made.
using Change = std::function<bool(const QString &path)>;

bool renameFile(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// New bytes of the same length over the file, its identity kept.
bool rewriteKeepingIdentity(const QString &path)
{
    return TestEnv::rewriteKeepingIdentity(path, QByteArray(int(QFileInfo(path).size()), 'B'));
}

// How many watches the busiest inotify instance of this process holds.
int mostWatchesOfOneInstance()
{
    int most = 0;
    const QDir fdinfo(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : fdinfo.entryList(QDir::Files)) {
        const QList<QByteArray> lines = TestEnv::readFile(fdinfo.filePath(fd)).split('\n');
        most =
            std::max<int>(most, int(std::count_if(lines.begin(), lines.end(), [](const auto &line) {
                              return line.startsWith("inotify wd:");
                          })));
    }
    return most;
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestWatchedFileIdentity : public QObject
{
    Q_OBJECT

    // A file looked at once, remembered from then on.
    static WatchedFileIdentity::Look remembered(const QString &path)
    {
        const WatchedFileIdentity::Look look = WatchedFileIdentity::of(path);
        const WatchedFileIdentity::Look again = WatchedFileIdentity::of(path);
        if (look.version == 0 || again.version != look.version)
            qWarning() << "not remembered:" << path;
        return look;
    }

private slots:
    void changesFromOutsideAreSeenAfterTheNotice_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("rewritten in place, same size and time") << Change(rewriteKeepingIdentity);
        QTest::newRow("replaced by a rename") << Change([](const QString &path) {
            const QString fresh = QFileInfo(path).path() + "/.fresh";
            return writeFile(fresh, "replacement") && renameFile(fresh, path);
        });
        QTest::newRow("removed") << Change([](const QString &path) { return QFile::remove(path); });
        QTest::newRow("renamed away")
            << Change([](const QString &path) { return renameFile(path, path + ".old"); });
        QTest::newRow("folder removed and made again") << Change([](const QString &path) {
            const QString folder = QFileInfo(path).path();
            return QDir(folder).removeRecursively() && writeFile(path, "new folder");
        });
        // No notice about the name: only the folder's own move tells.
        QTest::newRow("folder moved away, another in its place") << Change([](const QString &path) {
            const QString folder = QFileInfo(path).path();
            return renameFile(folder, folder + ".old") && writeFile(path, "other folder");
        });
    }

    // A remembered file changed by someone else is looked at again once the
    // notice has arrived, whatever the kind of change.
    void changesFromOutsideAreSeenAfterTheNotice()
    {
        QFETCH(Change, change);
        QTemporaryDir root;
        const QString path = root.path() + "/folder/picture.png";
        QVERIFY(writeFile(path, QByteArray(64, 'A')));
        const WatchedFileIdentity::Look before = remembered(path);
        QVERIFY(before.version != 0);
        QSignalSpy changed(WatchedFileIdentity::instance(), &WatchedFileIdentity::sigChanged);

        QVERIFY(change(path));
        QTRY_VERIFY(changed.contains(QVariantList{path}));
        const WatchedFileIdentity::Look after = WatchedFileIdentity::of(path);
        QVERIFY(after.version != before.version);
        QVERIFY(after.identity == FileIdentity::of(path));
    }

    // Writes to another file of the folder (a database beside the settings
    // file) leave what is remembered of this one.
    void otherNamesOfTheFolderKeepTheMemory()
    {
        QTemporaryDir root;
        const QString path = root.path() + "/settings.ini";
        const QString beside = root.path() + "/cache.db";
        QVERIFY(writeFile(path, "kept"));
        QVERIFY(writeFile(beside, "busy"));
        const WatchedFileIdentity::Look look = remembered(path);
        std::ignore = remembered(beside);
        QSignalSpy changed(WatchedFileIdentity::instance(), &WatchedFileIdentity::sigChanged);
        QVERIFY(writeFile(beside, "busier"));
        QTRY_VERIFY(changed.contains(QVariantList{beside}));
        QVERIFY(!changed.contains(QVariantList{path}));
        QCOMPARE(WatchedFileIdentity::of(path).version, look.version);
    }

    // The program's own changes are seen by the very next look, before any
    // notice has been taken.
    void ownChangesAreSeenAtOnce_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("written, then told") << Change([](const QString &path) {
            if (!rewriteKeepingIdentity(path))
                return false;
            WatchedFileIdentity::forget(path);
            return true;
        });
        QTest::newRow("removed through the file helper")
            << Change([](const QString &path) { return Utilities::deleteFile(path); });
        QTest::newRow("folder removed through the file helper, made again")
            << Change([](const QString &path) {
                   return Utilities::deleteFolder(QFileInfo(path).path()) &&
                          writeFile(path, "a picture in a new folder");
               });
    }

    void ownChangesAreSeenAtOnce()
    {
        QFETCH(Change, change);
        QTemporaryDir root;
        const QString path = root.path() + "/folder/picture.png";
        QVERIFY(writeFile(path, QByteArray(64, 'A')));
        const WatchedFileIdentity::Look before = remembered(path);
        QVERIFY(change(path));
        const WatchedFileIdentity::Look after = WatchedFileIdentity::of(path);
        QVERIFY(after.version != before.version);
        QVERIFY(after.identity == FileIdentity::of(path));
    }

    // Where no notice would tell of a change, the file is looked at every
    // time: the change shows at once, with no event loop turned.
    void unwatchedLooksAreFresh_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("missing file") << "missing.png" << false;
        // The link's target lies in another folder than the one watched.
        QTest::newRow("link to a file elsewhere") << "link.png" << false;
        QTest::newRow("another thread") << "picture.png" << true;
    }

    void unwatchedLooksAreFresh()
    {
        QFETCH(QString, name);
        QFETCH(bool, fromAnotherThread);
        QTemporaryDir root;
        const QString target = root.path() + "/elsewhere/target.png";
        QVERIFY(writeFile(target, "target"));
        QVERIFY(writeFile(root.path() + "/keys/picture.png", "picture"));
        QVERIFY(QFile::link(target, root.path() + "/keys/link.png"));
        const QString path = root.path() + "/keys/" + name;
        std::ignore = WatchedFileIdentity::of(path);

        const auto look = [&path, fromAnotherThread] {
            WatchedFileIdentity::Look found;
            if (!fromAnotherThread)
                return WatchedFileIdentity::of(path);
            QThread *thread = QThread::create([&] { found = WatchedFileIdentity::of(path); });
            thread->start();
            thread->wait();
            delete thread;
            return found;
        };
        QCOMPARE(look().version, quint64(0));
        const QString written = QFileInfo(path).isSymLink() ? target : path;
        QVERIFY(writeFile(written, "a longer content than before"));
        const WatchedFileIdentity::Look after = look();
        QVERIFY(after.identity == FileIdentity::of(path));
        QCOMPARE(after.identity.size, qint64(28));
    }

    // Many folders: the watches stay within the bound, and a file whose
    // folder's watch was let go is looked at again, its change seen.
    void watchesStayBounded()
    {
        QTemporaryDir root;
        QStringList paths;
        for (int i = 0; i < WatchedFileIdentity::MaxFolders + 4; ++i) {
            paths.append(root.path() + QStringLiteral("/%1/picture.png").arg(i));
            QVERIFY(writeFile(paths.last(), "picture"));
            QVERIFY(WatchedFileIdentity::of(paths.last()).version != 0);
        }
        QCOMPARE(mostWatchesOfOneInstance(), WatchedFileIdentity::MaxFolders);
        QVERIFY(writeFile(paths.first(), "changed picture"));
        QCOMPARE(WatchedFileIdentity::of(paths.first()).identity.size, qint64(15));
    }
};

CORVALINTH_TEST_MAIN(TestWatchedFileIdentity)
#include "tst_watchedfileidentity.moc"
