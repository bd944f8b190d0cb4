/*
 * Maps an edition name and a language index to the default profile folders and package names to
 * install. Three editions are matched by name and have a fixed folder and list; the rest go
 * through one table of model folders, where an empty answer doubles as "no such edition". For an
 * edition in that table the language picks both the "zh" or "en" subfolder and the package list,
 * so the two stay in step. Nothing here touches the disk: the result is names only, built anew on
 * each call.
 */
#include "zrdefaultprofiles.h"

namespace {

const char kDefaultProfilesFolder[] = "defaultData/defaultProfiles/";

QStringList chineseMainland()
{
    return {
        QStringLiteral("信息看板.corvalinthProfile"),
        QStringLiteral("常用网站.corvalinthProfile"),
        QStringLiteral("WINDOWS 控制.corvalinthProfile"),
        QStringLiteral("Mac控制.corvalinthProfile"),
        QStringLiteral("音乐控制台.corvalinthProfile"),
    };
}

QStringList russian()
{
    return {
        QStringLiteral("Info. Board.corvalinthProfile"),
        QStringLiteral("Favorite Web.corvalinthProfile"),
        QStringLiteral("Windows Controller.corvalinthProfile"),
        QStringLiteral("Music Console.corvalinthProfile"),
    };
}

// These names end in .veldrindeckProfile, unlike those of the other lists, so code that goes by
// the extension has to know both.
QStringList korean()
{
    return {
        QStringLiteral("Information Panel.veldrindeckProfile"),
        QStringLiteral("Go to webpage.veldrindeckProfile"),
        QStringLiteral("Windows Controller.veldrindeckProfile"),
        QStringLiteral("Mac Controller.veldrindeckProfile"),
        QStringLiteral("Media Controllers.veldrindeckProfile"),
    };
}

QStringList english()
{
    return {
        QStringLiteral("Info. Board.corvalinthProfile"),
        QStringLiteral("Favorite Web.corvalinthProfile"),
        QStringLiteral("Favorite Websites.corvalinthProfile"),
        QStringLiteral("Windows Controller.corvalinthProfile"),
        QStringLiteral("Music Console.corvalinthProfile"),
        QStringLiteral("OBS.corvalinthProfile"),
        QStringLiteral("OBS Live Stream.corvalinthProfile"),
        QStringLiteral("Touchbar.corvalinthProfile"),
    };
}

// Longer than chineseMainland(): it adds the Touchbar and OBS packages, and Touchbar comes before
// the music console in the order.
QStringList chinese()
{
    return {
        QStringLiteral("信息看板.corvalinthProfile"),
        QStringLiteral("常用网站.corvalinthProfile"),
        QStringLiteral("WINDOWS 控制.corvalinthProfile"),
        QStringLiteral("Mac控制.corvalinthProfile"),
        QStringLiteral("Touchbar.corvalinthProfile"),
        QStringLiteral("音乐控制台.corvalinthProfile"),
        QStringLiteral("直播 OBS 控制.corvalinthProfile"),
    };
}

// The model folders of the editions whose choice follows the language.
QStringList modelsOf(const QString &edition)
{
    // Case counts here and in the tests below: "gorlax" matches, "Gorlax" falls through to the
    // empty list.
    if (edition == QLatin1String("Vostrel"))
        return {QStringLiteral("K15"), QStringLiteral("K15V2"), QStringLiteral("K15S"),
                QStringLiteral("K19"), QStringLiteral("J07"),   QStringLiteral("J05")};
    if (edition == QLatin1String("Dromvale-Quintaveld"))
        return {QStringLiteral("QVLDKPRX")};
    if (edition == QLatin1String("gorlax"))
        return {QStringLiteral("Q3")};
    if (edition == QLatin1String("Balfrost"))
        return {QStringLiteral("BF-860")};
    if (edition == QLatin1String("VOXIL"))
        return {QStringLiteral("VXK310E"), QStringLiteral("VXK620")};
    if (edition == QLatin1String("Morvantic"))
        return {QStringLiteral("ZM42")};
    // Editions with a fixed language, such as VOXIL_ru, land here too, which is how usesLanguage()
    // answers false for them.
    return {};
}

// For K15 and zh this gives defaultData/defaultProfiles/K15/zh/; the closing slash lets a package
// name be appended directly.
QString folderOf(const QString &model, const QString &language)
{
    return QLatin1String(kDefaultProfilesFolder) + model + QLatin1Char('/') + language +
           QLatin1Char('/');
}

} // namespace

bool ZRDefaultProfiles::usesLanguage(const QString &edition)
{
    return !modelsOf(edition).isEmpty();
}

ZRDefaultProfiles::Selection ZRDefaultProfiles::select(const QString &edition, int languageIndex)
{
    if (edition == QLatin1String("VOXIL_zh_CN"))
        return {{folderOf(QStringLiteral("VXK310"), QStringLiteral("zh"))}, chineseMainland()};
    if (edition == QLatin1String("VOXIL_ru"))
        return {{folderOf(QStringLiteral("VXK310R"), QStringLiteral("ru"))}, russian()};
    if (edition == QLatin1String("VELDRIN_REVA"))
        return {{folderOf(QStringLiteral("TR270"), QStringLiteral("ko"))}, korean()};

    const QStringList models = modelsOf(edition);
    if (models.isEmpty())
        return {};
    const bool zh = languageIndex == 0;
    Selection selection;
    // Each model adds a folder of its own while the package list is shared: Vostrel in Chinese
    // gives six folders and one list of seven names.
    for (const QString &model : models)
        selection.folders.append(folderOf(model, zh ? QStringLiteral("zh") : QStringLiteral("en")));
    selection.packages = zh ? chinese() : english();
    return selection;
}
