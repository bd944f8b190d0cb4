/*
 * Drives the one ZRProfileManager instance against profile folders on disk and compares the
 * folders, their manifests and the manager's cache afterwards. init() runs before each test
 * function and each data row: it resets the store, makes a new main profile in m_main and sets it
 * current. addFolder() makes a sub-profile under m_main and puts the key that opens it on
 * whichever profile is current at that moment, so the tests build nested trees by alternating
 * addFolder() and setCurrentProfile(). On disk the folders lie side by side below the main
 * profile; just the ProfileUUID settings of the keys say which is nested in which.
 */
#include "profilefixture.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

using namespace ProfileFixture;

namespace {

const QString kK15V2 = QStringLiteral("Corvalinth[K15V2]");
// Action type of a key whose ProfileUUID setting names the sub-profile to open. The back key
// inside a folder has another UUID and an empty ProfileUUID.
const char kOpenChild[] = "com.vostrel.corvalinth.profile.openchild";

ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

// The argument is converted to native separators but the cached FolderPath is not, so a match
// needs the cache to hold native paths. The comparison is exact: a trailing slash counts as not
// cached.
bool cachedAt(const QString &path)
{
    for (const ProfileData &entry : store()->cachedProfiles()) {
        if (entry.FolderPath == QDir::toNativeSeparators(path))
            return true;
    }
    return false;
}

// Builds the key's data and stores nothing; onInsertAction() does that, on the current profile.
// The folder text is not checked here, which lets tests plant page names or paths such as
// "../../canary".
ActionData openFolder(int column, int row, const QString &folder)
{
    ActionData data;
    data.Coordinates = ActionData::coordinatesText(column, row);
    data.ActionID = store()->getTheUniqueActionID();
    data.Name = "Open Folder";
    data.UUID = kOpenChild;
    data.Settings = QJsonObject{{"ProfileUUID", folder}};
    return data;
}

// Lists names, not paths, with pages and folders mixed. A missing "profiles" folder gives an empty
// list as well.
QStringList subFolders(const QString &mainPath)
{
    return QDir(mainPath + "/profiles").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Folder sub-profiles: the back key, the parent search, deleting and
// pasting trees, and names from outside that must not leave the profile.
class TestProfileFolders : public QObject
{
    Q_OBJECT

    ProfileData m_main;

    // A folder made on the profile shown at column,row, shown afterwards.
    ProfileData addFolder(int column, int row)
    {
        // The parent passed is m_main even while a page or folder is current, whereas the key goes
        // to the current profile. Nothing here calls setCurrentProfile(), so a caller that wants
        // to nest deeper must do so itself. If either step fails the result has an empty
        // FolderName.
        const ProfileData folder = store()->createFolderActionProfile(kK15V2, m_main.FolderName);
        if (folder.FolderName.isEmpty() ||
            !store()->onInsertAction(openFolder(column, row, folder.FolderName)))
            return ProfileData();
        return folder;
    }

private slots:
    void initTestCase() { useLanguage("en"); }
    // The reset has to come before createProfile(), and m_main must be filled before its name and
    // path are handed on. The last step makes later inserts land on the main profile.
    void init()
    {
        resetStore();
        Utilities::saveCurrentDevice(kK15V2);
        m_main = store()->createProfile(kK15V2);
        Utilities::saveDeviceConfig(kK15V2, m_main.FolderName, m_main.FolderPath);
        store()->setCurrentProfile(m_main.FolderName, m_main.FolderPath);
    }
    void cleanupTestCase() { ZRProfileManager::release(); }

    // Positions read "column,row", so "2,4" is column 2, row 4.
    void backKeyPosition_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("position");
        QTest::newRow("K15V2") << kK15V2 << "0,2";
        QTest::newRow("ZM42") << "ZM42"
                              << "0,2";
        QTest::newRow("TR270") << "TR270"
                               << "2,2";
        QTest::newRow("VXK310E") << "VXK310E"
                                 << "2,2";
        QTest::newRow("K15M") << "Corvalinth[K15M]"
                              << "4,1";
        QTest::newRow("VXK620") << "VXK620"
                                << "2,4";
        QTest::newRow("K17") << "Corvalinth[K17]"
                             << "0,0";
        // A model that is not known must still get a folder with a back key, placed at "0,0",
        // rather than a refusal.
        QTest::newRow("unknown") << "UnknownDevice"
                                 << "0,0";
    }

    void backKeyPosition()
    {
        // The main profile is the K15V2 one in every row, so the position has to follow the device
        // passed to the call and not the parent's device.
        QFETCH(QString, device);
        QFETCH(QString, position);
        const ProfileData folder = store()->createFolderActionProfile(device, m_main.FolderName);
        QVERIFY(!folder.FolderName.isEmpty());
        const QJsonObject manifest = readJson(folder.ManifestPath);
        // The whole key list is compared, so an extra key fails the test just as a missing one
        // does.
        QCOMPARE(keysOf(manifest),
                 (QStringList{"Actions", "DeviceModel", "DeviceUUID", "Name", "Version"}));
        QCOMPARE(manifest.value("Name").toString(), QString());
        QCOMPARE(manifest.value("DeviceUUID").toString(), device);
        const QJsonObject actions = manifest.value("Actions").toObject();
        // A new folder holds exactly one action, its back key.
        QCOMPARE(actions.keys(), QStringList{position});
        const QJsonObject back = actions.value(position).toObject();
        QCOMPARE(keysOf(back), (QStringList{"Name", "Settings", "State", "States", "UUID"}));
        QCOMPARE(back.value("Name").toString(), QStringLiteral("Open Folder"));
        // The back key does not name its parent. Finding the parent is left to
        // getFolderProfileData(), which parentSearch() covers.
        QCOMPARE(back.value("Settings").toObject(), (QJsonObject{{"ProfileUUID", ""}}));
        QCOMPARE(back.value("UUID").toString(),
                 QStringLiteral("com.vostrel.corvalinth.profile.backtoparent"));
        const QJsonObject state = back.value("States").toArray().at(0).toObject();
        // QJsonValue compares the type too: the size is stored as the text "8", and the number 8
        // would fail here.
        QCOMPARE(state.value("FontSize"), QJsonValue("8"));
        QCOMPARE(state.value("ShowTitle"), QJsonValue(true));
        const QString image = state.value("Image").toString();
        // The anchors reject a path in front of the name. The checks below tie that name to the
        // one file in Images and to a picture that can be loaded.
        QVERIFY(QRegularExpression("^[A-Z0-9]{27}\\.png$").match(image).hasMatch());
        QCOMPARE(QDir(folder.FolderPath + "/Images").entryList(QDir::Files), QStringList{image});
        QVERIFY(!QImage(folder.FolderPath + "/Images/" + image).isNull());
    }

    // Refusal shows as an empty FolderName. The third name carries the right suffix but is a path,
    // so testing the suffix alone would let it through. The last two checks make sure that a
    // refused call left no folder behind.
    void badMainNames()
    {
        QVERIFY(store()->createFolderActionProfile(kK15V2, "Scene").FolderName.isEmpty());
        QVERIFY(store()->createFolderActionProfile(kK15V2, "").FolderName.isEmpty());
        QVERIFY(store()->createFolderActionProfile(kK15V2, "../x.sdProfile").FolderName.isEmpty());
        QVERIFY(subFolders(m_main.FolderPath).isEmpty());
        QVERIFY(!QFileInfo::exists(root() + "/../x.sdProfile"));
    }

    // Builds two branches: the main profile opens onMain, while page 3 opens onPage, which in turn
    // opens nested. Each search must return the profile that holds the opening key, which for
    // nested is onPage and not the main profile.
    void parentSearch()
    {
        const QJsonObject pages =
            store()->createProfilePages(kK15V2, m_main.FolderName, m_main.FolderPath);
        const QString page3 = pages.value("Pages").toArray().at(2).toString();
        const QString page3Path =
            QDir::toNativeSeparators(m_main.FolderPath + "/profiles/" + page3);

        const ProfileData onMain = addFolder(1, 0);
        // Without this switch the next key would land on the main profile, and the search for
        // onPage would find that instead of page 3.
        store()->setCurrentProfile(page3, page3Path);
        const ProfileData onPage = addFolder(1, 1);
        store()->setCurrentProfile(onPage.FolderName, onPage.FolderPath);
        const ProfileData nested = addFolder(2, 0);

        QCOMPARE(store()->getFolderProfileData(onMain.FolderName, m_main.FolderPath).FolderName,
                 m_main.FolderName);
        QCOMPARE(store()->getFolderProfileData(onPage.FolderName, m_main.FolderPath).FolderName,
                 page3);
        QCOMPARE(store()->getFolderProfileData(nested.FolderName, m_main.FolderPath).FolderName,
                 onPage.FolderName);
        // Every back key has an empty ProfileUUID, so an empty name compared with the keys'
        // settings would match one. It must find nothing.
        QVERIFY(store()->getFolderProfileData("", m_main.FolderPath).FolderName.isEmpty());
        QVERIFY(store()
                    ->getFolderProfileData("nothing.sdProfile", m_main.FolderPath)
                    .FolderName.isEmpty());
        // Only the given main profile is searched.
        const ProfileData other = store()->createProfile(kK15V2);
        QVERIFY(store()
                    ->getFolderProfileData(onMain.FolderName, other.FolderPath)
                    .FolderName.isEmpty());
    }

    // Three nested folders go with their key, from disk and cache, also where
    // a nested one is not cached and where one is shown.
    void deleteTree()
    {
        const ProfileData a = addFolder(1, 0);
        store()->setCurrentProfile(a.FolderName, a.FolderPath);
        const ProfileData b = addFolder(1, 0);
        store()->setCurrentProfile(b.FolderName, b.FolderPath);
        const ProfileData c = addFolder(1, 0);
        store()->setCurrentProfile(c.FolderName, c.FolderPath);
        // With b out of the cache, c can be reached only through the key in b's manifest on disk.
        // A deletion that walked the cache alone would leave c behind.
        QVERIFY(store()->removeTemporaryProfileData(b)); // not cached, still visited

        QVERIFY(store()->deleteFolderActionProfile(a.FolderName));
        for (const ProfileData &folder : {a, b, c}) {
            QVERIFY(!QFileInfo::exists(folder.FolderPath));
            QVERIFY(!cachedAt(folder.FolderPath));
        }
        // Deleting the same name again reports failure, and the main profile is untouched by both
        // calls.
        QVERIFY(!store()->deleteFolderActionProfile(a.FolderName));
        QVERIFY(cachedAt(m_main.FolderPath));
    }

    // A folder key never names a page: deleting such a key, or a folder
    // that opens a page, leaves the page's folder that "Pages" lists.
    void pagesAreNoFolders()
    {
        const QJsonObject pages =
            store()->createProfilePages(kK15V2, m_main.FolderName, m_main.FolderPath);
        const QString page = pages["Pages"].toArray().at(2).toString();
        const QString pagePath = m_main.FolderPath + "/profiles/" + page;
        // Inserting a key that names a page is accepted; the refusal comes when the deletion is
        // asked for.
        QVERIFY(store()->onInsertAction(openFolder(0, 0, page)));
        const ProfileData folder = addFolder(1, 0);
        store()->setCurrentProfile(folder.FolderName, folder.FolderPath);
        // This key sits inside the folder deleted below, so following every ProfileUUID while
        // deleting would take the page along.
        QVERIFY(store()->onInsertAction(openFolder(2, 0, page)));

        // Has to be registered before the call that logs. Qt Test fails the function if the
        // message never comes.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("names a page"));
        QVERIFY(!store()->deleteFolderActionProfile(page));
        QVERIFY(store()->deleteFolderActionProfile(folder.FolderName));
        QVERIFY(!QFileInfo::exists(folder.FolderPath));
        QVERIFY(QFileInfo::exists(pagePath + "/manifest.json"));
        QVERIFY(cachedAt(pagePath));
        QCOMPARE(store()->getProfilePages(m_main.FolderName, m_main.FolderPath), pages);
    }

    // Folder names from action settings and the clipboard are outside input:
    // nothing outside the main profile's "profiles" folder is touched.
    void hostileFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        // The rows cover different checks: "../../canary.sdProfile" has a valid suffix, the
        // absolute path has no dots to look for, "." is the "profiles" folder itself and ".." is
        // the main profile.
        QTest::newRow("parent") << "../../canary";
        QTest::newRow("parent with suffix") << "../../canary.sdProfile";
        QTest::newRow("sibling main") << "../../SIBLING.sdProfile";
        QTest::newRow("absolute") << (QDir::tempPath() + "/canary");
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }

