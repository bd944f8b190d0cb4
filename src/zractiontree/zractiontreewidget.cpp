/*
 * Builds the palette tree from plugin manifests and decides which of its rows show. The
 * constructor fills the device groups, then loads the built-in plugins and after them the user's,
 * because the loaders copy those groups into the rows. Each action row gets its data roles plus
 * parsed flags in rowFilterFlags, keyed by the row's address. Loading sets a first visibility from
 * the manifest; updatePluginsDisplay then recomputes it for the whole tree from device,
 * controller, search text and multi-action mode. The small setters store one of these values and
 * call it, and loadPlugin sends a newly installed plugin down the same path.
 */
#include "zractiontreewidget.h"

#include "zractiontree/zractiontreewidgetitemdelegate.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QJsonDocument>
#include <QHeaderView>
#include <QJsonArray>
#include <QScrollBar>
#include <QStandardPaths>

namespace {

const QString kBuiltInPrefix = QStringLiteral("com.vostrel.corvalinth.");

// The family page gives com.vostrel.corvalinth.page.sdPlugin. The result must match a key of the
// manifest map exactly, or loadPrivatePluginActions adds no rows for it.
QString builtInFolder(const char *family)
{
    return kBuiltInPrefix + QLatin1String(family) + QStringLiteral(".sdPlugin");
}

QStringList withPrefix(std::initializer_list<const char *> names)
{
    QStringList uuids;
    for (const char *name : names)
        uuids << kBuiltInPrefix + QLatin1String(name);
    return uuids;
}

// A plugin's localisation file, read once for all its rows; empty when the
// file is missing or holds no JSON object (the manifest's texts are used then).
QJsonObject readLocalisationFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The text of an action in the localisation, else the manifest entry's.
QString localisedActionText(const QJsonObject &localisation, const QJsonObject &entry,
                            const QString &key)
{
    // The file maps an action's UUID to an object of texts. A missing UUID, object or key falls
    // through as an empty string, so no step needs a check, and an empty translation is treated
    // like a missing one.
    const QString localised = localisation.value(entry.value(QStringLiteral("UUID")).toString())
                                  .toObject()
                                  .value(key)
                                  .toString();
    return localised.isEmpty() ? entry.value(key).toString() : localised;
}

// Works on its own copy, so the device groups passed in stay intact; a model that is not in the
// list is ignored.
QStringList without(QStringList list, const QStringList &removed)
{
    for (const QString &model : removed)
        list.removeAll(model);
    return list;
}

} // namespace

ZRActionTreeWidget::ZRActionTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    const QString background =
        ZRCoreConfiguration::getSoftwareUUID() == QLatin1String("VELDRIN_REVA")
            ? QStringLiteral("#323338")
            : QStringLiteral("#2D2D2D");

    setColumnCount(1);
    setFixedWidth(PaletteWidth);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // With root decoration and double-click expansion off, opening a category is left to code,
    // which has to keep ExpandedOrEntryRole in step with setExpanded.
    setExpandsOnDoubleClick(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIndentation(0);

    setItemDelegate(
        new ZRActionTreeWidgetItemDelegate(QColor(background), QColor(35, 35, 35), this));

    // The view's own drag and drop stays off; drags go through dragRunner. The event filter has to
    // sit on the viewport because that is the widget a scroll area's mouse events are delivered
    // to.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);

    // Model names are compared as exact, case-sensitive strings with the current device, so a new
    // model must be spelled as Utilities::getCurrentDevice reports it.
    deviceGroupA = QStringList{"Corvalinth[K15]",  "DV-B7701",  "Corvalinth[K15V2]",
                               "QuillRevaOne",     "Q3",        "ZM42",
                               "Corvalinth[K15S]", "DV-B7703A", "VXK310",
                               "VXK310E",          "VXK310R",   "TR270",
                               "Corvalinth[K17]"};
    deviceGroupB = QStringList{"Corvalinth[K19]", "VXK620", "BENO", "Corvalinth[K19A]"};
    deviceGroupC = QStringList{"Corvalinth[J05]", "Corvalinth[J07]", "W4"};
    deviceGroupD = QStringList{"Corvalinth[K15M]"};
    deviceGroupE = QStringList{"Corvalinth[K18]"};
    // Group E is left out, so the sum is 13 + 4 + 3 + 1 = 21 models. A built-in action needs a
    // list that names Corvalinth[K18] to show there, as plain.text has.
    allDevices = deviceGroupA + deviceGroupB + deviceGroupC + deviceGroupD;

    dragRunner = [](QDrag *drag) { return drag->exec(Qt::MoveAction); };

    // Built-in plugins go first because rows are appended in load order. Both calls need the
    // groups above: with those still empty, most built-in actions would get no device list.
    loadPrivatePlugins();
    loadThirdPartyPlugins();

    // One arg call fills all three %1 marks, because QString::arg replaces every occurrence of the
    // lowest-numbered marker.
    setStyleSheet(QStringLiteral("QTreeWidget { color: rgb(230, 230, 230); background-color: %1;"
                                 " border: 1px solid rgb(35, 35, 35); padding: 0px; }"
                                 "QScrollBar:vertical { max-width: 10px; min-height: 30px;"
                                 " color: rgb(230, 230, 230); background-color: %1; }"
                                 "QScrollBar::handle:vertical { background-color: rgb(80, 80, 80);"
                                 " border-radius: 3px; }"
                                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
                                 " background-color: rgb(80, 80, 80); }"
                                 "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
                                 " background-color: %1; }")
                      .arg(background));
}

