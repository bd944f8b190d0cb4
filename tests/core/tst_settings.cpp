/*
 * Checks the settings that Utilities stores in one INI file: defaults, round trips, groups per
 * device model, and the language index. The tests go through the setters and getters and then look
 * at the same file from outside, as plain text or with a QSettings of their own, so the names of
 * sections and keys are fixed as well as the values. The file is the state the slots share; init
 * removes it before every slot and every table row, and the tests rely on that when they count
 * sections or expect defaults.
 */
#include "editionguard.h"
#include "testmain.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <functional>

namespace {

// Reads the settings file as plain INI text: section -> key -> raw value.
QHash<QString, QHash<QString, QString>> readIni()
{
    // An absent file gives the same empty result as one without keys, which lets a test check that
    // nothing was stored. The text is split by hand, not read with QSettings, so that escaping
    // stays visible.
    QHash<QString, QHash<QString, QString>> sections;
    QFile file(Utilities::getCorvalinthConfigFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QString section;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Drops the two brackets: "[RotationAngle]" has 15 characters, and 13 from position 1
            // on give "RotationAngle".
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // The first "=" separates key and value, so a value may contain more of them. Lines
        // without one, or with nothing before it, are passed over.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            sections[section].insert(line.left(eq), line.mid(eq + 1));
    }
    return sections;
}

using Check = std::function<void()>;

} // namespace

