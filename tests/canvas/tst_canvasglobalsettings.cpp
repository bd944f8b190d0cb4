/*
 * Sends get and set requests for global settings from registered plugin clients to the fixture's
 * server, with the server's two settings signals connected to a canvas, and checks the frames that
 * come back and the text in the keychain. The plugins, clients and canvas are built once in
 * initTestCase and shared by the tests. Qt Test runs the slots in declaration order, and that
 * order matters: roundTrip expects the first plugin to have no entry yet, while inspectorPages
 * writes to that same entry.
 */
#include "../plugins/pluginserverfixture.h"

#include "keychainclass/keychainclass.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"

// Plugins' global settings through the canvas into the real Secret Service:
// a first read, a write followed at once by a read, the entry's text, separate
// entries per plugin, and the inspector page of a key told about a change.
class TestCanvasGlobalSettings : public QObject
{
    Q_OBJECT

    PluginServerFixture f;
    // Both are filled in by initTestCase. The uuid is the context of a plugin's frames, while the
    // name is the key of its keychain entry.
    PluginServerFixture::Plugin m_plugin;
    PluginServerFixture::Plugin m_other;
    PluginClientProcess m_client;
    PluginClientProcess m_otherClient;
    // Held by pointer so that it can be created after the profile is saved and destroyed before
    // the fixture is torn down.
    std::unique_ptr<ZRActionCanvasWidget> canvas;

    static constexpr const char *Action = "com.tests.globals.action";
    static constexpr const char *OtherAction = "com.tests.globalsother.action";

    // A frame without a payload or without settings also gives an empty object, so callers first
    // wait for the event itself.
    static QJsonObject settingsOf(const QJsonObject &frame)
    {
        return frame.value("payload").toObject().value("settings").toObject();
    }

