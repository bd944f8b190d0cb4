// The OBS value records: JSON conversions (64-bit counts included), message
// helpers, and the scene-item list of OBSScenes and the indexed input list
// against plain reference lists.
#include "OBSWebSocketPlugin/obsinput.h"
#include "OBSWebSocketPlugin/obsinputlist.h"
#include "OBSWebSocketPlugin/obsmessage.h"
#include "OBSWebSocketPlugin/obsoutputstatus.h"
#include "OBSWebSocketPlugin/obsscenes.h"
#include "OBSWebSocketPlugin/obsstats.h"
#include "OBSWebSocketPlugin/obstransition.h"
#include "OBSWebSocketPlugin/obsversion.h"
#include "OBSWebSocketPlugin/obsvolumeinfo.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Wraps the data in the envelope of a request response. The data is pasted in as raw JSON, so it
// must itself be valid: {"outputBytes":1.5} becomes the value of "responseData" inside "d".
QString responseMessage(const char *responseData)
{
    return QStringLiteral(R"({"op":7,"d":{"requestType":"X","requestId":"","responseData":%1}})")
        .arg(QString::fromUtf8(responseData));
}

// Builds an item that knows its source and id but no scene; the scene is expected to be filled in
// by insertSceneItem.
OBSSceneItem item(const QString &source, int id = 0, const QString &group = QString())
{
    OBSSceneItem sceneItem(QJsonObject{{"sourceName", source}, {"sceneItemId", id}});
    if (!group.isEmpty())
        sceneItem.setGroupName(group);
    return sceneItem;
}

