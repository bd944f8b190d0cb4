// Every character of every language table is drawn by the application font
// (with the fallbacks the desktop's font configuration gives it), so no
// caption shows an empty box: the full-width colon of the captions, the
// full-width exclamation mark of the title bar, and the Chinese, Japanese,
// Korean, Arabic and Cyrillic texts. The font packages of scripts/packages.txt
// provide what the base system lacks.
#include "testmain.h"

#include "formwidgets/fontfamilyselectbutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

class TestTableFonts : public QObject
{
    Q_OBJECT

    static QFont applicationFont()
    {
        // As the program's start-up makes it.
        QFont font = QApplication::font();
        font.setFamily(FontFamilySelectButton::getDefaultFontFamilyName());
        font.setPixelSize(12);
        return font;
    }

private slots:
    void initTestCase() { FontFamilySelectButton::initExternalFont(); }

    // The twelve title fonts ship with the build and register under the
    // families they carry; the default one is the application font.
    void titleFontsShip()
    {
        QStringList registered;
        for (const auto &font : FontFamilySelectButton::registeredFonts())
            registered << font.second;
        QCOMPARE(registered, FontFamilySelectButton::builtInFontFamilies());
        QVERIFY(FontFamilySelectButton::getDefaultFontID() >= 0);
        QCOMPARE(QFontInfo(applicationFont()).family(), QStringLiteral("Open Sans"));
    }

    void everyCharacterHasAGlyph_data()
    {
        QTest::addColumn<QString>("table");
        const QDir folder(TestEnv::sourceDir() + QStringLiteral("/resources/JsonLanguage"));
        const QStringList tables = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(tables.size(), 11);
        for (const QString &table : tables)
            QTest::newRow(qPrintable(table)) << folder.filePath(table);
    }

    void everyCharacterHasAGlyph()
    {
        QFETCH(QString, table);
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QJsonParseError error;
        const QJsonObject texts = QJsonDocument::fromJson(bytes, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QVERIFY(!texts.isEmpty());

        QSet<char32_t> characters;
        for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
            for (const char32_t character : it.value().toString().toUcs4())
                characters.insert(character);
        }
        const QFontMetrics metrics(applicationFont());
        QStringList missing;
        for (const char32_t character : std::as_const(characters)) {
            const QChar::Category category = QChar::category(character);
            // Line breaks, spaces and direction marks are not drawn.
            if (category == QChar::Other_Control || category == QChar::Other_Format ||
                category == QChar::Separator_Space || category == QChar::Separator_Line ||
                category == QChar::Separator_Paragraph)
                continue;
            if (!metrics.inFontUcs4(character))
                missing << QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0'));
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 characters without a glyph in %2: %3")
                                .arg(missing.size())
                                .arg(applicationFont().family(), missing.mid(0, 40).join(' '))));
    }
};

CORVALINTH_TEST_MAIN(TestTableFonts)
#include "tst_tablefonts.moc"
