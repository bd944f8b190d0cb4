/*
 * Checks the static Utilities functions that build the registration information, choose
 * localisation files and categories, and decode data URIs. Test functions with a _data partner run
 * once per row of its table, the others once. The functions under test depend on shared state: the
 * saved language, the current device, the edition and the plugin manager. init() therefore
 * restores English and drops the manager and the user's plugins before each run, while a test that
 * needs a certain device or edition sets it itself. Plugins are written into temporary folders,
 * and several tests leave them out on purpose to show that a result needs no file.
 */
#include "../core/editionguard.h"
#include "cataloguefixture.h"

#include "language/languageutilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QBuffer>
#include <QImage>
#include <QSysInfo>
#include <QTemporaryDir>

// What the plugin host hands plugins and shows of them: the registration
// information, the localisation files and categories, and data URI images.
class TestCatalogueInfo : public QObject
{
    Q_OBJECT

private:
    // Gives an empty list when the value is not an object, so a comparison of its size fails
    // instead of crashing.
    static QStringList keysOf(const QJsonValue &value) { return value.toObject().keys(); }

    // The language is held in two places, a saved index and a language string, and both have to
    // name the same one. The pairs used here are 0 with zh_CN, 1 with en and 7 with ja.
    static void useLanguage(int index, const QString &code)
    {
        Utilities::saveLanguage(index);
        LanguageUtilities::setLanguageString(code);
    }

    static QByteArray pngBytes()
    {
        // The sides differ so that swapped width and height would show, and PNG is lossless, so
        // decodedImageLoads can expect the exact colour back.
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private slots:
    // Runs once, before the first init(), so the language set-up is in place when init() selects
    // English.
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        Utilities::initDeviceUUID();
    }

    // Qt Test calls this before each test function and again before each data row, so a language
    // or plugin left by one row does not reach the next.
    void init()
    {
        useLanguage(1, QStringLiteral("en"));
        CatalogueFixture::dropManager();
        ZRPluginManager::setPrivatePluginsRootForTesting(QString());
        CatalogueFixture::clearUserRoot();
    }

    // init() cleans up only before a test, so a manager left after the last one is dropped here.
    void cleanupTestCase() { CatalogueFixture::dropManager(); }

    void pluginRegistrationInformation()
    {
        Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K19A]"));
        // The two versions differ on purpose: 1.4.2 must come back as the plugin's version and 6.1
        // as the application's, so mixing them up fails the test.
        const QJsonObject manifest{
            {QStringLiteral("Version"), QStringLiteral("1.4.2")},
            {QStringLiteral("Software"),
             QJsonObject{{QStringLiteral("MinimumVersion"), QStringLiteral("6.1")}}}};
        const QJsonObject info = Utilities::prepareInfo(
            QStringLiteral("com.vostrel.corvalinth.system.hotkey.sdPlugin"), manifest);

