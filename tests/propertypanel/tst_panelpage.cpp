#include "panelfixture.h"

#include "../plugins/pluginclientprocess.h"
#include "../web/logcapture.h"
#include "webengineview/zrwebview.h"

#include <QScopeGuard>

#include <QDir>
#include <QDirIterator>

// A plugin action's own inspector page in a real web engine (under Xvfb): the
// five arguments of the entry call, the registration with the real plugin
// server under the UUID issued for the view, settings sent back by the page,
// reloads, navigations away and the release of the view.
class TestInspectorPage : public QObject
{
    Q_OBJECT

    InspectorFixture f;
    QString pluginFolder;
    static constexpr const char *Action = "com.tests.panelpage.action";

    // A value the page computes, once the engine has answered.
    QVariant js(const QString &script)
    {
        bool answered = false;
        QVariant value;
        f.inspector->propertyInspectorView()->runJavaScript(script, [&](const QVariant &result) {
            value = result;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 20000))
            return QStringLiteral("<no answer>");
        return value;
    }

    // Waits until the server has bound an inspector under the UUID.
    bool registered(QSignalSpy &spy, const QString &uuid)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &args : std::as_const(spy)) {
                    if (!uuid.isEmpty() && args.value(0).toString() == uuid)
                        return true;
                }
                return false;
            },
            30000);
    }

    // Shows the key and waits for its page to register.
    ZRActionCanvasLabel *showAndRegister(int key, const QJsonObject &settings)
    {
        QSignalSpy spy(f.plugins.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
        ZRActionCanvasLabel *slot = f.show(key, Action, settings);
        if (!QTest::qWaitFor(
                [&] { return !f.inspector->propertyInspectorRegistration().isEmpty(); }, 30000))
            return nullptr;
        if (!registered(spy, f.inspector->propertyInspectorRegistration()))
            return nullptr;
        return slot;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        // The fixture plugin as the user installed it.
        const QString source =
            TestEnv::sourceDir() + "/tests/propertypanel/fixtures/com.tests.panelpage.sdPlugin";
        pluginFolder = CatalogueFixture::userRoot() + "/com.tests.panelpage.sdPlugin";
        QVERIFY(QDir().mkpath(pluginFolder));
        for (const QString &name : QDir(source).entryList(QDir::Files))
            QVERIFY(QFile::copy(source + "/" + name, pluginFolder + "/" + name));
        QVERIFY(!ZRPluginManager::instance()->addThirdPartyPlugin(pluginFolder).first.isEmpty());
        // A page outside the plugin's folder.
        QVERIFY(TestEnv::writeFile(TestEnv::homePath() + "/outside.html",
                                   "<html><body>outside</body></html>"));
        f.inspector->resize(600, 288);
        f.inspector->show();
    }

    void cleanupTestCase() { f.tearDown(); }

    // The page gets the port, its UUID, the event, the registration and the
    // action information; a setting with an apostrophe, a backslash and
    // quotes arrives exactly; the page registers with the real server.
    void pageReceivesTheFiveArguments()
    {
        const QString awkward = "it's \\ \"x\"";
        ZRActionCanvasLabel *slot = showAndRegister(1, QJsonObject{{"v", awkward}});
        QVERIFY(slot);
        const QString uuid = f.inspector->propertyInspectorRegistration();
        QCOMPARE(slot->getPropertyInspectorContext(), uuid);
        QVERIFY(QRegularExpression("^[A-Z0-9]{32}$").match(uuid).hasMatch());

        const QStringList args = js("window.received").toStringList();
        QCOMPARE(args.size(), 5);
        QCOMPARE(args.at(0), QString::number(f.plugins.port));
        QCOMPARE(args.at(1), uuid);
        QCOMPARE(args.at(2), QString("registerPropertyInspector"));
        const QJsonObject info = QJsonDocument::fromJson(args.at(3).toUtf8()).object();
        QCOMPARE(info.value("plugin").toObject().value("uuid").toString(),
                 QString("com.tests.panelpage"));
        // The fifth is JSON text with the apostrophe escaped, as the page's parser takes it.
        QVERIFY(!args.at(4).contains('\''));
        const QJsonObject action = QJsonDocument::fromJson(args.at(4).toUtf8()).object();
        QCOMPARE(action.value("action").toString(), QString(Action));
        QCOMPARE(action.value("context").toString(), slot->getContext());
        QCOMPARE(action.value("device").toString(),
                 Utilities::getDeviceUUID(Utilities::getCurrentDevice()));
        const QJsonObject payload = action.value("payload").toObject();
        QCOMPARE(payload.value("controller").toString(), QString("Keypad"));
        QCOMPARE(payload.value("coordinates").toObject(),
                 (QJsonObject{{"column", slot->getColumn()}, {"row", slot->getRow()}}));
        QCOMPARE(payload.value("isInMultiAction"), QJsonValue(false));
        QCOMPARE(payload.value("state"), QJsonValue(0));
        QCOMPARE(payload.value("settings").toObject().value("v").toString(), awkward);
        QCOMPARE(js("JSON.parse(window.received[4]).payload.settings.v").toString(), awkward);
    }

    // The page's setSettings reaches the key and "manifest.json".
    void pageSettingsReachTheKeyAndTheFile()
    {
        ZRActionCanvasLabel *slot = f.show(1, Action, QJsonObject{{"v", "before"}});
        QSignalSpy spy(f.plugins.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
        QVERIFY(QTest::qWaitFor(
            [&] { return !f.inspector->propertyInspectorRegistration().isEmpty(); }, 30000));
        QVERIFY(registered(spy, f.inspector->propertyInspectorRegistration()));
        js("sendSettings({v: \"it's new\"})");
        QTRY_COMPARE_WITH_TIMEOUT(slot->getSettings().value("v").toString(), QString("it's new"),
                                  15000);
        QCOMPARE(InspectorFixture::storedAction(slot).value("Settings").toObject().value("v"),
                 QJsonValue("it's new"));
    }

    // A reload registers anew under a new UUID; the old one is good no more.
    void reloadRegistersAnew()
    {
        ZRActionCanvasLabel *slot = showAndRegister(2, {});
        QVERIFY(slot);
        const QString first = f.inspector->propertyInspectorRegistration();
        QSignalSpy spy(f.plugins.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
        f.inspector->propertyInspectorView()->reload();
        QVERIFY(QTest::qWaitFor(
            [&] { return f.inspector->propertyInspectorRegistration() != first; }, 30000));
        const QString second = f.inspector->propertyInspectorRegistration();
        QVERIFY(registered(spy, second));
        QCOMPARE(slot->getPropertyInspectorContext(), second);
        QVERIFY(!ZRPluginManager::instance()->isIssuedPluginUUID(first));
    }

    // A navigation out of the plugin's folder is refused; another page of the
    // folder loads but is not called, and the first page's registration ends.
    void navigationAwayGetsNoCall()
    {
        ZRActionCanvasLabel *slot = showAndRegister(3, {});
        QVERIFY(slot);
        const QString uuid = f.inspector->propertyInspectorRegistration();
        ZRWebView *view = f.inspector->propertyInspectorView();
        QStringList urls;
        connect(view, &ZRWebView::sigUrlChanged, this,
                [&urls](const QUrl &url) { urls << url.toString(); });
        QSignalSpy loads(view, &ZRWebView::sigLoadFinished);

        // Navigations do not answer: the page may go before the script returns.
        view->runJavaScript(
            QString("location.href = '%1'")
                .arg(QUrl::fromLocalFile(TestEnv::homePath() + "/outside.html").toString()));
        view->runJavaScript("location.href = 'other.html'");
        QVERIFY(QTest::qWaitFor(
            [&] { return view->url().fileName() == "other.html" && !loads.isEmpty(); }, 30000));
        QCOMPARE(js("document.title").toString(), QString("Second page"));
        QCOMPARE(js("window.received === null").toBool(), true);
        // The first page's UUID went with it: nothing speaks for the key.
        QVERIFY(f.inspector->propertyInspectorRegistration().isEmpty());
        QVERIFY(!ZRPluginManager::instance()->isIssuedPluginUUID(uuid));
        QVERIFY(slot->getPropertyInspectorContext().isEmpty());
        for (const QString &url : std::as_const(urls))
            QVERIFY2(!url.contains("outside.html"), qPrintable(url));
    }

    // Releasing the view drops its registration.
    void releaseDropsTheRegistration()
    {
        QVERIFY(showAndRegister(4, {}));
        const QString uuid = f.inspector->propertyInspectorRegistration();
        QPointer<ZRWebView> view = f.inspector->propertyInspectorView();
        f.inspector->showSelectActionTipsWidget();
        QVERIFY(f.inspector->propertyInspectorView() == nullptr);
        ZRPluginManager *manager = ZRPluginManager::instance();
        QTRY_VERIFY_WITH_TIMEOUT(!view, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(manager->getPluginCode(uuid).isEmpty(), 15000);
        QVERIFY(!manager->isIssuedPluginUUID(uuid));
    }

    // Selecting another key tells the plugin that the first key's inspector
    // went, once, with that key's context; the page's close is logged with
    // its plugin's name.
    void selectingAnotherKeyTellsThePlugin()
    {
        ZRPluginManager *manager = ZRPluginManager::instance();
        const QString name = QStringLiteral("com.tests.panelpage.sdPlugin");
        PluginCode record;
        record.uuid = manager->getPluginUUID();
        record.name = name;
        record.path = pluginFolder;
        record.codePath = pluginFolder + QStringLiteral("/plugin");
        QVERIFY(manager->setPluginCode(record.uuid, record));
        PluginClientProcess plugin;
        QVERIFY(plugin.start(f.plugins.port, record.uuid));
        const auto end = qScopeGuard([&] {
            plugin.stop();
            std::ignore = manager->removePluginCode(name);
        });
        QTRY_VERIFY_WITH_TIMEOUT(manager->getPluginCode(record.uuid).isConnected, 120000);

        ZRActionCanvasLabel *first = showAndRegister(6, {});
        QVERIFY(first);
        const QString page = f.inspector->propertyInspectorRegistration();
        QVERIFY(plugin.waitForEvent(QStringLiteral("propertyInspectorDidAppear")));
        LogCapture log;
        ZRActionCanvasLabel *second = showAndRegister(7, {});
        QVERIFY(second);
        QVERIFY(plugin.waitForEvent(QStringLiteral("propertyInspectorDidDisappear")));
        QTest::qWait(500);
        const QList<QJsonObject> gone =
            plugin.frames(QStringLiteral("propertyInspectorDidDisappear"));
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.first().value("context").toString(), first->getContext());
        QCOMPARE(log.messages(QtInfoMsg).filter(page).filter(name).size(), 1);
        const QStringList unnamed =
            log.messages(QtInfoMsg).filter(QRegularExpression("Plugin\\s+is now disconnected"));
        QVERIFY2(unnamed.isEmpty(), qPrintable(log.all()));
    }

    // A page shown for an item of a multi-action gets and edits the item's
    // settings, not the multi-action's own.
    void multiActionItemPageEditsTheItem()
    {
        ZRActionCanvasLabel *slot = f.slotOfKey(5);
        ActionData data;
        data.UUID = InspectorFixture::builtIn("multiactions.routine");
        data.ActionID = "multi-5";
        data.Settings = QJsonObject{{"v", "of the multi-action"}};
        data.States = QJsonArray{QJsonObject{{"Title", ""}}};
        data.Actions = QJsonArray{QJsonObject{{"UUID", Action},
                                              {"ActionID", "item-5"},
                                              {"Settings", QJsonObject{{"v", "of the item"}}},
                                              {"State", 0},
                                              {"States", QJsonArray{QJsonObject{}}}}};
        slot->setActionData(data);
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        // The multi-action editor selects the item and shows its page.
        slot->setMultiActionCurrentItemIndex(0);
        QSignalSpy spy(f.plugins.server, &ZRWebSocketServer::sigRegisterPropertyInspector);
        f.inspector->loadPropertyInspectorHtml(
            QUrl::fromLocalFile(pluginFolder + "/pi.html").toString());
        QVERIFY(QTest::qWaitFor(
            [&] { return !f.inspector->propertyInspectorRegistration().isEmpty(); }, 30000));
        QVERIFY(registered(spy, f.inspector->propertyInspectorRegistration()));
        QCOMPARE(js("JSON.parse(window.received[4]).payload.settings.v").toString(),
                 QString("of the item"));
        QCOMPARE(js("JSON.parse(window.received[4]).action").toString(), QString(Action));
        js("sendSettings({v: 'edited'})");
        QTRY_COMPARE_WITH_TIMEOUT(slot->getMultiActionItemSettingsData(0).value("v").toString(),
                                  QString("edited"), 15000);
        const QJsonObject stored = InspectorFixture::storedAction(slot);
        QCOMPARE(stored.value("Settings").toObject().value("v"), QJsonValue("of the multi-action"));
        QCOMPARE(stored.value("Actions")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("Settings")
                     .toObject()
                     .value("v"),
                 QJsonValue("edited"));
        slot->setMultiActionCurrentItemIndex(-1);
    }
};

CORVALINTH_TEST_MAIN(TestInspectorPage)
#include "tst_panelpage.moc"
