#include "testmain.h"
#include "utilities/utilities.h"

// Run once per system language (see CMakeLists.txt): the first use of the
// language index resolves it from the system's locale and stores it.
class TestSettingsLanguage : public QObject
{
    Q_OBJECT

private slots:
    void resolvedFromSystemLocale()
    {
        const QStringList expected = qEnvironmentVariable("CORVALINTH_EXPECT_LANGUAGE").split(':');
        QCOMPARE(expected.size(), 2);
        QFile::remove(Utilities::getCorvalinthConfigFilePath());

        QCOMPARE(Utilities::getLanguage(), expected.at(0).toInt());
        QCOMPARE(Utilities::getLanguageString(), expected.at(1));

        // Stored now: a later change of the system's language would not matter.
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        QCOMPARE(settings.value("CorvalinthLanguage/language").toInt(), expected.at(0).toInt());
    }
};

CORVALINTH_TEST_MAIN(TestSettingsLanguage)
#include "tst_settingslanguage.moc"
