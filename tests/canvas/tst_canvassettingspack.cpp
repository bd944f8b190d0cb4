#include "canvasfixture.h"

#include "zrsetting/zrdeviceaddress.h"

#include <QMutex>
#include <QSignalSpy>

QMutex &zrCanvasDisplayMutex();

// The network pad's settings pack as the fake pad receives it: key items of
// the main profile and of folders one level down, the address item, the
// upload end, the announced count, and what never leaves the application.
class TestCanvasSettingsPack : public QObject
{
    Q_OBJECT

    CanvasFixture f;
    std::unique_ptr<ZRActionCanvasWidget> canvas;
    QStringList messages;

    struct Item
    {
        int page;
        int key;
        QJsonObject json;
    };

    // The key items the pad received: each JSON header's page and key with
    // the JSON data that follows it.
    QList<Item> receivedItems()
    {
        UsbManager *usb = UsbManager::instance();
        [[maybe_unused]] const bool drained =
            QTest::qWaitFor([usb] { return usb->pendingItemCount() == 0; }, 15000);
        [[maybe_unused]] const bool ended = QTest::qWaitFor(
            [this] {
                for (const PadMessage &m : f.pad->messages()) {
                    if (m.tag == QLatin1String("ULEND"))
                        return true;
                }
                return false;
            },
            15000);
        QList<Item> items;
        const QList<PadMessage> all = f.pad->messages();
        for (int i = 0; i < all.size(); ++i) {
            const PadMessage &m = all.at(i);
            if (m.tag != QLatin1String("ICO") || m.kind != PadMessage::Kind::Header ||
                m.field("json") != 1)
                continue;
            for (int j = i + 1; j < all.size(); ++j) {
                if (all.at(j).kind == PadMessage::Kind::Data) {
                    items.append({m.field("page"), m.field("key"),
                                  QJsonDocument::fromJson(all.at(j).bytes).object()});
                    break;
                }
            }
        }
        return items;
    }

    bool padReceived(const QString &tag)
    {
        for (const PadMessage &m : f.pad->messages()) {
            if (m.tag == tag)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        f.setUp();
        canvas = std::make_unique<ZRActionCanvasWidget>();
        ZRActionCanvasWidget::setSettingsPackMessageHookForTesting(
            [this](const QString &text) { messages << text; });
    }

    void cleanupTestCase()
    {
        ZRActionCanvasWidget::setSettingsPackMessageHookForTesting({});
        canvas.reset();
        f.tearDown();
    }

    void init() { messages.clear(); }

    // Another model does nothing; without a pad, and with an empty profile,
    // the user is told and nothing is queued.
    void nothingToSend()
    {
        f.showNewProfile("Corvalinth[K15]");
        QVERIFY(f.openPad("Corvalinth[K15]"));
        QSignalSpy count(canvas.get(), &ZRActionCanvasWidget::sigShowUploadProgressDialog);
        canvas->sendSettingsToDevice();
        QVERIFY(messages.isEmpty());

        f.showNewProfile("Corvalinth[K17]");
        QVERIFY(f.openPad("Corvalinth[K17]"));
        canvas->sendSettingsToDevice();
        QCOMPARE(messages.size(), 1); // the profile has no actions
        UsbManager::instance()->closeHidDevice();
        canvas->sendSettingsToDevice();
        QCOMPARE(messages.size(), 2); // no pad
        QCOMPARE(count.size(), 0);
    }

    // Keys at 0,0 and 4,2, a folder key at 2,1 whose folder holds a key at
    // 0,0, a password key, and the address file: the items come in order, the
    // folder's right after its key on page 9, the password text stays behind.
    void pack()
    {
        f.showNewProfile("Corvalinth[K17]");
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const ProfileData folder = profiles->createFolderActionProfile(
            "Corvalinth[K17]", profiles->getCurrentZRProfileName());
        QVERIFY(!folder.FolderName.isEmpty());
        const QString mainName = profiles->getCurrentZRProfileName();
        const QString mainPath = profiles->getCurrentZRProfilePath();
        QJsonObject password = CanvasFixture::action("com.vostrel.corvalinth.system.password",
                                                     "P-1", {}, {{"pastedText", "secret"}});
        QJsonObject openFolder =
            CanvasFixture::action("com.vostrel.corvalinth.profile.openchild", "F-1", {},
                                  {{"ProfileUUID", folder.FolderName}});
        CanvasFixture::putActions({{"0,0", CanvasFixture::action("com.tests.a", "K-1", "a")},
                                   {"2,1", openFolder},
                                   {"3,1", password},
                                   {"4,2", CanvasFixture::action("com.tests.b", "K-2", "b")}});
        profiles->setCurrentProfile(folder.FolderName, folder.FolderPath);
        CanvasFixture::putActions({{"0,0", CanvasFixture::action("com.tests.inner", "K-3")}});
        profiles->setCurrentProfile(mainName, mainPath);
        QJsonObject address{{"MAC", "AA:BB:CC:DD:EE:FF"},
                            {"IP Address", "192.168.1.20"},
                            {"Mask", "255.255.255.0"},
                            {"Gateway", "192.168.1.1"}};
        QVERIFY(ZRDeviceAddress::saveDeviceAddress(address));

        QVERIFY(f.openPad("Corvalinth[K17]"));
        QSignalSpy count(canvas.get(), &ZRActionCanvasWidget::sigShowUploadProgressDialog);
        canvas->sendSettingsToDevice();
        QCOMPARE(count.size(), 1);
        const QList<Item> items = receivedItems();
        QList<QPair<int, int>> placed;
        for (const Item &item : items)
            placed << qMakePair(item.page, item.key);
        // Keys in the profile's order; a folder key's items right after it.
        const QList<QPair<int, int>> expected = {{1, 1}, {1, 8}, {9, 1}, {1, 9}, {1, 15}};
        QCOMPARE(placed, expected);
        // Keys, the address item and the upload end.
        QCOMPARE(count.first().value(0).toInt(), items.size() + 2);
        QVERIFY(padReceived("DEV"));
        QVERIFY(padReceived("ULEND"));
        for (const Item &item : items) {
            QCOMPARE(item.json.keys(),
                     (QStringList{"Name", "Position", "Settings", "State", "States", "UUID"}));
            QVERIFY(!item.json.value("Settings").toObject().contains("pastedText"));
        }
        QCOMPARE(items.at(3).json.value("Position").toString(), QString("3,1"));
    }

    // Asked for while a redraw holds the display (a nested event loop inside
    // it): the pack goes out once the redraw has finished, once however often
    // it was asked for meanwhile.
    void packWaitsForARedraw()
    {
        f.showNewProfile("Corvalinth[K17]");
        CanvasFixture::putActions({{"0,0", CanvasFixture::action("com.tests.a", "K-1", "a")}});
        QVERIFY(f.openPad("Corvalinth[K17]"));
        f.pad->clearRecords();
        QSignalSpy count(canvas.get(), &ZRActionCanvasWidget::sigShowUploadProgressDialog);
        QMutex &display = zrCanvasDisplayMutex();
        QVERIFY(display.tryLock());
        canvas->sendSettingsToDevice();
        canvas->sendSettingsToDevice();
        QCoreApplication::processEvents();
        QCOMPARE(count.size(), 0);
        display.unlock();
        QTRY_COMPARE_WITH_TIMEOUT(count.size(), 1, 10000);
        QCOMPARE(receivedItems().size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(count.size(), 1);
        QVERIFY(messages.isEmpty());
    }
};

CORVALINTH_TEST_MAIN(TestCanvasSettingsPack)
#include "tst_canvassettingspack.moc"