ZRActionTreeWidget::~ZRActionTreeWidget() = default;

QString ZRActionTreeWidget::customCategoryName()
{
    return LanguageUtilities::getTranslation(QStringLiteral("Custom"), QStringLiteral("自定义"));
}

// Tests the action lists in turn and returns at the first match. UUIDs are matched in full, not by
// prefix, so a new built-in action gets a device list only once it is added here.
QStringList ZRActionTreeWidget::builtInActionDevices(const QString &actionUUID) const
{
    static const QStringList everywhere = withPrefix({"profile.openchild",
                                                      "profile.rotate",
                                                      "system.website",
                                                      "system.hotkey",
                                                      "hotkey",
                                                      "system.open",
                                                      "system.text",
                                                      "system.password",
                                                      "system.multimedia",
                                                      "mouse.event",
                                                      "hardware.system.hotkey",
                                                      "hardware.system.text",
                                                      "hardware.system.password",
                                                      "soundboard.playaudio",
                                                      "soundboard.stopaudioplay",
                                                      "touchbar.dispatchcenter",
                                                      "touchbar.focusonsearch",
                                                      "touchbar.siri",
                                                      "touchbar.notificationcenter",
                                                      "touchbar.dndmode",
                                                      "touchbar.screenshot",
                                                      "touchbar.dictation",
                                                      "touchbar.inputmethod",
                                                      "touchbar.launchpad",
                                                      "touchbar.showdesktop",
                                                      "touchbar.desktopsaver",
                                                      "touchbar.screenlock",
                                                      "touchbar.sleep",
                                                      "touchbar.increasescreenbrightness",
                                                      "touchbar.decreasescreenbrightness",
                                                      "touchbar.previoustrack",
                                                      "touchbar.fastrewind",
                                                      "touchbar.playpause",
                                                      "touchbar.fastforward",
                                                      "touchbar.nexttrack",
                                                      "touchbar.volumeup",
                                                      "touchbar.volumedown",
                                                      "touchbar.mute",
                                                      "multiactions.routine",
                                                      "multiactions.random",
                                                      "multiactions.delay",
                                                      "obsstudio.record",
                                                      "obsstudio.stream",
                                                      "obsstudio.virtualcamera",
                                                      "obsstudio.scene",
                                                      "obsstudio.source",
                                                      "obsstudio.mixeraudio",
                                                      "obsstudio.studiomode",
                                                      "obsstudio.screenshot",
                                                      "obsstudio.transition",
                                                      "obsstudio.shortcutup",
                                                      "obsstudio.shortcutdn",
                                                      "vmix.shortcut",
                                                      "youtube.chatmessage",
                                                      "youtube.viewers"});
    static const QStringList pages =
        withPrefix({"page.previous", "page.next", "page.goto", "page.indicator"});
    static const QStringList quickControls = withPrefix(
        {"quickcontrol.sleep", "hotkey.quickcontrol.switchscreen",
         "hotkey.quickcontrol.speechrecognition", "hotkey.quickcontrol.displaydesktop",
         "hotkey.quickcontrol.mute", "hotkey.quickcontrol.volumedown",
         "hotkey.quickcontrol.volumeup", "quickcontrol.microphone", "quicktool.calculator",
         "hotkey.quicktool.emoticons", "hotkey.quicktool.notification",
         "hotkey.quicktool.taskmanager", "quicktool.controlpanel"});
    static const QStringList browser =
        withPrefix({"hotkey.browser.back", "hotkey.browser.forward", "hotkey.browser.refresh",
                    "hotkey.browser.collect"});

    if (everywhere.contains(actionUUID))
        return allDevices;
    if (actionUUID == kBuiltInPrefix + QStringLiteral("network.udp"))
        return {QStringLiteral("Corvalinth[K17]")};
    if (actionUUID == kBuiltInPrefix + QStringLiteral("plain.text"))
        return deviceGroupE;
    // These eight models are written out by hand, so changing a device group does not change where
    // the page actions show.
    if (pages.contains(actionUUID)) {
        return {"Corvalinth[K15S]", "DV-B7703A", "VXK310",           "VXK310E",
                "VXK310R",          "TR270",     "Corvalinth[K15M]", "Corvalinth[K19A]"};
    }
    if (actionUUID == kBuiltInPrefix + QStringLiteral("device.brightness"))
        return Utilities::getSupportAdjustBrightnessDevices();
    // Group B gives four models, C two once W4 is dropped, and D one: seven in all.
    if (quickControls.contains(actionUUID))
        return without(deviceGroupB + deviceGroupC + deviceGroupD, {QStringLiteral("W4")});
    if (browser.contains(actionUUID))
        return deviceGroupB;
    return {};
}

