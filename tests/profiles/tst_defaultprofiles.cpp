/*
 * Puts small default packages into a Resources folder below the test home, runs the store's
 * default import on them and checks which profiles come out, on disk and in the name list.
 * selection() asks ZRDefaultProfiles::select() directly; the other tests go the whole way from
 * importDefaultProfile() to mainFolders() and listedNames(). They share one store singleton, one
 * profiles root and one Resources folder, which is why init() resets the store and removes that
 * folder. Language, edition and packages have to be in place before the import is called, because
 * a start that ends with the copy flag set does not look again.
 */
#include "packagefixture.h"

#include "../core/editionguard.h"
#include "utilities/resourcesfolder.h"
#include "zrprofilemanager/zrdefaultprofiles.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace ProfileFixture;
using namespace PackageFixture;

namespace {

// Every manifest built here names this model, whatever folder its package lies in, so
// listedNames() finds the profiles of K19 or Q3 packages under this one key too.
const QString kK15V2 = QStringLiteral("Corvalinth[K15V2]");

// Asks for the instance on each call; startAgain() releases it midway through a test, and a
// pointer kept from before would not be the new store.
ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

QString resources()
{
    return TestEnv::homePath() + QStringLiteral("/Resources");
}

QString nameOf(const QString &folder, const QString &package)
{
    // Field 2 of the folder is the model: "defaultData/defaultProfiles/Q3/en/" gives "Q3".
    // completeBaseName() cuts the last suffix only, so "Info. Board.corvalinthProfile" becomes
    // "Info. Board"; baseName() would stop at the first dot and give "Info".
    return folder.section('/', 2, 2) + QLatin1Char(' ') + QFileInfo(package).completeBaseName();
}

// The entries of a default package at a folder of the fixture Resources
// folder; its profile is named after the folder's model and the package.
QJsonArray packageEntries(const QString &folder, const QString &package,
                          const QJsonArray &more = QJsonArray())
{
    QJsonArray entries{entry("manifest.json", mainManifest(kK15V2, nameOf(folder, package))),
                       entry("Images/key.png", "png")};
    // Extra entries go behind the manifest and the image, so a package refused for one of them
    // begins with valid content.
    for (const QJsonValue &value : more)
        entries.append(value);
    return entries;
}

bool putPackage(const QString &folder, const QString &package,
                const QJsonArray &more = QJsonArray())
{
    return build(resources() + QLatin1Char('/') + folder + package,
                 packageEntries(folder, package, more));
}

QStringList listedNames()
{
    // Keeps the order the store gives, which firstStart() compares; value() yields an empty list
    // when no profile of this model is known.
    QStringList names;
    for (const ProfileInformation &info : store()->getManifestProfileNameList().value(kK15V2))
        names.append(info.Name);
    return names;
}

// A later start: the store made anew from what is on disk.
void startAgain()
{
    // Profiles on disk are loaded before the import, so the import meets the names already taken;
    // takenNameGetsCopyName() depends on this order.
    ZRProfileManager::release();
    store()->loadAllProfiles();
    store()->importDefaultProfile();
}

QStringList en(const QStringList &models)
{
    QStringList folders;
    for (const QString &model : models)
        folders.append("defaultData/defaultProfiles/" + model + "/en/");
    return folders;
}

QStringList zh(const QStringList &models)
{
    QStringList folders;
    for (const QString &model : models)
        folders.append("defaultData/defaultProfiles/" + model + "/zh/");
    return folders;
}

} // namespace

