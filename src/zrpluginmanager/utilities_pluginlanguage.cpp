/*
 * Chooses the localisation file of a plugin, reads single texts from it, and finds the category
 * shown for a plugin or an action. Built-in names are resolved first through fixed tables, without
 * touching the disk; other names go through getTranslatedFilePath and the JSON lookups, and end at
 * a translated "Custom" when no text is found. The file choice depends on the software edition and
 * the language index. Failed lookups show up as empty strings, which is what moves the category
 * search to its next source.
 */
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The tables map many names to few categories and store no text. categoryText turns the value into
// a label at the time of the call, so the label follows the language then in use.
enum class PluginCategory {
    Edition,
    Toolbox,
    AudioPlayer,
    TouchBar,
    MultiAction,
    Obs,
    VMix,
    YouTube,
    Network,
    PlainText,
};

// One row of either table. The folder table holds plugin names and the action table holds action
// names, so "page" stands in the first while "page.next" and "page.goto" stand in the second; a
// new built-in plugin needs rows in both.
struct FixedCategory
{
    const char *name; // after "com.vostrel.corvalinth."
    PluginCategory category;
};

// Built-in plugin folders ("com.vostrel.corvalinth." + name + ".sdPlugin").
const FixedCategory kPluginFolderCategories[] = {
    {"profile.backtoparent", PluginCategory::Edition},
    {"profile.openchild", PluginCategory::Edition},
    {"profile.rotate", PluginCategory::Edition},
    {"page", PluginCategory::Edition},
    {"device.brightness", PluginCategory::Edition},
    {"system.website", PluginCategory::Toolbox},
    {"system.hotkey", PluginCategory::Toolbox},
    {"system.open", PluginCategory::Toolbox},
    {"system.text", PluginCategory::Toolbox},
    {"system.password", PluginCategory::Toolbox},
    {"system.multimedia", PluginCategory::Toolbox},
    {"mouse.event", PluginCategory::Toolbox},
    {"soundboard", PluginCategory::AudioPlayer},
    {"touchbar", PluginCategory::TouchBar},
    {"multiactions", PluginCategory::MultiAction},
    {"obsstudio", PluginCategory::Obs},
    {"vmix", PluginCategory::VMix},
    {"youtube", PluginCategory::YouTube},
    {"network", PluginCategory::Network},
    {"plain.text", PluginCategory::PlainText},
};

// Built-in action types ("com.vostrel.corvalinth." + name).
const FixedCategory kActionCategories[] = {
    {"profile.backtoparent", PluginCategory::Edition},
    {"profile.openchild", PluginCategory::Edition},
    {"profile.rotate", PluginCategory::Edition},
    {"page.previous", PluginCategory::Edition},
    {"page.next", PluginCategory::Edition},
    {"page.goto", PluginCategory::Edition},
    {"page.indicator", PluginCategory::Edition},
    {"device.brightness", PluginCategory::Edition},
    {"system.website", PluginCategory::Toolbox},
    {"system.hotkey", PluginCategory::Toolbox},
    {"system.open", PluginCategory::Toolbox},
    {"system.text", PluginCategory::Toolbox},
    {"system.password", PluginCategory::Toolbox},
    {"system.multimedia", PluginCategory::Toolbox},
    {"mouse.event", PluginCategory::Toolbox},
    {"hardware.system.hotkey", PluginCategory::Toolbox},
    {"hardware.system.text", PluginCategory::Toolbox},
    {"hardware.system.password", PluginCategory::Toolbox},
    {"soundboard.playaudio", PluginCategory::AudioPlayer},
    {"soundboard.stopaudioplay", PluginCategory::AudioPlayer},
    {"touchbar.dispatchcenter", PluginCategory::TouchBar},
    {"touchbar.focusonsearch", PluginCategory::TouchBar},
    {"touchbar.siri", PluginCategory::TouchBar},
    {"touchbar.notificationcenter", PluginCategory::TouchBar},
    {"touchbar.dndmode", PluginCategory::TouchBar},
    {"touchbar.screenshot", PluginCategory::TouchBar},
    {"touchbar.dictation", PluginCategory::TouchBar},
    {"touchbar.inputmethod", PluginCategory::TouchBar},
    {"touchbar.launchpad", PluginCategory::TouchBar},
    {"touchbar.showdesktop", PluginCategory::TouchBar},
    {"touchbar.desktopsaver", PluginCategory::TouchBar},
    {"touchbar.screenlock", PluginCategory::TouchBar},
    {"touchbar.sleep", PluginCategory::TouchBar},
    {"touchbar.increasescreenbrightness", PluginCategory::TouchBar},
    {"touchbar.decreasescreenbrightness", PluginCategory::TouchBar},
    {"touchbar.previoustrack", PluginCategory::TouchBar},
    {"touchbar.fastrewind", PluginCategory::TouchBar},
    {"touchbar.playpause", PluginCategory::TouchBar},
    {"touchbar.fastforward", PluginCategory::TouchBar},
    {"touchbar.nexttrack", PluginCategory::TouchBar},
    {"touchbar.volumeup", PluginCategory::TouchBar},
    {"touchbar.volumedown", PluginCategory::TouchBar},
    {"touchbar.mute", PluginCategory::TouchBar},
    {"multiactions.routine", PluginCategory::MultiAction},
    {"multiactions.random", PluginCategory::MultiAction},
    {"obsstudio.record", PluginCategory::Obs},
    {"obsstudio.stream", PluginCategory::Obs},
    {"obsstudio.virtualcamera", PluginCategory::Obs},
    {"obsstudio.scene", PluginCategory::Obs},
    {"obsstudio.source", PluginCategory::Obs},
    {"obsstudio.mixeraudio", PluginCategory::Obs},
    {"obsstudio.studiomode", PluginCategory::Obs},
    {"obsstudio.screenshot", PluginCategory::Obs},
    {"obsstudio.transition", PluginCategory::Obs},
    {"obsstudio.shortcutup", PluginCategory::Obs},
    {"obsstudio.shortcutdn", PluginCategory::Obs},
    {"vmix.shortcut", PluginCategory::VMix},
    {"youtube.chatmessage", PluginCategory::YouTube},
    {"youtube.viewers", PluginCategory::YouTube},
    {"network.udp", PluginCategory::Network},
    {"plain.text", PluginCategory::PlainText},
};

