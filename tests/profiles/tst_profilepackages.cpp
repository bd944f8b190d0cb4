/*
 * Tests profile packages, the zip archives that exportProfile() writes and importProfile() reads.
 * Both calls just start a job when they return true; the outcome comes later as a signal, so
 * exportAndWait() and importAndWait() set up their spies first and then wait. makeSample()
 * provides a rich profile to export, while odd or hostile packages are put together entry by entry
 * with build(). The tests then compare archive entries, manifests, cached records and folder
 * listings. init() resets the store and the scratch folder for the packages before each test
 * function and data row.
 */
#include "packagefixture.h"

#include "zrprofilemanager/zrprofilecache.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>

using namespace ProfileFixture;
using namespace PackageFixture;

namespace {

const QString kK15V2 = QStringLiteral("Corvalinth[K15V2]");
const QString kK15S = QStringLiteral("Corvalinth[K15S]");
const char kOpenChild[] = "com.vostrel.corvalinth.profile.openchild";
// Upper limit in milliseconds for one wait. The waits end as soon as their condition holds, so a
// large value costs time only when something fails.
const int kJobWait = 60000;

// Asks for the instance at each call, so code running after ZRProfileManager::release(), as in
// quitDuringImportLeavesNothing(), gets the one in use then and not an old pointer.
ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

// An empty name gives the scratch folder itself, which is how init() removes and recreates it.
QString scratch(const QString &name)
{
    return TestEnv::homePath() + QStringLiteral("/scratch/") + name;
}

// Makes the data of an action with a new ActionID. It belongs to no profile until onInsertAction()
// puts it on the current one.
ActionData makeAction(int column, int row, const QString &uuid,
                      const QJsonObject &settings = QJsonObject())
{
    ActionData data;
    data.Coordinates = ActionData::coordinatesText(column, row);
    data.ActionID = store()->getTheUniqueActionID();
    data.Name = QStringLiteral("Action");
    data.UUID = uuid;
    data.Settings = settings;
    return data;
}

// Every ActionID of the cached records below a main profile folder.
QStringList actionIDsBelow(const QString &mainPath)
{
    QStringList ids;
    for (const ProfileData &record : store()->cachedProfiles()) {
        // The added slash keeps out neighbours that share the beginning of the name: for ".../A"
        // it takes ".../A/profiles/B" but not ".../AB".
        if (record.FolderPath == mainPath ||
            record.FolderPath.startsWith(mainPath + QLatin1Char('/')))
            ids += ZRProfileCache::actionIDsOf(record.Manifest);
    }
    return ids;
}

// Duplicates are kept on purpose of the caller: importThreeTimes() compares this list's size with
// that of a set made from it.
QStringList allCachedActionIDs()
{
    QStringList ids;
    for (const ProfileData &record : store()->cachedProfiles())
        ids += ZRProfileCache::actionIDsOf(record.Manifest);
    return ids;
}

QStringList namesOf(const QString &device)
{
    QStringList names;
    for (const ProfileInformation &info : store()->getManifestProfileNameList().value(device))
        names.append(info.Name);
    return names;
}

// A path's components, lower case, for comparing entry order.
QStringList orderKey(QString name)
{
    // A folder entry ends in a slash, and split() would turn that into an empty last component.
    // "profiles/B.sdProfile/" becomes "profiles", "b.sdprofile".
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name.toLower().split(QLatin1Char('/'));
}

// Strict order by component, with a folder ahead of its contents because the shorter list comes
// first. Plain text order would differ: "a.b" sorts before "a/x" since the dot precedes the slash,
// but as components "a" comes before "a.b". Equal paths give false, so exportLayout() also rejects
// a repeated entry.
bool before(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i) < b.at(i);
    }
    return a.size() < b.size();
}

