// The two YouTube key actions run from pad keys in the main window: a key
// press on the fake pad reaches the key's slot, the inspector passes it to the
// YouTube panel in its frame, and the panel's link talks to a loopback stand-in
// of Google and YouTube; the viewer count comes back onto the viewers key.
#include "OAuth/o2/src/o0keychainstore.h"
#include "OAuth/o2/src/o2google.h"
#include "corvalinth/corvalinth.h"
#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
#include "doubles/fakesessionobserver.h"
#include "keychainclass/keychainclass.h"
#include "language/languageutilities.h"
#include "testmain.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "youtube/youtubepluginwidget.h"
#include "youtubestandin.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {
const char *const Model = "Q3";
const char *const ChatUUID = "com.vostrel.corvalinth.youtube.chatmessage";
const char *const ViewersUUID = "com.vostrel.corvalinth.youtube.viewers";
} // namespace

class TestYouTubeKeys : public QObject
{
    Q_OBJECT

    HttpStandIn m_service;
    YouTubeServiceStandIn m_youTube;
    FakeBrowser m_browser;
    std::unique_ptr<FakePadBackend> m_world;
    std::shared_ptr<FakePad> m_pad;
    std::unique_ptr<Corvalinth> m_window;

    ZRPropertyInspectorWidget *inspector() const
    {
        return m_window->findChild<ZRPropertyInspectorWidget *>(
            QStringLiteral("propertyInspectorWidget"));
    }

    ZRActionCanvasLabel *slotOfKey(int key) const
    {
        for (ZRActionCanvasLabel *slot :
             m_window->keyCanvas()->getCurrentDisplayActionCanvasLabel())
            if (slot->getLocation() == key)
                return slot;
        return nullptr;
    }

    ZRActionCanvasLabel *bind(int key, const char *uuid, const QJsonObject &settings)
    {
        ZRActionCanvasLabel *slot = slotOfKey(key);
        if (!slot)
            return nullptr;
        ActionData data;
        data.UUID = QLatin1String(uuid);
        data.Name = data.UUID.section('.', -1);
        data.ActionID = QStringLiteral("youtube-key-%1").arg(key);
        data.Settings = settings;
        data.States = QJsonArray{QJsonObject{{"Title", ""}, {"Image", ""}}};
        slot->setActionData(data);
        return slot;
    }

    // The key's settings as stored in the profile's manifest on disk.
    static QJsonObject storedSettings(const ZRActionCanvasLabel *slot)
    {
        const QString path =
            ZRProfileManager::instance()->getCurrentZRProfilePath() + "/manifest.json";
        return QJsonDocument::fromJson(TestEnv::readFile(path))
            .object()
            .value("Actions")
            .toObject()
            .value(ActionData::coordinatesText(slot->getColumn(), slot->getRow()))
            .toObject()
            .value("Settings")
            .toObject();
    }

    // Presses and releases the pad key that shows the slot of a location.
    void press(int location)
    {
        const QString model = Utilities::getCurrentDevice();
        for (int key = 1; key <= 15; ++key) {
            if (ZRActionCanvasWidget::mapToSoftwareLocation(model, key) == location) {
                m_pad->pressKey(key);
                m_pad->releaseKey(key);
                return;
            }
        }
        QFAIL("no pad key shows the location");
    }