// Must stay equal to the position of "ja.json" in the index table of getTranslatedFilePath.
constexpr int kJapaneseLanguageIndex = 7;

QString categoryText(PluginCategory category)
{
    // Without a default branch, a compiler that checks enum switches can report a category added
    // to the enum but not handled here.
    switch (category) {
    case PluginCategory::Edition:
        return ZRCoreConfiguration::getCategory();
    case PluginCategory::Toolbox:
        return LanguageUtilities::getTranslation(QStringLiteral("Toolbox"),
                                                 QStringLiteral("工具箱"));
    case PluginCategory::AudioPlayer:
        return LanguageUtilities::getTranslation(QStringLiteral("AudioPlayer"),
                                                 QStringLiteral("音频播放器"));
    case PluginCategory::TouchBar:
        return QStringLiteral("Touchbar");
    case PluginCategory::MultiAction:
        return LanguageUtilities::getTranslation(QStringLiteral("Multiaction"),
                                                 QStringLiteral("操作流"));
    // Only Japanese has its own spelling; every other language index gets the Latin one.
    case PluginCategory::Obs:
        return Utilities::getLanguage() == kJapaneseLanguageIndex ? QStringLiteral("OBSスタジオ")
                                                                  : QStringLiteral("OBS Studio");
    case PluginCategory::VMix:
        return QStringLiteral("vMix");
    case PluginCategory::YouTube:
        return QStringLiteral("YouTube");
    case PluginCategory::Network:
        return LanguageUtilities::getTranslation(QStringLiteral("Network"), QStringLiteral("网络"));
    case PluginCategory::PlainText:
        return LanguageUtilities::getTranslation(QStringLiteral("PlainText"),
                                                 QStringLiteral("纯文本"));
    }
    // Reached by none of the enumerators; it gives the function a result for a value outside them.
    return {};
}

// The last resort of both category getters, for names that are not built in and supply no category
// text of their own.
QString customCategoryText()
{
    return LanguageUtilities::getTranslation(QStringLiteral("Custom"), QStringLiteral("自定义"));
}

// The category of a name in one of the tables; false when it has none there.
template<size_t N>
bool fixedCategory(const FixedCategory (&table)[N], const QString &name, const char *ending,
                   PluginCategory *category)
{
    static const QLatin1String prefix("com.vostrel.corvalinth.");
    const QLatin1String suffix(ending);
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    // For "com.vostrel.corvalinth.page.sdPlugin" the lengths are 36 - 23 - 9 = 4, which leaves
    // "page". If prefix and ending share their dot, as in "com.vostrel.corvalinth.sdPlugin", the
    // length is -1 and mid takes the rest, "sdPlugin", which matches no row.
    const QStringView middle =
        QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    for (const FixedCategory &entry : table) {
        // The whole middle part must match, including case, so an unlisted name below a listed
        // one, such as "page.other", is not found. The output is written only on a match; callers
        // must not read it after false.
        if (middle == QLatin1String(entry.name)) {
            *category = entry.category;
            return true;
        }
    }
    return false;
}