// Lets QTest keep the functions in table columns. It specialises a template of Qt, so it must
// stand outside the unnamed namespace and before the first use in a column.
Q_DECLARE_METATYPE(Check)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and again before each row of a table, but not
    // before the _data slots.
    void init() { QFile::remove(Utilities::getCorvalinthConfigFilePath()); }

    void fileLocation()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(Utilities::getCorvalinthConfigFilePath(), data + "/config/CorvalinthConfig.plist");
        // init deletes the file at this path, so it has to lie below the test's home and not among
        // a user's real settings.
        QVERIFY(Utilities::getCorvalinthConfigFilePath().startsWith(TestEnv::homePath()));
    }

    // getLanguage is left out here on purpose of the last check: it stores the index it resolves,
    // as languageResolvedOnce shows, and would create the file.
    void freshFileDefaults()
    {
        QCOMPARE(Utilities::getCurrentDevice(), QStringLiteral("UnknownDevice"));
        // The same number that the row "screen off follow system" stores, so a file without the
        // entry means the same as that choice.
        QCOMPARE(Utilities::getScreenOffTime(), qint64(-10087));
        QCOMPARE(Utilities::getRotationAngle(), 0);
        QCOMPARE(Utilities::useLargeIcon(), false);
        QCOMPARE(Utilities::getShowQueryExitApplicationDialogFlag(), true);
        QCOMPARE(Utilities::getShowQueryReplaceActionDialogFlag(), true);
        QCOMPARE(Utilities::getShowQueryDeleteActionDialogFlag(), true);
        QCOMPARE(Utilities::isResetData(), false);
        QCOMPARE(Utilities::isCopyDefaultProfile(), false);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("Q3")), 25);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("UnknownDevice")), 25);
        QString name = QStringLiteral("keep"), path = QStringLiteral("keep");
        // A known model with nothing stored still counts as success, and both texts are
        // overwritten with empty ones. For an unknown model they stay as they were, see
        // deviceConfigWithoutGroup.
        QVERIFY(Utilities::getDeviceConfig(QStringLiteral("Q3"), name, path));
        QCOMPARE(name, QString(""));
        QCOMPARE(path, QString(""));
        // Reading creates no file.
        QVERIFY(!QFile::exists(Utilities::getCorvalinthConfigFilePath()));
    }

    void brightnessDefaultFollowsEdition_data()
    {
        // clang-format off
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("brightness");
        // Of the editions listed this one alone starts at 50; the names that share its beginning
        // must not be taken for it.
        QTest::newRow("VOXIL_ru") << "CORVALINTH_VOXIL_ru" << 50;
        QTest::newRow("VOXIL") << "CORVALINTH_VOXIL" << 25;
        QTest::newRow("VOXIL_zh_CN") << "CORVALINTH_VOXIL_zh_CN" << 25;
        QTest::newRow("maker") << "CORVALINTH" << 25;
        // clang-format on
    }

    void brightnessDefaultFollowsEdition()
    {
        QFETCH(QString, edition);
        QFETCH(int, brightness);
        // The guard lives until the end of the slot, so the default and the saved value are read
        // under the same edition. The saved 80 must win over either default.
        EditionGuard guard(edition);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("VXK310R")), brightness);
        Utilities::saveDeviceBrightness(QStringLiteral("VXK310R"), 80);
        QCOMPARE(Utilities::getDeviceBrightness(QStringLiteral("VXK310R")), 80);
    }

    // Each setting: write through its function, read through its getter and
    // find it under its section and key in the INI text.
    void roundTrip_data()
    {
        // clang-format off
        QTest::addColumn<Check>("write");
        // The checks are stored as functions because the setters and getters have different types;
        // the table is built first, and they run later, inside the row they belong to.
        QTest::addColumn<Check>("read");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("raw");

        QTest::newRow("reset data") << Check([] { Utilities::updateResetDataState(true); })
                                    << Check([] { QCOMPARE(Utilities::isResetData(), true); })
                                    << "ResetDataState" << "resetData" << "true";
        // False is the default as well, so the getter alone would prove nothing. The text in the
        // file shows that it was really written.
        QTest::newRow("reset data off") << Check([] { Utilities::updateResetDataState(false); })
                                        << Check([] { QCOMPARE(Utilities::isResetData(), false); })
                                        << "ResetDataState" << "resetData" << "false";
        QTest::newRow("copy state") << Check([] { Utilities::alreadyCopyDefaultProfile(); })
                                    << Check([] { QCOMPARE(Utilities::isCopyDefaultProfile(), true); })
                                    << "DefaultProfileCopyState" << "copyState" << "true";
        // The default is true, so this row and the next two write false to tell a stored value
        // from a missing one.
        QTest::newRow("ask exit") << Check([] { Utilities::setShowQueryExitApplicationDialogFlag(false); })
                                  << Check([] { QCOMPARE(Utilities::getShowQueryExitApplicationDialogFlag(), false); })
                                  << "ShowQueryDialog" << "queryExitApplication" << "false";
        QTest::newRow("ask replace") << Check([] { Utilities::setShowQueryReplaceActionDialogFlag(false); })
                                     << Check([] { QCOMPARE(Utilities::getShowQueryReplaceActionDialogFlag(), false); })
                                     << "ShowQueryDialog" << "queryReplaceAction" << "false";
        QTest::newRow("ask delete") << Check([] { Utilities::setShowQueryDeleteActionDialogFlag(false); })
                                    << Check([] { QCOMPARE(Utilities::getShowQueryDeleteActionDialogFlag(), false); })
                                    << "ShowQueryDialog" << "queryDeleteAction" << "false";
        QTest::newRow("current device") << Check([] { Utilities::saveCurrentDevice("Corvalinth[K15S]"); })
                                        << Check([] { QCOMPARE(Utilities::getCurrentDevice(), QStringLiteral("Corvalinth[K15S]")); })
                                        << "CorvalinthCurrentDevice" << "Device" << "Corvalinth[K15S]";
        QTest::newRow("rotation") << Check([] { Utilities::saveRotationAngle(270); })
                                  << Check([] { QCOMPARE(Utilities::getRotationAngle(), 270); })
                                  << "RotationAngle" << "angle" << "270";
        // The time is in milliseconds: 2 x 60 x 60 x 1000 = 7200000.
        QTest::newRow("screen off 2 h") << Check([] { Utilities::saveScreenOffTime(7200000); })
                                        << Check([] { QCOMPARE(Utilities::getScreenOffTime(), qint64(7200000)); })
                                        << "ScreenOffTime" << "time" << "7200000";
        // Zero is a choice of its own and must not be taken for a missing entry, which would read
        // as -10087.
        QTest::newRow("screen off never") << Check([] { Utilities::saveScreenOffTime(0); })
                                          << Check([] { QCOMPARE(Utilities::getScreenOffTime(), qint64(0)); })
                                          << "ScreenOffTime" << "time" << "0";
        QTest::newRow("screen off follow system") << Check([] { Utilities::saveScreenOffTime(-10087); })
                                                  << Check([] { QCOMPARE(Utilities::getScreenOffTime(), qint64(-10087)); })
                                                  << "ScreenOffTime" << "time" << "-10087";
        // Cut to 32 bits, 5000000000 would come back as 705032704, so both the setter and the
        // getter have to keep 64 bits.
        QTest::newRow("screen off beyond 32 bits") << Check([] { Utilities::saveScreenOffTime(Q_INT64_C(5000000000)); })
                                                   << Check([] { QCOMPARE(Utilities::getScreenOffTime(), Q_INT64_C(5000000000)); })
                                                   << "ScreenOffTime" << "time" << "5000000000";
        QTest::newRow("large icon") << Check([] { Utilities::saveUseLargeIconFlags(true); })
                                    << Check([] { QCOMPARE(Utilities::useLargeIcon(), true); })
                                    << "CorvalinthIconMode" << "LargeIcon" << "true";
        QTest::newRow("language") << Check([] { Utilities::saveLanguage(5); })
                                  << Check([] { QCOMPARE(Utilities::getLanguage(), 5); })
                                  << "CorvalinthLanguage" << "language" << "5";
        // A brightness of 0 must be told from no entry, which reads as 25. The second model shows
        // that the value is stored per model. The key column stays empty because QSettings escapes
        // the brackets in a key.
        QTest::newRow("brightness of a bracketed model")
            << Check([] { Utilities::saveDeviceBrightness("Corvalinth[K15]", 0); })
            << Check([] {
                   QCOMPARE(Utilities::getDeviceBrightness("Corvalinth[K15]"), 0);
                   QCOMPARE(Utilities::getDeviceBrightness("Corvalinth[K15S]"), 25);
               })
            << "DeviceBrightness" << "" << "0";
        QTest::newRow("brightness of UnknownDevice")
            << Check([] { Utilities::saveDeviceBrightness("UnknownDevice", 100); })
            << Check([] { QCOMPARE(Utilities::getDeviceBrightness("UnknownDevice"), 100); })
            << "DeviceBrightness" << "UnknownDevice" << "100";
        // The file holds the folder as it was given, and the getter appends the slash, so the raw
        // text and the value read differ by that one character.
        QTest::newRow("open folder") << Check([] { Utilities::saveOpenFilePath("/tmp/pictures"); })
                                     << Check([] { QCOMPARE(Utilities::getOpenFilePath(), QStringLiteral("/tmp/pictures/")); })
                                     << "OpenFilePath" << "filePath" << "/tmp/pictures";
        QTest::newRow("save folder") << Check([] { Utilities::saveSaveFilePath("/tmp/out"); })
                                     << Check([] { QCOMPARE(Utilities::getSaveFilePath(), QStringLiteral("/tmp/out/")); })
                                     << "SaveFilePath" << "filePath" << "/tmp/out";
        QTest::newRow("audio folder") << Check([] { Utilities::saveSelectAudioFilePath("/tmp/sounds"); })
                                      << Check([] { QCOMPARE(Utilities::getSelectAudioFilePath(), QStringLiteral("/tmp/sounds/")); })
                                      << "SelectAudioFilePath" << "filePath" << "/tmp/sounds";
        // clang-format on
    }

    void roundTrip()
    {
        QFETCH(Check, write);
        QFETCH(Check, read);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, raw);

        write();
        read();
        // A failed QCOMPARE inside the function leaves that function and not this slot, so the
        // failure has to be asked for here.
        if (QTest::currentTestFailed())
            return;
        // The text is read straight after the setter, so the setter must have brought the value to
        // disk by the time it returns.
        const auto ini = readIni();
        QVERIFY2(ini.contains(section), qPrintable(section));
        if (key.isEmpty()) {
            // A key with characters outside INI names is escaped: check the value only.
            QCOMPARE(ini.value(section).size(), 1);
            QCOMPARE(ini.value(section).begin().value(), raw);
        } else {
            QCOMPARE(ini.value(section).value(key), raw);
        }
        // A fresh QSettings on the same file agrees.
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        QVERIFY(settings.childGroups().contains(section));
    }

    // The steps build on each other, as init runs once before the whole slot: the first three
    // reads need a file without folders, the later ones use what was saved just before.
    void dialogFolderFallbacks()
    {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QCOMPARE(Utilities::getOpenFilePath(), desktop + "/");
        QCOMPARE(Utilities::getSaveFilePath(), desktop + "/");
        // The audio folder falls back to the application's own one, not to the desktop as the
        // other two do.
        QCOMPARE(Utilities::getSelectAudioFilePath(), Utilities::getCorvalinthAudioPath() + "/");

        // An empty folder is ignored; the stored one stays.
        Utilities::saveOpenFilePath(QStringLiteral("/tmp/a"));
        Utilities::saveOpenFilePath(QString());
        QCOMPARE(Utilities::getOpenFilePath(), QStringLiteral("/tmp/a/"));

        // A stored trailing slash is kept and another one appended.
        Utilities::saveSaveFilePath(QStringLiteral("/tmp/b/"));
        // The slash is appended without looking at the end of the stored text, so "/tmp/b/" comes
        // back as "/tmp/b//".
        QCOMPARE(Utilities::getSaveFilePath(), QStringLiteral("/tmp/b//"));
    }

    // Every catalogue model has its own group for its current profile: the model
    // identifier without "[", "]" and "-", then "DeviceConfig"; the groups of
    // "W4" and "DV-B7701" carry "Corvalinth" in front.
    void deviceConfigGroups_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("group");
        // Matched against the model as it stands in the catalogue, so "DV-B7701" needs its dash
        // here although the group loses it.
        const QStringList prefixed = {QStringLiteral("W4"), QStringLiteral("DV-B7701")};
        for (const QString &model : Utilities::getAllDevices()) {
            QString group = model;
            // Inside the character class the escaped brackets and the final "-" stand for
            // themselves: "Corvalinth[K15V2]" becomes "CorvalinthK15V2", and with the ending
            // "CorvalinthK15V2DeviceConfig".
            group.remove(QRegularExpression(QStringLiteral("[\\[\\]-]")));
            if (prefixed.contains(model))
                group.prepend(QStringLiteral("Corvalinth"));
            group += QStringLiteral("DeviceConfig");
            QTest::newRow(qPrintable(model)) << model << group;
        }
        // Spot checks written out, so that the rule above cannot drift unnoticed.
        QTest::newRow("literal K15V2") << "Corvalinth[K15V2]" << "CorvalinthK15V2DeviceConfig";
        // Differs from its neighbour below in the prefix: "DV-B7703A" gets none, "DV-B7701" does.
        // Deriving the group from the beginning "DV-B" would get one of them wrong.
        QTest::newRow("literal DV-B7703A") << "DV-B7703A" << "DVB7703ADeviceConfig";
        QTest::newRow("literal DV-B7701") << "DV-B7701" << "CorvalinthDVB7701DeviceConfig";
        QTest::newRow("literal W4") << "W4" << "CorvalinthW4DeviceConfig";
        // clang-format on
    }

    // The group name is checked first by itself, then through the file: the profile is saved, read
    // back with its full path, and looked up under that group in the text. Changing a group name
    // would cut existing files off from their profiles.
    void deviceConfigGroups()
    {
        QFETCH(QString, model);
        QFETCH(QString, group);
        QCOMPARE(Utilities::getDeviceConfigGroup(model), group);

        const QString name = QStringLiteral("ABCD-profile.sdProfile");
        const QString path = Utilities::getCorvalinthProfilePath() + QLatin1Char('/') + name;
        Utilities::saveDeviceConfig(model, name, path);

        QString readName, readPath;
        QVERIFY(Utilities::getDeviceConfig(model, readName, readPath));
        QCOMPARE(readName, name);
        QCOMPARE(readPath, path);

        const auto ini = readIni();
        // The key is called DeviceUUID, but what it holds is the model identifier.
        QCOMPARE(ini.value(group).value("DeviceUUID"), model);
        QCOMPARE(ini.value(group).value("zrProfileName"), name);
        // Relative to the profiles folder: a moved data folder still finds it.
        QCOMPARE(ini.value(group).value("zrProfilePath"), name);
        // Holds because the row started without a file, and it also shows that reading the
        // configuration back stores nothing more.
        QCOMPARE(ini.size(), 1); // no other group touched
    }

    // Saving one model's profile leaves the other models' profiles alone.
    void deviceConfigsAreSeparate()
    {
        const QString root = Utilities::getCorvalinthProfilePath();
        // The two identifiers begin alike, and the model saved first is the one read at the end:
        // if both shared a group, it would come back as "b".
        Utilities::saveDeviceConfig(QStringLiteral("Corvalinth[K15]"), QStringLiteral("a"),
                                    root + QStringLiteral("/a"));
        Utilities::saveDeviceConfig(QStringLiteral("Corvalinth[K15V2]"), QStringLiteral("b"),
                                    root + QStringLiteral("/b"));
        QString name, path;
        QVERIFY(Utilities::getDeviceConfig(QStringLiteral("Corvalinth[K15]"), name, path));
        QCOMPARE(name, QStringLiteral("a"));
        QCOMPARE(path, root + QStringLiteral("/a"));
    }

    void deviceConfigWithoutGroup_data()
    {
        // clang-format off
        QTest::addColumn<QString>("model");
        QTest::newRow("UnknownDevice") << "UnknownDevice";
        QTest::newRow("empty") << "";
        QTest::newRow("lower case") << "q3";
        // The text must be a model identifier; the name of an existing group is not accepted in
        // its place.
        QTest::newRow("group name itself") << "Q3DeviceConfig";
        // clang-format on
    }

    void deviceConfigWithoutGroup()
    {
        QFETCH(QString, model);
        Utilities::saveDeviceConfig(model, QStringLiteral("x"), QStringLiteral("/x"));
        // Saving for such a model is dropped without a trace, so no group with a made-up name can
        // collect in the file.
        QVERIFY(readIni().isEmpty());
        QString name = QStringLiteral("untouched"), path = QStringLiteral("untouched too");
        // False tells the caller that there is no group, and its two texts keep their contents.
        QVERIFY(!Utilities::getDeviceConfig(model, name, path));
        QCOMPARE(name, QStringLiteral("untouched"));
        QCOMPARE(path, QStringLiteral("untouched too"));
    }

    // Stored values of the wrong type convert by QVariant's rules.
    void wrongTypes()
    {
        {
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            // The block ends before the getters run, since the destructor of QSettings writes out
            // what is still pending.
            settings.setValue("CorvalinthLanguage/language", "not a number");
            settings.setValue("RotationAngle/angle", "90");
        }
        // A text that is no number converts to 0, and "90" to 90. The entry exists, so its
        // converted value is used as the index.
        QCOMPARE(Utilities::getLanguage(), 0);
        QCOMPARE(Utilities::getRotationAngle(), 90);
    }

    // Values read are kept only while the file is the one read: a value
    // written by another QSettings (or thread) is read next time, also right
    // after a read and when the file keeps its size.
    void noCaching()
    {
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));
        QCOMPARE(Utilities::getCurrentDevice(), QStringLiteral("Q3"));
        {
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            // "Q3" and "W4" are both two characters long, so the file keeps its size and may be
            // rewritten within the same tick of its time stamp. Neither would do as the sole sign
            // of a change.
            settings.setValue("CorvalinthCurrentDevice/Device", "W4");
        }
        QCOMPARE(Utilities::getCurrentDevice(), QStringLiteral("W4"));
        // A removed file has to bring the default back; "W4" kept in memory would show here.
        QVERIFY(QFile::remove(Utilities::getCorvalinthConfigFilePath()));
        QCOMPARE(Utilities::getCurrentDevice(), QString::fromLatin1(Utilities::UnknownDeviceModel));

        QCOMPARE(Utilities::getScreenOffTime(), qint64(-10087));
        // The value is read once before the thread writes, so that a copy kept by this thread
        // would be out of date afterwards.
        QThread *writer = QThread::create([] { Utilities::saveScreenOffTime(900000); });
        writer->start();
        // The thread has to be finished before it is deleted, as destroying a running QThread
        // aborts the program; finishing also makes sure that the value is written before it is
        // read.
        QVERIFY(writer->wait(10000));
        delete writer;
        QCOMPARE(Utilities::getScreenOffTime(), qint64(900000));
    }

    // The language index is resolved once and stored.
    void languageResolvedOnce_data()
    {
        // clang-format off
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("pickedCode");
        // What an index means depends on the edition: 1 is "en" here and "zh_CN" under
        // VOXIL_zh_CN, and 0 stands for three different codes in this table.
        QTest::newRow("VELDRIN") << "VELDRIN_REVA" << 0 << "ko" << 1 << "en";
        QTest::newRow("VELDRIN other index") << "VELDRIN_REVA" << 0 << "ko" << 5 << "ko";
        QTest::newRow("VOXIL_zh_CN") << "CORVALINTH_VOXIL_zh_CN" << 0 << "zh_CN" << 1 << "zh_CN";
        QTest::newRow("VOXIL_ru") << "CORVALINTH_VOXIL_ru" << 0 << "ru" << 6 << "ru";
        // Indexes outside the list, here 12 and -5, give the code "en", while the index itself is
        // handed back as stored.
        QTest::newRow("gorlax, stored 12") << "gorlax_Pivot_Reva" << -2 << "" << 12 << "en";
        QTest::newRow("gorlax, stored -5") << "gorlax_Pivot_Reva" << -2 << "" << -5 << "en";
        QTest::newRow("gorlax, stored 8") << "gorlax_Pivot_Reva" << -2 << "" << 8 << "ru";
        QTest::newRow("gorlax, stored 0") << "gorlax_Pivot_Reva" << -2 << "" << 0 << "zh_CN";
        QTest::newRow("gorlax, stored 2") << "gorlax_Pivot_Reva" << -2 << "" << 2 << "pt";
        QTest::newRow("gorlax, stored 7") << "gorlax_Pivot_Reva" << -2 << "" << 7 << "ja";
        // clang-format on
    }

    void languageResolvedOnce()
    {
        QFETCH(QString, edition);
        QFETCH(int, index);
        QFETCH(QString, code);
        QFETCH(int, picked);
        QFETCH(QString, pickedCode);
        EditionGuard guard(edition);

        // init removed the file, so the index has to be worked out here from the edition or the
        // system.
        const int resolved = Utilities::getLanguage();
        if (index != -2) { // -2: depends on the system's language, tested elsewhere
            QCOMPARE(resolved, index);
            QCOMPARE(Utilities::getLanguageString(), code);
        }
        // This read comes before anything is saved, so the entry can come just from getLanguage,
        // which stores its result even though it is a getter.
        QCOMPARE(readIni().value("CorvalinthLanguage").value("language"),
                 QString::number(resolved));

        // A stored index wins over the edition's own choice. It is returned unchanged, and the
        // limits of the edition show in the code: under VELDRIN_REVA 5 stays 5 but still gives
        // "ko".
        Utilities::saveLanguage(picked);
        QCOMPARE(Utilities::getLanguage(), picked);
        QCOMPARE(Utilities::getLanguageString(), pickedCode);
    }
};

CORVALINTH_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
