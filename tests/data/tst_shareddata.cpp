/*
 * Builds action, state, plugin and profile records from small JSON texts and checks which keys are
 * read, which are ignored and what a missing or wrongly typed value turns into. Three ways into an
 * action record are compared: the action object reader, the constructor that takes a plugin
 * manifest entry, and the list made from a profile manifest, each of which reads a different set
 * of keys. Action objects are also written and read back to show what survives the trip. Tests
 * with a matching data slot run once per row, and the helpers at the top turn records into short
 * texts so that one comparison covers many fields.
 */
#include "testmain.h"
#include "shareddata/shareddata.h"
#include "utilities/utilities.h"

#include <QJsonDocument>

namespace {

// Turns a literal into an object for the tests. A text whose root is an array parses well but
// comes back as an empty object, so a case that needs another root has to parse its text itself,
// as profileActions does.
QJsonObject obj(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // Stops the whole run on a typing error in a fixture. Without this, the failed parse would
    // give an empty object, and rows that expect default values would pass for the wrong reason.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture %s: %s", json, qPrintable(error.errorString()));
    return doc.object();
}

// QJsonObject keeps its keys sorted, so two equal objects give the same bytes whatever order their
// keys were inserted in.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A readable one-line summary of the fields an action object does not carry.
QString manifestOnlyFields(const ActionData &a)
{
    // The call with four texts fills %1 to %4 in one pass; each later arg() takes the lowest
    // marker still left. The flags therefore have to be passed in the order in which they should
    // appear.
    return QStringLiteral("%1|%2|%3|%4|%5%6%7%8%9")
        .arg(a.Icon, a.PropertyInspectorPath,
             QString::fromUtf8(QJsonDocument(a.Controllers).toJson(QJsonDocument::Compact)),
             a.Tooltip)
        .arg(int(a.SupportedInMultiActions))
        .arg(int(a.OnlySupportedInMultiActions))
        .arg(int(a.DisableCaching))
        .arg(int(a.VisibleInActionsList))
        .arg(int(a.UserTitleEnabled));
}

// What a record shows when none of these fields was read: empty icon, inspector path and tooltip,
// an empty controller list as "[]", then the flags 1, 0, 0, 1, 1. SupportedInMultiActions,
// VisibleInActionsList and UserTitleEnabled start as true, the other two as false.
const QString kDefaultManifestOnly = QStringLiteral("||[]||10011");

ActionData fullAction(const QString &uuid)
{
    // Icon, inspector path, controllers and tooltip are all filled, so the summary of this record
    // differs from kDefaultManifestOnly. The round trip test relies on that to show that these
    // fields are dropped on the way.
    ActionData a(3, 1, QStringLiteral("id-7"), QJsonArray{QJsonObject{{"UUID", "inner"}}},
                 QStringLiteral("icon.png"), QStringLiteral("Open"), QStringLiteral("pi.html"), 1,
                 QJsonArray{QJsonObject{{"Title", "a"}}, QJsonObject{{"Title", "b"}}},
                 QJsonArray{"Keypad", "Knob"}, false, true, QStringLiteral("tip"), uuid, true,
                 false, false);
    // The constructor has no parameter for Settings or Controller and leaves both empty, so they
    // are set afterwards.
    a.Settings = QJsonObject{{"path", "/tmp/x"}, {"n", 4}};
    a.Controller = QStringLiteral("Knob");
    return a;
}

} // namespace

