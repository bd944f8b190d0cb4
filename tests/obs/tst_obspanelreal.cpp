// The OBS panel against Debian's OBS Studio, started headless: connecting
// through the window, the next start connecting by itself, the selectors
// filled from OBS, the built-in actions changing OBS, the key states
// following OBS, renames rewriting key settings, OBS ending.
#include "obskeychainentry.h"
#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obspanel.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "obsstudioprocess.h"
#include "sqlite3cli.h"
#include "testmain.h"
#include "utilities/utilities.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using ObsTest::kPassword;

namespace {

// Joined with an action name to form the action ids passed to the panel, so "record" becomes
// "com.vostrel.corvalinth.obsstudio.record".
const QString kPrefix = QStringLiteral("com.vostrel.corvalinth.obsstudio.");

// Reads the entry with QKeychain directly, so the check does not rely on the panel's own reading
// code. A read error, text that is not JSON or an absent key all give an empty string, which then
// fails the caller's comparison.
QString keychainEntryPassword()
{
    auto *job = new QKeychain::ReadPasswordJob(OBSPropertyInspector::keychainService());
    // A QKeychain job deletes itself after finishing by default. This one is still asked for its
    // error and text after the wait, so it is kept and deleted by hand.
    job->setAutoDelete(false);
    job->setKey(OBSPropertyInspector::KeychainKey);
    QSignalSpy done(job, &QKeychain::Job::finished);
    job->start();
    done.wait(30000);
    const QString text = job->error() == QKeychain::NoError ? job->textData() : QString();
    delete job;
    return QJsonDocument::fromJson(text.toUtf8()).object().value("ServerPassword").toString();
}

// The signals recorded so far, taken out of the spy.
QList<QVariantList> takeAll(QSignalSpy &spy)
{
    // Copied before the clear, so a later look at the spy finds only signals emitted after this
    // call.
    QList<QVariantList> all(spy.begin(), spy.end());
    spy.clear();
    return all;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they build on each other: the first
// test leaves the connected panel in m_panel, the second creates the "Second", "Mic" and "Card"
// that later tests use, and the last one ends OBS. A test moved or run alone lacks that state, and
// QVERIFY(m_panel) then stops it before a null pointer is used.
class TestObsPanelReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("obs").isEmpty())
            QSKIP("OBS Studio (Debian's obs-studio) is not installed");
        // The process id keeps this run's keychain entry apart from the user's own and from
        // parallel runs. It is set before the first keychain access and before any panel exists.
        OBSPropertyInspector::setKeychainServiceForTesting(
            QStringLiteral("corvalinth-test-obspanelreal-%1")
                .arg(QCoreApplication::applicationPid()));
        ObsTest::dropKeychainEntry();
        // An empty string means OBS started; otherwise the text becomes the failure message.
        const QString failure = m_obs.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_port = m_obs.port();
    }
    void cleanupTestCase()
    {
        m_panel.reset();
        m_obs.stop();
        // The entry is dropped while the test's service name is still set; resetting the name
        // first would lose track of which entry to remove.
        ObsTest::dropKeychainEntry();
        OBSPropertyInspector::setKeychainServiceForTesting(QString());
    }

    // Through the window: the row and the keychain entry; the next start
    // connects by itself.
    void connectsAndIsRemembered()
    {
        {
            // The inner block destroys this panel before the next one is built, so the second can
            // only know the port and password from what was stored.
            OBSPropertyInspector first;
            QTRY_VERIFY_WITH_TIMEOUT(first.isGlobalSettingsLoaded(), 30000);
            first.portField()->setText(QString::number(m_port));
            first.passwordField()->setText(kPassword);
            QSignalSpy stored(&first, &OBSPropertyInspector::sigGlobalSettingsStored);
            first.connectField()->click();
            QVERIFY(stored.wait(30000));
            QCOMPARE(stored.first().first().toBool(), true);
            QCOMPARE(sqlite3Lines(Utilities::getCorvalinthConfigPath() + "/DataCache.db",
                                  "SELECT * FROM OBSServerInfo"),
                     QStringList({QStringLiteral("127.0.0.1|%1||1").arg(m_port)}));
            QCOMPARE(keychainEntryPassword(), kPassword);
        }
        // No field is filled and no button clicked here: the connection has to come from the
        // stored settings.
        m_panel = std::make_unique<OBSPropertyInspector>();
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->isConnectedToOBS(), 30000);
        // The open socket comes before OBS's Hello: a request sent before
        // identification makes OBS close the connection (4007), so the tests
        // that follow send theirs only once it is identified.
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->client()->isIdentified(), 30000);
        QCOMPARE(m_panel->passwordField()->text(), kPassword);
    }

    // The selectors list OBS's scenes and inputs (a Linux audio input among them).
    void selectorsListObs()
    {
        QVERIFY(m_panel);
        OBSWebSocketClient *client = m_panel->client();
        // The return values are dropped because the outcome is observed through the panel, whose
        // lists are polled until OBS's changes arrive.
        std::ignore = client->createScene("Second");
        std::ignore = client->createInput("Scene", "Mic", "pulse_input_capture", {}, true);
        std::ignore = client->createInput("Scene", "Card", "color_source_v3", {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->sceneSelector()->operations().contains("Second"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->mixerSourceSelector()->operations().contains("Mic"),
                                 30000);
        QVERIFY(!m_panel->mixerSourceSelector()->operations().contains("Card"));
        // An empty source name means the cache does not hold the item yet. The source key test
        // later reads this same item.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_panel->cachedScenes().sceneItem("Scene", "Card").sourceName().isEmpty(), 20000);
        m_panel->updatePropertyInspectorDisplay(kPrefix + "source", "src",
                                                {{"scene", "Scene"}, {"sourceId", "Card"}});
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->sourceSelector()->operations().contains("Card") &&
                                     m_panel->sourceSelector()->operations().contains("Mic"),
                                 30000);
    }

    // Key presses change OBS; OBS's changes flip the shown keys' states.
    void keysDriveObs()
    {
        QVERIFY(m_panel);
        QSignalSpy states(m_panel.get(), &OBSPropertyInspector::sigSetState);
        m_panel->willAppear(kPrefix + "record", "rec", {});
        m_panel->willAppear(kPrefix + "studiomode", "studio", {});
        // State 1 is inactive and 0 active. Each key reports its state as soon as it appears, and
        // the exact comparison also rules out extra signals.
        QCOMPARE(takeAll(states), QList<QVariantList>({{"rec", 1}, {"studio", 1}}));

        m_panel->keyDown(kPrefix + "scene", {{"scene", "Second"}}, false);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->cachedScenes().currentProgramSceneName(), "Second",
                                  30000);

        m_panel->keyDown(kPrefix + "record", {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QVariantList({"rec", 0})), 30000);
        // Without this, a "rec" 1 recorded before the second press could satisfy the next wait
        // although recording had not stopped.
        states.clear();
        m_panel->keyDown(kPrefix + "record", {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QVariantList({"rec", 1})), 30000);

        m_panel->keyDown(kPrefix + "studiomode", {}, false);
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QVariantList({"studio", 0})), 30000);

        // Searches the cached inputs afresh on each call, so polling sees updates. It gives false
        // when "Mic" is not found.
        const auto muted = [this] {
            for (const OBSInput &input : m_panel->cachedInputs())
                if (input.inputName() == "Mic")
                    return input.inputMuted();
            return false;
        };
        // Comparing with the earlier value tests the toggle whichever way the input started.
        const bool before = muted();
        m_panel->keyDown(kPrefix + "mixeraudio", {{"mixerSourceId", "Mic"}}, false);
        QTRY_VERIFY_WITH_TIMEOUT(muted() != before, 30000);

        // The source key hides the item and shows it again.
        const auto enabled = [this] {
            return m_panel->cachedScenes().sceneItem("Scene", "Card").sceneItemEnabled();
        };
        QVERIFY(enabled());
        // The program scene is "Second" by now, so this also shows that the key acts on the scene
        // named in its settings.
        m_panel->keyDown(kPrefix + "source", {{"scene", "Scene"}, {"sourceId", "Card"}}, false);
        QTRY_VERIFY_WITH_TIMEOUT(!enabled(), 30000);
    }

    void screenshotIsWritten()
    {
        QVERIFY(m_panel);
        const QString path = m_panel->screenshotFilePath();
        QVERIFY(!path.isEmpty());
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        const QStringList before = QDir(folder).entryList({"Screenshot *.png"});
        m_panel->keyDown(kPrefix + "screenshot", {}, false);
        // Counts rather than names are compared because the new name is not known beforehand: two
        // files before means waiting for three. Removing the old names then leaves the new one.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(folder).entryList({"Screenshot *.png"}).size() == before.size() + 1, 20000);
        QStringList after = QDir(folder).entryList({"Screenshot *.png"});
        for (const QString &name : before)
            after.removeOne(name);
        // The file can be listed before it is completely written, so loading is retried until the
        // image decodes.
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(QDir(folder).filePath(after.first())).isNull(), 30000);
    }

    // A scene renamed in OBS renames it in the keys that name it.
    void renameRewritesKeys()
    {
        QVERIFY(m_panel);
        m_panel->willAppear(kPrefix + "scene", "scn", {{"scene", "Second"}});
        QSignalSpy settings(m_panel.get(), &OBSPropertyInspector::sigSetSettings);
        std::ignore = m_panel->client()->setSceneName("Second", "Renamed");
        QVERIFY(settings.wait(30000));
        QCOMPARE(settings.first().at(0).toString(), "scn");
        QCOMPARE(settings.first().at(1).toJsonObject().value("scene").toString(), "Renamed");
        // Checked without waiting, so the selector must already hold the new name once the
        // settings signal has been seen.
        QVERIFY(m_panel->sceneSelector()->operations().contains("Renamed"));
    }

    // OBS ends: every toggle key looks inactive.
    void obsEndingSetsKeysInactive()
    {
        QVERIFY(m_panel);
        QSignalSpy states(m_panel.get(), &OBSPropertyInspector::sigSetState);
        m_obs.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->isConnectedToOBS(), 30000);
        // The spy is new, so "rec" must be signalled again even though recording had already
        // stopped; "studio" was still active from the earlier key press.
        QVERIFY(states.contains(QVariantList({"rec", 1})));
        QVERIFY(states.contains(QVariantList({"studio", 1})));
    }

private:
    ObsTest::ObsStudio m_obs;
    quint16 m_port = 0;
    // Empty until the first test fills it. Declared after m_obs, it is also destroyed before it.
    std::unique_ptr<OBSPropertyInspector> m_panel;
};

CORVALINTH_TEST_MAIN(TestObsPanelReal)
#include "tst_obspanelreal.moc"
