/*
 * Checks the property inspector by driving it through an InspectorFixture and reading the results
 * back from the widgets, the stored manifest and the count of key images sent to the pad. Most
 * tests put an action on a numbered key with f.show(), change a child widget found by object name
 * or emit its signal, then compare what was stored. The data tables carry functions as well as
 * values, so a row can bring its own check or its own edit. The fixture lives for the whole run:
 * init() resets its selection and pad count between rows, while tests about what a panel creates
 * build a fresh one.
 */
#include "panelfixture.h"

#include "OBSWebSocketPlugin/obspanel.h"
#include "formwidgets/fontstylewidget.h"
#include "formwidgets/mouseeventpluginwidget.h"
#include "qtsqlite/qtsqlite.h"
#include "utilities/utilities.h"
#include "widgets/zrbaseselectbutton.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilewidgets/zrdeviceprofilemanagewidget.h"
#include "zrpropertypanel/zrdroptextedit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QSlider>
#include <QTextEdit>

#include <functional>

using Probe = std::function<QString(InspectorFixture &)>;
using Edit = std::function<void(InspectorFixture &)>;
// Probe and Edit travel through the data tables as column values, so the metatype system has to
// know both. A Probe reads a text out of the inspector, an Edit acts on it like the user.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Edit)

// The property inspector offscreen against a real profile, the real key canvas
// and a fake pad: which form a key's action shows and with which values, what
// the user's edits write into "manifest.json", the title and the icon well.
class TestInspectorForms : public QObject
{
    Q_OBJECT

    InspectorFixture f;

    // Object names under which findChild() looks up the forms. A form left out here goes unnoticed
    // by both shownForms() and madeOnFirstUse(), so a new form has to be added for the tests to
    // see it wrongly shown or made too early.
    static const QStringList &formNames()
    {
        static const QStringList names{"includeWidget",
                                       "switchProfileWidget",
                                       "pageWidget",
                                       "deviceBrightnessWidget",
                                       "websiteWidget",
                                       "hotkeyWidget",
                                       "openWidget",
                                       "textWidget",
                                       "passwordWidget",
                                       "mouseEventPluginWidget",
                                       "soundboardWidget",
                                       "touchbarWidget",
                                       "delayWidget",
                                       "obsPropertyInspector",
                                       "youtubePluginWidget",
                                       "networkWidget",
                                       "propertyInspectorWebArea"};
        return names;
    }

    // The forms the inspector shows now (not hidden inside the page).
    QStringList shownForms() const
    {
        // isHidden() looks at the form's own state and not at its ancestors, so the result does
        // not depend on the window being on screen. A form that has not been made yet gives a null
        // child and counts as not shown.
        QStringList shown;
        for (const QString &name : formNames()) {
            QWidget *form = f.inspector->findChild<QWidget *>(name);
            if (form && !form->isHidden())
                shown << name;
        }
        return shown;
    }

    QTextEdit *titleEdit() const { return f.child<QTextEdit>("titleEdit"); }

    // A plugin of the user's with one action, with or without an inspector page.
    static void writeUserPlugin(const QString &id, const QString &action, const QString &page)
    {
        // QVERIFY returns from the enclosing function when it fails, which is why this helper has
        // to return void. With an empty page the PropertyInspectorPath key is left out altogether
        // instead of being stored as an empty text.
        QJsonObject entry{{"UUID", action}, {"Name", "Plugin action"}};
        if (!page.isEmpty())
            entry.insert("PropertyInspectorPath", page);
        const QString folder = CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), id + ".sdPlugin",
            QJsonObject{{"Actions", QJsonArray{entry}}, {"Name", id}, {"CodePath", "plugin"}});
        QVERIFY(!folder.isEmpty());
        QVERIFY(!ZRPluginManager::instance()->addThirdPartyPlugin(folder).first.isEmpty());
    }

