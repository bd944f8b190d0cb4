/*
 * Checks the pad catalogue through its lookups between model id, display name, grid and USB ids,
 * and how the edition in force changes their answers. A test that needs a certain edition puts an
 * EditionGuard on its stack before the first lookup; the destructor resets the edition even when a
 * failed check returns early. Each _data function fills the rows for the test function it is named
 * after, and the catalogue rows also drive the notice for unserved pads. Tests without a guard run
 * in the build's own edition, so their expectations have to hold in whichever that is.
 */
#include "editionguard.h"
#include "testmain.h"
#include "utilities/devicecatalogue.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QJsonObject>
#include <QRegularExpression>

class TestDeviceCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row as well as after each plain test function, so a device
    // saved by one test does not reach the next. A file that does not exist just makes remove()
    // return false.
    void cleanup() { QFile::remove(Utilities::getCorvalinthConfigFilePath()); }

    // The whole catalogue in the maker's edition (which accepts every maker
    // pad and chooses none of the edition-dependent names): name, grid and
    // the way back from the name.
    void catalogue_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QSize>("grid");
        // The last two columns say whether the model belongs in the brightness list and in the
        // version list.
        QTest::addColumn<bool>("brightness");
        QTest::addColumn<bool>("version");

        // The model id doubles as the row's tag, so a failure report names the pad.
        auto row = [](const char *model, const char *name, int vid, int pid, QSize grid,
                      bool brightness, bool version) {
            QTest::newRow(model) << QString::fromUtf8(model) << QString::fromUtf8(name) << vid << pid
                                 << grid << brightness << version;
        };
        // This row and the next share one USB pair, so a lookup by pair has to choose between two
        // models, while a lookup by model id stays exact.
        row("Corvalinth[K15]", "Corvalinth K15", 0x0483, 0x5750, {5, 3}, false, false);
        row("DV-B7701", "DV-B7701", 0x0483, 0x5750, {5, 3}, false, false);
        // The blank at the end belongs to the name: it is all that tells this pad from "Corvalinth
        // K15" when a name is turned back into a model.
        row("Corvalinth[K15V2]", "Corvalinth K15 ", 0x5500, 0x1001, {5, 3}, true, true);
        row("QuillRevaOne", "Quill Reva One", 0x0100, 0x1000, {5, 3}, true, true);
        row("Q3", "Q3", 0x3142, 0x0007, {5, 3}, true, true);
        row("ZM42", "ZM42", 0x0500, 0x1000, {5, 3}, true, true);
        // The second shared pair: 5548:6670 belongs to this model and to DV-B7703A.
        row("Corvalinth[K15S]", "Corvalinth K15S", 0x5548, 0x6670, {6, 3}, true, true);
        row("DV-B7703A", "QVLDKPRX", 0x5548, 0x6670, {6, 3}, true, true);
        row("VXK310", "VOXIL VXK310", 0x5548, 0x6674, {6, 3}, true, true);
        row("VXK310E", "VOXIL VXK310E", 0x0300, 0x1010, {6, 3}, true, true);
        row("VXK310R", "VOXIL VXK310R", 0x0300, 0x1020, {6, 3}, true, true);
        row("TR270", "TR270", 0x0400, 0x1000, {6, 3}, true, true);
        row("Corvalinth[K15M]", "Corvalinth K15M", 0x5548, 0x6671, {6, 3}, true, true);
        row("Corvalinth[K17]", "Corvalinth K17", 0x0483, 0x5751, {5, 3}, false, false);
        // A pad in the catalogue without a grid: its size is the invalid QSize(-1, -1).
        row("Corvalinth[K18]", "Corvalinth K18", 0x33C3, 0x6780, {-1, -1}, false, false);
        // Width counts columns and height counts rows, so {3, 5} is an upright pad of 3 columns
        // and 5 rows.
        row("Corvalinth[K19]", "Corvalinth K19", 0x5548, 0x6668, {3, 5}, false, true);
        row("VXK620", "VOXIL VXK620", 0x5548, 0x6672, {3, 5}, false, true);
        row("BENO", "BENO", 0x5548, 0x6673, {5, 3}, true, true);
        row("Corvalinth[K19A]", "Corvalinth K19A", 0x5548, 0x6669, {3, 2}, false, false);
        row("Corvalinth[J05]", "Corvalinth J05", 0x5548, 0x6667, {4, 3}, false, true);
        row("Corvalinth[J07]", "Corvalinth J07", 0x5548, 0x6665, {4, 3}, false, true);
        row("W4", "W4", 0x5548, 0x6666, {4, 3}, false, true);
        // clang-format on
    }

    void catalogue()
    {
        QFETCH(QString, model);
        QFETCH(QString, name);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QSize, grid);
        QFETCH(bool, brightness);
        QFETCH(bool, version);
        EditionGuard guard(QStringLiteral("CORVALINTH"));

        // This asks for membership in the catalogue, not for service by the edition: Q3 passes
        // here, although its USB pair gets an unserved notice in the same edition further down.
        QVERIFY(Utilities::isSoftwareSupportDevice(model));
        QCOMPARE(Utilities::getDeviceInfoName(model), name);
        QCOMPARE(Utilities::getDeviceByDeviceInfoName(name), model);
        QCOMPARE(Utilities::getDeviceInfoSize(model), grid);

        const QJsonObject info = Utilities::getDeviceInfo(model);
        QCOMPARE(info.value("name").toString(), name);
        // The default of -1 tells a missing or non-numeric value from a real 0.
        QCOMPARE(info.value("type").toInt(-1), 0);
        const QJsonObject size = info.value("size").toObject();
        // The JSON form has no negative sizes: K18's grid of -1 by -1 is expected as 0 columns and
        // 0 rows, while K19 keeps 3 and 5.
        QCOMPARE(size.value("columns").toInt(-1), qMax(grid.width(), 0));
        QCOMPARE(size.value("rows").toInt(-1), qMax(grid.height(), 0));
        // QJsonObject returns its keys sorted, hence the alphabetical list; an additional key
        // would fail the comparison too.
        QCOMPARE(info.keys(), (QStringList{"name", "size", "type"}));

        QCOMPARE(Utilities::getSupportAdjustBrightnessDevices().contains(model), brightness);
        QCOMPARE(Utilities::getSupportGetDeviceVersionDevices().contains(model), version);
        QVERIFY(Utilities::getAllDevices().contains(model));

        // Starting at -1, which no row uses, exposes a lookup that reports success without filling
        // its outputs.
        int catalogueVid = -1;
        int cataloguePid = -1;
        QVERIFY(Utilities::getDeviceVidPid(model, &catalogueVid, &cataloguePid));
        QCOMPARE(catalogueVid, vid);
        QCOMPARE(cataloguePid, pid);
        // A pair can stand for two models, so the test asks for membership: 0483:5750 has to list
        // both Corvalinth[K15] and DV-B7701.
        QVERIFY(Utilities::getDevicesWithVidPid(vid, pid).contains(model));
    }

    // Comparing whole lists pins the order as well as the content. It differs from the row order
    // above: BENO comes before Corvalinth[K15M] here.
    void capabilityListsInOrder()
    {
        const QStringList brightness{
            "Corvalinth[K15V2]", "QuillRevaOne", "Q3",     "ZM42",
            "Corvalinth[K15S]",  "DV-B7703A",    "VXK310", "VXK310E",
            "VXK310R",           "TR270",        "BENO",   "Corvalinth[K15M]"};
        QCOMPARE(Utilities::getSupportAdjustBrightnessDevices(), brightness);
        // Pads that report a version but have no adjustable brightness. The version list is the 12
        // brightness pads followed by these 5, so 17 in all.
        const QStringList versionOnly{"Corvalinth[K19]", "VXK620", "Corvalinth[J05]",
                                      "Corvalinth[J07]", "W4"};
        QCOMPARE(Utilities::getSupportGetDeviceVersionDevices(), brightness + versionOnly);
        // The 17 pads above plus the 5 with neither ability: K15, DV-B7701, K17, K18 and K19A.
        QCOMPARE(Utilities::getAllDevices().size(), 22);
    }

    // A USB id pair names a model only when the edition supports it; two pairs
    // are shared by two models each.
    void vidPid_data()
    {
        // clang-format off
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("model");

        // Who owns 0483:5750 in each edition: three resolve it to DV-B7701, six to
        // Corvalinth[K15], and gorlax_Pivot_Reva to neither.
        const QList<QPair<const char *, const char *>> k15Pair = {
            {"Pivot_Central", "DV-B7701"},
            {"Pivot_Reva", "DV-B7701"},
            {"Umbral_Drift_Warden_Stream_Interface", "DV-B7701"},
            {"Wendik_Dock", "Corvalinth[K15]"},
            {"Quvarent_Plomerine", "Corvalinth[K15]"},
            {"Tarnwick_Dock", "Corvalinth[K15]"},
            {"Keyline_Pro", "Corvalinth[K15]"},
            {"Balfrost_Relay_Station", "Corvalinth[K15]"},
            {"CORVALINTH", "Corvalinth[K15]"},
            {"gorlax_Pivot_Reva", "UnknownDevice"},
        };
        // addRow() formats the tag like printf, giving for example "0483:5750 Pivot_Central".
        for (const auto &entry : k15Pair)
            QTest::addRow("0483:5750 %s", entry.first)
                << QString::fromLatin1(entry.first) << 0x0483 << 0x5750 << QString::fromLatin1(entry.second);

        // One pair with three outcomes: DV-B7703A, Corvalinth[K15S] or "UnknownDevice", decided by
        // the edition alone.
        QTest::newRow("5548:6670 Quintaveld") << "Quintaveld_Streaming_Reva" << 0x5548 << 0x6670 << "DV-B7703A";
        QTest::newRow("5548:6670 maker") << "CORVALINTH" << 0x5548 << 0x6670 << "Corvalinth[K15S]";
        QTest::newRow("5548:6670 gorlax") << "gorlax_Pivot_Reva" << 0x5548 << 0x6670 << "UnknownDevice";
        QTest::newRow("Q3 in gorlax") << "gorlax_Pivot_Reva" << 0x3142 << 0x0007 << "Q3";
        // Together with the next row this shows that the edition filters by model: CORVALINTH_KR
        // turns Q3 away but accepts W4.
        QTest::newRow("Q3 in Kolrad") << "CORVALINTH_KR" << 0x3142 << 0x0007 << "UnknownDevice";
        QTest::newRow("W4 in Kolrad") << "CORVALINTH_KR" << 0x5548 << 0x6666 << "W4";
        QTest::newRow("hidden K17 in maker") << "CORVALINTH" << 0x0483 << 0x5751 << "Corvalinth[K17]";
        QTest::newRow("K15V2 in maker") << "CORVALINTH" << 0x5500 << 0x1001 << "Corvalinth[K15V2]";
        QTest::newRow("VXK620 in VOXIL") << "CORVALINTH_VOXIL" << 0x5548 << 0x6672 << "VXK620";
        QTest::newRow("VXK310 not in VOXIL") << "CORVALINTH_VOXIL" << 0x5548 << 0x6674 << "UnknownDevice";
        QTest::newRow("pair outside") << "CORVALINTH" << 0x1234 << 0x5678 << "UnknownDevice";
        // These are Q3's two ids in reverse, in an edition that does serve Q3, so the row fails if
        // the lookup ignores which number is the vendor.
        QTest::newRow("vid and pid swapped") << "gorlax_Pivot_Reva" << 0x0007 << 0x3142 << "UnknownDevice";
        // clang-format on
    }

    void vidPid()
    {
        QFETCH(QString, edition);
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, model);
        EditionGuard guard(edition);
        QCOMPARE(Utilities::getDeviceByVidPid(vid, pid, QStringLiteral("serial")), model);
    }

    // A pad this build does not serve is named with the editions that do;
    // following the notice (that edition) makes the pad known.
    void unservedPadNotice_data() { catalogue_data(); }

    // Takes three of the seven catalogue columns and runs all 22 pads against an edition that
    // serves just one of them.
    void unservedPadNotice()
    {
        QFETCH(QString, model);
        QFETCH(int, vid);
        QFETCH(int, pid);
        EditionGuard guard(QStringLiteral("gorlax_Pivot_Reva"));
        const QString notice = DeviceCatalogue::unservedPadNotice(vid, pid);
        // The edition serves Q3, so there is nothing to tell and the notice is empty.
        if (model == QLatin1String("Q3")) {
            QCOMPARE(notice, QString());
            return;
        }
        // Both ids are printed as four lower-case hex digits with leading zeros: 0x0483 and 0x5750
        // become "USB 0483:5750", and 0x33C3 becomes "33c3".
        QVERIFY2(notice.contains(QStringLiteral("USB %1:%2")
                                     .arg(vid, 4, 16, QLatin1Char('0'))
                                     .arg(pid, 4, 16, QLatin1Char('0'))),
                 qPrintable(notice));
        // For a shared pair the notice has to name both models, because the rows of both pass the
        // same two ids.
        QVERIFY2(notice.contains(model), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("this edition (gorlax_Pivot_Reva)")),
                 qPrintable(notice));
        // Captures the edition code from the command in the notice, up to the blank before "bash".
        // When several editions are offered, match() takes the first.
        const QRegularExpression run(QStringLiteral("CORVALINTH_EDITION=(\\S+) bash"));
        const QRegularExpressionMatch match = run.match(notice);
        QVERIFY2(match.hasMatch(), qPrintable(notice));
        // Replaces the edition set by the outer guard. Both destructors reset to the build's
        // edition rather than to the previous one, so nothing after this scope may count on
        // gorlax_Pivot_Reva.
        EditionGuard other(match.captured(1));
        // Any known model will do. With a shared pair the suggested edition may resolve to the
        // other model: Corvalinth[K15] and DV-B7701 lead to the same notice, but an edition picks
        // one of them.
        QVERIFY2(Utilities::getDeviceByVidPid(vid, pid, QString()) !=
                     QLatin1String("UnknownDevice"),
                 qPrintable(notice));
    }

    // An empty notice has two causes, a pair outside the catalogue and a pad that is already
    // served. The last check turns the second case round: in the maker's edition the same Q3 pair
    // points back to gorlax_Pivot_Reva.
    void unservedPadNoticeOnlyForTheCatalogue()
    {
        EditionGuard guard(QStringLiteral("gorlax_Pivot_Reva"));
        QCOMPARE(DeviceCatalogue::unservedPadNotice(0x1234, 0x5678), QString());
        QCOMPARE(DeviceCatalogue::unservedPadNotice(0x3142, 0x0007), QString());
        EditionGuard maker(QStringLiteral("CORVALINTH"));
        QVERIFY(DeviceCatalogue::unservedPadNotice(0x3142, 0x0007)
                    .contains(QStringLiteral("CORVALINTH_EDITION=gorlax_Pivot_Reva bash")));
    }

    // The two models whose names the edition chooses.
    void editionNames_data()
    {
        // clang-format off
        QTest::addColumn<QString>("edition");
        QTest::addColumn<QString>("k15");
        QTest::addColumn<QString>("b7701");
        // The plain names of both models. Each row below changes one of them, and it is the model
        // that 0483:5750 resolves to in that edition, as in vidPid_data().
        QTest::newRow("gorlax") << "gorlax_Pivot_Reva" << "Corvalinth K15" << "DV-B7701";
        QTest::newRow("Wendik") << "Wendik_Dock" << "Wendik Dock" << "DV-B7701";
        QTest::newRow("Quvarent") << "Quvarent_Plomerine" << "Plomerine" << "DV-B7701";
        QTest::newRow("Pemo") << "Tarnwick_Dock" << "Tarnwick" << "DV-B7701";
        QTest::newRow("TRELM") << "Keyline_Pro" << "Keyline Pro" << "DV-B7701";
        QTest::newRow("Balfrost") << "Balfrost_Relay_Station" << "Relay Station BF-860" << "DV-B7701";
        QTest::newRow("Tindlemarsh") << "Pivot_Central" << "Corvalinth K15" << "Tindlemarsh";
        QTest::newRow("RQ017") << "Pivot_Reva" << "Corvalinth K15" << "RQ017";
        QTest::newRow("51903") << "Umbral_Drift_Warden_Stream_Interface" << "Corvalinth K15"
                               << QString::fromUtf8("Umbral Drift\u2122 51903");
        // clang-format on
    }

    void editionNames()
    {
        QFETCH(QString, edition);
        QFETCH(QString, k15);
        QFETCH(QString, b7701);
        EditionGuard guard(edition);
        QCOMPARE(Utilities::getDeviceInfoName("Corvalinth[K15]"), k15);
        // The name is also read through the JSON form, so the two ways to ask for it cannot drift
        // apart.
        QCOMPARE(Utilities::getDeviceInfo("Corvalinth[K15]").value("name").toString(), k15);
        QCOMPARE(Utilities::getDeviceInfoName("DV-B7701"), b7701);
        // Every name maps back whatever the edition.
        QCOMPARE(Utilities::getDeviceByDeviceInfoName(k15), QStringLiteral("Corvalinth[K15]"));
        QCOMPARE(Utilities::getDeviceByDeviceInfoName(b7701), QStringLiteral("DV-B7701"));
    }

    void namesBackToModels_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("model");
        QTest::newRow("K15") << "Corvalinth K15" << "Corvalinth[K15]";
        // Names are compared exactly, without trimming: no blank gives K15, one blank gives K15V2,
        // and two blanks give no model.
        QTest::newRow("K15 trailing blank") << "Corvalinth K15 " << "Corvalinth[K15V2]";
        QTest::newRow("two trailing blanks") << "Corvalinth K15  " << "";
        QTest::newRow("Wendik") << "Wendik Dock" << "Corvalinth[K15]";
        QTest::newRow("Relay") << "Relay Station BF-860" << "Corvalinth[K15]";
        QTest::newRow("51903") << QString::fromUtf8("Umbral Drift\u2122 51903") << "DV-B7701";
        // Dropping the trademark sign is enough to lose the match.
        QTest::newRow("51903 without sign") << "Umbral Drift 51903" << "";
        QTest::newRow("QVLDKPRX") << "QVLDKPRX" << "DV-B7703A";
        QTest::newRow("lower case") << "corvalinth k15" << "";
        QTest::newRow("model id is no name") << "Corvalinth[K15S]" << "";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }

    // There is no EditionGuard here: names that belong to particular editions, such as "Wendik
    // Dock", have to map back in the build's own edition too.
    void namesBackToModels()
    {
        QFETCH(QString, name);
        QFETCH(QString, model);
        // A name without a match gives an empty string, unlike the lookup by USB ids, which
        // answers "UnknownDevice".
        QCOMPARE(Utilities::getDeviceByDeviceInfoName(name), model);
    }

    void outsideTheCatalogue_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        // This is what the lookup by USB ids returns when nothing matches, so callers can pass it
        // on and get empty answers.
        QTest::newRow("UnknownDevice") << "UnknownDevice";
        QTest::newRow("lower case id") << "q3";
        QTest::newRow("display name") << "Corvalinth K15S";
        QTest::newRow("blank") << " ";
        // clang-format on
    }

    void outsideTheCatalogue()
    {
        QFETCH(QString, text);
        QVERIFY(!Utilities::isSoftwareSupportDevice(text));
        QVERIFY(Utilities::getDeviceInfoName(text).isEmpty());
        QVERIFY(Utilities::getDeviceInfo(text).isEmpty());
        // K18 has the same invalid size inside the catalogue, so the grid alone cannot show that a
        // model is unknown; isSoftwareSupportDevice() can.
        QCOMPARE(Utilities::getDeviceInfoSize(text), QSize(-1, -1));
    }

    // An empty model stands for the saved current device.
    void emptyModelMeansCurrentDevice()
    {
        // The checks up to saveCurrentDevice() need a state with no saved device, which cleanup()
        // after the earlier tests provides; they have to stay ahead of the save.
        QVERIFY(!Utilities::isSoftwareSupportDevice(QString()));
        // Nothing saved: "UnknownDevice", outside the catalogue.
        QVERIFY(Utilities::getDeviceInfoName(QString()).isEmpty());
        QVERIFY(Utilities::getDeviceInfo(QString()).isEmpty());

        // K19's 3 by 5 grid differs from the invalid size of an unknown model, so the checks below
        // show that the saved pad was really used.
        Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K19]"));
        QCOMPARE(Utilities::getDeviceInfoName(QString()), QStringLiteral("Corvalinth K19"));
        QCOMPARE(Utilities::getDeviceInfoSize(QString()), QSize(3, 5));
        QCOMPARE(Utilities::getDeviceInfo(QString()), Utilities::getDeviceInfo("Corvalinth[K19]"));
    }
};

// Expands to main(), which isolates HOME before the application object is built. The .moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
CORVALINTH_TEST_MAIN(TestDeviceCatalogue)
#include "tst_devicecatalogue.moc"