// "scene:source" per item of each named scene, in list order.
QString dump(const OBSScenes &scenes, const QStringList &sceneNames)
{
    QStringList parts;
    for (const QString &scene : sceneNames) {
        // An item whose own scene name differs from the scene it was listed under gets a "!", as
        // in "A:Cam!", which matches no expected text and so fails the row.
        for (const OBSSceneItem &sceneItem : scenes.sceneItemList(scene))
            parts.append(scene + QLatin1Char(':') + sceneItem.sourceName() +
                         (sceneItem.sceneName() == scene ? QString() : QStringLiteral("!")));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Plain slots check how single records are read from JSON, with missing or unfit values falling
// back to defaults. The two list classes are tested by applying the same operations to the class
// and to a plain QList searched from the front, then comparing contents, order and lookups after
// each step. The generators have fixed seeds, so a failing step comes up again on the next run.
class TestObsRecords : public QObject
{
    Q_OBJECT

private slots:
    void integerFields_data();
    void integerFields();
    void countsPast32BitsAreKept();
    void recordsFromMessages();
    void sceneItemList_data();
    void inputListMatchesReferenceList();
    void sceneItemList();
    void sceneItemListMatchesReferenceList();
};

void TestObsRecords::integerFields_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("sceneItemId");
    QTest::addRow("whole") << R"({"sceneItemId":7})" << 7;
    // A number that is not a whole int gives 0; it is neither rounded nor cut to 3.
    QTest::addRow("fraction") << R"({"sceneItemId":3.5})" << 0;
    // One more than the largest int, 2147483647, so it reads as 0 instead of wrapping to a
    // negative id.
    QTest::addRow("past 32 bits") << R"({"sceneItemId":2147483648})" << 0;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type than the column's.
    QTest::addRow("lowest 32-bit") << R"({"sceneItemId":-2147483648})" << -2147483647 - 1;
    QTest::addRow("a text") << R"({"sceneItemId":"7"})" << 0;
    QTest::addRow("missing") << R"({})" << 0;
}

void TestObsRecords::integerFields()
{
    QFETCH(QString, json);
    QFETCH(int, sceneItemId);
    const OBSSceneItem sceneItem(object(json.toUtf8().constData()));
    QCOMPARE(sceneItem.sceneItemId(), sceneItemId);
    QCOMPARE(sceneItem.isGroup(), false);
    QCOMPARE(sceneItem.sourceName(), QString());
}

void TestObsRecords::countsPast32BitsAreKept()
{
    // A recording past 2 GiB and 25 days of output.
    const OBSOutputStatus status(responseMessage(
        R"({"outputActive":true,"outputBytes":3221225472,"outputDuration":2200000000,"outputTotalFrames":5000000000})"));
    // 3221225472 is 3 GiB and, like the duration, exceeds the signed 32-bit limit of 2147483647;
    // the frame count exceeds the unsigned limit of 4294967295 too.
    QCOMPARE(status.outputBytes(), Q_INT64_C(3221225472));
    QCOMPARE(status.outputDuration(), Q_INT64_C(2200000000));
    QCOMPARE(status.outputTotalFrames(), Q_INT64_C(5000000000));
    OBSOutputStatus written;
    written.setOutputBytes(Q_INT64_C(9000000000000));
    QCOMPARE(written.outputBytes(), Q_INT64_C(9000000000000));
    // The wider fields keep the rule of the 32-bit ones: a fraction reads as 0.
    QCOMPARE(OBSOutputStatus(responseMessage(R"({"outputBytes":1.5})")).outputBytes(), 0);
    // 4294967296 is 2 to the power of 32, which would read as 0 if only the low 32 bits were kept.
    const OBSStats stats(responseMessage(R"({"renderTotalFrames":4294967296})"));
    QCOMPARE(stats.renderTotalFrames(), Q_INT64_C(4294967296));
}

void TestObsRecords::recordsFromMessages()
{
    // Broken text or a response without data gives empty objects, and records built from them are
    // empty too.
    QCOMPARE(messageData("not json"), QJsonObject());
    QCOMPARE(responseDataOf(R"({"op":7,"d":{"requestType":"X"}})"), QJsonObject());
    const OBSScenes missing(QStringLiteral(R"({"op":7,"d":{"requestType":"GetSceneList"}})"));
    QCOMPARE(missing.getScenesData(), QJsonObject());
    QCOMPARE(missing.scenes(), QJsonArray());
    QCOMPARE(missing.sceneItemCount(), 0);

    const OBSVersion version(responseMessage(
        R"({"obsWebSocketVersion":"5.1.0","obsVersion":"29.0.2","rpcVersion":1,"supportedImageFormats":["png",4]})"));
    QCOMPARE(version.pluginVersion(), "5.1.0");
    QCOMPARE(version.rpcVersion(), 1.0);
    // The 4 is not a string, so it becomes an empty entry; it is not dropped, and later entries
    // would keep their positions.
    QCOMPARE(version.supportedImageFormats(), (QStringList{"png", ""}));

    const OBSTransition transition(responseMessage(
        R"({"currentSceneTransitionName":"Fade","transitions":[{"transitionName":"Fade","transitionDuration":300},"x"]})"));
    // An array element that is no object still counts and becomes a record with an empty name.
    QCOMPARE(transition.transitions().size(), 2);
    QCOMPARE(transition.transitions().at(0).transitionDuration(), 300);
    QCOMPARE(transition.transitions().at(1).transitionName(), QString());

    QCOMPARE(OBSVolumeInfo(responseMessage(R"({"inputVolumeMul":0.5})")).inputVolumeMul(), 0.0);

    // The setter changes its own key only: "x", which the record has no use for, must survive.
    OBSInput input(object(R"({"inputName":"Mic","x":1})"));
    input.setInputMuted(true);
    QCOMPARE(input.getInputData(), object(R"({"inputName":"Mic","x":1,"inputMuted":true})"));
}

void TestObsRecords::sceneItemList_data()
{
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("expected");
    // ins SCENE SOURCE [GROUP]; rmScene SCENE; rmItem SCENE SOURCE; renScene OLD NEW;
    // renInput OLD NEW. The result lists scenes A, B, C, G, New.
    QTest::addRow("same item twice is one entry") << "ins A Cam; ins A Cam; ins B Cam"
                                                  << "A:Cam B:Cam";
    // Here the removed entries are the first two of the list; the next row puts another scene's
    // entry between them.
    QTest::addRow("remove scene, its entries first") << "ins A x; ins A y; ins B x; rmScene A"
                                                     << "B:x";
    QTest::addRow("remove scene, entries spread") << "ins A x; ins B x; ins A y; rmScene A"
                                                  << "B:x";
    // Removing source G from S also takes a and b, which belong to group G in that scene. Item a
    // in scene C has the same group but stays, because the removal is limited to S.
    QTest::addRow("remove group with its items")
        << "ins S G; ins S a G; ins S b G; ins S c; ins C a G; rmItem S G"
        << "C:a S:c";
    // Each entry changes in one place only, with scene before source before group. "Old:Old"
    // becomes "New:Old" and keeps its source; "B:Old" becomes "B:New". The third entry changes its
    // group, which this output does not show.
    QTest::addRow("rename scene: one role per entry")
        << "ins Old Old; ins B Old; ins C x Old; renScene Old New"
        << "B:New C:x New:Old";
    // An input is renamed in every scene that holds it, here both A and B.
    QTest::addRow("rename input") << "ins A x; ins B x; ins B y; renInput x z"
                                  << "A:z B:z B:y";
    // The rename leaves two entries "A:x", which are not merged. The insert that follows replaces
    // the first of them, so there are still two.
    QTest::addRow("rename onto an existing source keeps the first")
        << "ins A x; ins A y; renInput y x; ins A x"
        << "A:x A:x";
    // The freed first place is not reused: x comes back behind y.
    QTest::addRow("insert after removal appends") << "ins A x; ins A y; rmItem A x; ins A x"
                                                  << "A:y A:x";
}

void TestObsRecords::sceneItemList()
{
    QFETCH(QString, operations);
    QFETCH(QString, expected);
    OBSScenes scenes;
    for (const QString &operation : operations.split(QStringLiteral("; "))) {
        // The words are the operation and its arguments. The group is optional and read with
        // value(3), which gives an empty string when the word is missing.
        const QStringList w = operation.split(QLatin1Char(' '));
        if (w[0] == "ins")
            scenes.insertSceneItem(w[1], item(w[2], 0, w.value(3)));
        else if (w[0] == "rmScene")
            scenes.removeSceneName(w[1]);
        else if (w[0] == "rmItem")
            scenes.removeSceneItem(w[1], w[2]);
        else if (w[0] == "renScene")
            scenes.updateSceneName(w[1], w[2]);
        else if (w[0] == "renInput")
            scenes.updateInputName(w[1], w[2]);
    }
    // "Old" is not asked for, so an entry wrongly left under that name would be missing from the
    // result and fail the row.
    QStringList names{"A", "B", "C", "G", "New", "S"};
    QString actual = dump(scenes, names);
    // Sorted by scene so the table reads simply; the order within a scene is kept.
    QStringList parts = actual.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::stable_sort(parts.begin(), parts.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char(':'), 0, 0) < b.section(QLatin1Char(':'), 0, 0);
    });
    QCOMPARE(parts.join(QLatin1Char(' ')), expected);
}

