/*
 * Checks the answers of ZRCoreConfiguration for the build's own edition, for a table of edition
 * codes, for an unknown code and for hand-made JSON files. Tests that ask about something other
 * than the build's own edition hold an EditionGuard while they call the getters. Tests with
 * malformed or changing content also go through useFile, which writes the JSON into a temporary
 * folder shared by the whole test object. thisBuild and concurrentReaders hold no guard and expect
 * gorlax, so they rely on no other edition or file being left in effect.
 */
#include "editionguard.h"
#include "testmain.h"
#include "utilities/resourcesfolder.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QImageReader>

// Qt Test runs the private slots in declared order, and fills the rows of a slot from the slot of
// the same name ending in _data. useFile is no slot, so it is not run as a test.
class TestZRCoreConfiguration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes a hand-made edition file and makes it the one in effect.
    void useFile(const QByteArray &json)
    {
        // The name is the same at each call, so a later call replaces the earlier file.
        // testFileIsReadAgain builds on this.
        const QString path = m_dir.filePath(QStringLiteral("edition.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        // Closing flushes the buffered bytes, so the whole text is on disk before the
        // configuration is pointed at it.
        file.close();
        ZRCoreConfiguration::setConfigurationFileForTesting(path);
    }

private slots:
    void thisBuild()
    {
        // Code and id differ: the full code selects the edition, while the resource folder and the
        // UUID use the shorter id.
        QCOMPARE(ZRCoreConfiguration::editionCode(), QStringLiteral("gorlax_Pivot_Reva"));
        QCOMPARE(ZRCoreConfiguration::getCoreConfigurationFilePath(),
                 QStringLiteral(":/CoreConfiguration/gorlax/ZRCoreConfiguration.json"));
        QCOMPARE(ZRCoreConfiguration::getSoftwareUUID(), QStringLiteral("gorlax"));
        QCOMPARE(ZRCoreConfiguration::getSupportDevice(), QStringList{QStringLiteral("Q3")});
        QCOMPARE(ZRCoreConfiguration::getSupportedDefaultDevice(), QStringLiteral("Q3"));
        QCOMPARE(ZRCoreConfiguration::getSplashDrawTextEnableFlags(), false);
        QVERIFY(ZRCoreConfiguration::getHiddenDevices().isEmpty());
        QCOMPARE(ZRCoreConfiguration::getSoftwareName(), QStringLiteral("gorlax Pivot Reva"));
        QCOMPARE(ZRCoreConfiguration::getStoreDiscoverCustomParameter(), QStringLiteral("gx_en"));
        // Only the start and the end are compared, so the host and folders in between may change
        // without touching this test.
        QVERIFY(ZRCoreConfiguration::getUpdateInformationUrl_Mac().startsWith(
            QStringLiteral("https://")));
        QVERIFY(ZRCoreConfiguration::getUpdateInformationUrl_Mac().endsWith(
            QStringLiteral("app-version-check-macOS.json")));
    }

    // Every edition file is present, names itself after its folder and gives
    // the values its brand needs.
    void editions_data()
    {
        // clang-format off
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<bool>("drawText");
        // A expects Windows, macOS and firmware addresses, lower-case a the same without firmware,
        // B text files without firmware, and C no address at all.
        QTest::addColumn<char>("updateKind");

        // Without a category the name is used for it. To set a later argument, the earlier ones
        // must be spelled out: the Quintaveld row passes nullptr to reach centre, so its category
        // stays "Quintaveld Streaming Reva" while the centre text is "QUINTAVELD".
        auto row = [](const char *code, const char *id, const char *name, QStringList devices,
                      const char *store, char kind, const char *category = nullptr,
                      const char *centre = "Loading", bool draw = true) {
            QTest::newRow(code) << QString::fromUtf8(code) << QString::fromUtf8(id)
                                << QString::fromUtf8(name) << devices << QString::fromUtf8(store)
                                << QString::fromUtf8(category ? category : name)
                                << QString::fromUtf8(centre) << draw << kind;
        };
        row("CORVALINTH", "Vostrel", "Corvalinth", {"Corvalinth K15S"}, "", 'A');
        row("CORVALINTH_KR", "Kolrad", "Corvalinth", {"W4"}, "kren", 'B');
        row("Pivot_Central", "Dromvale-Tindlemarsh", "Pivot Central", {"Tindlemarsh"}, "pcen", 'B');
        row("Pivot_Reva", "Dromvale-RQ017", "Pivot Reva", {"RQ017"}, "pcen", 'B');
        // The trademark sign is outside ASCII, so these literals must reach fromUtf8 as UTF-8
        // bytes.
        row("Umbral_Drift_Warden_Stream_Interface", "Dromvale-51903",
            "Umbral Drift\u2122 Warden Stream Interface", {QString::fromUtf8("Umbral Drift\u2122 51903")},
            "pcen", 'B');
        row("Quintaveld_Streaming_Reva", "Dromvale-Quintaveld", "Quintaveld Streaming Reva",
            {"QVLDKPRX"}, "pcen", 'B', nullptr, "QUINTAVELD");
        row("Wendik_Dock", "Wendik", "Wendik Dock", {"Wendik Dock"}, "", 'B');
        // The one row whose category differs from its name.
        row("Quvarent_Plomerine", "Quvarent", "Quvarent Plomerine", {"Plomerine"}, "", 'B', "Plomerine");
        row("Tarnwick_Dock", "Pemo", "Tarnwick Dock", {"Tarnwick"}, "", 'B');
        row("Keyline_Pro", "TRELM", "Keyline Pro", {"Keyline Pro"}, "", 'B');
        // The one row with two devices; the first, VOXIL VXK310E, must come back as the default.
        // The three VOXIL editions share one software name, so only code and id tell them apart.
        row("CORVALINTH_VOXIL", "VOXIL", "Corvalinth VOXIL", {"VOXIL VXK310E", "VOXIL VXK620"}, "VXEN", 'B');
        row("CORVALINTH_VOXIL_zh_CN", "VOXIL_zh_CN", "Corvalinth VOXIL", {"VOXIL VXK310"}, "VXEN", 'B');
        row("CORVALINTH_VOXIL_ru", "VOXIL_ru", "Corvalinth VOXIL", {"VOXIL VXK310R"}, "VXEN", 'B');
        row("Lanterquist_Link", "Lanterquist", "Lanterquist Link", {"Quill Reva One"}, "lq_en", 'A');
        // Same values as in thisBuild, and the one row with the splash text turned off. The
        // nullptr and "Loading" are there only to reach that last argument.
        row("gorlax_Pivot_Reva", "gorlax", "gorlax Pivot Reva", {"Q3"}, "gx_en", 'A', nullptr, "Loading", false);
        row("Frazel_Reva", "Frazel", "Frazel Reva", {"BENO"}, "", 'C');
        row("VELDRIN_REVA", "VELDRIN_REVA", "VELDRIN REVA", {"TR270"}, "", 'a');
        row("Balfrost_Relay_Station", "Balfrost", "Balfrost Relay Station", {"Relay Station BF-860"}, "", 'C');
        row("ORBEK_REVA", "Morvantic", "ORBEK REVA", {"ZM42"}, "", 'C');
        // clang-format on
    }

    void editions()
    {
        QFETCH(QString, code);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QStringList, devices);
        QFETCH(QString, store);
        QFETCH(QString, category);
        QFETCH(QString, centre);
        QFETCH(bool, drawText);
        QFETCH(char, updateKind);

        // Must exist before the first getter is called and live until the last, so it is a named
        // local for the whole function.
        EditionGuard guard(code);
        QCOMPARE(ZRCoreConfiguration::getCoreConfigurationFilePath(),
                 QStringLiteral(":/CoreConfiguration/%1/ZRCoreConfiguration.json").arg(id));
        QCOMPARE(ZRCoreConfiguration::getSoftwareUUID(), id);
        QCOMPARE(ZRCoreConfiguration::getSoftwareName(), name);
        QCOMPARE(ZRCoreConfiguration::getSupportDevice(), devices);
        // The default is the first listed device, so a row needs at least one: first() may not be
        // called on an empty list.
        QCOMPARE(ZRCoreConfiguration::getSupportedDefaultDevice(), devices.first());
        QCOMPARE(ZRCoreConfiguration::getStoreDiscoverCustomParameter(), store);
        QCOMPARE(ZRCoreConfiguration::getCategory(), category);
        QCOMPARE(ZRCoreConfiguration::getSplashCentreText(), centre);
        QCOMPARE(ZRCoreConfiguration::getSplashDrawTextEnableFlags(), drawText);
        // The image and icon paths are the same for each row; unlike the JSON path, they hold no
        // edition id.
        QCOMPARE(ZRCoreConfiguration::getSplashImage_Mac(),
                 QStringLiteral("../Resources/CoreConfiguration/splash.gif"));
        QCOMPARE(ZRCoreConfiguration::getSplashImage_Windows(),
                 QStringLiteral("./CoreConfiguration/splash.gif"));
        QCOMPARE(ZRCoreConfiguration::getSoftwareIcon(),
                 QStringLiteral("./CoreConfiguration/App-logo.png"));
        QCOMPARE(ZRCoreConfiguration::getSoftwareIcon_Windows(),
                 QStringLiteral("./CoreConfiguration/App-logo.ico"));
        QCOMPARE(ZRCoreConfiguration::getSoftwareIcon_Mac(),
                 QStringLiteral("./CoreConfiguration/App-logo.icns"));

        const QString win = ZRCoreConfiguration::getUpdateInformationUrl_Windows();
        const QString mac = ZRCoreConfiguration::getUpdateInformationUrl_Mac();
        const QString firmware = ZRCoreConfiguration::getFirmwareInformationUrl();
        // The addresses are printed on failure, since the pattern alone would not show what was
        // read. A row with a new letter needs its own case here.
        switch (updateKind) {
        case 'A':
        case 'a':
            QVERIFY2(win.startsWith(QStringLiteral("https://")) &&
                         win.endsWith(QStringLiteral("/app-version-check-Windows.json")),
                     qPrintable(win));
            QVERIFY2(mac.startsWith(QStringLiteral("https://")) &&
                         mac.endsWith(QStringLiteral("/app-version-check-macOS.json")),
                     qPrintable(mac));
            // QVERIFY2 expands to a single do-while statement, which is why the else can follow
            // without braces.
            if (updateKind == 'A')
                QVERIFY2(firmware.startsWith(QStringLiteral("https://")) &&
                             firmware.endsWith(QStringLiteral("/firmware-version-check.json")),
                         qPrintable(firmware));
            else
                QVERIFY(firmware.isEmpty());
            break;
        case 'B':
            // The marker and the ending are checked apart, so other text may stand between
            // "-Version_Windows" and ".txt".
            QVERIFY2(win.startsWith(QStringLiteral("https://")) &&
                         win.contains(QStringLiteral("-Version_Windows")) &&
                         win.endsWith(QStringLiteral(".txt")),
                     qPrintable(win));
            QVERIFY2(mac.startsWith(QStringLiteral("https://")) &&
                         mac.contains(QStringLiteral("-Version_Mac")) &&
                         mac.endsWith(QStringLiteral(".txt")),
                     qPrintable(mac));
            QVERIFY(firmware.isEmpty());
            break;
        case 'C':
            QVERIFY(win.isEmpty());
            QVERIFY(mac.isEmpty());
            QVERIFY(firmware.isEmpty());
            break;
        }
    }

    // The splash image and the icon the editions name are there and readable:
    // the splash relative to the executable's folder, the icon in the
    // Resources folder.
    void splashAndIconFilesExist()
    {
        // No guard is needed: editions expects the same paths for each row, so the files of the
        // build's own edition stand for the others.
        const QDir bin(QCoreApplication::applicationDirPath());
        const QString splash = bin.absoluteFilePath(ZRCoreConfiguration::getSplashImage_Mac());
        QImage splashImage(splash);
        QVERIFY2(!splashImage.isNull(), qPrintable(splash));
        // QImage would load other formats too, so the format is checked separately.
        QCOMPARE(QImageReader(splash).format(), QByteArray("gif"));

        const QString icon =
            QDir(ResourcesFolder::path()).absoluteFilePath(ZRCoreConfiguration::getSoftwareIcon());
        QVERIFY2(!QImage(icon).isNull(), qPrintable(icon));
    }

    void makerEditionAcceptsHiddenPads_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::newRow("listed") << QStringLiteral("Corvalinth K15S") << true;
        // One trailing blank is accepted but two are refused below, so names are not simply
        // trimmed before they are compared.
        QTest::newRow("hidden, trailing blank") << QStringLiteral("Corvalinth K15 ") << true;
        QTest::newRow("hidden") << QStringLiteral("Corvalinth K15") << true;
        QTest::newRow("hidden J07") << QStringLiteral("Corvalinth J07") << true;
        QTest::newRow("lower case") << QStringLiteral("corvalinth k15s") << false;
        QTest::newRow("two trailing blanks") << QStringLiteral("Corvalinth K15  ") << false;
        QTest::newRow("other brand") << QStringLiteral("Q3") << false;
        QTest::newRow("empty") << QString() << false;
        // clang-format on
    }

    void makerEditionAcceptsHiddenPads()
    {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        EditionGuard guard(QStringLiteral("CORVALINTH"));
        QCOMPARE(ZRCoreConfiguration::isSupportThisDevice(name), supported);
        // The hidden pads are accepted, never listed.
        QCOMPARE(ZRCoreConfiguration::getSupportDevice(),
                 QStringList{QStringLiteral("Corvalinth K15S")});
        // Adding or removing a hidden pad means changing this number too.
        QCOMPARE(ZRCoreConfiguration::getHiddenDevices().size(), 9);
    }

    // Both editions are named "Corvalinth", yet "Corvalinth K15" is accepted under CORVALINTH and
    // refused here: the edition decides, not the software name.
    void hiddenPadsOnlyInMakerEdition()
    {
        EditionGuard guard(QStringLiteral("CORVALINTH_KR"));
        QVERIFY(ZRCoreConfiguration::getHiddenDevices().isEmpty());
        QVERIFY(!ZRCoreConfiguration::isSupportThisDevice(QStringLiteral("Corvalinth K15")));
        QVERIFY(ZRCoreConfiguration::isSupportThisDevice(QStringLiteral("W4")));
    }

    void unknownEditionCode()
    {
        EditionGuard guard(QStringLiteral("gorlax_pivot_reva")); // codes are case-sensitive
        QVERIFY(ZRCoreConfiguration::getCoreConfigurationFilePath().isEmpty());
        // An ignoreMessage covers one message, must come before the call that logs it, and fails
        // the test if the message never arrives. So both device getters have to log exactly this
        // text.
        QTest::ignoreMessage(QtCriticalMsg, "Corvalinth core configuration file is not exists.");
        QVERIFY(ZRCoreConfiguration::getSupportDevice().isEmpty());
        QTest::ignoreMessage(QtCriticalMsg, "Corvalinth core configuration file is not exists.");
        QVERIFY(ZRCoreConfiguration::getSupportedDefaultDevice().isEmpty());
        QVERIFY(ZRCoreConfiguration::getSoftwareUUID().isEmpty());
        QVERIFY(ZRCoreConfiguration::getSoftwareName().isEmpty());
        // With no file to read, the flag falls back to true.
        QCOMPARE(ZRCoreConfiguration::getSplashDrawTextEnableFlags(), true);
    }

    // Hand-made files: how damaged or unusual content is read.
    void malformedFiles_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("drawText");

        // Entries that are not strings are skipped and the order is kept: seven entries leave A, B
        // and C.
        QTest::newRow("non-strings among devices")
            << QByteArray(R"({"SoftwareUUID":"X","Software":{"X":{"SupportDevices":["A",1,{"b":2},"B",null,true,"C"],"SoftwareName":"N"}}})")
            << "X" << QStringList{"A", "B", "C"} << "N" << true;
        // A bare string is not taken as a list of one. The missing flag reads as true.
        QTest::newRow("devices not an array")
            << QByteArray(R"({"SoftwareUUID":"X","Software":{"X":{"SupportDevices":"A"}}})")
            << "X" << QStringList() << QString() << true;
        // A flag that is present but not a boolean reads as false, unlike a missing one, which
        // reads as true.
        QTest::newRow("flag as text")
            << QByteArray(R"({"SoftwareUUID":"X","Software":{"X":{"SplashDrawTextEnableFlags":"true"}}})")
            << "X" << QStringList() << QString() << false;
        // The number 5 is not turned into the text "5"; the name stays empty.
        QTest::newRow("name of wrong type")
            << QByteArray(R"({"SoftwareUUID":"X","Software":{"X":{"SoftwareName":5,"SplashDrawTextEnableFlags":false}}})")
            << "X" << QStringList() << QString() << false;
        // The id is returned even though no entry matches it. Nothing is borrowed from X, so its
        // false flag does not count and the default true applies.
        QTest::newRow("id names no edition")
            << QByteArray(R"({"SoftwareUUID":"Y","Software":{"X":{"SupportDevices":["A"],"SoftwareName":"N","SplashDrawTextEnableFlags":false}}})")
            << "Y" << QStringList() << QString() << true;
        QTest::newRow("Software not an object")
            << QByteArray(R"({"SoftwareUUID":"X","Software":[1,2]})")
            << "X" << QStringList() << QString() << true;
        QTest::newRow("edition not an object")
            << QByteArray(R"({"SoftwareUUID":"X","Software":{"X":"text"}})")
            << "X" << QStringList() << QString() << true;
        // The number 7 is not converted to "7", so the entry with that key is not found either.
        QTest::newRow("id not a text")
            << QByteArray(R"({"SoftwareUUID":7,"Software":{"7":{"SupportDevices":["A"]}}})")
            << QString() << QStringList() << QString() << true;
        // clang-format on
    }

    void malformedFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, uuid);
        QFETCH(QStringList, devices);
        QFETCH(QString, name);
        QFETCH(bool, drawText);
        // Braces are needed: with round brackets this line would declare a function instead of
        // creating a guard.
        EditionGuard guard{QString()};
        useFile(json);
        QCOMPARE(ZRCoreConfiguration::getSoftwareUUID(), uuid);
        QCOMPARE(ZRCoreConfiguration::getSupportDevice(), devices);
        QCOMPARE(ZRCoreConfiguration::getSoftwareName(), name);
        QCOMPARE(ZRCoreConfiguration::getSplashDrawTextEnableFlags(), drawText);
    }

    void unparsableFileLogsParserError()
    {
        EditionGuard guard{QString()};
        // The text stops after a comma with the object still open, so parsing fails as a whole and
        // even the id already written is not returned.
        useFile("{\"SoftwareUUID\": \"X\",");
        // Any non-empty message will do, which keeps the test independent of the parser's wording.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(".+")));
        QVERIFY(ZRCoreConfiguration::getSupportDevice().isEmpty());
        QVERIFY(ZRCoreConfiguration::getSoftwareUUID().isEmpty());
        QCOMPARE(ZRCoreConfiguration::getSplashDrawTextEnableFlags(), true);
    }

    // A file changed while the program runs is read again (only compiled-in
    // files are kept after the first read).
    void testFileIsReadAgain()
    {
        // Both texts go to the same path and have the same length, differing in one letter, so
        // neither path nor size tells them apart.
        EditionGuard guard{QString()};
        useFile(R"({"SoftwareUUID":"X","Software":{"X":{"SupportDevices":["A"]}}})");
        QCOMPARE(ZRCoreConfiguration::getSupportDevice(), QStringList{"A"});
        useFile(R"({"SoftwareUUID":"X","Software":{"X":{"SupportDevices":["B"]}}})");
        QCOMPARE(ZRCoreConfiguration::getSupportDevice(), QStringList{"B"});
    }

    // Answers stay the same across threads (the parsed file is shared).
    void concurrentReaders()
    {
        QList<QThread *> threads;
        // The workers only count mismatches; the test macros stay in the test's own thread. The
        // counter is captured by reference, so the threads must end before this function returns.
        QAtomicInt wrong;
        for (int i = 0; i < 4; ++i) {
            threads.append(QThread::create([&wrong] {
                for (int n = 0; n < 200; ++n) {
                    // A round adds at most one, so four threads of 200 rounds could count up to
                    // 800.
                    if (ZRCoreConfiguration::getSoftwareUUID() != QLatin1String("gorlax") ||
                        !ZRCoreConfiguration::isSupportThisDevice(QStringLiteral("Q3")))
                        wrong.ref();
                }
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // A QThread must not be destroyed while it runs, so the delete comes after a
            // successful wait, which gives up after 30 seconds.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        // A relaxed load is enough, because the waits above have already ordered the workers'
        // writes before it.
        QCOMPARE(wrong.loadRelaxed(), 0);
    }
};

// A Q_OBJECT class declared in a .cpp file needs its moc output included in that file, after the
// class.
CORVALINTH_TEST_MAIN(TestZRCoreConfiguration)
#include "tst_zrcoreconfiguration.moc"
