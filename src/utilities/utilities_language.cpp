#include "utilities.h"

#include "language/languageutilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

QString Utilities::getTranslatedFileName()
{
    // The interface table's code, except that plugins and the store page get
    // Russian only in the "VOXIL" and "VOXIL_ru" editions (index 8 elsewhere).
    const QString code = getLanguageString();
    if (code == QLatin1String("ru")) {
        const QString edition = ZRCoreConfiguration::getSoftwareUUID();
        if (edition != QLatin1String("VOXIL") && edition != QLatin1String("VOXIL_ru"))
            return QStringLiteral("en");
    }
    return code;
}

bool Utilities::isDefaultSceneName(const QString &name)
{
    // From the names built in: loading a profile asks this, and reading every
    // language's table for it would cost a start all eleven tables.
    if (name.isEmpty())
        return false;
    for (const QString &defaultName : LanguageUtilities::defaultSceneNames())
        if (defaultName == name)
            return true;
    return false;
}

QString Utilities::getCurrentLanguageDefaultSceneName()
{
    return LanguageUtilities::getTranslation(QStringLiteral("DefaultScene"),
                                             QStringLiteral("默认场景"), QString());
}
