/*
 * Builds small plugin folders on disk, points a plugin manager at them and checks what it loads,
 * which plugin an action UUID leads to, and how it answers about removed plugins and ownership.
 * Before each test and each data row, init makes a new built-in folder and a new manager and
 * writes the same fixture. Nothing is loaded at that point: a test has to ask for the built-in and
 * user plugin data first, mostly through scanAll, or the lookups come back empty. The user plugin
 * folder and the store cache lie outside the temporary folder, so they are cleared by hand.
 */
#include "cataloguefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The plugin catalogue against fixture plugin folders: the built-in and user
// scans, the lookups from an action UUID to its plugin, the removed-plugin
// rules and the checks of who may act on an action.
class TestCatalogueLookup : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can swap in a new folder. The assignment deletes the old one
    // along with its plugins.
    std::unique_ptr<QTemporaryDir> builtInDir;
    // Handed out by CatalogueFixture and never deleted here. Some tests replace it halfway
    // through, so read the member again instead of keeping a copy of the pointer.
    ZRPluginManager *manager = nullptr;

    QString builtIn() const { return builtInDir->path(); }

    static QString hotkeyFolder()
    {
        return QStringLiteral("com.vostrel.corvalinth.system.hotkey.sdPlugin");
    }
    static QString obsFolder()
    {
        return QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");
    }

    // Writes the same file that init removes. An empty array still gives a file with an empty
    // "plugins" list, which is not the same state as having no file. A failed QVERIFY leaves this
    // helper, not the test that called it.
    static void writeStoreCache(const QJsonArray &plugins)
    {
        QVERIFY(TestEnv::writeFile(
            Utilities::getCorvalinthStoreCachePath() + QStringLiteral("/StoreCache.json"),
            QJsonDocument(QJsonObject{{QStringLiteral("plugins"), plugins}}).toJson()));
    }

    // The fileName is a plugin's folder name, and devices holds model names spelled as
    // removedPlugins passes them to saveCurrentDevice, such as "Corvalinth[K19]".
    static QJsonObject storeEntry(const QString &fileName, const QStringList &devices)
    {
        return QJsonObject{{QStringLiteral("title"), fileName},
                           {QStringLiteral("fileName"), fileName},
                           {QStringLiteral("localFile"), QString()},
                           {QStringLiteral("serverFile"), QString()},
                           {QStringLiteral("device"), QJsonArray::fromStringList(devices)}};
    }

    // Built-in: the hotkey and OBS plugins (both private), one accepted by a
    // longer name and three folders the scan must leave out. User: two plugins,
    // one of which also declares the built-in hotkey action.
    void writeFixture()
    {
        // Merged into the manifests of the three built-in plugins that the scan is expected to
        // return.
        const QJsonObject privateApi{{QStringLiteral("PrivateAPI"), true}};
        CatalogueFixture::writePlugin(
            builtIn(), hotkeyFolder(),
            CatalogueFixture::manifest({QStringLiteral("com.vostrel.corvalinth.system.hotkey")},
                                       privateApi));
        CatalogueFixture::writePlugin(
            builtIn(), obsFolder(),
            CatalogueFixture::manifest({QStringLiteral("com.vostrel.corvalinth.obsstudio.record")},
                                       privateApi));
        // The accepted longer name: the folder starts with "extra." but still ends in a full
        // built-in plugin name, so a check for an exact match would lose it.
        CatalogueFixture::writePlugin(
            builtIn(), QStringLiteral("extra.com.vostrel.corvalinth.page.sdPlugin"),
            CatalogueFixture::manifest({QStringLiteral("com.vostrel.corvalinth.page.next")},
                                       privateApi));
        // Left out because the folder name lacks the .sdPlugin ending, though the manifest itself
        // is well formed.
        CatalogueFixture::writePlugin(builtIn(), QStringLiteral("com.vostrel.corvalinth.browser"),
                                      CatalogueFixture::manifest({QStringLiteral("no.ending")}));
        // Has the right ending but a foreign name. Its action "stranger" is looked up later to
        // show that an ignored folder adds nothing to the lookups.
        CatalogueFixture::writePlugin(builtIn(), QStringLiteral("com.someone.else.sdPlugin"),
                                      CatalogueFixture::manifest({QStringLiteral("stranger")}));
        // A fitting name with JSON that breaks off inside the Actions array, so this folder fails
        // on its content and not on its name.
        CatalogueFixture::writeRawManifest(
            builtIn(), QStringLiteral("com.vostrel.corvalinth.soundboard.sdPlugin"),
            "{\"Actions\":[");

        // Two of these actions clash on purpose: the hotkey action with the built-in plugin, and
        // shared.action with com.second below. The lookup and ownership tests depend on both
        // clashes.
        CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), QStringLiteral("com.first.sdPlugin"),
            CatalogueFixture::manifest({QStringLiteral("com.first.one"),
                                        QStringLiteral("com.vostrel.corvalinth.system.hotkey"),
                                        QStringLiteral("shared.action")}));
        CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), QStringLiteral("com.second.sdPlugin"),
            CatalogueFixture::manifest(
                {QStringLiteral("com.second.one"), QStringLiteral("shared.action")}));
    }

    // Fills the manager's catalogue. The returned data is dropped because the tests that call this
    // want the lookups that work on the loaded plugins.
    void scanAll()
    {
        std::ignore = manager->getPrivatePluginsData();
        std::ignore = manager->getThirdPartyPluginsData();
    }