void TestObsRecords::sceneItemListMatchesReferenceList()
{
    // The indexed list against the plain list it stands for, over random
    // operations on a few names, so collisions, renames and removals mix.
    struct Entry
    {
        QString scene;
        QString source;
        QString group;
        int id;
    };
    QList<Entry> reference;
    OBSScenes scenes;
    QRandomGenerator random(34);
    const QStringList names{"A", "B", "C", "D", "E"};
    // Scenes, sources and groups draw from the same five names, so one name often plays several
    // roles at once, the case in which renaming is hardest.
    const auto name = [&] { return names.at(random.bounded(names.size())); };
    for (int step = 0; step < 4000; ++step) {
        // Out of 100 steps about 55 insert, 10 remove a scene, 13 remove an item, 11 rename a
        // scene and 11 rename an input.
        const int op = random.bounded(100);
        if (op < 55) {
            // Values in braces are evaluated left to right, so the random draws have a fixed
            // order. About a third of the items get a group.
            const Entry entry{name(), name(), random.bounded(3) == 0 ? name() : QString(),
                              random.bounded(6)};
            scenes.insertSceneItem(entry.scene, item(entry.source, entry.id, entry.group));
            auto it = std::find_if(reference.begin(), reference.end(), [&](const Entry &e) {
                return e.scene == entry.scene && e.source == entry.source;
            });
            // An entry with the same scene and source is overwritten where it stands and keeps its
            // position; only a new pair goes to the end.
            if (it == reference.end())
                reference.append(entry);
            else
                *it = entry;
        } else if (op < 65) {
            const QString scene = name();
            scenes.removeSceneName(scene);
            reference.removeIf([&](const Entry &e) { return e.scene == scene; });
        } else if (op < 78) {
            const QString scene = name();
            const QString source = name();
            scenes.removeSceneItem(scene, source);
            // Both the item itself and the items grouped under that name go, within this scene
            // only.
            reference.removeIf([&](const Entry &e) {
                return e.scene == scene && (e.source == source || e.group == source);
            });
        } else if (op < 89) {
            const QString from = name();
            const QString to = name();
            scenes.updateSceneName(from, to);
            // The else-if chain is the rule being tested: an entry with the name in two roles
            // changes only the first of them.
            for (Entry &e : reference) {
                if (e.scene == from)
                    e.scene = to;
                else if (e.source == from)
                    e.source = to;
                else if (e.group == from)
                    e.group = to;
            }
        } else {
            const QString from = name();
            const QString to = name();
            scenes.updateInputName(from, to);
            // This can leave two entries with the same scene and source. They stay separate, and
            // lookups below must find the earlier one.
            for (Entry &e : reference) {
                if (e.source == from)
                    e.source = to;
            }
        }
        // Checked after every step, so a failure points to the operation that caused it.
        QCOMPARE(scenes.sceneItemCount(), reference.size());
        for (const QString &scene : names) {
            QStringList expectedList;
            for (const Entry &e : std::as_const(reference)) {
                if (e.scene == scene)
                    expectedList.append(e.source + "/" + e.group);
            }
            QStringList actualList;
            for (const OBSSceneItem &i : scenes.sceneItemList(scene)) {
                QCOMPARE(i.sceneName(), scene);
                actualList.append(i.sourceName() + "/" + i.groupName());
            }
            QCOMPARE(actualList, expectedList);
            // Pairs that do not exist are asked for as well; the answer must then be a default
            // item with an empty source name.
            for (const QString &source : names) {
                const auto first =
                    std::find_if(reference.cbegin(), reference.cend(), [&](const Entry &e) {
                        return e.scene == scene && e.source == source;
                    });
                const OBSSceneItem found = scenes.sceneItem(scene, source);
                QCOMPARE(found.sourceName(), first == reference.cend() ? QString() : source);
                // With duplicates, the id tells whether the first one was returned.
                if (first != reference.cend())
                    QCOMPARE(found.sceneItemId(), first->id);
            }
            // Covers every id that inserts can draw, 0 to 5. Ids repeat within a scene, so here
            // too the earliest entry must win.
            for (int id = 0; id < 6; ++id) {
                const auto first =
                    std::find_if(reference.cbegin(), reference.cend(),
                                 [&](const Entry &e) { return e.scene == scene && e.id == id; });
                QCOMPARE(scenes.sceneItem(scene, id).sourceName(),
                         first == reference.cend() ? QString() : first->source);
            }
            // The name now serves as a group: items of that group with id 2 are collected across
            // all scenes, in list order. One id is enough to check the filter.
            QStringList groupExpected;
            for (const Entry &e : std::as_const(reference)) {
                if (e.group == scene && e.id == 2)
                    groupExpected.append(e.scene + "/" + e.source);
            }
            QStringList groupActual;
            for (const OBSSceneItem &i : scenes.groupSceneItemList(scene, 2))
                groupActual.append(i.sceneName() + "/" + i.sourceName());
            QCOMPARE(groupActual, groupExpected);
        }
    }
}

