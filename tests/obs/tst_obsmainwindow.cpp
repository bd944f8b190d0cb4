// The main window in this process on the fake pad, its OBS panel connected
// to Debian's OBS Studio: pad key presses of the built-in OBS actions change
// OBS (scene switched, recording toggled, input muted, screenshot written,
// studio mode), changes made in OBS by another client flip the keys' looks,
// a scene renamed in OBS is renamed in the keys of every profile of the
// pad, and OBS ending leaves every toggle key inactive; OBS started again
// while the application runs is found by the short retry, and a key pressed
// soon after OBS's port opened acts. A second client watches OBS's side.
#include "mainwindowenvironment.h"
#include "fakepadmainwindow.h"
#include "obskeychainentry.h"
#include "corvalinth/corvalinth.h"
#include "doubles/fakepad.h"
#include "language/languageutilities.h"
#include "obsstudioprocess.h"
#include "OBSWebSocketPlugin/obsdropdownselectbutton.h"
#include "OBSWebSocketPlugin/obspanel.h"
#include "OBSWebSocketPlugin/obswebsocketclient.h"
#include "platform/recordingplatform.h"
#include "testmain.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using ObsTest::kPassword;

namespace {

const QString kPrefix = QStringLiteral("com.vostrel.corvalinth.obsstudio.");
// OBS renders in software: on a loaded machine its outputs start slowly.
constexpr int kObsWait = 60000;

// The states of an action as the built-in OBS plugin's manifest declares them.
QJsonArray manifestStates(const QString &uuid)
{
    const QJsonObject manifest =
        QJsonDocument::fromJson(
            TestEnv::readFile(qEnvironmentVariable("CORVALINTH_SOURCE_DIR") +
                              "/bundle/plugins/com.vostrel.corvalinth.obsstudio.sdPlugin/"
                              "manifest.json"))
            .object();
    for (const QJsonValue &action : manifest.value("Actions").toArray()) {
        if (action.toObject().value("UUID").toString() == uuid)
            return action.toObject().value("States").toArray();
    }
    return {};
}

// A setting of the key at a position ("column,row") of a stored manifest.
QString keySetting(const QString &manifest, const char *position, const char *name)
{
    return QJsonDocument::fromJson(TestEnv::readFile(manifest))
        .object()
        .value("Actions")
        .toObject()
        .value(position)
        .toObject()
        .value("Settings")
        .toObject()
        .value(name)
        .toString();
}

} // namespace

class TestObsMainWindow : public QObject
{
    Q_OBJECT

    RecordingPlatform m_platform;
    FakePadMainWindow m_app;
    ObsTest::ObsStudio m_obs;
    quint16 m_port = 0;
    // Another client of the same OBS: what OBS itself reports.
    std::unique_ptr<OBSWebSocketClient> m_watcher;

    OBSPropertyInspector *panel() const
    {
        return m_app.window->propertyInspector()->obsPanelWidget();
    }

    // Puts an OBS action on a pad key with the states its manifest gives.
    ZRActionCanvasLabel *bind(int key, const char *member, const QJsonObject &settings = {})
    {
        ZRActionCanvasLabel *slot = m_app.slotOfPadKey(key);
        if (!slot)
            return nullptr;
        ActionData data;
        data.UUID = kPrefix + QLatin1String(member);
        data.Name = QLatin1String(member);
        data.ActionID = QStringLiteral("obs-key-%1").arg(key);
        data.Settings = settings;
        data.States = manifestStates(data.UUID);
        slot->setActionData(data);
        return slot;
    }

    bool connectWatcher()
    {
        m_watcher = std::make_unique<OBSWebSocketClient>();
        QSignalSpy identified(m_watcher.get(), &OBSWebSocketClient::sigHelloFinished);
        m_watcher->setWebSocketServerHost("127.0.0.1");
        m_watcher->setWebSocketServerPort(m_port);
        m_watcher->setWebSocketServerPassword(kPassword);
        m_watcher->connectToOBSStudioWebSocketServer();
        return identified.wait(kObsWait);
    }

