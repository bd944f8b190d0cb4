#include "languageutilities.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QString LanguageUtilities::languageString = QStringLiteral("en");
QList<QString> LanguageUtilities::languageStrings;
QHash<QString, QHash<QString, QString>> LanguageUtilities::languageHash;

void LanguageUtilities::initLanguage()
{
    languageStrings = {
        QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"),    QStringLiteral("es"),
        QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja"),    QStringLiteral("ko"),
        QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("zh_CN"),
    };
    for (const QString &code : std::as_const(languageStrings)) {
        const QString path = QStringLiteral(":/JsonLanguage/") + code + QStringLiteral(".json");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCritical().noquote() << QStringLiteral("Unable to open file %1, error info: %2")
                                         .arg(path, file.errorString());
            continue;
        }
        // The parser skips a UTF-8 byte order mark ("es" and "fr" begin with one);
        // a table that does not parse is empty.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QHash<QString, QString> table;
        table.reserve(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            table.insert(it.key(), it->toString());
        languageHash.insert(code, table);
    }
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
    const auto table = languageHash.constFind(code);
    if (table == languageHash.constEnd())
        return defaultText;
    const QString text = table->value(key);
    return text.isEmpty() ? defaultText : text;
}

bool LanguageUtilities::isTranslationExist(const QString &key, const QString &text)
{
    for (const QString &code : std::as_const(languageStrings)) {
        const auto table = languageHash.constFind(code);
        if (table == languageHash.constEnd())
            continue;
        const QString translated = table->value(key);
        if (!translated.isEmpty() && translated == text)
            return true;
    }
    return false;
}
