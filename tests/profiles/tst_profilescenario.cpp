/*
 * Runs one long scenario against the profile store on a real data location, then starts the same
 * executable again to load the files it left and compares both states as JSON. The first argument
 * decides the role in main(): the test run isolates the home folder and works through scenario(),
 * while the child loads the store, writes dumpStore() to a file and exits. Both roles share
 * dumpStore(), so a difference between the dumps comes from saving or loading. The steps of
 * scenario() depend on their order, because onInsertAction() writes to whichever profile was made
 * current last.
 */
#include "profilefixture.h"

#include "sqlite3cli.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

using namespace ProfileFixture;

namespace {

const QString kK15V2 = QStringLiteral("Corvalinth[K15V2]");
const char kOpenChild[] = "com.vostrel.corvalinth.profile.openchild";
// Passed by scenario() and compared in main(), so parent and child agree on one spelling.
const char kDumpArgument[] = "--dump-cache";

ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

// Draws a fresh ActionID from the store. A multi-action also gets two items with identifiers of
// their own, so it adds three identifiers to collectTree() where a plain key adds one.
ActionData makeAction(int column, int row, const QString &uuid = "com.vostrel.corvalinth.hotkey")
{
    ActionData data;
    data.Coordinates = ActionData::coordinatesText(column, row);
    data.ActionID = store()->getTheUniqueActionID();
    data.Name = "Key";
    data.UUID = uuid;
    data.Controller = "Keypad";
    data.States = QJsonArray{QJsonObject{{"Image", ""}, {"ShowTitle", true}}};
    if (ActionData::isMultiActionUUID(uuid)) {
        data.Actions = QJsonArray{QJsonObject{{"ActionID", store()->getTheUniqueActionID()}},
                                  QJsonObject{{"ActionID", store()->getTheUniqueActionID()}}};
    }
    return data;
}

// The folder name in ProfileUUID is the link that collectTree() follows from one profile to the
// next.
ActionData openFolder(int column, int row, const QString &folder)
{
    ActionData data = makeAction(column, row, kOpenChild);
    data.Settings = QJsonObject{{"ProfileUUID", folder}};
    return data;
}

// The whole cache and list as JSON, in an order that does not depend on how
// the records were made.
QJsonObject dumpStore()
{
    QList<ProfileData> profiles = store()->cachedProfiles();
    // The child may hold its records in another order, and scenario() compares them by index, so
    // both sides sort by path first.
    std::sort(profiles.begin(), profiles.end(), [](const ProfileData &a, const ProfileData &b) {
        return a.FolderPath < b.FolderPath;
    });
    QJsonArray records;
    for (const ProfileData &p : std::as_const(profiles)) {
        records.append(QJsonObject{{"FolderName", p.FolderName},
                                   {"FolderPath", p.FolderPath},
                                   {"ManifestPath", p.ManifestPath},
                                   {"Manifest", p.Manifest.object()},
                                   {"DeviceModel", p.DeviceModel},
                                   {"DeviceUUID", p.DeviceUUID},
                                   {"Name", p.Name},
                                   {"Version", p.Version},
                                   {"ThemeBackground", p.ThemeBackground},
                                   {"ThemeBackgroundCover", p.ThemeBackgroundCover},
                                   {"ThemeBackgroundRotateAngle", p.ThemeBackgroundRotateAngle}});
    }
    QJsonObject lists;
    // Held in a local so that both iterators of the loop belong to the same container.
    const auto all = store()->getManifestProfileNameList();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        QList<ProfileInformation> entries = *it;
        // The order of entries within a device is levelled here, so it does not count as a
        // difference between the two processes.
        std::sort(entries.begin(), entries.end(),
                  [](const ProfileInformation &a, const ProfileInformation &b) {
                      return a.FolderName < b.FolderName;
                  });
        QJsonArray array;
        for (const ProfileInformation &e : std::as_const(entries))
            array.append(
                QJsonArray{e.FolderName, e.FolderPath, e.DeviceModel, e.Name, e.AppIdentifier});
        lists.insert(it.key(), array);
    }
    return QJsonObject{{"profiles", records}, {"lists", lists}};
}

// What a fresh process loads at start-up, written to path.
int dumpInChild(const QString &path)
{
    // Set before loading, because the load rewrites default scene names in the current language
    // and the parent works in English.
    useLanguage("en");
    store()->loadAllProfiles();
    const QByteArray bytes = QJsonDocument(dumpStore()).toJson();
    ZRProfileManager::release();
    // Becomes the exit code that scenario() checks: 0 when the dump was written, 1 when it was
    // not.
    return TestEnv::writeFile(path, bytes) ? 0 : 1;
}

