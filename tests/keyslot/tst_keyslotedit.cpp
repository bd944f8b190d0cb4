/*
 * Drives key slot widgets with synthetic drag, drop, key and mouse events, then checks the outcome
 * in the slot itself, in the stored manifest entry and its files on disk, and in the messages the
 * fake pad received. initTestCase sets up one profile and one pad for all tests; init resets the
 * question flags, the clipboard and the pad records, but leaves stored actions alone. Tests ask
 * for slots by key number and look up stored actions by column and row. Modal questions and the
 * slot menu block the event that opens them, so a polling timer has to be running beforehand to
 * answer them. One test starts this same program again as a child process and kills it in the
 * middle of a delete.
 */
#include "../plugins/pluginserverfixture.h"

#include "keyslotfixture.h"
#include "language/languageutilities.h"
#include "widgets/custommessagebox.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QWidgetAction>

#include <cstdio>

#include <signal.h>
#include <sys/resource.h>

// Editing key slots: actions dragged from the palette or from another slot,
// files dropped from the desktop, copy and paste through the clipboard, the
// slot menu and deletion; against the real profile store, the fake pad behind
// the USB manager and the real plugin server (for the inspector's socket).
class TestKeySlotEdit : public QObject
{
    Q_OBJECT

    PluginServerFixture f;
    using Slot = std::unique_ptr<ZRActionCanvasLabel>;

    // An action with this UUID owns a folder on disk: the drop creates a sub-profile and stores
    // its folder name in Settings under "ProfileUUID".
    static constexpr const char *FolderUUID = "com.vostrel.corvalinth.profile.openchild";

    static QString profilePath() { return ZRProfileManager::instance()->getCurrentZRProfilePath(); }
    // A state's Image field holds the bare file name of a custom image, to be joined with this
    // path. The built-in launch image is stored as "Images/btn_launch" instead, so the two forms
    // can be told apart.
    static QString imagesPath() { return profilePath() + "/Images"; }

    // Sub-profiles are looked up under the main profile's path, not under the current profile's,
    // unlike the images above.
    static QString subProfilePath(const QString &folder)
    {
        return ZRProfileManager::getCurrentMainZRProfilePath() + "/profiles/" + folder;
    }

    // A palette drag of a manifest entry.
    static std::unique_ptr<QMimeData> paletteDrag(const QJsonObject &entry)
    {
        // The entry travels as a dynamic property of the QMimeData object, not as a MIME format,
        // so the slot must be handed this very object. The object name marks it as a palette drag.
        auto mime = std::make_unique<QMimeData>();
        mime->setObjectName("zrAction");
        mime->setProperty("zrActionData", entry);
        return mime;
    }

    // Enters and drops; whether the drag was taken and whether the drop was.
    static QPair<bool, bool> dragAndDrop(ZRActionCanvasLabel *slot, QMimeData *mime)
    {
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(slot, &enter);
        // A refused enter ends the drag, as Qt sends a drop only to a target that took it. So
        // {false, false} means refused on entering, while {true, false} means that the slot took
        // the drag and then turned down the drop.
        if (!enter.isAccepted())
            return {false, false};
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(slot, &drop);
        // Drop events start out ignored in Qt, so true here means that the slot accepted the drop
        // itself.
        return {true, drop.isAccepted()};
    }

    // Answers the next slot question: ticks "Don't Ask Again" when asked to,
    // then clicks the confirm button or Cancel.
    static void answerNextQuestion(bool confirm, bool tick = false, QString *text = nullptr)
    {
        // Start this before the event that raises the question: the modal box holds that event
        // until it is closed, and the timer goes on firing in the box's own event loop. Call it
        // only when a question will come, since the timer runs until it has found a box and would
        // otherwise answer a later one. The text pointer must stay valid until then.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, confirm, tick, text] {
            auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the click, so that no second tick can act on the same box.
            // deleteLater is needed because the timer owns the lambda that is running now;
            // deleting it at once would destroy that lambda under its own feet.
            poll->stop();
            poll->deleteLater();
            if (text) {
                // The message is recognised as the word-wrapped label that is not empty; other
                // labels of the box are passed over. If several match, the last one wins.
                for (QLabel *label : box->findChildren<QLabel *>()) {
                    if (label->wordWrap() && !label->text().isEmpty())
                        *text = label->text();
                }
            }
            // The box is set before the click, because the click closes the question and its state
            // is read for the answer. Questions without a check box skip this.
            if (QCheckBox *check = box->findChild<QCheckBox *>())
                check->setChecked(tick);
            box->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        poll->start();
    }

    // Sends the press straight to the slot, so it needs neither keyboard focus nor a visible
    // window. No release follows.
    static void key(ZRActionCanvasLabel *slot, int code, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(slot, &press);
    }

