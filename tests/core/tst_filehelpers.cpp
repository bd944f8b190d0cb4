#include "testmain.h"
#include "utilities/imagefilename.h"
#include "utilities/utilities.h"

#include <QLocalServer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TestEnv::readFile;
using TestEnv::writeFile;

// Relative paths of everything below a folder, hidden entries included.
QStringList tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// The permission bits of a file, its links not followed.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// While it exists, files this process writes cannot grow beyond limit bytes:
// a write past it fails for every user, root included (as on a full disk).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit lowered = m_previous;
        lowered.rlim_cur = limit;
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        m_previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const { return m_active; }

private:
    struct rlimit m_previous = {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

// Runs work as a user without privileges: in this process when it has none,
// otherwise in a child process that gives up root for "nobody" (root may
// remove and write what the fixture forbids). Empty when the child could not
// be started or did not finish normally.
std::optional<bool> runUnprivileged(const std::function<bool()> &work)
{
    if (::geteuid() != 0)
        return work();
    const struct passwd *nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

// Hands everything below root (root included, links themselves) to the
// unprivileged user of runUnprivileged when this process is root.
bool handToUnprivileged(const QString &root)
{
    if (::geteuid() != 0)
        return true;
    const struct passwd *nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    bool ok = ::lchown(QFile::encodeName(root).constData(), uid, gid) == 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

} // namespace

class TestFileHelpers : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_tmp = nullptr;
    QString path(const QString &relative) const { return m_tmp->filePath(relative); }

private slots:
    void init()
    {
        m_tmp = new QTemporaryDir(TestEnv::homePath() + "/files-XXXXXX");
        QVERIFY(m_tmp->isValid());
    }

    // A manifest's image name without its suffix finds the file with one;
    // a folder of the name or a suffix no image reader knows is no image.
    void imageFileNameCompletesTheSuffix_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named as is") << QStringList{"icon"} << "icon"
                                     << "icon";
        QTest::newRow("png") << QStringList{"icon.png"} << "icon"
                             << "icon.png";
        QTest::newRow("svg") << QStringList{"icon.svg"} << "icon"
                             << "icon.svg";
        QTest::newRow("first in order") << QStringList{"icon.png", "icon.gif"} << "icon"
                                        << "icon.gif";
        QTest::newRow("unknown suffix") << QStringList{"icon.txt"} << "icon"
                                        << "";
        QTest::newRow("nothing") << QStringList{} << "icon"
                                 << "";
        QTest::newRow("folder") << QStringList{"icon.png/inner"} << "icon"
                                << "";
    }
    void imageFileNameCompletesTheSuffix()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        for (const QString &file : files)
            QVERIFY(TestEnv::writeFile(path(file), "x"));
        QCOMPARE(ImageFileName::existing(path(name)),
                 expected.isEmpty() ? QString() : path(expected));
        QCOMPARE(ImageFileName::existing(QString()), QString());
    }

    void cleanup()
    {
        // Make everything removable again for the next test.
        QDirIterator it(m_tmp->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::setPermissions(it.next(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_tmp->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        delete m_tmp;
        m_tmp = nullptr;
    }

    void dataFolders_data()
    {
        // clang-format off
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("config") << Utilities::getCorvalinthConfigPath() << "config";
        QTest::newRow("plugins") << Utilities::getCorvalinthPluginsPath() << "plugins";
        QTest::newRow("icons") << Utilities::getCorvalinthIconsPath() << "icons";
        QTest::newRow("profiles") << Utilities::getCorvalinthProfilePath() << "profiles";
        QTest::newRow("audio") << Utilities::getCorvalinthAudioPath() << "audio";
        QTest::newRow("images") << Utilities::getCorvalinthImagesPath() << "images";
        QTest::newRow("storecache") << Utilities::getCorvalinthStoreCachePath() << "storecache";
        QTest::newRow("update") << Utilities::getCorvalinthUpdatePath() << "update";
        // clang-format on
    }

    void dataFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(data.startsWith(TestEnv::homePath()));
        QCOMPARE(folder, QDir::toNativeSeparators(data + "/" + name));
        QVERIFY(!folder.endsWith('/'));
    }

    // The data folders follow what the standard location depends on, when
    // it changes after they were first asked for (they are asked for at every
    // key image): the environment's data and home folders and the names.
    void dataFoldersFollowTheirSources_data()
    {
        QTest::addColumn<QByteArray>("variable"); // empty: the application's name
        QTest::addColumn<QString>("value");
        QTest::newRow("data folder") << QByteArray("XDG_DATA_HOME") << "/elsewhere/share";
        QTest::newRow("home, no data folder") << QByteArray("HOME") << "/elsewhere/home";
        QTest::newRow("application name") << QByteArray() << "OtherApplication";
    }

    void dataFoldersFollowTheirSources()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        const QByteArray home = qgetenv("HOME");
        const QString application = QCoreApplication::applicationName();
        const QString original = Utilities::getCorvalinthConfigFilePath();
        if (variable == "HOME") // the home folder decides without a data folder
            qunsetenv("XDG_DATA_HOME");
        const QString before = Utilities::getCorvalinthConfigFilePath();
        if (variable.isEmpty())
            QCoreApplication::setApplicationName(value);
        else
            qputenv(variable.constData(), QFile::encodeName(value));
        const QString changed = Utilities::getCorvalinthConfigFilePath();
        const QString expected = QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
            "/config/CorvalinthConfig.plist");
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("HOME", home);
        QCoreApplication::setApplicationName(application);
        QVERIFY(changed != before);
        QCOMPARE(changed, expected);
        QCOMPARE(Utilities::getCorvalinthConfigFilePath(), original);
    }

    void pathGettersCreateNothing()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(data).removeRecursively();
        Utilities::getCorvalinthConfigPath();
        Utilities::getCorvalinthPluginsPath();
        Utilities::getCorvalinthUpdatePath();
        QVERIFY(!QFileInfo::exists(data));
    }

    // copyFileToPath: a table of starting states and what must be there after.
    void copyFile_data()
    {
        // clang-format off
        QTest::addColumn<QString>("source");       // relative; "" = missing file
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("oldTarget"); // content already at target; null = none
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QByteArray>("afterTarget");

        const QByteArray none;
        QTest::newRow("new target") << "src.txt" << "dst.txt" << none << false << true << QByteArray("new");
        QTest::newRow("new target, overwrite") << "src.txt" << "dst.txt" << none << true << true << QByteArray("new");
        QTest::newRow("existing, keep") << "src.txt" << "dst.txt" << QByteArray("old") << false << false << QByteArray("old");
        QTest::newRow("existing, overwrite") << "src.txt" << "dst.txt" << QByteArray("old") << true << true << QByteArray("new");
        QTest::newRow("missing source") << "" << "dst.txt" << QByteArray("old") << true << false << QByteArray("old");
        QTest::newRow("missing target folder") << "src.txt" << "no/such/dst.txt" << none << true << false << QByteArray("<missing>");
        QTest::newRow("same path") << "src.txt" << "src.txt" << none << true << true << QByteArray("new");
        QTest::newRow("same path after separators") << "src.txt" << "./src.txt" << none << true << true << QByteArray("new");
        // clang-format on
    }

    void copyFile()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QByteArray, oldTarget);
        QFETCH(bool, overwrite);
        QFETCH(bool, result);
        QFETCH(QByteArray, afterTarget);

        const QString src = source.isEmpty() ? path("absent.txt") : path(source);
        if (!source.isEmpty())
            QVERIFY(writeFile(src, "new"));
        const QString dst = target.startsWith("./") ? src : path(target);
        if (!oldTarget.isNull())
            QVERIFY(writeFile(dst, oldTarget));

        QCOMPARE(Utilities::copyFileToPath(src, dst, overwrite), result);
        QCOMPARE(readFile(dst), afterTarget);
        // No temporary file is left beside the target.
        const QStringList left = tree(m_tmp->path());
        for (const QString &entry : left)
            QVERIFY2(entry == "src.txt" || entry == "dst.txt" || entry == "no", qPrintable(entry));
    }

    // Replacing a file keeps the old one until the new copy is complete: a
    // source that cannot be read leaves the old target in place.
    // (The source is a local socket, which no user, root included, can open.)
    void failedOverwriteKeepsOldTarget()
    {
        const QString src = path("unreadable");
        const QString dst = path("dst.txt");
        QLocalServer socket;
        socket.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY2(socket.listen(src), qPrintable(socket.errorString()));
        QVERIFY(QFile::exists(src));
        QVERIFY(writeFile(dst, "old"));
        QVERIFY(!Utilities::copyFileToPath(src, dst, true));
        QCOMPARE(readFile(dst), QByteArray("old"));
        QCOMPARE(tree(m_tmp->path()), (QStringList{"dst.txt", "unreadable"}));
    }

    // A target folder that cannot take the copy (here: the copy cannot be
    // written in full, which stops root as well): the copy fails, the old file
    // stays and no partial copy is left beside it.
    void overwriteInReadOnlyFolderFails()
    {
        const QString src = path("src.bin");
        const QString dst = path("ro/dst.bin");
        QVERIFY(writeFile(src, QByteArray(256 * 1024, 'n')));
        QVERIFY(writeFile(dst, "old"));
        {
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.isActive());
            QVERIFY(!Utilities::copyFileToPath(src, dst, true));
        }
        QCOMPARE(readFile(dst), QByteArray("old"));
        QCOMPARE(tree(path("ro")), QStringList{"dst.bin"});
    }

    // A source that cannot be read as a file (here a folder, which fails for
    // any user) must not cost the old target.
    void unreadableSourceKeepsOldTarget_data()
    {
        // clang-format off
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("overwrite") << true;
        QTest::newRow("keep") << false;
        // clang-format on
    }

    void unreadableSourceKeepsOldTarget()
    {
        QFETCH(bool, overwrite);
        QVERIFY(writeFile(path("srcdir/inside.txt"), "x"));
        QVERIFY(writeFile(path("dst.txt"), "old"));
        QVERIFY(!Utilities::copyFileToPath(path("srcdir"), path("dst.txt"), overwrite));
        QCOMPARE(readFile(path("dst.txt")), QByteArray("old"));
        QCOMPARE(tree(m_tmp->path()), (QStringList{"dst.txt", "srcdir", "srcdir/inside.txt"}));
    }

    void overwriteOntoFolderFails()
    {
        const QString src = path("src.txt");
        QVERIFY(writeFile(src, "new"));
        QVERIFY(writeFile(path("dst/inside.txt"), "keep"));
        QVERIFY(!Utilities::copyFileToPath(src, path("dst"), true));
        QCOMPARE(readFile(path("dst/inside.txt")), QByteArray("keep"));
    }

    void overwriteKeepsSourcePermissions()
    {
        const QString src = path("tool.sh");
        const QString dst = path("copy.sh");
        QVERIFY(writeFile(src, "#!/bin/sh\n"));
        QVERIFY(writeFile(dst, "old"));
        QFile::setPermissions(src, QFile::permissions(src) | QFile::ExeOwner);
        QVERIFY(Utilities::copyFileToPath(src, dst, true));
        QVERIFY(QFileInfo(dst).isExecutable());
        QCOMPARE(readFile(dst), QByteArray("#!/bin/sh\n"));
    }

    void copyFolderToMissingTarget()
    {
        QVERIFY(writeFile(path("src/a.txt"), "a"));
        QVERIFY(writeFile(path("src/sub/b.txt"), "b"));
        QVERIFY(writeFile(path("src/sub/deeper/c.txt"), "c"));
        QVERIFY(writeFile(path("src/.hidden"), "h"));
        QVERIFY(writeFile(path("src/.hiddendir/d.txt"), "d"));
        QVERIFY(QDir().mkpath(path("src/empty")));

        QVERIFY(Utilities::copyDirectoryFiles(path("src"), path("x/y/dst"), false));
        QCOMPARE(tree(path("x/y/dst")), (QStringList{"a.txt", "empty", "sub", "sub/b.txt",
                                                     "sub/deeper", "sub/deeper/c.txt"}));
        QCOMPARE(readFile(path("x/y/dst/sub/deeper/c.txt")), QByteArray("c"));
    }

    void copyFolderOverExisting_data()
    {
        // clang-format off
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QByteArray>("expectedA");
        QTest::addColumn<QByteArray>("expectedNested");
        QTest::newRow("keep") << false << QByteArray("old a") << QByteArray("old n");
        QTest::newRow("overwrite") << true << QByteArray("new a") << QByteArray("new n");
        // clang-format on
    }

    void copyFolderOverExisting()
    {
        QFETCH(bool, overwrite);
        QFETCH(QByteArray, expectedA);
        QFETCH(QByteArray, expectedNested);
        QVERIFY(writeFile(path("src/a.txt"), "new a"));
        QVERIFY(writeFile(path("src/b.txt"), "new b"));
        QVERIFY(writeFile(path("src/sub/n.txt"), "new n"));
        QVERIFY(writeFile(path("dst/a.txt"), "old a"));
        QVERIFY(writeFile(path("dst/sub/n.txt"), "old n"));
        QVERIFY(writeFile(path("dst/only-here.txt"), "mine"));

        QVERIFY(Utilities::copyDirectoryFiles(path("src"), path("dst"), overwrite));
        QCOMPARE(readFile(path("dst/a.txt")), expectedA);
        QCOMPARE(readFile(path("dst/b.txt")), QByteArray("new b"));
        QCOMPARE(readFile(path("dst/sub/n.txt")), expectedNested);
        QCOMPARE(readFile(path("dst/only-here.txt")), QByteArray("mine"));
    }

    void copyFolderBadSource_data()
    {
        // clang-format off
        QTest::addColumn<bool>("isFile");
        QTest::newRow("missing") << false;
        QTest::newRow("a file") << true;
        // clang-format on
    }

    void copyFolderBadSource()
    {
        QFETCH(bool, isFile);
        if (isFile)
            QVERIFY(writeFile(path("src"), "file"));
        QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), true));
        QVERIFY(!QFileInfo::exists(path("dst")));
    }

    // A file that cannot be copied (here: it cannot be written in full, which
    // stops root as well) makes the whole copy report failure, and the copy
    // carries on with the entries after it.
    void copyFolderReportsFailedFile_data()
    {
        // clang-format off
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("new target") << false;
        QTest::newRow("overwrite") << true;
        // clang-format on
    }

    void copyFolderReportsFailedFile()
    {
        QFETCH(bool, overwrite);
        QVERIFY(writeFile(path("src/a.txt"), "a"));
        QVERIFY(writeFile(path("src/big.bin"), QByteArray(256 * 1024, 'b')));
        QVERIFY(writeFile(path("src/c.txt"), "c"));
        QVERIFY(writeFile(path("src/sub/d.txt"), "d"));
        {
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.isActive());
            QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), overwrite));
        }
        QCOMPARE(readFile(path("dst/a.txt")), QByteArray("a"));
        QCOMPARE(readFile(path("dst/c.txt")), QByteArray("c"));
        QCOMPARE(readFile(path("dst/sub/d.txt")), QByteArray("d"));
        QVERIFY(QFileInfo(path("dst/big.bin")).size() < 256 * 1024);
    }

    // A source file whose target name is taken by a folder, and a source
    // folder whose target name is taken by a file, cannot be copied; the
    // entries after them still are.
    void copyFolderReportsFileOntoFolder()
    {
        QVERIFY(writeFile(path("src/a"), "file"));
        QVERIFY(writeFile(path("src/b/inside.txt"), "b"));
        QVERIFY(writeFile(path("src/c.txt"), "c"));
        QVERIFY(writeFile(path("src/d/e.txt"), "e"));
        QVERIFY(writeFile(path("dst/a/inside.txt"), "keep"));
        QVERIFY(writeFile(path("dst/b"), "a file"));
        QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), true));
        QCOMPARE(readFile(path("dst/a/inside.txt")), QByteArray("keep"));
        QCOMPARE(readFile(path("dst/b")), QByteArray("a file"));
        QCOMPARE(readFile(path("dst/c.txt")), QByteArray("c"));
        QCOMPARE(readFile(path("dst/d/e.txt")), QByteArray("e"));
    }

    // Links in the source are never followed, not even one to the source
    // itself: each is left out with a log line and the copy reports that it is
    // incomplete. Everything else is copied.
    void copyFolderSkipsLinks_data()
    {
        // clang-format off
        QTest::addColumn<QString>("link");   // relative to the fixture
        QTest::addColumn<QString>("points"); // relative to the fixture
        QTest::newRow("to the source itself") << "src/loop" << "src";
        QTest::newRow("to a parent") << "src/sub/up" << ".";
        QTest::newRow("to a folder outside") << "src/outside" << "elsewhere";
        QTest::newRow("to a file outside") << "src/file.txt" << "elsewhere/precious.txt";
        QTest::newRow("dangling") << "src/dangling" << "nothing-here";
        // clang-format on
    }

    void copyFolderSkipsLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, points);
        QVERIFY(writeFile(path("src/a.txt"), "a"));
        QVERIFY(writeFile(path("src/sub/b.txt"), "b"));
        QVERIFY(writeFile(path("elsewhere/precious.txt"), "keep"));
        QVERIFY(QFile::link(path(points), path(link)));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not copying the link "));
        QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), true));
        QCOMPARE(tree(path("dst")), (QStringList{"a.txt", "sub", "sub/b.txt"}));
        QCOMPARE(readFile(path("elsewhere/precious.txt")), QByteArray("keep"));
    }

    // Links in the target are replaced, never written through: nothing outside
    // the target folder changes.
    void copyOverLinkReplacesTheLink_data()
    {
        // clang-format off
        QTest::addColumn<QString>("points"); // what dst.txt links to
        QTest::newRow("file outside") << "elsewhere/precious.txt";
        QTest::newRow("folder outside") << "elsewhere";
        QTest::newRow("dangling") << "elsewhere/not-yet.txt";
        // clang-format on
    }

    void copyOverLinkReplacesTheLink()
    {
        QFETCH(QString, points);
        QVERIFY(writeFile(path("src.txt"), "new"));
        QVERIFY(writeFile(path("elsewhere/precious.txt"), "keep"));
        QVERIFY(QDir().mkpath(path("target")));
        QVERIFY(QFile::link(path(points), path("target/dst.txt")));

        QVERIFY(Utilities::copyFileToPath(path("src.txt"), path("target/dst.txt"), true));
        QVERIFY(!QFileInfo(path("target/dst.txt")).isSymLink());
        QCOMPARE(readFile(path("target/dst.txt")), QByteArray("new"));
        QCOMPARE(tree(path("elsewhere")), QStringList{"precious.txt"});
        QCOMPARE(readFile(path("elsewhere/precious.txt")), QByteArray("keep"));
        QCOMPARE(tree(path("target")), QStringList{"dst.txt"});
    }

    // The same when a folder is copied: a file link in the target is replaced;
    // a folder link in the target is not copied into.
    void copyFolderOverLinksInTarget()
    {
        QVERIFY(writeFile(path("src/a.txt"), "new a"));
        QVERIFY(writeFile(path("src/sub/b.txt"), "new b"));
        QVERIFY(writeFile(path("src/z.txt"), "new z"));
        QVERIFY(writeFile(path("elsewhere/a.txt"), "keep"));
        QVERIFY(QDir().mkpath(path("dst")));
        QVERIFY(QFile::link(path("elsewhere/a.txt"), path("dst/a.txt")));
        QVERIFY(QFile::link(path("elsewhere"), path("dst/sub")));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Not copying into .*: it is a link"));
        QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), true));
        QVERIFY(!QFileInfo(path("dst/a.txt")).isSymLink());
        QCOMPARE(readFile(path("dst/a.txt")), QByteArray("new a"));
        QCOMPARE(readFile(path("dst/z.txt")), QByteArray("new z"));
        QCOMPARE(tree(path("elsewhere")), QStringList{"a.txt"});
        QCOMPARE(readFile(path("elsewhere/a.txt")), QByteArray("keep"));
    }

    void deleteDirRemovesFolderOnly()
    {
        QVERIFY(writeFile(path("parent/child/target/file.txt"), "x"));
        QVERIFY(writeFile(path("parent/child/target/.hidden"), "x"));
        QVERIFY(writeFile(path("parent/child/target/ro.txt"), "x"));
        QVERIFY(writeFile(path("parent/child/target/sub/.deep"), "x"));
        QFile::setPermissions(path("parent/child/target/ro.txt"), QFile::ReadOwner);

        Utilities::deleteDir(path("parent/child/target"));
        QVERIFY(!QFileInfo::exists(path("parent/child/target")));
        // The now empty parents stay.
        QVERIFY(QFileInfo(path("parent/child")).isDir());
        QVERIFY(QFileInfo(path("parent")).isDir());
    }

    void deleteDirDoesNotFollowLinks()
    {
        QVERIFY(writeFile(path("elsewhere/precious.txt"), "keep"));
        QVERIFY(writeFile(path("target/file.txt"), "x"));
        QVERIFY(QFile::link(path("elsewhere"), path("target/link-to-folder")));
        QVERIFY(QFile::link(path("elsewhere/precious.txt"), path("target/link-to-file")));

        Utilities::deleteDir(path("target"));
        QVERIFY(!QFileInfo::exists(path("target")));
        QCOMPARE(readFile(path("elsewhere/precious.txt")), QByteArray("keep"));
    }

    void deleteDirIgnoresEmptyAndMissing()
    {
        Utilities::deleteDir(QString());
        Utilities::deleteDir(path("missing"));
        QVERIFY(QFileInfo(m_tmp->path()).isDir());
    }

    void deleteFileOrFolder_data()
    {
        // clang-format off
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("gone");
        QTest::newRow("file") << "file" << true << true;
        QTest::newRow("folder") << "folder" << true << true;
        QTest::newRow("missing") << "missing" << false << true;
        QTest::newRow("empty text") << "" << false << false;
        // clang-format on
    }

    void deleteFileOrFolder()
    {
        QFETCH(QString, what);
        QFETCH(bool, result);
        QFETCH(bool, gone);
        QVERIFY(writeFile(path("file"), "x"));
        QVERIFY(writeFile(path("folder/sub/.h"), "x"));
        const QString target = what.isEmpty() ? QString() : path(what);
        QCOMPARE(Utilities::deleteFileOrFolder(target), result);
        if (!what.isEmpty())
            QCOMPARE(!QFileInfo::exists(target), gone);
        // Nothing else is touched.
        if (what != "file")
            QVERIFY(QFileInfo::exists(path("file")));
        if (what != "folder")
            QVERIFY(QFileInfo::exists(path("folder/sub/.h")));
    }

    void deleteFileOrFolderRemovesLinkOnly()
    {
        QVERIFY(writeFile(path("elsewhere/precious.txt"), "keep"));
        QVERIFY(QFile::link(path("elsewhere"), path("link")));
        QVERIFY(Utilities::deleteFileOrFolder(path("link")));
        QVERIFY(!QFileInfo(path("link")).isSymLink());
        QCOMPARE(readFile(path("elsewhere/precious.txt")), QByteArray("keep"));

        QVERIFY(QFile::link(path("elsewhere"), path("link2")));
        QVERIFY(Utilities::deleteFolder(path("link2")));
        QCOMPARE(readFile(path("elsewhere/precious.txt")), QByteArray("keep"));
    }

    void deleteFileAndFolderKinds_data()
    {
        // clang-format off
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("fileResult");
        QTest::addColumn<bool>("folderResult");
        QTest::newRow("file") << "file" << true << false;
        QTest::newRow("folder") << "folder" << false << true;
        QTest::newRow("missing") << "missing" << false << false;
        QTest::newRow("empty") << "" << false << false;
        // clang-format on
    }

    void deleteFileAndFolderKinds()
    {
        QFETCH(QString, what);
        QFETCH(bool, fileResult);
        QFETCH(bool, folderResult);
        QVERIFY(writeFile(path("file"), "x"));
        QVERIFY(writeFile(path("folder/x"), "x"));
        const QString target = what.isEmpty() ? QString() : path(what);
        QCOMPARE(Utilities::deleteFile(target), fileResult);
        // deleteFile never removes a folder.
        QVERIFY(QFileInfo(path("folder/x")).isFile());
        QCOMPARE(QFileInfo::exists(path("file")), what != "file");
        QVERIFY(writeFile(path("file"), "x"));
        QCOMPARE(Utilities::deleteFolder(target), folderResult);
        // deleteFolder never removes a file.
        QVERIFY(QFileInfo(path("file")).isFile());
        QCOMPARE(QFileInfo::exists(path("folder")), what != "folder");
    }

    // Deleting never changes anything outside what it deletes: a folder that
    // cannot be emptied (its entries cannot be unlinked) keeps a link and a
    // second name of a file outside, and neither outside file changes its
    // permissions. Everything removable is removed; the result is false.
    void deletionChangesNothingOutside_data()
    {
        // clang-format off
        QTest::addColumn<QString>("how");
        QTest::newRow("deleteFileOrFolder") << "deleteFileOrFolder";
        QTest::newRow("deleteFolder") << "deleteFolder";
        QTest::newRow("deleteDir") << "deleteDir";
        // clang-format on
    }

    void deletionChangesNothingOutside()
    {
        QFETCH(QString, how);
        // Outside the private HOME, so that an unprivileged child can reach it.
        QTemporaryDir fixture(QDir::tempPath() + "/corvalinth-delete-XXXXXX");
        QVERIFY(fixture.isValid());
        const QString data = fixture.filePath("data");
        const QString precious = fixture.filePath("outside/precious.txt");
        const QString shared = fixture.filePath("outside/shared.txt");
        QVERIFY(writeFile(precious, "keep"));
        QVERIFY(writeFile(shared, "keep"));
        QVERIFY(writeFile(data + "/a.txt", "x"));
        QVERIFY(writeFile(data + "/locked/ro.txt", "x"));
        QVERIFY(writeFile(data + "/z/z.txt", "x"));
        QVERIFY(QFile::link(precious, data + "/locked/link"));
        QVERIFY(::link(QFile::encodeName(shared).constData(),
                       QFile::encodeName(data + "/locked/hard").constData()) == 0);
        QVERIFY(setMode(precious, 0444));
        QVERIFY(setMode(shared, 0444));
        QVERIFY(setMode(data + "/locked/ro.txt", 0444));
        QVERIFY(setMode(data + "/locked", 0555));
        QVERIFY(setMode(fixture.path(), 0755));
        QVERIFY(handToUnprivileged(fixture.path()));

        const std::optional<bool> result = runUnprivileged([&] {
            if (how == "deleteFileOrFolder")
                return Utilities::deleteFileOrFolder(data);
            if (how == "deleteFolder")
                return Utilities::deleteFolder(data);
            Utilities::deleteDir(data);
            return !QFileInfo::exists(data);
        });
        QVERIFY(setMode(data + "/locked", 0755));

        QVERIFY(result.has_value());
        QVERIFY(!*result);
        QCOMPARE(modeOf(precious), mode_t(0444));
        QCOMPARE(modeOf(shared), mode_t(0444));
        QCOMPARE(readFile(precious), QByteArray("keep"));
        QCOMPARE(readFile(shared), QByteArray("keep"));
        QCOMPARE(modeOf(data + "/locked/ro.txt"), mode_t(0444));
        QCOMPARE(tree(data),
                 (QStringList{"locked", "locked/hard", "locked/link", "locked/ro.txt"}));
    }

    void judgeDir()
    {
        QVERIFY(QDir().mkpath(path("empty")));
        QVERIFY(!Utilities::judgeDir(QDir(path("empty"))));
        QVERIFY(writeFile(path("hidden/.only"), "x"));
        QVERIFY(Utilities::judgeDir(QDir(path("hidden"))));
        QVERIFY(QDir().mkpath(path("withdir/sub")));
        QVERIFY(Utilities::judgeDir(QDir(path("withdir"))));
        QVERIFY(!Utilities::judgeDir(QDir(path("missing"))));
    }
};

CORVALINTH_TEST_MAIN(TestFileHelpers)
#include "tst_filehelpers.moc"
