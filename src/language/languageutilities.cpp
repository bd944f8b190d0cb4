/*
 * Loads translation tables from JSON resources into languageHash, keyed by language code and then
 * by text key, and looks texts up in them. One initLanguage reads the tables of all known codes
 * and leaves the current language alone; the other reads a single table and makes it current. All
 * state is static, so one of them has to run before the first lookup: until then getTranslation
 * returns its default text and isTranslationExist returns false.
 */
#include "languageutilities.h"

#include "defaultscenenames.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QString LanguageUtilities::languageString = QStringLiteral("en");
QList<QString> LanguageUtilities::languageStrings;
QHash<QString, QHash<QString, QString>> LanguageUtilities::languageHash;

namespace {

const QList<QString> &languageCodes()
{
    static const QList<QString> codes = {
        QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"),    QStringLiteral("es"),
        QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja"),    QStringLiteral("ko"),
        QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("zh_CN"),
    };
    return codes;
}

// Parses the table of code into languageHash (an empty table when it does
// not parse; nothing when it cannot be opened).
void loadLanguageTable(const QString &code)
{
    const QString path = QStringLiteral(":/JsonLanguage/") + code + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("Unable to open file %1, error info: %2")
                                     .arg(path, file.errorString());
        return;
    }
    // The parser skips a UTF-8 byte order mark ("es" and "fr" begin with one);
    // a table that does not parse is empty.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QHash<QString, QString> table;
    table.reserve(object.size());
    // A value that is not a string is stored as an empty text, which the lookups treat as missing.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        table.insert(it.key(), it->toString());
    LanguageUtilities::languageHash.insert(code, table);
}

} // namespace

void LanguageUtilities::initLanguage()
{
    languageStrings = languageCodes();
    for (const QString &code : std::as_const(languageStrings))
        loadLanguageTable(code);
}

void LanguageUtilities::initLanguage(const QString &code)
{
    languageStrings = languageCodes();
    // The match is exact: "zh_CN" is kept, while "zh" or an empty code becomes "en".
    const QString chosen = languageStrings.contains(code) ? code : QStringLiteral("en");
    // A table loaded earlier is reused. One that could not be opened was never inserted, so a
    // later call tries it again.
    if (!languageHash.contains(chosen))
        loadLanguageTable(chosen);
    languageString = chosen;
}

const QHash<QString, QString> &LanguageUtilities::defaultSceneNames()
{
    // Built on the first call and kept for the rest of the run; it does not depend on which tables
    // languageHash holds.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> byCode;
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray(DefaultSceneNamesJson)).object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QString name = it->toString();
            if (!name.isEmpty())
                byCode.insert(it.key(), name);
        }
        return byCode;
    }();
    return names;
}

void LanguageUtilities::setLanguageString(const QString &code)
{
    if (languageStrings.contains(code))
        languageString = code;
}

QString LanguageUtilities::getTranslation(const QString &key, QString defaultText,
                                          const QString &language)
{
    const QString code = language.isEmpty() ? languageString : language;
    // constFind leaves the hash unchanged. operator[] would insert an empty table for an unknown
    // code, and initLanguage would then take that table as loaded.
    const auto table = languageHash.constFind(code);
    if (table == languageHash.constEnd())
        return defaultText;
    const QString text = table->value(key);
    // An empty translation counts as missing. The fallback is the caller's default, not the text
    // of another language's table.
    return text.isEmpty() ? defaultText : text;
}

bool LanguageUtilities::isTranslationExist(const QString &key, const QString &text)
{
    for (const QString &code : std::as_const(languageStrings)) {
        const auto table = languageHash.constFind(code);
        // languageStrings names all known codes even when a single table was loaded, so codes
        // without a table are passed over.
        if (table == languageHash.constEnd())
            continue;
        const QString translated = table->value(key);
        if (!translated.isEmpty() && translated == text)
            return true;
    }
    return false;
}