// Every ActionID of the folder and of the folders its keys open.
void collectTree(const QString &mainPath, const QString &folder, QStringList &ids,
                 QStringList &folders)
{
    // All folders lie side by side under the main profile, however deep they are nested, so the
    // path never grows with the recursion.
    const QString path = QDir::toNativeSeparators(mainPath + "/profiles/" + folder);
    folders.append(folder);
    const ProfileData record = store()->getProfileData(folder, path);
    for (const ActionData &action : record.getActionDataList()) {
        // The back key of a newly made folder has no ActionID and is left out, which is why a
        // pasted tree later yields more identifiers than its original.
        if (!action.ActionID.isEmpty())
            ids.append(action.ActionID);
        for (const QJsonValue &item : action.Actions)
            ids.append(item.toObject().value("ActionID").toString());
        // The recursion ends at folders without an open-folder key, so the tree must not lead back
        // to a folder above.
        if (action.UUID == QLatin1String(kOpenChild))
            collectTree(mainPath, action.Settings.value("ProfileUUID").toString(), ids, folders);
    }
}

QStringList imagesNamed(const QString &folderPath)
{
    // Reads the manifest file rather than the cache, so the picture check covers what was really
    // saved.
    QStringList names;
    const QJsonObject actions = readJson(manifestOf(folderPath)).value("Actions").toObject();
    for (const QJsonValue &action : actions) {
        for (const QJsonValue &state : action.toObject().value("States").toArray()) {
            const QString image = state.toObject().value("Image").toString();
            if (!image.isEmpty())
                names.append(image);
        }
    }
    return names;
}

} // namespace

