/*
 * Runs the store cache handler and the settings page against a real cache file in a data folder
 * that is emptied before each case. Most tests write a file, call static functions of the handler
 * and then compare both the answers and the bytes left on disk, because what must not be written
 * matters as much as what must. Longer histories come from JSON fixtures whose steps are carried
 * out one after the other. The cache file, the plugin folders and the saved current device are the
 * state that the calls share, so the order of the calls within a case matters.
 */
#include "testmain.h"
#include "utilities/utilities.h"
#include "zrsetting/zrsetting.h"
#include "zrstorecachehandler/zrstorecachehandler.h"

#include <QCheckBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// The form in which the handler rewrites the cache. Object keys come out sorted, so their order in
// a fixture does not matter; the order of array elements does.
QByteArray indented(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

using TestEnv::readFile;
using TestEnv::writeFile;

// Anything that is not a text becomes a visible marker, so it can't be mistaken for an empty text
// in a comparison. A value that was no array arrives here as an empty one and gives an empty list.
QStringList texts(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list << value.toString(QStringLiteral("<not a text>"));
    return list;
}

// File names of entries, in order.
QStringList fileNames(const QJsonArray &entries)
{
    // An entry without the key adds an empty text and is not skipped, so the list stays as long as
    // the array.
    QStringList list;
    for (const QJsonValue &value : entries)
        list << value.toObject().value("fileName").toString();
    return list;
}

} // namespace

class TestStoreCache : public QObject
{
    Q_OBJECT

    QString folder() const { return Utilities::getCorvalinthStoreCachePath(); }
    // The paths are worked out at each call and not stored, so the class holds no state of its own
    // between cases.
    QString cache() const { return folder() + "/StoreCache.json"; }
    QString plugins() const { return Utilities::getCorvalinthPluginsPath(); }