// A slot named like a test plus "_data" fills that test's table. Column names and types must match
// what the test fetches: a wrong name or type in QFETCH or QTEST stops the test instead of
// converting the value.
class TestSharedData : public QObject
{
    Q_OBJECT

private slots:
    void memberwiseConstructors()
    {
        const ActionData a = fullAction(QStringLiteral("x"));
        // The first two arguments, 3 and 1, are joined with a comma into one text. Negative
        // numbers take the same path, which gives "-1,-1", the value that records without a
        // position also carry.
        QCOMPARE(a.Coordinates, QStringLiteral("3,1"));
        QCOMPARE(ActionData(-1, -1, {}, {}, {}, {}, {}, 0, {}, {}, true, false, {}, {}, false, true,
                            true)
                     .Coordinates,
                 QStringLiteral("-1,-1"));
        QCOMPARE(
            ActionData(4, 2, {}, {}, {}, {}, {}, 0, {}, {}, true, false, {}, {}, false, true, true)
                .Settings,
            QJsonObject());
        QVERIFY(
            ActionData(4, 2, {}, {}, {}, {}, {}, 0, {}, {}, true, false, {}, {}, false, true, true)
                .Controller.isEmpty());
        QCOMPARE(a.Tooltip, QStringLiteral("tip"));
        QCOMPARE(a.OnlySupportedInMultiActions, true);
        QCOMPARE(a.VisibleInActionsList, false);

        const StatesData s(QStringLiteral("i"), QStringLiteral("m"), QStringLiteral("n"),
                           QStringLiteral("t"), true, QStringLiteral("#ffffff"),
                           QStringLiteral("bottom"), QStringLiteral("Arial"),
                           QStringLiteral("Regular"), 12, true);
        // The size is passed as the number 12 but kept as text.
        QCOMPARE(s.FontSize, QStringLiteral("12"));
        QCOMPARE(s.TitleAlignment, QStringLiteral("bottom"));

        // Copies and moves keep every field.
        ActionData copy = a;
        // The copy is not looked at again after the move; the comparisons below go against the
        // untouched source record.
        ActionData moved = std::move(copy);
        // The written object has no manifest-only fields and no coordinates, so those need the two
        // further comparisons.
        QCOMPARE(compact(Utilities::getActionDataObject(moved)),
                 compact(Utilities::getActionDataObject(a)));
        QCOMPARE(manifestOnlyFields(moved), manifestOnlyFields(a));
        QCOMPARE(moved.Coordinates, a.Coordinates);
    }

    void actionObjectReader_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("json");
        // A plain "" in a row is stored as a QString, which suits these columns. The JSON columns
        // hold QByteArray, so their values have to be wrapped explicitly.
        QTest::addColumn<QString>("actionID");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QByteArray>("settings");

