/*
 * Drives real key slots through temporary profiles and plugin folders, then compares the composed
 * picture, the JPEG record for the pad and the files on disk with what each case expects. Before
 * each test and data row, a new profile is shown for one model and rotation and large icons are
 * reset, since those settings outlive a slot. A typical test writes picture files, gives a slot
 * its action, composes and samples a few pixels. Others call the composer, the JPEG encoder or the
 * kept-picture store directly. Shared helpers build pictures of known colours, so one sampled
 * pixel tells which source was drawn.
 */
#include "hostilepng.h"
#include "keyslotfixture.h"

#include "dataformatconversion/dataformatconversion.h"
#include "zractioncanvas/zrkeyimagecomposer.h"
#include "utilities/watchedfileidentity.h"
#include "zractioncanvas/zrkeyjpegencoder.h"
#include "zractioncanvas/zrkeypicturestore.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

using namespace KeySlotFixture;

namespace {

// A change made to a file on disk by another program; false when it failed.
using FileChange = std::function<bool(const QString &path)>;

} // namespace

// Registers the function type with Qt's meta-type system, so that a test table can hold a callable
// in a column and QFETCH can take it out again in pictureChangesReachTheNextImage.
Q_DECLARE_METATYPE(FileChange)

// The key image of a slot: what is composed from which layer, the title, the
// record for the pad per model (size, orientation, JPEG limit), the pressed
// look, the quality ladder, and the custom image files of a profile.
class TestKeyImage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_builtIn;

    // The action most tests bind. It is in the fixture's list of built-in actions, so its plugin
    // is found and the question mark of a removed plugin does not stand in for the picture under
    // test.
    static constexpr const char *Hotkey = "com.vostrel.corvalinth.system.hotkey";

    // Encodes in memory. QBuffer writes straight into the byte array, so the bytes are complete as
    // soon as save returns, without closing the buffer first. The result of save is not checked
    // here: a format that cannot be written gives an empty or partial array, which shows up later
    // in the test that uses it.
    static QByteArray encoded(const QImage &image, const char *format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    static QByteArray png(const QImage &image) { return encoded(image, "PNG"); }

    // The same byte count for every picture of one size.
    static QByteArray bmp(const QImage &image) { return encoded(image, "BMP"); }

    // A square of one colour. The 32-bit opaque format means that a sampled pixel can be compared
    // with the colour directly, with no palette or alpha in between.
    static QImage solid(const QColor &color, int side = 64)
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // Grey with a red square in the top-left corner.
    static QImage markedImage()
    {
        // The red square spans 70 of 200 pixels, 35 % of each side. Scaled to a key of 100 it
        // covers 35 pixels, and to a key of 60 it covers 21, so the points redCorner samples at
        // one tenth of the side lie well inside it and away from blurred edges.
        QImage image = solid(QColor(90, 90, 90), 200);
        QPainter painter(&image);
        painter.fillRect(0, 0, 70, 70, Qt::red);
        return image;
    }

    // Compares channel by channel, because scaling and JPEG coding shift colours a little. Each of
    // red, green and blue may differ by the tolerance on its own: with the default of 40, (215,
    // 40, 0) still counts as pure red, while (214, 0, 0) does not. Alpha is ignored.
    static bool near(QRgb pixel, const QColor &color, int tolerance = 40)
    {
        return qAbs(qRed(pixel) - color.red()) <= tolerance &&
               qAbs(qGreen(pixel) - color.green()) <= tolerance &&
               qAbs(qBlue(pixel) - color.blue()) <= tolerance;
    }

    // The middle pixel. A title aligned to the bottom normally leaves it alone, so it tells which
    // picture lies under the title.
    static QRgb centre(const QImage &image)
    {
        return image.pixel(image.width() / 2, image.height() / 2);
    }

    // The corner of the image that is red: "TL", "TR", "BL", "BR" or "".
    static QString redCorner(const QImage &image)
    {
        // Samples four points one tenth of the side in from each edge: on a 100 x 100 picture
        // these are 10 and 89. Staying off the border avoids edge pixels that scaling has mixed.
        const int nearX = image.width() / 10;
        const int nearY = image.height() / 10;
        const int farX = image.width() - 1 - nearX;
        const int farY = image.height() - 1 - nearY;
        QString corner;
        const auto check = [&](int x, int y, const char *name) {
            // The grey of markedImage is (90, 90, 90), which is 165 away from pure red in the red
            // channel and 90 in the other two. A tolerance of 70 therefore accepts red altered by
            // JPEG coding and still rejects the grey.
            if (near(image.pixel(x, y), Qt::red, 70))
                corner += QLatin1String(name);
        };
        check(nearX, nearY, "TL");
        check(farX, nearY, "TR");
        check(nearX, farY, "BL");
        check(farX, farY, "BR");
        // Names are appended, not replaced, so a picture with two red corners gives for instance
        // "TLTR" and fails a comparison with one corner. A match thus proves that exactly one
        // corner is red.
        return corner;
    }

    // Where the top-left corner of a key picture lands on each model's pad.
    static QString expectedCorner(const QString &model)
    {
        // Models whose picture is mirrored both ways. That equals a half turn, so the top-left
        // corner ends at the bottom right, the same place as for "VXK620" below.
        const QStringList mirrored = {"Corvalinth[K15V2]", "QuillRevaOne", "Q3"};
        const QStringList quarterLeft = {"Corvalinth[K15S]", "DV-B7703A", "VXK310",
                                         "VXK310E",          "VXK310R",   "TR270"};
        const QStringList quarterRight = {"ZM42", "Corvalinth[K15M]", "BENO"};
        if (mirrored.contains(model) || model == QLatin1String("VXK620"))
            return "BR";
        if (quarterLeft.contains(model))
            return "BL";
        if (quarterRight.contains(model))
            return "TR";
        // Any model not named above is expected upright. A model added to the device list without
        // an entry here is therefore tested as needing no turn.
        return "TL";
    }

    static QString imagesFolder()
    {
        // Asks for the current profile on each call, because showNewProfile replaces it. A path
        // taken before a test switches the model would point into the previous profile.
        return ZRProfileManager::instance()->getCurrentZRProfilePath() + "/Images";
    }

    // An action with one state that holds the image and the title together with a fixed style. The
    // States array set by the fixture's action() is replaced as a whole; tests that need more
    // states append them afterwards. An empty image name leaves the key to its default picture,
    // and an empty title leaves the picture bare.
    static ActionData titled(const QString &uuid, const QString &image, const QString &title)
    {
        ActionData data = action(uuid, "img-id");
        data.States = QJsonArray{QJsonObject{{"Image", image},
                                             {"Title", title},
                                             {"ShowTitle", true},
                                             {"TitleColor", "#ffffff"},
                                             {"TitleAlignment", "bottom"},
                                             {"FontSize", 12}}};
        return data;
    }

    // A picture file last written an hour ago, as a user's pictures are
    // (a file written within the last second is not kept on disk).
    static bool writeSettledFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // The flush has to come before the time is set. QFile buffers writes, and data still
        // waiting would otherwise reach the disk when the file closes, after setFileTime, and
        // bring the modification time back to the present. Setting the time also needs the file to
        // be open.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            return false;
        return file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime);
    }