// The tree owns the row once it is added. Rows are appended, so call order is display order, and
// the expanded flag starts false to match a new row's collapsed state.
QTreeWidgetItem *ZRActionTreeWidget::addCategoryRow(const QString &icon, const QString &name,
                                                    const QStringList &devices)
{
    auto *row = new QTreeWidgetItem;
    row->setData(0, Qt::SizeHintRole, QSize(PaletteWidth, 50));
    row->setData(0, CategoryFlagRole, true);
    row->setData(0, IconRole, icon);
    row->setData(0, NameRole, name);
    row->setData(0, ExpandedOrEntryRole, false);
    row->setData(0, DeviceListRole, devices);
    addTopLevelItem(row);
    return row;
}

// The returned row belongs to no tree yet: the caller must add it to a category, which takes
// ownership, and set DeviceListRole itself. The filter flags are stored under the row's address,
// so code that deletes a row has to remove its rowFilterFlags entry too, or the hash keeps a
// dangling key.
QTreeWidgetItem *ZRActionTreeWidget::newActionRow(const QJsonObject &entry,
                                                  const QJsonObject &manifest,
                                                  const QString &pluginsFolder,
                                                  const QString &pluginFolderName,
                                                  const QJsonObject &localisation)
{
    auto *row = new QTreeWidgetItem;
    row->setData(0, Qt::SizeHintRole, QSize(PaletteWidth, 40));
    row->setData(0, CategoryFlagRole, false);
    row->setData(0, IconRole,
                 QDir::toNativeSeparators(pluginsFolder + QLatin1Char('/') + pluginFolderName +
                                          QLatin1Char('/') +
                                          entry.value(QStringLiteral("Icon")).toString()));
    row->setData(0, NameRole, localisedActionText(localisation, entry, QStringLiteral("Name")));
    row->setData(0, ExpandedOrEntryRole, entry);
    row->setData(0, ManifestRole, manifest);
    row->setData(0, PluginsFolderRole, pluginsFolder);
    row->setData(0, PluginFolderNameRole, pluginFolderName);
    row->setData(0, Qt::ToolTipRole,
                 localisedActionText(localisation, entry, QStringLiteral("Tooltip")));

    const ActionData action(entry);
    RowFilterFlags flags;
    flags.visibleInActionsList = action.VisibleInActionsList;
    flags.supportedInMultiActions = action.SupportedInMultiActions;
    flags.onlySupportedInMultiActions = action.OnlySupportedInMultiActions;
    // Elements that are not strings are skipped. If nothing is left the list stays empty, which
    // the filter reads as a Keypad action.
    for (const QJsonValue &controller : action.Controllers) {
        if (controller.isString())
            flags.controllers << controller.toString();
    }
    rowFilterFlags.insert(row, flags);
    return row;
}