    // The pictures the pad received for a slot's key, in order.
    QList<QByteArray> padPictures(const ZRActionCanvasLabel *slot) const
    {
        const int key = slot->getLocation();
        QList<QByteArray> pictures;
        bool ofKey = false;
        for (const PadMessage &message : m_app.pad->messages()) {
            if (message.tag != "BAT")
                continue;
            if (message.kind == PadMessage::Kind::Header) {
                ofKey = message.field("key") == key;
            } else if (message.kind == PadMessage::Kind::Data && ofKey) {
                pictures.append(message.bytes);
                ofKey = false;
            }
        }
        return pictures;
    }
    QByteArray lastPadPicture(const ZRActionCanvasLabel *slot) const
    {
        const QList<QByteArray> pictures = padPictures(slot);
        return pictures.isEmpty() ? QByteArray() : pictures.last();
    }

    // Opens the selector's menu with a click and picks the name, as the user does.
    static bool choose(OBSDropDownSelectButton *selector, const QString &name)
    {
        // The list is read again when a key's page is shown; until OBS
        // answered, a click opens nothing.
        if (!QTest::qWaitFor([&] { return selector->operations().contains(name); }, kObsWait))
            return false;
        bool picked = false;
        QTimer::singleShot(0, selector, [selector, name, &picked] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 30000);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                if (action->text() != name)
                    continue;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                picked = true;
                return;
            }
            menu->close();
        });
        QTest::mouseClick(selector, Qt::LeftButton);
        return picked;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("obs").isEmpty())
            QSKIP("OBS Studio (Debian's obs-studio) is not installed");
        MainWindowEnvironment::prepare(&m_platform);
        OBSPropertyInspector::setKeychainServiceForTesting(
            QStringLiteral("corvalinth-test-obsmainwindow-%1")
                .arg(QCoreApplication::applicationPid()));
        ObsTest::dropKeychainEntry();

        const QString failure = m_obs.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_port = m_obs.port();
        QVERIFY(connectWatcher());

        m_app.open();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), kObsWait);

        // The user connects through the panel's window.
        QVERIFY(panel());
        QTRY_VERIFY_WITH_TIMEOUT(panel()->isGlobalSettingsLoaded(), kObsWait);
        panel()->portField()->setText(QString::number(m_port));
        panel()->passwordField()->setText(kPassword);
        panel()->connectField()->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel()->isConnectedToOBS(), kObsWait);

        // What the keys below name, made in OBS and seen by the panel.
        std::ignore = m_watcher->createScene("Second");
        std::ignore = m_watcher->createInput("Scene", "Mic", "pulse_input_capture", {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->sceneSelector()->operations().contains("Second"),
                                 kObsWait);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->mixerSourceSelector()->operations().contains("Mic"),
                                 kObsWait);
    }

    void cleanupTestCase()
    {
        m_app.window.reset();
        m_watcher.reset();
        m_obs.stop();
        m_app.close();
        MainWindowEnvironment::restore();
        ObsTest::dropKeychainEntry();
        OBSPropertyInspector::setKeychainServiceForTesting(QString());
    }

    // Each pad key press reaches OBS through the canvas, the inspector and
    // the panel; the record key's look follows.
    void padKeysChangeObs()
    {
        ZRActionCanvasLabel *scene = bind(1, "scene", {{"scene", "Second"}});
        ZRActionCanvasLabel *record = bind(2, "record");
        QVERIFY(bind(3, "mixeraudio", {{"mixerSourceId", "Mic"}}));
        QVERIFY(bind(4, "screenshot"));
        QVERIFY(scene && record);
        QCOMPARE(record->getStates().size(), 2);
        QCOMPARE(record->getState(), 1);

        QSignalSpy program(m_watcher.get(), &OBSWebSocketClient::sigCurrentProgramSceneChanged);
        m_app.pad->pressKey(1);
        QTRY_VERIFY_WITH_TIMEOUT(program.contains(QVariantList{"Second"}), kObsWait);

        QSignalSpy recording(m_watcher.get(), &OBSWebSocketClient::sigOBSRecordStateChanged);
        m_app.pad->pressKey(2);
        QTRY_VERIFY_WITH_TIMEOUT(recording.contains(QVariantList{true}), kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 0, kObsWait);
        m_app.pad->pressKey(2);
        QTRY_VERIFY_WITH_TIMEOUT(recording.contains(QVariantList{false}), kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 1, kObsWait);

        QSignalSpy mute(m_watcher.get(), &OBSWebSocketClient::sigInputMuteStateChanged);
        m_app.pad->pressKey(3);
        QTRY_VERIFY_WITH_TIMEOUT(!mute.isEmpty(), kObsWait);
        QCOMPARE(mute.first().at(1).toString(), "Mic");
        const bool mutedNow = mute.first().at(0).toBool();
        m_app.pad->pressKey(3);
        QTRY_VERIFY_WITH_TIMEOUT(mute.size() == 2, kObsWait);
        QCOMPARE(mute.at(1).at(0).toBool(), !mutedNow);

        const QString folder = QFileInfo(panel()->screenshotFilePath()).absolutePath();
        QVERIFY(!folder.isEmpty());
        QDir().mkpath(folder);
        const QStringList before = QDir(folder).entryList({"Screenshot *.png"});
        m_app.pad->pressKey(4);
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(folder).entryList({"Screenshot *.png"}).size() == before.size() + 1, kObsWait);
        QStringList written = QDir(folder).entryList({"Screenshot *.png"});
        for (const QString &name : before)
            written.removeOne(name);
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(QDir(folder).filePath(written.first())).isNull(),
                                 kObsWait);
    }

    // A toggle key that holds one state (placed by an earlier build, or
    // imported) gets the states its action declares, and shows OBS's state.
    void keyWithOneStoredStateShowsObsState()
    {
        ZRActionCanvasLabel *slot = m_app.slotOfPadKey(6);
        QVERIFY(slot);
        ActionData data;
        data.UUID = kPrefix + QStringLiteral("stream");
        data.Name = QStringLiteral("stream");
        data.ActionID = QStringLiteral("obs-key-6");
        data.States = QJsonArray{manifestStates(data.UUID).at(0)};
        data.State = 0;
        slot->setActionData(data);
        QCOMPARE(slot->getStates().size(), manifestStates(data.UUID).size());
        // OBS does not stream: the key looks inactive.
        QCOMPARE(slot->getState(), 1);
        slot->setActionData(ActionData());
    }

    // Each OBS action has its own picture, a toggle key another one while
    // active, and a scene, item or input key shows its choice as its title.
    void keysLookTheirOwn()
    {
        ZRActionCanvasLabel *slot = m_app.slotOfPadKey(8);
        QVERIFY(slot);
        const QStringList members{"record",     "stream",     "virtualcamera",
                                  "studiomode", "screenshot", "transition",
                                  "scene",      "source",     "mixeraudio"};
        QList<QImage> looks;
        for (const QString &member : members) {
            QVERIFY(bind(8, member.toLatin1().constData()));
            looks.append(slot->getThisImage());
            QVERIFY(!looks.last().isNull());
        }
        for (int i = 0; i < looks.size(); ++i) {
            for (int j = i + 1; j < looks.size(); ++j)
                QVERIFY2(looks.at(i) != looks.at(j),
                         qPrintable(members.at(i) + " looks like " + members.at(j)));
        }
        QVERIFY(bind(8, "record"));
        slot->setState(0);
        const QImage active = slot->getThisImage();
        slot->setState(1);
        QVERIFY(active != slot->getThisImage());
        // A key placed by an earlier build names the plugin's former pictures.
        ActionData earlier = slot->getActionData();
        earlier.States = QJsonArray{QJsonObject{{"Image", "Images/action_on.png"}},
                                    QJsonObject{{"Image", "Images/action.png"}}};
        earlier.State = 1;
        slot->setActionData(earlier);
        QCOMPARE(slot->getThisImage(), looks.at(0));

        QVERIFY(bind(8, "scene", {{"scene", ""}}));
        const QImage untitled = slot->getThisImage();
        QVERIFY(bind(8, "scene", {{"scene", "Second"}}));
        QVERIFY(slot->getThisImage() != untitled);
        slot->setActionData(ActionData());
    }

    // Recording and studio mode switched in OBS by someone else: the keys'
    // looks follow.
    void obsChangesFlipKeyLooks()
    {
        ZRActionCanvasLabel *record = m_app.slotOfPadKey(2);
        ZRActionCanvasLabel *studio = bind(5, "studiomode");
        QVERIFY(record && studio);
        QCOMPARE(studio->getState(), 1);

        std::ignore = m_watcher->startRecord();
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 0, kObsWait);
        std::ignore = m_watcher->setStudioModeEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(studio->getState(), 0, kObsWait);

        // The studio-mode key turns it off again from the pad.
        QSignalSpy studioMode(m_watcher.get(), &OBSWebSocketClient::sigOBSStudioModeStateChanged);
        m_app.pad->pressKey(5);
        QTRY_VERIFY_WITH_TIMEOUT(studioMode.contains(QVariantList{false}), kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(studio->getState(), 1, kObsWait);

        std::ignore = m_watcher->stopRecord();
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 1, kObsWait);
        std::ignore = m_watcher->setStudioModeEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(studio->getState(), 0, kObsWait);
    }

    // A scene renamed in OBS: the key that switches to it keeps working.
    void renameInObsRewritesTheKey()
    {
        ZRActionCanvasLabel *scene = m_app.slotOfPadKey(1);
        QVERIFY(scene);
        QCOMPARE(scene->getSettings().value("scene").toString(), "Second");
        std::ignore = m_watcher->setCurrentProgramScene("Scene");
        std::ignore = m_watcher->setSceneName("Second", "Renamed");
        QTRY_COMPARE_WITH_TIMEOUT(scene->getSettings().value("scene").toString(), "Renamed",
                                  kObsWait);
        QSignalSpy program(m_watcher.get(), &OBSWebSocketClient::sigCurrentProgramSceneChanged);
        m_app.pad->pressKey(1);
        QTRY_VERIFY_WITH_TIMEOUT(program.contains(QVariantList{"Renamed"}), kObsWait);
    }

    // A scene and an input renamed in OBS: the steps of a multi-action key
    // on the pad and the keys of another page of the profile follow.
    void renameReachesEveryKeyOfTheProfile()
    {
        ZRActionCanvasLabel *multi = m_app.slotOfPadKey(7);
        QVERIFY(multi);
        ActionData data;
        data.UUID = QStringLiteral("com.vostrel.corvalinth.multiactions.routine");
        data.Name = QStringLiteral("routine");
        data.ActionID = QStringLiteral("obs-key-7");
        multi->setActionData(data);
        multi->setMultiActionData(QJsonArray{
            QJsonObject{{"UUID", kPrefix + "scene"}, {"Settings", QJsonObject{{"scene", "Third"}}}},
            QJsonObject{{"UUID", kPrefix + "mixeraudio"},
                        {"Settings", QJsonObject{{"mixerSourceId", "Mic"}}}}});
        // A page of the profile that is not shown.
        const QString page = ZRProfileManager::getCurrentMainZRProfilePath() +
                             "/profiles/OBSRENAMEPAGE.sdProfile/manifest.json";
        const QJsonObject pageActions{
            {"0,0", QJsonObject{{"UUID", kPrefix + "scene"},
                                {"Settings", QJsonObject{{"scene", "Third"}}}}},
            {"1,0", QJsonObject{{"UUID", kPrefix + "source"},
                                {"Settings", QJsonObject{{"scene", "Third"}, {"sourceId", "x"}}}}},
            {"2,0", QJsonObject{{"UUID", kPrefix + "mixeraudio"},
                                {"Settings", QJsonObject{{"mixerSourceId", "Mic"}}}}}};
        QVERIFY(TestEnv::writeFile(page,
                                   QJsonDocument(QJsonObject{{"Actions", pageActions}}).toJson()));
        const auto stepSetting = [&](int step, const char *key) {
            return multi->getMultiActionData()
                .at(step)
                .toObject()
                .value("Settings")
                .toObject()
                .value(key)
                .toString();
        };

        std::ignore = m_watcher->createScene("Third");
        QTRY_VERIFY_WITH_TIMEOUT(panel()->sceneSelector()->operations().contains("Third"),
                                 kObsWait);
        std::ignore = m_watcher->setSceneName("Third", "Fourth");
        QTRY_COMPARE_WITH_TIMEOUT(stepSetting(0, "scene"), "Fourth", kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(keySetting(page, "0,0", "scene"), "Fourth", kObsWait);
        QCOMPARE(keySetting(page, "1,0", "scene"), "Fourth");
        QCOMPARE(keySetting(page, "1,0", "sourceId"), "x");

        std::ignore = m_watcher->setInputName("Mic", "Voice");
        QTRY_COMPARE_WITH_TIMEOUT(stepSetting(1, "mixerSourceId"), "Voice", kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(keySetting(page, "2,0", "mixerSourceId"), "Voice", kObsWait);
        multi->setActionData(ActionData());
    }

    // A scene and an input renamed in OBS: the keys of the pad's other
    // profiles follow too, in the main manifest and in a page that was
    // never shown nor read since the start; keys naming other things and
    // the rest of each manifest stay as they were.
    void renameReachesEveryProfileOfThePad()
    {
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const QString shown = profiles->getCurrentZRProfileManifestPath();
        const ProfileData other = profiles->createProfile("Q3");
        QVERIFY(!other.FolderName.isEmpty());
        QVERIFY(profiles->renameManifestProfileName(ProfileInformation(
            other.FolderName, other.FolderPath, "Q3", "Favorite Web", QString())));
        const auto key = [](const QString &member, const QJsonObject &settings) {
            return QJsonObject{{"UUID", kPrefix + member}, {"Settings", settings}};
        };
        ProfileData main = profiles->getProfileData(other.FolderName, other.FolderPath);
        QJsonObject mainManifest = main.Manifest.object();
        mainManifest.insert("Actions",
                            QJsonObject{{"0,0", key("scene", {{"scene", "Fifth"}})},
                                        {"1,0", key("scene", {{"scene", "Unrelated"}})}});
        main.Manifest = QJsonDocument(mainManifest);
        QVERIFY(profiles->saveProfileData(main));
        const QString mainPath = main.ManifestPath;
        const QString page = other.FolderPath + "/profiles/FAVORITEPAGE.sdProfile/manifest.json";
        QVERIFY(TestEnv::writeFile(
            page,
            QJsonDocument(
                QJsonObject{
                    {"Name", "Favorite page"},
                    {"Actions",
                     QJsonObject{{"0,0", key("source", {{"scene", "Fifth"}, {"sourceId", "Aux"}})},
                                 {"1,0", key("mixeraudio", {{"mixerSourceId", "Aux"}})}}}})
                .toJson()));

        std::ignore = m_watcher->createScene("Fifth");
        std::ignore = m_watcher->createInput("Scene", "Aux", "pulse_input_capture", {}, true);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->mixerSourceSelector()->operations().contains("Aux"),
                                 kObsWait);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->sceneSelector()->operations().contains("Fifth"),
                                 kObsWait);
        std::ignore = m_watcher->setSceneName("Fifth", "Sixth");
        QTRY_COMPARE_WITH_TIMEOUT(keySetting(mainPath, "0,0", "scene"), "Sixth", kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(keySetting(page, "0,0", "scene"), "Sixth", kObsWait);
        std::ignore = m_watcher->setInputName("Aux", "Aux 2");
        QTRY_COMPARE_WITH_TIMEOUT(keySetting(page, "1,0", "mixerSourceId"), "Aux 2", kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(keySetting(page, "0,0", "sourceId"), "Aux 2", kObsWait);
        QCOMPARE(keySetting(mainPath, "1,0", "scene"), "Unrelated");
        QCOMPARE(QJsonDocument::fromJson(TestEnv::readFile(page)).object().value("Name"),
                 "Favorite page");
        // The cache holds what the file holds, and the profile shown stayed.
        QCOMPARE(profiles->getProfileData(other.FolderName, other.FolderPath)
                     .Manifest.object()
                     .value("Actions"),
                 QJsonDocument::fromJson(TestEnv::readFile(mainPath)).object().value("Actions"));
        QCOMPARE(profiles->getCurrentZRProfileManifestPath(), shown);
    }

    // A scene chosen in the inspector: the key shows it as its title at
    // once, in the window and on the pad; renamed in OBS and back, the pad
    // follows both times. A title the user typed stays through choices and
    // renames.
    void choiceTitleShowsAtOnceAndFollowsRenames()
    {
        std::ignore = m_watcher->createScene("Title");
        std::ignore = m_watcher->createScene("Other title");
        QTRY_VERIFY_WITH_TIMEOUT(panel()->sceneSelector()->operations().contains("Other title"),
                                 kObsWait);
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get(), kObsWait));
        ZRActionCanvasLabel *slot = bind(9, "scene", {{"scene", ""}});
        QVERIFY(slot);
        QTest::mouseClick(slot, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->sceneSelector()->isVisible(), kObsWait);
        const QImage untitled = slot->pixmap().toImage();
        const qsizetype before = padPictures(slot).size();

        QVERIFY(choose(panel()->sceneSelector(), "Title"));
        QCOMPARE(slot->getSettings().value("scene").toString(), "Title");
        QTRY_VERIFY_WITH_TIMEOUT(padPictures(slot).size() > before, kObsWait);
        QVERIFY(slot->pixmap().toImage() != untitled);
        const QImage titled = slot->pixmap().toImage();
        const QByteArray titledOnPad = lastPadPicture(slot);

        std::ignore = m_watcher->setSceneName("Title", "Title renamed in OBS");
        QTRY_COMPARE_WITH_TIMEOUT(slot->getSettings().value("scene").toString(),
                                  "Title renamed in OBS", kObsWait);
        QTRY_VERIFY_WITH_TIMEOUT(lastPadPicture(slot) != titledOnPad, kObsWait);
        QVERIFY(slot->pixmap().toImage() != titled);
        std::ignore = m_watcher->setSceneName("Title renamed in OBS", "Title");
        QTRY_COMPARE_WITH_TIMEOUT(slot->getSettings().value("scene").toString(), "Title", kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(lastPadPicture(slot), titledOnPad, kObsWait);
        QCOMPARE(slot->pixmap().toImage(), titled);

        // The user's own title.
        auto *titleEdit = m_app.window->propertyInspector()->findChild<QTextEdit *>("titleEdit");
        QVERIFY(titleEdit && titleEdit->isEnabled());
        titleEdit->setPlainText("Mine");
        QTRY_VERIFY_WITH_TIMEOUT(lastPadPicture(slot) != titledOnPad, kObsWait);
        const QImage own = slot->pixmap().toImage();
        const int sent = padPictures(slot).size();
        QVERIFY(choose(panel()->sceneSelector(), "Other title"));
        QCOMPARE(slot->getSettings().value("scene").toString(), "Other title");
        std::ignore = m_watcher->setSceneName("Other title", "Other title renamed");
        QTRY_COMPARE_WITH_TIMEOUT(slot->getSettings().value("scene").toString(),
                                  "Other title renamed", kObsWait);
        QCOMPARE(slot->pixmap().toImage(), own);
        const QList<QByteArray> since = padPictures(slot).mid(sent);
        for (const QByteArray &picture : since)
            QCOMPARE(picture, lastPadPicture(slot));
        QCOMPARE(lastPadPicture(slot), padPictures(slot).at(sent - 1));
        slot->setActionData(ActionData());
    }

    // OBS ends while recording and in studio mode: both keys look inactive.
    void obsEndingLeavesKeysInactive()
    {
        ZRActionCanvasLabel *record = m_app.slotOfPadKey(2);
        ZRActionCanvasLabel *studio = m_app.slotOfPadKey(5);
        QVERIFY(record && studio);
        std::ignore = m_watcher->startRecord();
        std::ignore = m_watcher->setStudioModeEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 0, kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(studio->getState(), 0, kObsWait);
        m_obs.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isConnectedToOBS(), kObsWait);
        QCOMPARE(record->getState(), 1);
        QCOMPARE(studio->getState(), 1);
    }

    // OBS started while the application runs (OBS away since the test
    // before): the retry, every few seconds however long OBS was away,
    // finds it; with retries far apart a key pressed 5 s after OBS's port
    // opened connects at once and acts.
    void obsStartedLaterIsFoundAndKeysAct_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addRow("the retry finds OBS") << true;
        QTest::addRow("a key press connects") << false;
    }
    void obsStartedLaterIsFoundAndKeysAct()
    {
        QFETCH(bool, retry);
        ZRActionCanvasLabel *record = m_app.slotOfPadKey(2);
        QVERIFY(record);
        m_watcher.reset();
        if (retry)
            Timings::setForTesting(Timings::ObsReconnect, 250);
        m_obs.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isConnectedToOBS(), kObsWait);
        if (retry) {
            // Away for many retries (the first one now): the wait between
            // them stays short.
            panel()->client()->connectToOBSStudioWebSocketServer();
            QTest::qWait(3000);
            QCOMPARE(panel()->client()->nextReconnectDelay(), 250);
        } else {
            // No retry within the test: only the press can connect. The
            // wait set now applies from the next failed attempt on.
            Timings::setForTesting(Timings::ObsReconnect, 600000);
            QTest::qWait(Timings::ms(Timings::ObsAttempt));
        }
        const QString failure = m_obs.restart();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (retry) {
            // Retries every 250 ms (checked above): a loaded machine may
            // still take a while to connect.
            QTRY_VERIFY_WITH_TIMEOUT(panel()->isConnectedToOBS(), kObsWait);
        } else {
            QTest::qWait(5000);
            QVERIFY(!panel()->isConnectedToOBS());
        }
        QVERIFY(connectWatcher());
        QSignalSpy recording(m_watcher.get(), &OBSWebSocketClient::sigOBSRecordStateChanged);
        m_app.pad->pressKey(2);
        QTRY_VERIFY_WITH_TIMEOUT(recording.contains(QVariantList{true}), kObsWait);
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 0, kObsWait);
        std::ignore = m_watcher->stopRecord();
        QTRY_COMPARE_WITH_TIMEOUT(record->getState(), 1, kObsWait);
        Timings::resetForTesting();
    }

    // OBS identified the application in a run whose keychain could not keep
    // the password: the next start, with OBS keys on the pad, says so at once
    // (the connection window, a hint that says why, address and port kept),
    // before any key is pressed and only once; a key pressed then is logged
    // as lacking the password. Typed in, the password connects again.
    void startAfterUnkeptPasswordAsksAtOnce()
    {
        ObsTest::dropKeychainEntry();
        OBSPropertyInspector::setKeychainUnwritableForTesting(true);
        QSignalSpy stored(panel(), &OBSPropertyInspector::sigGlobalSettingsStored);
        panel()->connectField()->click(); // the user's Disconnect
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isConnectedToOBS(), kObsWait);
        panel()->connectField()->click();
        QTRY_VERIFY_WITH_TIMEOUT(stored.contains(QVariantList{false}), kObsWait);
        panel()->connectionWindowWidget()->close();
        OBSPropertyInspector::setKeychainUnwritableForTesting(false);

        // The next start.
        m_app.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.window = std::make_unique<Corvalinth>();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), kObsWait);
        const auto madePanel = [this] {
            return m_app.window->propertyInspector()->findChild<OBSPropertyInspector *>("obsPanel");
        };
        QTRY_VERIFY_WITH_TIMEOUT(madePanel() && madePanel()->connectionWindowWidget()->isVisible(),
                                 kObsWait);
        OBSPropertyInspector *asking = madePanel();
        QCOMPARE(asking->hintField()->text(),
                 LanguageUtilities::getTranslation("OBSPasswordNotKept", QString()));
        QVERIFY(!asking->hintField()->isHidden());
        QCOMPARE(asking->hostField()->text(), "127.0.0.1");
        QCOMPARE(asking->portField()->text(), QString::number(m_port));
        QVERIFY(asking->passwordField()->text().isEmpty());
        QVERIFY(!asking->isConnectedToOBS());

        // Once: a key pressed now shows its alert and names the reason.
        asking->connectionWindowWidget()->close();
        QSignalSpy alerts(asking, &OBSPropertyInspector::sigShowAlert);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the record key did nothing: the OBS password is "
                                                "not known"));
        m_app.pad->pressKey(2);
        QTRY_VERIFY_WITH_TIMEOUT(!alerts.isEmpty(), kObsWait);
        QVERIFY(!asking->connectionWindowWidget()->isVisible());

        asking->passwordField()->setText(kPassword);
        asking->connectField()->click();
        QTRY_VERIFY_WITH_TIMEOUT(asking->client()->isIdentified(), kObsWait);
    }
};

CORVALINTH_TEST_MAIN(TestObsMainWindow)
#include "tst_obsmainwindow.moc"