    // Names of the damaged caches that the handler has put away next to the live one. An empty
    // list means that no cache was judged damaged in this case.
    QStringList setAside() const
    {
        return QDir(folder()).entryList({"StoreCache.json.damaged-*"}, QDir::Files);
    }

private slots:
    // Qt Test calls this slot by its name before each test and again before each data row, so no
    // row sees the files of the row before it in this location.
    void init()
    {
        // A fresh data location for every case.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        // The cache folder has to be there first: the handler doesn't create it, as
        // missingFolderCreatesNothing shows.
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QDir().mkpath(plugins()));
        QVERIFY(QDir().mkpath(Utilities::getCorvalinthConfigPath()));
        // An install does not name a model. It is recorded for the saved one, which is why the
        // expected entries in damagedCache list "Q3".
        Utilities::saveCurrentDevice("Q3");
    }

    // Sequences of operations, each described in one file under storecache/:
    // the initial cache, the steps with the answers they must give, and the
    // expected file (byte for byte in its indented form).
    void sequences_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fixture");
        const QDir dir(TestEnv::sourceDir() + "/tests/data/storecache");
        // Sorted by name, so the rows run in the same order everywhere.
        const QStringList files = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
        // A wrong source folder would give an empty list, which has to be an error here and not a
        // test without sequences.
        QVERIFY(!files.isEmpty());
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
        // clang-format on
    }

    void sequences()
    {
        QFETCH(QString, fixture);
        QJsonParseError error;
        const QJsonObject fixtureRoot = QJsonDocument::fromJson(readFile(fixture), &error).object();
        // A fixture that fails to parse would look like one without steps, so the error is checked
        // before anything is run.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

        // Without "initial" there is no cache file at all, which is not the same as an empty
        // object. The file is written in compact form while the comparisons use the indented one,
        // so a sequence that starts from it needs a step that rewrites the cache before a
        // comparison can pass.
        if (fixtureRoot.contains("initial"))
            QVERIFY(writeFile(cache(), QJsonDocument(fixtureRoot.value("initial").toObject())
                                           .toJson(QJsonDocument::Compact)));
        // One settings page and one spy serve the whole sequence, so the signals of several steps
        // add up in the spy.
        ZRSetting setting;
        QSignalSpy actionList(&setting, &ZRSetting::sigUpdateActionList);

        const QJsonArray steps = fixtureRoot.value("steps").toArray();
        for (int i = 0; i < steps.size(); ++i) {
            const QJsonObject step = steps.at(i).toObject();
            // Put into failure messages, because a line number alone would not tell which step of
            // the fixture failed.
            const QString where =
                QStringLiteral("step %1: %2")
                    .arg(i)
                    .arg(QString::fromUtf8(QJsonDocument(step).toJson(QJsonDocument::Compact)));
            // The operation is the key that is not "expect". Steps are meant to hold one such key;
            // with more, the last in sorted order would supply the arguments.
            QString op;
            for (const QString &key : step.keys()) {
                if (key != "expect")
                    op = key;
            }
            // Filled for operations whose value is an array. For the others, such as "device" or
            // "obs", the list is empty and the branch reads the value itself.
            const QStringList args = texts(step.value(op).toArray());
            const QJsonValue expect = step.value("expect");
            if (step.contains("device")) {
                Utilities::saveCurrentDevice(step.value("device").toString());
            } else if (step.contains("update")) {
                // Checked before the arguments are indexed, so that a short step fails with a
                // message instead of reading past the end.
                QCOMPARE(args.size(), 6);
                ZRStoreCacheHandler::updateStoreCacheData(args[0], args[1], args[2], args[3],
                                                          args[4], args[5]);
            } else if (step.contains("isPluginInstall")) {
                // A step without "expect" counts as expecting false, since toBool() on an absent
                // value gives false. The same holds for the other yes or no answers below.
                QVERIFY2(ZRStoreCacheHandler::isPluginInstall(args[0], args[1]) == expect.toBool(),
                         qPrintable(where));
            } else if (step.contains("isDeletePluginDir")) {
                QVERIFY2(ZRStoreCacheHandler::isDeletePluginDir(args[0], args[1]) ==
                             expect.toBool(),
                         qPrintable(where));
            } else if (step.contains("isPluginEnabled")) {
                QVERIFY2(ZRStoreCacheHandler::isPluginEnabled(args[0], args[1]) == expect.toBool(),
                         qPrintable(where));
            } else if (step.contains("deviceArray")) {
                // Compared as lists, so the order of the models and any repeated model count too.
                QCOMPARE(QStringList(ZRStoreCacheHandler::getDeviceArrayByPluginName(
                             step.value("deviceArray").toString())),
                         texts(expect.toArray()));
            } else if (step.contains("pluginFolder")) {
                // Creates the folder on disk without touching the cache, so later steps can have a
                // folder that no entry describes, or an entry whose folder exists.
                QVERIFY(QDir(plugins()).mkpath(step.value("pluginFolder").toString()));
            } else if (step.contains("obs")) {
                // The spy also holds the signals of earlier "obs" steps, so the check is for one
                // more than before and not for a total of one.
                const int before = actionList.size();
                setting.clickEnableOBSPluginCheckBox(step.value("obs").toBool());
                QCOMPARE(actionList.size(), before + 1);
                // The signal carries the plugin's folder name, the directory that contains it and
                // the new state of the switch, in this order.
                QCOMPARE(actionList.last().at(0).toString(),
                         QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin"));
                QVERIFY(actionList.last().at(1).toString().endsWith("Resources/plugins"));
                QCOMPARE(actionList.last().at(2).toBool(), step.value("obs").toBool());
            } else if (step.contains("merge")) {
                const QString defaults = TestEnv::homePath() + "/defaultPluginsCache.json";
                // The defaults are passed as a path, so they are first written to a file outside
                // the step's own data.
                QVERIFY(writeFile(defaults, indented(step.value("merge").toObject())));
                QVERIFY2(ZRStoreCacheHandler::mergeStoreCacheData(defaults) == expect.toBool(),
                         qPrintable(where));
            } else if (step.contains("expectFile")) {
                // Looks at the file in the middle of a sequence, which pins down the step that
                // went wrong when a later one would hide it.
                QCOMPARE(readFile(cache()), indented(step.value("expectFile").toObject()));
            } else {
                // A misspelled operation must fail; passed over in silence, it would leave its
                // step untested.
                QFAIL(qPrintable("unknown step " + where));
            }
        }
        QCOMPARE(readFile(cache()), indented(fixtureRoot.value("expected").toObject()));
        // No sequence may end with a cache that was taken for damaged, even when the final content
        // is right.
        QVERIFY(setAside().isEmpty());
    }

    // The switch is ticked where OBS Studio is offered (every model but the
    // K19A without an entry) and turns it off for the current model only.
    void obsSwitchShowsWhereObsIsOffered()
    {
        QFile::remove(cache());
        ZRSetting setting;
        // Found by its object name, so renaming the box in the user interface breaks this test.
        auto *box = setting.findChild<QCheckBox *>(QStringLiteral("enableOBSPluginCheckBox"));
        QVERIFY(box);
        // The model is given twice because two things depend on it: the click changes the entry of
        // the saved device, while updateDisplay() shows the model passed to it.
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));
        setting.updateDisplay(QStringLiteral("Q3"));
        QVERIFY(box->isChecked());
        setting.clickEnableOBSPluginCheckBox(false);
        // The slot was called directly and not through the box, so the page has to be updated
        // before the box is read.
        setting.updateDisplay(QStringLiteral("Q3"));
        QVERIFY(!box->isChecked());
        // Switching OBS off for Q3 must leave other models alone, so the box is ticked again once
        // TR270 is shown.
        Utilities::saveCurrentDevice(QStringLiteral("TR270"));
        setting.updateDisplay(QStringLiteral("TR270"));
        QVERIFY(box->isChecked());
        Utilities::saveCurrentDevice(QStringLiteral("Q3"));
        setting.clickEnableOBSPluginCheckBox(true);
        setting.updateDisplay(QStringLiteral("Q3"));
        QVERIFY(box->isChecked());
        // These answers depend on the model passed in; the saved device is still Q3 at this point.
        QVERIFY(ZRStoreCacheHandler::isBuiltInObsStudioOffered(QStringLiteral("TR270")));
        QVERIFY(
            !ZRStoreCacheHandler::isBuiltInObsStudioOffered(QStringLiteral("Corvalinth[K19A]")));
    }

    void unknownModuleLeavesFileUntouched()
    {
        // Compact on purpose: a rewrite would come out indented, so unchanged bytes prove that the
        // first call wrote nothing at all.
        const QByteArray compact = R"({"plugins":[{"title":"T","fileName":"t","device":["Q3"]}]})";
        QVERIFY(writeFile(cache(), compact));
        ZRStoreCacheHandler::updateStoreCacheData("themes", "T", "t", "", "", "install");
        QCOMPARE(readFile(cache()), compact);
        // A known module with an unknown operation rewrites it, indented, unchanged in content.
        ZRStoreCacheHandler::updateStoreCacheData("plugins", "T", "t", "", "", "upgrade");
        QCOMPARE(readFile(cache()), indented(QJsonDocument::fromJson(compact).object()));
    }

    void getters_data()
    {
        // clang-format off
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("expected");
        // An empty device means no filter, so entries for all models are returned in file order.
        QTest::newRow("plugins, all") << "plugins" << "" << QStringList{"a", "b", "c"};
        // The entry "a" lists Q3 twice but is returned once. In "c" the number 1 is passed over
        // and the Q3 after it still matches.
        QTest::newRow("plugins, Q3") << "plugins" << "Q3" << QStringList{"a", "c"};
        QTest::newRow("plugins, unlisted model") << "plugins" << "W4" << QStringList{};
        QTest::newRow("icons, TR270") << "icons" << "TR270" << QStringList{"i"};
        // The music entry has no device list, which is no obstacle as long as no model is asked
        // for.
        QTest::newRow("music, all") << "music" << "" << QStringList{"m"};
        QTest::newRow("sounds, missing") << "sounds" << "" << QStringList{};
        // Model names are compared with regard to letter case, so "q3" doesn't find the entries
        // for "Q3".
        QTest::newRow("plugins, case differs") << "plugins" << "q3" << QStringList{};
        // clang-format on
    }

    void getters()
    {
        QFETCH(QString, module);
        QFETCH(QString, device);
        QVERIFY(writeFile(
            cache(),
            R"({"plugins":[{"fileName":"a","device":["Q3","Q3"]},{"fileName":"b","device":["TR270"]},
                              {"fileName":"c","device":[1,"Q3"]}],
                              "icons":[{"fileName":"i","device":["TR270"]}],"music":[{"fileName":"m"}]})"));
        const QJsonArray generic = ZRStoreCacheHandler::getDownloadedStoreCacheData(module, device);
        QTEST(fileNames(generic), "expected");
        // Each module also has a getter of its own, which must give exactly what the general one
        // gives for the same device. The last branch serves "sounds", the remaining module in the
        // table.
        QJsonArray fixed;
        if (module == "plugins")
            fixed = ZRStoreCacheHandler::getDownloadedPluginsData(device);
        else if (module == "icons")
            fixed = ZRStoreCacheHandler::getDownloadedIconsData(device);
        else if (module == "music")
            fixed = ZRStoreCacheHandler::getDownloadedMusicData(device);
        else
            fixed = ZRStoreCacheHandler::getDownloadedSoundsData(device);
        QCOMPARE(fixed, generic);
    }

    // A cache file left alone for a while is parsed once for many readers; a
    // rewrite in place of the same length, or a new file, is still seen.
    void settledCacheIsReadAgainWhenChanged()
    {
        // The two model names used have the same length, so the files have the same size and the
        // size can't reveal a rewrite. A check that fails in a lambda leaves just the lambda, but
        // the case is still marked as failed.
        const auto writeCache = [this](const char *model) {
            QVERIFY(writeFile(cache(), QByteArray(R"({"plugins":[{"fileName":"a","device":[")") +
                                           model + "\"]}]}"));
        };
        // Each rewrite ends at another time, as a real one does.
        const auto settle = [this](int hoursAgo) {
            // Moves the modification time into the past, so that the file looks as if it had been
            // left alone. The file has to be open for setFileTime() to work.
            QFile file(cache());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                                     QFileDevice::FileModificationTime));
        };
        writeCache("Q3");
        settle(2);
        // The second round asks for an unchanged file and must give the same answer as the first.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(fileNames(ZRStoreCacheHandler::getDownloadedPluginsData("Q3")),
                     QStringList{"a"});
        // Same size as before but with the present time, not that of two hours ago. An answer
        // still based on the old content would list "a" for Q3.
        writeCache("W4");
        QCOMPARE(fileNames(ZRStoreCacheHandler::getDownloadedPluginsData("Q3")), QStringList{});
        // One hour and not two, so the time differs from that of the first settled file as well.
        settle(1);
        QCOMPARE(fileNames(ZRStoreCacheHandler::getDownloadedPluginsData("W4")), QStringList{"a"});
        // Once the file is gone the earlier content must not be served any more.
        QVERIFY(QFile::remove(cache()));
        QVERIFY(ZRStoreCacheHandler::getDownloadedPluginsData("").isEmpty());
        // The new file has the same bytes as the first one, and its entry has to be found again
        // after the answer was empty.
        writeCache("Q3");
        QCOMPARE(fileNames(ZRStoreCacheHandler::getDownloadedPluginsData("Q3")), QStringList{"a"});
    }

    // A file that does not hold a JSON object is never overwritten: readers
    // see no entries, the folder of a plugin is kept, and the first change
    // sets the file aside before it starts a new one.
    void damagedCache_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"plugins\":[{\"title\":\"T\",\"fileName\":\"t.sdPlugin\",\"dev");
        // This is valid JSON with a matching entry inside, yet it counts as damaged because the
        // root is not an object.
        QTest::newRow("array root") << QByteArray(R"([{"title":"T","fileName":"t.sdPlugin","device":[]}])");
        QTest::newRow("text root") << QByteArray(R"("plugins")");
        // The length is given because the first byte is zero. Without it the text would end there,
        // and the empty file would count as missing instead of damaged.
        QTest::newRow("binary") << QByteArray("\x00\x01\xff{", 4);
        // clang-format on
    }

    void damagedCache()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(cache(), content));
        QVERIFY(QDir(plugins()).mkpath("t.sdPlugin"));

        // One call covers one message, and the test fails if that message never comes. Repeating
        // it before each reader therefore also checks that each of them warns.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged store cache"));
        QVERIFY(ZRStoreCacheHandler::getDownloadedPluginsData("").isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged store cache"));
        // The entry can't be read, so nothing is known about the plugin, and the answer must be
        // no: its folder exists and would otherwise be up for deletion.
        QVERIFY(!ZRStoreCacheHandler::isDeletePluginDir("T", "t.sdPlugin"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged store cache"));
        QVERIFY(!ZRStoreCacheHandler::isPluginInstall("T", "t.sdPlugin"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged store cache"));
        QVERIFY(!ZRStoreCacheHandler::isPluginEnabled("T", "t.sdPlugin"));
        // Four readers have looked at the file by now; none of them may have changed or moved it.
        QCOMPARE(readFile(cache()), content);
        QVERIFY(setAside().isEmpty());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged store cache"));
        // The writer gives two messages, first that the cache is damaged and then where it was
        // kept. Both have to be announced before the call that causes them.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                "^The damaged store cache was kept as .*StoreCache\\.json\\.damaged-"));
        ZRStoreCacheHandler::updateStoreCacheData("icons", "Pack", "pack", "", "", "install");
        const QStringList aside = setAside();
        QCOMPARE(aside.size(), 1);
        // The file put aside holds the original bytes, so whatever can still be recovered from it
        // is not lost.
        QCOMPARE(readFile(folder() + "/" + aside.first()), content);
        // The new cache starts from nothing: it holds the installed pack alone, and no part of the
        // damaged text is carried over.
        QCOMPARE(readFile(cache()),
                 indented(QJsonObject{
                     {"icons", QJsonArray{QJsonObject{{"title", "Pack"},
                                                      {"fileName", "pack"},
                                                      {"localFile", ""},
                                                      {"serverFile", ""},
                                                      {"device", QJsonArray{"Q3"}}}}}}));
    }

    void damagedCacheBeforeMerge()
    {
        // Merging is the other way to change the cache, and it has to put a damaged file aside
        // just as an update does.
        const QByteArray damaged("{oops");
        QVERIFY(writeFile(cache(), damaged));
        const QString defaults = TestEnv::homePath() + "/defaults.json";
        const QByteArray defaultBytes =
            R"({"plugins":[{"title":"D","fileName":"d","device":["Q3"]}]})";
        QVERIFY(writeFile(defaults, defaultBytes));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged store cache"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^The damaged store cache was kept as"));
        QVERIFY(ZRStoreCacheHandler::mergeStoreCacheData(defaults));
        // The defaults are compact but the result is indented, unlike the plain copy of bytes made
        // when there is no cache.
        QCOMPARE(readFile(cache()), indented(QJsonDocument::fromJson(defaultBytes).object()));
        QCOMPARE(setAside().size(), 1);
        QCOMPARE(readFile(folder() + "/" + setAside().first()), damaged);
    }

    // A rewrite killed before it renamed its temporary file into place leaves
    // "StoreCache.json.XXXXXX" behind; the next write removes such leftovers
    // and nothing else.
    void leftoverTemporariesRemovedAtNextWrite()
    {
        const QStringList leftovers{"StoreCache.json.aBcDeF", "StoreCache.json.Xy12Zq"};
        // Each name misses the pattern of a leftover in one way: a longer suffix that marks a kept
        // damaged file, three characters, seven characters, another base name, or no suffix at
        // all. A leftover has exactly six letters or digits after the dot.
        const QStringList kept{"StoreCache.json.damaged-20260101-120000-000", "StoreCache.json.bak",
                               "StoreCache.json.abcdefg", "Other.json.abcdef", "StoreCache.json"};
        QVERIFY(writeFile(cache(), "{}"));
        // The last kept name is the cache itself. It is left out here so that its "{}" is not
        // overwritten with other content.
        for (const QString &name : leftovers + kept.mid(0, 4))
            QVERIFY(writeFile(folder() + "/" + name, "{\"plugins\":[]}"));

        // One message is announced for each leftover, so the test fails if fewer than two are
        // reported as removed.
        for (int i = 0; i < leftovers.size(); ++i)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression("^Removed an unfinished rewrite: .*"
                                                    "StoreCache\\.json\\.[A-Za-z0-9]{6}$"));
        ZRStoreCacheHandler::updateStoreCacheData("icons", "Pack", "pack", "", "", "install");
        // entryList() sorts by name, so the expected names are sorted as well. The comparison
        // finds both a leftover that stayed and a file that was removed by mistake.
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(QDir(folder()).entryList(QDir::Files, QDir::Name), expected);
        // Cleaning up must not replace the write itself: the pack has to be in the cache as its
        // single icon entry.
        QCOMPARE(
            QJsonDocument::fromJson(readFile(cache())).object().value("icons").toArray().size(), 1);
    }

    void missingCache()
    {
        QVERIFY(QDir(plugins()).mkpath("t.sdPlugin"));
        // The folder exists but no entry speaks of it. That is not enough to call the plugin
        // installed or enabled, nor to have its folder deleted.
        QVERIFY(!ZRStoreCacheHandler::isDeletePluginDir("T", "t.sdPlugin"));
        QVERIFY(!ZRStoreCacheHandler::isPluginInstall("T", "t.sdPlugin"));
        QVERIFY(!ZRStoreCacheHandler::isPluginEnabled("T", "t.sdPlugin"));
        QVERIFY(ZRStoreCacheHandler::getDeviceArrayByPluginName("t.sdPlugin").isEmpty());
        QVERIFY(ZRStoreCacheHandler::getDownloadedIconsData("").isEmpty());
        // Asking questions must not create the cache.
        QVERIFY(!QFile::exists(cache()));

        // An empty file counts as missing, not as damaged.
        QVERIFY(writeFile(cache(), "  \n"));
        QVERIFY(!ZRStoreCacheHandler::isDeletePluginDir("T", "t.sdPlugin"));
        // The first install into the blank file starts a new cache, and nothing is put aside since
        // there was no content to keep.
        ZRStoreCacheHandler::updateStoreCacheData("plugins", "T", "t.sdPlugin", "", "", "install");
        QVERIFY(setAside().isEmpty());
        // With an empty file name the entry is found by its title alone.
        QVERIFY(ZRStoreCacheHandler::isPluginEnabled("T", ""));
    }

    void missingFolderCreatesNothing()
    {
        // Undoes what init() prepared, so every call below finds no place to write to.
        QVERIFY(QDir(folder()).removeRecursively());
        ZRStoreCacheHandler::updateStoreCacheData("plugins", "T", "t", "", "", "install");
        QVERIFY(!ZRStoreCacheHandler::isPluginInstall("T", "t"));
        QVERIFY(!ZRStoreCacheHandler::isDeletePluginDir("T", "t"));
        const QString defaults = TestEnv::homePath() + "/defaults.json";
        QVERIFY(writeFile(defaults, R"({"plugins":[]})"));
        // Merging reports the failed write with a warning and with its return value;
        // updateStoreCacheData() above returns nothing that could be checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write"));
        QVERIFY(!ZRStoreCacheHandler::mergeStoreCacheData(defaults));

        ZRSetting setting;
        QSignalSpy actionList(&setting, &ZRSetting::sigUpdateActionList);
        setting.clickEnableOBSPluginCheckBox(true);
        // Elsewhere a click gives exactly one signal. Here the choice can't be stored, and
        // listeners must not be told of a change that did not happen.
        QCOMPARE(actionList.size(), 0);
        QVERIFY(!QFileInfo::exists(folder()));
    }

    // An entry's file name becomes part of a path only when it is one plain
    // component; each of these would otherwise name an existing folder.
    void unsafeFileNames_data()
    {
        // clang-format off
        QTest::addColumn<QString>("fileName");
        QTest::newRow("parent") << "..";
        QTest::newRow("current") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("climbs out") << "../config";
        QTest::newRow("nested") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        // clang-format on
    }

    void unsafeFileNames()
    {
        QFETCH(QString, fileName);
        // Both folders are made so that a refusal comes from the form of the name and not from a
        // folder that doesn't exist. Where the backslash is no separator, the second is a single
        // folder with that character in its name.
        QVERIFY(QDir(plugins()).mkpath("a/b"));
        QVERIFY(QDir(plugins()).mkpath("a\\b"));
        const QByteArray content = indented(
            QJsonObject{{"plugins", QJsonArray{QJsonObject{{"title", "T"},
                                                           {"fileName", fileName},
                                                           {"device", QJsonArray{"Q3"}}}}}});
        QVERIFY(writeFile(cache(), content));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not a plugin folder name"));
        // The name is passed in directly here, while the check further down takes it from the
        // cache entry.
        QVERIFY(!ZRStoreCacheHandler::isPluginExist(fileName));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Store cache entry with an unusable file name"));
        // The entry is looked up by title, so the file name stored in it is the one that gets
        // judged. For the row with ".." the answer must be no, although that path leads to an
        // existing folder.
        QVERIFY(!ZRStoreCacheHandler::isPluginInstall("T", ""));
        // The unusable entry is refused but neither repaired nor removed from the file.
        QCOMPARE(readFile(cache()), content);
    }

    void pluginExists()
    {
        QVERIFY(QDir(plugins()).mkpath("x.sdPlugin"));
        QVERIFY(ZRStoreCacheHandler::isPluginExist("x.sdPlugin"));
        QVERIFY(!ZRStoreCacheHandler::isPluginExist("y.sdPlugin"));
        // The answer comes from the plugin folder alone, and the cache is neither needed nor
        // created for it.
        QVERIFY(!QFile::exists(cache()));
    }

    void mergeWithoutCacheCopiesBytes()
    {
        const QString defaults = TestEnv::homePath() + "/defaults.json";
        // Not in the indented form on purpose: the copy keeps the bytes.
        const QByteArray bytes =
            "{ \"plugins\" : [ {\"title\":\"D\", \"fileName\":\"d\", \"device\":[\"Q3\"]} ] }\n";
        QVERIFY(writeFile(defaults, bytes));
        // With no cache there is nothing to combine, so the defaults become the cache as they are.
        QVERIFY(ZRStoreCacheHandler::mergeStoreCacheData(defaults));
        QCOMPARE(readFile(cache()), bytes);
    }

    void mergeRefusesUnusableDefaults_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("content");
        // A null array stands for a file that is not written at all, while the next row has an
        // empty one that is not null. The test tells them apart with isNull(), as isEmpty() would
        // be true for both.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("not json") << QByteArray("{plugins");
        QTest::newRow("array") << QByteArray("[]");
        // clang-format on
    }

    void mergeRefusesUnusableDefaults()
    {
        QFETCH(QByteArray, content);
        const QString defaults = TestEnv::homePath() + "/defaults.json";
        // The row for the missing file needs it to be absent, whatever another case left under the
        // same name.
        QFile::remove(defaults);
        if (!content.isNull())
            QVERIFY(writeFile(defaults, content));
        const QByteArray cacheBytes = R"({"plugins":[]})";
        QVERIFY(writeFile(cache(), cacheBytes));
        QVERIFY(!ZRStoreCacheHandler::mergeStoreCacheData(defaults));
        // The defaults are found unusable before the cache is touched, so even its compact form is
        // still there.
        QCOMPARE(readFile(cache()), cacheBytes);
    }

    void defaultPlugin_data()
    {
        // clang-format off
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("expected");
        QTest::newRow("listed") << "Q3" << "clock.sdPlugin" << true;
        QTest::newRow("other model") << "TR270" << "clock.sdPlugin" << false;
        // The plugin is listed twice, first for Q3 and then for W4. The search stops at the first
        // entry with the file name, so W4 in the second one is not seen and the answer is false.
        QTest::newRow("first entry decides") << "W4" << "clock.sdPlugin" << false;
        QTest::newRow("unknown plugin") << "Q3" << "other.sdPlugin" << false;
        // The file does hold an entry with an empty name for Q3, so false shows that an empty name
        // is refused before or in spite of a match.
        QTest::newRow("empty file name") << "Q3" << "" << false;
        // clang-format on
    }

    void defaultPlugin()
    {
        QFETCH(QString, device);
        QFETCH(QString, fileName);
        const QString work = TestEnv::homePath() + "/work";
        QVERIFY(QDir().mkpath(work + "/defaultData"));
        QVERIFY(writeFile(
            work + "/defaultData/defaultPluginsCache.json",
            R"({"plugins":[{"fileName":"clock.sdPlugin","device":["Q3"]},{"fileName":"clock.sdPlugin","device":["W4"]},
                                 {"fileName":"","device":["Q3"]}]})"));
        // isDefaultPlugin() looks for the defaults below the working directory, so the test moves
        // to a folder prepared for it and remembers where it came from.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        // The answer is stored and compared after the directory is restored. A failing check
        // leaves the function at once and would otherwise let later cases run in the wrong folder.
        const bool answer = ZRStoreCacheHandler::isDefaultPlugin(device, fileName);
        QDir::setCurrent(previous);
        QTEST(answer, "expected");
    }
};

// The moc output follows the class here as well, since the class has no header of its own.
CORVALINTH_TEST_MAIN(TestStoreCache)
#include "tst_storecache.moc"