    void hostileFolderNames()
    {
        QFETCH(QString, name);
        // "../../x" from a main profile's "profiles" folder is the profiles root.
        const QString canary = root() + "/canary";
        const QString canarySuffix = root() + "/canary.sdProfile";
        const QString sibling = root() + "/SIBLING.sdProfile";
        // These are real folders with a readable manifest, so a deletion or paste that followed
        // the path would have something to act on, and the loss would show at the end.
        for (const QString &path : {canary, canarySuffix, sibling})
            QVERIFY(TestEnv::writeFile(path + "/manifest.json", "{\"Actions\":{}}"));
        const ProfileData inside = addFolder(3, 0);
        // A folder whose key names the hostile value, as a nested folder would.
        store()->setCurrentProfile(inside.FolderName, inside.FolderPath);
        // The insert has to succeed, otherwise the paste and the deletion of the inside folder
        // would meet no hostile name.
        QVERIFY(store()->onInsertAction(openFolder(1, 1, name)));
        store()->setCurrentProfile(m_main.FolderName, m_main.FolderPath);

        QVERIFY(!store()->deleteFolderActionProfile(name));
        QVERIFY(!store()->deleteFolderActionProfile(QString()));
        const QString target = store()->getNewZRProfileName(m_main.FolderName);
        QVERIFY(!store()->pasteFolderActionZRProfile(m_main.FolderPath, name, m_main.FolderPath,
                                                     target));
        // The folder naming it pastes nothing and deletes only itself.
        QVERIFY(!store()->pasteFolderActionZRProfile(inside.FolderName, target));
        QVERIFY(QDir(m_main.FolderPath + "/profiles/" + target)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
        QVERIFY(store()->deleteFolderActionProfile(inside.FolderName));
        QVERIFY(!QFileInfo::exists(inside.FolderPath));
        for (const QString &path : {canary, canarySuffix, sibling})
            QVERIFY2(QFileInfo::exists(path + "/manifest.json"), qPrintable(path));
        // Matters most for "..", which leads from "profiles" to the main profile itself.
        QVERIFY(QFileInfo::exists(m_main.ManifestPath));
        QDir(canary).removeRecursively();
        QDir(canarySuffix).removeRecursively();
    }

    void clipboardMainPathMustBeAMainProfile_data()
    {
        QTest::addColumn<QString>("mainPath");
        QTest::newRow("profiles root") << root();
        QTest::newRow("parent of root") << root() + "/..";
        QTest::newRow("unregistered folder") << root() + "/STRAY.sdProfile";
        // "SUB" is a marker: the data function runs before init(), when no folder exists yet. The
        // test puts the real path in its place.
        QTest::newRow("a sub-profile") << "SUB";
    }

    void clipboardMainPathMustBeAMainProfile()
    {
        QFETCH(QString, mainPath);
        const ProfileData folder = addFolder(1, 0);
        // This folder has the right suffix and a "profiles" folder but was not made through the
        // manager, so existing on disk must not be enough to pass.
        QDir().mkpath(root() + "/STRAY.sdProfile/profiles");
        if (mainPath == "SUB")
            mainPath = folder.FolderPath;
        const QStringList before = subFolders(m_main.FolderPath);
        const QString target = store()->getNewZRProfileName(m_main.FolderName);
        // The bad path is tried as the source first and as the destination next, with the other
        // side valid each time.
        QVERIFY(!store()->pasteFolderActionZRProfile(mainPath, folder.FolderName, m_main.FolderPath,
                                                     target));
        QVERIFY(!store()->pasteFolderActionZRProfile(m_main.FolderPath, folder.FolderName, mainPath,
                                                     target));
        // One more than before, because getNewZRProfileName() makes the target folder itself. A
        // refused paste leaves that folder, empty.
        QCOMPARE(subFolders(m_main.FolderPath).size(), before.size() + 1);
        QVERIFY(QDir(m_main.FolderPath + "/profiles/" + target)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // A paste that fails part-way keeps nothing it made.
    void failedPasteIsUndone()
    {
        // b is nested in a, so pasting a has to copy two folders and can fail at either.
        const ProfileData a = addFolder(1, 0);
        store()->setCurrentProfile(a.FolderName, a.FolderPath);
        const ProfileData b = addFolder(1, 0);
        store()->setCurrentProfile(m_main.FolderName, m_main.FolderPath);
        const int cachedBefore = store()->cachedProfiles().size();
        const QStringList before = subFolders(m_main.FolderPath);

        // A file that cannot be copied fails the paste.
        QString target = store()->getNewZRProfileName(m_main.FolderName);
        const QString targetPath = m_main.FolderPath + "/profiles/" + target;
        {
            // The lock is confined to these braces because the second half pastes into the same
            // target again.
            LOCK_FOLDER_OR_SKIP(lock, targetPath);
            QVERIFY(!store()->pasteFolderActionZRProfile(a.FolderName, target));
        }
        // The target already exists before the paste, so undoing must leave it in place while
        // removing what the paste added. Both lists are sorted because the target is appended at
        // the end.
        QStringList expected = before;
        expected.append(target);
        expected.sort();
        QStringList now = subFolders(m_main.FolderPath);
        now.sort();
        QCOMPARE(now, expected);
        QCOMPARE(store()->cachedProfiles().size(), cachedBefore);

        // A nested folder without manifest fails it too.
        QVERIFY(QFile::remove(b.ManifestPath));
        // Here a itself is intact and the failure comes from b, so anything of a already copied
        // has to be taken out again.
        QVERIFY(!store()->pasteFolderActionZRProfile(a.FolderName, target));
        now = subFolders(m_main.FolderPath);
        now.sort();
        QCOMPARE(now, expected);
        QVERIFY(QDir(targetPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(store()->cachedProfiles().size(), cachedBefore);
    }

    void deleteMainProfile()
    {
        // Gives the main profile pages, a folder and a secondary screen page, so that the prefix
        // check on the cache below covers each kind of sub-profile. The second main profile shows
        // that the deletion stops at its own tree.
        store()->createProfilePages(kK15V2, m_main.FolderName, m_main.FolderPath);
        addFolder(1, 0);
        store()->createSecondaryScreenPageProfile(kK15V2, m_main.FolderName, 1);
        const ProfileData other = store()->createProfile(kK15V2);
        QVERIFY(store()->deleteProfile(m_main.FolderName));
        QVERIFY(!QFileInfo::exists(m_main.FolderPath));
        for (const ProfileData &entry : store()->cachedProfiles())
            QVERIFY(!entry.FolderPath.startsWith(m_main.FolderPath));
        QVERIFY(cachedAt(other.FolderPath));
        // A name already deleted, an empty one and a path are all refused, and the configuration
        // path must outlast the last of them.
        QVERIFY(!store()->deleteProfile(m_main.FolderName));
        QVERIFY(!store()->deleteProfile(""));
        QVERIFY(!store()->deleteProfile("../config"));
        QVERIFY(QFileInfo::exists(Utilities::getCorvalinthConfigPath()));
    }
};

CORVALINTH_TEST_MAIN(TestProfileFolders)
#include "tst_profilefolders.moc"
