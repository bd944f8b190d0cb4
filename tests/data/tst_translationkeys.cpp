// Every translation key that the application's code asks for has a text in
// each of the eleven language tables. The keys are found by reading the sources
// (CORVALINTH_SOURCE_DIR/src, every .cpp and .h file), so a key added later
// without its texts fails here.
//
// A lookup is a call of LanguageUtilities::getTranslation or
// LanguageUtilities::isTranslationExist whose first argument is a string
// literal, bare or inside QStringLiteral(), QLatin1String(),
// QLatin1StringView(), QString(), QString::fromLatin1() or QString::fromUtf8().
// Comments are skipped; a call may span lines. A call whose key is anything
// else (a variable, an expression) cannot be checked and fails the test.
#include "testmain.h"
#include "language/languageutilities.h"

#include <QDirIterator>

namespace {

struct Token
{
    enum Kind { Identifier, Literal, Punctuation };
    Kind kind;
    QString text; // an identifier, a literal's value, or one punctuation character
    int line;
};

// Splits C++ source into identifiers, string literals (with their value) and
// single punctuation characters, dropping comments, character literals,
// numbers and preprocessor line continuations. Good enough to find calls; not
// a compiler.
QList<Token> tokenize(const QString &source)
{
    QList<Token> tokens;
    int line = 1;
    const qsizetype n = source.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? source.at(k) : QChar(); };
    while (i < n) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('/')) {
            while (i < n && source.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            i += 2;
            while (i < n && !(source.at(i) == QLatin1Char('*') && at(i + 1) == QLatin1Char('/'))) {
                if (source.at(i) == QLatin1Char('\n'))
                    ++line;
                ++i;
            }
            i += 2;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < n && (source.at(i).isLetterOrNumber() || source.at(i) == QLatin1Char('_')))
                ++i;
            const QString word = source.mid(start, i - start);
            // Encoding prefixes and raw strings belong to the literal.
            const bool prefix = word == QLatin1String("u8") || word == QLatin1String("u") ||
                                word == QLatin1String("U") || word == QLatin1String("L");
            const bool raw =
                word.endsWith(QLatin1Char('R')) &&
                (word.size() == 1 || QStringView(word).chopped(1) == u"u8" ||
                 QStringView(word).chopped(1) == u"u" || QStringView(word).chopped(1) == u"U" ||
                 QStringView(word).chopped(1) == u"L");
            if (raw && at(i) == QLatin1Char('"')) {
                const qsizetype open = source.indexOf(QLatin1Char('('), i);
                const QString delimiter = source.mid(i + 1, open - i - 1);
                const QString close = QLatin1Char(')') + delimiter + QLatin1Char('"');
                const qsizetype end = source.indexOf(close, open);
                const qsizetype stop = end < 0 ? n : end;
                const QString value = source.mid(open + 1, stop - open - 1);
                tokens.append({Token::Literal, value, line});
                line += int(value.count(QLatin1Char('\n')));
                i = end < 0 ? n : end + close.size();
            } else if (!(prefix && at(i) == QLatin1Char('"'))) {
                tokens.append({Token::Identifier, word, line});
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString value;
            ++i;
            while (i < n && source.at(i) != c && source.at(i) != QLatin1Char('\n')) {
                if (source.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    value += source.at(i);
                    ++i;
                }
                value += source.at(i);
                ++i;
            }
            ++i;
            if (c == QLatin1Char('"'))
                tokens.append({Token::Literal, value, line});
        } else if (c.isDigit()) {
            while (i < n && (source.at(i).isLetterOrNumber() || source.at(i) == QLatin1Char('.') ||
                             source.at(i) == QLatin1Char('\'')))
                ++i;
        } else {
            tokens.append({Token::Punctuation, QString(c), line});
            ++i;
        }
    }
    return tokens;
}

struct Lookup
{
    QString key; // empty when the key is no literal
    int line;
};

bool isPunctuation(const QList<Token> &tokens, qsizetype i, char c)
{
    return i < tokens.size() && tokens.at(i).kind == Token::Punctuation &&
           tokens.at(i).text == QLatin1Char(c);
}

// One or more adjacent literals from i on, joined; i moves past them.
bool takeLiterals(const QList<Token> &tokens, qsizetype &i, QString *value)
{
    if (i >= tokens.size() || tokens.at(i).kind != Token::Literal)
        return false;
    value->clear();
    while (i < tokens.size() && tokens.at(i).kind == Token::Literal)
        *value += tokens.at(i++).text;
    return true;
}

// The key of a call whose "(" is at i, or an empty text when its first
// argument is not one of the literal forms.
QString literalKey(const QList<Token> &tokens, qsizetype i)
{
    static const QStringList wrappers = {
        QStringLiteral("QStringLiteral"), QStringLiteral("QLatin1String"),
        QStringLiteral("QLatin1StringView"), QStringLiteral("QString")};
    ++i; // past "("
    QString key;
    if (takeLiterals(tokens, i, &key)) {
    } else if (i < tokens.size() && tokens.at(i).kind == Token::Identifier &&
               wrappers.contains(tokens.at(i).text)) {
        qsizetype k = i + 1;
        // QString::fromLatin1( / QString::fromUtf8(
        if (tokens.at(i).text == QLatin1String("QString") && isPunctuation(tokens, k, ':') &&
            isPunctuation(tokens, k + 1, ':') && k + 2 < tokens.size() &&
            (tokens.at(k + 2).text == QLatin1String("fromLatin1") ||
             tokens.at(k + 2).text == QLatin1String("fromUtf8")))
            k += 3;
        if (!isPunctuation(tokens, k, '('))
            return QString();
        ++k;
        if (!takeLiterals(tokens, k, &key) || !isPunctuation(tokens, k, ')'))
            return QString();
        i = k + 1;
    } else {
        return QString();
    }
    // The literal must be the whole argument, not the start of an expression.
    return isPunctuation(tokens, i, ',') || isPunctuation(tokens, i, ')') ? key : QString();
}

