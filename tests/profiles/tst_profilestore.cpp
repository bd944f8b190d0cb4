/*
 * Tests the profile store on a real data location: the manifests it writes, its cache, the current
 * profile, pages and folders, the scene list and what a new start makes of them. The tests mostly
 * act through store() and then compare the manifest on disk with the cached record, since the two
 * must agree even after a failed write. init() resets the store before each test, and
 * makeCurrent() sets up the profile that actions are written to. Calling release() and then
 * loadAllProfiles() plays the part of a program restart.
 */
#include "profilefixture.h"

#include "sqlite3cli.h"
#include "zrprofilemanager/zrprofilelist.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace ProfileFixture;

namespace {

const QString kK15V2 = QStringLiteral("Corvalinth[K15V2]");
// Five groups of capitals and digits, 8-4-4-4-12, then the ending. Letters beyond F are accepted,
// so the names are not limited to hexadecimal.
const QRegularExpression kFolderPattern(
    "^[A-Z0-9]{8}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{12}\\.sdProfile$");
// The same grouping in lower case and without an ending, so an identifier never matches the folder
// pattern.
const QRegularExpression kActionIDPattern(
    "^[a-z0-9]{8}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{4}-[a-z0-9]{12}$");

ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

// The caller gives the identifier, so a test can look for a known text such as "id-2". Where
// uniqueness matters, pass one drawn from the store.
ActionData action(int column, int row, const QString &id, const QString &uuid = "com.x.a")
{
    ActionData data;
    data.Coordinates = ActionData::coordinatesText(column, row);
    data.ActionID = id;
    data.Name = "A";
    data.UUID = uuid;
    data.Controller = "Keypad";
    return data;
}

// Matches name and path exactly and returns an empty record when nothing fits, so a check on a
// profile that is not cached fails on empty values.
ProfileData cached(const QString &name, const QString &path)
{
    ProfileData profile;
    for (const ProfileData &entry : store()->cachedProfiles()) {
        if (entry.FolderName == name && entry.FolderPath == path)
            profile = entry;
    }
    return profile;
}

// A main profile made current for the current device.
ProfileData makeCurrent(const QString &device)
{
    // Three separate states are set: the current device, the main profile stored for it in the
    // settings, and the store's current profile, which onInsertAction() and onRemoveAction() work
    // on. Tests that switch, restart or insert keys rely on them agreeing.
    Utilities::saveCurrentDevice(device);
    const ProfileData profile = store()->createProfile(device);
    Utilities::saveDeviceConfig(device, profile.FolderName, profile.FolderPath);
    store()->setCurrentProfile(profile.FolderName, profile.FolderPath);
    return profile;
}

} // namespace