// Finds archives that an export left in the profiles root. Hidden files are listed too, so a
// leftover under a dot name does not escape.
QStringList zipsInRoot()
{
    return QDir(root()).entryList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Profile packages: the layout of an export as other tools read it, imports
// under new names with mended pages and renewed identifiers, and packages
// from outside that must not write anything they should not.
class TestProfilePackages : public QObject
{
    Q_OBJECT

    // A main profile of the K15V2 with pages (page 3 current), a folder, a
    // multi-action and images, bound as the default profile ("*").
    struct Sample
    {
        // The record as it stands after all changes; ids holds the action identifiers present
        // before any import, against which the renewed ones are checked.
        ProfileData main;
        QStringList pages;
        QString folder;
        QStringList ids;
    };

    // Any failed step returns an empty Sample, so the callers test main.FolderName before using
    // it.
    Sample makeSample(const QString &name)
    {
        Sample sample;
        sample.main = store()->createProfile(kK15V2);
        // A reference into sample, so the reassignment of sample.main near the end is visible
        // through it.
        const ProfileData &main = sample.main;
        QJsonObject pages = store()->createProfilePages(kK15V2, main.FolderName, main.FolderPath);
        for (const QJsonValue &page : pages.value("Pages").toArray())
            sample.pages.append(page.toString());
        // Makes page 3 current, so an import that fell back to the first page would be noticed.
        pages.insert("Current", sample.pages.value(2));
        if (!store()->saveProfilePages(pages, main.FolderName, main.FolderPath))
            return Sample();

        // Inserts go to the current profile, so the main one has to be set before its three keys
        // are added, and the folder before its own action.
        store()->setCurrentProfile(main.FolderName, main.FolderPath);
        const ProfileData folder = store()->createFolderActionProfile(kK15V2, main.FolderName);
        sample.folder = folder.FolderName;
        ActionData multi = makeAction(1, 0, "com.vostrel.corvalinth.multiactions.routine");
        // The items inside a multi-action carry identifiers of their own, which an import has to
        // renew as well.
        multi.Actions = QJsonArray{
            QJsonObject{{"ActionID", store()->getTheUniqueActionID()}, {"UUID", "x.one"}},
            QJsonObject{{"ActionID", store()->getTheUniqueActionID()}, {"UUID", "x.two"}}};
        // The operands run from left to right and stop at the first failure. The folder is made
        // earlier because the last key needs its name.
        if (folder.FolderName.isEmpty() ||
            !store()->onInsertAction(makeAction(0, 0, "com.vostrel.corvalinth.system.website",
                                                {{"path", "https://example.org"}})) ||
            !store()->onInsertAction(multi) ||
            !store()->onInsertAction(
                makeAction(2, 0, kOpenChild, {{"ProfileUUID", folder.FolderName}})))
            return Sample();
        store()->setCurrentProfile(folder.FolderName, folder.FolderPath);
        if (!store()->onInsertAction(makeAction(1, 1, "com.vostrel.corvalinth.system.open")))
            return Sample();
        store()->setCurrentProfile(main.FolderName, main.FolderPath);

        // The "*" binding is there so that importThreeTimes() can show that a copy does not take
        // it over.
        ProfileInformation info(main.FolderName, main.FolderPath, kK15V2, name, "*");
        if (!store()->renameManifestProfileName(info) || !store()->saveProfileAppIdentifier(info))
            return Sample();
        const QString images = main.FolderPath + "/Images/";
        // An ASCII name and two non-ASCII ones test how names are encoded. The dot file and the
        // dot folder must not turn up in the package.
        if (!TestEnv::writeFile(images + "a.png", "png a") ||
            !TestEnv::writeFile(images + QString::fromUtf8("Bild \xc3\xbc.png"), "png u") ||
            !TestEnv::writeFile(images + QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87.png"),
                                "png zh") ||
            !TestEnv::writeFile(images + ".DS_Store", "hidden") ||
            !TestEnv::writeFile(main.FolderPath + "/.cache/x", "hidden folder"))
            return Sample();
        // Read again because the record from createProfile() predates the name, the pages and the
        // keys.
        sample.main = store()->getProfileData(main.FolderName, main.FolderPath);
        sample.ids = actionIDsBelow(main.FolderPath);
        return sample;
    }

    // Exports and waits for the end; whether it ended well.
    bool exportAndWait(const QString &folderPath, const QString &target)
    {
        // The spy exists before the job starts, so an end that comes very quickly is still
        // counted.
        QSignalSpy finished(store(), &ZRProfileManager::sigExportProfileFinished);
        if (!store()->exportProfile(folderPath, target))
            return false;
        if (!QTest::qWaitFor([&] { return finished.count() > 0; }, kJobWait))
            return false;
        // The signal carries the target first and the success flag second. Checking the target
        // makes sure that the end belongs to this export.
        return finished.at(0).at(0).toString() == target && finished.at(0).at(1).toBool();
    }

    // Imports and waits; the new profile's information (empty on failure).
    ProfileInformation importAndWait(const QString &package)
    {
        // Watching both signals ends the wait on failure too, instead of after the full minute. A
        // package for a device other than the current one sends no sigImportProfile, as
        // importForAnotherDevice() checks, so a successful import of that kind would time out
        // here.
        QSignalSpy imported(store(), &ZRProfileManager::sigImportProfile);
        QSignalSpy failed(store(), &ZRProfileManager::sigImportProfileFailed);
        if (!store()->importProfile(package))
            return ProfileInformation();
        if (!QTest::qWaitFor([&] { return imported.count() + failed.count() > 0; }, kJobWait) ||
            imported.isEmpty())
            return ProfileInformation();
        return imported.at(0).at(1).value<ProfileInformation>();
    }

private slots:
    // The copy names compared below, such as "Studio A Copy Of", depend on the language.
    void initTestCase() { useLanguage("en"); }
    void init()
    {
        // No main profile is made here, so tests may expect an empty profiles root. The current
        // device is set because the signal for a finished import depends on it.
        resetStore();
        QDir(scratch(QString())).removeRecursively();
        QDir().mkpath(scratch(QString()));
        Utilities::saveCurrentDevice(kK15V2);
    }
    void cleanupTestCase() { ZRProfileManager::release(); }

    // Order, method, level and UTF-8 names as python and unzip read them;
    // no entries for the top-level folders, nothing hidden.
    void exportLayout()
    {
        const Sample sample = makeSample("Studio");
        QVERIFY(!sample.main.FolderName.isEmpty());
        const QString target = scratch("Studio.corvalinthProfile");
        QVERIFY(exportAndWait(sample.main.FolderPath, target));
        QVERIFY(!QFileInfo::exists(sample.main.FolderPath + ".zip"));

        const QJsonArray entries = describe(target);
        const QStringList names = describedNames(entries);
        // Two separate readers have to agree on the names and their order.
        QCOMPARE(unzipNames(target), names);
        // Letter case is ignored in the order: by character code "Bild" would come before "a.png".
        QCOMPARE(names.mid(0, 3),
                 QStringList({"Images/a.png", QString::fromUtf8("Images/Bild \xc3\xbc.png"),
                              QString::fromUtf8("Images/\xe4\xb8\xad\xe6\x96\x87.png")}));
        QCOMPARE(names.last(), QStringLiteral("manifest.json"));
        QVERIFY(!names.contains("Images/"));
        QVERIFY(!names.contains("profiles/"));
        for (const QString &name : names)
            QVERIFY2(!name.startsWith('.') && !name.contains("/."), qPrintable(name));
        // The sub-profiles, depth first in name order, each folder with an entry.
        const QStringList sub = names.filter(QRegularExpression("^profiles/"));
        // Compares neighbours, hence the start at 1. Because before() is strict, this also proves
        // that no entry occurs twice.
        for (int i = 1; i < sub.size(); ++i)
            QVERIFY2(before(orderKey(sub.at(i - 1)), orderKey(sub.at(i))), qPrintable(sub.at(i)));
        // The first page is the main profile itself and has no folder below "profiles".
        for (const QString &page : sample.pages.mid(1))
            QVERIFY(sub.contains("profiles/" + page + "/"));
        QVERIFY(sub.contains("profiles/" + sample.folder + "/Images/"));
        // Three images, the sub-profile entries and the manifest: the sum leaves no room for
        // anything else, such as the hidden files.
        QCOMPARE(names.size(), 3 + sub.size() + 1);
        // Every visible file is there, with its bytes.
        for (const QJsonValue &value : entries) {
            const QJsonObject e = value.toObject();
            const QString name = e.value("name").toString();
            QCOMPARE(e.value("method").toInt(), 8);
            QCOMPARE(e.value("flags").toInt() & 0x6, 0x2); // deflate, maximum compression
            const bool ascii =
                std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
            // Bit 0x800 of the zip flags marks the name as UTF-8. It must be set for names with
            // characters beyond ASCII and clear for the others.
            QCOMPARE(bool(e.value("flags").toInt() & 0x800), !ascii);
            // Folder entries have no bytes to compare. The data of files arrives as hex text and
            // is decoded first.
            if (!name.endsWith('/'))
                QCOMPARE(QByteArray::fromHex(e.value("data").toString().toLatin1()),
                         TestEnv::readFile(sample.main.FolderPath + "/" + name));
        }
    }

    void exportRefusedOrFailed()
    {
        // Two kinds of failure are told apart: a refusal returns false at once, while a job that
        // starts and then fails returns true and reports false through the signal.
        const ProfileData main = store()->createProfile(kK15V2);
        QVERIFY(!store()->exportProfile(root() + "/missing.sdProfile", scratch("x.zip")));
        QVERIFY(!store()->exportProfile(main.FolderPath, QString()));

        // A file there is replaced by the package.
        const QString target = scratch("exists.corvalinthProfile");
        QVERIFY(TestEnv::writeFile(target, "old bytes"));
        QVERIFY(exportAndWait(main.FolderPath, target));
        // A new profile has nothing visible but its manifest, so this one name also shows that the
        // old bytes were replaced by a real archive.
        QCOMPARE(describedNames(describe(target)), QStringList({"manifest.json"}));

        // A folder there: the end says so and no archive is left behind.
        QVERIFY(QDir().mkpath(scratch("folder.corvalinthProfile")));
        QSignalSpy finished(store(), &ZRProfileManager::sigExportProfileFinished);
        // The start succeeds although a folder occupies the target; the failure is reported at the
        // end of the job.
        QVERIFY(store()->exportProfile(main.FolderPath, scratch("folder.corvalinthProfile")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kJobWait);
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        QVERIFY(zipsInRoot().isEmpty());

        // An entry name too long for a package refuses the export.
        const QString deep =
            main.FolderPath + "/Images/" + QString(200, 'd') + "/" + QString(100, 'f') + ".png";
        // The entry name has 7 + 200 + 1 + 100 + 4 = 312 characters, while each single component
        // stays below the 255 that common file systems allow. The file can therefore exist on disk
        // and still be too long for a package.
        QVERIFY(TestEnv::writeFile(deep, "x"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("条目名称过长"));
        QVERIFY(!store()->exportProfile(main.FolderPath, scratch("long.corvalinthProfile")));
        QVERIFY(!QFileInfo::exists(scratch("long.corvalinthProfile")));
    }

    // A link anywhere in the profile refuses the export: the package never
    // carries what a link points at.
    void exportRefusesLinks_data()
    {
        QTest::addColumn<QString>("link");
        // Three depths, so that a check of the top folder alone would not pass.
        QTest::newRow("top level") << "hostname";
        QTest::newRow("in Images") << "Images/hostname.png";
        QTest::newRow("in a sub-profile")
            << "profiles/DEEP0000-1111-2222-3333-444444444444.sdProfile/Images/hostname.png";
    }
    void exportRefusesLinks()
    {
        QFETCH(QString, link);
        const ProfileData main = store()->createProfile(kK15V2);
        const QString secret = scratch("secret.txt");
        QVERIFY(TestEnv::writeFile(secret, "secret bytes"));
        const QString at = main.FolderPath + "/" + link;
        // The sub-profile of the third row is made here as a bare folder without a manifest; the
        // link in it must be noticed all the same.
        QVERIFY(QDir().mkpath(QFileInfo(at).path()));
        QVERIFY(QFile::link(secret, at));
        const QString target = scratch("linked.corvalinthProfile");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("无法打包链接"));
        // The refusal comes from the call itself and not from a job, so the checks for leftovers
        // can follow without waiting.
        QVERIFY(!store()->exportProfile(main.FolderPath, target));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(zipsInRoot().isEmpty());
    }

    // Jobs running side by side each reach their own target, also two of
    // one profile.
    void exportsAtOnceKeepTheirTargets()
    {
        const ProfileData alpha = store()->createProfile(kK15V2);
        const ProfileData beta = store()->createProfile(kK15V2);
        // Distinct names are what later tells which profile ended up in which target.
        QVERIFY(store()->renameManifestProfileName(
            ProfileInformation(alpha.FolderName, alpha.FolderPath, kK15V2, "Alpha", QString())));
        QVERIFY(store()->renameManifestProfileName(
            ProfileInformation(beta.FolderName, beta.FolderPath, kK15V2, "Beta", QString())));
        // 3 << 20 is 3,145,728 bytes, which gives the exports of this profile more work so that
        // the jobs can overlap.
        QVERIFY(TestEnv::writeFile(alpha.FolderPath + "/Images/big.bin", QByteArray(3 << 20, 'a')));

        QSignalSpy finished(store(), &ZRProfileManager::sigExportProfileFinished);
        const QStringList targets{scratch("a1.corvalinthProfile"), scratch("b.corvalinthProfile"),
                                  scratch("a2.corvalinthProfile")};
        // All three are started before any wait, and the first and third share one profile, so
        // their intermediate files must not collide.
        QVERIFY(store()->exportProfile(alpha.FolderPath, targets.at(0)));
        QVERIFY(store()->exportProfile(beta.FolderPath, targets.at(1)));
        QVERIFY(store()->exportProfile(alpha.FolderPath, targets.at(2)));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, kJobWait);
        for (const QList<QVariant> &end : std::as_const(finished))
            QVERIFY(end.at(1).toBool());
        // Ordered by target and not by finishing time, which may differ from run to run.
        const QStringList expected{"Alpha", "Beta", "Alpha"};
        for (int i = 0; i < targets.size(); ++i) {
            const QJsonArray entries = describe(targets.at(i));
            // Relies on manifest.json being the last entry, as exportLayout() verifies.
            const QJsonObject manifest =
                QJsonDocument::fromJson(
                    QByteArray::fromHex(
                        entries.last().toObject().value("data").toString().toLatin1()))
                    .object();
            QCOMPARE(manifest.value("Name").toString(), expected.at(i));
        }
        QVERIFY(zipsInRoot().isEmpty());
    }

    // The same package three times: copy names, pages that follow the new
    // folder, identifiers no loaded profile carries, no binding.
    void importThreeTimes()
    {
        const Sample sample = makeSample("Studio");
        QVERIFY(!sample.main.FolderName.isEmpty());
        const QString package = scratch("Studio.corvalinthProfile");
        QVERIFY(exportAndWait(sample.main.FolderPath, package));

        // Starts with the source's identifiers and grows with every import, so the third copy is
        // checked against the source and both earlier copies.
        QStringList seenIDs = sample.ids;
        // The first copy gets no number, so counting starts at 1 with the second one.
        const QStringList names{"Studio A Copy Of", "Studio A Copy Of 1", "Studio A Copy Of 2"};
        for (const QString &name : names) {
            const ProfileInformation info = importAndWait(package);
            QCOMPARE(info.Name, name);
            QCOMPARE(info.DeviceModel, kK15V2);
            QCOMPARE(info.AppIdentifier, QString());
            QVERIFY(info.FolderName != sample.main.FolderName);
            QVERIFY(QFileInfo::exists(package));

            const QJsonObject manifest = readJson(manifestOf(info.FolderPath));
            QCOMPARE(manifest.value("Name").toString(), name);
            QCOMPARE(manifest.value("AppIdentifier").toString(), QString());
            const QJsonObject pages = manifest.value("Pages").toObject();
            QStringList pageList;
            for (const QJsonValue &page : pages.value("Pages").toArray())
                pageList.append(page.toString());
            // The first entry has to change to the new main folder. The other pages keep their
            // names, since they live in the copy's own "profiles" folder.
            QCOMPARE(pageList, QStringList{info.FolderName} + sample.pages.mid(1));
            QCOMPARE(pages.value("Current").toString(), sample.pages.at(2));
            for (const QString &page : sample.pages.mid(1))
                QVERIFY(QFileInfo::exists(manifestOf(info.FolderPath + "/profiles/" + page)));
            // The folder key still opens its folder, inside the new profile.
            QCOMPARE(dig(manifest, {"Actions", "2,0", "Settings", "ProfileUUID"}).toString(),
                     sample.folder);
            // The folder has the same name in the source and in every copy, so it is the path that
            // selects the record of this import.
            QVERIFY(!store()
                         ->getProfileData(sample.folder,
                                          QDir::toNativeSeparators(info.FolderPath + "/profiles/" +
                                                                   sample.folder))
                         .Manifest.isEmpty());

            // Seven are expected: the website action, the multi-action with its two items, the
            // folder key, and the folder's own action and back key.
            const QStringList ids = actionIDsBelow(info.FolderPath);
            // Every action and multi-action item, also the back key, which had none.
            QCOMPARE(ids.size(), 7);
            for (const QString &id : ids)
                QVERIFY2(!seenIDs.contains(id), qPrintable(id));
            seenIDs += ids;
        }
        QCOMPARE(namesOf(kK15V2), QStringList{"Studio"} + names);
        const QStringList all = allCachedActionIDs();
        // A set drops repeats, so equal sizes mean that no identifier occurs twice in the cache,
        // the source profile included.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
        QVERIFY(zipsInRoot().isEmpty());
    }

    // The suffix has to match in letter case and stand at the very end of the file name.
    void importSuffixes_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("corvalinth") << "p.corvalinthProfile" << true;
        QTest::newRow("veldrindeck") << "p.veldrindeckProfile" << true;
        QTest::newRow("letter case") << "p.CorvalinthProfile" << false;
        QTest::newRow("zip after") << "p.corvalinthProfile.zip" << false;
        QTest::newRow("no suffix") << "p" << false;
    }
    void importSuffixes()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, accepted);
        const QString package = scratch(fileName);
        // The content is valid in every row, so the file name alone decides the outcome.
        QVERIFY(build(package, {entry("manifest.json", mainManifest(kK15V2, "Imported"))}));
        if (accepted) {
            QCOMPARE(importAndWait(package).Name, QStringLiteral("Imported"));
        } else {
            // A wrong suffix is refused by the call itself, before any folder is made.
            QVERIFY(!store()->importProfile(package));
            QVERIFY(mainFolders().isEmpty());
        }
        // A missing file and an empty path are refused whichever row is running; the first has a
        // valid suffix, so it is its absence that counts.
        QVERIFY(!store()->importProfile(scratch("missing.corvalinthProfile")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("需要导入的配置文件路径为空"));
        QVERIFY(!store()->importProfile(QString()));
    }

    // Another device's package is listed there, and the panels of the
    // current device are not told.
    void importForAnotherDevice()
    {
        const QString package = scratch("other.corvalinthProfile");
        QVERIFY(build(package, {entry("manifest.json", mainManifest(kK15S, "Other"))}));
        QSignalSpy imported(store(), &ZRProfileManager::sigImportProfile);
        QVERIFY(store()->importProfile(package));
        // There is no signal to wait for in this case, so the test polls the name list until the
        // profile appears.
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(kK15S), QStringList{"Other"}, kJobWait);
        QCOMPARE(imported.count(), 0);
    }

    // Packages that must not become profiles: the failure is told and
    // nothing is left, inside the profiles root or outside it.
    void hostilePackages_data()
    {
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<QString>("outside"); // must not exist afterwards
        const QJsonObject manifest = entry("manifest.json", mainManifest(kK15V2, "Bad"));
        // Two levels up from a profile folder in the root is the root's parent, so this is where
        // the "../../" entry would land.
        const QString escape = QDir::cleanPath(root() + "/../escape.txt");
        const QString absolute = TestEnv::homePath() + "/absolute.txt";
        QTest::newRow("dot dot") << QJsonArray{manifest, entry("../../escape.txt", "x")} << escape;
        QTest::newRow("absolute") << QJsonArray{manifest, entry(absolute, "x")} << absolute;
        // In a zip archive the data of a link entry is the path it points at. Mode 0120777 is the
        // file type for a symbolic link, 0120000, with permissions 0777.
        QJsonObject link = entry("Images/link", QByteArray(qPrintable(escape)));
        link.insert("mode", 0120777);
        QTest::newRow("symbolic link") << QJsonArray{manifest, link} << escape;
        QTest::newRow("no manifest") << QJsonArray{entry("Images/a.png", "png")} << QString();
        QTest::newRow("not json") << QJsonArray{entry("manifest.json", "[1, 2")} << QString();
        QTest::newRow("unknown device")
            << QJsonArray{entry("manifest.json", mainManifest("../../x", "Bad"))} << QString();
        // Each entry below the size from which its own ratio counts; together
        // they unpack to a thousand times the package.
        QJsonArray blanks{manifest};
        // Twelve times 102,400 gives 1,228,800 bytes of blanks. A limit that judged entries one by
        // one would let them pass, so the sum has to be judged.
        for (int i = 0; i < 12; ++i)
            blanks.append(QJsonObject{{"name", QStringLiteral("Images/blank%1.bin").arg(i)},
                                      {"blanks", 100 * 1024}});
        QTest::newRow("many entries compressed too far") << blanks << QString();
    }
    void hostilePackages()
    {
        QFETCH(QJsonArray, entries);
        QFETCH(QString, outside);
        const QString package = scratch("bad.corvalinthProfile");
        QVERIFY(build(package, entries));
        QSignalSpy imported(store(), &ZRProfileManager::sigImportProfile);
        QSignalSpy failed(store(), &ZRProfileManager::sigImportProfileFailed);
        // The suffix is right, so the job starts; the content is judged inside it and the failure
        // comes as a signal.
        QVERIFY(store()->importProfile(package));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kJobWait);
        QCOMPARE(failed.at(0).at(0).toString(), package);
        QCOMPARE(imported.count(), 0);
        QCOMPARE(mainFolders(), QStringList());
        QCOMPARE(zipsInRoot(), QStringList());
        QVERIFY(store()->getManifestProfileNameList().value(kK15V2).isEmpty());
        // exists() follows a link and is false when the link points nowhere, so a link left behind
        // has to be looked for separately.
        if (!outside.isEmpty())
            QVERIFY(!QFileInfo(outside).exists() && !QFileInfo(outside).isSymLink());
        // The refused import leaves no staging folder for the next start to sweep.
        const QDir data(QFileInfo(root()).path());
        // The dash in the pattern leaves out the profiles root itself, which is named "profiles".
        QCOMPARE(data.entryList({"profiles-*"}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    // An import is unpacked outside the profiles root and moved in only when
    // complete: quitting meanwhile leaves nothing the next start loads.
    void quitDuringImportLeavesNothing()
    {
        const Sample sample = makeSample("Studio");
        QVERIFY(!sample.main.FolderName.isEmpty());
        const QString package = scratch("Studio.corvalinthProfile");
        QVERIFY(exportAndWait(sample.main.FolderPath, package));
        const QStringList before = mainFolders();

        QVERIFY(store()->importProfile(package));
        QCOMPARE(mainFolders(), before); // nothing in the root while it runs
        // Releases the manager right after the start, without running the event loop in between,
        // so the import has not been reported as finished.
        ZRProfileManager::release();     // the application quits
        QCOMPARE(mainFolders(), before);
        // store() is asked again after the release. Loading must count the profiles that were
        // there before the import and nothing of the unfinished one.
        QCOMPARE(store()->loadAllProfiles(), before.size());
        QCOMPARE(mainFolders(), before);
        QCOMPARE(namesOf(kK15V2), QStringList{"Studio"});
        const QDir data(QFileInfo(root()).path());
        // Without the dash the pattern matches the root as well, so exactly that one name is
        // expected.
        QCOMPARE(data.entryList({"profiles*"}, QDir::Dirs), QStringList{"profiles"});

        // Imports still work afterwards, and leave no staging behind.
        QCOMPARE(importAndWait(package).Name, QStringLiteral("Studio A Copy Of"));
        QCOMPARE(mainFolders().size(), before.size() + 1);
        QCOMPARE(data.entryList({"profiles-*"}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    // An executable entry is unpacked without any execute permission.
    void unpackedFilesAreNotExecutable()
    {
        const QString package = scratch("exec.corvalinthProfile");
        QJsonObject script = entry("Images/run.sh", "#!/bin/sh\necho hi\n");
        // Mode 0100755 is a regular file that everyone may execute.
        script.insert("mode", 0100755);
        QVERIFY(build(package, {entry("manifest.json", mainManifest(kK15V2, "Exec")), script}));
        const ProfileInformation info = importAndWait(package);
        QVERIFY(!info.FolderName.isEmpty());
        const QFileInfo file(info.FolderPath + "/Images/run.sh");
        // The entry must be unpacked and not refused, or the permission check below would prove
        // nothing.
        QVERIFY(file.isFile());
        // Keeps the four execute bits and expects all of them to be clear; read and write
        // permissions are left open.
        QCOMPARE(file.permissions() &
                     (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
    }

    // Names inside a package become paths only when they name sub-profile
    // folders of the imported profile.
    void outsideNamesAreChecked()
    {
        // The first two names get a folder in the package and the third gets none. All have the
        // form that "evil.sdProfile", added below, lacks despite its suffix.
        const QString good = QStringLiteral("GOOD0000-1111-2222-3333-444444444444.sdProfile");
        const QString folder = QStringLiteral("FOLD0000-1111-2222-3333-444444444444.sdProfile");
        const QString missing = QStringLiteral("MISS0000-1111-2222-3333-444444444444.sdProfile");
        // Of the five entries two survive: the first becomes the imported folder's new name and
        // the good page stays. The two paths and the page without a folder are dropped.
        const QJsonObject pages{
            {"Current", "../../x.sdProfile"},
            {"Pages", QJsonArray{"OLDMAIN0-1111-2222-3333-444444444444.sdProfile",
                                 "../../etc.sdProfile", good, "/abs.sdProfile", missing}}};
        auto openKey = [](const char *id, const QString &target) {
            return QJsonObject{{"ActionID", id},
                               {"UUID", kOpenChild},
                               {"Settings", QJsonObject{{"ProfileUUID", target}}}};
        };
        // Keys opening: a path, a folder, a page, a folder that is not there.
        const QJsonObject actions{{"0,0", openKey("a", "../x.sdProfile")},
                                  {"1,0", openKey("b", folder)},
                                  {"2,0", openKey("c", good)},
                                  {"0,1", openKey("d", missing)}};
        // The package as a whole is acceptable: bad names are cleared one by one, and the import
        // still succeeds.
        const QString package = scratch("names.corvalinthProfile");
        QVERIFY(build(package,
                      {entry("manifest.json", mainManifest(kK15V2, "Names",
                                                           {{"Pages", pages},
                                                            {"Actions", actions},
                                                            {"AppIdentifier", "/Apps/Foo.app"}})),
                       entry("profiles/" + good + "/manifest.json", mainManifest(kK15V2, "")),
                       entry("profiles/" + folder + "/manifest.json",
                             mainManifest(kK15V2, "",
                                          {{"Actions", QJsonObject{{"0,0", openKey("e", good)}}}})),
                       entry("profiles/evil.sdProfile/manifest.json", mainManifest(kK15V2, ""))}));
        const ProfileInformation info = importAndWait(package);
        QVERIFY(!info.FolderName.isEmpty());
        const QJsonObject manifest = readJson(manifestOf(info.FolderPath));
        // Pages keep names of existing sub-profile folders only.
        QCOMPARE(dig(manifest, {"Pages", "Pages"}).toArray(), QJsonArray({info.FolderName, good}));
        // The stored current page was a path, so the main profile takes its place.
        QCOMPARE(dig(manifest, {"Pages", "Current"}).toString(), info.FolderName);
        // Folder keys keep names of existing folders that are no page.
        for (const char *key : {"0,0", "2,0", "0,1"})
            QCOMPARE(dig(manifest, {"Actions", key, "Settings", "ProfileUUID"}).toString(),
                     QString());
        QCOMPARE(dig(manifest, {"Actions", "1,0", "Settings", "ProfileUUID"}).toString(), folder);
        // The same rule reaches into sub-profiles: this key opened the good page, and a page is no
        // folder.
        QCOMPARE(dig(readJson(manifestOf(info.FolderPath + "/profiles/" + folder)),
                     {"Actions", "0,0", "Settings", "ProfileUUID"})
                     .toString(),
                 QString());
        QCOMPARE(manifest.value("AppIdentifier").toString(), QString()); // free name, still cleared
        // An entry whose folder name has the wrong form is left out, while its valid neighbour is
        // kept.
        QVERIFY(!QFileInfo::exists(info.FolderPath + "/profiles/evil.sdProfile"));
        QVERIFY(QFileInfo::exists(info.FolderPath + "/profiles/" + good));
    }

    void copyNames()
    {
        const ProfileData main = store()->createProfile(kK15V2);
        QVERIFY(store()->renameManifestProfileName(
            ProfileInformation(main.FolderName, main.FolderPath, kK15V2, "N", QString())));
        // A free name comes back unchanged; the suffix is added only when the name is taken.
        QCOMPARE(store()->getNewManifestProfileCopyName(kK15V2, "Free"), QStringLiteral("Free"));
        // Names are compared per device: "N" is taken on the K15V2 but free on the K15S.
        QCOMPARE(store()->getNewManifestProfileCopyName(kK15S, "N"), QStringLiteral("N"));
        QCOMPARE(store()->getNewManifestProfileCopyName(kK15V2, "N"),
                 QStringLiteral("N A Copy Of"));
        // The suffix is translated, so the same clash gives another name in Chinese. English is
        // set again afterwards because initTestCase() chooses the language once for all tests.
        useLanguage("zh_CN");
        QCOMPARE(store()->getNewManifestProfileCopyName(kK15V2, "N"),
                 QString::fromUtf8("N \xe7\x9a\x84\xe5\x89\xaf\xe6\x9c\xac"));
        useLanguage("en");
    }
};

CORVALINTH_TEST_MAIN(TestProfilePackages)
#include "tst_profilepackages.moc"