    // The keychain entry's text, read directly.
    static QString entryText(const QString &key)
    {
        // The connections end with this object, which lives only for one call.
        KeyChainClass keychain;
        QString text;
        bool done = false;
        QObject::connect(&keychain, &KeyChainClass::keyRestored,
                         [&](const QString &, const QString &value) {
                             text = value;
                             done = true;
                         });
        // An error ends the wait as well and leaves the text empty, so a failed read shows up as a
        // mismatch in the caller's comparison.
        QObject::connect(&keychain, &KeyChainClass::error, [&] { done = true; });
        // Both handlers are connected before this call, so an answer given at once is not lost.
        keychain.readKey(key);
        // The wait keeps the event loop running for up to 30 seconds. A timeout needs no check of
        // its own, because it returns empty text just as an error does.
        [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return done; }, 30000);
        return text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        const QString model = QLatin1String(PluginServerFixture::Model);
        ZRProfileManager *profiles = ZRProfileManager::instance();
        ProfileData profile = profiles->createProfile(model);
        profiles->setCurrentProfile(profile.FolderName, profile.FolderPath);
        Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);
        // Folder names of their own, so that runs never share entries.
        const QString suffix = QString::number(QDateTime::currentMSecsSinceEpoch());
        m_plugin = f.addPlugin("com.tests.globals" + suffix,
                               QJsonArray{PluginServerFixture::action(Action)});
        m_other = f.addPlugin("com.tests.globalsother" + suffix,
                              QJsonArray{PluginServerFixture::action(OtherAction)});
        QVERIFY(!m_plugin.uuid.isEmpty() && !m_other.uuid.isEmpty());
        // Only "Actions" is replaced; the new profile's other manifest values stay. The record is
        // a local copy, so it has to be saved before the canvas is created.
        QJsonObject manifest = profile.Manifest.object();
        manifest.insert(
            "Actions",
            QJsonObject{{"0,0", QJsonObject{{"UUID", Action}, {"ActionID", "G-1"}}},
                        {"1,0", QJsonObject{{"UUID", OtherAction}, {"ActionID", "G-2"}}}});
        profile.Manifest = QJsonDocument(manifest);
        QVERIFY(profiles->saveProfileData(profile));

        canvas = std::make_unique<ZRActionCanvasWidget>();
        // Connected before any client registers, so no request can arrive ahead of the canvas. Qt
        // drops both connections when the canvas is destroyed.
        connect(f.server, &ZRWebSocketServer::sigGetGlobalSettings, canvas.get(),
                &ZRActionCanvasWidget::onGetGlobalSettings);
        connect(f.server, &ZRWebSocketServer::sigSetGlobalSettings, canvas.get(),
                &ZRActionCanvasWidget::onSetGlobalSettings);
        canvas->showWithoutModeWidget();
        QVERIFY(f.registerClient(m_client, m_plugin.uuid));
        QVERIFY(f.registerClient(m_otherClient, m_other.uuid));
    }

    void cleanupTestCase()
    {
        // The clients stop first, then the canvas goes while the fixture still stands, and the
        // fixture comes last.
        m_client.stop();
        m_otherClient.stop();
        canvas.reset();
        f.tearDown();
    }

    // No entry yet: an empty object. A set and a get sent together: the get
    // answers what was set, and the entry holds it as compact JSON.
    void roundTrip()
    {
        m_client.sendFrame({{"event", "getGlobalSettings"}, {"context", m_plugin.uuid}});
        QVERIFY(m_client.waitForEvent("didReceiveGlobalSettings", 60000));
        QCOMPARE(settingsOf(m_client.frames("didReceiveGlobalSettings").constFirst()),
                 QJsonObject());
        // Without this the first answer would be counted again below, where exactly one frame is
        // expected.
        m_client.clearFrames();

        m_client.sendFrame({{"event", "setGlobalSettings"},
                            {"context", m_plugin.uuid},
                            {"payload", QJsonObject{{"count", 3}}}});
        // Sent without waiting for anything after the set, so the answer must hold the new value
        // even if the write is still under way.
        m_client.sendFrame({{"event", "getGlobalSettings"}, {"context", m_plugin.uuid}});
        QVERIFY(m_client.waitForEvent("didReceiveGlobalSettings", 60000));
        const QList<QJsonObject> answers = m_client.frames("didReceiveGlobalSettings");
        QCOMPARE(answers.size(), 1); // no echo of the set
        QCOMPARE(settingsOf(answers.constFirst()), (QJsonObject{{"count", 3}}));
        // The entry is found by the plugin's name, not its uuid, and its text is compared
        // character by character, so added spaces would fail.
        QCOMPARE(entryText(m_plugin.name), QString(R"({"count":3})"));

        // The other plugin keeps an entry of its own.
        m_otherClient.sendFrame({{"event", "getGlobalSettings"}, {"context", m_other.uuid}});
        // This plugin has set nothing. If the entries were shared, the answer would hold the count
        // of 3 written above.
        QVERIFY(m_otherClient.waitForEvent("didReceiveGlobalSettings", 60000));
        QCOMPARE(settingsOf(m_otherClient.frames("didReceiveGlobalSettings").constFirst()),
                 QJsonObject());
    }

    // The plugin's change reaches the open inspector page of its own key, not
    // the page of another plugin's key; a page's change reaches its plugin.
    void inspectorPages()
    {
        ZRActionCanvasLabel *own = nullptr;
        ZRActionCanvasLabel *foreign = nullptr;
        for (ZRActionCanvasLabel *slot : canvas->getCurrentDisplayActionCanvasLabel()) {
            if (slot->getActionUUID() == QLatin1String(Action))
                own = slot;
            if (slot->getActionUUID() == QLatin1String(OtherAction))
                foreign = slot;
        }
        QVERIFY(own && foreign);
        PluginClientProcess ownPage;
        PluginClientProcess foreignPage;
        const QString ownUUID = PluginServerFixture::issueInspectorUUID();
        const QString foreignUUID = PluginServerFixture::issueInspectorUUID();
        // Each slot gets its page's UUID before that page registers under it.
        own->setPropertyInspectorContext(ownUUID);
        foreign->setPropertyInspectorContext(foreignUUID);
        QVERIFY(f.registerClient(ownPage, ownUUID, "registerPropertyInspector"));
        QVERIFY(f.registerClient(foreignPage, foreignUUID, "registerPropertyInspector"));

        m_client.sendFrame({{"event", "setGlobalSettings"},
                            {"context", m_plugin.uuid},
                            {"payload", QJsonObject{{"count", 4}}}});
        // The page has asked for nothing, so this frame can only come from the plugin's set.
        QVERIFY(ownPage.waitForEvent("didReceiveGlobalSettings", 60000));
        QCOMPARE(settingsOf(ownPage.frames("didReceiveGlobalSettings").constFirst()),
                 (QJsonObject{{"count", 4}}));

        // The answer with count 3 from roundTrip is still in the list, and constFirst below would
        // read it instead of the new frame.
        m_client.clearFrames();
        // The context is the page's UUID, not the plugin's, so the change has to be traced from
        // the page back to its plugin.
        ownPage.sendFrame({{"event", "setGlobalSettings"},
                           {"context", ownUUID},
                           {"payload", QJsonObject{{"count", 5}}}});
        QVERIFY(m_client.waitForEvent("didReceiveGlobalSettings", 60000));
        QCOMPARE(settingsOf(m_client.frames("didReceiveGlobalSettings").constFirst()),
                 (QJsonObject{{"count", 5}}));
        // Checked last, when both changes have already reached their receivers.
        QCOMPARE(foreignPage.frames("didReceiveGlobalSettings").size(), 0);

        // The canvas outlives this test, so its slots must not keep the UUIDs of pages that are
        // about to stop.
        own->setPropertyInspectorContext(QString());
        foreign->setPropertyInspectorContext(QString());
        ownPage.stop();
        foreignPage.stop();
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it.
CORVALINTH_TEST_MAIN(TestCanvasGlobalSettings)
#include "tst_canvasglobalsettings.moc"