// The store's files, cache, current profile, actions, pages, special
// sub-profiles and the list of main profiles, on a real data location.
class TestProfileStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useLanguage("en"); }
    void init()
    {
        // Set again for each test and data row, because the name tests leave another language
        // behind.
        useLanguage("en");
        resetStore();
    }
    void cleanupTestCase() { ZRProfileManager::release(); }

    // ---- Folders and manifests ----

    void newMainProfile_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("keys");
        // The exact key set is compared, so a key added to new manifests must be added here too.
        const QStringList plain{"Actions", "DeviceModel", "DeviceUUID", "Name", "Version"};
        QTest::newRow("K15V2") << kK15V2 << plain;
        QTest::newRow("TR270") << "TR270" << plain;
        // This model adds three theme keys to the five plain ones.
        QTest::newRow("K18 theme keys") << "Corvalinth[K18]"
                                        << QStringList{"Actions",
                                                       "DeviceModel",
                                                       "DeviceUUID",
                                                       "Name",
                                                       "ThemeBackground",
                                                       "ThemeBackgroundCover",
                                                       "ThemeBackgroundRotateAngle",
                                                       "Version"};
    }

    // Follows one new profile through the returned record, the folders on disk, the manifest file,
    // the cache and the list of main profiles, which all have to tell the same story.
    void newMainProfile()
    {
        QFETCH(QString, device);
        QFETCH(QStringList, keys);
        const ProfileData profile = store()->createProfile(device);
        QVERIFY(kFolderPattern.match(profile.FolderName).hasMatch());
        QCOMPARE(profile.FolderPath, QDir::toNativeSeparators(root() + "/" + profile.FolderName));
        QCOMPARE(profile.ManifestPath, manifestOf(profile.FolderPath));
        // A main profile gets these two folders at once. Pages have neither, as pages() checks.
        QVERIFY(QFileInfo(profile.FolderPath + "/Images").isDir());
        QVERIFY(QFileInfo(profile.FolderPath + "/profiles").isDir());

        QStringList sortedKeys = keys;
        // QJsonObject keeps its keys in sorted order, so the expected list is sorted before the
        // comparison.
        sortedKeys.sort();
        const QJsonObject manifest = readJson(profile.ManifestPath);
        QCOMPARE(keysOf(manifest), sortedKeys);
        QCOMPARE(manifest["Actions"].toObject(), QJsonObject());
        // The model text is the same for all three devices of the table. DeviceUUID is what tells
        // them apart.
        QCOMPARE(manifest["DeviceModel"].toString(), QStringLiteral("20GBA9901"));
        QCOMPARE(manifest["DeviceUUID"].toString(), device);
        QCOMPARE(manifest["Version"].toString(), QStringLiteral("1.0"));
        if (manifest.contains("ThemeBackgroundRotateAngle")) {
            // The angle must be a JSON number, not its text form.
            QVERIFY(manifest["ThemeBackgroundRotateAngle"].isDouble());
            QCOMPARE(manifest["ThemeBackground"].toString(), QString());
        }
        QCOMPARE(profile.Manifest.object(), manifest);
        QCOMPARE(cached(profile.FolderName, profile.FolderPath).Manifest.object(), manifest);
        const QList<ProfileInformation> list = store()->getManifestProfileNameList().value(device);
        // Exactly one entry, as the store is reset before each data row.
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first(), ProfileInformation(profile.FolderName, profile.FolderPath, device,
                                                  manifest["Name"].toString(), QString()));
    }

    // An unknown model is refused before anything reaches the disk: the record comes back empty
    // and the root holds no folder.
    void unknownModelMakesNothing()
    {
        const ProfileData profile = store()->createProfile("UnknownDevice");
        QVERIFY(profile.FolderName.isEmpty());
        QVERIFY(profile.FolderPath.isEmpty());
        QVERIFY(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void generatedNames()
    {
        // An empty argument asks for a main profile. The name is drawn and its folder made in the
        // root in the same call, so two calls in a row cannot end up with one folder.
        const QString a = store()->getNewZRProfileName(QString());
        const QString b = store()->getNewZRProfileName(QString());
        QVERIFY(kFolderPattern.match(a).hasMatch());
        QVERIFY(a != b);
        QVERIFY(QFileInfo(root() + "/" + a).isDir());
        // Made by the test so that the sub-profile has a parent folder to go into.
        QDir().mkpath(root() + "/" + a + "/profiles");
        const QString sub = store()->getNewZRProfileName(a);
        QVERIFY(kFolderPattern.match(sub).hasMatch());
        QVERIFY(QFileInfo(root() + "/" + a + "/profiles/" + sub).isDir());
        // The sub-profile's folder must lie under its main profile and not in the root as well.
        QVERIFY(!QFileInfo::exists(root() + "/" + sub));
        // A main name that is a path makes nothing.
        QVERIFY(store()->getNewZRProfileName("../x.sdProfile").isEmpty());

        // The image name is asked for without naming a profile, so a current one is set first.
        store()->setCurrentProfile(a, root() + "/" + a);
        const QString image = store()->getCustomImagesName("png");
        QVERIFY(QRegularExpression("^[A-Z0-9]{27}\\.png$").match(image).hasMatch());
        // Identifiers are drawn at random, so one match would say little about their form.
        for (int i = 0; i < 50; ++i)
            QVERIFY(kActionIDPattern.match(store()->getTheUniqueActionID()).hasMatch());
    }

    // ---- Names of new profiles ----

    void newNames_data()
    {
        // "taken" holds the names the device already has. The default name comes first; once it is
        // used, a different word with a number follows, such as "Scenes 1" after "Default Scene".
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("first") << "en" << kK15V2 << QStringList{} << "Default Scene";
        QTest::newRow("default taken") << "en" << kK15V2 << QStringList{"Default Scene"} << "Scenes 1";
        QTest::newRow("then 2") << "en" << kK15V2 << QStringList{"Default Scene", "Scenes 1"} << "Scenes 2";
        // The lowest free number is used, not the highest plus one: with 2 taken and 1 free, the
        // result is 1.
        QTest::newRow("gap filled") << "en" << kK15V2 << QStringList{"Default Scene", "Scenes 2"} << "Scenes 1";
        // Names are compared with their case, so the lower-case text does not occupy the default
        // name.
        QTest::newRow("case differs") << "en" << kK15V2 << QStringList{"default scene"} << "Default Scene";
        QTest::newRow("german") << "de" << kK15V2 << QStringList{"Standardszene"} << "Szenen 1";
        // This model draws its names from theme words instead of scene words, for the default as
        // well as the numbered form.
        QTest::newRow("K18 english") << "en" << "Corvalinth[K18]" << QStringList{} << "Default Theme";
        QTest::newRow("K18 numbered") << "en" << "Corvalinth[K18]" << QStringList{"Default Theme"} << "Theme 1";
        QTest::newRow("K18 chinese") << "zh_CN" << "Corvalinth[K18]" << QStringList{"默认主题"} << "主题 1";
        QTest::newRow("japanese") << "ja" << kK15V2 << QStringList{} << QStringLiteral("デフォルトシーン");
        // clang-format on
    }

    void newNames()
    {
        QFETCH(QString, language);
        QFETCH(QString, device);
        QFETCH(QStringList, taken);
        useLanguage(language);
        // The entries exist only in the list and their folders F0, F1 and so on are not on disk,
        // so the result rests on the listed names alone.
        int i = 0;
        for (const QString &name : taken) {
            const QString folder = QString("F%1.sdProfile").arg(i++);
            QVERIFY(store()->insertManifestProfileName(
                ProfileInformation(folder, root() + "/" + folder, device, name, QString())));
        }
        // Another device's names never block a name.
        QVERIFY(store()->insertManifestProfileName(ProfileInformation(
            "O.sdProfile", root() + "/O.sdProfile", "TR270", "Default Scene", QString())));
        // QTEST fetches the "expected" column of the current row itself.
        QTEST(store()->getNewManifestProfileName(device), "expected");
    }

    // Every language table gives the default profile a name of its own.
    void defaultNameInEveryLanguage()
    {
        QSet<QString> names;
        for (const QString &code : LanguageUtilities::languageStrings) {
            useLanguage(code);
            const QString name = store()->getNewManifestProfileName(kK15V2);
            QVERIFY2(!name.isEmpty(), qPrintable(code));
            // The load renames default names and leaves other names alone, so the name a language
            // gives must also be recognised as a default.
            QVERIFY2(Utilities::isDefaultSceneName(name), qPrintable(code));
            names.insert(name);
            // QString() equals an empty text in a comparison, so a null and an empty translation
            // both fail here.
            QVERIFY2(LanguageUtilities::getTranslation("Scene", QString(), code) != QString(),
                     qPrintable(code));
        }
        // Equal counts mean that no two languages share a default name.
        QCOMPARE(names.size(), LanguageUtilities::languageStrings.size());
    }

    // ---- Loading ----

    void loadTranslatesDefaultNames()
    {
        QDir().mkpath(root());
        // Writes a scene by hand with four manifest keys and no "Images" folder, so the load has
        // to cope without the model and version keys.
        auto make = [](const QString &folder, const QString &name) {
            const QString path = root() + "/" + folder;
            QDir().mkpath(path + "/profiles");
            writeJson(manifestOf(path), {{"Actions", QJsonObject()},
                                         {"DeviceUUID", kK15V2},
                                         {"Name", name},
                                         {"AppIdentifier", "*"}});
            return path;
        };
        const QString german = make("G.sdProfile", "Standardszene");
        const QString english = make("E.sdProfile", "Default Scene");
        const QString mine = make("M.sdProfile", "Gaming");
        // Taken before the load, to show later that a manifest with nothing to translate is not
        // rewritten at all, not even with the same content.
        const QByteArray englishBytes = TestEnv::readFile(manifestOf(english));
        const QByteArray mineBytes = TestEnv::readFile(manifestOf(mine));

        // The return value counts main profiles.
        QCOMPARE(store()->loadAllProfiles(), 3);
        // The German default is replaced in the file and in the cache. Two scenes are now called
        // "Default Scene": the load translates but adds no number.
        QCOMPARE(readJson(manifestOf(german))["Name"].toString(), QStringLiteral("Default Scene"));
        QCOMPARE(cached("G.sdProfile", QDir::toNativeSeparators(german)).Name,
                 QStringLiteral("Default Scene"));
        QCOMPARE(TestEnv::readFile(manifestOf(english)), englishBytes);
        QCOMPARE(TestEnv::readFile(manifestOf(mine)), mineBytes);
        const QList<ProfileInformation> list = store()->getManifestProfileNameList().value(kK15V2);
        QCOMPARE(list.size(), 3);
        // The identifier in the manifest also has to reach the list entry.
        for (const ProfileInformation &info : list)
            QCOMPARE(info.AppIdentifier, QStringLiteral("*"));
    }

    void loadEdgeCases()
    {
        // Sets up a main folder without a manifest, a sub-profile with one, a sub-profile without
        // one and a folder lacking the ending.
        const QString main = root() + "/N.sdProfile";
        QDir().mkpath(main + "/profiles/P.sdProfile");
        QDir().mkpath(main + "/profiles/Bare.sdProfile");
        QDir().mkpath(main + "/profiles/other");
        writeJson(manifestOf(main + "/profiles/P.sdProfile"), {{"Actions", QJsonObject()}});
        // No manifest of its own: not cached, its sub-profiles are.
        const ProfileData profile = store()->loadProfile("N.sdProfile");
        // The returned record still carries the name, although the main profile itself does not
        // enter the cache.
        QCOMPARE(profile.FolderName, QStringLiteral("N.sdProfile"));
        QCOMPARE(store()->cachedProfiles().size(), 1);
        QCOMPARE(store()->cachedProfiles().first().FolderName, QStringLiteral("P.sdProfile"));
        QVERIFY(store()
                    ->getProfileData("Bare.sdProfile",
                                     QDir::toNativeSeparators(main + "/profiles/Bare.sdProfile"))
                    .FolderName.isEmpty());
        // A name without the ending, an empty one and one that climbs out of the root each give an
        // empty record.
        QVERIFY(store()->loadProfile("N").FolderName.isEmpty());
        QVERIFY(store()->loadProfile("").FolderName.isEmpty());
        QVERIFY(store()->loadProfile("../../x.sdProfile").FolderName.isEmpty());
        // Lookups compare paths case-sensitively.
        QVERIFY(store()
                    ->getProfileData("P.sdProfile",
                                     QDir::toNativeSeparators(main + "/PROFILES/P.sdProfile"))
                    .FolderName.isEmpty());
    }

    void startUpOrder()
    {
        // Name order (ignoring case) where the file system keeps no birth times.
        const QDateTime none;
        // One and two seconds after the epoch. Only their order matters.
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1000);
        const QDateTime t1 = QDateTime::fromMSecsSinceEpoch(2000);
        QCOMPARE(ZRProfileList::orderByBirth({{"a", none}, {"B", none}, {"c", none}}),
                 (QStringList{"a", "B", "c"}));
        // A single missing time sends the whole list back to name order. By time, "c" would come
        // before "a" here.
        QCOMPARE(ZRProfileList::orderByBirth({{"a", t1}, {"B", none}, {"c", t0}}),
                 (QStringList{"a", "B", "c"}));
        // Oldest first, name order among equal times.
        QCOMPARE(ZRProfileList::orderByBirth({{"a", t1}, {"B", t0}, {"c", t1}, {"d", t0}}),
                 (QStringList{"B", "d", "a", "c"}));

        // The real scan: only ".sdProfile" folders, oldest first.
        QDir().mkpath(root() + "/z-old.sdProfile");
        // Not valid where the file system keeps no birth times, so the test supports both
        // outcomes.
        const QDateTime born = QFileInfo(root() + "/z-old.sdProfile").birthTime();
        if (born.isValid())
            // File times come from the kernel's coarse clock: step well past it.
            QVERIFY(QTest::qWaitFor(
                [&] { return QDateTime::currentDateTime() > born.addMSecs(100); }, 5000));
        // Its name sorts before "z-old" although it is made later, so order by birth and order by
        // name give different lists.
        QDir().mkpath(root() + "/A-new.sdProfile");
        QDir().mkpath(root() + "/ignored");
        // A plain file with the right ending must be skipped, just like the folder without it.
        TestEnv::writeFile(root() + "/file.sdProfile", "x");
        const QStringList scanned = store()->getAllMainZRProfileNames();
        if (born.isValid())
            QCOMPARE(scanned, (QStringList{"z-old.sdProfile", "A-new.sdProfile"}));
        else
            QCOMPARE(scanned, (QStringList{"A-new.sdProfile", "z-old.sdProfile"}));
    }

    // ---- The profile shown ----

    void switchProfile()
    {
        Utilities::saveCurrentDevice(kK15V2);
        const ProfileData first = store()->createProfile(kK15V2);
        const ProfileData other = store()->createProfile("TR270");
        // Non-const copies, because switchProfile() takes both by reference and writes back the
        // profile it settled on.
        QString name = first.FolderName;
        QString path = first.FolderPath;
        QCOMPARE(store()->switchProfile(kK15V2, name, path).FolderName, first.FolderName);
        QCOMPARE(store()->getCurrentZRProfileName(), first.FolderName);
        QCOMPARE(name, first.FolderName);
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfileName(), first.FolderName);

        // A profile of another model: a new one is made and named back.
        name = other.FolderName;
        path = other.FolderPath;
        const ProfileData made = store()->switchProfile(kK15V2, name, path);
        // The TR270 profile is not shown on this device. A new one is made instead, and the
        // caller's name, the current profile and the stored setting all follow it.
        QVERIFY(made.FolderName != other.FolderName && !made.FolderName.isEmpty());
        QCOMPARE(name, made.FolderName);
        QCOMPARE(store()->getCurrentZRProfilePath(), made.FolderPath);
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfileName(), made.FolderName);
        // The first profile and the one just made. The TR270 profile stays in its own device's
        // list.
        QCOMPARE(store()->getManifestProfileNameList().value(kK15V2).size(), 2);
    }

    // A profile that exists but cannot be read is never replaced by a new one.
    void switchKeepsUnreadableProfile()
    {
        Utilities::saveCurrentDevice(kK15V2);
        const ProfileData shown = makeCurrent(kK15V2);
        const QString broken = root() + "/B.sdProfile";
        QVERIFY(TestEnv::writeFile(manifestOf(broken), "{ not json"));
        // The load meets a manifest it cannot parse. The profile exists on disk all the same,
        // which sets this case apart from a missing one.
        store()->loadProfile("B.sdProfile");
        QString name = "B.sdProfile";
        QString path = QDir::toNativeSeparators(broken);
        const ProfileData result = store()->switchProfile(kK15V2, name, path);
        // The profile shown before comes back, and the caller's name below is left as it was
        // passed in.
        QCOMPARE(result.FolderName, shown.FolderName);
        QCOMPARE(store()->getCurrentZRProfileName(), shown.FolderName);
        QCOMPARE(name, QStringLiteral("B.sdProfile"));
        // The device's setting stays with the profile shown.
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfileName(), shown.FolderName);
        // Two folders, the one shown and the broken one: no replacement was created.
        QCOMPARE(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(TestEnv::readFile(manifestOf(broken)), QByteArray("{ not json"));
    }

    // A failed creation never becomes the device's profile.
    void failedCreationIsNotStored()
    {
        Utilities::saveCurrentDevice(kK15V2);
        const ProfileData shown = makeCurrent(kK15V2);
        // Left empty, so the switch has no profile to go to and has to try creating one.
        QString name;
        QString path;
        {
            // The inner block limits how long the root stays locked. Both the direct creation and
            // the one inside switchProfile() have to fail while it lasts.
            LOCK_FOLDER_OR_SKIP(lock, root());
            QVERIFY(store()->createProfile(kK15V2).FolderName.isEmpty());
            store()->switchProfile(kK15V2, name, path);
        }
        // The caller must not receive the name of a profile that was never made.
        QVERIFY(name.isEmpty() && path.isEmpty());
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfileName(), shown.FolderName);
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfilePath(), shown.FolderPath);
        QCOMPARE(store()->getCurrentZRProfileName(), shown.FolderName);
        // The failed attempts leave no entry in the list either.
        QCOMPARE(store()->getManifestProfileNameList().value(kK15V2).size(), 1);
    }

    void currentProfileAtStart()
    {
        Utilities::saveCurrentDevice(kK15V2);
        // No profile yet: one is made.
        QJsonDocument doc = store()->loadCurrentProfileData();
        QCOMPARE(doc.object()["DeviceUUID"].toString(), kK15V2);
        const QString made = ZRProfileManager::getCurrentMainZRProfileName();
        QVERIFY(!made.isEmpty());
        // The stored profile was deleted: the first listed one is taken.
        const ProfileData second = store()->createProfile(kK15V2);
        // The settings now name a folder that does not exist. "made" is older than "second" and
        // listed first, so it is chosen and the settings are rewritten to it.
        Utilities::saveDeviceConfig(kK15V2, "gone.sdProfile", root() + "/gone.sdProfile");
        doc = store()->loadCurrentProfileData();
        QCOMPARE(ZRProfileManager::getCurrentMainZRProfileName(), made);
        QCOMPARE(store()->getCurrentZRProfileName(), made);
        QVERIFY(second.FolderName != made);
    }

    // The settings name the current scene in a form that survives the data
    // folder being moved to another home or copied beside the original: the
    // scene of this data folder is shown, never one outside it.
    void currentSceneOfMovedDataFolder_data()
    {
        // The rows use placeholders because the real root and folder names are known only once the
        // test itself runs, after the data rows were built.
        QTest::addColumn<QString>("stored"); // "%root" this data folder, "%copy" another one
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("shown"); // the stored scene, else the first one
        // clang-format off
        QTest::newRow("relative form")        << "%name"                     << "%name" << true;
        // An absolute path inside this root counts as it stands.
        QTest::newRow("old form, this folder") << "%root/%name"              << "%name" << true;
        // For an absolute path elsewhere the stored name is looked up under this root, so the
        // scene is found although the old home is gone.
        QTest::newRow("old form, other home") << "/home/gone/.local/share/profiles/%name" << "%name" << true;
        QTest::newRow("old form, copy beside") << "%copy/%name"              << "%name" << true;
        // The path ends in a scene that exists here, but the stored name does not. Outside this
        // root the name decides, so the first listed scene is shown.
        QTest::newRow("unknown elsewhere")    << "%copy/%name"               << "Z.sdProfile" << false;
        // A relative path that climbs out is refused even though the stored name is valid. The
        // next row turns this round: the name climbs out and the path does not help.
        QTest::newRow("leaves the folder")    << "../%name"                  << "%name" << false;
        QTest::newRow("name leaves the folder") << "/home/gone/%name"        << "../%name" << false;
        // clang-format on
    }
    void currentSceneOfMovedDataFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, storedName);
        QFETCH(bool, shown);
        Utilities::saveCurrentDevice(kK15V2);
        const ProfileData first = store()->createProfile(kK15V2);
        const ProfileData other = store()->createProfile(kK15V2);
        QVERIFY(!first.FolderName.isEmpty() && !other.FolderName.isEmpty());
        // The original data folder, still there beside this one, with the same scene.
        QTemporaryDir copy;
        // The copy holds the same scene name with a readable manifest, so a store that followed
        // the old path would find something to load there.
        QVERIFY(QDir().mkpath(copy.path() + "/" + other.FolderName));
        QVERIFY(QFile::copy(other.ManifestPath, manifestOf(copy.path() + "/" + other.FolderName)));

        const auto expand = [&](QString text) {
            return text.replace("%root", root())
                .replace("%copy", copy.path())
                .replace("%name", other.FolderName);
        };
        {
            // The block makes QSettings write the file when it is destroyed, before the store
            // reads it.
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            const QString group = Utilities::getDeviceConfigGroup(kK15V2);
            // Written straight into the file, so that it holds exactly the form given in the row.
            settings.setValue(group + "/zrProfileName", expand(storedName));
            settings.setValue(group + "/zrProfilePath", expand(stored));
        }
        // A start: the scenes are listed, then the current one is found.
        ZRProfileManager::release();
        QCOMPARE(store()->loadAllProfiles(), 2);
        const QJsonDocument doc = store()->loadCurrentProfileData();
        // Taken from the list rather than assumed to be "first", since the order after a start
        // depends on birth times where the file system has them.
        const QString listedFirst =
            store()->getManifestProfileNameList().value(kK15V2).constFirst().FolderName;
        const QString expected = shown ? other.FolderName : listedFirst;
        QCOMPARE(store()->getCurrentZRProfileName(), expected);
        // The document must match the manifest under this root, not just carry the right name.
        QCOMPARE(doc, QJsonDocument(readJson(manifestOf(root() + "/" + expected))));
        QString name, path;
        QVERIFY(Utilities::getDeviceConfig(kK15V2, name, path));
        // getDeviceConfig() returns a full path, while the file itself may hold the relative form
        // checked below.
        QCOMPARE(path, root() + "/" + expected);
        // Kept relative to the profiles folder from now on.
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        const QString group = Utilities::getDeviceConfigGroup(kK15V2);
        // Falling back to the first scene rewrites the setting, so the raw value is now the bare
        // folder name. Rows that show the stored scene leave the raw text unchecked.
        if (!shown)
            QCOMPARE(settings.value(group + "/zrProfilePath").toString(), expected);
    }

    // ---- Actions ----

    void insertAndRemoveActions()
    {
        const ProfileData profile = makeCurrent(kK15V2);
        // Three inserts leave two keys: the second one takes the same place as the first, so
        // "id-2" replaces "id-1" at "1,0".
        QVERIFY(store()->onInsertAction(action(1, 0, "id-1")));
        QVERIFY(store()->onInsertAction(action(1, 0, "id-2")));
        QVERIFY(store()->onInsertAction(action(2, 1, "id-3")));
        QJsonObject actions = readJson(profile.ManifestPath)["Actions"].toObject();
        QCOMPARE(keysOf(actions), (QStringList{"1,0", "2,1"}));
        QCOMPARE(dig(actions, {"1,0", "ActionID"}).toString(), QStringLiteral("id-2"));
        // The cached manifest has to change together with the file.
        QCOMPARE(cached(profile.FolderName, profile.FolderPath).Manifest.object().value("Actions"),
                 QJsonValue(actions));

        const QByteArray before = TestEnv::readFile(profile.ManifestPath);
        // Removing from an empty place counts as success and leaves the file unchanged byte for
        // byte.
        QVERIFY(store()->onRemoveAction(4, 4));
        QCOMPARE(TestEnv::readFile(profile.ManifestPath), before);
        QVERIFY(store()->onRemoveAction(1, 0));
        actions = readJson(profile.ManifestPath)["Actions"].toObject();
        QCOMPARE(keysOf(actions), QStringList{"2,1"});
    }

    void actionFailuresLeaveCacheAndDiskAlike()
    {
        const ProfileData profile = makeCurrent(kK15V2);
        QVERIFY(store()->onInsertAction(action(0, 0, "id-0")));
        const QJsonObject before = cached(profile.FolderName, profile.FolderPath).Manifest.object();
        {
            // With the folder locked the manifest cannot be written, so both calls must report
            // failure. The cache must not run ahead of the disk, or the next successful save would
            // bring back a change that was reported as failed.
            LOCK_FOLDER_OR_SKIP(lock, profile.FolderPath);
            QVERIFY(!store()->onInsertAction(action(1, 0, "id-1")));
            QVERIFY(!store()->onRemoveAction(0, 0));
        }
        QCOMPARE(cached(profile.FolderName, profile.FolderPath).Manifest.object(), before);
        QCOMPARE(readJson(profile.ManifestPath), before);

        // A manifest without "Actions" reports failure and stays as it is.
        QJsonObject noActions = before;
        // Saved through the store so that cache and file both lack "Actions". Inserting must not
        // create the missing object on its own.
        noActions.remove("Actions");
        ProfileData changed = profile;
        changed.Manifest = QJsonDocument(noActions);
        QVERIFY(store()->saveProfileData(changed));
        const QByteArray bytes = TestEnv::readFile(profile.ManifestPath);
        QVERIFY(!store()->onInsertAction(action(1, 0, "id-1")));
        QVERIFY(!store()->onRemoveAction(0, 0));
        QCOMPARE(TestEnv::readFile(profile.ManifestPath), bytes);

        // Nothing cached for the profile shown.
        store()->setCurrentProfile("none.sdProfile", root() + "/none.sdProfile");
        QVERIFY(!store()->onInsertAction(action(1, 0, "id-1")));
        QVERIFY(!store()->onRemoveAction(1, 0));
    }

    void uniqueActionIDs()
    {
        const ProfileData profile = makeCurrent(kK15V2);
        // One item has an identifier and the other an empty one.
        ActionData multi = action(3, 0, "own", kMultiActionRoutineUUID);
        multi.Actions =
            QJsonArray{QJsonObject{{"ActionID", "item-1"}}, QJsonObject{{"ActionID", ""}}};
        QVERIFY(store()->onInsertAction(multi));
        // The identifiers of multi-action items count as taken just like the key's own. The empty
        // one is left out.
        const QStringList ids =
            ZRProfileCache::actionIDsOf(cached(profile.FolderName, profile.FolderPath).Manifest);
        QCOMPARE(ids, (QStringList{"item-1", "own"}));

        // Drawn on several threads while the GUI thread changes the cache.
        std::atomic<int> bad{0};
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // Misses are counted in an atomic, because a failing QVERIFY would only leave the
            // lambda. The four threads draw 1200 identifiers in all.
            threads.append(QThread::create([&bad] {
                for (int i = 0; i < 300; ++i) {
                    if (!kActionIDPattern.match(store()->getTheUniqueActionID()).hasMatch())
                        ++bad;
                }
            }));
            threads.last()->start();
        }
        // The places repeat after 15 steps, since i % 5 and i % 3 meet again only then. The second
        // half replaces keys of the first, so identifiers leave the cache as well as enter it
        // while the threads read.
        for (int i = 0; i < 30; ++i)
            QVERIFY(store()->onInsertAction(action(i % 5, i % 3, store()->getTheUniqueActionID())));
        for (QThread *thread : threads) {
            // Each thread must have finished before it is deleted, as destroying a running QThread
            // ends the program.
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QCOMPARE(bad.load(), 0);
    }

    void prepareActionObject()
    {
        const QJsonObject object = ZRProfileManager::prepareActionJsonObject(
            "Open Folder", {SettingsData("ProfileUUID", QString())}, 0,
            StatesData("img.png", "", "", "", true, "", "", "", "", 8, false), "uuid");
        // The object carries neither coordinates nor an ActionID.
        QCOMPARE(keysOf(object), (QStringList{"Name", "Settings", "State", "States", "UUID"}));
        QCOMPARE(object["Settings"].toObject(), (QJsonObject{{"ProfileUUID", ""}}));
        const QJsonObject state = object["States"].toArray().at(0).toObject();
        // One entry for each of the eleven values given to StatesData. The font size 8 comes out
        // as the text "8", while the flag stays a boolean.
        QCOMPARE(state.size(), 11);
        QCOMPARE(state["FontSize"], QJsonValue("8"));
        QCOMPARE(state["ShowTitle"], QJsonValue(true));
    }

    // ---- Pages ----

    void pages()
    {
        const ProfileData main = makeCurrent(kK15V2);
        // Before the pages are made, the answer is an empty object and not a list with just the
        // main profile.
        QCOMPARE(store()->getProfilePages(main.FolderName, main.FolderPath), QJsonObject());
        const QJsonObject pages =
            store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath);
        const QJsonArray list = pages["Pages"].toArray();
        // The main profile counts as the first page, so five new folders give six entries, and the
        // main profile is the page shown at first.
        QCOMPARE(list.size(), 6);
        QCOMPARE(list.at(0).toString(), main.FolderName);
        QCOMPARE(pages["Current"].toString(), main.FolderName);
        QCOMPARE(readJson(main.ManifestPath)["Pages"].toObject(), pages);
        for (int i = 1; i < 6; ++i) {
            const QString folder = main.FolderPath + "/profiles/" + list.at(i).toString();
            // A page folder holds its manifest and nothing else, unlike a main profile with its
            // "Images" and "profiles" folders.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"manifest.json"});
            const QJsonObject manifest = readJson(manifestOf(folder));
            QCOMPARE(keysOf(manifest),
                     (QStringList{"Actions", "DeviceModel", "DeviceUUID", "Name", "Version"}));
            // Pages have no name of their own; the key is there but empty.
            QCOMPARE(manifest["Name"].toString(), QString());
        }
        // Made once only.
        QCOMPARE(store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath), pages);
        // Only the page shown changes here, the list of pages stays. Both the store's answer and
        // the file must follow.
        QJsonObject third = pages;
        third.insert("Current", list.at(2));
        QVERIFY(store()->saveProfilePages(third, main.FolderName, main.FolderPath));
        QCOMPARE(store()->getProfilePages(main.FolderName, main.FolderPath), third);
        QCOMPARE(readJson(main.ManifestPath)["Pages"].toObject(), third);
        // An empty page id is refused.
        QJsonObject broken = third;
        // The refusal covers the whole object: the file keeps the pages saved before.
        broken.insert("Pages", QJsonArray{main.FolderName, ""});
        QVERIFY(!store()->saveProfilePages(broken, main.FolderName, main.FolderPath));
        QCOMPARE(readJson(main.ManifestPath)["Pages"].toObject(), third);
    }

    // A page the start only checked is parsed where it is first used: readers
    // see its manifest as the start left it, and a key stored on it keeps
    // the rest of the page.
    void pagesReadAtFirstUse()
    {
        const ProfileData main = makeCurrent(kK15V2);
        const QString page = store()
                                 ->createProfilePages(kK15V2, main.FolderName, main.FolderPath)
                                 .value("Pages")
                                 .toArray()
                                 .at(1)
                                 .toString();
        const QString pagePath = QDir::toNativeSeparators(main.FolderPath + "/profiles/" + page);
        // Two keys go onto the page, one to be rewritten in the older form and one that must come
        // through unchanged.
        store()->setCurrentProfile(page, pagePath);
        QVERIFY(store()->onInsertAction(action(0, 0, "on-page")));
        QVERIFY(store()->onInsertAction(action(1, 0, "next")));
        // Written in the older form: the start converts it.
        QJsonObject stored = readJson(manifestOf(pagePath));
        QJsonObject actions = stored["Actions"].toObject();
        QJsonObject first = actions["0,0"].toObject();
        // The older form names the size "FSize" and holds it as text.
        first.insert("States", QJsonArray{QJsonObject{{"FSize", "9"}}});
        // QJsonObject hands out copies, so the changed key has to be put back at each level up to
        // the manifest.
        actions.insert("0,0", first);
        stored.insert("Actions", actions);
        QVERIFY(writeJson(manifestOf(pagePath), stored));

        ZRProfileManager::release();
        // The return value is 1 because pages are not counted as main profiles.
        QCOMPARE(store()->loadAllProfiles(), 1);
        const QJsonObject onDisk = readJson(manifestOf(pagePath));
        // "FSize" with the text "9" has become "FontSize" with the number 9. It is already on
        // disk, although no key of the page has been asked for since the start.
        QCOMPARE(dig(onDisk, {"Actions", "0,0", "States"}).toArray().at(0).toObject(),
                 (QJsonObject{{"FontSize", 9}}));
        // The first request for the page reads the file, so record and file must be equal.
        QCOMPARE(store()->getProfileData(page, pagePath).Manifest.object(), onDisk);
        QCOMPARE(ZRProfileCache::actionIDsOf(cached(page, pagePath).Manifest),
                 (QStringList{"on-page", "next"}));

        // Read where first used, not before: what is on disk then is what counts.
        ZRProfileManager::release();
        QCOMPARE(store()->loadAllProfiles(), 1);
        QJsonObject later = onDisk;
        // Changed after the load but before the page is first used, so only a late read can see
        // this name.
        later.insert("Name", "Changed after the start");
        QVERIFY(writeJson(manifestOf(pagePath), later));
        store()->setCurrentProfile(page, pagePath);
        // The insert has to read the page before it saves. Working from an older state would
        // overwrite the new name, and working from an empty one would drop the other two keys.
        QVERIFY(store()->onInsertAction(action(2, 0, "added")));
        const QJsonObject written = readJson(manifestOf(pagePath));
        QCOMPARE(keysOf(written["Actions"].toObject()), (QStringList{"0,0", "1,0", "2,0"}));
        // A key that was not touched must keep its content exactly.
        QCOMPARE(written["Actions"].toObject()["1,0"], onDisk["Actions"].toObject()["1,0"]);
        QCOMPARE(written["Name"].toString(), QStringLiteral("Changed after the start"));
        QCOMPARE(cached(page, pagePath).Manifest.object(), written);
    }

    // A page whose manifest cannot be parsed is reported where it is used and
    // left as it is; a key stored on it is refused.
    void unreadablePageAtFirstUse()
    {
        const ProfileData main = makeCurrent(kK15V2);
        const QString page = store()
                                 ->createProfilePages(kK15V2, main.FolderName, main.FolderPath)
                                 .value("Pages")
                                 .toArray()
                                 .at(2)
                                 .toString();
        const QString pagePath = QDir::toNativeSeparators(main.FolderPath + "/profiles/" + page);
        // Cut off in the middle of the object, as text that starts like a manifest but does not
        // parse.
        const QByteArray broken = "{ \"Actions\": { \"0,0\": ";
        QVERIFY(TestEnv::writeFile(manifestOf(pagePath), broken));

        ZRProfileManager::release();
        // One damaged page does not stop its main profile from loading.
        QCOMPARE(store()->loadAllProfiles(), 1);
        // Must stand before the call that logs. The test also fails if the message never comes, so
        // this checks that the problem is reported.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("no JSON object.*" + page));
        const ProfileData record = store()->getProfileData(page, pagePath);
        // The record has its name but an empty manifest, which tells an unreadable page from one
        // that does not exist.
        QCOMPARE(record.FolderName, page);
        QVERIFY(record.Manifest.isEmpty());
        store()->setCurrentProfile(page, pagePath);
        // Storing the key would replace the damaged text with a manifest holding nothing else, so
        // the insert is refused and the bytes stay.
        QVERIFY(!store()->onInsertAction(action(0, 0, "refused")));
        QCOMPARE(TestEnv::readFile(manifestOf(pagePath)), broken);
        // Its folder and the other pages stay.
        QCOMPARE(
            QDir(main.FolderPath + "/profiles").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
            5);
    }

    // Identifiers held only by records not read yet count as taken, and
    // leave the set with the record that replaces or drops them.
    void unreadRecordsCountTheirIdentifiers()
    {
        const QString folder = root() + "/U.sdProfile";
        // Builds records without a manifest document, the state in which putUnread() takes them:
        // names and paths are known, the content is still in the file.
        const auto record = [&folder](const QString &name) {
            ProfileData profile;
            profile.FolderName = name;
            profile.FolderPath = folder + "/" + name;
            profile.ManifestPath = manifestOf(profile.FolderPath);
            return profile;
        };
        const auto holding = [](const QString &id) {
            return QJsonObject{{"Actions", QJsonObject{{"0,0", QJsonObject{{"ActionID", id}}}}}};
        };
        ProfileData early = record("E.sdProfile");
        ProfileData late = record("L.sdProfile");
        QVERIFY(writeJson(early.ManifestPath, holding("early-id")));
        QVERIFY(writeJson(late.ManifestPath, holding("late-id")));

        // A cache of its own instead of the store's, so the test decides when a record is put and
        // when the identifiers are first asked for.
        ZRProfileCache cache;
        cache.putUnread(early);
        QVERIFY(cache.isActionIDInUse("early-id"));
        // Put unread after the set was built.
        cache.putUnread(late);
        QVERIFY(cache.isActionIDInUse("late-id"));
        // The file still holds "late-id". Once a record with a document replaces the unread one,
        // the document counts and the file no longer does.
        late.Manifest = QJsonDocument(holding("other-id"));
        cache.put(late);
        QVERIFY(!cache.isActionIDInUse("late-id"));
        QVERIFY(cache.isActionIDInUse("other-id"));
        // Read where first asked for: counted once, from its document now.
        ProfileData found;
        // find() turns the unread record into a read one, with its manifest filled from the file.
        QVERIFY(cache.find(early.FolderName, early.FolderPath, &found));
        QCOMPARE(ZRProfileCache::actionIDsOf(found.Manifest), QStringList{"early-id"});
        QVERIFY(cache.isActionIDInUse("early-id"));
        // One removal has to free the identifier. Had reading the record counted it a second time,
        // it would still be in use here.
        QVERIFY(cache.remove(early.FolderName, early.FolderPath));
        QVERIFY(!cache.isActionIDInUse("early-id"));
        // One whose text the scan declines is parsed for its identifiers.
        ProfileData escaped = record("X.sdProfile");
        QVERIFY(TestEnv::writeFile(
            escaped.ManifestPath,
            R"({"Actions": {"0,0": {"ActionID": "esc\u0061ped"}, "1,0": {"ActionID": "x"}}})"));
        cache.putUnread(escaped);
        QVERIFY(cache.isActionIDInUse("escaped"));
        QVERIFY(cache.remove(escaped.FolderName, escaped.FolderPath));
        // Both identifiers of the record go with it, the decoded one and the plain "x".
        QVERIFY(!cache.isActionIDInUse("escaped"));
        QVERIFY(!cache.isActionIDInUse("x"));

        // Replaced before it was ever read: the new record is what counts.
        ZRProfileCache fresh;
        // No question is asked before the replacement, so the set of identifiers has not been
        // built yet. The file of this record still says "early-id".
        fresh.putUnread(early);
        early.Manifest = QJsonDocument(holding("replaced-id"));
        fresh.put(early);
        QVERIFY(!fresh.isActionIDInUse("early-id"));
        QVERIFY(fresh.isActionIDInUse("replaced-id"));
        // Name and path identify a record, so the second put replaces the first instead of adding
        // to it.
        QCOMPARE(fresh.size(), 1);
    }

    // Pages that cannot all be made leave no id and no folder; the next call
    // tries again.
    void pagesRetryAfterFailure()
    {
        const ProfileData main = makeCurrent(kK15V2);
        {
            // Only the "profiles" folder is locked, so the main manifest could still be written.
            // It must not name pages that were not made.
            LOCK_FOLDER_OR_SKIP(lock, main.FolderPath + "/profiles");
            QCOMPARE(store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath),
                     QJsonObject());
            QVERIFY(store()->createPageProfile(kK15V2, main.FolderName).FolderName.isEmpty());
        }
        QVERIFY(!readJson(main.ManifestPath).contains("Pages"));
        // Nothing half-made remains in the folder.
        QVERIFY(QDir(main.FolderPath + "/profiles")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
        // With the lock gone, the same call makes the full set, so a failure is not remembered.
        QCOMPARE(store()
                     ->createProfilePages(kK15V2, main.FolderName, main.FolderPath)["Pages"]
                     .toArray()
                     .size(),
                 6);
        // An unknown model and a main name that is no folder name both give an empty record.
        QVERIFY(store()->createPageProfile("UnknownDevice", main.FolderName).FolderName.isEmpty());
        QVERIFY(store()->createPageProfile(kK15V2, "Scene name").FolderName.isEmpty());
    }

    // ---- Secondary screen, screensaver, animated display, theme ----

    void secondaryScreenPages()
    {
        const ProfileData main = makeCurrent("BENO");
        const ProfileData page =
            store()->createSecondaryScreenPageProfile("BENO", main.FolderName, 2);
        // The number becomes part of a fixed folder name, so a second call for page 2 meets the
        // same folder instead of drawing a new one.
        QCOMPARE(page.FolderName, QStringLiteral("SecondaryScreenPage2.sdProfile"));
        QCOMPARE(
            page.FolderPath,
            QDir::toNativeSeparators(main.FolderPath + "/profiles/SecondaryScreenPage2.sdProfile"));
        // The same five keys as an ordinary page.
        QCOMPARE(keysOf(readJson(page.ManifestPath)),
                 (QStringList{"Actions", "DeviceModel", "DeviceUUID", "Name", "Version"}));
        // Made again: its keys stay.
        store()->setCurrentProfile(page.FolderName, page.FolderPath);
        QVERIFY(store()->onInsertAction(action(0, 0, "k")));
        const ProfileData again =
            store()->createSecondaryScreenPageProfile("BENO", main.FolderName, 2);
        // Making the page again must return the stored key, and the file must still hold it. An
        // empty page written over the old one would lose the user's keys.
        QCOMPARE(again.Manifest.object().value("Actions").toObject().size(), 1);
        QCOMPARE(readJson(page.ManifestPath)["Actions"].toObject().size(), 1);
        QVERIFY(store()
                    ->createSecondaryScreenPageProfile("UnknownDevice", main.FolderName, 1)
                    .FolderName.isEmpty());
        QVERIFY(store()->createSecondaryScreenPageProfile("BENO", "name", 1).FolderName.isEmpty());
    }

    void screensaverAndAnimatedDisplay()
    {
        const ProfileData main = makeCurrent(kK15V2);
        // The path is given even while nothing has been saved there, and the data is then an empty
        // object.
        QCOMPARE(store()->getScreensaverProfilePath(),
                 main.FolderPath + "/profiles/Screensaver.sdProfile");
        QCOMPARE(store()->getScreensaverProfileData(), QJsonObject());
        // The manifests are made with the first picture.
        QVERIFY(store()->saveScreensaverProfileData("1", "CustomImages/state0.png"));
        // The second save adds to the manifest the first one made. The entries are named "1" and
        // "3", not by column and row.
        QVERIFY(store()->saveScreensaverProfileData("3", "CustomImages/state0.png"));
        QVERIFY(store()->saveGifDisplayProfileData("1", "CustomImages/state0.gif"));
        const QJsonObject saver = store()->getScreensaverProfileData();
        QCOMPARE(keysOf(saver["Actions"].toObject()), (QStringList{"1", "3"}));
        QCOMPARE(dig(saver, {"Actions", "3"}).toObject(),
                 (QJsonObject{{"Image", "CustomImages/state0.png"}}));
        QCOMPARE(dig(store()->getGifDisplayProfileData(), {"Actions", "1", "Image"}).toString(),
                 QStringLiteral("CustomImages/state0.gif"));
        // A manifest that is no JSON is neither read nor replaced.
        QVERIFY(TestEnv::writeFile(store()->getGifDisplayProfilePath() + "/manifest.json", "x"));
        QCOMPARE(store()->getGifDisplayProfileData(), QJsonObject());
        // The save is refused as long as the old content cannot be read, because writing would
        // replace it.
        QVERIFY(!store()->saveGifDisplayProfileData("1", "CustomImages/state0.gif"));
        QCOMPARE(TestEnv::readFile(store()->getGifDisplayProfilePath() + "/manifest.json"),
                 QByteArray("x"));
    }

    void themeKeys()
    {
        const ProfileData main = makeCurrent("Corvalinth[K18]");
        // Two saves in a row: the second must keep the angle that the first one stored.
        QVERIFY(store()->saveThemeRotateAngle(90, main.FolderName, main.FolderPath));
        QVERIFY(store()->saveThemeBackground("bg.png", main.FolderName, main.FolderPath));
        const QJsonObject manifest = readJson(main.ManifestPath);
        QCOMPARE(manifest["ThemeBackgroundRotateAngle"], QJsonValue(90));
        QCOMPARE(manifest["ThemeBackground"].toString(), QStringLiteral("bg.png"));
        // "main" is the record from before the saves, so this shows that the other keys came
        // through.
        QCOMPARE(manifest.value("Name"), main.Manifest.object().value("Name"));
        const ProfileData record = cached(main.FolderName, main.FolderPath);
        // The angle is held twice, as a field of the record and in its manifest, and both must
        // change.
        QCOMPARE(record.ThemeBackgroundRotateAngle, 90);
        QCOMPARE(record.Manifest.object(), manifest);
    }

    // ---- The list of main profiles ----

    void listOperations()
    {
        // The current device differs from the TR270 profile edited below, so the list calls must
        // go by the device named in the entry.
        Utilities::saveCurrentDevice(kK15V2);
        const ProfileData mine = store()->createProfile(kK15V2);
        const ProfileData other = store()->createProfile("TR270");
        ProfileInformation info = store()->getManifestProfileNameList().value("TR270").first();
        // An entry already listed is refused and the list does not grow.
        QVERIFY(!store()->insertManifestProfileName(info));
        QCOMPARE(store()->getManifestProfileNameList().value("TR270").size(), 1);

        // Rename and bind a profile of a device other than the current one.
        info.Name = "Streaming";
        QVERIFY(store()->renameManifestProfileName(info));
        info.AppIdentifier = "/Applications/OBS.app";
        QVERIFY(store()->saveProfileAppIdentifier(info));
        // List, manifest and cached record are three places that hold the name. A rename has to
        // reach all of them.
        QCOMPARE(store()->getManifestProfileNameList().value("TR270").first(), info);
        QJsonObject manifest = readJson(other.ManifestPath);
        QCOMPARE(manifest["Name"].toString(), QStringLiteral("Streaming"));
        QCOMPARE(manifest["AppIdentifier"].toString(), QStringLiteral("/Applications/OBS.app"));
        QCOMPARE(cached(other.FolderName, other.FolderPath).Name, QStringLiteral("Streaming"));
        QVERIFY(store()->existedProfileName(info));
        // An empty name does not count as an existing one.
        QVERIFY(!store()->existedProfileName(ProfileInformation("", "", "TR270", "", "")));

        // A manifest that cannot be written leaves the entry as it was.
        ProfileInformation renamed = info;
        renamed.Name = "Other";
        {
            LOCK_FOLDER_OR_SKIP(lock, other.FolderPath);
            // The manifest write fails, so the list must keep "Streaming". Otherwise the panel
            // would show a name that is gone after the next start.
            QVERIFY(!store()->renameManifestProfileName(renamed));
        }
        QCOMPARE(store()->getManifestProfileNameList().value("TR270").first().Name,
                 QStringLiteral("Streaming"));
        QCOMPARE(readJson(other.ManifestPath)["Name"].toString(), QStringLiteral("Streaming"));
        // So does a manifest that cannot be read; it is not replaced.
        QVERIFY(TestEnv::writeFile(other.ManifestPath, "broken"));
        QVERIFY(!store()->renameManifestProfileName(renamed));
        QCOMPARE(TestEnv::readFile(other.ManifestPath), QByteArray("broken"));

        QVERIFY(store()->removeManifestProfileName(info));
        // The second removal finds nothing and reports failure.
        QVERIFY(!store()->removeManifestProfileName(info));
        QVERIFY(store()->getManifestProfileNameList().value("TR270").isEmpty());
        // The other device's list is untouched.
        QCOMPARE(store()->getManifestProfileNameList().value(kK15V2).first().FolderName,
                 mine.FolderName);
    }

    void displayOrder()
    {
        Utilities::saveCurrentDevice(kK15V2);
        QStringList made;
        for (int i = 0; i < 3; ++i)
            made.append(store()->createProfile(kK15V2).FolderName);
        const QString db = Utilities::getDataCacheFilePath();
        // Asking for the list also brings the table up to date, so each check below calls shown()
        // before it reads the database.
        auto shown = [] {
            QStringList names;
            for (const ProfileInformation &info : store()->getDisplayProfileInformationList(kK15V2))
                names.append(info.FolderName);
            return names;
        };
        // With no order stored yet, the scenes come in the order they were made.
        QCOMPARE(shown(), made);
        const QString table = "SELECT Profile FROM \"Corvalinth[K15V2]\"";
        QCOMPARE(sqlite3Lines(db, table), made);

        // A stored order is followed; a deleted name leaves, a new profile comes last.
        QVERIFY(Utilities::updateDisplayProfileList(kK15V2, {made[2], "gone.sdProfile", made[0]}));
        // The stored order was 2, gone, 0. The missing scene drops out and made[1], which the
        // order lacked, is added at the end.
        const QStringList expected{made[2], made[0], made[1]};
        QCOMPARE(shown(), expected);
        QCOMPARE(sqlite3Lines(db, table), expected);

        // A profile the table lacks (imported, made outside the panel) comes
        // last and is written to the table, also when nothing else changed.
        QVERIFY(Utilities::updateDisplayProfileList(kK15V2, {made[1], made[0]}));
        // Nothing has to be dropped this time, so the missing scene alone must cause the table to
        // be written.
        QCOMPARE(shown(), (QStringList{made[1], made[0], made[2]}));
        QCOMPARE(sqlite3Lines(db, table), (QStringList{made[1], made[0], made[2]}));
    }

    // What a program that ended in the middle of folder work left is cleared
    // at the next start; every folder a manifest reaches stays.
    void startClearsInterruptedWork()
    {
        const ProfileData main = makeCurrent(kK15V2);
        const QJsonObject pages =
            store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath);
        const QString page = pages["Pages"].toArray().at(1).toString();
        // The three folders are made without keys. What sets them apart is only whether a key is
        // stored for them below.
        const ProfileData folder = store()->createFolderActionProfile(kK15V2, main.FolderName);
        const ProfileData nested = store()->createFolderActionProfile(kK15V2, main.FolderName);
        const ProfileData loose = store()->createFolderActionProfile(kK15V2, main.FolderName);
        const QString openChild = QStringLiteral("com.vostrel.corvalinth.profile.openchild");
        // The main profile opens the folder, which opens the nested one; the
        // loose one was made by a drop whose key was never stored.
        store()->setCurrentProfile(main.FolderName, main.FolderPath);
        ActionData key;
        key.Coordinates = "1,1";
        key.ActionID = store()->getTheUniqueActionID();
        key.UUID = openChild;
        key.Settings = QJsonObject{{"ProfileUUID", folder.FolderName}};
        QVERIFY(store()->onInsertAction(key));
        store()->setCurrentProfile(folder.FolderName, folder.FolderPath);
        // The same key object is stored again on the folder, so it needs an identifier of its own
        // and the next folder's name.
        key.ActionID = store()->getTheUniqueActionID();
        key.Settings = QJsonObject{{"ProfileUUID", nested.FolderName}};
        QVERIFY(store()->onInsertAction(key));
        const ProfileData second = store()->createProfile(kK15V2);
        const QString profiles = main.FolderPath + "/profiles/";
        // No manifest names this folder and it has none itself, yet it is expected to stay because
        // of its fixed name.
        QVERIFY(QDir().mkpath(profiles + "Screensaver.sdProfile"));
        // Neither a manifest inside nor a key that leads here, so this one goes.
        QVERIFY(QDir().mkpath(profiles + "BARE0000-1111-2222-3333-444444444444.sdProfile"));
        // A leading dot and the ending ".building" mark a folder still being made. One lies among
        // the sub-profiles and one in the root, as both places are cleared.
        QVERIFY(
            QDir().mkpath(profiles + ".HALF0000-1111-2222-3333-444444444444.sdProfile.building"));
        QVERIFY(
            QDir().mkpath(root() + "/.MAIN0000-1111-2222-3333-444444444444.sdProfile.building"));
        // "manifest.json" with a dot and six more characters is the form an interrupted save
        // leaves. One lies beside a main manifest and one beside a page's.
        QVERIFY(TestEnv::writeFile(main.FolderPath + "/manifest.json.aB3dE9", "{"));
        QVERIFY(TestEnv::writeFile(profiles + page + "/manifest.json.Zz0099", ""));
        // The same form of name, but in "Images", where the clearing does not look.
        QVERIFY(TestEnv::writeFile(main.FolderPath + "/Images/manifest.json.keepme", "x"));
        // Another scene with a manifest that cannot be read: nothing of it goes.
        const QString other = second.FolderPath + "/profiles/";
        QVERIFY(TestEnv::writeFile(
            other + "UNRD0000-1111-2222-3333-444444444444.sdProfile/manifest.json", "{ not json"));
        // No key leads to this folder, but the unreadable manifest next to it might have named it,
        // so it has to stay.
        QVERIFY(QDir().mkpath(other + "LOOS0000-1111-2222-3333-444444444444.sdProfile"));

        ZRProfileManager::release();
        QCOMPARE(store()->loadAllProfiles(), 2);
        QStringList left =
            QDir(profiles).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        // Index 0 is the main profile, which does not lie in its own "profiles" folder.
        QStringList expected = pages["Pages"].toVariant().toStringList().mid(1);
        expected << folder.FolderName << nested.FolderName << "Screensaver.sdProfile";
        expected.sort();
        // The five pages, the two folders reached by keys and the screensaver folder. The nested
        // folder is reached only through the first one, so the search has to follow keys from
        // folder to folder.
        QCOMPARE(left, expected);
        QVERIFY(!QFileInfo::exists(loose.FolderPath));
        QVERIFY(!QFileInfo::exists(root() +
                                   "/.MAIN0000-1111-2222-3333-444444444444.sdProfile.building"));
        QVERIFY(!QFileInfo::exists(main.FolderPath + "/manifest.json.aB3dE9"));
        QVERIFY(!QFileInfo::exists(profiles + page + "/manifest.json.Zz0099"));
        QVERIFY(QFileInfo::exists(main.FolderPath + "/Images/manifest.json.keepme"));
        // Both folders of the second scene are still there.
        QCOMPARE(QDir(other).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(readJson(main.ManifestPath)["Pages"].toObject(), pages);
    }

    // A folder stays however a reached manifest names it: a key or a
    // multi-action item, the identifier of the open-folder action written
    // plainly or with escapes.
    void foldersNamedInAnySpellingStay_data()
    {
        QTest::addColumn<QString>("actions");
        const QString plain = QStringLiteral("com.vostrel.corvalinth.profile.openchild");
        const QString escaped =
            QStringLiteral("com.vostrel.corvalinth.profile.\\u006fpen\\u0063hild");
        // The first arg() call fills %1 with the identifier and leaves %2 for the folder name,
        // which the test adds once the folder exists.
        const QString key =
            QStringLiteral(R"({"0,0":{"UUID":"%1","Settings":{"ProfileUUID":"%2"}}})");
        // The open-folder action is the second item, so the search has to go past an unrelated
        // one.
        const QString item = QStringLiteral(
            R"({"1,0":{"UUID":"com.vostrel.corvalinth.multiactions","Actions":[{"UUID":"com.x.a"},)"
            R"({"UUID":"%1","Settings":{"ProfileUUID":"%2"}}]}})");
        QTest::newRow("key") << key.arg(plain);
        QTest::newRow("key, escaped") << key.arg(escaped);
        QTest::newRow("multi-action item") << item.arg(plain);
        QTest::newRow("multi-action item, escaped") << item.arg(escaped);
    }

    void foldersNamedInAnySpellingStay()
    {
        QFETCH(QString, actions);
        const ProfileData main = makeCurrent(kK15V2);
        const ProfileData folder = store()->createFolderActionProfile(kK15V2, main.FolderName);
        const ProfileData named = store()->createFolderActionProfile(kK15V2, main.FolderName);
        const ProfileData loose = store()->createFolderActionProfile(kK15V2, main.FolderName);
        // The main profile leads to "folder", and the text written below makes that lead to
        // "named". Nothing leads to "loose".
        ActionData key = action(0, 0, store()->getTheUniqueActionID(),
                                QStringLiteral("com.vostrel.corvalinth.profile.openchild"));
        key.Settings = QJsonObject{{"ProfileUUID", folder.FolderName}};
        QVERIFY(store()->onInsertAction(key));
        // Written past the store, which keeps the row's spelling exactly as it is, escapes
        // included.
        QVERIFY(TestEnv::writeFile(
            manifestOf(folder.FolderPath),
            QStringLiteral(R"({"Actions":%1})").arg(actions.arg(named.FolderName)).toUtf8()));

        ZRProfileManager::release();
        QCOMPARE(store()->loadAllProfiles(), 1);
        QVERIFY(QFileInfo::exists(folder.FolderPath));
        QVERIFY(QFileInfo::exists(named.FolderPath));
        // Shows that the clearing did run, so the other two stayed because they were reached.
        QVERIFY(!QFileInfo::exists(loose.FolderPath));
        // The folder is not just left on disk but also loaded with its content.
        QVERIFY(!cached(named.FolderName, named.FolderPath).Manifest.isEmpty());
    }

    // Pages named but missing, or fewer than five, are made again; the pages
    // there are keep their place and the page shown.
    void missingPagesAreMadeAgain()
    {
        const ProfileData main = makeCurrent(kK15V2);
        const QJsonObject made =
            store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath);
        const QStringList all = made["Pages"].toVariant().toStringList();
        // Removes the folder only; the main manifest goes on naming it.
        QVERIFY(Utilities::deleteFileOrFolder(main.FolderPath + "/profiles/" + all.at(2)));
        // The list is cut to the main profile and three pages, one of which no longer has a
        // folder. The page shown is one that still exists.
        QJsonObject fewer{
            {"Current", all.at(3)},
            {"Pages", QJsonArray::fromStringList({all.at(0), all.at(1), all.at(2), all.at(3)})}};
        QVERIFY(store()->saveProfilePages(fewer, main.FolderName, main.FolderPath));
        const QJsonObject pages =
            store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath);
        const QStringList list = pages["Pages"].toVariant().toStringList();
        QCOMPARE(list.size(), 6);
        // The main profile and the two remaining pages keep their order and close the gap. Three
        // new pages then fill the list up to six.
        QCOMPARE(list.mid(0, 3), (QStringList{all.at(0), all.at(1), all.at(3)}));
        // The lost page gets a new name instead of being made again under its old one.
        QVERIFY(!list.contains(all.at(2)));
        QCOMPARE(pages["Current"].toString(), all.at(3));
        // Each listed page must have a manifest on disk. The main profile at index 0 is left out,
        // as it lies elsewhere.
        for (const QString &page : list.mid(1))
            QVERIFY(QFileInfo::exists(main.FolderPath + "/profiles/" + page + "/manifest.json"));
        QCOMPARE(readJson(main.ManifestPath)["Pages"].toObject(), pages);
        // With the set complete again, another call changes nothing.
        QCOMPARE(store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath), pages);
    }
};

CORVALINTH_TEST_MAIN(TestProfileStore)
#include "tst_profilestore.moc"