// The flag makes a second call return at once, where it would otherwise append the categories
// again. A category is added even if none of its plugins has a manifest; it then has no children,
// and the filter hides it unless the search names it.
void ZRActionTreeWidget::loadPrivatePlugins()
{
    if (privatePluginsLoaded)
        return;
    privatePluginsLoaded = true;

    ZRPluginManager *manager = ZRPluginManager::instance();
    // Trailing separators go because paths are built by appending a slash: /a/plugins// becomes
    // /a/plugins. An empty root ends the loop at once.
    QString builtInRoot = manager->privatePluginsRoot();
    while (builtInRoot.endsWith(QLatin1Char('/')) || builtInRoot.endsWith(QDir::separator()))
        builtInRoot.chop(1);
    builtInRoot = QDir::toNativeSeparators(builtInRoot);

    const QMap<QString, QJsonObject> manifestMap = manager->getPrivatePluginsData();
    QHash<QString, QJsonObject> manifests;
    for (auto it = manifestMap.cbegin(); it != manifestMap.cend(); ++it)
        manifests.insert(it.key(), it.value());

    // The listed OBS actions carry allDevices as their own list, so a model missing from this one
    // is kept out by the category test alone.
    const QStringList obsDevices = ZRStoreCacheHandler::builtInObsStudioDevices(allDevices);
    // Everything in allDevices except Corvalinth[K19A]: 13 + 3 + 1 from the groups plus three
    // models of group B make 20 of the 21.
    QStringList toolboxDevices = deviceGroupA + deviceGroupC + deviceGroupD;
    toolboxDevices << QStringLiteral("Corvalinth[K19]") << QStringLiteral("VXK620")
                   << QStringLiteral("BENO");
    // Groups A and D hold 14 models; taking out six leaves eight.
    const QStringList youtubeDevices =
        without(deviceGroupA + deviceGroupD,
                {"Corvalinth[K15S]", "DV-B7703A", "VXK310", "VXK310E", "VXK310R", "TR270"});

    struct BuiltInCategory
    {
        const char *icon;
        QStringList devices;
        QStringList folders;
    };
    // Entries appear in the palette in this order. Each needs at least one folder, because
    // constFirst on an empty list is invalid.
    const QList<BuiltInCategory> categories = {
        {"corvalinth.png",
         allDevices,
         {builtInFolder("profile.openchild"), builtInFolder("profile.rotate"),
          builtInFolder("page"), builtInFolder("device.brightness")}},
        {"system.png",
         toolboxDevices,
         {builtInFolder("system.website"), builtInFolder("system.hotkey"),
          builtInFolder("mouse.event"), builtInFolder("system.open"), builtInFolder("system.text"),
          builtInFolder("system.password")}},
        {"soundboard.png",
         deviceGroupA + deviceGroupC + deviceGroupD,
         {builtInFolder("soundboard")}},
        {"touchbar.png", allDevices, {builtInFolder("touchbar")}},
        {"multiAction.png",
         without(allDevices, {QStringLiteral("Corvalinth[J07]")}),
         {builtInFolder("multiactions")}},
        {"obsstudio.png", obsDevices, {builtInFolder("obsstudio")}},
        {"youtube.png", youtubeDevices, {builtInFolder("youtube")}},
        {"network.png", {QStringLiteral("Corvalinth[K17]")}, {builtInFolder("network")}},
        {"plainText.png", deviceGroupE, {builtInFolder("plain.text")}},
    };
    for (int position = 0; position < categories.size(); ++position) {
        const BuiltInCategory &category = categories.at(position);
        // The first category gathers four separate plugins, so its name comes from the
        // configuration; the others take theirs from their first folder's plugin. The choice goes
        // by position, so an entry put ahead of the first would get the configured name instead.
        const QString name =
            position == 0
                ? ZRCoreConfiguration::getCategory()
                : Utilities::getPluginCategory(category.folders.constFirst(), builtInRoot);
        QTreeWidgetItem *row =
            addCategoryRow(QStringLiteral(":/images/CategoryIcon/") + QLatin1String(category.icon),
                           name, category.devices);
        for (const QString &folder : category.folders)
            loadPrivatePluginActions(row, manifests, builtInRoot, folder);
    }
}

