// Cost of the scene panels with 100 scenes (rebuilding the device panel's
// buttons and the editor's list, display order in the cache database
// included), of one check of the front-application monitor against 100
// watched scenes, and the time from a change of the program in front to the
// monitor's switch signal with its real 1000 ms timer.

#include "frontapplicationmonitor/monitordisplayfrontapplicationtool.h"
#include "language/languageutilities.h"
#include "platform/platformfixture.h"
#include "platform/recordingplatform.h"
#include "qtsqlite/qtsqlite.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrprofilewidgets/zrprofileeditor.h"
#include "zrprofilewidgets/zrprofilelistwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

const QString kDevice = QStringLiteral("Corvalinth[K15V2]");
const int kScenes = 100;

// Resolved from HOME on each call, so nothing may call it before main() has pointed HOME at the
// temporary folder.
QString fixturePath()
{
    return QDir::homePath() + QStringLiteral("/platform-fixture.json");
}

// QSaveFile writes to a temporary file and renames it on commit, so whoever reads the fixture
// meets the old program or the new one, never half a JSON text.
void putInFront(const QString &program)
{
    QSaveFile file(fixturePath());
    if (!file.open(QIODevice::WriteOnly))
        qFatal("fixture not writable");
    file.write(QJsonDocument(QJsonObject{{"frontApplication", program}}).toJson());
    if (!file.commit())
        qFatal("fixture not written");
}

// The file has to exist before the return, because canonicalFilePath() gives an empty string for a
// missing one. Asking twice for the same name gives the same path and leaves the script as it is.
QString program(const QString &name)
{
    const QString path = QDir::homePath() + QStringLiteral("/programs/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\n");
    return QFileInfo(path).canonicalFilePath();
}

// The scenes of the device, made through the store once; every scene bound
// to a program of its own.
QList<ProfileInformation> makeScenes()
{
    // Kept for the whole run: the first call fills the store, later calls hand out the same list,
    // so the tests can ask for scenes without creating more.
    static QList<ProfileInformation> made;
    if (!made.isEmpty())
        return made;
    Utilities::saveCurrentDevice(kDevice);
    QtSQLite db;
    // SQLite takes no bound parameter for a table name, so the name goes into the statement text
    // and has to be quoted.
    std::ignore = db.executeSqlCmdBySetup(
        Utilities::getDataCacheFilePath(),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Device\" TEXT)")
            .arg(QtSQLite::quoteIdentifier(ZRCoreConfiguration::getSoftwareUUID())));
    std::ignore = Utilities::ensureDisplayProfileTable(kDevice);
    ZRProfileManager *store = ZRProfileManager::instance();
    for (int i = 0; i < kScenes; ++i) {
        const ProfileData profile = store->createProfile(kDevice);
        if (i == 0)
            Utilities::saveDeviceConfig(kDevice, profile.FolderName, profile.FolderPath);
        // The entry is a copy, so the identifier set on it reaches the store only through
        // saveProfileAppIdentifier(). Scene 7, for example, is bound to programs/app7. A new
        // profile missing from this list would leave the result short, which initTestCase()
        // notices by its count.
        for (ProfileInformation entry : store->getManifestProfileNameList().value(kDevice)) {
            if (entry.FolderName == profile.FolderName) {
                entry.AppIdentifier = program(QStringLiteral("app%1").arg(i));
                std::ignore = store->saveProfileAppIdentifier(entry);
                made.append(entry);
            }
        }
    }
    return made;
}

} // namespace

// Qt Test runs the slots in the order declared, between initTestCase() and cleanupTestCase(). They
// share the scenes in the store and the one platform object, which reads as installed for the
// whole run.
class BenchProfileWidgets : public QObject
{
    Q_OBJECT

