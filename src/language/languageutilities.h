#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The interface translation tables. Every visible text is fetched by key with
// a default text (the simplified-Chinese text) given at the call site; the
// default is shown when the current language's table has no text for the key.
// The tables are filled once on the GUI thread at start-up and only read
// afterwards.
class LanguageUtilities
{
public:
    LanguageUtilities() = default;

    // Loads the ten tables from ":/JsonLanguage/<code>.json".
    static void initLanguage();
    // Makes code the current language when it is a loaded code (exact match).
    static void setLanguageString(const QString &code);
    // The text of key in the table of language (the current one when empty),
    // or defaultText when that table, the key or its text is missing.
    static QString getTranslation(const QString &key, QString defaultText,
                                  const QString &language = QString());
    // Whether some loaded language has text (non-empty) for key.
    static bool isTranslationExist(const QString &key, const QString &text);

    static QString languageString;
    static QList<QString> languageStrings;
    static QHash<QString, QHash<QString, QString>> languageHash;
};
