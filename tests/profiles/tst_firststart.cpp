#include "packagefixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ProfileFixture;
using namespace PackageFixture;

namespace {

// The application as built, started on this test's temporary HOME (the
// environment is inherited), with nothing reaching the desktop. With a crash
// point it runs until it ends itself there as a kill -9 would (true when it
// did); without, until its profiles are ready, then it is ended.
bool startOnce(QString *output, const QString &crashPoint, bool *handedOver)
{
    const QString program = TestEnv::binaryDir() + QStringLiteral("/bin/Corvalinth");
    if (!QFileInfo(program).isExecutable()) {
        qWarning() << "No application at" << program;
        return false;
    }
    // A temporary folder of its own keeps the single-instance guard of this
    // copy apart from copies other tests start at the same time.
    QTemporaryDir tmp;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVALINTH_PLATFORM"), QStringLiteral("record"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    if (!crashPoint.isEmpty())
        environment.insert(QStringLiteral("CORVALINTH_CRASH_AT"), crashPoint);
    // The application writes its messages to its log file, not to the console.
    // What each run's log held before this start is not this start's; the
    // start may remove the logs of older runs meanwhile.
    const QDir logs(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                    QStringLiteral("/logs"));
    const QStringList logNames = {QStringLiteral("log-*.txt")};
    QHash<QString, qint64> before;
    for (const QString &name : logs.entryList(logNames, QDir::Files))
        before.insert(name, QFileInfo(logs.filePath(name)).size());
    const auto logText = [&logs, &logNames, &before] {
        QByteArray text;
        for (const QString &name : logs.entryList(logNames, QDir::Files, QDir::Name))
            text += TestEnv::readFile(logs.filePath(name)).mid(before.value(name, 0));
        return text;
    };
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
    if (!process.waitForStarted(30000))
        return false;
    QByteArray seen;
    const bool ready = QTest::qWaitFor(
        [&] {
            seen = logText();
            return (crashPoint.isEmpty() && seen.contains("Profiles ready:")) ||
                   process.state() == QProcess::NotRunning;
        },
        120000);
    const bool crashed =
        process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::CrashExit;
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(30000);
    }
    const QByteArray logged = logText();
    seen = logged + process.readAll();
    *output = QString::fromUtf8(seen);
    // Ended by itself, successfully, before writing a line: it took itself
    // for a second launch and handed over (a start meant to crash too).
    *handedOver = logged.isEmpty() && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0 && seen.contains("Already running");
    if (!crashPoint.isEmpty())
        return crashed;
    return ready && seen.contains("Profiles ready:");
}

// The single-instance guard's key comes from a file in the temporary folder
// (its inode number), so copies that other tests start at the same time in
// folders of their own can meet on one key, rarely; one user's copies all share
// one folder and one key. A copy that handed over to such a stranger is started
// once more.
bool startApplication(QString *output, const QString &crashPoint = QString())
{
    bool handedOver = false;
    const bool started = startOnce(output, crashPoint, &handedOver);
    if (!handedOver)
        return started;
    qWarning() << "the application handed over to another test's copy; started once more";
    return startOnce(output, crashPoint, &handedOver);
}

// Manifests below the profiles root that are no JSON object.
QStringList unreadableManifests()
{
    QStringList bad;
    QDirIterator it(root(), {QStringLiteral("manifest.json")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QJsonDocument::fromJson(TestEnv::readFile(path)).isObject())
            bad.append(path);
    }
    return bad;
}

// The display names of the main profiles on disk, sorted.
QStringList namesOnDisk()
{
    QStringList names;
    for (const QString &folder : mainFolders())
        names.append(readJson(manifestOf(root() + "/" + folder)).value("Name").toString());
    names.sort();
    return names;
}

} // namespace

// The build's own default profiles, installed by the application itself on
// its first start, and only then.
class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetStore(); }
    void cleanupTestCase() { ZRProfileManager::release(); }

    void installsTheDefaultProfilesOnce_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("English") << 1 << QStringList{"Favorite Web", "Music Console", "Touchbar"};
        QTest::newRow("Chinese") << 0
                                 << QStringList{"Touchbar", QString::fromUtf8("常用网站"),
                                                QString::fromUtf8("音乐控制台")};
    }
    void installsTheDefaultProfilesOnce()
    {
        QFETCH(int, language);
        QFETCH(QStringList, names);
        Utilities::saveLanguage(language);
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));

        QString output;
        QVERIFY2(startApplication(&output), qPrintable(output));
        QVERIFY(Utilities::isCopyDefaultProfile());
        QCOMPARE(namesOnDisk(), names);
        for (const QString &folder : mainFolders()) {
            const QJsonObject manifest = readJson(manifestOf(root() + "/" + folder));
            QCOMPARE(manifest.value("DeviceUUID").toString(), QStringLiteral("Q3"));
            QCOMPARE(manifest.value("AppIdentifier").toString(), QString());
            QVERIFY(QFileInfo(root() + "/" + folder + "/Images").isDir());
        }
        const QStringList files = filesBelow(root());
        QVERIFY(!files.filter(QRegularExpression("\\.zip$")).size());

        QVERIFY2(startApplication(&output), qPrintable(output));
        QCOMPARE(namesOnDisk(), names);
        QCOMPARE(filesBelow(root()), files);
    }

    // The program killed at chosen points of the install, one after the
    // other on the same data (each start goes on from what the last left),
    // then started to the end: every default scene once, every manifest
    // readable, nothing half-made left behind.
    void killedDuringTheInstall_data()
    {
        QTest::addColumn<QStringList>("points");
        QTest::newRow("first package") << QStringList{"default-noted:1", "default-unpacked:1",
                                                      "import-readied:1", "import-moved:1"};
        QTest::newRow("later packages and the end") << QStringList{
            "default-installed:1", "import-moved:1", "default-unpacked:1", "default-flag-set:1"};
    }
    void killedDuringTheInstall()
    {
        QFETCH(QStringList, points);
        Utilities::saveLanguage(1);
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));
        QString output;
        for (const QString &point : std::as_const(points))
            QVERIFY2(startApplication(&output, point), qPrintable(point + "\n" + output));
        QVERIFY2(startApplication(&output), qPrintable(output));
        QVERIFY(Utilities::isCopyDefaultProfile());
        QCOMPARE(namesOnDisk(), QStringList({"Favorite Web", "Music Console", "Touchbar"}));
        QCOMPARE(unreadableManifests(), QStringList());
        const QDir data(QFileInfo(root()).path());
        QCOMPARE(data.entryList({"profiles*"}, QDir::Dirs | QDir::Hidden), QStringList{"profiles"});
        QCOMPARE(QDir(root()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 3);
        const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        QVERIFY(!settings.contains("DefaultProfileCopyState/installedPackages"));
    }
};

CORVALINTH_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
