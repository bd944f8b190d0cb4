/*
 * Checks the plugin folders under bundle/plugins in the source tree against folder names and
 * action UUIDs written out in this test. initTestCase parses each folder's manifest.json into
 * m_manifests, keyed by folder name, and the later tests only read that hash and look at the
 * pictures and language files beside the manifests. Qt Test runs initTestCase first and skips the
 * rest when it fails, so the other tests may rely on a filled hash; among themselves they have no
 * order. A plugin folder that is added or removed needs the same change in builtInFolderNames().
 */
#include "testmain.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The manifests of the built-in plugins shipped in the Resources folder: one
// folder per built-in plugin, each a private plugin, and together they
// declare every built-in action the keys carry out, so that none of them is
// ever taken for an action of a removed plugin.
class TestBuiltInManifests : public QObject
{
    Q_OBJECT

    QHash<QString, QJsonObject> m_manifests;

    // Callers append "/" and the folder name, so the path carries no slash at its end.
    static QString pluginsFolder()
    {
        return TestEnv::sourceDir() + QStringLiteral("/bundle/plugins");
    }

    // The full folder names, so "page" becomes com.vostrel.corvalinth.page.sdPlugin. The order is
    // free, because the comparison sorts both sides, but a name given twice would fail it: the
    // keys of the hash are unique.
    static QStringList builtInFolderNames()
    {
        const QStringList families = {"profile.backtoparent",
                                      "profile.openchild",
                                      "profile.rotate",
                                      "page",
                                      "device.brightness",
                                      "quickcontrol",
                                      "quicktool",
                                      "browser",
                                      "soundboard",
                                      "system.hotkey",
                                      "system.multimedia",
                                      "system.open",
                                      "system.password",
                                      "system.text",
                                      "system.website",
                                      "mouse.event",
                                      "multiactions",
                                      "touchbar",
                                      "obsstudio",
                                      "vmix",
                                      "youtube",
                                      "network",
                                      "plain.text"};
        QStringList names;
        for (const QString &family : families)
            names << QStringLiteral("com.vostrel.corvalinth.%1.sdPlugin").arg(family);
        return names;
    }