        // QJsonObject returns its keys sorted, so the expected lists are alphabetical. Comparing
        // the whole list makes an additional key fail as well as a missing one. The extra
        // parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(info.keys(), (QStringList{QStringLiteral("application"), QStringLiteral("colors"),
                                           QStringLiteral("devicePixelRatio"),
                                           QStringLiteral("devices"), QStringLiteral("plugin")}));
        const QJsonObject application = info.value(QLatin1String("application")).toObject();
        QCOMPARE(application.keys(),
                 (QStringList{QStringLiteral("font"), QStringLiteral("language"),
                              QStringLiteral("platform"), QStringLiteral("platformVersion"),
                              QStringLiteral("version")}));
        QCOMPARE(application.value(QLatin1String("version")).toString(), QStringLiteral("6.1"));
        QCOMPARE(application.value(QLatin1String("language")).toString(), QStringLiteral("en"));
        // Platform and kernel values are asked from QSysInfo at run time, so the test holds on
        // whichever system runs it.
        QCOMPARE(application.value(QLatin1String("platform")).toString(), QSysInfo::productType());
        QCOMPARE(application.value(QLatin1String("platformVersion")).toString(),
                 QSysInfo::kernelVersion());
        QCOMPARE(application.value(QLatin1String("font")).toString(),
                 Utilities::getSoftwareDefaultFontFamily());

        // The object is compared as a whole, so a new, missing or changed colour has to be entered
        // here too.
        const QJsonObject colors{
            {QStringLiteral("buttonMouseOverBackgroundColor"), QStringLiteral("#464646FF")},
            {QStringLiteral("buttonPressedBackgroundColor"), QStringLiteral("#303030FF")},
            {QStringLiteral("buttonPressedBorderColor"), QStringLiteral("#646464FF")},
            {QStringLiteral("buttonPressedTextColor"), QStringLiteral("#969696FF")},
            {QStringLiteral("highlightColor"), QStringLiteral("#0078FFFF")}};
        QCOMPARE(info.value(QLatin1String("colors")).toObject(), colors);
        // Compared as a JSON value and not through toInt(), so a ratio sent as the string "1"
        // would fail.
        QCOMPARE(info.value(QLatin1String("devicePixelRatio")), QJsonValue(1));
        QCOMPARE(info.value(QLatin1String("plugin")).toObject(),
                 (QJsonObject{{QStringLiteral("uuid"),
                               QStringLiteral("com.vostrel.corvalinth.system.hotkey")},
                              {QStringLiteral("version"), QStringLiteral("1.4.2")}}));

        // Without a minimum version the application's own version is given.
        const QJsonObject plain = Utilities::prepareInfo(QStringLiteral("short"), QJsonObject());
        QCOMPARE(plain.value(QLatin1String("application"))
                     .toObject()
                     .value(QLatin1String("version"))
                     .toString(),
                 QStringLiteral("2.9.176.112"));
        // The version key has to be present with an empty string even though the manifest has
        // none; leaving the key out would fail the comparison.
        QCOMPARE(plain.value(QLatin1String("plugin")).toObject(),
                 (QJsonObject{{QStringLiteral("uuid"), QStringLiteral("short")},
                              {QStringLiteral("version"), QString()}}));
    }

    // The rows cover a known model with a grid, a known one without and an unknown one. The last
    // two must stay apart: no grid is reported as 0 by 0, an unknown model as -1 by -1.
    void deviceOfTheRegistration_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("known");
        QTest::newRow("three by two") << QStringLiteral("Corvalinth[K19A]") << 3 << 2 << true;
        QTest::newRow("no grid") << QStringLiteral("Corvalinth[K18]") << 0 << 0 << true;
        QTest::newRow("unknown") << QStringLiteral("UnknownDevice") << -1 << -1 << false;
    }

    void deviceOfTheRegistration()
    {
        QFETCH(QString, model);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(bool, known);
        Utilities::saveCurrentDevice(model);
        // The empty manifest as second argument selects the overload that reads nothing from disk.
        const QJsonArray devices = Utilities::prepareInfo(QStringLiteral("a.sdPlugin"), {})
                                       .value(QLatin1String("devices"))
                                       .toArray();
        // The list holds one entry even for an unknown model, so a plugin can rely on devices[0].
        QCOMPARE(devices.size(), 1);
        const QJsonObject device = devices.at(0).toObject();
        // An unknown model has no name key at all, while its id key stays with an empty value. The
        // name is inserted at index 1 because the keys come back sorted: id, name, size, type.
        QStringList keys{QStringLiteral("id"), QStringLiteral("size"), QStringLiteral("type")};
        if (known)
            keys.insert(1, QStringLiteral("name"));
        QCOMPARE(device.keys(), keys);
        QCOMPARE(device.value(QLatin1String("id")).toString(), Utilities::getDeviceUUID(model));
        // The comparison above would also pass with two empty ids; this one demands a filled id
        // for known models and an empty one for the unknown model.
        QCOMPARE(device.value(QLatin1String("id")).toString().isEmpty(), !known);
        if (known)
            QCOMPARE(device.value(QLatin1String("name")).toString(),
                     Utilities::getDeviceInfoName(model));
        QCOMPARE(
            device.value(QLatin1String("size")).toObject(),
            (QJsonObject{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}}));
        QCOMPARE(device.value(QLatin1String("type")), QJsonValue(0));
    }

    // Covers the overload that takes a folder and reads the manifest itself. It must give the same
    // five sections as the other one and cope with a manifest that is broken or absent.
    void inspectorRegistrationInformation()
    {
        Utilities::saveCurrentDevice(QStringLiteral("Corvalinth[K19A]"));
        QTemporaryDir root;
        const QString folder = CatalogueFixture::writePlugin(
            root.path(), QStringLiteral("com.maker.tool.sdPlugin"),
            QJsonObject{{QStringLiteral("Version"), QStringLiteral("3")}});
        // The uuid is the folder's last path component without the ending: com.maker.tool.sdPlugin
        // gives com.maker.tool.
        const QJsonObject info = Utilities::prepareInfo(folder);
        QCOMPARE(info.value(QLatin1String("plugin")).toObject(),
                 (QJsonObject{{QStringLiteral("uuid"), QStringLiteral("com.maker.tool")},
                              {QStringLiteral("version"), QStringLiteral("3")}}));
        QCOMPARE(keysOf(info).size(), 5);

        // The manifest stops after the colon and does not parse. That counts as a manifest without
        // entries: the uuid still comes from the folder name, the plugin version is empty and the
        // application gives its own version.
        const QString broken = CatalogueFixture::writeRawManifest(
            root.path(), QStringLiteral("com.broken.sdPlugin"), "{\"Version\":");
        const QJsonObject fallback = Utilities::prepareInfo(broken);
        QCOMPARE(fallback.value(QLatin1String("plugin")).toObject(),
                 (QJsonObject{{QStringLiteral("uuid"), QStringLiteral("com.broken")},
                              {QStringLiteral("version"), QString()}}));
        QCOMPARE(fallback.value(QLatin1String("application"))
                     .toObject()
                     .value(QLatin1String("version"))
                     .toString(),
                 QStringLiteral("2.9.176.112"));

        // A missing folder differs from a broken manifest: the whole result is empty, not just its
        // versions. The same holds for an empty path.
        QVERIFY(
            Utilities::prepareInfo(root.path() + QStringLiteral("/missing.sdPlugin")).isEmpty());
        QVERIFY(Utilities::prepareInfo(QString()).isEmpty());
    }

    // The file depends on edition and language together. VELDRIN_REVA turns Russian and German
    // into ko.json but leaves English at en.json, whereas CORVALINTH_VOXIL_ru gives ru.json even
    // for English. Chinese, Japanese and French are checked on one edition, where each gets its
    // own file.
    void localisationFileOfTheLanguage_data()
    {
        QTest::addColumn<QString>("edition");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("file");
        // The plain literal fits the QString column because Qt Test stores a const char pointer as
        // a QString.
        QTest::newRow("Russian, VOXIL") << QStringLiteral("CORVALINTH_VOXIL") << 8 << "ru.json";
        QTest::newRow("Russian, VOXIL_ru")
            << QStringLiteral("CORVALINTH_VOXIL_ru") << 8 << "ru.json";
        QTest::newRow("Russian, VOXIL_zh_CN")
            << QStringLiteral("CORVALINTH_VOXIL_zh_CN") << 8 << "zh_CN.json";
        QTest::newRow("Russian, VELDRIN_REVA") << QStringLiteral("VELDRIN_REVA") << 8 << "ko.json";
        // Russian falls back to en.json in an edition that is not tied to it.
        QTest::newRow("Russian, other edition")
            << QStringLiteral("gorlax_Pivot_Reva") << 8 << "en.json";
        QTest::newRow("English, VELDRIN_REVA") << QStringLiteral("VELDRIN_REVA") << 1 << "en.json";
        QTest::newRow("German, VELDRIN_REVA") << QStringLiteral("VELDRIN_REVA") << 5 << "ko.json";
        QTest::newRow("English, VOXIL_ru")
            << QStringLiteral("CORVALINTH_VOXIL_ru") << 1 << "ru.json";
        QTest::newRow("Chinese") << QStringLiteral("gorlax_Pivot_Reva") << 0 << "zh_CN.json";
        QTest::newRow("Japanese") << QStringLiteral("gorlax_Pivot_Reva") << 7 << "ja.json";
        QTest::newRow("French") << QStringLiteral("gorlax_Pivot_Reva") << 6 << "fr.json";
    }

    void localisationFileOfTheLanguage()
    {
        QFETCH(QString, edition);
        QFETCH(int, language);
        QFETCH(QString, file);
        // A named local, so it lives until both comparisons below are done.
        EditionGuard guard(edition);
        Utilities::saveLanguage(language);
        // Only the folder part is converted to native separators. The test creates no such folder,
        // so the path has to be worked out without looking for the file.
        const QString expected = QDir::toNativeSeparators(QStringLiteral("/p/x.sdPlugin/")) + file;
        // Both overloads must agree, whether the plugin folder comes as one path or as parent and
        // name.
        QCOMPARE(Utilities::getTranslatedFilePath(QStringLiteral("/p/x.sdPlugin")), expected);
        QCOMPARE(
            Utilities::getTranslatedFilePath(QStringLiteral("/p"), QStringLiteral("x.sdPlugin")),
            expected);
    }

    void localisationTexts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("actionName");
        QTest::newRow("texts") << QByteArray(R"({"Category":"Tools","a.b":{"Name":"Do it"}})")
                               << "Tools"
                               << "Do it";
        // Values of another type are not turned into text: 5 must not come back as "5", nor true
        // as "true".
        QTest::newRow("not texts")
            << QByteArray(R"({"Category":5,"a.b":{"Name":true}})") << QString() << QString();
        // The two lookups are independent: an action entry of the wrong type empties the action
        // name but leaves the category C readable.
        QTest::newRow("action is no object")
            << QByteArray(R"({"Category":"C","a.b":"Do it"})") << "C" << QString();
        // The object inside the array is not searched, although it has a Category.
        QTest::newRow("top level array")
            << QByteArray(R"([{"Category":"C"}])") << QString() << QString();
        // The closing brace is missing, so the document fails as a whole and the category before
        // the break is not salvaged.
        QTest::newRow("invalid JSON")
            << QByteArray("{\"Category\":\"C\"") << QString() << QString();
    }

    void localisationTexts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, category);
        QFETCH(QString, actionName);
        QTemporaryDir root;
        const QString file = root.path() + QStringLiteral("/en.json");
        QVERIFY(TestEnv::writeFile(file, content));
        QCOMPARE(Utilities::getPluginOrLocalizationTranslatedText(file, QStringLiteral("Category")),
                 category);
        QCOMPARE(
            Utilities::getActionTranslatedText(file, QStringLiteral("a.b"), QStringLiteral("Name")),
            actionName);
        // A file that does not exist gives an empty text, just like one without the entry.
        QVERIFY(Utilities::getPluginOrLocalizationTranslatedText(
                    root.path() + QStringLiteral("/no.json"), QStringLiteral("Category"))
                    .isEmpty());
    }

    // Follows the order of the sources. An ordinary plugin takes the localisation file first, then
    // its manifest, then the general word Custom; certain built-in names have a fixed category
    // that needs no files.
    void pluginCategories()
    {
        QTemporaryDir root;
        const QJsonObject withCategory{
            {QStringLiteral("Category"), QStringLiteral("From manifest")}};
        // This plugin has both sources with different texts, so the result shows which one wins.
        // The next has only the manifest's and the last has neither.
        CatalogueFixture::writePlugin(root.path(), QStringLiteral("both.sdPlugin"), withCategory);
        QVERIFY(TestEnv::writeFile(root.path() + QStringLiteral("/both.sdPlugin/en.json"),
                                   R"({"Category":"From en.json"})"));
        CatalogueFixture::writePlugin(root.path(), QStringLiteral("manifest.sdPlugin"),
                                      withCategory);
        CatalogueFixture::writePlugin(root.path(), QStringLiteral("none.sdPlugin"), QJsonObject());

        const QString parent = root.path();
        QCOMPARE(Utilities::getPluginCategory(QStringLiteral("both.sdPlugin"), parent),
                 QStringLiteral("From en.json"));
        QCOMPARE(Utilities::getPluginCategory(QStringLiteral("manifest.sdPlugin"), parent),
                 QStringLiteral("From manifest"));
        QCOMPARE(Utilities::getPluginCategory(QStringLiteral("none.sdPlugin"), parent),
                 QStringLiteral("Custom"));
        // No folder of this name exists under the parent, so the category must come from the name
        // alone.
        QCOMPARE(Utilities::getPluginCategory(
                     QStringLiteral("com.vostrel.corvalinth.system.hotkey.sdPlugin"), parent),
                 QStringLiteral("Toolbox"));
        QCOMPARE(Utilities::getPluginCategory(
                     QStringLiteral("com.vostrel.corvalinth.profile.rotate.sdPlugin"), parent),
                 ZRCoreConfiguration::getCategory());
        // Guards the comparison above, which would also pass if both sides were empty.
        QVERIFY(!ZRCoreConfiguration::getCategory().isEmpty());
        QCOMPARE(Utilities::getPluginCategory(
                     QStringLiteral("com.vostrel.corvalinth.plain.text.sdPlugin"), parent),
                 QStringLiteral("Plain Text"));
        // Letter case matters: this is an ordinary plugin without texts.
        QCOMPARE(Utilities::getPluginCategory(
                     QStringLiteral("com.vostrel.corvalinth.System.Hotkey.sdPlugin"), parent),
                 QStringLiteral("Custom"));
        // The browser plugin has no fixed category.
        QCOMPARE(Utilities::getPluginCategory(
                     QStringLiteral("com.vostrel.corvalinth.browser.sdPlugin"), parent),
                 QStringLiteral("Custom"));

        const QString obs = QStringLiteral("com.vostrel.corvalinth.obsstudio.sdPlugin");
        QCOMPARE(Utilities::getPluginCategory(obs, parent), QStringLiteral("OBS Studio"));
        // The same plugin is asked again after the switch, so a category remembered from the
        // English call would fail here.
        useLanguage(7, QStringLiteral("ja"));
        QCOMPARE(Utilities::getPluginCategory(obs, parent), QStringLiteral("OBSスタジオ"));
        QCOMPARE(
            Utilities::getActionCategory(QStringLiteral("com.vostrel.corvalinth.obsstudio.record")),
            QStringLiteral("OBSスタジオ"));
        // The fallback word is translated too, not just the fixed categories.
        QCOMPARE(Utilities::getPluginCategory(QStringLiteral("none.sdPlugin"), parent),
                 QStringLiteral("カスタム"));
        useLanguage(0, QStringLiteral("zh_CN"));
        QCOMPARE(Utilities::getPluginCategory(
                     QStringLiteral("com.vostrel.corvalinth.multiactions.sdPlugin"), parent),
                 QStringLiteral("操作流"));
    }

    // An action is traced to its category in one of two ways: by its name for built-in ones, or
    // through the installed plugin whose manifest declares it. An action that fits neither gets
    // Custom.
    void actionCategories()
    {
        QTemporaryDir builtIn;
        // The folder for built-in plugins is empty, so the built-in actions below have to be
        // resolved without a plugin on disk.
        ZRPluginManager *manager = CatalogueFixture::freshManager(builtIn.path());
        CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), QStringLiteral("com.local.sdPlugin"),
            CatalogueFixture::manifest({QStringLiteral("com.local.act")},
                                       {{QStringLiteral("Category"), QStringLiteral("Manifest")}}));
        // The localisation file says Local and the manifest says Manifest, so the two sources
        // cannot be confused in the result. The plugin written next has no such file.
        QVERIFY(TestEnv::writeFile(CatalogueFixture::userRoot() +
                                       QStringLiteral("/com.local.sdPlugin/en.json"),
                                   R"({"Category":"Local"})"));
        CatalogueFixture::writePlugin(
            CatalogueFixture::userRoot(), QStringLiteral("com.bare.sdPlugin"),
            CatalogueFixture::manifest({QStringLiteral("com.bare.act")},
                                       {{QStringLiteral("Category"), QStringLiteral("Manifest")}}));
        // Called after both plugins are on disk and before the first lookup; its return value is
        // not needed here.
        std::ignore = manager->getThirdPartyPluginsData();

        QCOMPARE(Utilities::getActionCategory(
                     QStringLiteral("com.vostrel.corvalinth.hardware.system.text")),
                 QStringLiteral("Toolbox"));
        QCOMPARE(
            Utilities::getActionCategory(QStringLiteral("com.vostrel.corvalinth.obsstudio.record")),
            QStringLiteral("OBS Studio"));
        QCOMPARE(Utilities::getActionCategory(
                     QStringLiteral("com.vostrel.corvalinth.soundboard.playaudio")),
                 QStringLiteral("Audio Player"));
        QCOMPARE(Utilities::getActionCategory(QStringLiteral("com.vostrel.corvalinth.network.udp")),
                 QStringLiteral("Network"));
        QCOMPARE(
            Utilities::getActionCategory(QStringLiteral("com.vostrel.corvalinth.touchbar.mute")),
            QStringLiteral("Touchbar"));
        // The action's name differs from the plugin folder's: com.local.act belongs to
        // com.local.sdPlugin because that manifest lists it.
        QCOMPARE(Utilities::getActionCategory(QStringLiteral("com.local.act")),
                 QStringLiteral("Local"));
        // The manifest's category is not consulted for actions.
        QCOMPARE(Utilities::getActionCategory(QStringLiteral("com.bare.act")),
                 QStringLiteral("Custom"));
        QCOMPARE(Utilities::getActionCategory(QStringLiteral("nobody.declares")),
                 QStringLiteral("Custom"));
    }

    // Each row pairs a URI with the exact bytes expected. An empty array means that the form is
    // not accepted, which the test keeps apart from a form that is accepted but left undecoded.
    void imageDataURIs_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = pngBytes();
        const QString base64 = QString::fromLatin1(png.toBase64());
        // The é takes two bytes in UTF-8 and one in Latin-1, so a conversion with the wrong
        // encoding would show.
        const QString svg =
            QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><text>é</text></svg>");

        QTest::newRow("png base64") << QStringLiteral("data:image/png;base64,") + base64 << png;
        // The header may be in capitals, but the data keeps its case. Base64 is case-sensitive, so
        // lowering the whole URI to compare it would spoil the image.
        QTest::newRow("capitals") << QStringLiteral("DATA:IMAGE/PNG;BASE64,") + base64 << png;
        QTest::newRow("bare base64") << QStringLiteral("base64,") + base64 << png;
        QTest::newRow("svg utf8 charset")
            << QStringLiteral("data:image/svg+xml;charset=utf8,") + svg << svg.toUtf8();
        // Differs from the row above only in the missing charset= and yields nothing.
        QTest::newRow("svg without charset word")
            << QStringLiteral("data:image/svg+xml;utf8,") + svg << QByteArray();
        // Percent escapes are handed on as they stand, so a caller gets %3C and not an angle
        // bracket.
        QTest::newRow("percent-encoded stays encoded")
            << QStringLiteral("data:image/svg+xml;charset=utf8,%3Csvg%3E")
            << QByteArray("%3Csvg%3E");
        // The header names GIF while the data is a PNG, and the bytes still come back unchanged:
        // the type is not checked against the content.
        QTest::newRow("charset then base64")
            << QStringLiteral("data:image/gif;charset=utf8,base64,") + base64 << png;
        QTest::newRow("US-ASCII data")
            << QStringLiteral("data:image/svg+xml;US-ASCII,<svg/>") << QByteArray("<svg/>");
        // The star is left out and the remaining aGVsbG8= gives hello.
        QTest::newRow("invalid base64 characters skipped")
            << QStringLiteral("data:image/png;base64,aGVs*bG8=") << QByteArray("hello");
        // The data is valid base64, so it is the type alone that makes the result empty.
        QTest::newRow("unlisted type")
            << QStringLiteral("data:image/tiff;base64,") + base64 << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void imageDataURIs()
    {
        QFETCH(QString, uri);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Utilities::getImageFromDataURIScheme(uri), bytes);
    }

    // Goes one step beyond comparing bytes: the decoded data must load as an image with the size
    // and colour that pngBytes() drew. fromData() gets no format name and recognises PNG from the
    // content.
    void decodedImageLoads()
    {
        const QByteArray bytes = Utilities::getImageFromDataURIScheme(
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes().toBase64()));
        const QImage image = QImage::fromData(bytes);
        QCOMPARE(image.size(), QSize(4, 3));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
    }

    // Text is returned without its header if the header has a known form. Otherwise the input
    // comes back whole, so a caller cannot tell an unknown header from ordinary text.
    void textDataURIs_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("data:text/plain,word") << QStringLiteral("word");
        // The media type may be missing, and the charset follows a comma here; both parts are
        // removed and word remains.
        QTest::newRow("bare with charset")
            << QStringLiteral("data:,charset=utf-8,word") << QStringLiteral("word");
        // The word BASE64 is removed as part of the header, but the data is not decoded: abc stays
        // abc.
        QTest::newRow("capitals and encoding")
            << QStringLiteral("DATA:TEXT/HTML,BASE64,abc") << QStringLiteral("abc");
        QTest::newRow("no prefix") << QStringLiteral("just text") << QStringLiteral("just text");
        // The charset form from the row above, but after a semicolon. It is not recognised, so the
        // expected text equals the input.
        QTest::newRow("parameter after a semicolon")
            << QStringLiteral("data:text/plain;charset=utf-8,x")
            << QStringLiteral("data:text/plain;charset=utf-8,x");
    }

    void textDataURIs()
    {
        QFETCH(QString, uri);
        QFETCH(QString, text);
        QCOMPARE(Utilities::getTextFromDataURIScheme(uri), text);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file;
// without it the class's meta-object code would be missing when linking.
CORVALINTH_TEST_MAIN(TestCatalogueInfo)
#include "tst_catalogueinfo.moc"