// The default profiles of a first start: which packages an edition takes,
// installing them once through the checked unpacking, and trying again
// only what failed.
class TestDefaultProfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useLanguage("en");
        ResourcesFolder::setPathForTesting(resources());
    }
    void init()
    {
        // Qt Test calls this before each data row as well, so packages and profiles of one row
        // cannot be counted in the next.
        resetStore();
        QDir(resources()).removeRecursively();
    }
    void cleanupTestCase()
    {
        ZRProfileManager::release();
        ResourcesFolder::setPathForTesting(QString());
    }

    void selection_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("firstPackage");
        QTest::addColumn<int>("packages");
        const QStringList vostrel{"K15", "K15V2", "K15S", "K19", "J07", "J05"};
        QTest::newRow("VOXIL_zh_CN")
            << "VOXIL_zh_CN" << 1 << QStringList{"defaultData/defaultProfiles/VXK310/zh/"}
            << QString::fromUtf8("信息看板.corvalinthProfile") << 5;
        // Index 0 gives the zh folders for Vostrel below, yet this edition expects its ru folder:
        // here the language comes from the edition, not from the index.
        QTest::newRow("VOXIL_ru") << "VOXIL_ru" << 0
                                  << QStringList{"defaultData/defaultProfiles/VXK310R/ru/"}
                                  << "Info. Board.corvalinthProfile" << 4;
        QTest::newRow("VELDRIN_REVA")
            << "VELDRIN_REVA" << 0 << QStringList{"defaultData/defaultProfiles/TR270/ko/"}
            << "Information Panel.veldrindeckProfile" << 5;
        QTest::newRow("Vostrel en")
            << "Vostrel" << 1 << en(vostrel) << "Info. Board.corvalinthProfile" << 8;
        QTest::newRow("Vostrel zh") << "Vostrel" << 0 << zh(vostrel)
                                    << QString::fromUtf8("信息看板.corvalinthProfile") << 7;
        // Index 5 expects the same folders and eight packages as index 1: of the indexes tried for
        // Vostrel, 0 alone selects Chinese.
        QTest::newRow("Vostrel ko index")
            << "Vostrel" << 5 << en(vostrel) << "Info. Board.corvalinthProfile" << 8;
        QTest::newRow("Quintaveld") << "Dromvale-Quintaveld" << 1 << en({"QVLDKPRX"})
                                    << "Info. Board.corvalinthProfile" << 8;
        QTest::newRow("gorlax en")
            << "gorlax" << 1 << en({"Q3"}) << "Info. Board.corvalinthProfile" << 8;
        QTest::newRow("gorlax zh")
            << "gorlax" << 0 << zh({"Q3"}) << QString::fromUtf8("信息看板.corvalinthProfile") << 7;
        QTest::newRow("Balfrost") << "Balfrost" << 0 << zh({"BF-860"})
                                  << QString::fromUtf8("信息看板.corvalinthProfile") << 7;
        QTest::newRow("VOXIL") << "VOXIL" << 1 << en({"VXK310E", "VXK620"})
                               << "Info. Board.corvalinthProfile" << 8;
        QTest::newRow("Morvantic")
            << "Morvantic" << 1 << en({"ZM42"}) << "Info. Board.corvalinthProfile" << 8;
        QTest::newRow("other") << "Kolrad" << 1 << QStringList() << QString() << 0;
        // Edition names are matched with their case: "gorlax" above selects the Q3 folders,
        // "gorLax" nothing.
        QTest::newRow("letter case") << "gorLax" << 1 << QStringList() << QString() << 0;
    }
    void selection()
    {
        QFETCH(QString, edition);
        QFETCH(int, language);
        QFETCH(QStringList, folders);
        QFETCH(QString, firstPackage);
        QFETCH(int, packages);
        const ZRDefaultProfiles::Selection selection = ZRDefaultProfiles::select(edition, language);
        QCOMPARE(selection.folders, folders);
        // value(0) gives an empty string for an empty list, so the rows without packages need no
        // branch; at(0) would be out of range there.
        QCOMPARE(selection.packages.value(0), firstPackage);
        QCOMPARE(selection.packages.size(), packages);
    }

    // Folder after folder, each folder's packages in list order; packages
    // missing from a folder and those of the other language are not taken.
    // A second start installs nothing.
    void firstStart_data()
    {
        QTest::addColumn<QString>("editionCode");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("packages"); // the first and the last of the list
        QTest::addColumn<QString>("otherFolder");  // holds a package that must stay
        const QStringList vostrel{"K15", "K15V2", "K15S", "K19", "J07", "J05"};
        QTest::newRow("Vostrel Chinese")
            << "CORVALINTH" << 0 << zh(vostrel)
            << QStringList{QString::fromUtf8("信息看板.corvalinthProfile"),
                           QString::fromUtf8("直播 OBS 控制.corvalinthProfile")}
            << "defaultData/defaultProfiles/K15/en/";
        QTest::newRow("Vostrel English")
            << "CORVALINTH" << 1 << en(vostrel)
            << QStringList{"Info. Board.corvalinthProfile", "Touchbar.corvalinthProfile"}
            << "defaultData/defaultProfiles/K15/zh/";
        QTest::newRow("VOXIL_ru") << "CORVALINTH_VOXIL_ru" << 0
                                  << QStringList{"defaultData/defaultProfiles/VXK310R/ru/"}
                                  << QStringList{"Info. Board.corvalinthProfile",
                                                 "Music Console.corvalinthProfile"}
                                  << "defaultData/defaultProfiles/VXK310R/en/";
    }
    void firstStart()
    {
        QFETCH(QString, editionCode);
        QFETCH(int, language);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, packages);
        QFETCH(QString, otherFolder);
        EditionGuard edition(editionCode);
        Utilities::saveLanguage(language);

        // Names are collected folder by folder in a list of their own, because a QJsonObject sorts
        // its keys and archives therefore cannot give the install order back.
        QStringList expected;
        QJsonObject archives;
        for (const QString &folder : folders) {
            for (const QString &package : packages) {
                archives.insert(resources() + "/" + folder + package,
                                packageEntries(folder, package));
                expected.append(nameOf(folder, package));
            }
        }
        archives.insert(resources() + "/" + otherFolder + packages.first(),
                        packageEntries(otherFolder, packages.first()));
        QVERIFY(buildAll(archives));

        store()->loadAllProfiles();
        store()->importDefaultProfile();
        QCOMPARE(listedNames(), expected);
        QVERIFY(Utilities::isCopyDefaultProfile());
        QCOMPARE(mainFolders().size(), expected.size());
        QVERIFY(QDir(root()).entryList({"*.zip"}, QDir::Files).isEmpty());
        // The packages stay where they are.
        QVERIFY(QFileInfo::exists(resources() + "/" + folders.first() + packages.first()));

        startAgain();
        QCOMPARE(listedNames(), expected);
        QCOMPARE(mainFolders().size(), expected.size());
    }

    // Nothing found, or an edition without default profiles: the flag is set
    // all the same and later starts do not look again.
    void nothingToInstall()
    {
        EditionGuard edition("CORVALINTH_KR");
        // A package that is absent does not count as failed: the Resources folder is gone since
        // init(), and the flag is still set.
        store()->importDefaultProfile();
        QVERIFY(Utilities::isCopyDefaultProfile());
        QVERIFY(mainFolders().isEmpty());
    }

    // A package that fails stays to be tried at the next start; those that
    // were installed are not installed twice.
    void failedPackageIsTriedAgain()
    {
        Utilities::saveLanguage(1);
        const QString folder = "defaultData/defaultProfiles/Q3/en/";
        QVERIFY(putPackage(folder, "Info. Board.corvalinthProfile"));
        // The file lies between two good packages, so the list checked below also shows that a
        // failure does not stop the ones after it.
        QVERIFY(TestEnv::writeFile(resources() + "/" + folder + "Favorite Web.corvalinthProfile",
                                   "no zip archive at all"));
        QVERIFY(putPackage(folder, "Touchbar.corvalinthProfile"));

        store()->loadAllProfiles();
        store()->importDefaultProfile();
        QCOMPARE(listedNames(), QStringList({"Q3 Info. Board", "Q3 Touchbar"}));
        QVERIFY(!Utilities::isCopyDefaultProfile());
        QCOMPARE(mainFolders().size(), 2); // no empty folder of the failed one

        QVERIFY(putPackage(folder, "Favorite Web.corvalinthProfile"));
        startAgain();
        const QStringList names = listedNames();
        // Compared as sets since the order after a retry is not at stake; a profile installed
        // twice would vanish in a set, and the folder count of 3 catches it.
        QCOMPARE(QSet<QString>(names.begin(), names.end()),
                 QSet<QString>({"Q3 Info. Board", "Q3 Touchbar", "Q3 Favorite Web"}));
        QCOMPARE(mainFolders().size(), 3);
        QVERIFY(Utilities::isCopyDefaultProfile());

        startAgain();
        QCOMPARE(mainFolders().size(), 3);
    }

    // The first start's unpacking is the checked one: an entry that leaves
    // the new folder refuses the package, and nothing is written outside.
    void hostileDefaultPackage()
    {
        Utilities::saveLanguage(1);
        const QString folder = "defaultData/defaultProfiles/Q3/en/";
        // The entry climbs two levels from its new folder: with the root at /h/profiles and the
        // folder /h/profiles/a, "../../outside.txt" lands at /h/outside.txt, the path built here.
        const QString outside = QDir::cleanPath(root() + "/../outside.txt");
        QJsonObject exec = entry("Images/run.sh", "#!/bin/sh\n");
        // An octal Unix mode: 0100000 marks a regular file, 0755 gives everyone the right to run
        // it.
        exec.insert("mode", 0100755);
        QVERIFY(putPackage(folder, "OBS.corvalinthProfile", {entry("../../outside.txt", "x")}));
        QVERIFY(putPackage(folder, "Touchbar.corvalinthProfile", {exec}));

        store()->importDefaultProfile();
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(listedNames(), QStringList{"Q3 Touchbar"});
        QCOMPARE(mainFolders().size(), 1);
        // The script is unpacked like other content, but the execute bits stored in the archive
        // are not carried over to the file.
        const QFileInfo script(root() + "/" + mainFolders().first() + "/Images/run.sh");
        QVERIFY(script.isFile());
        QVERIFY(!script.isExecutable());
        QVERIFY(!Utilities::isCopyDefaultProfile());
    }

    // A name taken by a profile loaded before: the installed one is a copy
    // and binds nothing.
    void takenNameGetsCopyName()
    {
        Utilities::saveLanguage(1);
        const ProfileData mine = store()->createProfile(kK15V2);
        QVERIFY(store()->renameManifestProfileName(
            ProfileInformation(mine.FolderName, mine.FolderPath, kK15V2, "Q3 Touchbar", "*")));
        const QString folder = "defaultData/defaultProfiles/Q3/en/";
        // Built by hand instead of with putPackage(), because this manifest needs an
        // AppIdentifier; without one the check below would pass with nothing cleared.
        QVERIFY(build(resources() + "/" + folder + "Touchbar.corvalinthProfile",
                      {entry("manifest.json",
                             mainManifest(kK15V2, "Q3 Touchbar", {{"AppIdentifier", "*"}}))}));
        startAgain();
        QCOMPARE(listedNames(), QStringList({"Q3 Touchbar", "Q3 Touchbar A Copy Of"}));
        for (const QString &name : mainFolders()) {
            // Folder names are not known here, so the copy is recognised by the Name in its
            // manifest; a missing AppIdentifier and an empty one both pass, as toString() gives an
            // empty string for each.
            const QJsonObject manifest = readJson(manifestOf(root() + "/" + name));
            if (manifest.value("Name").toString() == "Q3 Touchbar A Copy Of")
                QCOMPARE(manifest.value("AppIdentifier").toString(), QString());
        }
    }
};

CORVALINTH_TEST_MAIN(TestDefaultProfiles)
#include "tst_defaultprofiles.moc"