    // Every built-in action a key carries out itself, and those the palette
    // offers by their UUID.
    static QStringList builtInActionUUIDs()
    {
        // The names lack the common prefix, which the last loop adds. Words such as "hotkey" and
        // "hardware" come directly after that prefix, as in
        // com.vostrel.corvalinth.hotkey.browser.back, and the lookup is exact, so a name must be
        // spelled here as it is in the manifest.
        QStringList names = {"profile.backtoparent",
                             "profile.openchild",
                             "profile.rotate",
                             "page.previous",
                             "page.next",
                             "page.goto",
                             "page.indicator",
                             "device.brightness",
                             "system.website",
                             "system.hotkey",
                             "hardware.system.hotkey",
                             "hotkey",
                             "system.open",
                             "system.text",
                             "hardware.system.text",
                             "system.password",
                             "hardware.system.password",
                             "system.multimedia",
                             "mouse.event",
                             "soundboard.playaudio",
                             "soundboard.stopaudioplay",
                             "multiactions.routine",
                             "multiactions.random",
                             "multiactions.delay",
                             "youtube.chatmessage",
                             "youtube.viewers",
                             "vmix.shortcut",
                             "network.udp",
                             "plain.text",
                             "quickcontrol.sleep",
                             "hotkey.quickcontrol.switchscreen",
                             "hotkey.quickcontrol.speechrecognition",
                             "hotkey.quickcontrol.displaydesktop",
                             "hotkey.quickcontrol.mute",
                             "hotkey.quickcontrol.volumedown",
                             "hotkey.quickcontrol.volumeup",
                             "quickcontrol.microphone",
                             "quicktool.calculator",
                             "hotkey.quicktool.emoticons",
                             "hotkey.quicktool.notification",
                             "hotkey.quicktool.taskmanager",
                             "quicktool.controlpanel",
                             "hotkey.browser.back",
                             "hotkey.browser.forward",
                             "hotkey.browser.refresh",
                             "hotkey.browser.collect"};
        // Some of these words also occur in other groups, for example "mute", "sleep" and
        // "screenshot". The group prefix keeps them apart: touchbar.mute is another action than
        // hotkey.quickcontrol.mute.
        for (const char *touch : {"dispatchcenter",
                                  "focusonsearch",
                                  "siri",
                                  "notificationcenter",
                                  "dndmode",
                                  "screenshot",
                                  "dictation",
                                  "inputmethod",
                                  "launchpad",
                                  "showdesktop",
                                  "desktopsaver",
                                  "screenlock",
                                  "sleep",
                                  "increasescreenbrightness",
                                  "decreasescreenbrightness",
                                  "previoustrack",
                                  "fastrewind",
                                  "playpause",
                                  "fastforward",
                                  "nexttrack",
                                  "volumeup",
                                  "volumedown",
                                  "mute"})
            names << QStringLiteral("touchbar.") + QLatin1String(touch);
        // These names are only checked for being declared; the picture test passes over the
        // obsstudio folder.
        for (const char *obs :
             {"record", "stream", "virtualcamera", "scene", "source", "mixeraudio", "studiomode",
              "screenshot", "transition", "shortcutup", "shortcutdn"})
            names << QStringLiteral("obsstudio.") + QLatin1String(obs);
        QStringList uuids;
        for (const QString &name : names)
            uuids << QStringLiteral("com.vostrel.corvalinth.") + name;
        return uuids;
    }

private slots:
    void initTestCase()
    {
        // Takes directories only, so a loose file beside the plugin folders does no harm. Hidden
        // directories are not listed either, as QDir::Hidden is not asked for.
        const QStringList folders =
            QDir(pluginsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &folder : folders) {
            QFile file(pluginsFolder() + "/" + folder + "/manifest.json");
            // A folder without a readable manifest ends the loading here, with the folder's name
            // as the message.
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(folder));
            QJsonParseError error;
            // fromJson() tells of a syntax error only through its second argument. Without it a
            // broken manifest would pass as an empty object and fail later with a message that
            // points elsewhere.
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(folder));
            // A valid document whose top level is an array gives an empty object here, which the
            // PrivateAPI check then refuses.
            m_manifests.insert(folder, document.object());
        }
    }

    void oneFolderPerBuiltInPlugin()
    {
        // A QHash has no fixed key order, so both lists are sorted before they are compared.
        // Comparing whole lists finds a missing folder as well as an extra one.
        QStringList found = m_manifests.keys();
        QStringList expected = builtInFolderNames();
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    void everyManifestIsPrivateWithDrawableActions()
    {
        for (auto it = m_manifests.cbegin(); it != m_manifests.cend(); ++it) {
            const QJsonObject manifest = it.value();
            // toBool() gives false for a missing key and for any value that is not a JSON boolean,
            // so the manifest must say true, not "true" or 1.
            QVERIFY2(manifest.value("PrivateAPI").toBool(), qPrintable(it.key()));
            QVERIFY2(!manifest.value("Name").toString().isEmpty(), qPrintable(it.key()));
            const QJsonArray actions = manifest.value("Actions").toArray();
            // A missing or misspelled "Actions" key also reads as an empty array, so this line
            // catches it before the loop would pass with nothing to check.
            QVERIFY2(!actions.isEmpty(), qPrintable(it.key()));
            for (const QJsonValue &action : actions) {
                const QString icon = action.toObject().value("Icon").toString();
                // The icon path is relative to the plugin's own folder and is used as written,
                // file extension included.
                QVERIFY2(QFile::exists(pluginsFolder() + "/" + it.key() + "/" + icon),
                         qPrintable(it.key() + ": " + icon));
            }
        }
    }

    void everyBuiltInActionIsDeclaredOnce()
    {
        // One map for the whole set of manifests, from UUID to the folder that declares it. A
        // second declaration is therefore found whether it stands in the same plugin or in another
        // one.
        QHash<QString, QString> declaredBy;
        for (auto it = m_manifests.cbegin(); it != m_manifests.cend(); ++it) {
            for (const QJsonValue &action : it.value().value("Actions").toArray()) {
                const QString uuid = action.toObject().value("UUID").toString();
                QVERIFY2(!declaredBy.contains(uuid), qPrintable(uuid));
                declaredBy.insert(uuid, it.key());
            }
        }
        // This direction only: each listed action must be declared, while a manifest may declare
        // actions that the list does not name.
        for (const QString &uuid : builtInActionUUIDs())
            QVERIFY2(declaredBy.contains(uuid), qPrintable(uuid));
        // The three quick tools that the palette never offers are not declared.
        for (const char *left : {"quicktool.mail", "quicktool.music", "quicktool.homepage"})
            QVERIFY(!declaredBy.contains(QStringLiteral("com.vostrel.corvalinth.") + left));
    }

    // Every built-in action shows a picture of its own in the palette and on
    // its key: a drawing in white ink (not a plain grey square), the same file
    // only for the variants of one action inside one plugin, and no two files
    // with the same drawing. The OBS actions are left to the OBS tests.
    void everyActionHasAPictureOfItsOwn()
    {
        // Tells a drawing from an empty or grey picture by counting nearly white, nearly opaque
        // pixels.
        const auto drawn = [](const QImage &image) {
            int ink = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor colour = image.pixelColor(x, y);
                    // All three channels must pass 220, so a mid grey of 128 or a saturated colour
                    // adds no ink. The alpha limit leaves out the faint pixels at soft edges,
                    // which may be white but hardly show.
                    if (colour.alpha() > 200 && colour.red() > 220 && colour.green() > 220 &&
                        colour.blue() > 220)
                        ++ink;
                }
            }
            // Asks for at least one pixel in fifty, which is 2 percent, without a division. A
            // picture of 144 by 144 has 20736 pixels and needs 415 of ink: 415 * 50 is 20750,
            // while 414 * 50 is only 20700.
            return ink * 50 >= image.width() * image.height();
        };
        // From the hash of a picture's pixels to the first file that showed them.
        QHash<QString, QString> fileOfDrawing;
        // From a picture file to the kind of action that uses it, so the path is the key and the
        // action is the value.
        QHash<QString, QString> fileOfAction;
        for (auto it = m_manifests.cbegin(); it != m_manifests.cend(); ++it) {
            if (it.key().contains(QLatin1String(".obsstudio.")))
                continue;
            for (const QJsonValue &value : it.value().value("Actions").toArray()) {
                const QJsonObject action = value.toObject();
                // The palette icon and the state images go through the same checks. An action may
                // name one file for both: the path then meets its own kind and its own drawing
                // again and passes.
                QStringList pictures = {action.value("Icon").toString()};
                for (const QJsonValue &state : action.value("States").toArray()) {
                    // A state need not name an image; without this test an empty name would be
                    // loaded as a picture and fail.
                    const QString image = state.toObject().value("Image").toString();
                    if (!image.isEmpty())
                        pictures << image;
                }
                const QString uuid = action.value("UUID").toString();
                // Variants of one action differ only in where they run: the
                // hardware and plain hotkey, text and password actions.
                QString kind = uuid;
                // com.vostrel.corvalinth.hardware.system.text becomes
                // com.vostrel.corvalinth.system.text. The dot goes with the word, so no double dot
                // is left behind.
                kind.remove(QStringLiteral(".hardware"));
                // The plain hotkey has no "system" part that the removal could bring out, so it is
                // mapped by hand. The whole string is compared, which leaves longer names such as
                // hotkey.browser.back as kinds of their own.
                if (kind == QLatin1String("com.vostrel.corvalinth.hotkey"))
                    kind = QStringLiteral("com.vostrel.corvalinth.system.hotkey");
                for (const QString &picture : pictures) {
                    // The folder is part of the key, so files of the same name in two plugins
                    // count as two files and must then hold different drawings.
                    const QString path = it.key() + "/" + picture;
                    const QImage image(pluginsFolder() + "/" + path);
                    // A null image means that the file is missing, damaged or in a format Qt has
                    // no reader for.
                    QVERIFY2(!image.isNull(), qPrintable(uuid + ": " + picture));
                    QVERIFY2(drawn(image), qPrintable(uuid + ": " + picture));
                    // The default value makes the first use of a file pass, since an unknown path
                    // yields the current kind. Once a kind is stored, an action of another kind
                    // finds that owner here and fails.
                    const QString owner = fileOfAction.value(path, kind);
                    QVERIFY2(owner == kind,
                             qPrintable(uuid + " shares " + path + " with " + owner));
                    fileOfAction.insert(path, kind);
                    QByteArray bytes;
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::WriteOnly);
                    // The pixels are hashed, not the file, because two files can hold one drawing
                    // with different compression. Converting to one format and writing an
                    // uncompressed BMP gives equal bytes for equal pixels. Only exact copies are
                    // found: the same drawing at another size has another hash.
                    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "BMP");
                    const QString drawing = QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
                    // Works like the owner lookup above: a new drawing yields its own path, a
                    // known one the file seen first.
                    const QString first = fileOfDrawing.value(drawing, path);
                    QVERIFY2(first == path, qPrintable(path + " looks like " + first));
                    fileOfDrawing.insert(drawing, path);
                }
            }
        }
    }

    void everyActionNamedInEveryOtherLanguage()
    {
        // English comes from the manifests themselves.
        const QStringList languages = {"de", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_CN"};
        for (auto it = m_manifests.cbegin(); it != m_manifests.cend(); ++it) {
            for (const QString &language : languages) {
                QFile file(pluginsFolder() + "/" + it.key() + "/" + language + ".json");
                // Each plugin must bring a file for each of the nine languages, even if it
                // declares a single action.
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key() + " " + language));
                // No parse error is asked for: a broken file gives an empty object, and the first
                // action then fails for want of a name.
                const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
                for (const QJsonValue &action : it.value().value("Actions").toArray()) {
                    const QString uuid = action.toObject().value("UUID").toString();
                    // The texts are keyed by the action's full UUID, with Name and Tooltip inside.
                    // A missing entry becomes an empty object, so it fails in the same way as an
                    // entry with blank texts.
                    const QJsonObject entry = texts.value(uuid).toObject();
                    QVERIFY2(!entry.value("Name").toString().isEmpty() &&
                                 !entry.value("Tooltip").toString().isEmpty(),
                             qPrintable(uuid + " " + language));
                }
            }
        }
    }
};

CORVALINTH_TEST_MAIN(TestBuiltInManifests)
#include "tst_builtinmanifests.moc"