    static void click(ZRActionCanvasLabel *slot, Qt::MouseButton button)
    {
        const QPointF at(5, 5);
        // Qt's convention for the buttons argument is the state after the event: the button is
        // held after the press and no longer held after the release.
        QMouseEvent press(QEvent::MouseButtonPress, at, slot->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(slot, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, slot->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &release);
    }

    // Builds an action with one state, which is where the image name lives. The Controller is
    // "Keypad", so the action fits key slots and is refused by knobs. An empty image name gives an
    // action without a picture.
    static ActionData withImage(const QString &uuid, const QString &image)
    {
        ActionData data = KeySlotFixture::action(uuid);
        data.States = QJsonArray{QJsonObject{{"Title", "t"}, {"Image", image}}};
        data.Controller = "Keypad";
        return data;
    }

    // Binds and stores an action on a slot, as a drop does.
    static void bindAndStore(ZRActionCanvasLabel *slot, ActionData data)
    {
        // data is a copy, so the new ActionID does not reach the caller's variable; tests that
        // need it read it back with slot->getActionData().
        if (data.ActionID.isEmpty())
            data.ActionID = ZRProfileManager::instance()->getTheUniqueActionID();
        slot->setActionData(data);
        // The slot's own data is stored, not the local copy, so that whatever setActionData filled
        // in goes into the manifest too. A failed QVERIFY returns from this helper alone: the
        // failure is recorded, but the calling test goes on.
        QVERIFY(ZRProfileManager::instance()->onInsertAction(slot->getActionData()));
    }

    // A custom image file in the profile's "Images" folder, filled with one colour.
    static QString writeCustomImage(const QColor &colour)
    {
        // The profile manager hands out the name, as it does for images of real actions. A single
        // colour lets a test read one pixel to tell which picture a copied or renamed file holds.
        // An empty result means that the file could not be written.
        const QString name = ZRProfileManager::instance()->getCustomImagesName("png");
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(imagesPath());
        if (!image.save(imagesPath() + "/" + name, "PNG"))
            return {};
        return name;
    }

    // The pad messages after the last clear of its records that match.
    QList<PadMessage> padMessages(const QString &tag) const
    {
        QList<PadMessage> list;
        for (const PadMessage &message : f.pad->messages()) {
            if (message.tag == tag && message.kind != PadMessage::Kind::Data)
                list.append(message);
        }
        return list;
    }

    // Waits up to 15 seconds for a message with this tag and key number. Clear the pad's records
    // before the action under test, or a message sent while the slot was being prepared may match.
    bool waitForPad(const QString &tag, int key)
    {
        return f.pad->waitForMessage(
            [&](const PadMessage &m) { return m.tag == tag && m.field("key") == key; }, 15000);
    }

private slots:
    void initTestCase()
    {
        // The language is set first because several tests compare the English text of questions
        // and messages word for word.
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
        QVERIFY(f.setUp());
        const QString model = QLatin1String(PluginServerFixture::Model);
        // The order matters: the profile is created, saved as the one for this model and made
        // current before the pad is opened, so that the pad already finds a current profile when
        // it connects.
        const ProfileData profile = ZRProfileManager::instance()->createProfile(model);
        QVERIFY(!profile.FolderName.isEmpty());
        Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);
        ZRProfileManager::instance()->setCurrentProfile(profile.FolderName, profile.FolderPath);
        QVERIFY(f.openPad());
    }

    void cleanupTestCase() { f.tearDown(); }

    void init()
    {
        // With the questions off, a drop over an action or a delete runs straight through. Left
        // on, a modal box would open with nobody to answer it and the test would hang. Tests about
        // the questions switch them on themselves.
        Utilities::setShowQueryReplaceActionDialogFlag(false);
        Utilities::setShowQueryDeleteActionDialogFlag(false);
        // Copied actions travel through the clipboard, so one left by an earlier test would make
        // havePasteData true and enable Paste in the menu tests.
        QGuiApplication::clipboard()->clear();
        f.pad->clearRecords();
    }

    // ---- Palette drops ----

