#include "testmain.h"
#include "utilities/utilities.h"

#include <QStandardPaths>
#include <QTemporaryDir>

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
    void failedOverwriteKeepsOldTarget()
    {
        if (geteuid() == 0)
            QSKIP("root reads files regardless of their permissions");
        const QString src = path("unreadable.txt");
        const QString dst = path("dst.txt");
        QVERIFY(writeFile(src, "new"));
        QVERIFY(writeFile(dst, "old"));
        QFile::setPermissions(src, QFile::WriteOwner);
        QVERIFY(!Utilities::copyFileToPath(src, dst, true));
        QCOMPARE(readFile(dst), QByteArray("old"));
    }

    // A target folder that cannot be written: the copy fails and the old file stays.
    void overwriteInReadOnlyFolderFails()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString src = path("src.txt");
        const QString dst = path("ro/dst.txt");
        QVERIFY(writeFile(src, "new"));
        QVERIFY(writeFile(dst, "old"));
        QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!Utilities::copyFileToPath(src, dst, true));
        QCOMPARE(readFile(dst), QByteArray("old"));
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

    // A file that cannot be copied makes the whole copy report failure.
    void copyFolderReportsFailedFile()
    {
        if (geteuid() == 0)
            QSKIP("root reads files regardless of their permissions");
        QVERIFY(writeFile(path("src/a.txt"), "a"));
        QVERIFY(writeFile(path("src/locked.txt"), "secret"));
        QFile::setPermissions(path("src/locked.txt"), QFile::WriteOwner);
        QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), true));
    }

    // A source file whose target name is taken by a folder cannot be copied.
    void copyFolderReportsFileOntoFolder()
    {
        QVERIFY(writeFile(path("src/a"), "file"));
        QVERIFY(writeFile(path("dst/a/inside.txt"), "keep"));
        QVERIFY(!Utilities::copyDirectoryFiles(path("src"), path("dst"), true));
        QCOMPARE(readFile(path("dst/a/inside.txt")), QByteArray("keep"));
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
        QVERIFY(writeFile(path("file"), "x"));
        QCOMPARE(Utilities::deleteFolder(target), folderResult);
        // deleteFile never removes a folder.
        if (what == "folder")
            QVERIFY(!QFileInfo::exists(path("folder")));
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
