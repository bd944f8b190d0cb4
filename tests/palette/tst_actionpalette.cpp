/*
 * Checks the action palette from outside: a test writes the plugins and store cache it needs,
 * builds a fresh palette and compares rows, data roles, hidden flags and signals. The user folder
 * and the cache are cleared before each test, so plugins do not carry over. What a palette shows
 * depends on the model, saved through Utilities, and on the controller tab, set on the palette
 * itself; showOn() sets both. Two hooks on the palette replace the drag loop and the uninstall
 * question, which would otherwise wait for a user.
 */
#include "palettefixture.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include "language/languageutilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

using namespace PaletteFixture;

namespace {

// Expected titles in English, the language initTestCase() selects. The lookups compare them
// exactly, case included.
const QString kToolbox = QStringLiteral("Toolbox");
const QString kAudio = QStringLiteral("Audio Player");
const QString kTouchbar = QStringLiteral("Touchbar");
const QString kMulti = QStringLiteral("Operation Flow");
const QString kObs = QStringLiteral("OBS Studio");
const QString kYouTube = QStringLiteral("YouTube");
const QString kNetwork = QStringLiteral("Network");
const QString kPlain = QStringLiteral("Plain Text");

// Serves for action UUIDs and folder names alike: "system.hotkey" gives the UUID,
// "system.hotkey.sdPlugin" the folder.
QString builtIn(const char *name)
{
    return QStringLiteral("com.vostrel.corvalinth.") + QLatin1String(name);
}

// Shows the palette on the model with the Keypad tab selected.
void showOn(ZRActionTreeWidget &palette, const QString &model,
            const QString &controller = QStringLiteral("Keypad"))
{
    // The model is saved before the tab is set, so both are in place when the visible rows are
    // read. Tests also call this again with the same tab and a new model, so setting an unchanged
    // tab must still lead to a new filtering.
    Utilities::saveCurrentDevice(model);
    palette.setCurrentController(controller);
}

} // namespace