    void paletteDropWritesDefaults_data()
    {
        // Each row gives a manifest entry and the Settings expected in the store. The hotkey row
        // carries {"x": 1}, which must be gone afterwards: built-in types with defaults of their
        // own replace the manifest's Settings, while the plugin and multi-action rows keep theirs.
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QJsonObject>("settings");
        const QJsonObject hotkey{{"KeyModifiers", 65536}, {"KeyCmd", false},   {"RKeyCmd", false},
                                 {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                                 {"RKeyOption", false},   {"KeyShift", false}, {"RKeyShift", false},
                                 {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", -1}};
        // Three identical blank hotkeys are expected, each with -1 for its three key codes.
        QTest::newRow("hotkey") << QJsonObject{{"UUID", "com.vostrel.corvalinth.system.hotkey"},
                                               {"Settings", QJsonObject{{"x", 1}}}}
                                << QJsonObject{{"Coalesce", true},
                                               {"Hotkeys", QJsonArray{hotkey, hotkey, hotkey}}};
        QTest::newRow("website") << QJsonObject{{"UUID", "com.vostrel.corvalinth.system.website"}}
                                 << QJsonObject{{"openInBrowser", true}, {"path", ""}};
        QTest::newRow("sound")
            << QJsonObject{{"UUID", "com.vostrel.corvalinth.soundboard.playaudio"}}
            << QJsonObject{{"actionType", 0}, {"outputType", ""}, {"path", ""}, {"volume", 50}};
        QTest::newRow("password")
            << QJsonObject{{"UUID", "com.vostrel.corvalinth.hardware.system.password"}}
            << QJsonObject{{"isSendingEnter", false}};
        QTest::newRow("plugin keeps its manifest settings")
            << QJsonObject{{"UUID", "com.tests.edit.plugin"}, {"Settings", QJsonObject{{"a", 2}}}}
            << QJsonObject{{"a", 2}};
        QTest::newRow("multi-action starts empty")
            << QJsonObject{{"UUID", kMultiActionRoutineUUID}, {"Settings", QJsonObject{{"m", 1}}}}
            << QJsonObject{{"m", 1}};
    }

    // A palette action lands with a new ActionID and the Settings of its
    // type, stored at the slot's position.
    void paletteDropWritesDefaults()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QJsonObject, settings);
        Slot slot = KeySlotFixture::slotOnKey(8); // column 2, row 1
        const auto mime = paletteDrag(entry);
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        // storedAction takes the column, then the row. Keys count from 1 along rows of five, so
        // key 8 is column (8 - 1) % 5 = 2 and row (8 - 1) / 5 = 1.
        const QJsonObject stored = KeySlotFixture::storedAction(2, 1);
        QCOMPARE(stored.value("UUID").toString(), entry.value("UUID").toString());
        QCOMPARE(stored.value("Settings").toObject(), settings);
        // 36 characters is the length of a UUID written with hyphens and without braces.
        QCOMPARE(stored.value("ActionID").toString().size(), 36);
        QVERIFY(stored.value("Actions").toArray().isEmpty());
        QVERIFY(slot->isOnClickStyles());
        // Frees the position for the next data row, which uses the same key. Without this each
        // later row would be dropped over an action instead of on an empty key.
        ZRProfileManager::instance()->onRemoveAction(2, 1);
    }

    // Old state key names become the current ones on a palette drop.
    void paletteDropRenamesOldStateKeys()
    {
        Slot slot = KeySlotFixture::slotOnKey(3);
        // The first state gives the size as text and the second as a number; both must be stored
        // as numbers, "12" as 12 and 14 as 14. The two states use different keys, so each state
        // has to be converted by itself.
        const QJsonArray states{
            QJsonObject{{"FSize", "12"}, {"TitleShow", true}, {"FFamily", "Sans"}},
            QJsonObject{{"FSize", 14}, {"FUnderline", true}, {"FStyle", 3}},
        };
        const auto mime = paletteDrag({{"UUID", "com.tests.edit.plugin"}, {"States", states}});
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        const QJsonArray stored = KeySlotFixture::storedAction(2, 0).value("States").toArray();
        // QCOMPARE on whole objects also proves that the old names are gone, since a leftover
        // "FSize" beside "FontSize" would make the objects differ.
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).toObject(),
                 (QJsonObject{{"FontSize", 12}, {"ShowTitle", ""}, {"FontFamily", "Sans"}}));
        QCOMPARE(stored.at(1).toObject(),
                 (QJsonObject{{"FontSize", 14}, {"FontUnderline", true}, {"FontStyle", ""}}));
    }

    // The controller kinds an action declares decide where it may land.
    void paletteDragFollowsControllers_data()
    {
        QTest::addColumn<QJsonArray>("controllers");
        QTest::addColumn<QString>("slotKind");
        QTest::addColumn<bool>("taken");
        // An empty list counts as keys only: the same entry is taken by a "Keypad" slot and
        // refused by a "Knob" slot.
        QTest::newRow("none on a key") << QJsonArray{} << "Keypad" << true;
        QTest::newRow("none on a knob") << QJsonArray{} << "Knob" << false;
        QTest::newRow("knob on a knob") << QJsonArray{"Knob"} << "Knob" << true;
        QTest::newRow("knob on a key") << QJsonArray{"Knob"} << "Keypad" << false;
    }

    void paletteDragFollowsControllers()
    {
        QFETCH(QJsonArray, controllers);
        QFETCH(QString, slotKind);
        QFETCH(bool, taken);
        Slot slot = KeySlotFixture::slotOnKey(4, slotKind);
        const auto mime =
            paletteDrag({{"UUID", "com.tests.edit.plugin"}, {"Controllers", controllers}});
        // The enter event alone is sent, since the controller check already decides there. Nothing
        // is dropped, so no row leaves an action behind for the next one.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(slot.get(), &enter);
        QCOMPARE(enter.isAccepted(), taken);
    }

    // With the question on, Cancel keeps the action; confirming with the box
    // ticked replaces it and switches the question off.
    void replacingAsksFirst()
    {
        Slot slot = KeySlotFixture::slotOnKey(5);
        // Bound while the question is still off, then the flag is raised for the drops below. The
        // spy is created after the binding too, so it counts only signals of the drops.
        bindAndStore(slot.get(), withImage("com.tests.edit.old", QString()));
        const QString oldID = slot->getActionData().ActionID;
        Utilities::setShowQueryReplaceActionDialogFlag(true);
        QSignalSpy tips(slot.get(), &ZRActionCanvasLabel::sigShowSelectActionTipsWidget);
        const auto mime = paletteDrag({{"UUID", "com.tests.edit.new"}});

        QString text;
        // Cancel with the box ticked: the tick must be ignored, which the last check of this round
        // proves by finding the flag still on.
        answerNextQuestion(false, true, &text);
        // A cancelled replacement still reports the drop as accepted; what shows the refusal is
        // the unchanged ActionID and stored entry.
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        // Compared character by character, the full-width question mark included, so this literal
        // has to change together with the text in the box.
        QCOMPARE(text, QString("Confirm You Want Tto Replace The Current Operation？"));
        QCOMPARE(slot->getActionData().ActionID, oldID);
        QCOMPARE(KeySlotFixture::storedAction(4, 0).value("UUID").toString(),
                 QString("com.tests.edit.old"));
        QCOMPARE(tips.size(), 1);
        QVERIFY(Utilities::getShowQueryReplaceActionDialogFlag());

        // The same drop again, now confirmed with the box ticked. This time the new action is
        // stored and the flag goes off, so later drops would no longer ask.
        answerNextQuestion(true, true);
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        QCOMPARE(KeySlotFixture::storedAction(4, 0).value("UUID").toString(),
                 QString("com.tests.edit.new"));
        QVERIFY(!Utilities::getShowQueryReplaceActionDialogFlag());
    }

    // A folder action gets a sub-profile of its own; a folder action dropped
    // over it deletes the old sub-profile.
    void folderDropMakesAndReplacesSubProfile()
    {
        Slot slot = KeySlotFixture::slotOnKey(6);
        const auto mime = paletteDrag({{"UUID", FolderUUID}});
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        // The sub-profile's folder name is written into the stored Settings, so the manifest alone
        // is enough to find the folder again.
        const QString first = KeySlotFixture::storedAction(0, 1)
                                  .value("Settings")
                                  .toObject()
                                  .value("ProfileUUID")
                                  .toString();
        QVERIFY(first.endsWith(".sdProfile"));
        QVERIFY(QFileInfo(subProfilePath(first) + "/manifest.json").isFile());

        // The same palette entry is dropped a second time. init turned the question off, so it
        // replaces the first action at once, and the new action must get a folder name of its own
        // rather than take over the old one.
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        const QString second = KeySlotFixture::storedAction(0, 1)
                                   .value("Settings")
                                   .toObject()
                                   .value("ProfileUUID")
                                   .toString();
        QVERIFY(second != first);
        QVERIFY(QFileInfo(subProfilePath(second) + "/manifest.json").isFile());
        // Nothing else refers to the first folder once its action is replaced, so it has to go;
        // otherwise each replacement would leave a whole sub-profile on disk.
        QVERIFY(!QFileInfo::exists(subProfilePath(first)));
    }

    // ---- File drops ----

    void fileDropMakesOpenAction_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("asUrl");
        // The names cover what breaks when a path is turned into a URL and back: spaces, letters
        // outside ASCII, and "#" and "%", which have a meaning of their own in URLs.
        QTest::newRow("space, as URL") << "my notes.txt" << true;
        QTest::newRow("space, as text") << "my notes 2.txt" << false;
        QTest::newRow("non-ASCII") << "Grüße über €.md" << true;
        QTest::newRow("hash and percent") << "a#b%20c.txt" << false;
    }

    // A dropped document becomes an Open action of its path, titled with its
    // base name, with the built-in launch image.
    void fileDropMakesOpenAction()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, asUrl);
        const QString path = TestEnv::homePath() + "/drop folder/" + fileName;
        QVERIFY(TestEnv::writeFile(path, "x"));
        QMimeData mime;
        // Some sources offer a file as a URL list, others as plain text holding an encoded URL.
        // For "a#b%20c.txt" the text ends in "a%23b%2520c.txt"; decoding it once gives the name
        // back, while decoding it twice would give "a#b c.txt", a file that does not exist.
        if (asUrl)
            mime.setUrls({QUrl::fromLocalFile(path)});
        else
            mime.setText(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));

        Slot slot = KeySlotFixture::slotOnKey(7);
        QCOMPARE(dragAndDrop(slot.get(), &mime), qMakePair(true, true));
        const QJsonObject stored = KeySlotFixture::storedAction(1, 1);
        QCOMPARE(stored.value("UUID").toString(), QString("com.vostrel.corvalinth.system.open"));
        QCOMPARE(stored.value("Name").toString(), QString("Open"));
        QCOMPARE(stored.value("Settings").toObject().value("path").toString(), path);
        const QJsonObject state = stored.value("States").toArray().at(0).toObject();
        // baseName stops at the first dot, so "my notes.txt" gives the title "my notes" and
        // "a#b%20c.txt" gives "a#b%20c".
        QCOMPARE(state.value("Title").toString(), QFileInfo(path).baseName());
        QCOMPARE(state.value("Image").toString(), QString("Images/btn_launch"));
        QCOMPARE(state.value("FontSize").toInt(), 8);
    }

    // An executable brings its icon as a custom image (or the launch image
    // when the desktop has none for it); a missing file is refused.
    void fileDropOfProgramAndMissingFile()
    {
        const QString program = TestEnv::homePath() + "/bin dir/run me";
        QVERIFY(TestEnv::writeFile(program, "#!/bin/sh\n"));
        // The owner's execute permission is what sets this file apart from a plain document;
        // writeFile alone does not ask for it.
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(program)});
        Slot slot = KeySlotFixture::slotOnKey(9);
        QCOMPARE(dragAndDrop(slot.get(), &mime), qMakePair(true, true));
        const QString image = KeySlotFixture::storedAction(3, 1)
                                  .value("States")
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value("Image")
                                  .toString();
        // Which of the two comes out depends on the icons of the machine running the test, so both
        // are accepted. For a custom image the file must really exist.
        QVERIFY(image == "Images/btn_launch" || QFileInfo(imagesPath() + "/" + image).isFile());

        QMimeData missing;
        missing.setUrls({QUrl::fromLocalFile(TestEnv::homePath() + "/no such file")});
        // {false, false} shows that the missing file is already refused when the drag enters,
        // before any drop is sent.
        QCOMPARE(dragAndDrop(slot.get(), &missing), qMakePair(false, false));
    }

    // A file dropped over an action with a custom image removes that image.
    void fileDropOverActionRemovesItsImage()
    {
        Slot slot = KeySlotFixture::slotOnKey(10);
        const QString name = writeCustomImage(Qt::red);
        QVERIFY(!name.isEmpty());
        bindAndStore(slot.get(), withImage("com.tests.edit.old", name));
        const QString path = TestEnv::homePath() + "/doc.txt";
        QVERIFY(TestEnv::writeFile(path, "x"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QCOMPARE(dragAndDrop(slot.get(), &mime), qMakePair(true, true));
        // The picture belonged to the replaced action alone, so leaving it would fill the "Images"
        // folder with files that no action names.
        QVERIFY(!QFileInfo::exists(imagesPath() + "/" + name));
    }

    // ---- Slot drags ----

    // Moving to an empty key stores the new position, removes the old one
    // and blanks the old key; a second move back swaps nothing.
    void slotDragMovesToEmptyKey()
    {
        Slot from = KeySlotFixture::slotOnKey(11); // 0,2
        Slot to = KeySlotFixture::slotOnKey(12);   // 1,2
        bindAndStore(from.get(), withImage("com.tests.edit.moved", QString()));
        const QString id = from->getActionData().ActionID;
        // Cleared after the binding, so that the messages awaited below come from the move and not
        // from the preparation.
        f.pad->clearRecords();

        // The parent is the mime data's one link to the slot the drag started from; the text
        // merely marks it as a slot drag. Being a child of that slot, the object is also deleted
        // with it, which is why it is created with new and not freed here.
        auto *mime = new QMimeData;
        mime->setParent(from.get());
        mime->setText("zrActionCanvasLabel");
        QCOMPARE(dragAndDrop(to.get(), mime), qMakePair(true, true));
        // The ActionID travels with the action: a move keeps its identity, unlike a paste, which
        // hands out a new one.
        QCOMPARE(to->getActionData().ActionID, id);
        QVERIFY(!from->haveAction());
        QCOMPARE(KeySlotFixture::storedAction(1, 2).value("ActionID").toString(), id);
        QVERIFY(KeySlotFixture::storedAction(0, 2).isEmpty());
        // The old key 11 is blanked with "CLE", and the new key 12 gets its image with "BAT".
        QVERIFY(waitForPad("CLE", 11));
        QVERIFY(waitForPad("BAT", 12));
    }

    // Swapping two actions stores both, and both images go out followed by
    // a single refresh; images of the old per-position layout go with them.
    void slotDragSwapsActions()
    {
        Slot first = KeySlotFixture::slotOnKey(13);  // 2,2
        Slot second = KeySlotFixture::slotOnKey(14); // 3,2
        // Both positions get a file of the same name, "state0.png", in different colours. If the
        // swap looked the file up under the wrong position, the name would still fit but the
        // colour would be wrong.
        for (const QString position : {"2,2", "3,2"}) {
            QImage picture(20, 20, QImage::Format_RGB32);
            picture.fill(position == "2,2" ? Qt::red : Qt::blue);
            QDir().mkpath(profilePath() + "/" + position + "/CustomImages");
            QVERIFY(picture.save(profilePath() + "/" + position + "/CustomImages/state0.png"));
        }
        bindAndStore(first.get(), withImage("com.tests.edit.first", "state0.png"));
        bindAndStore(second.get(), withImage("com.tests.edit.second", "state0.png"));
        f.pad->clearRecords();

        auto *mime = new QMimeData;
        mime->setParent(first.get());
        mime->setText("zrActionCanvasLabel");
        QCOMPARE(dragAndDrop(second.get(), mime), qMakePair(true, true));
        QCOMPARE(KeySlotFixture::storedAction(3, 2).value("UUID").toString(),
                 QString("com.tests.edit.first"));
        QCOMPARE(KeySlotFixture::storedAction(2, 2).value("UUID").toString(),
                 QString("com.tests.edit.second"));

        // Each keeps its own picture under a new name; the old files are gone.
        const auto pictureOf = [this](int column, int row) {
            const QString image = KeySlotFixture::storedAction(column, row)
                                      .value("States")
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value("Image")
                                      .toString();
            return QImage(imagesPath() + "/" + image).pixelColor(1, 1);
        };
        QCOMPARE(pictureOf(3, 2), QColor(Qt::red));
        QCOMPARE(pictureOf(2, 2), QColor(Qt::blue));
        QVERIFY(!QFileInfo::exists(profilePath() + "/2,2/CustomImages/state0.png"));
        QVERIFY(!QFileInfo::exists(profilePath() + "/3,2/CustomImages/state0.png"));

        QVERIFY(f.pad->waitForMessage([](const PadMessage &m) { return m.tag == "STP"; }, 15000));
        // After the first "STP" a little more time is given, so that a second refresh, if one were
        // sent, would be recorded and counted below. Checking at once could miss it.
        QTest::qWait(100);
        QList<int> keys;
        int refreshes = 0;
        for (const PadMessage &message : f.pad->messages()) {
            // One image is recorded as several messages, a header and its data; counting the
            // headers alone gives one entry per image.
            if (message.tag == "BAT" && message.kind == PadMessage::Kind::Header)
                keys.append(message.field("key"));
            if (message.tag == "STP")
                ++refreshes;
        }
        // The order is part of the check: the slot dropped on, 14, is sent first, then the slot
        // the drag came from, 13.
        QCOMPARE(keys, (QList<int>{14, 13}));
        QCOMPARE(refreshes, 1);
    }

    // A slot's action is refused by a slot of another controller kind.
    void slotDragRefusedAcrossKinds()
    {
        Slot key = KeySlotFixture::slotOnKey(15);
        Slot knob = KeySlotFixture::slotOnKey(16, "Knob");
        bindAndStore(key.get(), withImage("com.tests.edit.key", QString()));
        auto *mime = new QMimeData;
        mime->setParent(key.get());
        mime->setText("zrActionCanvasLabel");
        // The action's Controller is "Keypad", so the knob already refuses it on entering and
        // neither slot changes.
        QCOMPARE(dragAndDrop(knob.get(), mime), qMakePair(false, false));
        QVERIFY(!knob->haveAction());
    }

    // ---- Copy and paste ----

    // Ctrl+C, Ctrl+V: the copy gets a new ActionID, new item identifiers and
    // its own copy of the custom image; the first key keeps its file.
    void copyPasteGivesNewIdentity()
    {
        Slot source = KeySlotFixture::slotOnKey(1); // 0,0
        Slot target = KeySlotFixture::slotOnKey(2); // 1,0
        Slot knob = KeySlotFixture::slotOnKey(17, "Knob");
        const QString name = writeCustomImage(Qt::green);
        ActionData multi = withImage(kMultiActionRoutineUUID, name);
        // The items get fixed identifiers, so the test can tell afterwards that neither was
        // carried over into the copy.
        multi.Actions =
            QJsonArray{QJsonObject{{"UUID", "com.tests.edit.item"}, {"ActionID", "item-one"}},
                       QJsonObject{{"UUID", "com.tests.edit.item"}, {"ActionID", "item-two"}}};
        multi.Settings = QJsonObject{{"k", "v"}};
        bindAndStore(source.get(), multi);

        // Paste data depends on the clipboard and on the slot: nothing is there before the copy,
        // then the key slot can paste while the knob still cannot, as the copied action is for a
        // "Keypad".
        QVERIFY(!target->havePasteData());
        key(source.get(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(target->havePasteData());
        QVERIFY(!knob->havePasteData());
        key(target.get(), Qt::Key_V, Qt::ControlModifier);

        const QJsonObject original = KeySlotFixture::storedAction(0, 0);
        const QJsonObject pasted = KeySlotFixture::storedAction(1, 0);
        QCOMPARE(pasted.value("UUID").toString(), QString(kMultiActionRoutineUUID));
        QCOMPARE(pasted.value("Settings").toObject(), multi.Settings);
        QVERIFY(pasted.value("ActionID").toString() != original.value("ActionID").toString());
        QCOMPARE(pasted.value("ActionID").toString().size(), 36);
        const QJsonArray items = pasted.value("Actions").toArray();
        QCOMPARE(items.size(), 2);
        // A set drops duplicates, so size 2 proves that the two pasted items differ from each
        // other as well as from the originals.
        QSet<QString> ids;
        for (const QJsonValue &item : items)
            ids.insert(item.toObject().value("ActionID").toString());
        QCOMPARE(ids.size(), 2);
        QVERIFY(!ids.contains("item-one") && !ids.contains("item-two"));

        const QString pastedImage =
            pasted.value("States").toArray().at(0).toObject().value("Image").toString();
        // A shared file name would let deleting one action take away the other's picture, so the
        // copy must have a file of its own with the same content, and the original must still
        // exist.
        QVERIFY(pastedImage != name);
        QCOMPARE(QImage(imagesPath() + "/" + pastedImage).pixelColor(1, 1), QColor(Qt::green));
        QVERIFY(QFileInfo(imagesPath() + "/" + name).isFile());
    }

    // A folder action pasted elsewhere gets a copy of its sub-profile; once
    // the source folder is gone, the paste fails with a message and the
    // clipboard is emptied.
    void folderPasteCopiesSubProfile()
    {
        Slot source = KeySlotFixture::slotOnKey(3);
        Slot target = KeySlotFixture::slotOnKey(4);
        const auto mime = paletteDrag({{"UUID", FolderUUID}});
        QCOMPARE(dragAndDrop(source.get(), mime.get()), qMakePair(true, true));
        const QString folder = source->getActionData().Settings.value("ProfileUUID").toString();
        key(source.get(), Qt::Key_C, Qt::ControlModifier);
        key(target.get(), Qt::Key_V, Qt::ControlModifier);
        const QString copy = target->getActionData().Settings.value("ProfileUUID").toString();
        // The two actions must not share a sub-profile: deleting one of them removes its folder,
        // as the next step does, and would empty the other.
        QVERIFY(!copy.isEmpty() && copy != folder);
        QVERIFY(QFileInfo(subProfilePath(copy) + "/manifest.json").isFile());
        QVERIFY(QFileInfo(subProfilePath(folder) + "/manifest.json").isFile());

        // Deleting the source removes its folder; the paste then fails.
        source->deleteAction();
        QVERIFY(!QFileInfo::exists(subProfilePath(folder)));
        Slot third = KeySlotFixture::slotOnKey(5);
        QString text;
        // The paste fails with a message box, so the answer has to be waiting before the key
        // press. Confirming just closes it.
        answerNextQuestion(true, false, &text);
        key(third.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text, QString("Paste Faild，Because The Action Has Been Deleted！"));
        QVERIFY(!third->haveAction());
        // The failed paste clears the clipboard, so a slot stops offering an action whose folder
        // can no longer be copied.
        QVERIFY(!third->havePasteData());
    }

    // A paste over an action removes what belonged to that action alone: its
    // folder sub-profile and its custom image.
    void pasteOverActionRemovesItsFolderAndImage()
    {
        Slot source = KeySlotFixture::slotOnKey(11);
        Slot target = KeySlotFixture::slotOnKey(12);
        bindAndStore(source.get(), withImage("com.tests.edit.copied", QString()));
        // The entry brings one state with an empty Image, which setImage then fills. The target
        // thus owns both a sub-profile and a custom image that the paste has to clean up.
        const auto mime =
            paletteDrag({{"UUID", FolderUUID}, {"States", QJsonArray{QJsonObject{{"Image", ""}}}}});
        QCOMPARE(dragAndDrop(target.get(), mime.get()), qMakePair(true, true));
        const QString name = writeCustomImage(Qt::cyan);
        target->setImage(name);
        const QString folder = target->getActionData().Settings.value("ProfileUUID").toString();
        QVERIFY(QFileInfo::exists(subProfilePath(folder)));

        // Calls copy and paste directly; the way through Ctrl+C and Ctrl+V is tested in
        // copyPasteGivesNewIdentity.
        source->myCopy();
        QVERIFY(target->havePasteData());
        target->myPaste();
        QCOMPARE(KeySlotFixture::storedAction(1, 2).value("UUID").toString(),
                 QString("com.tests.edit.copied"));
        QVERIFY(!QFileInfo::exists(subProfilePath(folder)));
        QVERIFY(!QFileInfo::exists(imagesPath() + "/" + name));
    }

    // On the one model that allows folders only on its main profile, a folder
    // action dropped elsewhere is refused with a message.
    void folderDropRefusedOutsideMainProfileOfK17()
    {
        // The model is a saved setting that outlives this test. It is put back before the checks
        // because a failing QCOMPARE returns at once and would leave the later tests running on
        // the wrong model.
        const QString model = Utilities::getCurrentDevice();
        Utilities::saveCurrentDevice("Corvalinth[K17]");
        Slot slot = KeySlotFixture::slotOnKey(13);
        QString text;
        answerNextQuestion(true, false, &text);
        const auto mime = paletteDrag({{"UUID", FolderUUID}});
        const QPair<bool, bool> result = dragAndDrop(slot.get(), mime.get());
        Utilities::saveCurrentDevice(model);
        // The drag is taken and only the drop is refused, so the user gets the message on letting
        // go rather than a drag that silently finds no target.
        QCOMPARE(result, qMakePair(true, false));
        QCOMPARE(text, QString("Unable To Add Folder Action At Current Location！"));
        QVERIFY(!slot->haveAction());
    }

    // ---- Delete ----

    // Delete on a selected key removes the entry, its custom image and its
    // folder, blanks the key and shows the add-action tips; Cancel in the
    // question keeps everything.
    void deleteRemovesEverything()
    {
        Slot slot = KeySlotFixture::slotOnKey(6); // 0,1
        const auto mime =
            paletteDrag({{"UUID", FolderUUID}, {"States", QJsonArray{QJsonObject{{"Image", ""}}}}});
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        const QString name = writeCustomImage(Qt::yellow);
        slot->setImage(name);
        // getImage takes the index of a state; the entry has one, at index 0.
        QCOMPARE(slot->getImage(0), name);
        const QString folder = slot->getActionData().Settings.value("ProfileUUID").toString();
        QVERIFY(QFileInfo::exists(subProfilePath(folder)));
        f.pad->clearRecords();

        Utilities::setShowQueryDeleteActionDialogFlag(true);
        QString text;
        answerNextQuestion(false, false, &text);
        // Delete and Backspace both start a deletion: this round uses Delete and cancels, the next
        // uses Backspace and confirms.
        key(slot.get(), Qt::Key_Delete);
        QCOMPARE(text, QString("Are You Sure You Want To Delete This Action？"));
        QVERIFY(slot->haveAction());

        // Created after the cancelled round, so the single signal counted below belongs to the
        // confirmed delete.
        QSignalSpy tips(slot.get(), &ZRActionCanvasLabel::sigShowAddActionTipsWidget);
        answerNextQuestion(true);
        key(slot.get(), Qt::Key_Backspace);
        QVERIFY(!slot->haveAction());
        QVERIFY(KeySlotFixture::storedAction(0, 1).isEmpty());
        QVERIFY(!QFileInfo::exists(imagesPath() + "/" + name));
        QVERIFY(!QFileInfo::exists(subProfilePath(folder)));
        QCOMPARE(tips.size(), 1);
        QVERIFY(waitForPad("CLE", 6));
    }

    // A program killed while a folder key's big folder is being deleted
    // never leaves the key naming a folder that is gone or half gone: the
    // key is unbound in the manifest first, and the folder leaves its name in
    // one step for one the next start sweeps. The delete runs in a child
    // process of this test (childDeletesBigFolder), killed midway.
    void deleteKilledMidwayLeavesNoBoundFolder()
    {
        // Enough files for the delete to take a while, so that the kill can land inside it. The
        // number also goes to the child, which has to create just as many.
        constexpr int kFiles = 20000;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable makes the child's test function do its work. Without it that function skips
        // itself, as it does in a normal run of all tests.
        env.insert("CORVALINTH_DELETE_CHILD", QString::number(kFiles));
        child.setProcessEnvironment(env);
        // Given a function name as its argument, Qt Test runs just that function, with the usual
        // set-up and clean-up around it.
        child.start(QCoreApplication::applicationFilePath(), {"childDeletesBigFolder"});
        QVERIFY(child.waitForStarted(30000));
        QStringList ready;
        // The child's output also holds Qt Test's own lines, so those not starting with "READY"
        // are skipped. A child that has ended counts as done as well, so a failed start is noticed
        // by the size check below instead of after two minutes.
        const auto readyLine = [&child, &ready] {
            while (child.canReadLine()) {
                const QStringList words = QString::fromUtf8(child.readLine()).trimmed().split(' ');
                if (words.value(0) == QLatin1String("READY"))
                    ready = words;
            }
            return !ready.isEmpty() || child.state() == QProcess::NotRunning;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readyLine(), 120000);
        // Three words: "READY", the main profile's path and the folder name. The line is split at
        // spaces, so the path must not contain one.
        QCOMPARE(ready.size(), 3);
        const QString mainPath = ready.at(1);
        const QString folder = ready.at(2);
        const QString subProfiles = mainPath + "/profiles";
        // The child's temporary home stays behind its kill: removed here.
        const QString childHome = mainPath.left(mainPath.indexOf("/.local/share/"));
        // Must come before the guard below: if the path had another shape, childHome could be some
        // other folder, and the guard would remove it with everything in it.
        QVERIFY(childHome.startsWith(QDir::tempPath() + "/corvalinth-test-"));
        const auto removeHome = qScopeGuard([&childHome] { QDir(childHome).removeRecursively(); });
        // Files left of the folder, under whatever name it has.
        const auto filesLeft = [&subProfiles] {
            qsizetype count = 0;
            // Hidden folders are included because the folder gets a name starting with a dot when
            // its delete begins; without them the count would drop to nothing at that moment.
            for (const QString &entry :
                 QDir(subProfiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
                count += QDir(subProfiles + '/' + entry + "/Images").count();
            return count;
        };
        QVERIFY(filesLeft() >= kFiles);

        // The child deletes at the lowest priority, so that on a busy machine
        // too the kill lands while it is at work rather than after it.
        QCOMPARE(::setpriority(PRIO_PROCESS, id_t(child.processId()), 19), 0);
        child.write("go\n");
        QVERIFY(child.waitForBytesWritten(30000));
        QElapsedTimer clock;
        clock.start();
        // Counts again without a pause, so that the kill follows soon after the number first falls
        // below 20000. After 120 seconds the loop gives up, and the check after the kill reports
        // it.
        while (filesLeft() >= kFiles && clock.elapsed() < 120000) {
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        const qsizetype left = filesLeft();
        // Both limits matter: with 0 left the delete was over before the kill, and with 20000 or
        // more it had hardly begun. In either case the checks below would prove nothing.
        QVERIFY2(left > 0 && left < kFiles, "the kill did not come in the middle of the delete");

        // The key is no longer bound; the folder's own name is gone, and what
        // is left has a name the next start sweeps.
        const QJsonObject actions =
            QJsonDocument::fromJson(TestEnv::readFile(mainPath + "/manifest.json"))
                .object()
                .value("Actions")
                .toObject();
        // The manifest names actions by "column,row", so "0,1" is key 6, the one the child used.
        QVERIFY2(!actions.contains("0,1"), qPrintable(folder));
        QVERIFY(!QFileInfo::exists(subProfiles + '/' + folder));
        // Whatever remains must have a name that starts with a dot and ends in ".building", so
        // that half a folder can be told from a real sub-profile.
        for (const QString &entry :
             QDir(subProfiles).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            QVERIFY2(entry.startsWith('.') && entry.endsWith(".building"), qPrintable(entry));
    }

    // The child of deleteKilledMidwayLeavesNoBoundFolder: a folder key whose
    // folder holds many files, deleted once the parent says so.
    void childDeletesBigFolder()
    {
        // An unset variable reads as 0, which leads to the skip in a normal run.
        const int files = qEnvironmentVariableIntValue("CORVALINTH_DELETE_CHILD");
        if (files <= 0)
            QSKIP("run by deleteKilledMidwayLeavesNoBoundFolder");
        Slot slot = KeySlotFixture::slotOnKey(6); // 0,1
        const auto mime = paletteDrag({{"UUID", FolderUUID}});
        QCOMPARE(dragAndDrop(slot.get(), mime.get()), qMakePair(true, true));
        const QString folder = slot->getActionData().Settings.value("ProfileUUID").toString();
        const QString images = subProfilePath(folder) + "/Images";
        QVERIFY(QDir().mkpath(images));
        for (int i = 0; i < files; ++i) {
            QFile file(images + QStringLiteral("/%1.png").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1);
        }
        std::printf("READY %s %s\n", qPrintable(ZRProfileManager::getCurrentMainZRProfilePath()),
                    qPrintable(folder));
        // stdout is a pipe here and therefore buffered; without the flush the line would stay in
        // the child while the parent waits for it.
        std::fflush(stdout);
        char line[16] = {};
        // Blocks until the parent has counted the files and lowered the priority. If the pipe is
        // closed instead, fgets returns null, the check fails and nothing is deleted.
        QVERIFY(std::fgets(line, sizeof line, stdin));
        slot->deleteAction();
        std::printf("DONE\n");
        std::fflush(stdout);
    }

    // An image name that leaves the "Images" folder is neither copied nor deleted.
    void imageNameOutsideImagesIsLeftAlone()
    {
        const QString outside = profilePath() + "/secret.png";
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(outside));
        Slot slot = KeySlotFixture::slotOnKey(7);
        // Seen from "Images", "../secret.png" is the file just written in the profile folder, so
        // the name does lead to an existing file.
        bindAndStore(slot.get(), withImage("com.tests.edit.odd", "../secret.png"));
        slot->myCopy();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // The copied action carries the bytes of its custom image in this property. Empty means
        // that the file outside the folder was not read.
        QVERIFY(copied->property("zrActionCustomImage").toByteArray().isEmpty());
        slot->deleteAction();
        QVERIFY(QFileInfo(outside).isFile());
    }

    // Deleting a key whose property-inspector page is open closes that
    // page's connection normally.
    void deleteClosesInspectorSocket()
    {
        PluginClientProcess inspector;
        // The UUID ties three parts together: the client registers with it, the slot keeps it as
        // its inspector context, and the delete uses that context to find the connection to close.
        const QString uuid = PluginServerFixture::issueInspectorUUID();
        QVERIFY(f.registerClient(inspector, uuid, "registerPropertyInspector"));
        Slot slot = KeySlotFixture::slotOnKey(8);
        bindAndStore(slot.get(), withImage("com.tests.edit.inspected", QString()));
        slot->setPropertyInspectorContext(uuid);
        slot->deleteAction();
        QVERIFY(slot->getPropertyInspectorContext().isEmpty());
        QVERIFY(inspector.waitForFrame(
            [](const QJsonObject &status) {
                // 1000 is the WebSocket code for a normal closure, so a connection that was merely
                // lost would not match.
                return status.value("client").toString() == "disconnected" &&
                       status.value("closeCode").toInt() == 1000;
            },
            15000));
        inspector.stop();
    }

    // ---- Menu and double clicks ----

    void menuEntries_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<QStringList>("entries");
        // Paste is grey in both rows because init empties the clipboard. An empty key has no
        // separator and no Delete.
        QTest::newRow("empty key")
            << false << QStringList{"-Copy        Ctrl+C", "-Paste        Ctrl+V"};
        QTest::newRow("key with action")
            << true << QStringList{"Copy        Ctrl+C", "-Paste        Ctrl+V", "|", "Delete"};
    }

    // A right click shows the menu: enabled entries as actions, disabled ones
    // ("-") as grey labels, and Delete only below a separator ("|").
    void menuEntries()
    {
        QFETCH(bool, withAction);
        QFETCH(QStringList, entries);
        Slot slot = KeySlotFixture::slotOnKey(9);
        if (withAction)
            bindAndStore(slot.get(), withImage("com.tests.edit.menu", QString()));
        QStringList seen;
        auto *poll = new QTimer;
        poll->setInterval(10);
        // The menu blocks the right click below until it is closed, so the timer reads it from the
        // menu's own event loop. seen may be captured by reference because the click does not
        // return before that.
        connect(poll, &QTimer::timeout, poll, [poll, &seen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll->stop();
            poll->deleteLater();
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    seen.append("|");
                else if (auto *widget = qobject_cast<QWidgetAction *>(action))
                    seen.append("-" + qobject_cast<QLabel *>(widget->defaultWidget())->text());
                else
                    seen.append(action->text());
            }
            // Without this the menu would stay open and the click would not return.
            menu->close();
        });
        poll->start();
        click(slot.get(), Qt::RightButton);
        QCOMPARE(seen, entries);
        QVERIFY(slot->isOnClickStyles());
    }

    // A double click on a next-page action emits sigNextPage.
    void doubleClickSignals()
    {
        Slot slot = KeySlotFixture::slotOnKey(10);
        bindAndStore(slot.get(), withImage("com.vostrel.corvalinth.page.next", QString()));
        QSignalSpy next(slot.get(), &ZRActionCanvasLabel::sigNextPage);
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(slot.get(), &press);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(slot.get(), &twice);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(slot.get(), &release);
        // Exactly one signal for the whole sequence: neither the first press nor the release may
        // turn a page of its own.
        QCOMPARE(next.size(), 1);
    }
};

// The Q_OBJECT class is defined in a source file and not in a header, so moc's output has to be
// included after it.
CORVALINTH_TEST_MAIN(TestKeySlotEdit)
#include "tst_keyslotedit.moc"