void TestObsRecords::inputListMatchesReferenceList()
{
    // Inputs of repeated names, created, removed, renamed and muted in random
    // order: the first input of a name is always the one a plain list finds.
    QList<OBSInput> reference;
    OBSInputList inputs;
    QRandomGenerator random(35);
    const QStringList names{"Mic", "Desk", "Cam", "Music"};
    const auto name = [&] { return names.at(random.bounded(names.size())); };
    // Gives an iterator into the reference list, or end(). Appending and erasing invalidate it, so
    // it is looked up anew for each use.
    const auto firstOf = [&](const QString &inputName) {
        return std::find_if(reference.begin(), reference.end(),
                            [&](const OBSInput &i) { return i.inputName() == inputName; });
    };
    // Numbers the inputs through their kind, so that two inputs of the same name can be told
    // apart.
    int serial = 0;
    for (int step = 0; step < 3000; ++step) {
        // The list grows first, then shrinks, so removed places are swept.
        const int appendShare = step < 1500 ? 40 : 10;
        const int op = random.bounded(100);
        if (op < appendShare) {
            const OBSInput input(
                QJsonObject{{"inputName", name()}, {"inputKind", QString::number(serial++)}});
            reference.append(input);
            inputs.append(input);
        } else if (op < appendShare + 30) {
            const QString inputName = name();
            const auto it = firstOf(inputName);
            OBSInput removed;
            // The result says whether the name was found, and the kind handed out shows that the
            // first of several was taken. The comparison comes before the erase, which invalidates
            // the iterator.
            QCOMPARE(inputs.removeFirst(inputName, &removed), it != reference.end());
            if (it != reference.end()) {
                QCOMPARE(removed.inputKind(), it->inputKind());
                reference.erase(it);
            }
        } else if (op < appendShare + 45) {
            const QString from = name();
            const QString to = name();
            const auto it = firstOf(from);
            // A renamed input keeps its place, which can change who is first: with Cam, Mic in the
            // list, renaming Cam to Mic makes the former Cam the first Mic.
            QCOMPARE(inputs.renameFirst(from, to), it != reference.end());
            if (it != reference.end())
                it->setInputName(to);
        } else {
            const QString inputName = name();
            const bool muted = random.bounded(2) == 1;
            const auto it = firstOf(inputName);
            // Only the first input of the name may change; the comparison of all data below would
            // show a second one muted as well.
            QCOMPARE(inputs.setMutedOfFirst(inputName, muted), it != reference.end());
            if (it != reference.end())
                it->setInputMuted(muted);
        }
        QCOMPARE(inputs.size(), reference.size());
        // Compares the full JSON of every input in order, so a wrong name, kind, mute state or
        // position is noticed.
        QList<QJsonObject> expected;
        for (const OBSInput &input : std::as_const(reference))
            expected.append(input.getInputData());
        QList<QJsonObject> actual;
        for (const OBSInput &input : inputs.toList())
            actual.append(input.getInputData());
        QCOMPARE(actual, expected);
        for (const QString &inputName : names) {
            const auto it = firstOf(inputName);
            // A pointer, null when no input has the name. It is used at once, before the next step
            // changes the list.
            const OBSInput *found = inputs.first(inputName);
            QCOMPARE(found != nullptr, it != reference.end());
            if (found)
                QCOMPARE(found->getInputData(), it->getInputData());
        }
    }
}

CORVALINTH_TEST_MAIN(TestObsRecords)
#include "tst_obsrecords.moc"