    RecordingPlatform m_platform;

private slots:
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
        qputenv(PlatformFixture::EnvironmentVariable, QFile::encodeName(fixturePath()));
        Platform::setInstance(&m_platform);
        // Makes the scenes here, so that no benchmark pays for creating them.
        QCOMPARE(makeScenes().size(), kScenes);
    }
    void cleanupTestCase()
    {
        // The monitor is released while a platform is still installed; the pointer to m_platform
        // is then withdrawn before this object, which owns it, is destroyed.
        MonitorDisplayFrontApplicationTool::release();
        Platform::setInstance(nullptr);
        ZRProfileManager::release();
    }

    void devicePanelRebuild100()
    {
        ZRDeviceProfileManageWidget panel;
        // The panel lists the scenes as soon as it is constructed, so the loop below times
        // rebuilding a full panel, not a first fill.
        QCOMPARE(panel.getProfileInformationList().size(), kScenes);
        QBENCHMARK
        {
            panel.initProfileWidgetDisplay(kDevice);
            // The old buttons go on the next turn of the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCOMPARE(panel.getProfileInformationList().size(), kScenes);
    }

    void editorRebuild100()
    {
        ZRProfileEditor editor;
        QBENCHMARK
        {
            editor.initProfileListWidget(kDevice);
        }
        // Also shows that a rebuild replaces the rows: were they appended, three passes would
        // leave 300.
        QCOMPARE(editor.listWidget()->count(), kScenes);
    }

    void monitorCheck100()
    {
        MonitorDisplayFrontApplicationTool *monitor =
            MonitorDisplayFrontApplicationTool::instance();
        monitor->setMonitorApplication(makeScenes());
        monitor->updateAppVisibleState(false);
        putInFront(makeScenes().last().AppIdentifier); // the last entry: a whole scan
        int switched = 0;
        // The lambda counts in a local variable, so the signal must not fire once this function
        // has returned.
        connect(monitor, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront,
                this, [&switched] { ++switched; });
        QBENCHMARK
        {
            QString last; // a new program in front each time
            std::ignore = monitor->checkFrontApplication(last);
        }
        // QBENCHMARK picks the number of passes itself, so only a lower bound can be checked.
        QVERIFY(switched > 0);
        monitor->setMonitorApplication({});
    }

    void frontChangeToSwitchSignal()
    {
        // Starts from a new monitor instead of the one monitorCheck100() connected its counter to.
        MonitorDisplayFrontApplicationTool::release();
        MonitorDisplayFrontApplicationTool *monitor =
            MonitorDisplayFrontApplicationTool::instance();
        monitor->setMonitorApplication(makeScenes());
        monitor->updateAppVisibleState(false);
        // No scene is bound to this program. The one signal it causes is awaited below before the
        // rounds start, so it cannot be taken for the answer to the first change.
        putInFront(program(QStringLiteral("unbound")));
        int signals_ = 0;
        connect(monitor, &MonitorDisplayFrontApplicationTool::sigTargetApplicationDisplayFront,
                this, [&signals_] { ++signals_; });
        connect(monitor, &MonitorDisplayFrontApplicationTool::sigSwitchToDefaultScene, this,
                [&signals_] { ++signals_; });
        monitor->startThread();
        QTRY_COMPARE_WITH_TIMEOUT(signals_, 1, 5000);

        // Holds only the time from the written fixture to the signal. The figure QBENCHMARK prints
        // itself also contains the random wait of 0 to 999 ms and the file write.
        QList<qint64> delays;
        // Neighbouring rounds name different scenes, so each round is a real change of program;
        // round 100 starts again at app0.
        int round = 0;
        QBENCHMARK
        {
            // The change lands at a random point of the timer's period.
            QTest::qWait(QRandomGenerator::global()->bounded(1000));
            const int before = signals_;
            putInFront(makeScenes().at(round++ % kScenes).AppIdentifier);
            QElapsedTimer clock;
            clock.start();
            QTRY_VERIFY_WITH_TIMEOUT(signals_ > before, 5000);
            delays.append(clock.elapsed());
        }
        // Sorted so that the first and last entries are the minimum and maximum. The mean is a
        // whole number: 400 and 501 ms give 450.
        std::sort(delays.begin(), delays.end());
        qint64 sum = 0;
        for (qint64 delay : std::as_const(delays))
            sum += delay;
        qInfo().noquote() << QStringLiteral("front change to switch signal over %1 changes: "
                                            "min %2 ms, mean %3 ms, max %4 ms")
                                 .arg(delays.size())
                                 .arg(delays.first())
                                 .arg(sum / delays.size())
                                 .arg(delays.last());
        MonitorDisplayFrontApplicationTool::release();
    }
};

int main(int argc, char **argv)
{
    // Declared first and so destroyed last, after the application and the test object that use the
    // folder. The variables are set before anything asks for a path, which keeps settings, data
    // and cache database out of the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    // Runs without a display by default, but a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    BenchProfileWidgets bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_profilewidgets.moc"