// One scene's whole life on "Corvalinth[K15V2]", then a new process loads
// what this one made and must see the same profiles, pages and folders.
class TestProfileScenario : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useLanguage("en");
        resetStore();
    }
    void cleanupTestCase() { ZRProfileManager::release(); }

    void scenario()
    {
        // loadCurrentProfileData() takes no device and works on the current one, so this comes
        // first. With no scene stored yet, it makes one.
        Utilities::saveCurrentDevice(kK15V2);
        QCOMPARE(store()->loadCurrentProfileData().object().value("Name").toString(),
                 QStringLiteral("Default Scene"));
        const QString mainName = ZRProfileManager::getCurrentMainZRProfileName();
        const QString mainPath = ZRProfileManager::getCurrentMainZRProfilePath();
        QVERIFY(!mainName.isEmpty());

        // Five pages, actions on the main profile and on page 3.
        const QJsonArray pages =
            store()->createProfilePages(kK15V2, mainName, mainPath).value("Pages").toArray();
        // Index 0 holds the main profile's own name and five new pages follow, so index 2 below is
        // the third page.
        QCOMPARE(pages.size(), 6);
        QVERIFY(store()->onInsertAction(makeAction(0, 0)));
        QVERIFY(store()->onInsertAction(makeAction(1, 1, kMultiActionRoutineUUID)));
        const QString page3 = pages.at(2).toString();
        store()->setCurrentProfile(page3,
                                   QDir::toNativeSeparators(mainPath + "/profiles/" + page3));
        QVERIFY(store()->onInsertAction(makeAction(2, 2)));

        // A folder on the main profile, a nested folder inside it.
        store()->setCurrentProfile(mainName, mainPath);
        const ProfileData folder = store()->createFolderActionProfile(kK15V2, mainName);
        QVERIFY(!folder.FolderName.isEmpty());
        // A new folder is not empty: it starts with its back key at column 0, row 2.
        QCOMPARE(readJson(folder.ManifestPath).value("Actions").toObject().keys(),
                 QStringList{"0,2"});
        // Making a folder does not place a key for it. The key is stored separately on the profile
        // that is current, here the main one.
        QVERIFY(store()->onInsertAction(openFolder(1, 0, folder.FolderName)));
        store()->setCurrentProfile(folder.FolderName, folder.FolderPath);
        QVERIFY(store()->onInsertAction(makeAction(1, 1)));
        QVERIFY(store()->onInsertAction(makeAction(2, 1, kMultiActionRandomUUID)));
        const ProfileData nested = store()->createFolderActionProfile(kK15V2, mainName);
        QVERIFY(store()->onInsertAction(openFolder(3, 0, nested.FolderName)));
        store()->setCurrentProfile(nested.FolderName, nested.FolderPath);
        QVERIFY(store()->onInsertAction(makeAction(1, 0)));
        // The lookup goes upwards: given the nested folder, it returns the one whose key opens it.
        QCOMPARE(store()->getFolderProfileData(nested.FolderName, mainPath).FolderName,
                 folder.FolderName);

        // Paste the tree: new folders, new ActionIDs, the images along.
        store()->setCurrentProfile(mainName, mainPath);
        QStringList originalIDs;
        QStringList originalFolders;
        collectTree(mainPath, folder.FolderName, originalIDs, originalFolders);
        QCOMPARE(originalFolders.size(), 2);
        // This also creates the empty target folder on disk, not just a name.
        const QString copy = store()->getNewZRProfileName(mainName);
        QVERIFY(store()->pasteFolderActionZRProfile(mainPath, folder.FolderName, mainPath, copy));
        // Needed for the child as well: a start clears folders that no manifest reaches, so
        // without this key the copy would be gone there.
        QVERIFY(store()->onInsertAction(openFolder(4, 0, copy)));
        QStringList copyIDs;
        QStringList copyFolders;
        collectTree(mainPath, copy, copyIDs, copyFolders);
        // The folder and the nested one, each under a new name.
        QCOMPARE(copyFolders.size(), 2);
        // Every copied action has one, the two back keys included.
        QCOMPARE(copyIDs.size(), originalIDs.size() + 2);
        // A set drops duplicates, so equal sizes mean that no identifier repeats. The originals
        // give 1 + 3 + 1 in the folder and 1 in the nested one, 6 in all, so the copy has 8.
        QCOMPARE(QSet<QString>(copyIDs.cbegin(), copyIDs.cend()).size(), copyIDs.size());
        for (const QString &id : std::as_const(copyIDs))
            QVERIFY2(!originalIDs.contains(id), qPrintable(id));
        for (const QString &name : std::as_const(copyFolders)) {
            QVERIFY(!originalFolders.contains(name));
            const QString path = mainPath + "/profiles/" + name;
            for (const QString &image : imagesNamed(path))
                QVERIFY2(QFileInfo::exists(path + "/Images/" + image), qPrintable(image));
        }

        // Delete the original tree.
        QVERIFY(store()->deleteFolderActionProfile(folder.FolderName));
        // The key that opened the folder goes in a step of its own. The main profile is still
        // current, so 1,0 means its key.
        QVERIFY(store()->onRemoveAction(1, 0));
        for (const QString &name : std::as_const(originalFolders))
            QVERIFY(!QFileInfo::exists(mainPath + "/profiles/" + name));
        for (const QString &name : std::as_const(copyFolders))
            QVERIFY(QFileInfo::exists(mainPath + "/profiles/" + name + "/manifest.json"));

        // Rename and bind; a second scene; the display order.
        ProfileInformation info = store()->getManifestProfileNameList().value(kK15V2).first();
        info.Name = "Streaming";
        QVERIFY(store()->renameManifestProfileName(info));
        info.AppIdentifier = "*";
        QVERIFY(store()->saveProfileAppIdentifier(info));
        const ProfileData second = store()->createProfile(kK15V2);
        // The first scene is called "Streaming" by now, so the default name is free again.
        QCOMPARE(second.Name, QStringLiteral("Default Scene"));
        QCOMPARE(store()->getDisplayProfileInformationList(kK15V2).size(), 2);
        QVERIFY(Utilities::updateDisplayProfileList(kK15V2, {second.FolderName, mainName}));
        QCOMPARE(store()->getDisplayProfileInformationList(kK15V2).first().FolderName,
                 second.FolderName);
        // Queries the database file directly, which shows that the order was stored and not just
        // held in memory. The table bears the device's name.
        QCOMPARE(sqlite3Lines(Utilities::getDataCacheFilePath(),
                              "SELECT Profile FROM \"Corvalinth[K15V2]\""),
                 (QStringList{second.FolderName, mainName}));

        // A new process loads the same.
        const QJsonObject here = dumpStore();
        // Two scenes, five pages and the two pasted folders. The original two were deleted.
        QCOMPARE(here.value("profiles").toArray().size(), 2 + 5 + 2);
        QTemporaryDir out;
        const QString dumpPath = out.filePath("dump.json");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {kDumpArgument, dumpPath});
        // Two minutes in place of Qt's default of 30 seconds, as the child starts a whole
        // application and loads the store.
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject there = readJson(dumpPath);
        const QJsonArray a = here.value("profiles").toArray();
        const QJsonArray b = there.value("profiles").toArray();
        QCOMPARE(b.size(), a.size());
        // Compared record by record, so a failure shows the one that differs instead of two whole
        // dumps.
        for (qsizetype i = 0; i < a.size(); ++i)
            QCOMPARE(QJsonDocument(b.at(i).toObject()).toJson(),
                     QJsonDocument(a.at(i).toObject()).toJson());
        QCOMPARE(there.value("lists"), here.value("lists"));
    }
};

int main(int argc, char *argv[])
{
    // Read from the raw arguments, because the home folder has to be isolated before the
    // application object exists.
    const bool child = argc >= 3 && qstrcmp(argv[1], kDumpArgument) == 0;
    if (!child)
        TestEnv::isolateHome(); // the child shares its parent's data location
    QApplication app(argc, argv);
    // Qt can derive data paths from these two names, so both roles set the same ones before the
    // store is used.
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    if (child)
        return dumpInChild(QString::fromLocal8Bit(argv[2]));
    TestProfileScenario tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_profilescenario.moc"