    QList<QJsonObject> postedSnippets() const
    {
        QList<QJsonObject> posted;
        for (const auto &r : m_service.requestsTo(QStringLiteral("/youtube/v3/liveChat/messages")))
            posted.append(QJsonDocument::fromJson(r.body).object().value("snippet").toObject());
        return posted;
    }

private slots:
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString("en");
        QVERIFY(m_service.start());
        m_service.setHandler([this](const HttpStandIn::Request &r) { return m_youTube.answer(r); });
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        for (const char *name :
             {"OAuth/GoogleAccountsUrl", "OAuth/GoogleApiUrl", "OAuth/YouTubeApiUrl"})
            settings.setValue(QLatin1String(name), m_service.baseUrl().toString());
        settings.sync();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "openUrl");
        O0KeychainStore probe(KeyChainClass::ServiceName, QStringLiteral("probe"));
        if (!probe.isAvailable())
            QSKIP("no Secret Service in this session");

        // A login stored by an earlier run of the program.
        {
            YouTubePluginWidget earlier;
            earlier.link()->logoutCurrentAccount();
            earlier.link()->doOAuth(O2::GrantFlowAuthorizationCode);
            QTRY_COMPARE_WITH_TIMEOUT(earlier.accountText(), QStringLiteral("someone@example.org"),
                                      20000);
            QVERIFY(static_cast<O0KeychainStore *>(earlier.link()->client()->store())->flush());
        }
        QCOMPARE(m_browser.opened, 1);

        SystemSessionObserver::setFactoryForTesting(
            [](QObject *parent) { return new FakeSessionObserver(parent); });
        m_world = std::make_unique<FakePadBackend>();
        m_world->install();
        Utilities::saveCurrentDevice(QLatin1String(Model));
        m_pad = m_world->plug(QLatin1String(Model));
        m_pad->setAcknowledgement(FakePad::Acknowledgement::Immediate);
        m_window = std::make_unique<Corvalinth>();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->getUsbManager()->isHidDeviceOpen(), 15000);
        QVERIFY(inspector());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        SystemSessionObserver::setFactoryForTesting({});
        FakePadBackend::uninstall();
        m_world.reset();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    // The keys work straight after a start with a stored login, before any
    // YouTube key was shown in the inspector and without a browser; an empty
    // message is not sent.
    void keysRunWithTheStoredLogin()
    {
        const QString stored = QStringLiteral("hello \"chat\" \\ from a key\nsecond line");
        QVERIFY(bind(1, ChatUUID, QJsonObject{{"chatmessage", stored}}));
        QVERIFY(bind(3, ChatUUID, QJsonObject{}));
        ZRActionCanvasLabel *viewers = bind(2, ViewersUUID, QJsonObject{});
        QVERIFY(viewers);

        press(3);
        press(1);
        QTRY_COMPARE_WITH_TIMEOUT(postedSnippets().size(), 1, 15000);
        QCOMPARE(postedSnippets().first(),
                 (QJsonObject{{"liveChatId", "chat1"},
                              {"type", "textMessageEvent"},
                              {"textMessageDetails", QJsonObject{{"messageText", stored}}}}));

        press(2);
        QTRY_COMPARE_WITH_TIMEOUT(viewers->getTmpDisplayString(), QStringLiteral("42"), 15000);
        QCOMPARE(m_service.requestsTo(QStringLiteral("/youtube/v3/videos")).size(), 1);
        QCOMPARE(m_browser.opened, 1);
        QCOMPARE(postedSnippets().size(), 1); // the empty message was never sent
    }

    // Showing a chat key puts the panel into the inspector's YouTube frame with
    // the key's message; what the user types there is the key's message on
    // disk, and the next press of the key posts it.
    void panelEditsTheKeysMessage()
    {
        ZRActionCanvasLabel *chat = slotOfKey(1);
        QVERIFY(chat);
        emit chat->sigShowActionPropertyInspectorWidget(chat);
        auto *panel = inspector()->youtubePlaceholder()->findChild<YouTubePluginWidget *>();
        QVERIFY(panel);
        QVERIFY(inspector()->youtubePlaceholder()->isVisibleTo(inspector()));
        QCOMPARE(panel->messageBox()->toPlainText(), chat->getYouTubeChatMessage());
        QTRY_COMPARE(panel->accountText(), QStringLiteral("someone@example.org"));

        const QString typed = QStringLiteral("typed 'here' with \\ and \"quotes\"");
        panel->messageBox()->setPlainText(typed);
        QCOMPARE(chat->getYouTubeChatMessage(), typed);
        QCOMPARE(storedSettings(chat).value("chatmessage").toString(), typed);

        press(1);
        QTRY_COMPARE_WITH_TIMEOUT(postedSnippets().size(), 2, 15000);
        QCOMPARE(
            postedSnippets().last().value("textMessageDetails").toObject().value("messageText"),
            QJsonValue(typed));
        QTRY_COMPARE(panel->chatResultText(), QStringLiteral("Send chat message successfully!"));

        // The viewers key switches the panel to its count rows.
        ZRActionCanvasLabel *viewers = slotOfKey(2);
        emit viewers->sigShowActionPropertyInspectorWidget(viewers);
        QVERIFY(!panel->messageBox()->isVisibleTo(panel));
        QCOMPARE(inspector()->youtubePlaceholder()->findChildren<YouTubePluginWidget *>().size(),
                 1);
    }
};

CORVALINTH_TEST_MAIN(TestYouTubeKeys)
#include "tst_youtubekeys.moc"
