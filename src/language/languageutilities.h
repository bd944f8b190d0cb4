#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The interface translation tables. Every visible text is fetched by key with
// a default text (the simplified-Chinese text) given at the call site; the
// default is shown when the current language's table has no text for the key.
// The tables are filled once on the GUI thread at start-up and only read
// afterwards. The application loads only the table of its language; the
// default scene's name in every language is built into the program from the
// tables (defaultSceneNames), so no other table is read for it.
class LanguageUtilities
{
public:
    LanguageUtilities() = default;

    // Loads the eleven tables from ":/JsonLanguage/<code>.json".
    static void initLanguage();
    // Loads only the table of code (English when code is not a known code) and
    // makes it the current language.
    static void initLanguage(const QString &code);
    // Makes code the current language when it is a loaded code (exact match).
    static void setLanguageString(const QString &code);
    // The text of key in the table of language (the current one when empty),
    // or defaultText when that table, the key or its text is missing.
    static QString getTranslation(const QString &key, QString defaultText,
                                  const QString &language = QString());
    // Whether some loaded language has text (non-empty) for key.
    static bool isTranslationExist(const QString &key, const QString &text);
    // Language code -> the text of "DefaultScene" in its table (non-empty
    // texts only), taken from the tables when the program was built.
    static const QHash<QString, QString> &defaultSceneNames();

    static QString languageString;
    static QList<QString> languageStrings;
    static QHash<QString, QHash<QString, QString>> languageHash;
};
