#include "../plugins/pluginserverfixture.h"

#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zrkeyalert.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QBuffer>
#include <QImage>

// The canvas answering a plugin (the plugin test client) through the real
// plugin server: titles, images and states reaching the pad, settings both
// ways, the virtual pad's mirror and key presses, and a request from another
// plugin's socket refused.
class TestCanvasPlugins : public QObject
{
    Q_OBJECT

    PluginServerFixture f;
    PluginServerFixture::Plugin m_plugin;
    PluginServerFixture::Plugin m_other;
    PluginClientProcess m_client;
    PluginClientProcess m_otherClient;
    std::unique_ptr<ZRActionCanvasWidget> canvas;
    QString m_manifestPath;

    static constexpr const char *Action = "com.tests.canvas.action";
    static constexpr const char *OtherAction = "com.tests.canvasother.action";

    ZRActionCanvasLabel *slotAt(const QString &position)
    {
        for (ZRActionCanvasLabel *slot : canvas->getCurrentDisplayActionCanvasLabel()) {
            if (slot->getActionData().Coordinates == position)
                return slot;
        }
        return nullptr;
    }

    QJsonObject storedAction(const QString &position)
    {
        return QJsonDocument::fromJson(TestEnv::readFile(m_manifestPath))
            .object()
            .value("Actions")
            .toObject()
            .value(position)
            .toObject();
    }

    static QJsonObject actionEntry(const QString &uuid, const QString &actionID)
    {
        return QJsonObject{
            {"UUID", uuid},
            {"ActionID", actionID},
            {"Name", uuid},
            {"Settings", QJsonObject{{"n", 1}}},
            {"State", 0},
            {"States", QJsonArray{QJsonObject{{"Title", "A"}}, QJsonObject{{"Title", "B"}}}}};
    }

