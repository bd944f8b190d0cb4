#include "utilities.h"

#include "language/languageutilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

QString Utilities::getTranslatedFileName()
{
    const QString edition = ZRCoreConfiguration::getSoftwareUUID();
    const int index = getLanguage();
    if (edition == QLatin1String("VELDRIN_REVA"))
        return index == 1 ? QStringLiteral("en") : QStringLiteral("ko");
    if (edition == QLatin1String("VOXIL_zh_CN"))
        return QStringLiteral("zh_CN");
    if (edition == QLatin1String("VOXIL_ru"))
        return QStringLiteral("ru");
    switch (index) {
    case 0: return QStringLiteral("zh_CN");
    case 2: return QStringLiteral("pt");
    case 3: return QStringLiteral("es");
    case 4: return QStringLiteral("it");
    case 5: return QStringLiteral("de");
    case 6: return QStringLiteral("fr");
    case 7: return QStringLiteral("ja");
    // Plugins get Russian only in the "VOXIL" edition.
    case 8: return edition == QLatin1String("VOXIL") ? QStringLiteral("ru") : QStringLiteral("en");
    default: return QStringLiteral("en");
    }
}

bool Utilities::isDefaultSceneName(const QString &name)
{
    return LanguageUtilities::isTranslationExist(QStringLiteral("DefaultScene"), name);
}

QString Utilities::getCurrentLanguageDefaultSceneName()
{
    return LanguageUtilities::getTranslation(QStringLiteral("DefaultScene"),
                                             QStringLiteral("默认场景"), QString());
}