QList<Lookup> findLookups(const QString &source)
{
    static const QStringList functions = {QStringLiteral("getTranslation"),
                                          QStringLiteral("isTranslationExist")};
    const QList<Token> tokens = tokenize(source);
    QList<Lookup> lookups;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens.at(i).kind == Token::Identifier && functions.contains(tokens.at(i).text) &&
            isPunctuation(tokens, i + 1, '('))
            lookups.append({literalKey(tokens, i + 1), tokens.at(i).line});
    }
    return lookups;
}

} // namespace

class TestTranslationKeys : public QObject
{
    Q_OBJECT

private slots:
    // The scanner itself, on small pieces of source.
    void scanner_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("keys"); // "" stands for a call it cannot check
        QTest::addColumn<QList<int>>("lines");

        QTest::newRow("QStringLiteral")
            << "x = LanguageUtilities::getTranslation(QStringLiteral(\"Yes\"), "
               "QStringLiteral(\"是\"));"
            << QStringList{"Yes"} << QList<int>{1};
        QTest::newRow("bare literal, spread over lines")
            << "a;\nb = getTranslation(\n    \"Tips\"\n    , def);" << QStringList{"Tips"}
            << QList<int>{2};
        QTest::newRow("wrappers")
            << "getTranslation(QLatin1String(\"A\"), d); getTranslation(QString(\"B\"), d);\n"
               "getTranslation(QString::fromLatin1(\"C\"), d); "
               "getTranslation(QString::fromUtf8(\"D\"), d);\n"
               "isTranslationExist(QLatin1StringView(\"E\"), t); getTranslation(u8\"F\", d);"
            << QStringList{"A", "B", "C", "D", "E", "F"} << QList<int>{1, 1, 2, 2, 3, 3};
        QTest::newRow("adjacent literals") << "getTranslation(QStringLiteral(\"Up\" \"load\"), d);"
                                           << QStringList{"Upload"} << QList<int>{1};
        QTest::newRow("comments and texts are no calls")
            << "// getTranslation(\"Commented\", d)\n/* getTranslation(\"Block\",\n d) */\n"
               "s = \"getTranslation(\\\"InText\\\", d)\";\nr = R\"(getTranslation(\"Raw\"))\";"
            << QStringList{} << QList<int>{};
        QTest::newRow("computed keys cannot be checked")
            << "getTranslation(key, d);\ngetTranslation(QStringLiteral(\"Pre\") + name, d);\n"
               "getTranslation(QString::fromLatin1(caption.key), d);\n"
               "getTranslation(QStringLiteral(\"A\").arg(1), d);"
            << QStringList{"", "", "", ""} << QList<int>{1, 2, 3, 4};
        QTest::newRow("other functions")
            << "getTranslations(\"X\"); mygetTranslation(\"Y\"); getTranslation;" << QStringList{}
            << QList<int>{};
    }

    void scanner()
    {
        QFETCH(QString, source);
        QStringList keys;
        QList<int> lines;
        for (const Lookup &lookup : findLookups(source)) {
            keys << lookup.key;
            lines << lookup.line;
        }
        QTEST(keys, "keys");
        QTEST(lines, "lines");
    }

    void everyKeyInEveryTable()
    {
        const QString sources = TestEnv::sourceDir() + QStringLiteral("/src");
        QVERIFY2(QFileInfo(sources + QStringLiteral("/language/languageutilities.h")).isFile(),
                 qPrintable("CORVALINTH_SOURCE_DIR does not name the source tree: " + sources));

        QMap<QString, QStringList> keys; // key -> where it is asked for
        QStringList unchecked;
        int files = 0;
        QDirIterator it(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(TestEnv::sourceDir()).relativeFilePath(path);
            // The lookup's own declaration and definition take the key as a
            // parameter, and so does its hand-over to the web engine module.
            if (relative.startsWith(QLatin1String("src/language/languageutilities.")) ||
                relative == QLatin1String("src/webengineview/webenginehost.cpp"))
                continue;
            ++files;
            const QString source = QString::fromUtf8(TestEnv::readFile(path));
            for (const Lookup &lookup : findLookups(source)) {
                const QString where = relative + QLatin1Char(':') + QString::number(lookup.line);
                if (lookup.key.isEmpty())
                    unchecked << where;
                else
                    keys[lookup.key] << where;
            }
        }
        QVERIFY(files > 50);
        QVERIFY2(unchecked.isEmpty(),
                 qPrintable("translation keys that are not string literals, write the key "
                            "itself at the call: " +
                            unchecked.join(QStringLiteral(", "))));
        // The scan finds what is known to be there.
        for (const char *known : {"Yes", "No", "Ok", "Cancel", "Tips", "DefaultScene"})
            QVERIFY2(keys.contains(QLatin1String(known)), known);

        LanguageUtilities::initLanguage();
        QCOMPARE(LanguageUtilities::languageStrings.size(), 11);
        QStringList missing;
        for (auto key = keys.constBegin(); key != keys.constEnd(); ++key) {
            for (const QString &code : std::as_const(LanguageUtilities::languageStrings)) {
                if (LanguageUtilities::languageHash.value(code).value(key.key()).isEmpty())
                    missing << QStringLiteral("%1 in %2 (asked for at %3)")
                                   .arg(key.key(), code, key->join(QStringLiteral(", ")));
            }
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable("missing texts: " + missing.join(QStringLiteral("; "))));
    }
};

CORVALINTH_TEST_MAIN(TestTranslationKeys)
#include "tst_translationkeys.moc"