    static QByteArray pngBytes(const QColor &color)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Sends the frame, then a log line, and waits for the log line: every
    // request before it has been handled.
    bool sendAndSettle(PluginClientProcess &client, const QJsonObject &frame)
    {
        client.sendFrame(frame);
        static int serial = 0;
        const QString sentinel = QStringLiteral("settle-%1").arg(++serial);
        QSignalSpy spy(f.server, &ZRWebSocketServer::sigPrintLog);
        client.sendFrame(
            QJsonObject{{"event", "logMessage"}, {"payload", QJsonObject{{"message", sentinel}}}});
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &args : std::as_const(spy)) {
                    if (args.value(0).toString().contains(sentinel))
                        return true;
                }
                return false;
            },
            15000);
    }

    QStringList padTags()
    {
        UsbManager *usb = UsbManager::instance();
        [[maybe_unused]] const bool drained =
            QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 15000);
        QTest::qWait(100);
        QStringList tags;
        for (const PadMessage &message : f.pad->messages()) {
            if (message.kind != PadMessage::Kind::Data)
                tags << message.tag;
        }
        return tags;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        QVERIFY(f.openPad());
        const QString model = QLatin1String(PluginServerFixture::Model);
        ZRProfileManager *profiles = ZRProfileManager::instance();
        ProfileData profile = profiles->createProfile(model);
        profiles->setCurrentProfile(profile.FolderName, profile.FolderPath);
        Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);
        m_manifestPath = profile.FolderPath + "/manifest.json";

        m_plugin = f.addPlugin("com.tests.canvas", QJsonArray{PluginServerFixture::action(Action)});
        m_other = f.addPlugin("com.tests.canvasother",
                              QJsonArray{PluginServerFixture::action(OtherAction)});
        QVERIFY(!m_plugin.uuid.isEmpty() && !m_other.uuid.isEmpty());

        QJsonObject manifest = profile.Manifest.object();
        manifest.insert("Actions", QJsonObject{{"0,0", actionEntry(Action, "AAAA-1")},
                                               {"1,0", actionEntry(OtherAction, "BBBB-2")}});
        profile.Manifest = QJsonDocument(manifest);
        QVERIFY(profiles->saveProfileData(profile));

        canvas = std::make_unique<ZRActionCanvasWidget>();
        using S = ZRWebSocketServer;
        using C = ZRActionCanvasWidget;
        connect(f.server, &S::sigRegisterPlugin, canvas.get(), &C::onRegisterPlugin);
        connect(f.server, &S::sigRegisterPropertyInspector, canvas.get(),
                &C::onRegisterPropertyInspector);
        connect(f.server, &S::sigSetTitle, canvas.get(), &C::onSetTitle);
        connect(f.server, &S::sigSetImage, canvas.get(), &C::onSetImage);
        connect(f.server, &S::sigSetState, canvas.get(), &C::onSetState);
        connect(f.server, &S::sigShowAlert, canvas.get(), &C::onShowAlert);
        connect(f.server, &S::sigGetSettings, canvas.get(), &C::onGetSettings);
        connect(f.server, &S::sigSetSettings, canvas.get(), &C::onSetSettings);
        connect(f.server, &S::sigGetGlobalSettings, canvas.get(), &C::onGetGlobalSettings);
        connect(f.server, &S::sigSetGlobalSettings, canvas.get(), &C::onSetGlobalSettings);
        canvas->showWithoutModeWidget();

        QVERIFY(f.registerClient(m_client, m_plugin.uuid));
        QVERIFY(f.registerClient(m_otherClient, m_other.uuid));
        // Registration tells each plugin that its key appears.
        QVERIFY(m_client.waitForEvent("willAppear"));
        QVERIFY(slotAt("0,0") && slotAt("1,0"));
    }

    void cleanupTestCase()
    {
        m_client.stop();
        m_otherClient.stop();
        canvas.reset();
        f.tearDown();
    }

    void init()
    {
        // What an earlier test queued reaches the pad first.
        std::ignore = padTags();
        m_client.clearFrames();
        f.pad->clearRecords();
    }

    // setTitle shows the title and sends the key image; the same title again
    // sends nothing, the same title with a new state changes the state.
    void setTitleReachesThePad()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QString context = slot->getContext();
        QVERIFY(sendAndSettle(m_client, {{"event", "setTitle"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"title", "Hi"}}}}));
        QCOMPARE(slot->getTmpDisplayString(), QString("Hi"));
        QCOMPARE(padTags(), (QStringList{"BAT", "STP"}));

        f.pad->clearRecords();
        QVERIFY(sendAndSettle(m_client, {{"event", "setTitle"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"title", "Hi"}}}}));
        QCOMPARE(padTags(), QStringList{});

        QVERIFY(sendAndSettle(m_client, {{"event", "setTitle"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"title", "Hi"}, {"state", 1}}}}));
        QCOMPARE(slot->getState(), 1);
        QCOMPARE(storedAction("0,0").value("State").toInt(), 1);
        QCOMPARE(padTags(), (QStringList{"BAT", "STP"}));
        slot->setState(0);
    }

    // A data URI is shown and not stored; a file of the plugin's own folder is
    // copied into the profile's images and replaces the temporary image; a
    // file outside the plugin's folder is refused.
    void setImage()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QString context = slot->getContext();
        const QByteArray before = TestEnv::readFile(m_manifestPath);
        const QString uri = "data:image/png;base64," + pngBytes(Qt::red).toBase64();
        QVERIFY(sendAndSettle(m_client, {{"event", "setImage"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"image", uri}}}}));
        QVERIFY(!slot->getTmpDisplayImageData().isEmpty());
        QCOMPARE(TestEnv::readFile(m_manifestPath), before);
        QCOMPARE(padTags(), (QStringList{"BAT", "STP"}));

        const QString outside = TestEnv::homePath() + "/outside.png";
        QVERIFY(TestEnv::writeFile(outside, pngBytes(Qt::blue)));
        QVERIFY(sendAndSettle(m_client, {{"event", "setImage"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"image", outside}}}}));
        QCOMPARE(TestEnv::readFile(m_manifestPath), before);
        QVERIFY(!slot->getTmpDisplayImageData().isEmpty());

        QVERIFY(TestEnv::writeFile(m_plugin.path + "/images/key.png", pngBytes(Qt::green)));
        QVERIFY(sendAndSettle(m_client, {{"event", "setImage"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"image", "images/key.png"}}}}));
        QVERIFY(slot->getTmpDisplayImageData().isEmpty());
        const QString stored = storedAction("0,0")
                                   .value("States")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value("Image")
                                   .toString();
        QVERIFY2(!stored.isEmpty() && !stored.contains('/'), qPrintable(stored));
        const QString copy =
            ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images/" + stored;
        QCOMPARE(TestEnv::readFile(copy), TestEnv::readFile(m_plugin.path + "/images/key.png"));
        QVERIFY(QFileInfo::exists(m_plugin.path + "/images/key.png"));

        // A data URI in capitals is a data URI too, never a file name.
        const QByteArray withCopy = TestEnv::readFile(m_manifestPath);
        const QString capitals = "DATA:IMAGE/PNG;BASE64," + pngBytes(Qt::yellow).toBase64();
        QVERIFY(sendAndSettle(m_client, {{"event", "setImage"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"image", capitals}}}}));
        QCOMPARE(slot->getTmpDisplayImageData(), pngBytes(Qt::yellow));
        QCOMPARE(TestEnv::readFile(m_manifestPath), withCopy);
    }

    // A large picture a plugin sets is decoded on a worker thread: the call
    // returns before the picture is on the key, which shows it once decoded
    // and sends it to the pad; a picture set after it wins, however late the
    // large one's decoding ends.
    void largePicturesDecodedOffTheGuiThread()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QString context = slot->getContext();
        const auto uriOf = [](const QColor &color, int side) {
            QImage image(side, side, QImage::Format_RGB32);
            image.fill(color);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
        };
        const QString large = uriOf(Qt::magenta, 1200);
        const QByteArray before = slot->getTmpDisplayImageData();
        canvas->onSetImage(context, large, 0, -1);
        QCOMPARE(slot->getTmpDisplayImageData(), before);
        QTRY_COMPARE(slot->getTmpDisplayImageData(), Utilities::getImageFromDataURIScheme(large));
        QTRY_VERIFY(padTags().contains("BAT"));

        const QString later = uriOf(Qt::cyan, 1300);
        canvas->onSetImage(context, later, 0, -1);
        canvas->onSetImage(context, "data:image/png;base64," + pngBytes(Qt::green).toBase64(), 0,
                           -1);
        QCOMPARE(slot->getTmpDisplayImageData(), pngBytes(Qt::green));
        QTest::qWait(1000);
        QCOMPARE(slot->getTmpDisplayImageData(), pngBytes(Qt::green));
    }

    // setState stores a state the action has and sends the image; a state it
    // does not have changes nothing.
    void setState()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QString context = slot->getContext();
        QVERIFY(sendAndSettle(
            m_client,
            {{"event", "setState"}, {"context", context}, {"payload", QJsonObject{{"state", 1}}}}));
        QCOMPARE(slot->getState(), 1);
        QCOMPARE(storedAction("0,0").value("State").toInt(), 1);
        QCOMPARE(padTags(), (QStringList{"BAT", "STP"}));
        f.pad->clearRecords();
        QVERIFY(sendAndSettle(
            m_client,
            {{"event", "setState"}, {"context", context}, {"payload", QJsonObject{{"state", 2}}}}));
        QCOMPARE(slot->getState(), 1);
        QCOMPARE(padTags(), QStringList{});
    }

    // showAlert: the key shows its alert on the pad for a moment, then its
    // own picture again.
    void showAlertFlashesTheKey()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QImage normal = slot->getThisImage();
        QVERIFY(sendAndSettle(m_client, {{"event", "showAlert"}, {"context", slot->getContext()}}));
        QVERIFY(slot->isAlertShown());
        QVERIFY(slot->getThisImage() != normal);
        QCOMPARE(padTags(), (QStringList{"BAT", "STP"}));
        f.pad->clearRecords();
        QTRY_VERIFY_WITH_TIMEOUT(!slot->isAlertShown(), ZRKeyAlert::kShownMs * 3);
        QCOMPARE(slot->getThisImage(), normal);
        QCOMPARE(padTags(), (QStringList{"BAT", "STP"}));
    }

    // Settings from the plugin are stored; getSettings from the plugin is
    // answered to the plugin; from an inspector page to the page, and the
    // page's setSettings reaches the plugin.
    void settingsBothWays()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QString context = slot->getContext();
        QVERIFY(sendAndSettle(m_client, {{"event", "setSettings"},
                                         {"context", context},
                                         {"payload", QJsonObject{{"volume", 7}}}}));
        QCOMPARE(storedAction("0,0").value("Settings").toObject(), (QJsonObject{{"volume", 7}}));
        QCOMPARE(m_client.frames("didReceiveSettings").size(), 0);

        QVERIFY(sendAndSettle(m_client, {{"event", "getSettings"}, {"context", context}}));
        QVERIFY(m_client.waitForEvent("didReceiveSettings"));
        QCOMPARE(m_client.frames("didReceiveSettings")
                     .constFirst()
                     .value("payload")
                     .toObject()
                     .value("settings")
                     .toObject(),
                 (QJsonObject{{"volume", 7}}));

        // An inspector page for the slot.
        PluginClientProcess inspector;
        const QString inspectorUUID = PluginServerFixture::issueInspectorUUID();
        slot->setPropertyInspectorContext(inspectorUUID);
        QVERIFY(f.registerClient(inspector, inspectorUUID, "registerPropertyInspector"));
        QVERIFY(inspector.waitForEvent("didReceiveSettings"));
        m_client.clearFrames();
        QVERIFY(sendAndSettle(inspector, {{"event", "setSettings"},
                                          {"context", inspectorUUID},
                                          {"payload", QJsonObject{{"volume", 9}}}}));
        QVERIFY(m_client.waitForFrame([](const QJsonObject &frame) {
            return frame.value("event").toString() == QLatin1String("didReceiveSettings") &&
                   frame.value("payload").toObject().value("settings").toObject() ==
                       QJsonObject{{"volume", 9}};
        }));
        slot->setPropertyInspectorContext(QString());
        inspector.stop();
    }

    // A request from another plugin's socket for this plugin's key is refused.
    void otherPluginRefused()
    {
        ZRActionCanvasLabel *slot = slotAt("0,0");
        const QString before = slot->getTmpDisplayString();
        QVERIFY(sendAndSettle(m_otherClient, {{"event", "setTitle"},
                                              {"context", slot->getContext()},
                                              {"payload", QJsonObject{{"title", "stolen"}}}}));
        QCOMPARE(slot->getTmpDisplayString(), before);
        QVERIFY(sendAndSettle(m_otherClient, {{"event", "setSettings"},
                                              {"context", slot->getContext()},
                                              {"payload", QJsonObject{{"stolen", true}}}}));
        QVERIFY(!storedAction("0,0").value("Settings").toObject().contains("stolen"));
        QCOMPARE(padTags(), QStringList{});
    }

    // A virtual pad that connects gets every shown slot, with images for the
    // keys with actions; its key press reaches the plugin as keyDown.
    void virtualPad()
    {
        QSignalSpy mirror(canvas.get(), &ZRActionCanvasWidget::sigSendImageData);
        canvas->onForegroundControllerConnected();
        QCOMPARE(mirror.size(), 15);
        QStringList ids;
        for (const QList<QVariant> &args : std::as_const(mirror)) {
            if (!args.value(0).toString().isEmpty()) {
                ids << args.value(0).toString();
                QVERIFY(args.value(3).toByteArray().startsWith("data:image/jpg;base64,"));
            }
        }
        ids.sort();
        QCOMPARE(ids, (QStringList{"AAAA-1", "BBBB-2"}));

        canvas->onForegroundControllerKeyDown("AAAA-1", 1, 0); // wrong position
        canvas->onForegroundControllerKeyDown("AAAA-1", 0, 0);
        QVERIFY(m_client.waitForEvent("keyDown"));
        QCOMPARE(m_client.frames("keyDown").size(), 1);
        canvas->onForegroundControllerKeyUp("AAAA-1", 0, 0);
        QVERIFY(m_client.waitForEvent("keyUp"));
    }

    // A plugin whose folder was deleted: its shown keys are marked removed
    // (the plugin is told they disappear and the pad gets their new image);
    // the other plugin's key is left alone.
    void deletedPluginMarked()
    {
        m_otherClient.clearFrames();
        QVERIFY(QDir(m_other.path).removeRecursively());
        const QString parent = QFileInfo(m_other.path).absolutePath();
        canvas->isPluginHaveBeenDeleted(m_other.name, parent);
        QVERIFY(m_otherClient.waitForEvent("willDisappear"));
        QCOMPARE(m_otherClient.frames("willDisappear").constFirst().value("action").toString(),
                 QString(OtherAction));
        QVERIFY(padTags().contains("BAT"));
        QCOMPARE(m_client.frames("willDisappear").size(), 0);
    }
};

CORVALINTH_TEST_MAIN(TestCanvasPlugins)
#include "tst_canvasplugins.moc"