        QTest::newRow("empty object") << QByteArray("{}") << "" << "" << "" << "" << 0
                                      << QByteArray("[]") << QByteArray("[]") << QByteArray("{}");
        // The text "1" is not converted to a number: State falls back to 0, while the valid UUID
        // beside it is still read.
        QTest::newRow("state as string") << QByteArray(R"({"UUID":"x","State":"1"})") << "" << "" << ""
                                         << "x" << 0 << QByteArray("[]") << QByteArray("[]") << QByteArray("{}");
        // 1.5 is neither rounded nor cut to 1. A number that is not whole counts as no integer and
        // gives 0.
        QTest::newRow("state fractional") << QByteArray(R"({"State":1.5})") << "" << "" << "" << "" << 0
                                          << QByteArray("[]") << QByteArray("[]") << QByteArray("{}");
        // Each key is present with a type it should not have. Each field falls back by itself to
        // an empty text, array or object, or to 0, and the reader does not give up on the record.
        QTest::newRow("wrong types everywhere")
            << QByteArray(R"({"ActionID":5,"Name":[],"Controller":true,"UUID":{},"Actions":{},"States":"s","Settings":[1]})")
            << "" << "" << "" << "" << 0 << QByteArray("[]") << QByteArray("[]") << QByteArray("{}");
        // The reader takes "Actions" whatever the UUID is. The writer is stricter and leaves the
        // key out for this same UUID, as the round trip rows show.
        QTest::newRow("actions read for any uuid")
            << QByteArray(R"({"UUID":"com.vostrel.corvalinth.system.hotkey","Actions":[{"a":1}],"State":2,"Controller":"Knob"})")
            << "" << "" << "Knob" << "com.vostrel.corvalinth.system.hotkey" << 2
            << QByteArray(R"([{"a":1}])") << QByteArray("[]") << QByteArray("{}");
        // The empty object inside "States" is kept as an element, so the array has size one and
        // not zero. "Actions" is absent here and reads as an empty array.
        QTest::newRow("all keys")
            << QByteArray(R"({"ActionID":"i","Name":"n","Controller":"Keypad","UUID":"u","State":3,"States":[{}],"Settings":{"k":"v"}})")
            << "i" << "n" << "Keypad" << "u" << 3 << QByteArray("[]") << QByteArray("[{}]")
            << QByteArray(R"({"k":"v"})");
        // clang-format on
    }

    void actionObjectReader()
    {
        QFETCH(QByteArray, json);
        const ActionData a = Utilities::QJsonObjectToActionData(obj(json.constData()));
        // An action object carries no position, so the reader leaves the marker "-1,-1" in place.
        QCOMPARE(a.Coordinates, QStringLiteral("-1,-1"));
        QTEST(a.ActionID, "actionID");
        QTEST(a.Name, "name");
        QTEST(a.Controller, "controller");
        QTEST(a.UUID, "uuid");
        QTEST(a.State, "state");
        QTEST(QJsonDocument(a.Actions).toJson(QJsonDocument::Compact), "actions");
        QTEST(QJsonDocument(a.States).toJson(QJsonDocument::Compact), "states");
        QTEST(compact(a.Settings), "settings");
        // Holds for each row, since none of the rows has a manifest-only key.
        QCOMPARE(manifestOnlyFields(a), kDefaultManifestOnly);
    }

    void actionObjectRoundTrip_data()
    {
        // clang-format off
        QTest::addColumn<QString>("uuid");
        // Tells whether the writer is expected to include "Actions" for the UUID.
        QTest::addColumn<bool>("hasActions");
        QTest::newRow("routine") << "com.vostrel.corvalinth.multiactions.routine" << true;
        QTest::newRow("random") << "com.vostrel.corvalinth.multiactions.random" << true;
        // Differs from the row above in letter case alone. The UUID comparison is case-sensitive,
        // so this one is treated as an ordinary action and its nested actions are not written.
        QTest::newRow("random, other case") << "com.vostrel.corvalinth.MultiActions.random" << false;
        QTest::newRow("hotkey") << "com.vostrel.corvalinth.system.hotkey" << false;
        QTest::newRow("empty uuid") << "" << false;
        // clang-format on
    }

    void actionObjectRoundTrip()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, hasActions);
        const ActionData original = fullAction(uuid);
        const QJsonObject object = Utilities::getActionDataObject(original);

        // keys() returns the keys in sorted order, so the expected list is sorted too after
        // "Actions" may have been appended. In the sorted list it stands between "ActionID" and
        // "Controller".
        QStringList expectedKeys{"ActionID", "Controller", "Name", "Settings",
                                 "State",    "States",     "UUID"};
        if (hasActions)
            expectedKeys << "Actions";
        expectedKeys.sort();
        QCOMPARE(object.keys(), expectedKeys);
        // State has to be written as a number. As a text it would be read back as 0, as the "state
        // as string" row shows.
        QVERIFY(object.value("State").isDouble());

        const ActionData back = Utilities::QJsonObjectToActionData(object);
        QCOMPARE(back.ActionID, original.ActionID);
        QCOMPARE(back.Name, original.Name);
        QCOMPARE(back.Settings, original.Settings);
        QCOMPARE(back.State, original.State);
        QCOMPARE(back.States, original.States);
        QCOMPARE(back.Controller, original.Controller);
        QCOMPARE(back.UUID, original.UUID);
        // For a UUID that is not a multi action the nested actions are lost in the trip: the
        // source record has one, the record read back has none.
        QCOMPARE(back.Actions, hasActions ? original.Actions : QJsonArray());
        QCOMPARE(back.Coordinates, QStringLiteral("-1,-1"));
        QCOMPARE(manifestOnlyFields(back), kDefaultManifestOnly);
    }

    void actionObjectOfEmptyMultiAction()
    {
        ActionData a;
        a.UUID = QStringLiteral("com.vostrel.corvalinth.multiactions.random");
        const QJsonObject object = Utilities::getActionDataObject(a);
        // The key has to be present even with nothing to list. This needs its own check, because
        // toArray() on an absent key also gives an empty array.
        QVERIFY(object.contains("Actions"));
        QCOMPARE(object.value("Actions").toArray(), QJsonArray());
        // The fallback "missing" would come back if the key were absent or not a text, so an empty
        // result proves that an empty text was written.
        QCOMPARE(object.value("Controller").toString(QStringLiteral("missing")), QString());
    }

    void manifestEntry_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("manifestOnly");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uuid");

        QTest::newRow("empty") << QByteArray("{}") << kDefaultManifestOnly << "" << "";
        // A present flag of the wrong type becomes false, whereas an absent flag keeps its
        // default. The text "true" therefore turns the first digit from 1 to 0, and 10011 becomes
        // 00011.
        QTest::newRow("bool as string") << QByteArray(R"({"SupportedInMultiActions":"true"})")
                                        << QStringLiteral("||[]||00011") << "" << "";
        // Each flag is given the opposite of its default, so 10011 turns into 01100 and a flag
        // that was not read would show.
        QTest::newRow("flags and texts")
            << QByteArray(R"({"Icon":"i","PropertyInspectorPath":"p","Controllers":["Keypad"],"Tooltip":"t",
                               "SupportedInMultiActions":false,"OnlySupportedInMultiActions":true,"DisableCaching":true,
                               "VisibleInActionsList":false,"UserTitleEnabled":false,"Name":"n","UUID":"u"})")
            << QStringLiteral(R"(i|p|["Keypad"]|t|01100)") << "n" << "u";
        // The number 1 and null both count as present but not boolean, so the last two flags drop
        // to 0. The first flag is absent and stays 1, which gives 10000.
        QTest::newRow("wrong types")
            << QByteArray(R"({"Icon":1,"Controllers":"Keypad","VisibleInActionsList":1,"UserTitleEnabled":null,"Name":{}})")
            << QStringLiteral("||[]||10000") << "" << "";
        // clang-format on
    }

    void manifestEntry()
    {
        QFETCH(QByteArray, json);
        const QJsonObject entry = obj(json.constData());
        // Uses the constructor that takes a manifest entry, not the reader for action objects; the
        // two accept different keys.
        const ActionData a(entry);
        QTEST(manifestOnlyFields(a), "manifestOnly");
        QTEST(a.Name, "name");
        QTEST(a.UUID, "uuid");
        // Never read from a manifest entry.
        QVERIFY(a.ActionID.isEmpty());
        QVERIFY(a.Actions.isEmpty());
        QCOMPARE(a.State, 0);
        QVERIFY(a.Controller.isEmpty());
        QCOMPARE(a.Coordinates, QStringLiteral("-1,-1"));
    }

    void manifestEntryIgnoresInstanceKeys()
    {
        // All of these keys are understood by the action object reader. The manifest constructor
        // takes just "Settings" and "States" from them and leaves the rest at their defaults.
        const ActionData a(obj(
            R"({"ActionID":"x","Actions":[1],"State":3,"Controller":"Knob","Settings":{"a":1},"States":[{}]})"));
        QVERIFY(a.ActionID.isEmpty());
        QVERIFY(a.Actions.isEmpty());
        QCOMPARE(a.State, 0);
        QVERIFY(a.Controller.isEmpty());
        QCOMPARE(a.Settings, QJsonObject({{"a", 1}}));
        QCOMPARE(a.States.size(), 1);
    }

    void profileActions_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("expected"); // "coordinates uuid state" per record

        // Records come in the sorted order of the keys, so "0,1" precedes "2,0" although it is
        // written second. The empty entry still yields a record, but its key is not applied: the
        // coordinates stay "-1,-1", and the empty UUID leaves two spaces in the expected text.
        QTest::newRow("key order and empty entry")
            << QByteArray(R"({"Actions":{"2,0":{},"0,1":{"UUID":"x"}}})")
            << QStringList{"0,1 x 0", "-1,-1  0"};
        // Keys are ordered as text and not as numbers: "1" sorts before "2", so column 10 comes
        // ahead of column 2.
        QTest::newRow("text order of keys")
            << QByteArray(R"({"Actions":{"2,0":{"UUID":"b"},"10,0":{"UUID":"a","State":1}}})")
            << QStringList{"10,0 a 1", "2,0 b 0"};
        // The key is not checked for the form of a coordinate pair. Any content in the entry is
        // enough for it to be used, even without a UUID.
        QTest::newRow("key taken as is") << QByteArray(R"({"Actions":{"abc":{"Name":"n"}}})")
                                         << QStringList{"abc  0"};
        QTest::newRow("state not an integer") << QByteArray(R"({"Actions":{"0,0":{"UUID":"u","State":"2"}}})")
                                              << QStringList{"0,0 u 0"};
        QTest::newRow("no entries") << QByteArray(R"({"Actions":{}})") << QStringList{};
        QTest::newRow("actions not an object") << QByteArray(R"({"Actions":[{"UUID":"x"}]})") << QStringList{};
        QTest::newRow("no actions key") << QByteArray(R"({"Name":"p"})") << QStringList{};
        // The root has to be an object. An object inside an array is not searched, and the result
        // is an empty list.
        QTest::newRow("manifest is an array") << QByteArray(R"([{"Actions":{"0,0":{"UUID":"x"}}}])") << QStringList{};
        QTest::newRow("no manifest") << QByteArray() << QStringList{};
        // clang-format on
    }

    void profileActions()
    {
        QFETCH(QByteArray, manifest);
        ProfileData profile;
        // Parsed directly and not through obj(), which would end the run on the empty text of the
        // last row and would turn the array root into an empty object before the profile saw it.
        profile.Manifest = QJsonDocument::fromJson(manifest);
        QStringList got;
        for (const ActionData &a : profile.getActionDataList()) {
            got << QStringLiteral("%1 %2 %3").arg(a.Coordinates, a.UUID).arg(a.State);
            QVERIFY(a.Controller.isEmpty());
            QCOMPARE(manifestOnlyFields(a), kDefaultManifestOnly);
        }
        QTEST(got, "expected");
    }

    void profileActionFields()
    {
        ProfileData profile;
        profile.Manifest = QJsonDocument(obj(
            R"({"Actions":{"1,2":{"ActionID":"id","Actions":[{"x":1}],"Name":"n","Settings":{"s":1},
                                   "State":1,"States":[{},{}],"UUID":"u","Controller":"Knob","Icon":"i"}}})"));
        // The list is kept in a variable because the reference taken below points into it.
        const QList<ActionData> list = profile.getActionDataList();
        QCOMPARE(list.size(), 1);
        const ActionData &a = list.first();
        QCOMPARE(a.ActionID, QStringLiteral("id"));
        QCOMPARE(a.Actions.size(), 1);
        QCOMPARE(a.Name, QStringLiteral("n"));
        QCOMPARE(a.Settings, QJsonObject({{"s", 1}}));
        QCOMPARE(a.States.size(), 2);
        // "Controller" and "Icon" are both in the JSON and both ignored here. The action object
        // reader would have taken "Knob" from the same entry.
        QVERIFY(a.Controller.isEmpty());
        QVERIFY(a.Icon.isEmpty());
    }

    void pluginManifest_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("json");
        // One text stands for the whole record, so a row shows at once whether reading one key
        // disturbed another field.
        QTest::addColumn<QString>("summary");

        // summary: width x height | sdk | profiles group | os entries | mac ; windows | software | private
        const QString defaults = QStringLiteral("500x560|2|,,0,0||;||0");
        QTest::newRow("empty") << QByteArray("{}") << defaults;
        // The size is used when the array has exactly two elements. One or three elements leave
        // 500x560 untouched.
        QTest::newRow("window size one element") << QByteArray(R"({"DefaultWindowSize":[800]})") << defaults;
        QTest::newRow("window size three elements") << QByteArray(R"({"DefaultWindowSize":[800,600,1]})") << defaults;
        // With two elements the array is accepted, and each is then read on its own: 800 is kept
        // and "x" becomes 0, not the default 560.
        QTest::newRow("window size not whole")
            << QByteArray(R"({"DefaultWindowSize":[800,"x"]})") << QStringLiteral("800x0|2|,,0,0||;||0");
        QTest::newRow("window size object") << QByteArray(R"({"DefaultWindowSize":{"w":1}})") << defaults;
        // A present version that is no number gives 0; the default of 2 applies when the key is
        // absent.
        QTest::newRow("sdk as string") << QByteArray(R"({"SDKVersion":"3"})") << QStringLiteral("500x560|0|,,0,0||;||0");
        QTest::newRow("sdk number") << QByteArray(R"({"SDKVersion":3})") << QStringLiteral("500x560|3|,,0,0||;||0");
        QTest::newRow("profiles as array") << QByteArray(R"({"Profiles":[{"Name":"A"}]})") << defaults;
        // DeviceType is a text field, so the number 7 is dropped and its place between the commas
        // stays empty, while Readonly shows as 1.
        QTest::newRow("profiles as object")
            << QByteArray(R"({"Profiles":{"Name":"A","Readonly":true,"DeviceType":7}})")
            << QStringLiteral("500x560|2|A,,1,0||;||0");
        // The text "mac" is not skipped. It becomes an entry with empty fields, printed as "/",
        // and the valid entry follows after a space.
        QTest::newRow("os element not an object")
            << QByteArray(R"({"OS":["mac",{"Platform":"windows","MinimumVersion":"10"}]})")
            << QStringLiteral("500x560|2|,,0,0|/ windows/10|;||0");
        // The number 7 stays in the list as an empty text, which is why the joined list ends with
        // a comma.
        QTest::newRow("applications with a number")
            << QByteArray(R"({"ApplicationsToMonitor":{"mac":["A",7]}})")
            << QStringLiteral("500x560|2|,,0,0||A,;||0");
        QTest::newRow("software and private")
            << QByteArray(R"({"Software":{"MinimumVersion":"1.2"},"PrivateAPI":true})")
            << QStringLiteral("500x560|2|,,0,0||;|1.2|1");
        QTest::newRow("private as string") << QByteArray(R"({"PrivateAPI":"yes"})") << defaults;
        // clang-format on
    }

    void pluginManifest()
    {
        QFETCH(QByteArray, json);
        const PluginData p(obj(json.constData()));
        QStringList os;
        for (const auto &entry : p.OS)
            os << entry.Platform + QLatin1Char('/') + entry.MinimumVersion;
        // The arg() calls must follow the order of the markers, as each fills the lowest ones
        // left: three single numbers, two texts, two flags, four texts and the last flag. "%10" to
        // "%12" are read as two-digit markers, not as "%1" and a digit.
        const QString summary =
            QStringLiteral("%1x%2|%3|%4,%5,%6,%7|%8|%9;%10|%11|%12")
                .arg(p.DefaultWindowSize.Width)
                .arg(p.DefaultWindowSize.Height)
                .arg(p.SDKVersion)
                .arg(p.Profiles.Name, p.Profiles.DeviceType)
                .arg(int(p.Profiles.Readonly))
                .arg(int(p.Profiles.DontAutoSwitchWhenInstalled))
                .arg(os.join(QLatin1Char(' ')), p.ApplicationsToMonitor.mac.join(QLatin1Char(',')),
                     p.ApplicationsToMonitor.windows.join(QLatin1Char(',')),
                     p.Software.MinimumVersion)
                .arg(int(p.PrivateAPI));
        QTEST(summary, "summary");
    }

    void pluginManifestTextsAndActions()
    {
        const PluginData p(obj(
            R"({"Author":"a","Category":"c","CategoryIcon":"ci","CodePath":"cp","CodePathMac":"cm",
            "CodePathWin":"cw","Description":"d","Icon":"i","Name":"n","PropertyInspectorPath":"pi","URL":"u",
            "Version":"1.0","Actions":[{"UUID":"x","Name":"X"}, 5, {"UUID":"y","SupportedInMultiActions":false}]})"));
        // The twelve values all differ, so two swapped fields, such as the two platform code
        // paths, would make the lists unequal.
        QCOMPARE(QStringList({p.Author, p.Category, p.CategoryIcon, p.CodePath, p.CodePathMac,
                              p.CodePathWin, p.Description, p.Icon, p.Name, p.PropertyInspectorPath,
                              p.URL, p.Version}),
                 QStringList({"a", "c", "ci", "cp", "cm", "cw", "d", "i", "n", "pi", "u", "1.0"}));
        // The number 5 between the two objects still takes up a place, so the action after it
        // keeps index 2.
        QCOMPARE(p.Actions.size(), 3);
        QCOMPARE(p.Actions.at(0).Name, QStringLiteral("X"));
        QCOMPARE(p.Actions.at(1).UUID, QString()); // not an object: a default record
        QCOMPARE(p.Actions.at(1).SupportedInMultiActions, true);
        QCOMPARE(p.Actions.at(2).SupportedInMultiActions, false);
        // The manifest constructor leaves these two empty even though "Name" was read.
        QVERIFY(p.PluginName.isEmpty());
        QVERIFY(p.PluginPath.isEmpty());

        // An object in place of the "Actions" array gives no records at all; it is not taken as a
        // single action.
        const PluginData wrong(obj(R"({"Author":1,"Actions":{"UUID":"x"},"Name":null})"));
        QVERIFY(wrong.Author.isEmpty());
        QVERIFY(wrong.Actions.isEmpty());
        QVERIFY(wrong.Name.isEmpty());
    }
};

// The class is declared in a source file, so the output of moc has to be included after it for the
// slots to be found.
CORVALINTH_TEST_MAIN(TestSharedData)
#include "tst_shareddata.moc"