// The JSON object of a file; empty when it is missing, unreadable or no object.
QJsonObject readLocalisationObject(const QString &jsonFilePath)
{
    QFile file(jsonFilePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    // Unparsable content gives a null document, whose object() is empty, so callers see the same
    // result as for a missing file. Nothing is cached: each lookup opens and parses the file
    // again, and a changed file takes effect at the next call.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Returns a path without testing that the file exists; a missing file only shows later, as an
// empty text from the lookup. There is no second try with another language.
QString Utilities::getTranslatedFilePath(const QString &pluginFolderPath)
{
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    const int language = getLanguage();
    QString fileName;
    // This edition knows two files: index 1 gives English and every other index Korean. The next
    // two editions ignore the language index altogether.
    if (edition == QLatin1String("VELDRIN_REVA")) {
        fileName = language == 1 ? QStringLiteral("en.json") : QStringLiteral("ko.json");
    } else if (edition == QLatin1String("VOXIL_zh_CN")) {
        fileName = QStringLiteral("zh_CN.json");
    } else if (edition == QLatin1String("VOXIL_ru")) {
        fileName = QStringLiteral("ru.json");
    } else {
        // The position is the language index, so entries must not be reordered: 0 gives
        // "zh_CN.json", 1 "en.json" and 7 "ja.json".
        static const char *const kByIndex[] = {"zh_CN.json", "en.json", "pt.json", "es.json",
                                               "it.json",    "de.json", "fr.json", "ja.json"};
        // The table has eight entries, so index 8 is already outside it. It means Russian in one
        // edition only; in the others it falls through to English, as do negative and larger
        // indexes.
        if (language >= 0 && language < int(std::size(kByIndex)))
            fileName = QString::fromLatin1(kByIndex[language]);
        else if (language == 8 && edition == QLatin1String("VOXIL"))
            fileName = QStringLiteral("ru.json");
        else
            fileName = QStringLiteral("en.json");
    }
    return QDir::toNativeSeparators(pluginFolderPath + QLatin1Char('/')) + fileName;
}

// Joins the two parts and leaves the choice of file to the overload above, so both give the same
// result for the same folder.
QString Utilities::getTranslatedFilePath(const QString &parentFolderPath,
                                         const QString &pluginFolderName)
{
    return getTranslatedFilePath(
        QDir::toNativeSeparators(parentFolderPath + QLatin1Char('/') + pluginFolderName));
}

QString Utilities::getPluginOrLocalizationTranslatedText(const QString &jsonFilePath,
                                                         const QString &key)
{
    // Reads a top-level key. A missing key and a value that is not a string both give an empty
    // string, so callers cannot tell them from an empty text.
    return readLocalisationObject(jsonFilePath).value(key).toString();
}

QString Utilities::getActionTranslatedText(const QString &jsonFilePath, const QString &actionUUID,
                                           const QString &key)
{
    // Looks one level deeper: with {"com.example.clock.show": {"Name": "Uhr"}}, that action UUID
    // and the key "Name" give "Uhr". An action without an object of its own gives an empty string.
    return readLocalisationObject(jsonFilePath).value(actionUUID).toObject().value(key).toString();
}

QString Utilities::getPluginCategory(const QString &pluginFolderName,
                                     const QString &parentFolderPath)
{
    // Left unset on purpose of the lookup: it holds a value only once fixedCategory has returned
    // true.
    PluginCategory category;
    // The fixed table comes first, so a "Category" in a built-in plugin's own files has no effect.
    if (fixedCategory(kPluginFolderCategories, pluginFolderName, ".sdPlugin", &category))
        return categoryText(category);
    const QString folder =
        QDir::toNativeSeparators(parentFolderPath + QLatin1Char('/') + pluginFolderName);
    QString text = getPluginOrLocalizationTranslatedText(getTranslatedFilePath(folder),
                                                         QStringLiteral("Category"));
    if (!text.isEmpty())
        return text;
    // The manifest holds the category under the same top-level key as the localisation file, so
    // the same lookup serves both. It comes second, so that a translated category wins over the
    // manifest's.
    text = getPluginOrLocalizationTranslatedText(
        QDir::toNativeSeparators(folder + QStringLiteral("/manifest.json")),
        QStringLiteral("Category"));
    if (!text.isEmpty())
        return text;
    return customCategoryText();
}

QString Utilities::getActionCategory(const QString &actionUUID)
{
    PluginCategory category;
    if (fixedCategory(kActionCategories, actionUUID, "", &category))
        return categoryText(category);
    // An action UUID does not name its folder, so the plugin manager is asked for it. An empty
    // answer skips the file lookup, which would otherwise build a path from the root directory.
    const QString folder = ZRPluginManager::instance()->findPluginPathByUUID(actionUUID);
    if (!folder.isEmpty()) {
        // Only the localisation file is consulted here, not the manifest. A plugin whose category
        // stands in its manifest alone therefore gets that text from getPluginCategory but
        // "Custom" from this method.
        const QString text = getPluginOrLocalizationTranslatedText(getTranslatedFilePath(folder),
                                                                   QStringLiteral("Category"));
        if (!text.isEmpty())
            return text;
    }
    return customCategoryText();
}
