/*
 * Finds the palette's texts for a plugin. The edition and the interface language choose a
 * localisation file name, and small JSON readers fetch single strings from it, with an empty
 * string standing for anything missing. The category lookup relies on that: it tries fixed
 * headings, the localisation file and the manifest in turn, and moves on whenever a step yields an
 * empty text.
 */
#include "zrpalettetexts.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing or unreadable file, invalid JSON and a root that is not an object all end as an empty
// object, so callers need no error handling.
QJsonObject readJsonObjectFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The edition is tested before the language number because some editions fix the file or limit the
// choice. An empty edition matches none of them and falls through to the table.
QString languageFileName()
{
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    const int language = Utilities::getLanguage();
    // This edition knows two files: language 1 gives English, every other number Korean.
    if (edition == QLatin1String("VELDRIN_REVA"))
        return language == 1 ? QStringLiteral("en.json") : QStringLiteral("ko.json");
    if (edition == QLatin1String("VOXIL_zh_CN"))
        return QStringLiteral("zh_CN.json");
    if (edition == QLatin1String("VOXIL_ru"))
        return QStringLiteral("ru.json");
    // The position is the language number, from 0 for zh_CN.json to 7 for ja.json. The order must
    // not change, and the bound 8 below must match the table's length.
    static const char *const byIndex[] = {"zh_CN.json", "en.json", "pt.json", "es.json",
                                          "it.json",    "de.json", "fr.json", "ja.json"};
    if (language >= 0 && language < 8)
        return QString::fromLatin1(byIndex[language]);
    // Number 8 means Russian in this edition only; elsewhere it falls back to English, as do
    // negative and larger numbers.
    if (language == 8 && edition == QLatin1String("VOXIL"))
        return QStringLiteral("ru.json");
    return QStringLiteral("en.json");
}

// Returns the heading of a built-in plugin, or an empty string for other folder names and unlisted
// families.
QString builtInCategory(const QString &pluginFolderName)
{
    const QString prefix = QStringLiteral("com.vostrel.corvalinth.");
    const QString suffix = QStringLiteral(".sdPlugin");
    if (!pluginFolderName.startsWith(prefix) || !pluginFolderName.endsWith(suffix))
        return {};
    // The prefix has 23 characters and the suffix 9, so a 43-character name leaves 11, such as
    // "system.open". If prefix and suffix share their dot, the length is -1 and mid returns the
    // rest, "sdPlugin", which matches no family.
    const QString family =
        pluginFolderName.mid(prefix.size(), pluginFolderName.size() - prefix.size() - suffix.size());
    static const QStringList editionFamilies = {"profile.backtoparent", "profile.openchild",
                                                "profile.rotate", "page", "device.brightness"};
    static const QStringList toolboxFamilies = {"system.website", "system.hotkey", "system.open",
                                                "system.text",    "system.password",
                                                "system.multimedia", "mouse.event"};
    // This heading comes from the edition file and may be empty; pluginCategory then goes on to
    // the plugin's own files.
    if (editionFamilies.contains(family))
        return ZRCoreConfiguration::getCategory();
    if (toolboxFamilies.contains(family))
        return LanguageUtilities::getTranslation(QStringLiteral("Toolbox"),
                                                 QStringLiteral("工具箱"));
    if (family == QLatin1String("soundboard"))
        return LanguageUtilities::getTranslation(QStringLiteral("AudioPlayer"),
                                                 QStringLiteral("音频播放器"));
    if (family == QLatin1String("touchbar"))
        return QStringLiteral("Touchbar");
    if (family == QLatin1String("multiactions"))
        return LanguageUtilities::getTranslation(QStringLiteral("Multiaction"),
                                                 QStringLiteral("操作流"));
    // Language 7 is the one served by ja.json in the table above.
    if (family == QLatin1String("obsstudio"))
        return Utilities::getLanguage() == 7 ? QStringLiteral("OBSスタジオ")
                                             : QStringLiteral("OBS Studio");
    if (family == QLatin1String("vmix"))
        return QStringLiteral("vMix");
    if (family == QLatin1String("youtube"))
        return QStringLiteral("YouTube");
    if (family == QLatin1String("network"))
        return LanguageUtilities::getTranslation(QStringLiteral("Network"), QStringLiteral("网络"));
    if (family == QLatin1String("plain.text"))
        return LanguageUtilities::getTranslation(QStringLiteral("PlainText"),
                                                 QStringLiteral("纯文本"));
    return {};
}

} // namespace

namespace ZRPaletteTexts {

QString localisationFile(const QString &pluginsFolder, const QString &pluginFolderName)
{
    return QDir::toNativeSeparators(pluginsFolder + QLatin1Char('/') + pluginFolderName
                                    + QLatin1Char('/') + languageFileName());
}

QString topLevelText(const QString &jsonFile, const QString &key)
{
    return readJsonObjectFile(jsonFile).value(key).toString();
}

QString actionText(const QString &jsonFile, const QString &actionUUID, const QString &key)
{
    // Each missing step gives an empty value for the next one, so an unknown action or key ends as
    // an empty string. A value that is not a string does too.
    return readJsonObjectFile(jsonFile).value(actionUUID).toObject().value(key).toString();
}

QString customCategory()
{
    return LanguageUtilities::getTranslation(QStringLiteral("Custom"), QStringLiteral("自定义"));
}

QString pluginCategory(const QString &pluginFolderName, const QString &pluginsFolder)
{
    const QString fixed = builtInCategory(pluginFolderName);
    // An empty text counts as missing, here and in the two steps below.
    if (!fixed.isEmpty())
        return fixed;
    const QString localised =
        topLevelText(localisationFile(pluginsFolder, pluginFolderName), QStringLiteral("Category"));
    if (!localised.isEmpty())
        return localised;
    const QString manifest = topLevelText(
        QDir::toNativeSeparators(pluginsFolder + QLatin1Char('/') + pluginFolderName
                                 + QStringLiteral("/manifest.json")),
        QStringLiteral("Category"));
    if (!manifest.isEmpty())
        return manifest;
    return customCategory();
}

} // namespace ZRPaletteTexts
