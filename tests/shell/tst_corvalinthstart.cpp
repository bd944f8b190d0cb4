#include "testmain.h"
#include "sqlite3cli.h"
#include "corvalinth/corvalinth.h"
#include "utilities/utilities.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QStringList kFolders = {"audio",   "config",   "icons",      "images", "logs",
                              "plugins", "profiles", "storecache", "update"};

QString dataLocation(const QString &home)
{
    return home + "/.local/share/Vostrel/Corvalinth";
}

QString settingsFile(const QString &home)
{
    return dataLocation(home) + "/config/CorvalinthConfig.plist";
}

QString databaseFile(const QString &home)
{
    return dataLocation(home) + "/config/DataCache.db";
}

// Table names with their columns ("name(column type)"), sorted.
QStringList schema(const QString &database)
{
    QStringList result;
    for (const QString &table : sqlite3Lines(
             database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        QString quoted = table;
        quoted.replace('"', "\"\"");
        QStringList columns;
        for (const QString &line :
             sqlite3Lines(database, QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
            columns << line.section('|', 1, 2).replace('|', ' ');
        result << table + '(' + columns.join(", ") + ')';
    }
    return result;
}

QStringList presentFolders(const QString &home)
{
    return QDir(dataLocation(home)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

using TestEnv::readFile;
using TestEnv::writeFile;

// Starts the program with home as its HOME (and nothing else of this
// process's data folders), waits until its start-up check has made the cache
// database's tables, and ends it. Returns what it logged; maps, when given,
// receives the libraries it had mapped by then (its /proc maps).
QString runProgram(const QString &program, const QString &home, int tables,
                   const QString &locale = QStringLiteral("en_US.UTF-8"),
                   QByteArray *maps = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char *name : {"LC_ALL", "LANG", "LANGUAGE"})
        env.insert(name, locale);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return "<did not start>";
    QElapsedTimer timer;
    timer.start();
    // The folders come before the tables, so the tables mark the end of the
    // check. Later parts of the start may add tables of their own between two
    // looks, so at least that many.
    while (timer.elapsed() < 20000 && process.state() == QProcess::Running) {
        const QStringList count =
            QFileInfo::exists(databaseFile(home))
                ? sqlite3Lines(databaseFile(home),
                               "SELECT count(*) FROM sqlite_master WHERE type = 'table'")
                : QStringList();
        if (count.size() == 1 && count.first().toInt() >= tables) {
            QTest::qWait(300); // let the rest of the start finish
            break;
        }
        QTest::qWait(100);
    }
    const bool stillRunning = process.state() == QProcess::Running;
    if (maps && stillRunning) {
        QFile file(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        if (file.open(QIODevice::ReadOnly))
            *maps = file.readAll();
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    QString log = QString::fromUtf8(process.readAll());
    if (!stillRunning)
        log += "\n<ended by itself>";
    return log;
}

QString program()
{
    return TestEnv::binaryDir() + "/bin/Corvalinth";
}

} // namespace

// Runs the program itself as a child process with a temporary HOME, and
// checks what its start leaves on disk with QDir and the sqlite3 tool.
class TestCorvalinthStart : public QObject
{
    Q_OBJECT

private slots:
    void firstStart_data()
    {
        // clang-format off
        QTest::addColumn<QString>("device");    // stored before the start; empty: nothing stored
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("language"); // index stored on the first start
        QTest::newRow("fresh home") << "" << QStringList{"UnknownDevice(Profile TEXT)", "gorlax(Device TEXT)"}
                                    << "en_US.UTF-8" << 1;
        QTest::newRow("model with brackets")
            << "Corvalinth[K15V2]" << QStringList{"Corvalinth[K15V2](Profile TEXT)", "gorlax(Device TEXT)"}
            << "fr_FR.UTF-8" << 6;
        QTest::newRow("stored device is not a model")
            << "Q3\" (x); DROP TABLE \"gorlax\"; --" << QStringList{"gorlax(Device TEXT)"} << "zh_CN.UTF-8" << 0;
        // clang-format on
    }

    void firstStart()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, tables);
        QFETCH(QString, locale);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (!device.isEmpty()) {
            QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
            settings.setValue("CorvalinthCurrentDevice/Device", device);
        }

        const QString log = runProgram(program(), home.path(), tables.size(), locale);
        QVERIFY2(!log.contains("<"), qPrintable(log));
        QVERIFY2(QFileInfo(settingsFile(home.path())).isFile(), qPrintable(log));
        // The start-up check's tables; the device panel, built next, may add
        // the profile table of the device it shows, and the OBS panel its
        // connection table (and nothing else).
        const QStringList present = schema(databaseFile(home.path()));
        for (const QString &table : tables)
            QVERIFY2(present.contains(table), qPrintable(present.join(", ")));
        for (const QString &table : present)
            QVERIFY2(tables.contains(table) || table.endsWith("(Profile TEXT)") ||
                         table.startsWith("OBSServerInfo("),
                     qPrintable(table));
        QCOMPARE(presentFolders(home.path()), kFolders);
        // The language was resolved and stored on the way.
        QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
        QTEST(settings.value("CorvalinthLanguage/language", -1).toInt(), "language");
        // Nothing else of the program lands in the data location.
        QCOMPARE(QDir(dataLocation(home.path())).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A start maps no sound system: Qt Multimedia (with the sound server's
    // client) comes with the first sound, in the sound module.
    void startLoadsNoSoundSystem()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QByteArray maps;
        const QString log =
            runProgram(program(), home.path(), 2, QStringLiteral("en_US.UTF-8"), &maps);
        QVERIFY2(!log.contains("<"), qPrintable(log));
        QVERIFY(maps.contains("libQt6Widgets"));
        QVERIFY(!maps.contains("libQt6Multimedia"));
        QVERIFY(!maps.contains("libcorvalinth_sound"));
        QVERIFY(!maps.contains("libpulse"));
    }

    void resetDeletesDataAndKeepsLanguageAndDevice()
    {
        QTemporaryDir home;
        const QString data = dataLocation(home.path());
        QVERIFY(writeFile(data + "/plugins/old.sdPlugin/manifest.json", "{}"));
        QVERIFY(writeFile(data + "/storecache/StoreCache.json", R"({"plugins":[]})"));
        QVERIFY(writeFile(data + "/profiles/p.sdProfile/manifest.json", "{}"));
        QVERIFY(QDir().mkpath(data + "/config"));
        QCOMPARE(sqlite3Lines(data + "/config/DataCache.db", "CREATE TABLE \"Old\" (x TEXT);"),
                 QStringList());
        {
            QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
            settings.setValue("ResetDataState/resetData", true);
            settings.setValue("CorvalinthLanguage/language", 6);
            settings.setValue("CorvalinthCurrentDevice/Device", "Q3");
            settings.setValue("RotationAngle/angle", 90);
        }

        const QString log = runProgram(program(), home.path(), 2);
        QVERIFY2(!log.contains("<"), qPrintable(log));
        QCOMPARE(schema(databaseFile(home.path())),
                 QStringList({"OBSServerInfo(ServerHost TEXT, ServerPort INTEGER, ServerPassword "
                              "TEXT, ConnectionAvailable INTEGER)",
                              "Q3(Profile TEXT)", "gorlax(Device TEXT)"}));
        QCOMPARE(presentFolders(home.path()), kFolders);
        QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
        for (const char *folder : {"plugins", "storecache"})
            QVERIFY2(QDir(data + "/" + folder).isEmpty(), folder);
        // The old profile is gone; the start after a reset is a first start, so
        // the build's default profiles (English, for language 6) are there anew.
        QVERIFY(!QFileInfo::exists(data + "/profiles/p.sdProfile"));
        QStringList profileNames;
        const QDir profiles(data + "/profiles");
        for (const QString &folder : profiles.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QFile manifest(profiles.filePath(folder + "/manifest.json"));
            QVERIFY2(manifest.open(QIODevice::ReadOnly), qPrintable(folder));
            profileNames.append(
                QJsonDocument::fromJson(manifest.readAll()).object().value("Name").toString());
        }
        profileNames.sort();
        QCOMPARE(profileNames, QStringList({"Favorite Web", "Music Console", "Touchbar"}));
        QVERIFY(settings.value("DefaultProfileCopyState/copyState").toBool());
        QCOMPARE(settings.value("CorvalinthLanguage/language").toInt(), 6);
        QCOMPARE(settings.value("CorvalinthCurrentDevice/Device").toString(), QStringLiteral("Q3"));
        QVERIFY(!settings.value("ResetDataState/resetData").toBool());
        QVERIFY(!settings.contains("RotationAngle/angle"));
    }

    // What store downloads left when the application ended goes at the next
    // start, before the store window is ever opened.
    void startRemovesUnfinishedStoreDownloads()
    {
        QTemporaryDir home;
        const QString data = dataLocation(home.path());
        QVERIFY(writeFile(data + "/plugins/.store-0a1b/unpacked/t.sdPlugin/manifest.json", "{}"));
        QVERIFY(writeFile(data + "/icons/.store-2c3d/p.sdIconPack.zip", "part"));
        QVERIFY(QDir().mkpath(data + "/audio/.store-4e5f"));
        QVERIFY(writeFile(data + "/plugins/kept.sdPlugin/manifest.json", "{}"));
        const QString log = runProgram(program(), home.path(), 2);
        QVERIFY2(!log.contains("<"), qPrintable(log));
        for (const char *folder : {"plugins", "icons", "audio"})
            QCOMPARE(QDir(data + "/" + folder)
                         .entryList({".store-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        QVERIFY(QFileInfo::exists(data + "/plugins/kept.sdPlugin/manifest.json"));
    }

    // A data location that is a link (to the user's home, say) is never
    // emptied by a reset: only the application's own folder is deleted.
    void resetLeavesLinkedDataLocationAlone()
    {
        QTemporaryDir home;
        QTemporaryDir elsewhere;
        const QString data = dataLocation(home.path());
        QVERIFY(QDir().mkpath(QFileInfo(data).absolutePath()));
        QVERIFY(QFile::link(elsewhere.path(), data));
        QVERIFY(writeFile(elsewhere.path() + "/precious.txt", "keep me"));
        {
            QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
            settings.setValue("ResetDataState/resetData", true);
            settings.setValue("CorvalinthCurrentDevice/Device", "Q3");
        }
        const QString log = runProgram(program(), home.path(), 2);
        QVERIFY2(!log.contains("<"), qPrintable(log));
        QCOMPARE(readFile(elsewhere.path() + "/precious.txt"), QByteArray("keep me"));
        QVERIFY(QFileInfo(data).isSymLink());
    }

    // A copy of the program with a Resources folder of its own beside it, so
    // that the default plugins can be given.
    void defaultPlugins_data()
    {
        // clang-format off
        QTest::addColumn<bool>("alreadyCopied");
        QTest::addColumn<bool>("existingCache");
        QTest::newRow("first start, no cache") << false << false;
        QTest::newRow("first start, cache exists") << false << true;
        QTest::newRow("default profiles already copied") << true << false;
        // clang-format on
    }

    void defaultPlugins()
    {
        QFETCH(bool, alreadyCopied);
        QFETCH(bool, existingCache);
        QTemporaryDir bundle;
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(bundle.filePath("bin")));
        QVERIFY(QFile::copy(program(), bundle.filePath("bin/Corvalinth")));
        const QString defaultData = bundle.filePath("Resources/defaultData");
        QVERIFY(writeFile(defaultData + "/defaultPlugins/clock.sdPlugin/manifest.json",
                          R"({"Name":"Clock"})"));
        const QByteArray defaultCache =
            R"({"plugins": [{"title": "Clock", "fileName": "clock.sdPlugin", "localFile": "", "serverFile": "", "device": ["Q3"]}]})";
        QVERIFY(writeFile(defaultData + "/defaultPluginsCache.json", defaultCache));

        const QString data = dataLocation(home.path());
        if (existingCache)
            QVERIFY(writeFile(
                data + "/storecache/StoreCache.json",
                R"({"plugins":[{"title":"Clock","fileName":"clock.sdPlugin","device":["TR270"]}],"icons":[]})"));
        if (alreadyCopied) {
            QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
            settings.setValue("DefaultProfileCopyState/copyState", true);
        }

        const QString log = runProgram(bundle.filePath("bin/Corvalinth"), home.path(), 2);
        QVERIFY2(!log.contains("<"), qPrintable(log));
        const QString copied = data + "/plugins/clock.sdPlugin/manifest.json";
        const QByteArray cache = readFile(data + "/storecache/StoreCache.json");
        if (alreadyCopied) {
            QVERIFY(!QFile::exists(copied));
            QCOMPARE(cache, QByteArray("<missing>"));
        } else if (existingCache) {
            QCOMPARE(readFile(copied), QByteArray(R"({"Name":"Clock"})"));
            QCOMPARE(
                QJsonDocument::fromJson(cache).object(),
                QJsonDocument::fromJson(R"({"plugins":[{"title":"Clock","fileName":"clock.sdPlugin",
                                                            "device":["TR270","Q3"]}],"icons":[]})")
                    .object());
        } else {
            QCOMPARE(readFile(copied), QByteArray(R"({"Name":"Clock"})"));
            QCOMPARE(cache, defaultCache);
        }
    }

    // The settings dialog's reset: the flag is stored, the event loop ends
    // with 0 and a restart is due.
    void resetRequest()
    {
        Corvalinth window;
        QVERIFY(!window.needsRestart());
        QVERIFY(!Utilities::isResetData());
        QTimer::singleShot(0, &window, &Corvalinth::onResetApplicationData);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(Utilities::isResetData());
        QVERIFY(window.needsRestart());
        window.setNeedRestart(false); // this is the test program: do not start it again
        Utilities::updateResetDataState(false);
    }
};

CORVALINTH_TEST_MAIN(TestCorvalinthStart)
#include "tst_corvalinthstart.moc"
