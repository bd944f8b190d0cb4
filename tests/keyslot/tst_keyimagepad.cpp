/*
 * Follows a key image from a slot to the pad and judges it by the messages that arrive there, not
 * by what the widget shows. Each test binds a slot to a key, lets it send its pixmap and reads the
 * recorded messages by position, so the record has to start empty. The fixture, the profile and
 * the plugin client are set up once and shared by the tests. The last test enters from the
 * plugin's side, where a signal of the server starts the redraw.
 */
#include "../plugins/pluginserverfixture.h"

#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QBuffer>
#include <QPainter>

// The hand-over of key images to a pad: a fake "Corvalinth[K15V2]" behind the
// real device link receives what the slots queue, and the plugin test client
// sets images through the real plugin server.
class TestKeyImagePad : public QObject
{
    Q_OBJECT

    PluginServerFixture f;
    PluginServerFixture::Plugin m_plugin;
    PluginClientProcess m_client;

    // Used both to register the plugin's action and to bind the slots, so the two stay the same
    // action.
    static constexpr const char *Action = "com.tests.keyimage.action";

    static QByteArray png(const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static QImage solid(const QColor &color)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // Compares channel by channel, because JPEG does not bring back exact colours. With the
    // default of 40, blue (0,0,255) accepts (20,10,230) but not (0,0,210), which is 45 off.
    static bool near(QRgb pixel, const QColor &color, int tolerance = 40)
    {
        return qAbs(qRed(pixel) - color.red()) <= tolerance &&
               qAbs(qGreen(pixel) - color.green()) <= tolerance &&
               qAbs(qBlue(pixel) - color.blue()) <= tolerance;
    }

    static ActionData bound(const QString &actionID, const QString &image, const QString &title)
    {
        ActionData data;
        data.UUID = QLatin1String(Action);
        data.ActionID = actionID;
        data.States = QJsonArray{QJsonObject{{"Image", image}, {"Title", title}}};
        return data;
    }

    // The caller owns the slot. Key and controller are set before the action data is reset; a test
    // binds its own action afterwards.
    std::unique_ptr<ZRActionCanvasLabel> slotOnKey(int key, const QString &controller = "Keypad")
    {
        auto slot = std::make_unique<ZRActionCanvasLabel>();
        slot->setLocation(key);
        slot->setController(controller);
        slot->resetActionData();
        return slot;
    }

    // The messages the pad received since the last clear, command and data only.
    QList<PadMessage> received() const
    {
        // Heartbeat replies come at times no test controls and would shift the positions the tests
        // read.
        QList<PadMessage> list;
        for (const PadMessage &message : f.pad->messages()) {
            if (message.kind != PadMessage::Kind::HeartbeatReply)
                list.append(message);
        }
        return list;
    }

    bool waitForTags(int count)
    {
        // True as soon as at least count messages are there. More also pass, so a test that needs
        // an exact number compares the list afterwards.
        return QTest::qWaitFor([&] { return received().size() >= count; }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        // The first test writes its picture below the current profile's path, so a profile has to
        // be current before the tests run.
        const ProfileData profile =
            ZRProfileManager::instance()->createProfile(QLatin1String(PluginServerFixture::Model));
        ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);
        m_plugin =
            f.addPlugin("com.tests.keyimage", QJsonArray{PluginServerFixture::action(Action)});
        QVERIFY(!m_plugin.uuid.isEmpty());
        QVERIFY(f.registerClient(m_client, m_plugin.uuid));
        QVERIFY(f.openPad());
    }

    void cleanupTestCase()
    {
        // The client goes first, while the server it talks to still stands.
        m_client.stop();
        f.tearDown();
    }

    void init()
    {
        // Commands still queued by the previous test would reach the pad after the clearing and be
        // counted for this one, so the wait has to come before it.
        QVERIFY(
            QTest::qWaitFor([] { return UsbManager::instance()->pendingItemCount() == 0; }, 15000));
        f.pad->clearRecords();
    }

    // A titled key: the size header for its key, the JPEG (within the limit,
    // the key's size, mirrored both ways on this model), then the refresh.
    void keyImageThenRefresh()
    {
        QImage marked = solid(QColor(90, 90, 90));
        // The square covers 22 of 64 pixels, about 34 of the 100 the pad gets. Mirrored both ways
        // it fills roughly 66 to 99 on both axes, so (90, 90) is red and (9, 9) grey. The
        // temporary painter ends with this statement, before the image is encoded.
        QPainter(&marked).fillRect(0, 0, 22, 22, Qt::red);
        const QString images = ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images";
        QVERIFY(TestEnv::writeFile(images + "/marked.png", png(marked)));
        auto slot = slotOnKey(7);
        slot->setActionData(bound("pad-id", "marked.png", "Pad"));
        slot->sendThisPixmap();
        QVERIFY(waitForTags(3));
        const QList<PadMessage> messages = received();
        QCOMPARE(messages.at(0).tag, QString("BAT"));
        QCOMPARE(messages.at(0).kind, PadMessage::Kind::Header);
        QCOMPARE(messages.at(0).field("key"), 7);
        QCOMPARE(messages.at(1).kind, PadMessage::Kind::Data);
        const QByteArray jpeg = messages.at(1).bytes;
        QVERIFY(jpeg.size() <= 9000);
        QCOMPARE(messages.at(0).field("size"), jpeg.size());
        const QImage decoded = QImage::fromData(jpeg, "JPG");
        QCOMPARE(decoded.size(), QSize(100, 100));
        QVERIFY(near(decoded.pixel(90, 90), Qt::red, 70)); // top-left shown bottom-right
        // The grey of 90 is 165 away from red in the red channel, far beyond 70. An unmirrored
        // picture would be red here and fail.
        QVERIFY(!near(decoded.pixel(9, 9), Qt::red, 70));
        QCOMPARE(messages.at(2).tag, QString("STP"));
        QCOMPARE(messages.size(), 3);
    }

    // A secondary-screen slot queues its image without the refresh; clearing
    // a key queues one clear command for it.
    void secondaryScreenAndClear()
    {
        auto screen = slotOnKey(2, "SecondaryScreen");
        screen->setActionData(bound("screen-id", "", "S"));
        auto key = slotOnKey(7);
        key->setActionData(bound("key-id", "", "K"));
        screen->sendThisPixmap();
        key->sendThisPixmap();
        key->clearThisPixmap();
        // Two messages for the screen's image, two and the refresh for the key's, one for the
        // clearing: six.
        QVERIFY(waitForTags(6));
        QStringList tags;
        // An image's header and data carry the same tag; the plus sign tells them apart.
        for (const PadMessage &message : received())
            tags << message.tag + (message.kind == PadMessage::Kind::Data ? "+" : "");
        QCOMPARE(tags, (QStringList{"BAT", "BAT+", "BAT", "BAT+", "STP", "CLE"}));
        QCOMPARE(received().at(5).field("key"), 7);
    }

    // setImage from the plugin with a data URI: the key shows it and the pad
    // receives the new picture.
    void pluginSetsImage()
    {
        auto slot = slotOnKey(4);
        slot->setActionData(bound("plugin-image-id", "", ""));
        slot->sendThisPixmap();
        QVERIFY(waitForTags(3));
        // Position 1 is the JPEG, after its header. This look without a plugin image is kept to
        // prove that the later one differs.
        const QByteArray before = received().at(1).bytes;
        f.pad->clearRecords();

        // What the key canvas does with the server's setImage.
        ZRActionCanvasLabel *target = slot.get();
        // The target is also the context object, so Qt drops the connection should the slot be
        // destroyed first.
        const QMetaObject::Connection connection = QObject::connect(
            f.server, &ZRWebSocketServer::sigSetImage, target,
            [target](const QString &context, const QString &image, int targetValue, int) {
                if (context != target->getContext())
                    return;
                // Picture and target are set before the pixmap is composed, and it is composed
                // before it is sent; in another order the pad would get the look from before.
                target->setTmpDisplayImageData(Utilities::getImageFromDataURIScheme(image));
                target->setTarget(targetValue);
                target->updateThisPixmap();
                target->sendThisPixmap();
            });
        const QString uri =
            "data:image/png;base64," + QString::fromLatin1(png(solid(Qt::blue)).toBase64());
        m_client.sendFrame(QJsonObject{{"event", "setImage"},
                                       {"context", slot->getContext()},
                                       {"payload", QJsonObject{{"image", uri}, {"target", 0}}}});
        QVERIFY(waitForTags(3));
        QObject::disconnect(connection);
        const QByteArray after = received().at(1).bytes;
        QVERIFY(after != before);
        const QImage decoded = QImage::fromData(after, "JPG");
        QVERIFY(near(decoded.pixel(50, 30), Qt::blue));
    }
};

CORVALINTH_TEST_MAIN(TestKeyImagePad)
#include "tst_keyimagepad.moc"