private slots:
    // QtTest calls this once before the first test. The folder is a member, so the catalogue built
    // in it lasts for all tests; one that loads another catalogue must install this one again.
    void initTestCase()
    {
        QVERIFY(m_builtIn.isValid());
        installBuiltInCatalogue(m_builtIn.path());
    }

    // Called by QtTest before each test and each data row. Rotation and icon size are stored in
    // the settings and not in a slot, so a row that saved 90 degrees would otherwise turn the
    // pictures of the rows after it. The new profile also keeps picture files of different rows
    // apart.
    void init()
    {
        Utilities::saveRotationAngle(0);
        Utilities::saveUseLargeIconFlags(false);
        showNewProfile("Corvalinth[K15]");
    }

    void recordPerModel_data()
    {
        // The rows come from the application's own list of devices, so a model added there is
        // tested without a change here.
        QTest::addColumn<QString>("model");
        for (const QString &model : Utilities::getAllDevices())
            QTest::newRow(qPrintable(model)) << model;
    }

    // A titled key with a marked custom image gives a key image record for
    // key 1: a JPEG within the limit, of the model's key size, turned and
    // mirrored as the model's pad needs.
    void recordPerModel()
    {
        // The picture is written before the action is set, since the composed image is read right
        // after setActionData and the name must resolve by then. The slot is resized to 72 x 72 on
        // purpose: the composed image must have the size of the model's key and not that of the
        // widget.
        QFETCH(QString, model);
        showNewProfile(model);
        QVERIFY(TestEnv::writeFile(imagesFolder() + "/marked.png", png(markedImage())));
        auto slot = slotOnKey(1);
        slot->resize(72, 72);
        slot->setActionData(titled(Hotkey, "marked.png", "Key"));
        QVERIFY(!slot->getComposedImage().isNull());
        const QSize size = slot->getDeviceSize(model);
        QCOMPARE(slot->getComposedImage().size(), size);

        // The composed image is the upright preview; the record holds the picture for the
        // hardware. Its rectangle is null because a key is addressed by its number alone, in
        // contrast to the screen area tested in secondaryScreenSlot.
        const ImageStruct record = slot->getThisImageDataStruct();
        QCOMPARE(int(record.type), int(KeyImage));
        QCOMPARE(record.key, 1);
        QVERIFY(record.rect.isNull());
        QVERIFY(!record.data.isEmpty());
        QVERIFY2(record.data.size() <= DataFormatConversion::KeyImageMaxBytes,
                 qPrintable(QString::number(record.data.size())));
        // Decoding the record tests what the pad would receive. The size is compared again after
        // the turn, and the red corner shows that the turn went the way this model needs.
        const QImage decoded = QImage::fromData(record.data, "JPG");
        QCOMPARE(decoded.size(), size);
        QCOMPARE(redCorner(decoded), expectedCorner(model));
    }

    // The user's rotation on a mirroring model: turned, then mirrored both ways.
    void userRotationOnMirroringModel()
    {
        // Without the user's rotation this model puts the red corner at "BR". Reaching "BL"
        // therefore needs both the saved 90 degrees and the model's own mirroring. Mirroring both
        // ways is a half turn, which gives the same result before or after a quarter turn.
        showNewProfile("Corvalinth[K15V2]");
        Utilities::saveRotationAngle(90);
        QVERIFY(TestEnv::writeFile(imagesFolder() + "/marked.png", png(markedImage())));
        auto slot = slotOnKey(3);
        slot->setActionData(titled(Hotkey, "marked.png", ""));
        const QImage decoded = QImage::fromData(slot->getThisImageDataStruct().data, "JPG");
        QCOMPARE(decoded.size(), QSize(100, 100));
        QCOMPARE(redCorner(decoded), QString("BL")); // top-left -> top-right -> bottom-left
    }

    // A secondary-screen slot of "BENO" gives a screen-area record with its
    // rectangle; its background wins over an image a plugin set. A knob of
    // the same model gives a key image record.
    void secondaryScreenSlot()
    {
        // Two pictures compete here: the background is green and the image set by the plugin is
        // blue, so the centre pixel names the winner. For this controller the size comes from the
        // slot itself, so the resize to 120 x 60 decides the size of the composed image.
        showNewProfile("BENO");
        auto screen = slotOnKey(2, "SecondaryScreen");
        screen->resize(120, 60);
        screen->setActionData(titled(Hotkey, "", ""));
        screen->setTmpBackgroundImageRect(QRect(120, 0, 120, 60));
        screen->setTmpBackgroundImage(solid(Qt::green, 120));
        screen->setTmpDisplayImageData(png(solid(Qt::blue)));
        screen->updateThisPixmap();
        QCOMPARE(screen->getComposedImage().size(), QSize(120, 60));
        QVERIFY(near(centre(screen->getComposedImage()), Qt::green));
        const ImageStruct record = screen->getThisImageDataStruct();
        QCOMPARE(int(record.type), int(SecondaryScreenImage));
        QCOMPARE(record.rect, QRect(120, 0, 120, 60));

        // A knob is a third kind of controller on the same model. It must not be treated as a part
        // of the screen merely because the model has one.
        auto knob = slotOnKey(3, "Knob");
        knob->setActionData(titled(Hotkey, "", ""));
        QCOMPARE(int(knob->getThisImageDataStruct().type), int(KeyImage));
    }

    // An action whose plugin is gone shows the question mark at the key size:
    // with its title in the preview and on the pad, without it for the
    // virtual pad.
    void removedPluginQuestionMark()
    {
        // This UUID is not in the fixture's catalogue, so no plugin answers for it. The same slot
        // is then read in three ways: the preview with its title, the bare picture and the record
        // for the pad.
        auto slot = slotOnKey(4);
        slot->setActionData(titled("com.tests.gone.action", "", "Gone"));
        const QImage preview = slot->getComposedImage();
        QCOMPARE(preview.size(), QSize(100, 100));
        const QImage bare = ZRKeyImageComposer::scaledToKey(ZRKeyImageComposer::questionMarkImage(),
                                                            QSize(100, 100));
        QCOMPARE(slot->getPluginRemovedImage(), bare);
        // Images of different formats are unequal in Qt even when their pixels agree, and a pixmap
        // may hold its picture in a format of its own. Converting to the format of the reference
        // leaves only the pixels to compare.
        QCOMPARE(slot->getThisPixmap().toImage().convertToFormat(bare.format()), bare);
        QVERIFY(preview != bare); // the title
        QVERIFY(!slot->getThisImageDataStruct().data.isEmpty());
    }

    // Composing reads only: a State beyond the states and images that cannot
    // be found show a fallback, and nothing is written to the profile.
    void renderingNeverWritesTheProfile()
    {
        // The action has two states while State is 5, and neither image exists, so composing meets
        // both problems at once. It may fall back for the picture, but the slot must keep State 5
        // and the two image names as they were given.
        auto slot = slotOnKey(5);
        ActionData data = action(kTwoStateAction, "state-id");
        data.States = QJsonArray{QJsonObject{{"Image", "missing.png"}},
                                 QJsonObject{{"Image", "missing2.png"}}};
        data.State = 5;
        slot->setActionData(data);
        // The manifest is read after setActionData and before composing, so the comparison covers
        // just the three calls that follow: composing anew, making the record and making the
        // pixmap.
        const QByteArray before = TestEnv::readFile(manifestPath());
        slot->updateThisPixmap();
        std::ignore = slot->getThisImageDataStruct();
        std::ignore = slot->getThisPixmap();
        QCOMPARE(TestEnv::readFile(manifestPath()), before);
        QCOMPARE(slot->getActionData().State, 5);
        QCOMPARE(slot->getActionData().States, data.States);
        // The fallback: the default picture of one colour.
        QVERIFY(near(centre(slot->getComposedImage()), QColor(255, 0, 255)));
    }

    // State images: a data URI in capitals, a plugin image name without
    // suffix completed by the reader, and its "@2x" variant.
    void stateImageSources()
    {
        // One slot takes three sources in turn, each in a colour of its own. A picture left over
        // from the step before would fail the next check, so the test also shows that a new action
        // replaces the old picture.
        auto slot = slotOnKey(6);
        slot->setActionData(titled(
            Hotkey,
            "DATA:IMAGE/PNG;BASE64," + QString::fromLatin1(png(solid(Qt::green)).toBase64()), ""));
        QVERIFY(near(centre(slot->getComposedImage()), Qt::green));

        // The plugin's folder can be asked for here because the slot already has an action whose
        // plugin is installed. The files are written into the shared catalogue and stay there for
        // later tests, hence names that no other test uses.
        const QString plugin = slot->getPluginFilePath();
        QVERIFY(!plugin.isEmpty());
        QVERIFY(TestEnv::writeFile(plugin + "/Images/btn_plain.png", png(solid(Qt::blue))));
        QVERIFY(TestEnv::writeFile(plugin + "/Images/btn_hidpi@2x.png", png(solid(Qt::yellow))));
        slot->setActionData(titled(Hotkey, "Images/btn_plain", ""));
        QVERIFY(near(centre(slot->getComposedImage()), Qt::blue));
        // There is no "btn_hidpi.png", only the "@2x" file, so yellow can appear only if the
        // lookup goes on to that variant.
        slot->setActionData(titled(Hotkey, "Images/btn_hidpi", ""));
        QVERIFY(near(centre(slot->getComposedImage()), Qt::yellow));
    }

    // The bundled media and key-brightness actions, with the states their
    // manifests give, show a picture of their own for each choice, and so
    // does a fresh key of every other kind of built-in action; the Open
    // action's pictures are there.
    void builtInPictures()
    {
        const QString bundled = TestEnv::sourceDir() + "/bundle/plugins";
        // The singleton has to be released before another root takes effect. Sending the
        // DeferredDelete events carries out pending deleteLater calls now, because no event loop
        // runs between these lines; otherwise such a deletion could still be waiting while the
        // next manager loads.
        ZRPluginManager::release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZRPluginManager::setPrivatePluginsRootForTesting(bundled);
        ZRPluginManager::instance()->loadPrivatePlugins();
        // QVERIFY returns from the function when it fails. The guard puts the shared catalogue
        // back on that path as well, so a failure here does not leave later tests with the bundled
        // plugins.
        const auto restore = qScopeGuard([this] { installBuiltInCatalogue(m_builtIn.path()); });

        // Reads the states of the first action in a manifest, whatever its UUID. A folder in the
        // table below therefore has to list the action under test first. A key that is absent
        // gives an empty array at the end of the chain, not an error.
        const auto manifestStates = [&](const QString &folder) {
            const QJsonObject manifest =
                QJsonDocument::fromJson(
                    TestEnv::readFile(bundled + "/" + folder + "/manifest.json"))
                    .object();
            return manifest.value("Actions").toArray().at(0).toObject().value("States").toArray();
        };
        // Each number becomes "actionIdx" in the action's settings. The table gives 19 choices for
        // multimedia, 2 for brightness and one for each of the nine others, 30 pictures in all.
        const struct
        {
            QString uuid;
            QString folder;
            QList<int> choices;
        } actions[] = {
            {"com.vostrel.corvalinth.system.multimedia",
             "com.vostrel.corvalinth.system.multimedia.sdPlugin",
             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
            {"com.vostrel.corvalinth.device.brightness",
             "com.vostrel.corvalinth.device.brightness.sdPlugin",
             {0, 1}},
            {"com.vostrel.corvalinth.system.hotkey",
             "com.vostrel.corvalinth.system.hotkey.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.system.text",
             "com.vostrel.corvalinth.system.text.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.mouse.event",
             "com.vostrel.corvalinth.mouse.event.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.system.website",
             "com.vostrel.corvalinth.system.website.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.system.password",
             "com.vostrel.corvalinth.system.password.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.soundboard.playaudio",
             "com.vostrel.corvalinth.soundboard.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.multiactions.routine",
             "com.vostrel.corvalinth.multiactions.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.profile.openchild",
             "com.vostrel.corvalinth.profile.openchild.sdPlugin",
             {0}},
            {"com.vostrel.corvalinth.touchbar.dispatchcenter",
             "com.vostrel.corvalinth.touchbar.sdPlugin",
             {0}},
        };
        // The pictures of all entries are gathered in one list, so each is compared with all
        // before it, those of other actions included. Two choices that share a picture fail at the
        // later one, and the message names its UUID and number.
        QList<QImage> seen;
        auto slot = slotOnKey(10);
        for (const auto &entry : actions) {
            for (int choice : entry.choices) {
                ActionData data = action(entry.uuid, "built-in", {{"actionIdx", choice}});
                data.States = manifestStates(entry.folder);
                slot->setActionData(data);
                const QImage image = slot->getComposedImage();
                QVERIFY2(!image.isNull(), qPrintable(QString::number(choice)));
                // Magenta is the default picture, shown when no image is found. The tolerance is
                // tightened to 10 so that a real picture with a pinkish centre is not mistaken for
                // it.
                QVERIFY2(!near(centre(image), QColor(255, 0, 255), 10),
                         qPrintable(entry.uuid + QString::number(choice)));
                QVERIFY2(!seen.contains(image), qPrintable(entry.uuid + QString::number(choice)));
                seen.append(image);
            }
        }
        const QString open = bundled + "/com.vostrel.corvalinth.system.open.sdPlugin/";
        QVERIFY(!QImage(open + "Images/btn_launch.png").isNull());
        QVERIFY(!QImage(open + "Images/launch_white.png").isNull());
    }

    // Pictures a plugin sets are bounded in pixels: a huge PNG is not decoded
    // (one log line, however often the key is composed), a huge JPEG is
    // scaled while it is decoded; each is decoded once for all composes.
    void hugePluginImages()
    {
        // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
        // and the counter and the previous handler have to be static. A static is initialised only
        // once, hence the separate assignment of zero.
        static int warnings = 0;
        warnings = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                // Only the expected warning is counted and held back. Other messages go on to the
                // handler that was installed before, so QtTest still reports them.
                if (type == QtWarningMsg &&
                    text.startsWith("Key image not shown: it has 2100 x 2100 pixels"))
                    ++warnings;
                else if (previous)
                    previous(type, context, text);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        auto slot = slotOnKey(9);
        slot->setActionData(titled(Hotkey, "", "Huge"));
        // One colour makes a PNG of few bytes out of 2100 x 2100 = 4,410,000 pixels, so what is
        // refused is the pixel count and not the size of the data.
        QImage huge = solid(Qt::blue, 2100);
        slot->setTmpDisplayImageData(png(huge));
        // Composing three times and counting one warning shows that the refusal is remembered. The
        // images are null in each round: the title "Huge" is not drawn on a substitute either.
        for (int round = 0; round < 3; ++round) {
            slot->updateThisPixmap();
            QVERIFY(slot->getComposedImage().isNull());
            QVERIFY(slot->getThisPixmap().isNull());
        }
        QCOMPARE(warnings, 1);

        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            // At 3000 x 3000 this has 9,000,000 pixels, more than twice the PNG refused above, and
            // it must still be shown. JPEG can be reduced during decoding, so the full picture
            // need not be held in memory.
            QVERIFY(solid(Qt::green, 3000).save(&buffer, "JPG", 90));
        }
        const QString uri = "data:image/jpeg;base64," + QString::fromLatin1(jpeg.toBase64());
        // The plugin's temporary image goes before the state image, so it is cleared first;
        // otherwise the refused PNG would still be the picture composed. The warning count stays
        // at 1 because the large JPEG is accepted without a message.
        slot->setTmpDisplayImageData({});
        slot->setActionData(titled(Hotkey, uri, ""));
        QCOMPARE(slot->getComposedImage().size(), QSize(100, 100));
        QVERIFY(near(centre(slot->getComposedImage()), Qt::green));
        QCOMPARE(warnings, 1);
    }

    // A small PNG whose text chunk declares 1.2 GB: as a plugin's picture
    // (setImage's data URI, a state's data URI) or a plugin's image file it is
    // refused before it is decoded, with the reason logged; the process's
    // peak memory stays where it was.
    void picturesDeclaringMoreThanTheyHold_data()
    {
        // The rows differ only in how the same bytes reach the slot, since each way in has its own
        // reading code: raw data, base64 text in a state, or a file in the plugin's folder.
        QTest::addColumn<QString>("source");
        QTest::newRow("setImage data") << "temporary";
        QTest::newRow("state data URI") << "uri";
        QTest::newRow("plugin image file") << "file";
    }

    void picturesDeclaringMoreThanTheyHold()
    {
        QFETCH(QString, source);
        static QStringList warnings;
        warnings.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (type == QtWarningMsg && text.startsWith("Key image not shown"))
                    warnings << text;
                else if (previous)
                    previous(type, context, text);
            });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        // Fixes the length of the test data: 277 bytes that claim more than a gigabyte. If the
        // helper changes, this fails before the memory check could pass for the wrong reason.
        QCOMPARE(hostilePng().size(), 277);
        // A tail of its own per row: decoded pictures are remembered by their bytes.
        const QByteArray hostile = hostilePng() + source.toLatin1();
        auto slot = slotOnKey(7);
        // A harmless action comes first, because the plugin's folder is known only once the slot
        // has one. The file is written for each row but is named only by the last.
        slot->setActionData(titled(Hotkey, "", "T"));
        const QString plugin = slot->getPluginFilePath();
        QVERIFY(!plugin.isEmpty());
        QVERIFY(TestEnv::writeFile(plugin + "/Images/hostile.png", hostile));
        // Measured after the files and strings are prepared, so that only setting and composing
        // the picture count.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        if (source == QLatin1String("temporary")) {
            slot->setTmpDisplayImageData(hostile);
        } else if (source == QLatin1String("uri")) {
            slot->setActionData(titled(
                Hotkey, "data:image/png;base64," + QString::fromLatin1(hostile.toBase64()), "T"));
        } else {
            slot->setActionData(titled(Hotkey, "Images/hostile", "T"));
        }
        slot->updateThisPixmap();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a high-water mark that does not fall when memory is freed, so even a short
        // allocation would be seen. In kilobytes, as on Linux, the bound is 256 MB, far below the
        // declared 1.2 GB and wide enough for ordinary growth.
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 256 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 kB")
                                .arg(after.ru_maxrss - before.ru_maxrss)));
        QVERIFY(!warnings.isEmpty());
        // The picture may be read more than once, so the number of warnings is left open. Each
        // must give the declared chunk length as its reason: being refused for some other cause
        // would not do.
        for (const QString &warning : std::as_const(warnings))
            QVERIFY2(warning.contains("tEXt chunk declares 1224736805 bytes"), qPrintable(warning));
        slot->setTmpDisplayImageData({});
    }

    // Image names that climb out of their folder are never read or deleted.
    void climbingImageNames_data()
    {
        // The names are joined to different folders. From the profile's "Images", "../secret.png"
        // leads to the profile folder. From the plugin's folder, "Images/../../secret.png" leads
        // to the catalogue root. The last row has the Windows separator, which must count as a
        // separator too.
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../secret.png";
        QTest::newRow("deeper") << "Images/../../secret.png";
        QTest::newRow("backslash") << "..\\secret.png";
    }

    void climbingImageNames()
    {
        QFETCH(QString, name);
        auto slot = slotOnKey(7);
        const QString profile = ZRProfileManager::instance()->getCurrentZRProfilePath();
        // A green bait is placed at both spots the names could lead to. Green at the centre would
        // mean that a bait was read, and a missing file at the end would mean that one was
        // deleted.
        QVERIFY(TestEnv::writeFile(profile + "/secret.png", png(solid(Qt::green))));
        QVERIFY(TestEnv::writeFile(m_builtIn.path() + "/secret.png", png(solid(Qt::green))));
        slot->setActionData(titled(Hotkey, name, ""));
        QVERIFY(!near(centre(slot->getComposedImage()), Qt::green));
        // An empty path is the answer for such a name. Removing the custom images and replacing
        // the state's image are then tried as well, as both deal with the file the state named
        // before.
        QVERIFY(slot->getCustomImagesAbsolutePath(name).isEmpty());
        slot->removeCustomImages();
        slot->setImage("other.png");
        QVERIFY(QFile::exists(profile + "/secret.png"));
        QVERIFY(QFile::exists(m_builtIn.path() + "/secret.png"));
    }

    // The target of a plugin's title and image: 0 both, 1 pad only, 2 software only.
    void pluginTarget_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("inPreview");
        QTest::addColumn<bool>("onPad");
        QTest::newRow("both") << 0 << true << true;
        QTest::newRow("pad only") << 1 << false << true;
        QTest::newRow("software only") << 2 << true << false;
    }

    void pluginTarget()
    {
        QFETCH(int, target);
        QFETCH(bool, inPreview);
        QFETCH(bool, onPad);
        auto slot = slotOnKey(8);
        slot->setActionData(titled(Hotkey, "", ""));
        // The reference without any plugin data. The later comparisons with it tell whether a
        // plugin's title was drawn, without having to know what the title looks like.
        const QImage plain = slot->getComposedImage();

        // A plugin's image.
        slot->setTmpDisplayImageData(png(solid(Qt::blue)));
        // The target applies to the plugin's data only. With target 1 the preview goes on showing
        // the state image while the pad gets blue; with target 2 it is the other way round.
        slot->setTarget(target);
        slot->updateThisPixmap();
        QCOMPARE(near(centre(slot->getComposedImage()), Qt::blue), inPreview);
        // The pad is checked twice: through the JPEG that is sent and through the composed image
        // it is made from. The first needs a tolerance because of the coding.
        const QImage pad = QImage::fromData(slot->getThisImageDataStruct().data, "JPG");
        QCOMPARE(near(centre(pad), Qt::blue), onPad);
        QCOMPARE(near(centre(slot->getComposedDeviceImage()), Qt::blue), onPad);

        // A plugin's title over the state image.
        slot->setTmpDisplayImageData({});
        slot->setTmpDisplayString("PLUG");
        slot->updateThisPixmap();
        QCOMPARE(slot->getComposedImage() != plain, inPreview);
        QCOMPARE(slot->getComposedDeviceImage() != plain, onPad);
    }

    // Page numbers: the page shown for the indicator, the page to go to for
    // the go-to action, whatever ShowTitle says.
    void pageNumbers()
    {
        const ProfileData profile = showNewProfile("Corvalinth[K15]");
        // The device configuration and the profile's pages are stored first, because the indicator
        // takes its number from the stored pages. At least three are needed, as the third is the
        // one shown below.
        Utilities::saveDeviceConfig("Corvalinth[K15]", profile.FolderName, profile.FolderPath);
        ZRProfileManager *profiles = ZRProfileManager::instance();
        QJsonObject pages =
            profiles->createProfilePages("Corvalinth[K15]", profile.FolderName, profile.FolderPath);
        const QJsonArray list = pages.value("Pages").toArray();
        QVERIFY(list.size() >= 3);

        // Each picture comes from a new slot, so nothing remembered from an earlier action can
        // make two results equal.
        const auto composed = [](const ActionData &data) {
            auto slot = slotOnKey(1);
            slot->setActionData(data);
            return slot->getComposedImage();
        };
        const auto pageAction = [](const char *uuid, bool showTitle, const QJsonObject &settings) {
            ActionData data = action(uuid, "page-id", settings);
            data.States = QJsonArray{QJsonObject{{"ShowTitle", showTitle}, {"Title", ""}}};
            return data;
        };
        // With no PageIndex the go-to action shows page 1, which the comparison with the indicator
        // confirms below. The two numbers must first be seen to give different pictures; otherwise
        // the later equalities would prove nothing.
        const QImage goto1 = composed(pageAction("com.vostrel.corvalinth.page.goto", false, {}));
        const QImage goto3 =
            composed(pageAction("com.vostrel.corvalinth.page.goto", true, {{"PageIndex", 3}}));
        QVERIFY(goto1 != goto3);

        // "Current" holds the name of a page, and the indicator shows its place in the list
        // counted from one: entry 0 gives the picture of 1 and entry 2 that of 3. The pages are
        // saved before composing, since the change made here is only in a local copy.
        pages.insert("Current", list.at(0).toString());
        QVERIFY(profiles->saveProfilePages(pages, profile.FolderName, profile.FolderPath));
        QCOMPARE(composed(pageAction("com.vostrel.corvalinth.page.indicator", false, {})), goto1);
        pages.insert("Current", list.at(2).toString());
        QVERIFY(profiles->saveProfilePages(pages, profile.FolderName, profile.FolderPath));
        QCOMPARE(composed(pageAction("com.vostrel.corvalinth.page.indicator", true, {})), goto3);
    }

    // The title's base lines (line height, ascent, lines, key height, alignment).
    void titleBaselines_data()
    {
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<int>("ascent");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QList<int>>("expected");
        // For "bottom" the last line sits at height - 1 = 99, and each line above it is one line
        // height higher: 99 - 18 = 81.
        QTest::newRow("bottom one line") << 18 << 14 << 1 << 100 << "bottom" << QList<int>{99};
        QTest::newRow("bottom two lines") << 18 << 14 << 2 << 100 << "bottom" << QList<int>{81, 99};
        // For "top" only the first base line depends on the font's ascent, 8 for an ascent of 9
        // and 12 for 15. Further lines follow at the line height: 12 + 20 = 32.
        QTest::newRow("top small") << 12 << 9 << 1 << 100 << "top" << QList<int>{8};
        QTest::newRow("top large") << 20 << 15 << 2 << 100 << "top" << QList<int>{12, 32};
        // For "middle" the whole block is centred and the ascent added. One line: (100 - 18) / 2 +
        // 14 = 55. Two lines: (100 - 36) / 2 + 14 = 46, then 46 + 18 = 64. An alignment that is
        // not known takes the same path.
        QTest::newRow("middle") << 18 << 14 << 1 << 100 << "middle" << QList<int>{55};
        QTest::newRow("unknown is middle") << 18 << 14 << 2 << 100 << "left" << QList<int>{46, 64};
    }

    void titleBaselines()
    {
        QFETCH(int, lineHeight);
        QFETCH(int, ascent);
        QFETCH(int, lines);
        QFETCH(int, height);
        QFETCH(QString, alignment);
        QFETCH(QList<int>, expected);
        QCOMPARE(ZRKeyImageComposer::titleBaselines(lineHeight, ascent, lines, height, alignment),
                 expected);
    }

    // The title is drawn two points larger than stored, in its colour with
    // the inverse colour around it; the path's lines are centred.
    void titleLookAndLayout()
    {
        ZRKeyImageComposer::TitleStyle style;
        style.pointSize = 8;
        QCOMPARE(ZRKeyImageComposer::titleFont(QFont(), style).pointSize(), 10);

        // A large size gives strokes broad enough to contain pixels of the pure title colour. The
        // inverse of (10, 200, 30) is (245, 55, 225), and the grey of 128 is more than 100 away
        // from both in the red channel, so the background cannot pass for either.
        style.pointSize = 30;
        style.color = QColor(10, 200, 30);
        style.alignment = "middle";
        QImage image = solid(QColor(128, 128, 128), 100);
        ZRKeyImageComposer::drawTitle(image, image.size(), "WWW", style, true);
        bool title = false;
        bool outline = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                title = title || near(image.pixel(x, y), QColor(10, 200, 30), 20);
                outline = outline || near(image.pixel(x, y), QColor(245, 55, 225), 40);
            }
        }
        QVERIFY(title);
        QVERIFY(outline);

        // The lines "I" and "WW" have very different widths. If they were aligned at the left,
        // each would still lie in the same box, so the box is checked for being centred on 50 and
        // for being higher than one line, which shows that the line break was obeyed.
        const QFont font = ZRKeyImageComposer::titleFont(QFont(), style);
        const QPainterPath path =
            ZRKeyImageComposer::titlePath(QRect(0, 0, 100, 100), font, "I\nWW", "middle");
        const QRectF box = path.boundingRect();
        QVERIFY(qAbs(box.center().x() - 50) < 3);
        QVERIFY(box.height() > QFontMetrics(font).height());
    }

    // A title blended straight into an image's pixels is the same, to the
    // bit, as its two layers drawn by a painter (as on a pixmap), on opaque
    // and transparent pictures, in opaque and translucent colours.
    void titleBlendedAsPainted_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("title");
        QTest::addRow("opaque picture, white")
            << int(QImage::Format_RGB32) << QColor(Qt::white) << "Key 1234";
        QTest::addRow("opaque picture, translucent red")
            << int(QImage::Format_RGB32) << QColor(255, 0, 0, 128) << "AVA To\nWe";
        QTest::addRow("transparent picture, green")
            << int(QImage::Format_ARGB32_Premultiplied) << QColor(10, 200, 30) << "Mic On/Off?";
        QTest::addRow("cut at the key's edge")
            << int(QImage::Format_RGB32) << QColor(Qt::white) << "A title much wider than a key";
    }

    void titleBlendedAsPainted()
    {
        QFETCH(int, format);
        QFETCH(QColor, color);
        QFETCH(QString, title);
        QImage picture(72, 72, QImage::Format(format));
        // A new QImage has undefined contents, so it is cleared first. The gradient then covers
        // only the upper 50 of 72 rows and fades to an alpha of 120, which leaves opaque,
        // translucent and empty areas under the title in the format that has alpha.
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            QLinearGradient gradient(0, 0, 72, 72);
            gradient.setColorAt(0, QColor(250, 30, 90));
            gradient.setColorAt(1, QColor(20, 200, 240, 120));
            painter.fillRect(QRect(0, 0, 72, 50), gradient);
        }
        ZRKeyImageComposer::TitleStyle style;
        style.color = color;
        style.pointSize = 12;
        QImage blended = picture;
        ZRKeyImageComposer::drawTitle(blended, blended.size(), title, style, true);
        // The type of the target selects the way of drawing: an image is blended in its pixels, a
        // pixmap goes through a painter. The two formats have to be equal first, since different
        // rounding in another format would spoil a comparison to the bit.
        QPixmap painted = QPixmap::fromImage(picture);
        QCOMPARE(painted.toImage().format(), picture.format());
        ZRKeyImageComposer::drawTitle(painted, painted.size(), title, style, true);
        // Guards against an empty success: if neither way drew anything, the two results would be
        // equal as well.
        QVERIFY(blended != picture);
        QCOMPARE(painted.toImage(), blended);
    }

    // Titles drawn through the composer are the outline path of their
    // layout: whole lines with the font's kerning ("AV", "To", "We"), also
    // when lines of two or more rows follow titles with many distinct
    // characters of the same style.
    void titlesDrawnAsTheirPath()
    {
        // The slot is composed without a title first, and that picture becomes the background on
        // which the expected titles are painted. The style is read back from the slot, so the
        // reference uses the values the composer uses, the font family included.
        auto slot = slotOnKey(7);
        ActionData data = titled(Hotkey, "", "");
        slot->setActionData(data);
        const QImage plain = slot->getComposedImage();
        QVERIFY(!plain.isNull());
        ZRKeyImageComposer::TitleStyle style;
        style.color = slot->getTitleColor(0);
        style.family = slot->getTitleFontFramily(0);
        style.pointSize = slot->getTitleFontSize(0);
        style.alignment = slot->getTitleAlignment(0);

        // The order of the titles matters. The first has many distinct characters, so anything
        // kept per character for this style is well filled before titles of several lines are
        // drawn. The last is empty and must give back the plain picture.
        const QStringList titles = {
            QString::fromUtf8("!\"#$%&'()*+,-./:;<=>@[]^_{|}~¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿"),
            "Mic\nOn/Off?",
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN\nOPQRSTUVWXYZ0123456789",
            "AVA To\nWe Ty\nLT",
            "", // no title
        };
        for (const QString &title : titles) {
            data.States = titled(Hotkey, "", title).States;
            slot->setActionData(data);
            QImage expected = plain.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (!title.isEmpty()) {
                QPainter painter(&expected);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                const QFont font = ZRKeyImageComposer::titleFont(painter.font(), style);
                const QPainterPath path =
                    ZRKeyImageComposer::titlePath(expected.rect(), font, title, style.alignment);
                // The outline is drawn first. A pen of width 2 lies half inside the path, and the
                // fill that follows covers that inner half, so about one pixel of the inverse
                // colour stays around each letter. The pen of width 0 then adds a thin line of the
                // title's own colour along the edge.
                painter.strokePath(path,
                                   QPen(QColor(255 - style.color.red(), 255 - style.color.green(),
                                               255 - style.color.blue()),
                                        2));
                painter.fillPath(path, style.color);
                painter.setPen(QPen(style.color, 0));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(path);
            }
            const QImage drawn =
                slot->getComposedImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(drawn.size(), expected.size());
            // Keeps the largest difference in any colour channel over the whole key. Up to 8 of
            // 255 is allowed, enough for edge pixels that are rounded differently; a letter moved
            // by a pixel or without its kerning would differ by far more.
            int worst = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                      qAbs(qBlue(a) - qBlue(b))});
                }
            }
            QVERIFY2(worst <= 8, qPrintable(QStringLiteral("%1: off by %2").arg(title).arg(worst)));
        }
    }

    // The title stays inside the key: descenders at the bottom, ascents at
    // the top, and a line wider than the key is cut at its end only.
    void titleKeptInsideTheKey_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("taller"); // more lines than the key holds
        QTest::newRow("descenders at the bottom") << "Google\nMaps" << "bottom" << 72 << false;
        QTest::newRow("descenders, large key") << "gjpqy" << "bottom" << 100 << false;
        QTest::newRow("accents at the top") << QString::fromUtf8("ÉÂÖ\nÅg") << "top" << 72 << false;
        QTest::newRow("three lines in the middle") << "One\nTwo\nThree" << "middle" << 72 << false;
        QTest::newRow("six lines keep their top") << "1\n2\n3\n4\n5\n6" << "bottom" << 72 << true;
        QTest::newRow("long line") << "Stack Overflow" << "bottom" << 72 << false;
        QTest::newRow("long second line") << "Show\nShow Desktop" << "middle" << 72 << false;
        QTest::newRow("long right-to-left line")
            << QString::fromUtf8("لوحة المفاتيح الرئيسية") << "bottom" << 72 << false;
        // clang-format on
    }

    void titleKeptInsideTheKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, alignment);
        QFETCH(int, side);
        QFETCH(bool, taller);
        ZRKeyImageComposer::TitleStyle style;
        style.pointSize = 12;
        // The font is made by the composer, which adds two points, so the layout is measured with
        // the 14 points that are drawn and not with the 12 stored.
        const QFont font = ZRKeyImageComposer::titleFont(QFont(), style);
        const QStringList lines = text.split('\n');
        const QSize size(side, side);
        const QList<QPoint> origins =
            ZRKeyImageComposer::titleLineOrigins(size, font, lines, alignment);
        QCOMPARE(origins.size(), lines.size());
        const QFontMetrics metrics(font);
        QVERIFY(origins.first().y() - metrics.ascent() >= 0);
        // One comparison for both kinds of row: the last line's descent stays above the lower edge
        // exactly when the text fits. With six lines the top is kept and the rest runs out at the
        // bottom, so reaching the edge is then what is expected.
        QCOMPARE(origins.last().y() + metrics.descent() >= side, taller);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QPainterPath line;
            line.addText(QPointF(origins.at(i)), font, lines.at(i));
            // The outline's pen is 2 wide and centred on the path, so it reaches 1 pixel beyond
            // the letters on each side. The letters' own box would miss ink that is cut off.
            const QRectF ink = line.boundingRect().adjusted(-1, -1, 1, 1); // the outline
            QVERIFY2(ink.top() >= 0, qPrintable(lines.at(i)));
            QVERIFY2(taller || ink.bottom() <= side, qPrintable(lines.at(i)));
            const int width = metrics.horizontalAdvance(lines.at(i));
            // A line that fits is centred with whole numbers: a width of 41 on a key of 72 starts
            // at (72 - 41) / 2 = 15. A longer one is set to the side where reading begins, so its
            // end is what gets cut.
            if (width <= side) {
                QCOMPARE(origins.at(i).x(), (side - width) / 2);
            } else if (lines.at(i).isRightToLeft()) {
                // For right-to-left text the beginning is at the right, so the right end of the
                // line is fixed to the edge and the origin becomes negative: a width of 100 on 72
                // starts at -28.
                QCOMPARE(origins.at(i).x() + width, side); // its beginning shows
            } else {
                QCOMPARE(origins.at(i).x(), 0);
            }
        }
    }

    // A title that fits keeps the base lines of its alignment.
    void titleThatFitsKeepsItsBaseLines()
    {
        ZRKeyImageComposer::TitleStyle style;
        style.pointSize = 8;
        const QFont font = ZRKeyImageComposer::titleFont(QFont(), style);
        const QFontMetrics metrics(font);
        // titleBaselines knows only the metrics, while titleLineOrigins also keeps the text inside
        // the key. For two small lines on a key of 100 no shift is needed, so both must give the
        // same heights. The horizontal place is not compared.
        const QList<int> spec = ZRKeyImageComposer::titleBaselines(
            metrics.height(), metrics.ascent(), 2, 100, "middle");
        const QList<QPoint> origins =
            ZRKeyImageComposer::titleLineOrigins(QSize(100, 100), font, {"Ab", "Cd"}, "middle");
        QCOMPARE(origins.at(0).y(), spec.at(0));
        QCOMPARE(origins.at(1).y(), spec.at(1));
    }

    // The pressed look: shrunk to 80 % at a 10 % offset on black.
    // A picture kept on disk reads back as it was decoded: pixels and format,
    // and the resolution and colour space titles are drawn by (a title on a
    // picture of 300 dots per inch has more pixels than on one of 96).
    void keptPictureReadsBackAsDecoded_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("dotsPerMeter");
        QTest::addColumn<bool>("srgb");
        // The resolution is stored in dots per metre: 96 per inch is about 3780 and 300 per inch
        // about 11811.
        QTest::addRow("opaque, 96 dpi") << int(QImage::Format_RGB32) << 3780 << false;
        QTest::addRow("transparent, 300 dpi")
            << int(QImage::Format_ARGB32_Premultiplied) << 11811 << false;
        QTest::addRow("opaque, sRGB, 300 dpi") << int(QImage::Format_RGB32) << 11811 << true;
    }

    void keptPictureReadsBackAsDecoded()
    {
        QFETCH(int, format);
        QFETCH(int, dotsPerMeter);
        QFETCH(bool, srgb);
        QTemporaryDir folder;
        ZRKeyPictureStore::setFolderForTesting(folder.path() + "/kept");
        // Gives the store its usual folder back on every way out. The guard is declared after the
        // temporary folder and so runs before that folder is deleted.
        const auto restore = qScopeGuard([] { ZRKeyPictureStore::setFolderForTesting({}); });
        const QString file = folder.path() + "/picture.png";
        // The text is not a picture, and need not be: the store is handed the decoded image and
        // uses the file for its path and identity. The identity is taken after writing, since it
        // describes the file as it is then.
        QVERIFY(writeSettledFile(file, "a picture"));
        const FileIdentity identity = FileIdentity::of(file);

        QImage decoded(72, 72, QImage::Format(format));
        // Translucent colours and a smoothed ellipse at fractional positions produce many
        // different pixel values, so an entry that lost alpha or rounded its pixels would be
        // noticed. In the opaque format the alpha is dropped on drawing.
        decoded.fill(QColor(20, 140, 200, 170));
        {
            QPainter painter(&decoded);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(250, 30, 90, 200));
            painter.drawEllipse(QRectF(5.5, 7.25, 50, 40));
        }
        decoded.setDotsPerMeterX(dotsPerMeter);
        decoded.setDotsPerMeterY(dotsPerMeter);
        if (srgb)
            decoded.setColorSpace(QColorSpace::SRgb);
        // The moment of reading is handed to the store along with the file's identity. The file's
        // time lies an hour before it, so the picture counts as settled and may be kept.
        const qint64 readAt = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(ZRKeyPictureStore::keep(file, identity, decoded.size(), decoded, readAt));

        const QImage kept = ZRKeyPictureStore::picture(file, identity, decoded.size());
        // Equality of images does not cover the resolution, so the properties a title depends on
        // are compared one by one as well.
        QCOMPARE(kept, decoded);
        QCOMPARE(kept.format(), decoded.format());
        QCOMPARE(kept.dotsPerMeterY(), dotsPerMeter);
        QCOMPARE(kept.colorSpace(), decoded.colorSpace());
        ZRKeyImageComposer::TitleStyle style;
        style.pointSize = 10;
        // The practical test of those properties: the same title drawn on both copies must give
        // the same pixels. A lost resolution would change the size of the letters.
        QImage titledDecoded = decoded;
        QImage titledKept = kept;
        ZRKeyImageComposer::drawTitle(titledDecoded, decoded.size(), "Maps", style, true);
        ZRKeyImageComposer::drawTitle(titledKept, kept.size(), "Maps", style, true);
        QCOMPARE(titledKept, titledDecoded);
    }

    // An entry serves only the version of the file it was made from, at its
    // key size; one that does not read back whole is not used (the picture
    // is decoded again and kept anew). Pictures are not kept when the file
    // may still change within its modification time, or in formats titles
    // are not drawn on.
    void keptPictureOnlyWhileValid_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addRow("picture file rewritten") << "rewritten";
        QTest::addRow("other key size") << "size";
        QTest::addRow("entry cut short") << "cut";
        QTest::addRow("entry not of this kind") << "magic";
        QTest::addRow("entry with a wrong size") << "header";
        QTest::addRow("file written just now") << "fresh";
        QTest::addRow("indexed picture") << "indexed";
    }

    void keptPictureOnlyWhileValid()
    {
        QFETCH(QString, change);
        QTemporaryDir folder;
        ZRKeyPictureStore::setFolderForTesting(folder.path() + "/kept");
        const auto restore = qScopeGuard([] { ZRKeyPictureStore::setFolderForTesting({}); });
        const QString file = folder.path() + "/picture.png";
        QVERIFY(writeSettledFile(file, "a picture"));
        FileIdentity identity = FileIdentity::of(file);
        const QImage decoded = solid(QColor(200, 100, 50), 72);
        const qint64 readAt = QDateTime::currentMSecsSinceEpoch();

        // These two cases must leave no entry at all, so they are finished here. The cases below
        // all begin with an entry that was kept.
        if (change == "fresh" || change == "indexed") {
            if (change == "fresh") {
                // writeFile leaves the present time on the file, unlike writeSettledFile. A second
                // write within the same tick of the clock could go unnoticed, so such a file is
                // not kept. The identity is taken again because the contents have changed.
                QVERIFY(TestEnv::writeFile(file, "another picture"));
                identity = FileIdentity::of(file);
            }
            const QImage picture =
                change == "indexed" ? decoded.convertToFormat(QImage::Format_Indexed8) : decoded;
            QVERIFY(!ZRKeyPictureStore::keep(file, identity, picture.size(), picture,
                                             QDateTime::currentMSecsSinceEpoch()));
            QVERIFY(ZRKeyPictureStore::picture(file, identity, picture.size()).isNull());
            // Looking up nothing is not enough: the folder itself must be empty, so that a refused
            // picture leaves no partial file behind.
            QVERIFY(QDir(ZRKeyPictureStore::folder()).entryList(QDir::Files).isEmpty());
            return;
        }

        QVERIFY(ZRKeyPictureStore::keep(file, identity, decoded.size(), decoded, readAt));
        const QStringList entries = QDir(ZRKeyPictureStore::folder()).entryList(QDir::Files);
        // Exactly one file is expected, which allows the damaging cases below to take the first
        // name as the entry of this picture.
        QCOMPARE(entries.size(), 1);
        const QString entry = ZRKeyPictureStore::folder() + "/" + entries.first();
        QSize asked = decoded.size();
        if (change == "rewritten") {
            // Both versions carry a time of about an hour ago, but the length goes from 9 to 20
            // bytes, so the new identity differs from the one stored in the entry.
            QVERIFY(writeSettledFile(file, "the picture, changed"));
            identity = FileIdentity::of(file);
        } else if (change == "size") {
            asked = QSize(96, 96);
        } else {
            // The entry is opened for reading and writing, which keeps its contents; opening it
            // for writing alone would empty it. Each case then damages one thing only, so the
            // check that has to catch it is known.
            QFile damaged(entry);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            if (change == "cut") {
                QVERIFY(damaged.resize(damaged.size() - 5));
            } else if (change == "magic") {
                QVERIFY(damaged.write("NOTAPIC!") == 8);
            } else {
                // The width field, just after the magic and the file's identity.
                QVERIFY(damaged.seek(8 + 5 * 8));
                // The entry was written for a width of 72. With 70 in its place, the header agrees
                // neither with the size asked for nor with the amount of pixel data.
                const qint32 width = 70;
                QVERIFY(damaged.write(reinterpret_cast<const char *>(&width), 4) == 4);
            }
        }
        QVERIFY(ZRKeyPictureStore::picture(file, identity, asked).isNull());
        // Kept anew: read back whole.
        const QImage again = solid(QColor(10, 220, 90), asked.width());
        // The unusable entry must not stand in the way of a new one. The new picture has another
        // colour, so getting it back proves that the entry was replaced and not merely accepted
        // again.
        QVERIFY(ZRKeyPictureStore::keep(file, identity, asked, again, readAt));
        QCOMPARE(ZRKeyPictureStore::picture(file, identity, asked), again);
    }

    // A key's picture file decoded for a slot is kept for the next start, at
    // the key's size, as the slot drew it.
    void keyPictureKeptForTheNextStart()
    {
        QTemporaryDir folder;
        ZRKeyPictureStore::setFolderForTesting(folder.path() + "/kept");
        const auto restore = qScopeGuard([] { ZRKeyPictureStore::setFolderForTesting({}); });
        // The store's folder is changed before the slot decodes anything, so the entry lands in
        // the temporary one. The title is empty because the store holds the picture without a
        // title; with one, the composed image would differ from it.
        QVERIFY(QDir().mkpath(imagesFolder()));
        const QString file = imagesFolder() + "/kept-picture.png";
        QVERIFY(writeSettledFile(file, png(markedImage())));
        auto slot = slotOnKey(5);
        slot->setActionData(titled(Hotkey, "kept-picture.png", ""));
        const QImage composed = slot->getComposedImage();
        QVERIFY(!composed.isNull());
        // The test looks the entry up by the same three things a later start would have: the path,
        // the file's identity and the size of the key.
        const QImage kept =
            ZRKeyPictureStore::picture(file, FileIdentity::of(file), composed.size());
        QCOMPARE(kept, composed);
    }

    void pressedLook_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("shrunk");
        QTest::addColumn<int>("offset");
        // Both numbers are rounded down. A side of 126 gives 100.8 and 12.6, so 100 and 12; a side
        // of 85 gives 68 and 8.5, so 68 and 8. A remainder goes to the right and lower border.
        QTest::newRow("100") << 100 << 80 << 10;
        QTest::newRow("85") << 85 << 68 << 8;
        QTest::newRow("126") << 126 << 100 << 12;
        QTest::newRow("74") << 74 << 59 << 7;
        QTest::newRow("60") << 60 << 48 << 6;
    }

    void pressedLook()
    {
        QFETCH(int, side);
        QFETCH(int, shrunk);
        QFETCH(int, offset);
        const QImage pressed = ZRKeyImageComposer::pressedLook(solid(Qt::white, side));
        QCOMPARE(pressed.size(), QSize(side, side));
        const auto white = [&](int x, int y) { return near(pressed.pixel(x, y), Qt::white, 10); };
        const auto black = [&](int x, int y) { return near(pressed.pixel(x, y), Qt::black, 10); };
        // Checks the pixels on either side of both edges along the diagonal. For a side of 126,
        // pixel 11 is black, 12 to 111 are the picture and 112 is black again, so an error of one
        // pixel in place or size is found.
        QVERIFY(black(offset - 1, offset - 1));
        QVERIFY(white(offset, offset));
        QVERIFY(white(offset + shrunk - 1, offset + shrunk - 1));
        QVERIFY(black(offset + shrunk, offset + shrunk));
        QVERIFY(black(side - 1, side / 2));
    }

    // Rounded corners: the same coverage as the rounded rectangle composed
    // over the image with a painter, corners only, for opaque and translucent
    // pictures and for radii that meet in the middle.
    void roundedCorners_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("translucent");
        // The sizes cover a wide rectangle, where width and height must not be mixed up, and a
        // square of 30 with a radius of 15, where the corner areas touch and no straight edge is
        // left between them.
        QTest::newRow("72 opaque") << QSize(72, 72) << 15.0 << false;
        QTest::newRow("100 opaque") << QSize(100, 100) << 15.0 << false;
        QTest::newRow("126 translucent") << QSize(126, 126) << 15.0 << true;
        QTest::newRow("wide, fractional radius") << QSize(200, 40) << 7.5 << true;
        QTest::newRow("radius of half the side") << QSize(30, 30) << 15.0 << false;
    }

    void roundedCorners()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, radius);
        QFETCH(bool, translucent);
        QImage picture(size, QImage::Format_ARGB32);
        // Random pixels make every position differ, so a shifted corner cannot go unnoticed. The
        // fixed seed repeats the same picture in every run. For opaque rows the alpha byte is
        // forced to 255.
        QRandomGenerator random(3);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const quint32 value = random.generate();
                picture.setPixel(x, y, translucent ? value : (value | 0xff000000));
            }
        }
        QImage mask(size, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.setPen(Qt::NoPen);
        maskPainter.setBrush(Qt::black);
        maskPainter.drawRoundedRect(QRectF(mask.rect()), radius, radius, Qt::AbsoluteSize);
        maskPainter.end();
        QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&expected);
        // Builds the reference with the painter alone: DestinationIn multiplies each pixel of the
        // picture by the alpha of the mask. Inside the rounded rectangle that leaves it unchanged,
        // outside it becomes fully transparent, and the smoothed edge is scaled in between.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
        painter.end();

        for (int round = 0; round < 2; ++round) { // drawn, then from the kept mask
            const QImage rounded = ZRKeyImageComposer::roundedCorners(picture, radius, radius);
            QCOMPARE(rounded.size(), size);
            QCOMPARE(rounded.format(), QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < size.height(); ++y) {
                // The rows can be read as 32-bit values because the format has just been checked.
                // Comparing the premultiplied values directly avoids a conversion that would round
                // them once more.
                const auto *got = reinterpret_cast<const QRgb *>(rounded.constScanLine(y));
                const auto *want = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
                for (int x = 0; x < size.width(); ++x) {
                    // The shifts pick blue, green, red and alpha in turn. A difference of 1 is
                    // allowed per channel, as two ways of multiplying by a coverage may round
                    // differently.
                    for (int shift : {0, 8, 16, 24}) {
                        const int difference =
                            int((got[x] >> shift) & 0xff) - int((want[x] >> shift) & 0xff);
                        if (qAbs(difference) > 1)
                            QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(got[x], 8, 16)
                                                 .arg(want[x], 8, 16)));
                    }
                }
            }
        }
        QVERIFY(ZRKeyImageComposer::roundedCorners(QImage(), radius, radius).isNull());
    }

    // The ladder's result is the highest quality that fits, also when it
    // starts from another key's hint; an image too detailed for quality 0
    // is reduced until it fits and keeps its pixel size.
    void qualityLadder()
    {
        // Noise is the hardest picture for JPEG, so quality 100 is certain to go over the limit
        // and the ladder has to descend. The seed is fixed, which keeps the quality it finds the
        // same in every run.
        QImage noise(126, 126, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate() | 0xff000000);
        }
        const ZRKeyImageComposer::Orientation none;
        // The hint goes in as the quality to try first and comes back as the quality that was
        // used. It is later handed on for the next picture.
        int hint = 100;
        int encodes = 0;
        const QByteArray top = ZRKeyImageComposer::encodeWithinLimit(
            noise, none, DataFormatConversion::KeyImageMaxBytes, hint, &encodes);
        QVERIFY(top.size() <= DataFormatConversion::KeyImageMaxBytes);
        QVERIFY(hint < 100);
        // Fitting is only half of the claim. The step above, 4 higher, must be too large, which
        // shows that the ladder did not stop lower than needed.
        QVERIFY(ZRKeyImageComposer::encodeJpeg(noise, hint + 4).size() >
                DataFormatConversion::KeyImageMaxBytes);
        QCOMPARE(top, ZRKeyImageComposer::encodeJpeg(noise, hint));
        const int found = hint;

        // Starts from below, from the result itself and from above. All must end at the same
        // quality and the same bytes; otherwise a picture would depend on the key encoded before
        // it. From the result itself two encodes are enough: one that fits and one that shows the
        // next step does not.
        for (int start : {0, 40, found, 100}) {
            int startHint = start;
            const QByteArray again = ZRKeyImageComposer::encodeWithinLimit(
                noise, none, DataFormatConversion::KeyImageMaxBytes, startHint, &encodes);
            QCOMPARE(startHint, found);
            QCOMPARE(again, top);
            if (start == found)
                QVERIFY(encodes <= 2);
        }

        // A limit of 1500 bytes cannot be met by this noise even at quality 0. The detail is then
        // reduced instead, and the decoded picture still measures 126 x 126, since the pad expects
        // its full key size.
        int tinyHint = 100;
        const QByteArray tiny = ZRKeyImageComposer::encodeWithinLimit(noise, none, 1500, tinyHint);
        QVERIFY(!tiny.isEmpty());
        QVERIFY(tiny.size() <= 1500);
        QCOMPARE(QImage::fromData(tiny, "JPG").size(), QSize(126, 126));
    }

    // The key's ladder memory ends where the whole ladder ends, image after
    // image: a picture that changes little is encoded once, one that becomes
    // simpler climbs back to the highest step that fits, one that becomes
    // more detailed goes down, and another size starts afresh.
    void ladderMemoryEndsWhereTheWholeLadderDoes()
    {
        // Makes pictures whose difficulty can be set: the upper rows are noise and the rest is a
        // smooth gradient. More noisy rows need a lower quality to fit. The noise has the same
        // seed each time, so two pictures with equal settings differ only in the small coloured
        // patch that moves with the mark.
        const auto picture = [](int side, int detailRows, int mark) {
            QImage image(side, side, QImage::Format_RGB32);
            QRandomGenerator random(11);
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x)
                    image.setPixel(x, y,
                                   y < detailRows ? random.generate() | 0xff000000
                                                  : qRgb(40 + y, 90, 200 - y));
            }
            // A small part that changes, as a title does.
            QPainter painter(&image);
            painter.fillRect(QRect(10 + mark % 30, side - 20, 24, 12),
                             QColor::fromHsv((mark * 47) % 360, 200, 220));
            return image;
        };
        struct Step
        {
            int side;
            int detailRows;
        };
        // Repeated entries test a picture that hardly changes. From 126 noisy rows to 70 and 20
        // the quality may climb, back to 126 it has to fall, and the change to a side of 100 must
        // not be led by what was remembered for 126.
        const QList<Step> steps = {{126, 126}, {126, 126}, {126, 126}, {126, 126}, {126, 70},
                                   {126, 70},  {126, 20},  {126, 126}, {126, 126}, {100, 100},
                                   {100, 100}, {100, 30},  {126, 126}};
        const ZRKeyImageComposer::Orientation none;
        ZRKeyImageComposer::LadderMemory memory;
        int mark = 0;
        int onceEncoded = 0;
        int previousQuality = -1;
        QSize previousSize;
        for (const Step &step : steps) {
            const QImage image = picture(step.side, step.detailRows, ++mark);
            int encodes = 0;
            // The same picture is encoded twice: with the memory carried from step to step, and
            // over the whole ladder from 100. The bytes must be equal, so the memory may save work
            // but must not change a result.
            const QByteArray remembered = ZRKeyImageComposer::encodeWithinLimit(
                image, none, DataFormatConversion::KeyImageMaxBytes, memory, &encodes);
            int top = 100;
            const QByteArray whole = ZRKeyImageComposer::encodeWithinLimit(
                image, none, DataFormatConversion::KeyImageMaxBytes, top);
            QVERIFY2(remembered == whole,
                     qPrintable(QStringLiteral("step %1: quality %2 instead of %3")
                                    .arg(mark)
                                    .arg(memory.quality)
                                    .arg(top)));
            QCOMPARE(memory.quality, top);
            QCOMPARE(memory.size, image.size());
            // Where quality and size are the same as in the step before, one encode has to be
            // enough, although the patch has changed.
            if (previousQuality == top && previousSize == image.size() && top < 100) {
                QCOMPARE(encodes, 1);
                ++onceEncoded;
            }
            previousQuality = top;
            previousSize = image.size();
        }
        // Makes sure that the branch above really ran; otherwise the promise of a single encode
        // would go untested without anyone noticing.
        QVERIFY(onceEncoded >= 3);
        // The run covered steps up and down the ladder.
        QVERIFY(memory.quality < 100);
    }

    // Key images are encoded straight through libjpeg into the stream Qt's
    // writer makes of the same pixels.
    void jpegAsQtWritesIt_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("side");
        // The lowest, a middle and the highest quality are covered for the opaque and the
        // premultiplied format. The extra row has a side of 61, which is not a multiple of the
        // 8-pixel blocks of JPEG, so the filling of the last block is compared too.
        for (int quality : {0, 48, 100}) {
            QTest::addRow("rgb32 q%d", quality) << int(QImage::Format_RGB32) << quality << 100;
            QTest::addRow("premultiplied q%d", quality)
                << int(QImage::Format_ARGB32_Premultiplied) << quality << 72;
        }
        QTest::addRow("argb32 odd size") << int(QImage::Format_ARGB32) << 80 << 61;
    }

    void jpegAsQtWritesIt()
    {
        QFETCH(int, format);
        QFETCH(int, quality);
        QFETCH(int, side);
        QImage image(side, side, QImage::Format(format));
        QLinearGradient gradient(0, 0, side, side);
        gradient.setColorAt(0, QColor(250, 30, 90));
        gradient.setColorAt(1, QColor(20, 200, 240));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient is opaque and covers the whole picture, so none of the undefined memory of
        // the new image is left. The ellipse adds sharp edges, which depend more on the quality
        // than smooth areas do.
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), side / 3.0, side / 4.0);
        painter.end();

        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        QVERIFY(writer.write(image));
        // The whole stream is compared, headers and tables included, and not just the decoded
        // picture. A null image gives no bytes at all, which callers can tell from a valid stream.
        QCOMPARE(ZRKeyImageComposer::encodeJpeg(image, quality), expected);
        QVERIFY(ZRKeyImageComposer::encodeJpeg(QImage(), quality).isEmpty());
    }

    // Turned pictures are encoded as they are read, the same bytes as the
    // turned copy gives, on pictures wider than high as well.
    void jpegOfTurnedPicture_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("quarterTurns");
        for (int turns : {1, 2, 3}) {
            QTest::addRow("rgb32, %d quarters", turns) << int(QImage::Format_RGB32) << turns;
            QTest::addRow("premultiplied, %d quarters", turns)
                << int(QImage::Format_ARGB32_Premultiplied) << turns;
        }
        // Turns may be negative: -1 stands for the same direction as three clockwise quarters, and
        // must not fall through as no turn.
        QTest::addRow("anticlockwise quarter as -1") << int(QImage::Format_RGB32) << -1;
    }

    void jpegOfTurnedPicture()
    {
        QFETCH(int, format);
        QFETCH(int, quarterTurns);
        // The sides differ, so a turn that mixes up width and height or steps through the rows
        // wrongly gives another picture. Seven rows at the bottom stay unpainted, which brings
        // transparent pixels into the premultiplied case.
        QImage image(61, 37, QImage::Format(format));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 61, 37);
        gradient.setColorAt(0, QColor(250, 30, 90));
        gradient.setColorAt(1, QColor(20, 200, 240));
        painter.fillRect(QRect(0, 0, 61, 30), gradient);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(12, 10), 8, 6);
        painter.end();
        // The reference makes a turned copy in memory and encodes that upright. The encoder under
        // test gets the picture unturned together with the number of turns, and must arrive at the
        // same bytes.
        const QImage turned =
            DataFormatConversion::orientedImage(image, true, 90.0 * quarterTurns, false, false);
        QCOMPARE(ZRKeyJpegEncoder::encode(image, 90, quarterTurns),
                 ZRKeyImageComposer::encodeJpeg(turned, 90));
        // The ladder with a model's turn, the same as with the turned copy.
        int hint = 100;
        // Each call has its own hint because the ladder writes to it. The limit of 1500 bytes
        // makes both go down the ladder, and both must stop at the same quality.
        int turnedHint = 100;
        ZRKeyImageComposer::Orientation orientation;
        orientation.rotate = true;
        orientation.angle = 90.0 * quarterTurns;
        QCOMPARE(ZRKeyImageComposer::encodeWithinLimit(image, orientation, 1500, hint),
                 ZRKeyImageComposer::encodeWithinLimit(turned, {}, 1500, turnedHint));
        QCOMPARE(hint, turnedHint);
    }

    // A key that fits at quality 100 is encoded once; the same picture sent
    // again is not encoded anew.
    void commonCaseEncodesOnce()
    {
        auto slot = slotOnKey(9);
        slot->setActionData(titled(Hotkey, "", "Title"));
        const QByteArray first = slot->getThisImageDataStruct().data;
        QVERIFY(!first.isEmpty());
        QCOMPARE(slot->getThisImageDataStruct().data, first);
        QVERIFY(first.size() <= DataFormatConversion::KeyImageMaxBytes);
    }

    // Multi-action item icons: none past the items; the question mark sized
    // to the slot, with rounded corners, for an item whose plugin is gone.
    void multiActionItemIcons()
    {
        auto slot = slotOnKey(10);
        // The key of this model is 100, so a result of 80 shows that item icons follow the size of
        // the slot and not that of the model.
        slot->resize(80, 80);
        ActionData data = action("com.vostrel.corvalinth.multiactions.routine", "multi-id");
        data.Actions = QJsonArray{QJsonObject{{"UUID", "com.tests.gone.item"}, {"State", 0}},
                                  QJsonObject{{"UUID", Hotkey}, {"State", 0}}};
        slot->setActionData(data);
        // There are two items, so index 2 is the first one past the end. It gives a null pixmap
        // and not the picture of some other item.
        QVERIFY(slot->getMultiActionItemPixmap(2).isNull());
        const QImage gone = slot->getMultiActionItemPixmap(0).toImage();
        QCOMPARE(gone.size(), QSize(80, 80));
        // A fully transparent corner pixel shows that the pixmap is rounded. The image read next
        // is the same question mark before rounding, so it equals the scaled picture exactly.
        QCOMPARE(qAlpha(gone.pixel(0, 0)), 0);
        QCOMPARE(slot->getMultiActionItemImage(0),
                 ZRKeyImageComposer::scaledToKey(ZRKeyImageComposer::questionMarkImage(),
                                                 QSize(80, 80)));
    }

    void exchangeTemporaryData()
    {
        auto first = slotOnKey(11);
        auto second = slotOnKey(12);
        first->setTmpDisplayString("one");
        first->setTarget(1);
        second->setTmpDisplayImageData("bytes");
        // With one side null nothing is exchanged: the first slot keeps its text. The call that
        // follows has both slots, and text, image and target then change places together, so the
        // target of an image goes with it.
        ZRActionCanvasLabel::exchangeTmpDisplayData(first.get(), nullptr);
        QCOMPARE(first->getTmpDisplayString(), QString("one"));
        first->exchangeTmpDisplayData(first.get(), second.get());
        QCOMPARE(second->getTmpDisplayString(), QString("one"));
        QCOMPARE(second->getTarget(), 1);
        QCOMPARE(first->getTmpDisplayImageData(), QByteArray("bytes"));
        QCOMPARE(first->getTarget(), 0);
    }

    // ---- Custom image files ----

    void customImagePaths()
    {
        auto slot = slotOnKey(1);
        // The folder is deleted first, to show that asking for a path creates it again. A caller
        // can therefore write to the returned path without making the folder itself.
        QVERIFY(QDir(imagesFolder()).removeRecursively());
        const QString path = slot->getCustomImagesAbsolutePath("abc.png");
        QCOMPARE(path, QDir::toNativeSeparators(imagesFolder() + "/abc.png"));
        QVERIFY(QFileInfo(imagesFolder()).isDir());
        // An empty name gives the folder with a separator at its end. "State0.png" with a capital
        // is an ordinary name and stays in "Images"; the legacy names that are moved are written
        // in lower case.
        QCOMPARE(slot->getCustomImagesAbsolutePath(QString()),
                 QDir::toNativeSeparators(imagesFolder() + "/"));
        QCOMPARE(slot->getCustomImagesAbsolutePath("State0.png"),
                 QDir::toNativeSeparators(imagesFolder() + "/State0.png"));
    }

    // A legacy "state0.png" of key (2,1) moves into "Images" under a new name
    // and the state that named it follows; when the copy fails nothing changes.
    void legacyImageMove()
    {
        auto slot = slotOnKey(8); // column 2, row 1
        const QString profile = ZRProfileManager::instance()->getCurrentZRProfilePath();
        const QString legacy = profile + "/2,1/CustomImages/state0.png";
        QVERIFY(TestEnv::writeFile(legacy, png(solid(Qt::green))));
        ActionData data = titled(Hotkey, "state0.png", "");
        data.States.append(QJsonObject{{"Image", "kept.png"}});
        slot->setActionData(data);
        // Shown from where it lies, without moving it.
        QVERIFY(near(centre(slot->getComposedImage()), Qt::green));
        QVERIFY(QFile::exists(legacy));

        const QString moved = slot->getCustomImagesAbsolutePath("state0.png");
        const QString name = QFileInfo(moved).fileName();
        // The new name has 27 characters before the suffix ".png", 31 in all. The old name could
        // not be used, as each key may have its own "state0.png" while "Images" is shared by the
        // profile.
        QCOMPARE(name.size(), 27 + 4);
        QVERIFY(name.endsWith(".png"));
        QVERIFY(QFile::exists(moved));
        QVERIFY(!QFile::exists(legacy));
        // Read from the manifest on disk, so the new name is shown to be saved and not just held
        // by the slot. The second state named another file and must be left as it was.
        const QJsonArray stored = storedAction(2, 1).value("States").toArray();
        QCOMPARE(stored.at(0).toObject().value("Image").toString(), name);
        QCOMPARE(stored.at(1).toObject().value("Image").toString(), QString("kept.png"));

        // The copy fails ("Images" is a file): the state and the file stay.
        auto other = slotOnKey(9); // column 3, row 1
        const QString otherLegacy = profile + "/3,1/CustomImages/state0.png";
        QVERIFY(TestEnv::writeFile(otherLegacy, png(solid(Qt::green))));
        other->setActionData(titled(Hotkey, "state0.png", ""));
        // The folder goes first, because a file of the same name cannot be written while it
        // exists. With a plain file at that place no folder can be made there, and the copy has to
        // fail.
        QVERIFY(QDir(imagesFolder()).removeRecursively());
        QVERIFY(TestEnv::writeFile(imagesFolder(), "not a folder"));
        QCOMPARE(other->getCustomImagesAbsolutePath("state0.png"),
                 QDir::toNativeSeparators(otherLegacy));
        QVERIFY(QFile::exists(otherLegacy));
        QCOMPARE(other->getImage(0), QString("state0.png"));
        QVERIFY(QFile::remove(imagesFolder()));
    }

    void removeCustomImages()
    {
        auto slot = slotOnKey(8); // column 2, row 1
        const QString profile = ZRProfileManager::instance()->getCurrentZRProfilePath();
        const QString legacyFolder = profile + "/2,1/CustomImages";
        // The contents need not be pictures, since only the deletion of the files is checked here.
        QVERIFY(TestEnv::writeFile(legacyFolder + "/state0.png", "x"));
        QVERIFY(TestEnv::writeFile(legacyFolder + "/other.png", "x"));
        QVERIFY(TestEnv::writeFile(legacyFolder + "/sub/inner.png", "x"));
        QVERIFY(TestEnv::writeFile(imagesFolder() + "/mine.png", "x"));
        QVERIFY(TestEnv::writeFile(imagesFolder() + "/theirs.png", "x"));
        // The states cover the names that can occur: a file of the user, no name, a file that does
        // not exist and an image of the plugin. None of the last three may stop the removal.
        ActionData data = titled(Hotkey, "mine.png", "");
        data.States.append(QJsonObject{{"Image", ""}});
        data.States.append(QJsonObject{{"Image", "absent.png"}});
        data.States.append(QJsonObject{{"Image", "Images/plugin_image"}});
        slot->setActionData(data);
        slot->removeCustomImages();
        QVERIFY(!QFile::exists(legacyFolder + "/state0.png"));
        QVERIFY(!QFile::exists(legacyFolder + "/other.png"));
        // The legacy folder belongs to this key, so the files directly in it go even if no state
        // names them; its subfolder is left alone. "Images" is shared by all keys, so only the
        // file named by a state is deleted there.
        QVERIFY(QFile::exists(legacyFolder + "/sub/inner.png"));
        QVERIFY(!QFile::exists(imagesFolder() + "/mine.png"));
        QVERIFY(QFile::exists(imagesFolder() + "/theirs.png"));
    }

    // ---- Settings and pictures changed on disk ----

    // The model, the large-icon choice and the user's rotation, written by
    // the application or by another writer of the settings file, reach the
    // next image: composed (its size) and recorded for the pad (size, turn).
    void settingsChangesReachTheNextImage_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("fromOutside");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("corner");
        // The keys are spelled as group and name in the settings file. They have to match those
        // the application uses, because the rows with another writer store under them directly.
        const QString device = "CorvalinthCurrentDevice/Device";
        const QString large = "CorvalinthIconMode/LargeIcon";
        const QString rotation = "RotationAngle/angle";
        // clang-format off
        QTest::newRow("model, by the application") << "Corvalinth[K15]" << device << QVariant("W4") << false << QSize(74, 74) << "TL";
        QTest::newRow("model, by another writer") << "Corvalinth[K15]" << device << QVariant("W4") << true << QSize(74, 74) << "TL";
        QTest::newRow("large icons, by the application") << "Corvalinth[K15]" << large << QVariant(true) << false << QSize(126, 126) << "TL";
        QTest::newRow("large icons, by another writer") << "Corvalinth[K15]" << large << QVariant(true) << true << QSize(126, 126) << "TL";
        QTest::newRow("rotation, by the application") << "Corvalinth[K15V2]" << rotation << QVariant(90) << false << QSize(100, 100) << "BL";
        QTest::newRow("rotation, by another writer") << "Corvalinth[K15V2]" << rotation << QVariant(90) << true << QSize(100, 100) << "BL";
        // clang-format on
    }

    void settingsChangesReachTheNextImage()
    {
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, fromOutside);
        QFETCH(QSize, size);
        QFETCH(QString, corner);
        showNewProfile(model);
        QVERIFY(TestEnv::writeFile(imagesFolder() + "/marked.png", png(markedImage())));
        auto slot = slotOnKey(3);
        slot->setActionData(titled(Hotkey, "marked.png", ""));
        // Composes and encodes once under the old settings. Whatever the slot remembers is thereby
        // filled in, and the test can show that the change gets past it.
        QVERIFY(!slot->getThisImageDataStruct().data.isEmpty());
        const QString settingsFile = Utilities::getCorvalinthConfigFilePath();
        if (fromOutside) {
            // The spy is set up before the file is written; a signal sent earlier would be missed
            // and the wait would run out.
            QSignalSpy changed(WatchedFileIdentity::instance(), &WatchedFileIdentity::sigChanged);
            {
                // The inner scope ends the QSettings object, which writes its changes to the file
                // at the latest when it is destroyed. Without it the wait below could begin before
                // anything had reached the disk.
                QSettings settings(settingsFile, QSettings::IniFormat);
                settings.setValue(key, value);
            }
            // Waits in the event loop, which the notice of a change on disk needs. The list is
            // searched for this one path because other watched files may be reported too.
            QTRY_VERIFY(changed.contains(QVariantList{settingsFile}));
        } else if (key.startsWith("CorvalinthCurrentDevice")) {
            // The application's own setters need no waiting: the next image has to follow at once.
            // That is why the signal is awaited only in the branch above.
            Utilities::saveCurrentDevice(value.toString());
        } else if (key.startsWith("CorvalinthIconMode")) {
            Utilities::saveUseLargeIconFlags(value.toBool());
        } else {
            Utilities::saveRotationAngle(value.toInt());
        }
        slot->updateThisPixmap();
        QCOMPARE(slot->getComposedImage().size(), size);
        const QImage decoded = QImage::fromData(slot->getThisImageDataStruct().data, "JPG");
        QCOMPARE(decoded.size(), size);
        QCOMPARE(redCorner(decoded), corner);
    }

    // A custom picture changed on disk by another program is what the next
    // image shows once the change has been noticed; also a rewrite that
    // keeps the file's inode, size and time (which the decoded picture kept
    // on disk goes by).
    void pictureChangesReachTheNextImage_data()
    {
        QTest::addColumn<FileChange>("change");
        QTest::addColumn<QColor>("shown"); // invalid: not the old picture
        QTest::newRow("rewritten in place, same size and time")
            << FileChange([](const QString &path) {
                   // Keeping size and time requires a new picture of the same length. BMP is not
                   // compressed, so red and blue of one size take the same number of bytes, which
                   // PNG would not promise.
                   return TestEnv::rewriteKeepingIdentity(path, bmp(solid(Qt::blue)));
               })
            << QColor(Qt::blue);
        QTest::newRow("replaced by a rename") << FileChange([](const QString &path) {
            // The new file is written beside the old one because a rename works only within one
            // file system. The path then leads to another inode, so a watch on the old file alone
            // would not be enough.
            const QString fresh = path + ".new";
            return TestEnv::writeFile(fresh, bmp(solid(Qt::blue))) &&
                   std::rename(QFile::encodeName(fresh).constData(),
                               QFile::encodeName(path).constData()) == 0;
        }) << QColor(Qt::blue);
        QTest::newRow("removed") << FileChange([](const QString &path) {
            return QFile::remove(path);
        }) << QColor();
    }

    void pictureChangesReachTheNextImage()
    {
        QFETCH(FileChange, change);
        QFETCH(QColor, shown);
        const QString path = imagesFolder() + "/picture.bmp";
        QVERIFY(QDir().mkpath(imagesFolder()));
        // The time of an hour ago lets the decoded picture be kept on disk too, so the test covers
        // both what the slot remembers and what the store holds.
        QVERIFY(writeSettledFile(path, bmp(solid(Qt::red)))); // also kept on disk
        auto slot = slotOnKey(4);
        slot->setActionData(titled(Hotkey, "picture.bmp", ""));
        QVERIFY(near(centre(slot->getComposedImage()), Qt::red));
        QSignalSpy changed(WatchedFileIdentity::instance(), &WatchedFileIdentity::sigChanged);

        // The change happens after the first compose, by which time the slot knows the file. The
        // signal carries the path with native separators, so the expected one is converted in the
        // same way.
        QVERIFY(change(path));
        QTRY_VERIFY(changed.contains(QVariantList{QDir::toNativeSeparators(path)}));
        slot->updateThisPixmap();
        const QRgb now = centre(slot->getComposedImage());
        // For the removed file no colour is fixed, because any fallback will do as long as the old
        // red is gone.
        if (shown.isValid())
            QVERIFY2(near(now, shown), qPrintable(QColor(now).name()));
        else
            QVERIFY2(!near(now, Qt::red), qPrintable(QColor(now).name()));
        // The record is checked separately, since the JPEG for the pad can be remembered on its
        // own and could still show red when the preview is already right.
        const QImage recorded = QImage::fromData(slot->getThisImageDataStruct().data, "JPG");
        QVERIFY(!near(centre(recorded), Qt::red));
    }

    void fileInformation()
    {
        const QString folder = TestEnv::homePath() + "/files";
        // Two dots in the name tell the rules apart: the display name ends at the first dot,
        // giving "report", while the file name keeps all of it.
        QVERIFY(TestEnv::writeFile(folder + "/report.final.txt", "text"));
        const FileInformation plain =
            ZRActionCanvasLabel::getFileInformation(folder + "/report.final.txt");
        QCOMPARE(plain.DisplayName, QString("report"));
        QCOMPARE(plain.FileName, QString("report.final.txt"));
        QCOMPARE(plain.FilePath, folder + "/report.final.txt");
        QCOMPARE(plain.SecondPath, folder + "/report.final.txt");
        QCOMPARE(plain.TargetPath, folder + "/report.final.txt");
        QCOMPARE(plain.FolderPath, folder);
        QVERIFY(plain.Icon.isNull());

        // For a link, the file name and the target come from the file it leads to, while FilePath
        // and SecondPath stay with the link. The expected target is a canonical path because the
        // temporary folder may itself be reached through a link.
        QVERIFY(QFile::link(folder + "/report.final.txt", folder + "/shortcut"));
        const FileInformation link = ZRActionCanvasLabel::getFileInformation(folder + "/shortcut");
        QCOMPARE(link.FileName, QString("report.final.txt"));
        QCOMPARE(link.TargetPath, QFileInfo(folder + "/report.final.txt").canonicalFilePath());
        QCOMPARE(link.FilePath, folder + "/shortcut");
        QCOMPARE(link.SecondPath, folder + "/shortcut");
        QVERIFY(!link.Icon.isNull());

        auto slot = slotOnKey(1);
        // Set on a slot, the same file also has an icon, which the static call left null for a
        // plain file. A file that does not exist gives an empty target and no icon, and replaces
        // what was stored before.
        slot->setFileInformation(QFileInfo(folder + "/report.final.txt"));
        QCOMPARE(slot->getFileInformation().DisplayName, QString("report"));
        QCOMPARE(slot->getFileInformation().SecondPath, folder + "/report.final.txt");
        QVERIFY(!slot->getFileInformation().Icon.isNull());
        slot->setFileInformation(QFileInfo(folder + "/absent.txt"));
        QVERIFY(slot->getFileInformation().TargetPath.isEmpty());
        QVERIFY(slot->getFileInformation().Icon.isNull());
    }

    void deviceSizes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("location");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QSize>("size");
        // Large icons change the size only on models that have them: "Corvalinth[K15]" goes from
        // 100 to 126, while the K15V2 row stays at 100 with the setting on. On "VXK310" the
        // location matters as well: 17 is a side key of 80, 15 an ordinary key of 85.
        QTest::newRow("K15 large") << "Corvalinth[K15]" << true << 1 << "Keypad" << QSize(126, 126);
        QTest::newRow("K15") << "Corvalinth[K15]" << false << 1 << "Keypad" << QSize(100, 100);
        QTest::newRow("K17 large") << "Corvalinth[K17]" << true << 1 << "Keypad" << QSize(126, 126);
        QTest::newRow("K15V2 large ignored")
            << "Corvalinth[K15V2]" << true << 1 << "Keypad" << QSize(100, 100);
        QTest::newRow("VXK310 side key") << "VXK310" << false << 17 << "Keypad" << QSize(80, 80);
        QTest::newRow("VXK310 key") << "VXK310" << false << 15 << "Keypad" << QSize(85, 85);
        QTest::newRow("BENO knob") << "BENO" << false << 1 << "Knob" << QSize(100, 100);
        QTest::newRow("BENO screen") << "BENO" << false << 1 << "SecondaryScreen" << QSize(90, 40);
        QTest::newRow("ZM42") << "ZM42" << false << 1 << "Keypad" << QSize(60, 60);
        QTest::newRow("K19") << "Corvalinth[K19]" << false << 1 << "Keypad" << QSize(85, 85);
        QTest::newRow("J07") << "Corvalinth[J07]" << false << 1 << "Keypad" << QSize(70, 70);
        QTest::newRow("W4") << "W4" << false << 1 << "Keypad" << QSize(74, 74);
        // A model that is not known and a secondary screen both take the slot's own size, which
        // the test sets to 90 x 40.
        QTest::newRow("unknown") << "UnknownDevice" << false << 1 << "Keypad" << QSize(90, 40);
    }

    void deviceSizes()
    {
        QFETCH(QString, model);
        QFETCH(bool, large);
        QFETCH(int, location);
        QFETCH(QString, controller);
        QFETCH(QSize, size);
        Utilities::saveUseLargeIconFlags(large);
        // The slot is built by hand, without action or profile, and the model is passed as an
        // argument. The size therefore depends only on the model, the location, the controller,
        // the widget's size and the large-icon setting.
        ZRActionCanvasLabel slot;
        slot.setLocation(location);
        slot.setController(controller);
        slot.resize(90, 40);
        QCOMPARE(slot.getDeviceSize(model), size);
    }
};

CORVALINTH_TEST_MAIN(TestKeyImage)
#include "tst_keyimage.moc"