private slots:
    // Qt Test runs this before each test function, and again for each row of a data-driven one, so
    // no row sees folders deleted or added by another.
    void init()
    {
        builtInDir = std::make_unique<QTemporaryDir>();
        QVERIFY(builtInDir->isValid());
        CatalogueFixture::clearUserRoot();
        // A cache left by an earlier removedPlugins row would otherwise still be there for the
        // next test.
        QFile::remove(Utilities::getCorvalinthStoreCachePath() +
                      QStringLiteral("/StoreCache.json"));
        // The manager may be made before the fixture exists because it reads the folders on the
        // first request for plugin data. Tests can therefore still change the folders before that
        // request.
        manager = CatalogueFixture::freshManager(builtIn());
        writeFixture();
    }

    // Runs once after the last test, to take away the user plugins that test left behind. The
    // built-in folder goes with its QTemporaryDir.
    void cleanupTestCase()
    {
        CatalogueFixture::dropManager();
        CatalogueFixture::clearUserRoot();
    }

    void builtInScanTakesTheFixedNamesOnly()
    {
        const QMap<QString, QJsonObject> plugins = manager->getPrivatePluginsData();
        // The keys of a QMap come sorted, so the expected list is in string order, not scan order:
        // "com…obsstudio" before "com…system" before "extra".
        QCOMPARE(plugins.keys(),
                 (QStringList{obsFolder(), hotkeyFolder(),
                              QStringLiteral("extra.com.vostrel.corvalinth.page.sdPlugin")}));
        QVERIFY(!manager->getPrivatePluginData(hotkeyFolder()).isEmpty());
        // The folder name is matched with its case. The upper-case spelling gives an empty object.
        QVERIFY(manager->getPrivatePluginData(hotkeyFolder().toUpper()).isEmpty());
        // The root carries its trailing separator, so a folder name can be appended to it
        // directly.
        QVERIFY(manager->privatePluginsRoot().endsWith(QDir::separator()));

        // One scan per manager: a folder added later stays out.
        CatalogueFixture::writePlugin(builtIn(),
                                      QStringLiteral("com.vostrel.corvalinth.vmix.sdPlugin"),
                                      CatalogueFixture::manifest({QStringLiteral("v")}));
        // Still the three plugins from the first call, although the new folder is on disk by now.
        QCOMPARE(manager->getPrivatePluginsData().size(), 3);
    }

    void missingRootsGiveAnEmptyCatalogue()
    {
        // Replaces the manager from init with one whose built-in root does not exist. The fixture
        // plugins stay one level up, where this manager does not look.
        manager = CatalogueFixture::freshManager(builtIn() + QStringLiteral("/missing"));
        // Clearing after the manager is made is early enough, since no scan has run yet.
        CatalogueFixture::clearUserRoot();
        QVERIFY(manager->getPrivatePluginsData().isEmpty());
        QVERIFY(manager->getThirdPartyPluginsData().isEmpty());
        // A lookup in an empty catalogue gives an empty path and no failure.
        QVERIFY(manager->findPluginPathByUUID(QStringLiteral("com.first.one")).isEmpty());
    }

    void userScanLoadsOldestFirst()
    {
        // Takes away com.first and com.second from the fixture, which would otherwise turn up in
        // the loaded list.
        CatalogueFixture::clearUserRoot();
        // Made in the order zeta, Alpha, beta: the names would say otherwise.
        const QStringList order{QStringLiteral("zeta.sdPlugin"), QStringLiteral("Alpha.sdPlugin"),
                                QStringLiteral("beta.sdPlugin")};
        // By name the order would be Alpha, beta, zeta, with or without regard to case, so the
        // expected list can come out right by age alone.
        for (const QString &name : order) {
            CatalogueFixture::writePlugin(
                CatalogueFixture::userRoot(), name,
                CatalogueFixture::manifest({name + QStringLiteral(".a")}));
            // Creation times are kept to the millisecond.
            QTest::qWait(30);
        }
        // Two folders that must not show up in the list: this one lacks the ending, the next has a
        // manifest that does not parse.
        CatalogueFixture::writePlugin(CatalogueFixture::userRoot(), QStringLiteral("noending"),
                                      CatalogueFixture::manifest({QStringLiteral("n")}));
        CatalogueFixture::writeRawManifest(CatalogueFixture::userRoot(),
                                           QStringLiteral("broken.sdPlugin"), "not json");
        // The user scan returns a sequence of pairs, folder name first, and that sequence is the
        // load order. Collecting the names in a sorted container would hide what is being tested.
        QStringList loaded;
        for (const auto &entry : manager->getThirdPartyPluginsData())
            loaded.append(entry.first);
        QCOMPARE(loaded, order);
        // The manifest was written with the single action "Alpha.sdPlugin.a", so one entry shows
        // that the stored data is the parsed manifest.
        QCOMPARE(manager->getThirdPartyPluginData(QStringLiteral("Alpha.sdPlugin"))
                     .value(QLatin1String("Actions"))
                     .toArray()
                     .size(),
                 1);
        // User folder names are matched with their case too.
        QVERIFY(manager->getThirdPartyPluginData(QStringLiteral("alpha.sdPlugin")).isEmpty());
    }

    // A kill during an import leaves its staging folder; the next start's
    // user scan removes it (a link among them goes as a link).
    void userScanRemovesLeftoverImportStaging()
    {
        const QString root = CatalogueFixture::userRoot();
        // A nested file makes the staging folder non-empty, so removing it has to work
        // recursively.
        QVERIFY(TestEnv::writeFile(root + QStringLiteral("/.import-1/x.sdPlugin/big.bin"), "x"));
        QTemporaryDir elsewhere;
        QVERIFY(TestEnv::writeFile(elsewhere.filePath(QStringLiteral("keep.txt")), "keep"));
        // The link points to a folder outside the user root. A removal that followed it would
        // delete keep.txt, which the last check looks for.
        QVERIFY(QFile::link(elsewhere.path(), root + QStringLiteral("/.import-2")));
        // This name has the plugin ending and a valid manifest, so the .import- prefix has to
        // count for more than the ending.
        CatalogueFixture::writePlugin(root, QStringLiteral(".import-3.sdPlugin"),
                                      CatalogueFixture::manifest({QStringLiteral("i")}));
        // The removal is a side effect of this scan. The returned list does not matter here.
        std::ignore = manager->getThirdPartyPluginsData();
        // The names start with a dot, so without QDir::Hidden the list could be empty even with
        // the folders still there.
        QCOMPARE(QDir(root).entryList({QStringLiteral(".import-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList());
        QVERIFY(QFile::exists(elsewhere.filePath(QStringLiteral("keep.txt"))));
    }

    void lookupsNeedTheScans()
    {
        // The com.first folder is already on disk, but no scan has run, so its action is unknown.
        QVERIFY(manager->findPluginPathByUUID(QStringLiteral("com.first.one")).isEmpty());
        scanAll();
        QVERIFY(!manager->findPluginPathByUUID(QStringLiteral("com.first.one")).isEmpty());
        // A plugin installed later is found from then on.
        QVERIFY(manager->findPluginPathByUUID(QStringLiteral("com.late.one")).isEmpty());
        const QString late = CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), QStringLiteral("com.late.sdPlugin"),
            CatalogueFixture::manifest({QStringLiteral("com.late.one")}));
        // Loads this one folder into the catalogue without a new scan. The first part of the
        // result is the folder name, and it is empty when the folder cannot be loaded, as with the
        // missing path below.
        QCOMPARE(manager->addThirdPartyPlugin(late).first, QStringLiteral("com.late.sdPlugin"));
        QCOMPARE(manager->findPluginPathByUUID(QStringLiteral("com.late.one")),
                 QDir::toNativeSeparators(late));
        QVERIFY(manager->addThirdPartyPlugin(late + QStringLiteral("/missing")).first.isEmpty());
        // A new manager starts empty again.
        manager = CatalogueFixture::freshManager(builtIn());
        // The plugin folders are still on disk. What is gone is the loaded catalogue, which
        // belongs to the manager.
        QVERIFY(manager->findPluginPathByUUID(QStringLiteral("com.first.one")).isEmpty());
        QVERIFY(manager->findActionDataFromPluginByUUID(QStringLiteral("com.first.one")).isEmpty());
    }

    // The folder column holds a prefix and a name because the temporary built-in path is new for
    // each row. The test turns it into a full path.
    void actionResolvesToItsPlugin_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("folder"); // "builtin:<name>", "user:<name>" or empty
        QTest::newRow("built-in") << QStringLiteral("com.vostrel.corvalinth.obsstudio.record")
                                  << QStringLiteral("builtin:") + obsFolder();
        // Both the built-in hotkey plugin and com.first declare this action.
        QTest::newRow("built-in wins over a user plugin")
            << QStringLiteral("com.vostrel.corvalinth.system.hotkey")
            << QStringLiteral("builtin:") + hotkeyFolder();
        QTest::newRow("user") << QStringLiteral("com.second.one")
                              << QStringLiteral("user:com.second.sdPlugin");
        // com.first and com.second both declare shared.action, and com.first was written earlier.
        QTest::newRow("first user plugin wins")
            << QStringLiteral("shared.action") << QStringLiteral("user:com.first.sdPlugin");
        QTest::newRow("case matters") << QStringLiteral("COM.SECOND.ONE") << QString();
        // The action exists in a manifest on disk, but the scan left that folder out because of
        // its name.
        QTest::newRow("ignored folder") << QStringLiteral("stranger") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    // Checks the path and the action entry together, so the two lookups must agree on whether an
    // action is known.
    void actionResolvesToItsPlugin()
    {
        QFETCH(QString, action);
        QFETCH(QString, folder);
        scanAll();
        // Stays empty for rows without a prefix, which then expect no plugin. Otherwise mid(8)
        // cuts "builtin:" and mid(5) cuts "user:", so "user:com.second.sdPlugin" becomes the user
        // root plus "/com.second.sdPlugin".
        QString expected;
        if (folder.startsWith(QLatin1String("builtin:")))
            expected = QDir::toNativeSeparators(builtIn() + QLatin1Char('/') + folder.mid(8));
        else if (folder.startsWith(QLatin1String("user:")))
            expected = QDir::toNativeSeparators(QDir(CatalogueFixture::userRoot()).absolutePath() +
                                                QLatin1Char('/') + folder.mid(5));
        QCOMPARE(manager->findPluginPathByUUID(action), expected);
        // An unknown action gives an empty object, whose UUID reads as an empty string. A found
        // one must carry the UUID that was asked for.
        const QJsonObject entry = manager->findActionDataFromPluginByUUID(action);
        QCOMPARE(entry.value(QLatin1String("UUID")).toString(),
                 expected.isEmpty() ? QString() : action);
    }

    // Each row sets the current model, the store list and whether com.first's folder is deleted,
    // then states whether the action's plugin counts as removed.
    void removedPlugins_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QJsonArray>("storeCache");
        QTest::addColumn<bool>("deleteFirstFolder");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("removed");

        const QString j05 = QStringLiteral("Corvalinth[J05]");
        const QString k19 = QStringLiteral("Corvalinth[K19]");
        const QString obs = QStringLiteral("com.vostrel.corvalinth.obsstudio.record");
        const QString first = QStringLiteral("com.first.one");
        const QString firstFolder = QStringLiteral("com.first.sdPlugin");

        // An empty action is not removed, while a non-empty one that no plugin declares is.
        QTest::newRow("empty action") << k19 << QJsonArray() << false << QString() << false;
        QTest::newRow("undeclared action")
            << k19 << QJsonArray() << false << QStringLiteral("nobody.declares") << true;
        // The hotkey plugin is built in and does not need a store entry, even with an empty list.
        QTest::newRow("private built-in")
            << k19 << QJsonArray() << false
            << QStringLiteral("com.vostrel.corvalinth.system.hotkey") << false;
        // OBS is built in as well, but on J05 it counts as present only when the store list names
        // it for that model. On K19 the same empty list does no harm.
        QTest::newRow("OBS on J05 not listed") << j05 << QJsonArray() << false << obs << true;
        QTest::newRow("OBS on J05 listed")
            << j05 << QJsonArray{storeEntry(obsFolder(), {j05})} << false << obs << false;
        QTest::newRow("OBS elsewhere") << k19 << QJsonArray() << false << obs << false;
        // Without a store entry, the folder on disk decides: present here, gone in the next row.
        QTest::newRow("user plugin not listed, folder there")
            << k19 << QJsonArray() << false << first << false;
        QTest::newRow("user plugin not listed, folder gone")
            << k19 << QJsonArray() << true << first << true;
        QTest::newRow("listed for this model")
            << k19 << QJsonArray{storeEntry(firstFolder, {k19})} << false << first << false;
        // Once the plugin is listed, its device list decides. The entry names K19 and the current
        // model is J05, so it counts as removed although its folder is still there.
        QTest::newRow("listed for other models only")
            << j05 << QJsonArray{storeEntry(firstFolder, {k19})} << false << first << true;
    }

    void removedPlugins()
    {
        QFETCH(QString, model);
        QFETCH(QJsonArray, storeCache);
        QFETCH(bool, deleteFirstFolder);
        QFETCH(QString, action);
        QFETCH(bool, removed);
        // Has to come before the folder is deleted. Scanned afterwards, com.first.one would be
        // undeclared and count as removed for a different reason than the row is about.
        scanAll();
        // The model is stored outside the manager, so each row sets its own and does not inherit
        // the one before.
        Utilities::saveCurrentDevice(model);
        writeStoreCache(storeCache);
        if (deleteFirstFolder)
            QVERIFY(QDir(CatalogueFixture::userRoot() + QStringLiteral("/com.first.sdPlugin"))
                        .removeRecursively());
        QCOMPARE(manager->isPluginRemoved(action), removed);
    }

    // An action belongs to a registration when the UUID lookup leads to the plugin folder that was
    // registered. Naming the action in the manifest is not enough.
    void whoMayActOnAnAction()
    {
        scanAll();
        const QString firstPath = manager->findPluginPathByUUID(QStringLiteral("com.first.one"));
        QVERIFY(!firstPath.isEmpty());
        PluginCode first;
        first.uuid = QStringLiteral("FIRST");
        first.name = QStringLiteral("com.first.sdPlugin");
        // The lookup gives the path without a trailing slash, so the comparison has to treat both
        // spellings as the same folder.
        first.path = firstPath + QLatin1Char('/'); // as a caller may have written it
        first.codePath = firstPath + QStringLiteral("/run");
        QVERIFY(manager->setPluginCode(first.uuid, first));
        PluginCode inspector;
        // Shares com.first's path, so the flag is what makes the later check refuse it. The
        // registration key is passed separately, and the uuid field stays empty.
        inspector.isPropertyInspector = true;
        inspector.path = firstPath;
        QVERIFY(manager->setPluginCode(QStringLiteral("INSPECTOR"), inspector));

        QVERIFY(manager->isActionOfRegisteredPlugin(QStringLiteral("FIRST"),
                                                    QStringLiteral("com.first.one")));
        // com.second declares this action too, but it resolves to com.first, so FIRST may act on
        // it.
        QVERIFY(manager->isActionOfRegisteredPlugin(QStringLiteral("FIRST"),
                                                    QStringLiteral("shared.action")));
        // Another plugin's action, and a built-in action its manifest also names.
        QVERIFY(!manager->isActionOfRegisteredPlugin(QStringLiteral("FIRST"),
                                                     QStringLiteral("com.second.one")));
        // com.first's manifest lists the hotkey action, yet the lookup gives the built-in plugin,
        // whose path differs from the registered one.
        QVERIFY(!manager->isActionOfRegisteredPlugin(
            QStringLiteral("FIRST"), QStringLiteral("com.vostrel.corvalinth.system.hotkey")));
        QVERIFY(!manager->isActionOfRegisteredPlugin(QStringLiteral("FIRST"),
                                                     QStringLiteral("nobody")));
        QVERIFY(!manager->isActionOfRegisteredPlugin(QStringLiteral("INSPECTOR"),
                                                     QStringLiteral("com.first.one")));
        QVERIFY(!manager->isActionOfRegisteredPlugin(QStringLiteral("UNKNOWN"),
                                                     QStringLiteral("com.first.one")));
        QVERIFY(!manager->isActionOfRegisteredPlugin(QString(), QStringLiteral("com.first.one")));

        QVERIFY(manager->isBuiltInAction(QStringLiteral("com.vostrel.corvalinth.system.hotkey")));
        // Declared by the built-in folder with the longer name, which counts like the others.
        QVERIFY(manager->isBuiltInAction(QStringLiteral("com.vostrel.corvalinth.page.next")));
        QVERIFY(!manager->isBuiltInAction(QStringLiteral("com.first.one")));
        QVERIFY(!manager->isBuiltInAction(QString()));
    }
};

CORVALINTH_TEST_MAIN(TestCatalogueLookup)
#include "tst_cataloguelookup.moc"