// Adds one built-in plugin's rows to a category that is already in the tree. A folder with no
// manifest, or one whose manifest does not set PrivateAPI to true, adds nothing and is not
// reported as an error.
void ZRActionTreeWidget::loadPrivatePluginActions(QTreeWidgetItem *category,
                                                  QHash<QString, QJsonObject> &manifests,
                                                  const QString &pluginsFolder,
                                                  const QString &pluginFolderName)
{
    const auto found = manifests.constFind(pluginFolderName);
    if (found == manifests.cend())
        return;
    const QJsonObject manifest = found.value();
    if (!manifest.value(QStringLiteral("PrivateAPI")).toBool(false))
        return;
    // These get no row at all, unlike entries with VisibleInActionsList false, which get a hidden
    // one.
    static const QStringList neverListed =
        withPrefix({"quicktool.mail", "quicktool.music", "quicktool.homepage"});
    const QJsonObject localisation =
        readLocalisationFile(Utilities::getTranslatedFilePath(pluginsFolder, pluginFolderName));
    const QJsonArray actions = manifest.value(QStringLiteral("Actions")).toArray();
    for (const QJsonValue &value : actions) {
        const QJsonObject entry = value.toObject();
        const QString uuid = entry.value(QStringLiteral("UUID")).toString();
        if (neverListed.contains(uuid))
            continue;
        QTreeWidgetItem *row =
            newActionRow(entry, manifest, pluginsFolder, pluginFolderName, localisation);
        // An action outside the table leaves the role unset. The filter reads that as an empty
        // list and then accepts the row only if its plugins folder is the user's.
        const QStringList devices = builtInActionDevices(uuid);
        if (!devices.isEmpty())
            row->setData(0, DeviceListRole, devices);
        category->addChild(row);
        // Hiding works through the view, so it must come after addChild; on a row outside a tree
        // it has no effect. A missing key counts as visible. The state lasts until the next
        // updatePluginsDisplay.
        row->setHidden(!entry.value(QStringLiteral("VisibleInActionsList")).toBool(true));
    }
}

void ZRActionTreeWidget::loadThirdPartyPlugins()
{
    const QString userPluginsFolder =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/plugins"));
    const auto plugins = ZRPluginManager::instance()->getThirdPartyPluginsData();
    for (const auto &plugin : plugins) {
        // The suffix test is case-sensitive, so a folder ending in .SDPLUGIN is skipped, as is a
        // plugin with an empty manifest.
        if (plugin.first.endsWith(QLatin1String(".sdPlugin"), Qt::CaseSensitive) &&
            !plugin.second.isEmpty())
            loadThirdPartyPluginActions(plugin.second, userPluginsFolder, plugin.first);
    }
}