private slots:
    // What a panel makes only when first needed, by object name (the title
    // style popup by its class).
    static QStringList madeOnFirstUse(const ZRPropertyInspectorWidget &panel)
    {
        // Being a private slot does not make this a test: Qt Test runs only slots that return void
        // and take no arguments. The same holds for madeWithThePanel() and storeObsConnection()
        // below.
        QStringList made;
        for (const QString &name : formNames()) {
            if (panel.findChild<QWidget *>(name))
                made << name;
        }
        // These names stay out of formNames() so that shownForms() does not report them. For an
        // OBS key it has to return the frame "obsPropertyInspector" alone, while here the
        // "obsPanel" made later counts too.
        for (const char *name : {"obsPanel", "youtubePanel", "multiActionDelaysConfigWidget"}) {
            if (panel.findChild<QWidget *>(name))
                made << name;
        }
        if (panel.findChild<FontStyleWidget *>())
            made << "FontStyleWidget";
        // Sorted here and in madeWithThePanel(), so that the two lists compare by content and the
        // order of the lookups above does not matter.
        made.sort();
        return made;
    }

    // The places a panel makes with itself: the OBS and YouTube frames and
    // the plugin page's area.
    static QStringList madeWithThePanel(const QStringList &more = {})
    {
        // The baseline plus what a row expects on top. With {"websiteWidget"} the sorted result is
        // obsPropertyInspector, propertyInspectorWebArea, websiteWidget, youtubePluginWidget.
        QStringList made =
            QStringList{"obsPropertyInspector", "youtubePluginWidget", "propertyInspectorWebArea"} +
            more;
        made.sort();
        return made;
    }

    // Leaves the table with one row or none: true stores a connection marked available, false
    // stores nothing. The test calls it with false again at its end, so a stored connection does
    // not reach the tests after it.
    static void storeObsConnection(bool connectsAtStart)
    {
        // The folder has to exist before SQLite can create the file in it, hence the mkpath()
        // ahead of the first command.
        const QString database = Utilities::getCorvalinthConfigPath() + "/DataCache.db";
        QVERIFY(QDir().mkpath(Utilities::getCorvalinthConfigPath()));
        QtSQLite sql;
        QVERIFY(sql.executeSqlCmdBySetup(
            database, "CREATE TABLE IF NOT EXISTS OBSServerInfo(ServerHost TEXT, ServerPort "
                      "INTEGER, ServerPassword TEXT, ConnectionAvailable INTEGER);"));
        // Rows from an earlier call go first; otherwise a call with true would add a second row
        // and a call with false would leave the old one in place.
        QVERIFY(sql.executeSqlCmdBySetup(database, "DELETE FROM OBSServerInfo"));
        // Port 1 on this machine: nothing answers, the connection fails at once.
        if (connectsAtStart)
            QVERIFY(sql.executeSqlCmdBySetup(
                database, "INSERT INTO OBSServerInfo VALUES('127.0.0.1', 1, NULL, 1)"));
    }

    void initTestCase()
    {
        // The process id in the service name keeps test processes running side by side out of each
        // other's keychain entries. It is set ahead of f.setUp(), so before this test has made a
        // panel.
        OBSPropertyInspector::setKeychainServiceForTesting(
            QStringLiteral("corvalinth-test-panelforms-%1")
                .arg(QCoreApplication::applicationPid()));
        QVERIFY(f.setUp());
        // websiteStoresWebAddressesOnly() shortens this pause and puts 150 back by the same
        // literal, so the two places have to change together.
        Timings::setForTesting(Timings::InspectorTypingPause, 150);
        f.inspector->resize(600, 288);
        f.inspector->show();
        // Used by the row "plugin without page" of showsTheActionsForm(). The empty page argument
        // gives the action no inspector page in its manifest.
        writeUserPlugin("com.tests.noinspector", "com.tests.noinspector.action", {});
    }

    void cleanupTestCase() { f.tearDown(); }

    // Qt Test calls this before every test function and before every data row. The tests may
    // therefore count on display state 0 and on an image count that starts at nothing.
    void init()
    {
        f.inspector->showSelectActionTipsWidget();
        f.clearPad();
    }

    // Selecting keys moves the panel between its three displays, and the key
    // shown before loses its inspector context.
    void selectingCyclesTheThreeDisplays()
    {
        // State 0 is what init() has just set: the hint to select an action. State 1 is the hint
        // to add an action to an empty key, and state 2 shows an action.
        QCOMPARE(f.inspector->displayState(), 0);
        // The slot is emptied first, so that the signal comes from a key without an action,
        // whatever an earlier test may have put on it.
        ZRActionCanvasLabel *empty = f.slotOfKey(2);
        empty->resetActionData();
        emit empty->sigShowAddActionTipsWidget();
        QCOMPARE(f.inspector->displayState(), 1);

        ZRActionCanvasLabel *first = f.show(1, InspectorFixture::builtIn("page.next"));
        QCOMPARE(f.inspector->displayState(), 2);
        QCOMPARE(f.inspector->shownSlot(), first);
        QCOMPARE(f.inspector->getActionPropertyInspectorLabel()->getActionCanvasLabel(), first);
        // A context is set by hand so that there is something to lose. Without it the comparison
        // with an empty text after the next f.show() would pass even if nothing had been cleared.
        first->setPropertyInspectorContext("PAGE-OF-FIRST");
        f.show(3, InspectorFixture::builtIn("page.next"));
        QCOMPARE(first->getPropertyInspectorContext(), QString());

        // Key 3 is the one shown by now, yet the signal of the first key still brings the panel
        // back to state 0 and clears the shown slot.
        emit first->sigShowSelectActionTipsWidget();
        QCOMPARE(f.inspector->displayState(), 0);
        QCOMPARE(f.inspector->shownSlot(), nullptr);
        QVERIFY(f.inspector->propertyInspectorView() == nullptr);
    }

    // Each row names the one form expected, or an empty text when no form may show, and a probe
    // whose text has to equal the expected one. The probe runs in the test function, after the key
    // has been shown.
    void showsTheActionsForm_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("form");
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<QString>("expected");

        // Tries the name as a line edit, then a text box, then a label. A widget that is missing
        // gives "<no name>", so the row fails with a readable difference. The lambda keeps only
        // the pointer to the name and runs after this function has returned, so the name has to be
        // a string literal.
        const auto text = [](const char *name) {
            return Probe([name](InspectorFixture &fx) {
                if (auto *line = fx.child<QLineEdit>(name))
                    return line->text();
                if (auto *box = fx.child<QTextEdit>(name))
                    return box->toPlainText();
                if (auto *label = fx.child<QLabel>(name))
                    return label->text();
                return QString("<no %1>").arg(name);
            });
        };
        const auto checked = [](const char *name) {
            return Probe([name](InspectorFixture &fx) {
                return QString(fx.child<QCheckBox>(name)->isChecked() ? "checked" : "unchecked");
            });
        };
        // The index counts from zero, so a row whose setting counts from one expects a number one
        // lower.
        const auto item = [](const char *name) {
            return Probe([name](InspectorFixture &fx) {
                return QString::number(fx.child<ZRBaseSelectButton>(name)->getDefaultItemIndex());
            });
        };
        const auto b = InspectorFixture::builtIn;

        // The box is the reverse of the setting: openInBrowser false means a GET request, so the
        // box has to be checked.
        QTest::newRow("website, GET request")
            << b("system.website") << "Keypad"
            << QJsonObject{{"path", "https://a.example/x"}, {"openInBrowser", false}}
            << "websiteWidget" << checked("getRequestCheckBox") << "checked";
        QTest::newRow("website address")
            << b("system.website") << "Keypad" << QJsonObject{{"path", "https://a.example/x"}}
            << "websiteWidget" << text("websiteUrlEdit") << "https://a.example/x";
        QTest::newRow("open") << b("system.open") << "Keypad"
                              << QJsonObject{{"path", "/usr/share/doc"}} << "openWidget"
                              << text("openPathEdit") << "/usr/share/doc";
        // The counter counts characters and not bytes: "héllo" is 5 characters but 6 bytes in
        // UTF-8, and the label has to say 5.
        QTest::newRow("text counter")
            << b("system.text") << "Keypad" << QJsonObject{{"pastedText", "héllo"}} << "textWidget"
            << text("textLengthLabel") << "5 / 500";
        QTest::newRow("text enter box")
            << b("system.text") << "Keypad" << QJsonObject{{"isSendingEnter", true}} << "textWidget"
            << checked("textEnterCheckBox") << "checked";
        QTest::newRow("password paste box")
            << b("system.password") << "Keypad" << QJsonObject{{"useCopyAndPaste", true}}
            << "passwordWidget" << checked("passwordCopyAndPasteCheckBox") << "checked";
        // The probe joins coordinate rows shown, button row shown, x and y. Kind 2 shows the
        // coordinates and no buttons, the x of 0 appears as an empty field and the y as 40, which
        // gives "1|0||40".
        QTest::newRow("mouse move")
            << b("mouse.event") << "Keypad"
            << QJsonObject{{"mouseEventIndex", 2},
                           {"mouseButtonIndex", 0},
                           {"xCoordinate", 0},
                           {"yCoordinate", 40}}
            << "mouseEventPluginWidget" << Probe([](InspectorFixture &fx) {
                   auto *m = fx.child<MouseEventPluginWidget>("mouseEventPluginWidget");
                   return QString("%1|%2|%3|%4")
                       .arg(int(m->isCoordinateRowsShown()))
                       .arg(int(m->isButtonRowShown()))
                       .arg(m->xField()->text(), m->yField()->text());
               })
            << "1|0||40";
        QTest::newRow("soundboard volume")
            << b("soundboard.playaudio") << "Keypad"
            << QJsonObject{{"path", "/tmp/a.wav"}, {"volume", 30}} << "soundboardWidget"
            << Probe([](InspectorFixture &fx) {
                   return QString::number(fx.child<QSlider>("volumeSlider")->value());
               })
            << "30";
        // PageIndex counts from one and the button's items from zero, so page 6 is item 5. The
        // next row has no PageIndex and falls on item 0, the first page.
        QTest::newRow("page 6") << b("page.goto") << "Keypad" << QJsonObject{{"PageIndex", 6}}
                                << "pageWidget" << item("pageSelectButton") << "5";
        QTest::newRow("page missing") << b("page.goto") << "Keypad" << QJsonObject{} << "pageWidget"
                                      << item("pageSelectButton") << "0";
        QTest::newRow("brightness on a key")
            << b("device.brightness") << "Keypad" << QJsonObject{{"actionIdx", 1}}
            << "deviceBrightnessWidget" << item("deviceBrightnessSelectButton") << "1";
        // The same action has a form on a key but none on a knob. The probe returns a fixed empty
        // text, so the real check here is that shownForms() is empty.
        QTest::newRow("brightness on a knob: no form")
            << b("device.brightness") << "Knob" << QJsonObject{{"actionIdx", 1}} << ""
            << Probe([](InspectorFixture &) { return QString(); }) << "";
        // The port is stored as text; a number would come back as 8080 and lose its leading zero.
        // The packet counter includes the space, so "ab cd" gives 5 of 256.
        QTest::newRow("network port kept as text")
            << b("network.udp") << "Keypad"
            << QJsonObject{{"networkIP", "10.0.0.1"},
                           {"networkPort", "08080"},
                           {"networkPacket", "ab cd"}}
            << "networkWidget" << Probe([](InspectorFixture &fx) {
                   return fx.child<QLineEdit>("networkPortEdit")->text() + "|" +
                          fx.child<QLabel>("networkPacketLengthLabel")->text();
               })
            << "08080|5 / 256";
        QTest::newRow("touch bar shortcut")
            << b("touchbar.showdesktop") << "Keypad" << QJsonObject{} << "touchbarWidget"
            << text("shortcutKeyLabel") << "F11";
        // The colon in the expected text is the full-width character, not the ASCII one, and has
        // to match exactly. With no shortcut to show, the action gets no form and the category
        // label is probed instead.
        QTest::newRow("touch bar without shortcut")
            << b("touchbar.siri") << "Keypad" << QJsonObject{} << "" << text("actionCategoryLabel")
            << "Touchbar：";
        // No plugin with this action is installed in the test. The key still shows in state 2, but
        // with an empty title that cannot be edited, hence "|disabled".
        QTest::newRow("removed plugin")
            << "com.tests.gone.action"
            << "Keypad" << QJsonObject{} << "" << Probe([](InspectorFixture &fx) {
                   auto *title = fx.child<QTextEdit>("titleEdit");
                   return QString("%1|%2").arg(title->toPlainText(),
                                               title->isEnabled() ? "enabled" : "disabled");
               })
            << "|disabled";
        // The label is expected to show the tail of the action's UUID, not the Name "Plugin
        // action" that the manifest gives it.
        QTest::newRow("plugin without page")
            << "com.tests.noinspector.action"
            << "Keypad" << QJsonObject{} << "" << text("actionNameLabel") << "noinspector.action";
        QTest::newRow("OBS place")
            << b("obsstudio.record") << "Keypad" << QJsonObject{} << "obsPropertyInspector"
            << Probe([](InspectorFixture &) { return QString(); }) << "";
    }

    // Exactly the action's form is shown, filled from the action's settings.
    void showsTheActionsForm()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, controller);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, form);
        QFETCH(Probe, probe);
        QFETCH(QString, expected);

        // A key with a title is shown first: nothing of it may stay.
        f.show(4, InspectorFixture::builtIn("page.next"), {}, "Previous key");
        // The title argument is left empty on purpose: whatever the title box shows afterwards
        // must not be the title of key 4, shown just before.
        ZRActionCanvasLabel *slot = f.show(5, uuid, settings, {}, controller);
        QVERIFY(slot);
        QCOMPARE(f.inspector->displayState(), 2);
        // The whole list is compared, so a second form left visible from key 4 or from an earlier
        // row fails the test just as a missing one does.
        QCOMPARE(shownForms(), form.isEmpty() ? QStringList() : QStringList{form});
        QCOMPARE(probe(f), expected);
        QVERIFY(titleEdit()->toPlainText() != "Previous key");
        // The rows share key 5, so a row that made it a knob hands it back as a key.
        slot->setController("Keypad");
    }

    // A panel is made with none of its forms; showing an action makes its
    // form only, and a form once made is used again.
    void formsAreMadeOnFirstUse_data()
    {
        // The column "made" lists only what comes on top of the baseline of madeWithThePanel(). A
        // row names one object at most, because the test follows just the first.
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QStringList>("made");
        const auto b = InspectorFixture::builtIn;
        QTest::newRow("website") << b("system.website") << "Keypad" << QStringList{"websiteWidget"};
        QTest::newRow("hotkey on a knob")
            << b("system.hotkey") << "Knob" << QStringList{"hotkeyWidget"};
        QTest::newRow("text") << b("system.text") << "Keypad" << QStringList{"textWidget"};
        QTest::newRow("touch bar shortcut")
            << b("touchbar.showdesktop") << "Keypad" << QStringList{"touchbarWidget"};
        // "multiActionDelaysConfigWidget" is among the names madeOnFirstUse() looks for, so this
        // row also proves that showing a multi-action does not make it yet.
        QTest::newRow("multi-action")
            << b("multiactions.routine") << "Keypad" << QStringList{"includeWidget"};
        // The frame "obsPropertyInspector" exists from the start and belongs to the baseline; what
        // the first OBS key adds is "obsPanel".
        QTest::newRow("OBS record") << b("obsstudio.record") << "Keypad" << QStringList{"obsPanel"};
        QTest::newRow("next page: no form") << b("page.next") << "Keypad" << QStringList{};
        QTest::newRow("brightness on a knob: no form")
            << b("device.brightness") << "Knob" << QStringList{};
        QTest::newRow("touch bar without shortcut: no form")
            << b("touchbar.siri") << "Keypad" << QStringList{};
    }

    void formsAreMadeOnFirstUse()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, controller);
        QFETCH(QStringList, made);

        // A panel of its own for each row, because the fixture's inspector keeps the forms made by
        // earlier rows and could not show what a first use makes.
        ZRPropertyInspectorWidget panel;
        panel.resize(600, 288);
        panel.show();
        QCOMPARE(madeOnFirstUse(panel), madeWithThePanel());

        // f.show() also shows the key in the fixture's inspector. What counts here is the second
        // panel, which gets the same slot explicitly two lines below.
        ZRActionCanvasLabel *slot = f.show(6, uuid, {}, {}, controller);
        QVERIFY(slot);
        panel.showActionPropertyInspectorWidget(slot);
        QCOMPARE(madeOnFirstUse(panel), madeWithThePanel(made));
        // Kept as a pointer so that the form can be recognised after the detour over key 7. It
        // stays null in the rows that expect no form.
        QWidget *form = made.isEmpty() ? nullptr : panel.findChild<QWidget *>(made.first());
        if (form)
            QVERIFY(form->isVisibleTo(&panel));

        // Another key and back: the same form again, nothing more made.
        panel.showActionPropertyInspectorWidget(f.show(7, InspectorFixture::builtIn("page.next")));
        panel.showActionPropertyInspectorWidget(slot);
        QCOMPARE(madeOnFirstUse(panel), madeWithThePanel(made));
        // Compares the objects and not just the names: a form deleted and made anew under the same
        // name would pass the list comparison above but not this one.
        if (form)
            QCOMPARE(panel.findChild<QWidget *>(made.first()), form);
        slot->setController("Keypad");
        f.inspector->showSelectActionTipsWidget();
    }

    // The OBS panel is made by the first OBS key that appears or runs, or
    // right after start when the stored settings connect at start, or when
    // the keychain could not keep the password at an earlier run and the
    // pad's profiles hold OBS keys (the panel then asks for it); nothing
    // else makes it.
    void obsPanelMadeWhenAKeyNeedsIt_data()
    {
        QTest::addColumn<bool>("storedConnection");
        QTest::addColumn<bool>("passwordNotKept");
        QTest::addColumn<QString>("pageKey"); // on a page of the profile, not shown
        // One of "appear", "disappear", "up" or "down", or empty for no signal at all. With an
        // empty event the uuid column is not used.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("made");
        const QString record = InspectorFixture::builtIn("obsstudio.record");
        const QString hotkey = InspectorFixture::builtIn("system.hotkey");
        QTest::newRow("nothing") << false << false << ""
                                 << "" << record << false;
        QTest::newRow("another key appears") << false << false << ""
                                             << "appear" << hotkey << false;
        QTest::newRow("an OBS key goes") << false << false << ""
                                         << "disappear" << record << false;
        QTest::newRow("an OBS key released") << false << false << ""
                                             << "up" << record << false;
        QTest::newRow("an OBS key appears") << false << false << ""
                                            << "appear" << record << true;
        QTest::newRow("an OBS key pressed") << false << false << ""
                                            << "down" << record << true;
        QTest::newRow("stored connection") << true << false << ""
                                           << "" << record << true;
        // This row and the two after it separate the conditions. The flag with an OBS key makes
        // the panel, the flag with a hotkey does not, and the OBS key without the flag does not
        // either, so both are needed.
        QTest::newRow("OBS keys on a page, the password not kept")
            << false << true << record << "" << record << true;
        QTest::newRow("no OBS key, the password not kept")
            << false << true << hotkey << "" << record << false;
        QTest::newRow("OBS keys on a page, the password kept")
            << false << false << record << "" << record << false;
    }

    void obsPanelMadeWhenAKeyNeedsIt()
    {
        QFETCH(bool, storedConnection);
        QFETCH(bool, passwordNotKept);
        QFETCH(QString, pageKey);
        QFETCH(QString, event);
        QFETCH(QString, uuid);
        QFETCH(bool, made);

        // Everything the panel may find at its start is stored before it is constructed: the
        // connection, the flag and, when the row names one, the page with its key.
        storeObsConnection(storedConnection);
        Utilities::saveObsPasswordNotKept(passwordNotKept);
        // A page in a folder of its own under the main profile. It is written straight to disk and
        // never put on the canvas, so an OBS key on it can only be found by reading the stored
        // profile.
        const QString page = ZRProfileManager::getCurrentMainZRProfilePath() +
                             "/profiles/OBSKEYPAGE.sdProfile/manifest.json";
        // A failing check returns from the test at once, so the cleanup sits in a guard. A page or
        // flag left behind would give later rows an OBS key or a lost password they do not ask
        // for. When the row wrote no page, removing the absent folder does no harm.
        const auto removePage = qScopeGuard([page] {
            QDir(QFileInfo(page).absolutePath()).removeRecursively();
            Utilities::saveObsPasswordNotKept(false);
        });
        if (!pageKey.isEmpty())
            QVERIFY(TestEnv::writeFile(
                page,
                QJsonDocument(
                    QJsonObject{{"Actions", QJsonObject{{"0,0", QJsonObject{{"UUID", pageKey}}}}}})
                    .toJson()));
        ZRPropertyInspectorWidget panel;
        // Construction alone must not make the OBS panel, not even with a stored connection.
        // Whatever is found below came from the signal or from the event loop.
        QVERIFY(!panel.findChild<OBSPropertyInspector *>());
        if (event == "appear")
            emit panel.sigWillAppearForPrivatePluginAction(uuid, "obs-context", {});
        else if (event == "disappear")
            emit panel.sigWillDisappearForPrivatePluginAction(uuid, "obs-context");
        else if (event == "up")
            emit panel.sigKeyUpForPrivatePluginAction(uuid, {}, false);
        else if (event == "down")
            emit panel.sigKeyDownForPrivatePluginAction(uuid, {}, false);
        // Lets work run that the panel has put off. The rows without an event depend on it: their
        // OBS panel is not there after construction, so it can only appear here.
        QCoreApplication::processEvents();
        auto *obs = panel.findChild<OBSPropertyInspector *>();
        QCOMPARE(obs != nullptr, made);
        // The key that made it is one of its shown keys.
        if (made && event == "appear") {
            // The appearance that causes the panel to be made happens before the panel exists, so
            // it has to be handed on to it. If it were lost, this list would be empty.
            QCOMPARE(obs->shownKeyList().size(), 1);
            QCOMPARE(obs->shownKeyList().first().context, QString("obs-context"));
        }
        storeObsConnection(false);
    }

    // Showing a mouse action without its two indices stores both as 0.
    void mouseDefaultsAreStoredOnFirstShow()
    {
        // No settings are passed. A missing key would read back as an undefined JSON value, which
        // differs from 0, so the two comparisons prove that the zeros were really written.
        ZRActionCanvasLabel *slot = f.show(6, InspectorFixture::builtIn("mouse.event"));
        const QJsonObject stored =
            InspectorFixture::storedAction(slot).value("Settings").toObject();
        QCOMPARE(stored.value("mouseEventIndex"), QJsonValue(0));
        QCOMPARE(stored.value("mouseButtonIndex"), QJsonValue(0));
    }

    void editsWriteTheManifest_data()
    {
        // "expected" holds only the settings a row cares about; other stored settings are not
        // looked at.
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QJsonObject>("expected");
        const auto b = InspectorFixture::builtIn;

        // The manifest is read straight after the edit, without waiting for the typing pause, so
        // the row ends its typing with Return.
        QTest::newRow("website address typed")
            << b("system.website") << QJsonObject{} << Edit([](InspectorFixture &fx) {
                   QTest::keyClicks(fx.child<QLineEdit>("websiteUrlEdit"), "https://b.example");
                   QTest::keyClick(fx.child<QLineEdit>("websiteUrlEdit"), Qt::Key_Return);
               })
            << QJsonObject{{"path", "https://b.example"}};
        QTest::newRow("GET request ticked")
            << b("system.website") << QJsonObject{} << Edit([](InspectorFixture &fx) {
                   fx.child<QCheckBox>("getRequestCheckBox")->click();
               })
            << QJsonObject{{"openInBrowser", false}};
        QTest::newRow("text and enter")
            << b("system.text") << QJsonObject{} << Edit([](InspectorFixture &fx) {
                   fx.child<QTextEdit>("textContentEdit")->setPlainText("it's \\ \"x\"");
                   fx.child<QCheckBox>("textEnterCheckBox")->click();
                   fx.child<QCheckBox>("textCopyAndPasteCheckBox")->click();
               })
            << QJsonObject{{"pastedText", "it's \\ \"x\""},
                           {"isSendingEnter", true},
                           {"useCopyAndPaste", true}};
        // The row starts with button 3 so that the reset shows: changing the kind to 2 puts
        // mouseButtonIndex back to 0. The coordinates are sent after the kind, and both have to be
        // in the file at the end.
        QTest::newRow("mouse kind changed")
            << b("mouse.event") << QJsonObject{{"mouseEventIndex", 0}, {"mouseButtonIndex", 3}}
            << Edit([](InspectorFixture &fx) {
                   emit fx.child<MouseEventPluginWidget>("mouseEventPluginWidget")
                       ->sigEventChanged(2);
                   emit fx.child<MouseEventPluginWidget>("mouseEventPluginWidget")
                       ->sigCoordinateChanged(120, 45);
               })
            << QJsonObject{{"mouseEventIndex", 2},
                           {"mouseButtonIndex", 0},
                           {"xCoordinate", 120},
                           {"yCoordinate", 45}};
        // Item 2 is stored as page 3, the reverse of the step from page 6 to item 5 in
        // showsTheActionsForm_data(). The brightness below is stored without such a shift.
        QTest::newRow("page chosen")
            << b("page.goto") << QJsonObject{} << Edit([](InspectorFixture &fx) {
                   emit fx.child<ZRBaseSelectButton>("pageSelectButton")->sigIndexChanged(2);
               })
            << QJsonObject{{"PageIndex", 3}};
        QTest::newRow("brightness chosen")
            << b("device.brightness") << QJsonObject{} << Edit([](InspectorFixture &fx) {
                   emit fx.child<ZRBaseSelectButton>("deviceBrightnessSelectButton")
                       ->sigIndexChanged(1);
               })
            << QJsonObject{{"actionIdx", 1}};
        QTest::newRow("volume") << b("soundboard.playaudio") << QJsonObject{}
                                << Edit([](InspectorFixture &fx) {
                                       fx.child<QSlider>("volumeSlider")->setValue(30);
                                   })
                                << QJsonObject{{"volume", 30}};
        QTest::newRow("network address, port and data")
            << b("network.udp") << QJsonObject{} << Edit([](InspectorFixture &fx) {
                   QTest::keyClicks(fx.child<QLineEdit>("networkIPEdit"), "192.168.1.20");
                   QTest::keyClicks(fx.child<QLineEdit>("networkPortEdit"), "08080");
                   fx.child<QTextEdit>("networkPacketEdit")->setPlainText("0a ff");
               })
            << QJsonObject{{"networkIP", "192.168.1.20"},
                           {"networkPort", "08080"},
                           {"networkPacket", "0a ff"}};
        // "Next" is item 1 and is stored as an empty text. Starting from "PreviousScene" makes the
        // change visible, and a key that was removed instead of emptied would not equal "".
        QTest::newRow("scene: next")
            << b("profile.rotate") << QJsonObject{{"ProfileUUID", "PreviousScene"}}
            << Edit([](InspectorFixture &fx) {
                   emit fx.child<ZRBaseSelectButton>("switchProfileSelectButton")
                       ->sigIndexChanged(1);
               })
            << QJsonObject{{"ProfileUUID", ""}};
    }

    // What the user changes reaches "manifest.json" on disk, read back as JSON.
    void editsWriteTheManifest()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, settings);
        QFETCH(Edit, edit);
        QFETCH(QJsonObject, expected);

        ZRActionCanvasLabel *slot = f.show(7, uuid, settings);
        edit(f);
        const QJsonObject stored =
            InspectorFixture::storedAction(slot).value("Settings").toObject();
        // Goes through the expected keys only, so a default that a form stores beside them does
        // not fail a row.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(stored.value(it.key()), it.value());
    }

    // The line fields take only what their rule allows: typed characters one
    // by one, a pasted text as a whole.
    void fieldsRefuseWhatTheirRuleForbids_data()
    {
        // A row fills "typed", "pasted" or both. Typed characters are judged singly, so "80a8"
        // leaves "808", while a pasted "12a4" is dropped whole and leaves nothing, not "124".
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        const auto b = InspectorFixture::builtIn;
        QTest::newRow("port: a letter") << b("network.udp") << "networkPortEdit"
                                        << "80a8"
                                        << ""
                                        << "808";
        QTest::newRow("port: pasted with a letter") << b("network.udp") << "networkPortEdit"
                                                    << ""
                                                    << "12a4"
                                                    << "";
        // "2" and "25" are still possible parts of an address, but 256 is above 255, so only the
        // last digit is refused. The next row shows that 255 itself is taken.
        QTest::newRow("address: a part of 256") << b("network.udp") << "networkIPEdit"
                                                << "256"
                                                << ""
                                                << "25";
        QTest::newRow("address: four parts") << b("network.udp") << "networkIPEdit"
                                             << "192.168.0.255"
                                             << ""
                                             << "192.168.0.255";
        // The limit is 32 characters, so the 33rd is refused and the ones before it stay.
        QTest::newRow("password: 33 characters")
            << b("system.password") << "passwordEdit" << QString(33, 'p') << "" << QString(32, 'p');
        QTest::newRow("password: an ideograph") << b("system.password") << "passwordEdit"
                                                << "ab" << QString(QChar(0x4e2d)) << "ab";
    }

    void fieldsRefuseWhatTheirRuleForbids()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        f.show(14, uuid);
        auto *edit = f.child<QLineEdit>(field.toLatin1().constData());
        QVERIFY(edit && edit->isVisibleTo(f.inspector.get()));
        // The rows use the same key and partly the same field, so what an earlier row left has to
        // go before typing.
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        // QLineEdit::insert() checks the resulting text as a whole and changes nothing if the
        // field's rule refuses it, as with a paste, but without touching the clipboard.
        if (!pasted.isEmpty())
            edit->insert(pasted);
        QCOMPARE(edit->text(), expected);
    }

    // Typed text beyond the limit is refused visibly: the box shows what is stored.
    void textBeyondItsLimitIsRefusedVisibly()
    {
        // 600 characters are set and 500 kept. The box is compared with the stored text itself, so
        // a box that still showed the surplus would fail.
        ZRActionCanvasLabel *slot = f.show(8, InspectorFixture::builtIn("system.text"));
        auto *box = f.child<QTextEdit>("textContentEdit");
        box->setPlainText(QString(600, 'a'));
        const QString stored = InspectorFixture::storedAction(slot)
                                   .value("Settings")
                                   .toObject()
                                   .value("pastedText")
                                   .toString();
        QCOMPARE(stored.size(), 500);
        QCOMPARE(box->toPlainText(), stored);
        QCOMPARE(f.child<QLabel>("textLengthLabel")->text(), QString("500 / 500"));
    }

    // The website action stores web addresses only, typed key by key with a
    // pause after every key and finished with Return: a prefix of a refused
    // address ("file" of "file:///etc/passwd") is never stored.
    void websiteStoresWebAddressesOnly_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("file address") << "file:///etc/passwd"
                                      << "https://kept.example";
        QTest::newRow("lone word") << "intranet"
                                   << "https://kept.example";
        QTest::newRow("ftp address") << "ftp://files.example/a"
                                     << "https://kept.example";
        QTest::newRow("https address") << "https://b.example/x"
                                       << "https://b.example/x";
        QTest::newRow("bare host") << "c.example/y"
                                   << "c.example/y";
    }

    void websiteStoresWebAddressesOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ZRActionCanvasLabel *slot = f.show(9, InspectorFixture::builtIn("system.website"),
                                           QJsonObject{{"path", "https://kept.example"}});
        auto *field = f.child<QLineEdit>("websiteUrlEdit");
        field->setFocus();
        field->selectAll();
        // With the usual pause the keys would follow each other too fast for anything to be stored
        // in between. Cut to 1, the pause can run out during the wait after each key, which is
        // when a half-typed address might slip in.
        Timings::setForTesting(Timings::InspectorTypingPause, 1);
        const auto restore =
            qScopeGuard([] { Timings::setForTesting(Timings::InspectorTypingPause, 150); });
        for (const QChar key : typed) {
            QTest::keyClicks(field, QString(key));
            QTest::qWait(10);
            if (slot->getWebActionUrl() != "https://kept.example")
                QCOMPARE(typed.startsWith(slot->getWebActionUrl()), true);
            QVERIFY(!slot->getWebActionUrl().startsWith("http://file"));
            QVERIFY(slot->getWebActionUrl() != "file" && slot->getWebActionUrl() != "intranet");
        }
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(slot->getWebActionUrl(), stored);
        // On disk: the address stored, or nothing written at all.
        QCOMPARE(InspectorFixture::storedAction(slot)
                     .value("Settings")
                     .toObject()
                     .value("path")
                     .toString(stored),
                 stored);
        // The field's tool tip carries the refusal: it has to be empty when the typed address was
        // stored and filled when it was not.
        QCOMPARE(field->toolTip().isEmpty(), stored == typed);
    }

    // The scene chooser finds a stored profile by its exact folder name, and
    // names one that is gone as missing instead of "Next Scene".
    void sceneChooserMatchesExactFolderNames()
    {
        // The panel is a local object that the inspector gets a pointer to. The pointer is taken
        // back at the end of the test, before the object is destroyed.
        ZRDeviceProfileManageWidget panel;
        f.inspector->setZRDeviceProfileManageWidget(&panel);
        const QList<ProfileInformation> profiles = panel.getProfileInformationList();
        QVERIFY(!profiles.isEmpty());
        QString folder = profiles.first().FolderName;
        // ProfileUUID holds the folder name without its ".sdProfile" ending, so the ending is cut
        // off before the name is stored in the key.
        folder.remove(".sdProfile");
        auto *chooser = f.child<ZRBaseSelectButton>("switchProfileSelectButton");

        f.show(10, InspectorFixture::builtIn("profile.rotate"),
               QJsonObject{{"ProfileUUID", folder}});
        // Items 0 to 2 are not profiles, so the first profile is item 3.
        QCOMPARE(chooser->getDefaultItemIndex(), 3);
        // A part of the name matches nothing.
        f.show(10, InspectorFixture::builtIn("profile.rotate"),
               QJsonObject{{"ProfileUUID", folder.left(4)}});
        // With n profiles the last one is item 2 + n, so the entry for the missing profile has to
        // come after it. With a single profile, for example, that is item 4 or later.
        QVERIFY(chooser->getDefaultItemIndex() > 2 + profiles.size());
        QVERIFY(chooser->getDefaultItem().contains(folder.left(4)));
        // Choosing the missing entry again keeps what is stored.
        ZRActionCanvasLabel *slot = f.slotOfKey(10);
        // The missing entry has no profile behind it. Choosing it must not overwrite the stored
        // name with an empty one, which would mean "next".
        emit chooser->sigIndexChanged(chooser->getDefaultItemIndex());
        QCOMPARE(slot->getActionProfileUUID(), folder.left(4));
        f.inspector->setZRDeviceProfileManageWidget(nullptr);
    }

    // Each of the title style popup's eight choices goes into every state of
    // the key (and so into the manifest) and sends the key to the pad again.
    void titleStyleChoicesAreStoredAndSent_data()
    {
        using Emit = std::function<void(FontStyleWidget *)>;
        // The alias is local to this function and to the test function below, and the two have to
        // stay the same type or QFETCH cannot read the column.
        QTest::addColumn<Emit>("choose");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // The popup's box means "hide", so Qt::Checked is stored as ShowTitle false.
        QTest::newRow("title hidden")
            << Emit([](FontStyleWidget *w) { emit w->sendIsShowTitle(Qt::Checked); }) << "ShowTitle"
            << QJsonValue(false);
        QTest::newRow("at the top")
            << Emit([](FontStyleWidget *w) { emit w->sendFontPosition(36); }) << "TitleAlignment"
            << QJsonValue("top");
        QTest::newRow("family") << Emit([](FontStyleWidget *w) {
            emit w->sendFontFamily("DejaVu Serif");
        }) << "FontFamily" << QJsonValue("DejaVu Serif");
        QTest::newRow("size") << Emit([](FontStyleWidget *w) { emit w->sendFontSize(21); })
                              << "FontSize" << QJsonValue(21);
        // Bold and italic share the key FontStyle and are stored as words. The next row expects
        // "Italic" alone, so showing the key anew must not carry over the bold of this one.
        QTest::newRow("bold") << Emit([](FontStyleWidget *w) { emit w->sendFontBoldState(true); })
                              << "FontStyle" << QJsonValue("Bold");
        QTest::newRow("italic") << Emit([](FontStyleWidget *w) {
            emit w->sendFontItalicState(true);
        }) << "FontStyle" << QJsonValue("Italic");
        QTest::newRow("underline")
            << Emit([](FontStyleWidget *w) { emit w->sendFontUnderLineState(true); })
            << "FontUnderline" << QJsonValue(true);
        // The colour is stored as lower-case hexadecimal: 255, 136 and 0 become ff, 88 and 00.
        QTest::newRow("colour") << Emit([](FontStyleWidget *w) {
            emit w->sendFontColor(QColor(255, 136, 0));
        }) << "TitleColor" << QJsonValue("#ff8800");
    }

    void titleStyleChoicesAreStoredAndSent()
    {
        using Emit = std::function<void(FontStyleWidget *)>;
        QFETCH(Emit, choose);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        ZRActionCanvasLabel *slot = f.show(12, InspectorFixture::builtIn("page.next"), {}, "T");
        // The slot is called by its name through the meta-object system, so renaming it breaks
        // this line only when the test runs, not when it is compiled.
        QMetaObject::invokeMethod(f.inspector.get(), "showTitleStyleDialog");
        auto *popup = f.inspector->findChild<FontStyleWidget *>();
        QVERIFY(popup && popup->isVisible());
        // Cleared after the popup has opened, so that only the choice itself is counted below.
        f.clearPad();
        choose(popup);
        QCOMPARE(f.keyImagesSent(), 1);
        const QJsonArray states = InspectorFixture::storedAction(slot).value("States").toArray();
        // The action has two states. Both get the value, yet the pad is sent a single image,
        // because one choice must not cause one image per state.
        QCOMPARE(states.size(), 2);
        for (const QJsonValue &state : states)
            QCOMPARE(state.toObject().value(key), value);
        popup->hide();
    }

    // A typed title goes into every state and the pad gets one key image; the
    // same title shown again writes and sends nothing.
    void titleStoredInEveryStateAndSentOnce()
    {
        ZRActionCanvasLabel *slot = f.show(11, InspectorFixture::builtIn("page.next"));
        f.clearPad();
        titleEdit()->setPlainText("Go");
        const QJsonArray states = InspectorFixture::storedAction(slot).value("States").toArray();
        QCOMPARE(states.size(), 2);
        for (const QJsonValue &state : states)
            QCOMPARE(state.toObject().value("Title").toString(), QString("Go"));
        QCOMPARE(f.keyImagesSent(), 1);

        f.clearPad();
        // What selecting the key again emits. Showing it fills the title box by program, and that
        // must not be taken for typing, which would store the title and send the image a second
        // time.
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        QCOMPARE(titleEdit()->toPlainText(), QString("Go"));
        QCOMPARE(f.keyImagesSent(), 0);
    }

    // A path typed into the open form sends one key image per pause in typing.
    void typedOpenPathSendsOneImagePerPause()
    {
        ZRActionCanvasLabel *slot = f.show(12, InspectorFixture::builtIn("system.open"));
        f.clearPad();
        auto *field = f.child<QTextEdit>("openPathEdit");
        field->setFocus();
        // keyClicks() sends a key for each character of the path, so a form that reacted to every
        // change would send several images. The wait below ends once the whole path has been
        // stored.
        QTest::keyClicks(field, QDir::tempPath());
        QTRY_COMPARE_WITH_TIMEOUT(slot->getOpenActionUrl(), QDir::tempPath(), 10000);
        QCOMPARE(f.keyImagesSent(), 1);
        // The key takes the name of the chosen path as its title; for "/tmp" that is "tmp".
        QCOMPARE(slot->getTitle(0), QFileInfo(QDir::tempPath()).baseName());
    }

    // A picked icon becomes "Images/<generated>.png"; the next one replaces
    // it and the first file goes.
    void pickedIconIsStoredAndReplaced()
    {
        ZRActionCanvasLabel *slot = f.show(13, InspectorFixture::builtIn("page.next"));
        ZRActionPropertyInspectorLabel *well = f.inspector->getActionPropertyInspectorLabel();
        // The manifest holds the bare file name, so the checks put this folder in front of it to
        // reach the file.
        const QString images = ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images/";
        QPixmap red(72, 72);
        red.fill(Qt::red);
        f.clearPad();
        QVERIFY(well->loadPixmap(red));
        const QString first = InspectorFixture::storedAction(slot)
                                  .value("States")
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value("Image")
                                  .toString();
        // 27 letters or digits and ".png", with no folder in the reference.
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{27}\\.png$").match(first).hasMatch());
        QVERIFY(QImage(images + first).pixelColor(10, 10) == QColor(Qt::red));
        QCOMPARE(f.keyImagesSent(), 1);

        QPixmap blue(72, 72);
        blue.fill(Qt::blue);
        QVERIFY(well->loadPixmap(blue));
        const QString second = InspectorFixture::storedAction(slot)
                                   .value("States")
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value("Image")
                                   .toString();
        // A new name for each picture lets the test tell the files apart: the second has to exist
        // while the first is gone, so replaced pictures do not pile up in the profile.
        QVERIFY(second != first);
        QVERIFY(QFileInfo::exists(images + second));
        QVERIFY(!QFileInfo::exists(images + first));
    }

    // A picture that cannot be written leaves the key's picture and its
    // reference as they were, and says so.
    void failingImageWriteKeepsTheOldPicture()
    {
        ZRActionCanvasLabel *slot = f.show(14, InspectorFixture::builtIn("page.next"));
        titleEdit()->setPlainText("Kept"); // stores the action
        const QString images = ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images";
        QVERIFY(QDir(images).removeRecursively());
        // A plain file in the folder's place makes every write below it fail, also for root, whom
        // withdrawn permissions would not stop.
        QVERIFY(TestEnv::writeFile(images, "a file where the folder belongs"));
        // Taken after the folder has been replaced but before the pick, so the comparisons below
        // see only what the refused picture did.
        const QJsonObject before = InspectorFixture::storedAction(slot);
        const QImage picture = slot->pixmap().toImage();
        ZRActionPropertyInspectorLabel *well = f.inspector->getActionPropertyInspectorLabel();
        QSignalSpy refused(well, &ZRActionPropertyInspectorLabel::sigCustomImageRefused);
        QPixmap green(72, 72);
        green.fill(Qt::green);
        QVERIFY(!well->loadPixmap(green));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(InspectorFixture::storedAction(slot), before);
        QCOMPARE(slot->pixmap().toImage(), picture);
        // Later tests need the folder again, so the file is removed and an empty folder made in
        // its place.
        QVERIFY(QFile::remove(images));
        QVERIFY(QDir().mkpath(images));
    }

    // A slot that goes away while shown leaves nothing dangling.
    void slotGoneWhileShown()
    {
        // A slot that no canvas owns, so the test itself decides when it is destroyed. It is
        // therefore handed to the inspector directly and not through f.show().
        auto slot = std::make_unique<ZRActionCanvasLabel>();
        slot->setLocation(ZRActionCanvasLabel::DetachedLocation);
        ActionData data;
        data.UUID = InspectorFixture::builtIn("system.text");
        data.States = QJsonArray{QJsonObject{{"Title", ""}}};
        slot->setActionData(data);
        f.inspector->showActionPropertyInspectorWidget(slot.get());
        QCOMPARE(f.inspector->shownSlot(), slot.get());
        slot.reset();
        QCOMPARE(f.inspector->shownSlot(), nullptr);
        // The text form, the title box and the icon well each act on the shown slot. With the slot
        // gone they have to find none; a kept pointer would be used here after its object was
        // deleted.
        f.child<QTextEdit>("textContentEdit")->setPlainText("nobody");
        titleEdit()->setPlainText("nobody");
        f.inspector->getActionPropertyInspectorLabel()->resetToDefaultIcon();
    }

    void dropsOnPathFields_data()
    {
        QTest::addColumn<QString>("target");   // what the drop names, relative to the fixture
        // Two more values occur: "word" and "web" put a fixed text into the drop and leave the
        // target empty.
        QTest::addColumn<QString>("format");   // "uri-list" or "text"
        QTest::addColumn<QString>("expected"); // relative; empty = refused
        QTest::newRow("file manager, spaces and non-ASCII") << "dir with space/ünïcødé file.wav"
                                                            << "uri-list"
                                                            << "dir with space/ünïcødé file.wav";
        QTest::newRow("file address as text") << "plain.wav"
                                              << "text"
                                              << "plain.wav";
        // The field stores the file a symbolic link points to, not the link itself.
        QTest::newRow("link: its target") << "link.wav"
                                          << "uri-list"
                                          << "plain.wav";
        QTest::newRow("missing file") << "missing.wav"
                                      << "uri-list"
                                      << "";
        QTest::newRow("plain word") << ""
                                    << "word"
                                    << "";
        QTest::newRow("web address") << ""
                                     << "web"
                                     << "";
    }

    // The path fields take files as file managers drop them, and nothing else.
    void dropsOnPathFields()
    {
        QFETCH(QString, target);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The dropped link is resolved to its target, so the expected path has to be free of links
        // as well. Where the temporary folder is itself reached through one, the plain path would
        // not match.
        const QString root = QFileInfo(dir.path()).canonicalFilePath() + "/";
        QVERIFY(TestEnv::writeFile(root + "dir with space/ünïcødé file.wav", "RIFF"));
        QVERIFY(TestEnv::writeFile(root + "plain.wav", "RIFF"));
        QVERIFY(QFile::link(root + "plain.wav", root + "link.wav"));

        // dropEvent() is not callable from outside the class; the using declaration makes it
        // public here, so that a drop can be delivered without a real drag.
        struct Field : ZRDropTextEdit
        {
            using ZRDropTextEdit::dropEvent;
        } field;
        // Shows a refusal: a drop that is not taken has to leave this text standing.
        field.setPlainText("before");
        QMimeData mime;
        // The address is percent-encoded, so the spaces and accented letters of the first row
        // arrive as escapes and have to be decoded by the field. Lines of a "text/uri-list" end in
        // CR LF.
        if (format == "uri-list")
            mime.setData("text/uri-list", QUrl::fromLocalFile(root + target).toEncoded() + "\r\n");
        else if (format == "text")
            mime.setText(QUrl::fromLocalFile(root + target).toString());
        else if (format == "word")
            mime.setText("hello");
        else
            mime.setText("https://example.org/file.wav");
        // The event keeps only a pointer to the mime data, which therefore has to outlive it.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        field.dropEvent(&drop);
        QCOMPARE(field.toPlainText(), expected.isEmpty() ? QString("before") : root + expected);
    }
};

CORVALINTH_TEST_MAIN(TestInspectorForms)
#include "tst_panelforms.moc"
