/*
 * Checks the translation tables: loading them, looking up a text by key and language, choosing the
 * current language, and getting from a stored index and an edition to a language code. It also
 * checks the table files in the resources against each other. The current code, the list of codes
 * and the loaded tables are static members of LanguageUtilities, so tests pass state on to each
 * other. The first two tests need empty tables, and load() then fills them for the tests after it.
 */
#include "testmain.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Qt Test runs the slots in the order they are declared, and this class depends on it: moving a
// lookup test above load() would leave it without its tables.
class TestLanguageUtilities : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing is loaded yet.
    void beforeLoading()
    {
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("en"));
        QCOMPARE(LanguageUtilities::getTranslation("Yes", QStringLiteral("是")),
                 QStringLiteral("是"));
        QCOMPARE(LanguageUtilities::getTranslation("Yes", QStringLiteral("是"), "en"),
                 QStringLiteral("是"));
        // The text is the real Chinese name, yet the answer is false, because there is no table to
        // find it in.
        QVERIFY(!LanguageUtilities::isTranslationExist("DefaultScene", QStringLiteral("默认场景")));
        // A code that cannot be selected is ignored without an error, and the current language
        // stays as it was.
        LanguageUtilities::setLanguageString("de");
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("en"));
    }

    // A start loads only the table of its language, and still knows the
    // default scene's name in every other one.
    void loadOnlyTheLanguageShown()
    {
        LanguageUtilities::initLanguage(QStringLiteral("de"));
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("de"));
        QCOMPARE(LanguageUtilities::languageHash.keys(), QList<QString>({"de"}));
        QCOMPARE(LanguageUtilities::getTranslation("DefaultScene", "d"),
                 QStringLiteral("Standardszene"));
        // The French table is not loaded by this start, so asking for it explicitly gives the
        // call's default text.
        QCOMPARE(LanguageUtilities::getTranslation("DefaultScene", "d", "fr"), QStringLiteral("d"));
        // Only the German table is in languageHash at this point, so these names have to be
        // recognised from somewhere other than the loaded tables.
        QVERIFY(Utilities::isDefaultSceneName(QStringLiteral("Scène par défaut")));
        QVERIFY(Utilities::isDefaultSceneName(QStringLiteral("المشهد الافتراضي")));
        // Accepted although the start loaded only "de"; before any initLanguage call,
        // beforeLoading sees the same kind of request ignored.
        LanguageUtilities::setLanguageString("ja");
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("ja"));

        // An unknown code gets English.
        LanguageUtilities::languageHash.clear();
        LanguageUtilities::initLanguage(QStringLiteral("xx"));
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("en"));
        QCOMPARE(LanguageUtilities::languageHash.keys(), QList<QString>({"en"}));
        // Leaves no table behind, so that load() shows what initLanguage does from an empty start.
        LanguageUtilities::languageHash.clear();
    }

    void load()
    {
        // Without an argument every language is loaded, not just one.
        LanguageUtilities::initLanguage();
        QCOMPARE(
            LanguageUtilities::languageStrings,
            QList<QString>({"ar", "de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_CN"}));
        QCOMPARE(LanguageUtilities::languageHash.size(), 11);
        // Loading twice replaces the tables rather than adding to them.
        LanguageUtilities::initLanguage();
        QCOMPARE(LanguageUtilities::languageStrings.size(), 11);
        QCOMPARE(LanguageUtilities::languageHash.size(), 11);
    }

    void lookup_data()
    {
        // clang-format off
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("key");
        // Empty means that the current language is used; a code given here wins over the current
        // one.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");

        QTest::newRow("current en") << "en" << "DefaultScene" << "" << "Default Scene";
        QTest::newRow("explicit de, current en") << "en" << "DefaultScene" << "de" << "Standardszene";
        QTest::newRow("explicit de, current zh_CN") << "zh_CN" << "DefaultScene" << "de" << "Standardszene";
        QTest::newRow("current zh_CN") << "zh_CN" << "Cancel" << "" << "取消";
        // The es and fr files begin with a byte order mark, which must not keep the table from
        // being read.
        QTest::newRow("fr table with byte order mark") << "fr" << "DefaultScene" << "" << "Scène par défaut";
        QTest::newRow("explicit ar, current en") << "en" << "DefaultScene" << "ar" << "المشهد الافتراضي";
        // An unknown explicit code gives the default text, not the text of the current language.
        QTest::newRow("xx is not loaded") << "en" << "DefaultScene" << "xx" << "DEFAULT";
        QTest::newRow("unknown key") << "en" << "NoSuchKey" << "" << "DEFAULT";
        QTest::newRow("key case matters") << "en" << "defaultscene" << "" << "DEFAULT";
        QTest::newRow("upload failure in en") << "en" << "FailedToUpload" << "" << "Upload failed";
        // clang-format on
    }

    void lookup()
    {
        QFETCH(QString, current);
        QFETCH(QString, key);
        QFETCH(QString, language);
        LanguageUtilities::setLanguageString(current);
        // setLanguageString ignores codes it does not accept, so without this check a row could
        // run under the language of the row before it.
        QCOMPARE(LanguageUtilities::languageString, current);
        QTEST(LanguageUtilities::getTranslation(key, QStringLiteral("DEFAULT"), language),
              "expected");
    }

    void selectOnlyLoadedCodes()
    {
        // Starts from "ja" and not "en", so that a refused code, which keeps "ja", can be told
        // apart from a fall back to English.
        LanguageUtilities::setLanguageString("ja");
        // Codes are matched with their case: "EN" is not "en".
        LanguageUtilities::setLanguageString("EN");
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("ja"));
        LanguageUtilities::setLanguageString("xx");
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("ja"));
        LanguageUtilities::setLanguageString("");
        QCOMPARE(LanguageUtilities::languageString, QStringLiteral("ja"));
        LanguageUtilities::setLanguageString("en");
    }

    // A key that one table lacks falls back to the call's default text, never
    // to another language's text.
    void missingKeyFallsBackToDefaultNotToEnglish()
    {
        LanguageUtilities::languageHash["en"].insert("OnlyInEnglishForTest", "English");
        QCOMPARE(LanguageUtilities::getTranslation("OnlyInEnglishForTest", "d", "de"),
                 QStringLiteral("d"));
        // The same lookup by way of the current language, to show that both routes treat a missing
        // key alike.
        LanguageUtilities::setLanguageString("de");
        QCOMPARE(LanguageUtilities::getTranslation("OnlyInEnglishForTest", "d"),
                 QStringLiteral("d"));
        LanguageUtilities::setLanguageString("en");
        QCOMPARE(LanguageUtilities::getTranslation("OnlyInEnglishForTest", "d"),
                 QStringLiteral("English"));
        // The tables are shared by the whole run, so the test key must go; tests further down
        // compare table contents.
        LanguageUtilities::languageHash["en"].remove("OnlyInEnglishForTest");
    }

    // An empty text in a table counts as no translation. The lookup gives the default "d", and
    // searching for an empty text finds nothing even though the stored entry is just that.
    void emptyTextFallsBack()
    {
        LanguageUtilities::languageHash["en"].insert("EmptyForTest", QString());
        QCOMPARE(LanguageUtilities::getTranslation("EmptyForTest", "d", "en"), QStringLiteral("d"));
        QVERIFY(!LanguageUtilities::isTranslationExist("EmptyForTest", QString()));
        LanguageUtilities::languageHash["en"].remove("EmptyForTest");
    }

    // The search goes through the loaded tables and not only the current one: with English
    // current, the French, Chinese and Arabic names are still found. Case has to match.
    void translationExists_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exists");
        QTest::newRow("french") << QStringLiteral("Scène par défaut") << true;
        QTest::newRow("chinese") << QStringLiteral("默认场景") << true;
        QTest::newRow("english") << QStringLiteral("Default Scene") << true;
        QTest::newRow("other case") << QStringLiteral("default scene") << false;
        QTest::newRow("arabic") << QStringLiteral("المشهد الافتراضي") << true;
        QTest::newRow("empty") << QString() << false;
        // clang-format on
    }

    void translationExists()
    {
        QFETCH(QString, text);
        QTEST(LanguageUtilities::isTranslationExist("DefaultScene", text), "exists");
    }

    // From the stored language index and the edition to the interface table
    // chosen at start, and to the code handed to plugins.
    void resolutionByEdition_data()
    {
        // clang-format off
        QTest::addColumn<QString>("edition");
        // An index has no fixed meaning of its own: 1 selects "en" for gorlax but "ru" for
        // VOXIL_ru.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("table");        // what the start selects
        QTest::addColumn<QString>("pluginCode");   // getTranslatedFileName
        QTest::addColumn<QString>("sceneName");    // default profile name in the selected table

        QTest::newRow("gorlax 0") << "gorlax" << 0 << "zh_CN" << "zh_CN" << QStringLiteral("默认场景");
        QTest::newRow("gorlax 1") << "gorlax" << 1 << "en" << "en" << "Default Scene";
        QTest::newRow("gorlax 5") << "gorlax" << 5 << "de" << "de" << "Standardszene";
        QTest::newRow("gorlax 6") << "gorlax" << 6 << "fr" << "fr" << QStringLiteral("Scène par défaut");
        // The interface and the plugins can differ: for gorlax index 8 shows the Russian table
        // while plugins are given "en". The same index under VOXIL gives "ru" to both.
        QTest::newRow("gorlax 8: plugins get en") << "gorlax" << 8 << "ru" << "en" << QStringLiteral("Сцена по умолчанию");
        // Index values outside the range, above it as here or below it as in the next row, end up
        // as English.
        QTest::newRow("gorlax 12") << "gorlax" << 12 << "en" << "en" << "Default Scene";
        QTest::newRow("gorlax -5") << "gorlax" << -5 << "en" << "en" << "Default Scene";
        QTest::newRow("VOXIL 8") << "VOXIL" << 8 << "ru" << "ru" << QStringLiteral("Сцена по умолчанию");
        QTest::newRow("VOXIL 2") << "VOXIL" << 2 << "pt" << "pt" << QStringLiteral("Cena padrão");
        QTest::newRow("VOXIL_ru 1") << "VOXIL_ru" << 1 << "ru" << "ru" << QStringLiteral("Сцена по умолчанию");
        QTest::newRow("VOXIL_zh_CN 6") << "VOXIL_zh_CN" << 6 << "zh_CN" << "zh_CN" << QStringLiteral("默认场景");
        QTest::newRow("VELDRIN_REVA 1") << "VELDRIN_REVA" << 1 << "en" << "en" << "Default Scene";
        // Index 0 and index 7 both give Korean for this edition, while index 1 gives English.
        QTest::newRow("VELDRIN_REVA 0") << "VELDRIN_REVA" << 0 << "ko" << "ko" << QStringLiteral("기본 장면");
        QTest::newRow("VELDRIN_REVA 7") << "VELDRIN_REVA" << 7 << "ko" << "ko" << QStringLiteral("기본 장면");
        // clang-format on
    }

    // Each row writes a small configuration file naming the edition, points ZRCoreConfiguration at
    // it, stores the index, and then resolves the language in the way a start does.
    void resolutionByEdition()
    {
        QFETCH(QString, edition);
        QFETCH(int, index);
        QTemporaryDir dir;
        const QString file = dir.filePath("edition.json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(QJsonObject{{"SoftwareUUID", edition}}).toJson());
        // Closing writes out the buffered text, so the file is complete before the configuration
        // is pointed at it.
        out.close();
        ZRCoreConfiguration::setConfigurationFileForTesting(file);
        Utilities::saveLanguage(index);

        // Assigned directly, because setLanguageString would silently keep the language of the
        // previous row if the resolved code were refused. Starting from "en" makes each row
        // independent.
        LanguageUtilities::languageString = QStringLiteral("en");
        LanguageUtilities::setLanguageString(Utilities::getLanguageString());
        QTEST(LanguageUtilities::languageString, "table");
        QTEST(Utilities::getTranslatedFileName(), "pluginCode");
        QTEST(Utilities::getCurrentLanguageDefaultSceneName(), "sceneName");

        // The temporary folder is deleted when this function returns, so the configuration must
        // not go on naming a file inside it.
        ZRCoreConfiguration::setConfigurationFileForTesting(QString());
        LanguageUtilities::setLanguageString("en");
    }

    void defaultSceneName_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("french") << QStringLiteral("Scène par défaut") << true;
        QTest::newRow("chinese") << QStringLiteral("默认场景") << true;
        QTest::newRow("german") << "Standardszene" << true;
        QTest::newRow("korean") << QStringLiteral("기본 장면") << true;
        QTest::newRow("user name") << "Gaming" << false;
        QTest::newRow("other case") << "default scene" << false;
        QTest::newRow("trailing space") << "Default Scene " << false;
        // "Standard" is the text of a different key, so a match in a table is not enough: it has
        // to be the text of "DefaultScene".
        QTest::newRow("another key's text") << "Standard" << false;
        QTest::newRow("empty") << "" << false;
        // clang-format on
    }

    void defaultSceneName()
    {
        QFETCH(QString, name);
        QTEST(Utilities::isDefaultSceneName(name), "isDefault");
    }

    // The names built into the program are those of the tables, in every language.
    void builtInDefaultSceneNamesMatchTables()
    {
        // The loop below only finds codes that lack a built-in name; equal sizes also rule out a
        // built-in name whose code has no table.
        QCOMPARE(LanguageUtilities::defaultSceneNames().size(),
                 LanguageUtilities::languageStrings.size());
        for (const QString &code : LanguageUtilities::languageStrings) {
            const QString name = LanguageUtilities::languageHash.value(code).value("DefaultScene");
            // Has to come before the comparison: value() returns an empty string for a missing
            // entry, so two missing names would compare as equal.
            QVERIFY2(!name.isEmpty(), qPrintable(code));
            QCOMPARE(LanguageUtilities::defaultSceneNames().value(code), name);
            QVERIFY2(Utilities::isDefaultSceneName(name), qPrintable(code));
        }
    }

    // The table files themselves: each parses as one flat object of texts,
    // "en" and "zh_CN" carry the same keys, and no other table has a key
    // that "en" lacks (a misspelt key would never be asked for).
    void tableFiles()
    {
        // On failure returns an object with a single key that names the problem. That key is not
        // in "en", so the checks below fail and print it with the language code, for instance "fr:
        // __unreadable__".
        auto load = [](const QString &code) {
            QFile file(":/JsonLanguage/" + code + ".json");
            if (!file.open(QIODevice::ReadOnly))
                return QJsonObject{{"__unreadable__", code}};
            const QByteArray bytes = file.readAll();
            const bool bom = bytes.startsWith("\xEF\xBB\xBF");
            // The mark is required for es and fr and refused for the others. For fr without a
            // mark, false differs from true and the load counts as failed.
            if (bom != (code == "es" || code == "fr"))
                return QJsonObject{{"__byte_order_mark__", code}};
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                return QJsonObject{{"__unparsable__", code}};
            return doc.object();
        };
        const QJsonObject en = load("en");
        const QJsonObject zh = load("zh_CN");
        QCOMPARE(zh.keys(), en.keys());
        for (const QString &key : en.keys()) {
            // toString() gives an empty string for a value that is not text, so this also catches
            // numbers and nested objects.
            QVERIFY2(!en.value(key).toString().isEmpty(), qPrintable("en: " + key));
            QVERIFY2(!zh.value(key).toString().isEmpty(), qPrintable("zh_CN: " + key));
        }
        for (const QString &code : LanguageUtilities::languageStrings) {
            const QJsonObject table = load(code);
            for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
                // Checked in one direction only: a table may lack keys that "en" has, since the
                // lookup then uses the caller's default text.
                QVERIFY2(en.contains(it.key()), qPrintable(code + ": " + it.key()));
                QVERIFY2(it->isString(), qPrintable(code + ": " + it.key()));
            }
        }
    }
};

CORVALINTH_TEST_MAIN(TestLanguageUtilities)
#include "tst_languageutilities.moc"