// A plugin that names a category gets a new heading row, even when another plugin's heading reads
// the same; one that names none joins the shared Custom row, made when first needed. Rows are
// appended without looking for earlier ones of the same plugin, so call this once per plugin.
void ZRActionTreeWidget::loadThirdPartyPluginActions(const QJsonObject &manifest,
                                                     const QString &pluginsFolder,
                                                     const QString &pluginFolderName)
{
    // This value only picks the branch below; the heading text comes from
    // Utilities::getPluginCategory. A translation can supply a category that the manifest leaves
    // empty.
    QString category = manifest.value(QStringLiteral("Category")).toString();
    const QJsonObject localisation =
        readLocalisationFile(Utilities::getTranslatedFilePath(pluginsFolder, pluginFolderName));
    const QString localisedCategory = localisation.value(QStringLiteral("Category")).toString();
    if (!localisedCategory.isEmpty())
        category = localisedCategory;

    // The same list goes on a heading of the plugin's own and on each action. Empty does not mean
    // hidden: the category test then passes, and the action test looks at the plugins folder
    // instead.
    const QStringList storeDevices =
        ZRStoreCacheHandler::getDeviceArrayByPluginName(pluginFolderName);
    QTreeWidgetItem *parentRow = nullptr;
    if (!category.isEmpty()) {
        parentRow = addCategoryRow(
            QDir::toNativeSeparators(pluginsFolder + QLatin1Char('/') + pluginFolderName +
                                     QLatin1Char('/') +
                                     manifest.value(QStringLiteral("CategoryIcon")).toString()),
            Utilities::getPluginCategory(pluginFolderName, pluginsFolder), storeDevices);
    } else {
        // The shared row is recognised by its display text, so this text and the name
        // getPluginCategory gives below have to agree for the next plugin to find it.
        const QString custom = customCategoryName();
        for (int index = 0; index < topLevelItemCount(); ++index) {
            QTreeWidgetItem *row = topLevelItem(index);
            if (row->data(0, NameRole).toString() == custom) {
                parentRow = row;
                break;
            }
        }
        if (!parentRow) {
            parentRow = addCategoryRow(
                QStringLiteral(":/images/CategoryIcon/customplugin.png"),
                Utilities::getPluginCategory(pluginFolderName, pluginsFolder), allDevices);
            // Exempts the row from the device test on categories. Without this, a plugin listed
            // for Corvalinth[K18] would stay hidden there, since allDevices does not contain that
            // model.
            customCategories.insert(parentRow);
        }
    }

    const QJsonArray actions = manifest.value(QStringLiteral("Actions")).toArray();
    for (const QJsonValue &value : actions) {
        const QJsonObject entry = value.toObject();
        QTreeWidgetItem *row =
            newActionRow(entry, manifest, pluginsFolder, pluginFolderName, localisation);
        row->setData(0, DeviceListRole, storeDevices);
        parentRow->addChild(row);
        row->setHidden(!entry.value(QStringLiteral("VisibleInActionsList")).toBool(true));
    }
}

// A wrong suffix, a missing folder or an unreadable manifest ends the call before any row is added
// or the signal sent.
void ZRActionTreeWidget::loadPlugin(const QString &zrPluginName, const QString &zrPluginPath)
{
    if (!zrPluginName.endsWith(QLatin1String(".sdPlugin"), Qt::CaseSensitive))
        return;
    const QString pluginFolder =
        QDir::toNativeSeparators(zrPluginPath + QLatin1Char('/') + zrPluginName);
    if (!QFileInfo::exists(pluginFolder))
        return;
    // Catalogued and started (a folder that runs already is not started twice).
    const auto plugin = ZRPluginManager::instance()->loadPlugin(pluginFolder);
    if (plugin.first.isEmpty()) {
        qWarning() << "Palette: no readable manifest in the new plugin folder" << pluginFolder;
        return;
    }
    // Order matters: the rows are added, then filtered for the current device, and the signal goes
    // out last, so its receivers find the tree up to date.
    loadThirdPartyPluginActions(plugin.second, zrPluginPath, plugin.first);
    updatePluginsDisplay(Utilities::getCurrentDevice());
    emit sigInstallPlugin(zrPluginName, zrPluginPath);
}

// ---- Filtering ----