// A slot ending in _data fills the table for the slot named like it, which then runs once per row,
// with init() before each run.
class TestActionPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected names and tooltips are English. The saved language number is the one
        // builtInActionsInTheInterfaceLanguage() changes for a moment and puts back.
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
        Utilities::saveLanguage(1);
    }

    void init()
    {
        // Clearing happens before a test, not after it: a failed check leaves the test early, and
        // the next one must still start from empty folders. The model is not chosen here; tests
        // that depend on it call showOn().
        CatalogueFixture::clearUserRoot();
        // A cache file that does not exist is fine, remove() then just returns false.
        QFile::remove(storeCacheFile());
    }

    // Palettes belong to the test that made them and end with it; the manager is shared and has to
    // be dropped separately.
    void cleanupTestCase() { CatalogueFixture::dropManager(); }

    void builtInCategoriesComeFirstInTheirOrder()
    {
        // The user plugin is there to show that its category lands behind the built-in ones.
        writeUserPlugin("com.example.later.sdPlugin", "Later",
                        {action("com.example.later.a", "A")});
        auto palette = freshPalette();
        QCOMPARE(categoryNames(*palette, false),
                 (QStringList{ZRCoreConfiguration::getCategory(), kToolbox, kAudio, kTouchbar,
                              kMulti, kObs, kYouTube, kNetwork, kPlain, "Later"}));
        // Every built-in category holds its plugins' actions, in folder order.
        QCOMPARE(actionNames(category(*palette, kToolbox), false).mid(0, 3),
                 (QStringList{"Website", "Hotkey", "Hotkey"}));
        // These counts come from the shipped plugins and must change along with the actions in
        // those folders.
        QCOMPARE(category(*palette, kTouchbar)->childCount(), 23);
        QCOMPARE(category(*palette, kObs)->childCount(), 11);
        for (int index = 0; index < palette->topLevelItemCount(); ++index)
            QCOMPARE(palette->topLevelItem(index)->data(0, Qt::SizeHintRole).toSize(),
                     QSize(260, 50));

        // A second build of the built-in categories adds nothing.
        palette->loadPrivatePlugins();
        // Nine built-in categories and "Later" make 10; a repeated build that added its rows again
        // would give more.
        QCOMPARE(palette->topLevelItemCount(), 10);
    }

    void builtInActionRowsCarryTheirData()
    {
        auto palette = freshPalette();
        // Looked up by UUID, because names are not unique: the Toolbox lists "Hotkey" twice.
        QTreeWidgetItem *row = actionRow(*palette, builtIn("system.website"));
        QVERIFY(row);
        const QString folder = builtIn("system.website.sdPlugin");
        // False marks the row as an action, not a category.
        QCOMPARE(row->data(0, ZRActionTreeWidget::CategoryFlagRole).toBool(), false);
        QCOMPARE(row->data(0, ZRActionTreeWidget::PluginFolderNameRole).toString(), folder);
        // Both sides are cleaned, so a doubled separator or a "." in the path does not count as a
        // difference.
        QCOMPARE(QDir::cleanPath(row->data(0, ZRActionTreeWidget::PluginsFolderRole).toString()),
                 QDir::cleanPath(builtInRoot()));
        // Compared as a JSON value: a missing member is undefined and would not equal true.
        QCOMPARE(row->data(0, ZRActionTreeWidget::ManifestRole).toJsonObject().value("PrivateAPI"),
                 QJsonValue(true));
        // This action runs on every model the palette lists, so its device list is the full list.
        QCOMPARE(row->data(0, ZRActionTreeWidget::DeviceListRole).toStringList(),
                 palette->allDevicesList());
        // The role holds the path of an existing file here, not just the icon text of the
        // manifest.
        QVERIFY(QFile::exists(row->data(0, ZRActionTreeWidget::IconRole).toString()));
        // Action rows are 40 high, category rows 50.
        QCOMPARE(row->data(0, Qt::SizeHintRole).toSize(), QSize(260, 40));
        QCOMPARE(row->toolTip(0), QStringLiteral("Open a web address"));
    }

    void builtInActionsInTheInterfaceLanguage()
    {
        Utilities::saveLanguage(5); // German
        auto palette = freshPalette();
        // Put back before the checks, so a failing one cannot leave German to later tests. It also
        // shows that the row texts are fixed while the palette is built.
        Utilities::saveLanguage(1);
        QTreeWidgetItem *row = actionRow(*palette, builtIn("system.website"));
        QCOMPARE(row->data(0, ZRActionTreeWidget::NameRole).toString(), QStringLiteral("Webseite"));
        // The German tooltip equals the name, unlike the English one, which is a text of its own.
        QCOMPARE(row->toolTip(0), QStringLiteral("Webseite"));
    }

    void quickToolsLeftOutAndUnknownUUIDsNeverShow()
    {
        auto palette = freshPalette();
        QHash<QString, QJsonObject> manifests;
        // Three cases in one plugin: mail gets a row with a device list, the calculator a row with
        // an empty list, and the unknown "new" gets no row.
        manifests.insert(
            "tools.sdPlugin",
            QJsonObject{
                {"PrivateAPI", true},
                {"Actions", QJsonArray{action(builtIn("quicktool.mail"), "Mail"),
                                       action(builtIn("quicktool.calculator"), "Calculator"),
                                       action(builtIn("quicktool.new"), "New")}}});
        // The calculator again, but without "PrivateAPI": such a manifest must add no rows.
        manifests.insert("public.sdPlugin",
                         QJsonObject{{"Actions", QJsonArray{action(builtIn("quicktool.calculator"),
                                                                   "Calculator")}}});
        QTreeWidgetItem *holder = palette->topLevelItem(0);
        const int before = holder->childCount();
        // A folder name without a manifest in the hash is skipped and adds nothing.
        palette->loadPrivatePluginActions(holder, manifests, "/somewhere", "missing.sdPlugin");
        palette->loadPrivatePluginActions(holder, manifests, "/somewhere", "public.sdPlugin");
        QCOMPARE(holder->childCount(), before);
        palette->loadPrivatePluginActions(holder, manifests, "/somewhere", "tools.sdPlugin");
        // Two of the three actions are added, behind the rows already there: mail at index before,
        // the calculator at before + 1.
        QCOMPARE(holder->childCount(), before + 2);
        QCOMPARE(holder->child(before)->data(0, ZRActionTreeWidget::DeviceListRole).toStringList(),
                 (QStringList{"Corvalinth[K19]", "VXK620", "BENO", "Corvalinth[K19A]",
                              "Corvalinth[J05]", "Corvalinth[J07]", "Corvalinth[K15M]"}));
        // For a built-in action an empty device list means no model at all, while for a user
        // plugin outside the store cache it means no restriction.
        QVERIFY(holder->child(before + 1)
                    ->data(0, ZRActionTreeWidget::DeviceListRole)
                    .toStringList()
                    .isEmpty());
        // Mail lists this model and the calculator lists none, so the same filter run shows one
        // row and hides the other.
        showOn(*palette, "Corvalinth[K19]");
        QVERIFY(!holder->child(before)->isHidden());
        QVERIFY(holder->child(before + 1)->isHidden());
    }

    void categoriesShownPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("shown");
        // Asked from the configuration instead of written out, so the test follows whatever name
        // is configured.
        const QString edition = ZRCoreConfiguration::getCategory();
        QTest::newRow("K15") << "Corvalinth[K15]"
                             << QStringList{edition, kToolbox, kAudio,  kTouchbar,
                                            kMulti,  kObs,     kYouTube};
        // The K17 shows what the K15 shows and Network as well.
        QTest::newRow("K17") << "Corvalinth[K17]"
                             << QStringList{edition, kToolbox, kAudio,   kTouchbar,
                                            kMulti,  kObs,     kYouTube, kNetwork};
        // Like the K15, but without YouTube.
        QTest::newRow("K15S") << "Corvalinth[K15S]"
                              << QStringList{edition, kToolbox, kAudio, kTouchbar, kMulti, kObs};
        // Plain Text appears on this model alone in the table, and nothing else appears with it.
        QTest::newRow("K18") << "Corvalinth[K18]" << QStringList{kPlain};
        // Toolbox and sounds do not run on this model, nor OBS Studio.
        QTest::newRow("K19A") << "Corvalinth[K19A]" << QStringList{edition, kTouchbar, kMulti};
        // Operation Flow is missing here while OBS Studio stays, the reverse of the J05 row below.
        QTest::newRow("J07") << "Corvalinth[J07]"
                             << QStringList{edition, kToolbox, kAudio, kTouchbar, kObs};
        // init() removed the store cache, so OBS Studio is absent;
        // obsStudioOnJ05FollowsTheStoreCache() covers the case with an entry.
        QTest::newRow("J05 without OBS")
            << "Corvalinth[J05]" << QStringList{edition, kToolbox, kAudio, kTouchbar, kMulti};
        // A model nobody lists gets an empty palette, not an unfiltered one.
        QTest::newRow("no pad") << "UnknownDevice" << QStringList{};
    }

    void categoriesShownPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, shown);
        auto palette = freshPalette();
        showOn(*palette, model);
        // The lists are compared in order, so this also checks that hiding rows leaves the
        // category order alone.
        QCOMPARE(categoryNames(*palette, true), shown);
    }

    void obsStudioOnJ05FollowsTheStoreCache()
    {
        // The cache has to exist before the palette is built, as the device list of the category
        // is expected to include its entry.
        writeStoreCache({{builtIn("obsstudio.sdPlugin"), {"Corvalinth[J05]"}}});
        Utilities::saveCurrentDevice("Corvalinth[J05]");
        auto palette = freshPalette();
        showOn(*palette, "Corvalinth[J05]");
        QVERIFY(categoryNames(*palette, true).contains(kObs));
        // The model must be in the category's own device list, not merely let through by the
        // filter.
        QVERIFY(category(*palette, kObs)
                    ->data(0, ZRActionTreeWidget::DeviceListRole)
                    .toStringList()
                    .contains("Corvalinth[J05]"));
    }

    void userPluginsGetTheirOwnOrTheCustomCategory()
    {
        writeUserPlugin("com.example.one.sdPlugin", "Shared", {action("one.a", "One A")});
        QTest::qWait(20); // distinct creation times keep the loading order
        writeUserPlugin("com.example.nocat1.sdPlugin", "", {action("nocat1.a", "Loose 1")});
        QTest::qWait(20);
        writeUserPlugin("com.example.two.sdPlugin", "Shared", {action("two.a", "Two A")});
        QTest::qWait(20);
        writeUserPlugin("com.example.nocat2.sdPlugin", "", {action("nocat2.a", "Loose 2")});
        auto palette = freshPalette();

        // mid(9) skips the nine built-in categories. Each plugin with a category gets a row of its
        // own, even for a name already used, so "Shared" stands twice. Plugins without one join a
        // single "Custom" row, placed where the first of them was loaded: nocat1 creates it at
        // index 10 and nocat2 joins it after two.a has gone to index 11.
        QCOMPARE(categoryNames(*palette, false).mid(9),
                 (QStringList{"Shared", "Custom", "Shared"}));
        // Read by index, because category() would return the first "Shared" both times.
        QCOMPARE(actionNames(palette->topLevelItem(9), false), QStringList{"One A"});
        QCOMPARE(actionNames(palette->topLevelItem(10), false),
                 (QStringList{"Loose 1", "Loose 2"}));
        QCOMPARE(actionNames(palette->topLevelItem(11), false), QStringList{"Two A"});

        // Not in the store cache: offered on every model.
        showOn(*palette, "Corvalinth[K18]");
        // The K18 hides the built-in categories except Plain Text, so the other three are here
        // only because user plugins are not restricted.
        QCOMPARE(categoryNames(*palette, true),
                 (QStringList{kPlain, "Shared", "Custom", "Shared"}));
        QTreeWidgetItem *row = actionRow(*palette, "one.a");
        QVERIFY(row->data(0, ZRActionTreeWidget::DeviceListRole).toStringList().isEmpty());
        // The path is the plugin folder joined with the manifest's "Icon" text, in native
        // separators and with no file ending added.
        QCOMPARE(row->data(0, ZRActionTreeWidget::IconRole).toString(),
                 QDir::toNativeSeparators(CatalogueFixture::userRoot() +
                                          "/com.example.one.sdPlugin/icon"));
    }

    void localisationFileNamesActionsAndCategory()
    {
        const QString folder =
            writeUserPlugin("com.example.loc.sdPlugin", "Manifest Category",
                            {action("loc.a", "Manifest Name", {{"Tooltip", "Manifest tip"}})});
        // The file must be named after the interface language and be in place before the palette
        // is built. "Category" sits at the top level, the action texts under the UUID of the
        // action.
        QVERIFY(TestEnv::writeFile(folder + "/en.json",
                                   R"({"Category": "Localised", "loc.a": {"Name": "Localised Name",
                                       "Tooltip": "Localised tip"}})"));
        auto palette = freshPalette();
        // The row is filed under the localised title, so "Manifest Category" is replaced and not
        // kept beside it.
        QVERIFY(category(*palette, "Localised"));
        QTreeWidgetItem *row = actionRow(*palette, "loc.a");
        QCOMPARE(row->data(0, ZRActionTreeWidget::NameRole).toString(),
                 QStringLiteral("Localised Name"));
        QCOMPARE(row->toolTip(0), QStringLiteral("Localised tip"));
    }

    void controllerAndMultiActionFilter_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("multiAction");
        QTest::addColumn<QStringList>("shown");
        // Plain names no controllers and counts as a keypad action. OnlyMulti is left out outside
        // multi-action mode, and Hidden is never shown.
        QTest::newRow("keypad") << "Keypad" << false
                                << QStringList{"Plain", "Both", "NoMulti", "Visible"};
        // Only actions that list "Knob" remain; having no "Controllers" member is not enough.
        QTest::newRow("knob") << "Knob" << false << QStringList{"Both", "KnobOnly"};
        // An empty controller matches nothing, not even actions without a "Controllers" member.
        QTest::newRow("no tab yet") << "" << false << QStringList{};
        // Against the plain keypad row NoMulti leaves and OnlyMulti comes in; the other names
        // stay.
        QTest::newRow("multi-action keypad")
            << "Keypad" << true << QStringList{"Plain", "Both", "OnlyMulti", "Visible"};
    }

    void controllerAndMultiActionFilter()
    {
        QFETCH(QString, controller);
        QFETCH(bool, multiAction);
        QFETCH(QStringList, shown);
        const QJsonArray both{"Keypad", "Knob"};
        writeUserPlugin(
            "com.example.filter.sdPlugin", "Filter",
            {action("f.plain", "Plain"), action("f.both", "Both", {{"Controllers", both}}),
             action("f.knob", "KnobOnly", {{"Controllers", QJsonArray{"Knob"}}}),
             action("f.nomulti", "NoMulti", {{"SupportedInMultiActions", false}}),
             action("f.onlymulti", "OnlyMulti", {{"OnlySupportedInMultiActions", true}}),
             action("f.hidden", "Hidden", {{"VisibleInActionsList", false}}),
             action("f.visible", "Visible", {{"VisibleInActionsList", true}})});
        auto palette = freshPalette();
        // Hidden right after the build, before a model or tab is chosen.
        QVERIFY(actionRow(*palette, "f.hidden")->isHidden());
        // The mode is switched before showOn(), so the filtering there already takes it into
        // account.
        if (multiAction)
            palette->onMulticationsSetup();
        showOn(*palette, "Corvalinth[K15]", controller);
        QCOMPARE(actionNames(category(*palette, "Filter"), true), shown);
        // A category without a visible action hides too, so no empty heading stays behind.
        QCOMPARE(category(*palette, "Filter")->isHidden(), shown.isEmpty());
        // Without a tab this holds for the built-in categories as well.
        if (controller.isEmpty())
            QVERIFY(categoryNames(*palette, true).isEmpty());
        // Leaving the mode must also work if it was never entered, as in the runs without
        // multi-action.
        palette->onNormalSetup();
        QVERIFY(!palette->isMultiActionMode());
    }

    void searchMatchesCategoriesAndActions()
    {
        writeUserPlugin("com.example.s.sdPlugin", "Gadgets",
                        {action("s.a", "Toolmaker"), action("s.b", "Other")});
        auto palette = freshPalette();
        showOn(*palette, "Corvalinth[K15]");
        QTreeWidgetItem *toolbox = category(*palette, kToolbox);
        // The rows visible on this model before any search, which later steps expect back
        // unchanged.
        const QStringList toolboxRows = actionNames(toolbox, true);
        // With a single row the narrowing below would prove nothing.
        QVERIFY(toolboxRows.size() > 1);

        // A search by action name first narrows the Toolbox to one row ...
        palette->onSearchContentChanged(toolboxRows.first());
        // This holds as long as no other visible Toolbox row contains the first row's name, since
        // a search matches parts of names.
        QCOMPARE(actionNames(toolbox, true), QStringList{toolboxRows.first()});

        // ... then "Tool" names the Toolbox: it shows with all of its rows.
        palette->onSearchContentChanged("Tool");
        // The rows hidden by the search before must come back: a hit on the category name shows
        // all its rows that fit the model, not only those whose names match.
        QVERIFY(!toolbox->isHidden());
        QCOMPARE(actionNames(toolbox, true), toolboxRows);
        QTreeWidgetItem *gadgets = category(*palette, "Gadgets");
        QVERIFY(!gadgets->isHidden());
        // "Gadgets" does not contain the text, so its rows are tested one by one: "Toolmaker"
        // matches and "Other" does not.
        QCOMPARE(actionNames(gadgets, true), QStringList{"Toolmaker"});
        // A search opens the categories it finds, since the matching row would be out of sight in
        // a closed one.
        QVERIFY(gadgets->isExpanded());
        // On category rows the role holds the expanded state and has to agree with the view.
        QCOMPARE(gadgets->data(0, ZRActionTreeWidget::ExpandedOrEntryRole).toBool(), true);
        // Neither its title nor one of its actions matches, so the whole category goes.
        QVERIFY(category(*palette, kTouchbar)->isHidden());

        // Case is ignored, for category and action names alike.
        palette->onSearchContentChanged("tOOL");
        QVERIFY(!toolbox->isHidden());
        QCOMPARE(actionNames(toolbox, true), toolboxRows);
        QCOMPARE(actionNames(gadgets, true), QStringList{"Toolmaker"});
        palette->onSearchContentChanged("OTHER");
        QVERIFY(toolbox->isHidden());
        QCOMPARE(actionNames(gadgets, true), QStringList{"Other"});

        // Cancelling brings back the rows of the model and tab, but categories opened by the
        // search stay open.
        palette->onCancelSearch();
        QCOMPARE(actionNames(gadgets, true), (QStringList{"Toolmaker", "Other"}));
        QVERIFY(gadgets->isExpanded());
        QCOMPARE(actionNames(toolbox, true), toolboxRows);
    }

    void dragCarriesTheActionInFourProperties()
    {
        writeUserPlugin("com.example.drag.sdPlugin", "Drag", {action("d.a", "Drag me")});
        auto palette = freshPalette();
        showOn(*palette, "Corvalinth[K15]");
        QTreeWidgetItem *row = actionRow(*palette, "d.a");
        // No QDrag takes the data over here, so the test owns it and must delete it.
        std::unique_ptr<QMimeData> mime(palette->createDragMimeData(row));
        QVERIFY(mime);
        // A receiver can tell a palette drag by this object name, as there is no MIME format to go
        // by.
        QCOMPARE(mime->objectName(), QStringLiteral("zrAction"));
        // The data travels in dynamic properties of the object, which do not leave the process:
        // other programs find no format to accept.
        QVERIFY(mime->formats().isEmpty());
        QCOMPARE(mime->property("zrActionData").toJsonObject().value("UUID").toString(),
                 QStringLiteral("d.a"));
        QCOMPARE(mime->property("zrPluginData").toJsonObject().value("Category").toString(),
                 QStringLiteral("Drag"));
        // The directory that holds the plugin folders, in native separators; the folder itself is
        // given separately as zrPluginName.
        QCOMPARE(
            mime->property("zrPluginDirPath").toString(),
            QDir::toNativeSeparators(
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/plugins"));
        QCOMPARE(mime->property("zrPluginName").toString(),
                 QStringLiteral("com.example.drag.sdPlugin"));
        // A category row has no action to carry, so the result is null.
        QVERIFY(!palette->createDragMimeData(category(*palette, "Drag")));
    }

    void dragStartsOnlyPastTheStartDistance()
    {
        writeUserPlugin("com.example.drag.sdPlugin", "Drag", {action("d.a", "Drag me")});
        auto palette = freshPalette();
        palette->resize(260, 800);
        palette->show();
        // Row rectangles and mouse positions only mean something once the window is laid out and
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(palette.get()));
        showOn(*palette, "Corvalinth[K15]");
        QTreeWidgetItem *categoryRow = category(*palette, "Drag");
        // Scrolled into view first, as a click on a row outside the viewport would miss it.
        palette->scrollToItem(categoryRow);
        QTest::mouseClick(palette->viewport(), Qt::LeftButton, {},
                          palette->visualItemRect(categoryRow).center());
        // Retried for a while, because the expansion need not be finished when the click returns.
        QTRY_VERIFY(categoryRow->isExpanded());
        // Only after the expansion does the action row have a rectangle to press on.
        QTreeWidgetItem *row = actionRow(*palette, "d.a");
        palette->scrollToItem(row);

        QList<QString> dragged;
        // Runs in place of the real drag, which would block until a drop. It notes the UUID it was
        // given and reports the drag as ignored.
        palette->setDragRunnerForTesting([&](QDrag *drag) {
            dragged << drag->mimeData()
                           ->property("zrActionData")
                           .toJsonObject()
                           .value("UUID")
                           .toString();
            return Qt::IgnoreAction;
        });
        const QPoint start = palette->visualItemRect(row).center();
        const int distance = QApplication::startDragDistance();
        // The press only arms the drag; starting it is left to a later move.
        QTest::mousePress(palette->viewport(), Qt::LeftButton, {}, start);
        QVERIFY(palette->isDragArmed());
        // One short of the start distance, counted as across plus down: with 10 the move is 5 and
        // 4, together 9.
        QTest::mouseMove(palette->viewport(), start + QPoint(distance / 2, distance / 2 - 1));
        // With a distance of 1 the move is (0, -1), already long enough to start, so the check is
        // waived.
        QVERIFY(dragged.isEmpty() || distance <= 1);
        // Exactly the start distance, which is enough to start the drag.
        QTest::mouseMove(palette->viewport(), start + QPoint(distance, 0));
        QCOMPARE(dragged, QList<QString>{"d.a"});
        // An ignored drag disarms.
        QVERIFY(!palette->isDragArmed());
        // Ends the press, so the second half begins with no button held.
        QTest::mouseRelease(palette->viewport(), Qt::LeftButton, {}, start + QPoint(distance, 0));

        // A category row never starts a drag.
        const QPoint onCategory = palette->visualItemRect(categoryRow).center();
        QTest::mousePress(palette->viewport(), Qt::LeftButton, {}, onCategory);
        // Three times the start distance, so only the kind of row can keep the drag from starting.
        QTest::mouseMove(palette->viewport(), onCategory + QPoint(3 * distance, 0));
        // Still the one drag from the action row.
        QCOMPARE(dragged.size(), 1);
        QTest::mouseRelease(palette->viewport(), Qt::LeftButton, {}, onCategory);
    }

    void everyDragEndsThePress_data()
    {
        QTest::addColumn<Qt::DropAction>("result");
        // The result of the drag must make no difference: accepted or ignored, the press is over.
        QTest::newRow("dropped on a key") << Qt::MoveAction;
        QTest::newRow("ignored") << Qt::IgnoreAction;
    }

    // The drag consumes the release, so the view never sees it: a later move
    // over the palette with no button held must not drag the same row again.
    void everyDragEndsThePress()
    {
        QFETCH(Qt::DropAction, result);
        writeUserPlugin("com.example.drag.sdPlugin", "Drag", {action("d.a", "Drag me")});
        auto palette = freshPalette();
        palette->resize(260, 800);
        palette->show();
        QVERIFY(QTest::qWaitForWindowExposed(palette.get()));
        showOn(*palette, "Corvalinth[K15]");
        QTreeWidgetItem *categoryRow = category(*palette, "Drag");
        // Opened directly and not by a click, so the only press in this test is the one that
        // drags.
        categoryRow->setExpanded(true);
        QTreeWidgetItem *row = actionRow(*palette, "d.a");
        palette->scrollToItem(row);

        int drags = 0;
        // The counter is enough here: what the drag carries is checked elsewhere. The returned
        // action comes from the data row.
        palette->setDragRunnerForTesting([&](QDrag *) {
            ++drags;
            return result;
        });
        const QPoint start = palette->visualItemRect(row).center();
        // At least 2, so that the moves below reach different points even if the platform reports
        // a distance of 0.
        const int distance = qMax(QApplication::startDragDistance(), 2);
        QTest::mousePress(palette->viewport(), Qt::LeftButton, {}, start);
        // One move of the full distance starts the first drag.
        QTest::mouseMove(palette->viewport(), start + QPoint(distance, 0));
        QCOMPARE(drags, 1);
        QVERIFY(!palette->isDragArmed());

        // Moves with no button pressed, as mouse tracking delivers them.
        for (int step = 2; step <= 4; ++step)
            QTest::mouseMove(palette->viewport(), start + QPoint(step * distance, 0));
        // The moves end at two, three and four times the distance from the press. Each is far
        // enough to start a drag, so a press still armed would raise the count.
        QCOMPARE(drags, 1);
        QTest::mouseRelease(palette->viewport(), Qt::LeftButton, {}, start);
    }

    void contextMenuOnlyForUserPlugins()
    {
        writeUserPlugin("com.example.menu.sdPlugin", "Menu", {action("m.a", "Menu action")});
        auto palette = freshPalette();
        // No row, a category row and a built-in action all give null, so a caller must check
        // before it shows the menu.
        QVERIFY(!palette->createRightClickMenu(nullptr));
        QVERIFY(!palette->createRightClickMenu(category(*palette, "Menu")));
        QVERIFY(!palette->createRightClickMenu(actionRow(*palette, builtIn("system.hotkey"))));

        // The caller owns the menu it gets.
        std::unique_ptr<QMenu> menu(palette->createRightClickMenu(actionRow(*palette, "m.a")));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        // The first entry cannot be chosen, which leaves uninstalling as the only choice.
        QVERIFY(!menu->actions().at(0)->isEnabled());
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Uninstall..."));

        QSignalSpy clicked(palette.get(), &ZRActionTreeWidget::sigClickUninstallPlugin);
        QStringList asked;
        bool answer = false;
        // Replaces the question box. The answer is captured by reference, so the same hook can
        // refuse first and agree later.
        palette->setUninstallAnswerForTesting([&](const QString &text) {
            asked << text;
            return answer;
        });
        // Refused: the question was asked, but no signal goes out.
        menu->actions().at(1)->trigger();
        QCOMPARE(clicked.count(), 0);
        answer = true;
        menu->actions().at(1)->trigger();
        QCOMPARE(clicked.count(), 1);
        // The signal names the plugin folder and the directory it lies in, the same pair
        // requestUninstallPlugin() takes.
        QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("com.example.menu.sdPlugin"));
        QCOMPARE(clicked.at(0).at(1).toString(), CatalogueFixture::userRoot());
        // The question quotes the "Name" of the manifest, not the folder name: the fixture adds "
        // plugin" to the folder name.
        QCOMPARE(asked.at(0), QStringLiteral("Confirm To Uninstall The Plugin“com.example.menu."
                                             "sdPlugin plugin”？"));
    }

    void uninstallRemovesRowsFolderAndOwnCategory()
    {
        const QString own =
            writeUserPlugin("com.example.own.sdPlugin", "Own", {action("o.a", "Own A")});
        QTest::qWait(20);
        writeUserPlugin("com.example.c1.sdPlugin", "", {action("c1.a", "C1 A")});
        QTest::qWait(20);
        const QString second = writeUserPlugin("com.example.c2.sdPlugin", "",
                                               {action("c2.a", "C2 A"), action("c2.b", "C2 B")});
        auto palette = freshPalette();
        // The spies are attached after the build, so they count only what the uninstalls below
        // send.
        QSignalSpy store(palette.get(),
                         &ZRActionTreeWidget::sigUpdateCorvalinthStoreDownloadedData);
        QSignalSpy gone(palette.get(), &ZRActionTreeWidget::sigUninstallPlugin);
        const QString root = CatalogueFixture::userRoot();

        palette->requestUninstallPlugin("com.example.own.sdPlugin", root);
        // "Own" held rows of this plugin only, so the category goes with them.
        QVERIFY(!category(*palette, "Own"));
        QVERIFY(!QFileInfo::exists(own));
        QCOMPARE(store.count(), 1);
        QCOMPARE(store.at(0), (QList<QVariant>{"plugins", "com.example.own.sdPlugin"}));
        // The last value is true for a removed plugin; hiding one sends the same signal with
        // false.
        QCOMPARE(gone.at(0), (QList<QVariant>{"com.example.own.sdPlugin", root, true}));

        palette->requestUninstallPlugin("com.example.c2.sdPlugin", root);
        QVERIFY(!QFileInfo::exists(second));
        // Both rows of c2 are gone, while the row of c1 keeps the shared category alive.
        QCOMPARE(actionNames(category(*palette, "Custom"), false), QStringList{"C1 A"});
        palette->requestUninstallPlugin("com.example.c1.sdPlugin", root);
        // With c1 the last row leaves, and the category follows.
        QVERIFY(!category(*palette, "Custom"));

        // A plugin without rows, a built-in plugin and a name without the
        // folder ending change nothing.
        const int signalsBefore = gone.count();
        // This plugin was uninstalled above, so a second request finds no rows and sends no
        // signal.
        palette->requestUninstallPlugin("com.example.own.sdPlugin", root);
        // The request is refused although the folder and its rows exist; the checks below confirm
        // that both survive.
        palette->requestUninstallPlugin(builtIn("system.hotkey.sdPlugin"), builtInRoot());
        palette->requestUninstallPlugin("com.example.c1", root);
        QCOMPARE(gone.count(), signalsBefore);
        QVERIFY(actionRow(*palette, builtIn("system.hotkey")));
        QVERIFY(QFileInfo::exists(builtInRoot() + "/" + builtIn("system.hotkey.sdPlugin")));
    }

    void hideAndShowFollowTheStoreCache()
    {
        const QString name = QStringLiteral("com.example.hide.sdPlugin");
        writeUserPlugin(name, "Hideable", {action("h.a", "Hide A")});
        writeStoreCache({{name, {"Corvalinth[K15]", "Corvalinth[K17]"}}});
        auto palette = freshPalette();
        showOn(*palette, "Corvalinth[K15]");
        QVERIFY(!category(*palette, "Hideable")->isHidden());
        QSignalSpy installed(palette.get(), &ZRActionTreeWidget::sigInstallPlugin);
        QSignalSpy removed(palette.get(), &ZRActionTreeWidget::sigUninstallPlugin);
        const QString root = CatalogueFixture::userRoot();

        // The store took the current model off the entry: the plugin hides.
        writeStoreCache({{name, {"Corvalinth[K17]"}}});
        // The cache is written before the request, because the request decides by what the cache
        // lists at that moment.
        palette->requestHidePlugin(name, root);
        QVERIFY(category(*palette, "Hideable")->isHidden());
        QVERIFY(actionRow(*palette, "h.a")->isHidden());
        // False, because the plugin is only hidden: its folder stays on disk, as the next check
        // shows.
        QCOMPARE(removed.at(0), (QList<QVariant>{name, root, false}));
        QVERIFY(QFileInfo::exists(root + "/" + name));

        // Back on the entry: the rows show again, without loading twice.
        const int listed = ZRPluginManager::instance()->getThirdPartyPluginsData().size();
        writeStoreCache({{name, {"Corvalinth[K17]", "Corvalinth[K15]"}}});
        // The rows still exist from the first load, so showing them is a matter of their hidden
        // flags.
        palette->requestShowPlugin(name, root);
        QVERIFY(!category(*palette, "Hideable")->isHidden());
        QCOMPARE(installed.count(), 1);
        // An unchanged size means the manager did not take the plugin in a second time.
        QCOMPARE(ZRPluginManager::instance()->getThirdPartyPluginsData().size(), listed);
        QCOMPARE(category(*palette, "Hideable")->childCount(), 1);

        // Filtered out by the tab, still not loaded again.
        palette->setCurrentController("Knob");
        // The action names no controllers, so the Knob tab hides its row. A hidden row must still
        // count as loaded, or it would be added twice.
        palette->requestShowPlugin(name, root);
        QCOMPARE(category(*palette, "Hideable")->childCount(), 1);
        QCOMPARE(ZRPluginManager::instance()->getThirdPartyPluginsData().size(), listed);

        // Names without the folder ending: nothing changes, yet both report.
        palette->requestHidePlugin("com.example.hide", root);
        palette->requestShowPlugin("com.example.hide", root);
        // One hide with the full name and one without it make 2; the three show requests, the one
        // on the Knob tab included, make 3.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(installed.count(), 3);
    }

    void showingANewPluginLoadsIt()
    {
        auto palette = freshPalette();
        showOn(*palette, "Corvalinth[K15]");
        QSignalSpy installed(palette.get(), &ZRActionTreeWidget::sigInstallPlugin);
        const QString root = CatalogueFixture::userRoot();
        // Unlike a name without the folder ending, a full name whose folder is missing is not
        // reported as installed.
        palette->requestShowPlugin("com.example.fresh.sdPlugin", root);
        QCOMPARE(installed.count(), 0); // no such folder

        // Written after the palette was built, so only the request below can bring it in.
        writeUserPlugin("com.example.fresh.sdPlugin", "Fresh", {action("fr.a", "Fresh A")});
        palette->requestShowPlugin("com.example.fresh.sdPlugin", root);
        QCOMPARE(installed.count(), 1);
        QVERIFY(category(*palette, "Fresh"));
        QVERIFY(!actionRow(*palette, "fr.a")->isHidden());
        // The manager must know the plugin too, not just the palette.
        QVERIFY(!ZRPluginManager::instance()
                     ->getThirdPartyPluginData("com.example.fresh.sdPlugin")
                     .isEmpty());
    }

    // The settings window's switch turns OBS Studio off and on for the
    // current model only: the other models keep it, whatever the store cache
    // lists, and a model turned off keeps it off after a fresh start.
    void builtInOBSStudioSwitch()
    {
        const QString obs = builtIn("obsstudio.sdPlugin");
        // The handler keeps the folder name in a constant of its own, and the two must stay equal
        // for the switch to reach this plugin.
        QCOMPARE(obs, ZRStoreCacheHandler::BuiltInObsStudioFolder);
        // The cache lists the K15 only, yet the checks below expect OBS Studio on the K17 as well.
        writeStoreCache({{obs, {"Corvalinth[K15]"}}});
        auto palette = freshPalette();
        showOn(*palette, "Corvalinth[K17]");
        QVERIFY(!category(*palette, kObs)->isHidden());
        QVERIFY(ZRStoreCacheHandler::isBuiltInObsStudioOffered("Corvalinth[K17]"));

        // Off on the K17 (as the switch records it): gone there only.
        ZRStoreCacheHandler::setBuiltInObsStudioTurnedOff("Corvalinth[K17]", true);
        // The switch is recorded first and the palette told afterwards, so the update finds the
        // new state.
        palette->onUpdateActionList(obs, builtInRoot(), false);
        QVERIFY(category(*palette, kObs)->isHidden());
        for (const char *other : {"Corvalinth[K15]", "Q3", "Corvalinth[K19]"}) {
            // Changing the model is enough to bring the category back, as the record is kept per
            // model.
            showOn(*palette, other);
            QVERIFY2(!category(*palette, kObs)->isHidden(), other);
        }
        // A new manager and palette stand for a program start: the record has to outlive both.
        // From here on only the new palette is used.
        auto restarted = freshPalette();
        showOn(*restarted, "Corvalinth[K17]");
        QVERIFY(category(*restarted, kObs)->isHidden());
        showOn(*restarted, "Q3");
        QVERIFY(!category(*restarted, kObs)->isHidden());

        // On again.
        ZRStoreCacheHandler::setBuiltInObsStudioTurnedOff("Corvalinth[K17]", false);
        // The record is cleared before this call, which also leaves OBS Studio switched on for the
        // tests that follow.
        restarted->onUpdateActionList(obs, builtInRoot(), true);
        showOn(*restarted, "Corvalinth[K17]");
        QVERIFY(!category(*restarted, kObs)->isHidden());
        // Switching on does not widen the offer: this model has no OBS Studio in the table of
        // categoriesShownPerModel_data() either.
        showOn(*restarted, "Corvalinth[K19A]");
        QVERIFY(category(*restarted, kObs)->isHidden());
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// below, after the class.
CORVALINTH_TEST_MAIN(TestActionPalette)
#include "tst_actionpalette.moc"