void ZRActionTreeWidget::setCurrentController(const QString &controller)
{
    // Matched exactly against the manifests' controller names. It starts out empty, so actions
    // that list no controllers stay hidden by the filter until this is set to Keypad.
    currentController = controller;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

void ZRActionTreeWidget::onSearchContentChanged(const QString &text)
{
    searchContent = text;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

// Brings back the rows the search text hid. Categories it expanded stay open, as the filter
// expands rows but does not collapse them.
void ZRActionTreeWidget::onCancelSearch()
{
    searchContent.clear();
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

// The mode holds until onNormalSetup; search text and controller are kept and go on applying with
// it.
void ZRActionTreeWidget::onMulticationsSetup()
{
    multiActionMode = true;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

void ZRActionTreeWidget::onNormalSetup()
{
    multiActionMode = false;
    updatePluginsDisplay(Utilities::getCurrentDevice());
}

// Recomputes the hidden state of every row from scratch, children before their category, since a
// category's visibility depends on whether one of them shows. The device is not stored, so a
// device change needs a new call.
void ZRActionTreeWidget::updatePluginsDisplay(const QString &device)
{
    const QString userPluginsFolder = Utilities::getCorvalinthPluginsPath();
    const bool searching = !searchContent.isEmpty();
    const bool keypadTab = currentController == QLatin1String("Keypad");
    bool repaint = false;

    const auto actionPasses = [&](const QTreeWidgetItem *row, bool byName) {
        const auto found = rowFilterFlags.constFind(row);
        if (found == rowFilterFlags.cend())
            return false;
        const RowFilterFlags &flags = found.value();
        if (!flags.visibleInActionsList)
            return false;
        const QStringList devices = row->data(0, DeviceListRole).toStringList();
        // With no device list, a row is accepted on any model if it comes from the user's plugins
        // folder. The paths are compared as text, so they must agree in separators and case.
        if (devices.isEmpty()) {
            if (row->data(0, PluginsFolderRole).toString() != userPluginsFolder)
                return false;
        } else if (!devices.contains(device)) {
            return false;
        }
        if (byName &&
            !row->data(0, NameRole).toString().contains(searchContent, Qt::CaseInsensitive))
            return false;
        // An action without controllers counts as a Keypad action. One that lists some other
        // controller and not Keypad fails on the Keypad tab, and one that lists both passes on
        // either.
        if (!(keypadTab && flags.controllers.isEmpty()) &&
            !flags.controllers.contains(currentController))
            return false;
        // Supported true with only-supported false shows in both modes; only-supported true shows
        // in multi-action mode alone, whatever the supported flag says; both false shows in normal
        // mode alone.
        if (multiActionMode)
            return flags.supportedInMultiActions || flags.onlySupportedInMultiActions;
        return !flags.onlySupportedInMultiActions;
    };
    // A category whose own list leaves the model out holds actions that do
    // nothing there (their plugin counts as removed on it): it is not
    // offered. "Custom" gathers many plugins and follows its actions only.
    const auto categoryOffered = [&](const QTreeWidgetItem *category) {
        if (customCategories.contains(category))
            return true;
        const QStringList devices = category->data(0, DeviceListRole).toStringList();
        return devices.isEmpty() || devices.contains(device);
    };

    for (int index = 0; index < topLevelItemCount(); ++index) {
        QTreeWidgetItem *category = topLevelItem(index);
        const bool offered = categoryOffered(category);
        // A category named by the search shows all of its actions that pass
        // the other tests, whatever an earlier search left hidden.
        const bool categoryNamed =
            offered && searching &&
            category->data(0, NameRole).toString().contains(searchContent, Qt::CaseInsensitive);
        bool anyShown = false;
        for (int child = 0; child < category->childCount(); ++child) {
            QTreeWidgetItem *row = category->child(child);
            const bool shown = actionPasses(row, searching && !categoryNamed);
            row->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        if (categoryNamed) {
            category->setHidden(false);
            continue;
        }
        // Both tests are needed. On Corvalinth[K19A] the system.text action can pass by its own
        // list, allDevices, but its category's list lacks the model, so the heading is hidden and
        // its children with it.
        category->setHidden(!offered || !anyShown);
        // Opens the category so that search hits are seen at once. The role flag is set along with
        // the view's state, and one repaint after the loop covers all the categories changed.
        if (offered && searching && anyShown && !category->isExpanded()) {
            category->setExpanded(true);
            category->setData(0, ExpandedOrEntryRole, true);
            repaint = true;
        }
    }
    if (repaint)
        viewport()->update();
}
