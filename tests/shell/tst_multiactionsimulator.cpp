/*
 * Drives one path through two processes: a press command makes the simulator report a key, the
 * window receives it over the socket and runs the items bound to that key, and the keys posted
 * through the platform end up in a journal file that the test reads back. Setup fixes the order:
 * the simulator starts first, then its socket path goes into the environment, and only then is the
 * window created. The single test builds on its own steps, since the items put together in the
 * editor are the ones played back and later reopened.
 */
#include "mainwindowenvironment.h"
#include "testmain.h"
#include "../usbseam/padsimulatorprocess.h"

#include "corvalinth/corvalinth.h"
#include "doubles/fakesessionobserver.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "language/languageutilities.h"
#include "platform/recordingplatform.h"
#include "usbmanager/usbmanager.h"
#include "utilities/resourcesfolder.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zrmultiaction/zrmultiactionlistwidget.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zrmultiactiondelaysconfigwidget.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>

// The main window in this process, on the recording platform with its
// journal file and on the pad simulator run as a separate process: a
// multi-action is built in the editor (three items from the palette, two
// recorded hotkeys, a gap and a delay) and a key typed into the simulator
// runs the items in order, as the journal shows.
class TestMultiActionSimulator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_journal;
    RecordingPlatform m_platform;
    PadSimulatorProcess m_pad;
    // Declared after the platform and the pad, so it is destroyed before them even if the cleanup
    // slot has not reset it.
    std::unique_ptr<Corvalinth> m_window;

    ZRMultiActionListWidget *list() const { return m_window->multiActionEditor()->listWidget(); }

    void dropFromPalette(const QString &uuid)
    {
        // The drag payload travels as the object name and dynamic properties, not as MIME formats.
        // Both events only point to this object, which works because sendEvent delivers them
        // before the function returns.
        QMimeData mime;
        mime.setObjectName("zrAction");
        mime.setProperty("zrActionData", QJsonObject{{"UUID", uuid}, {"Name", uuid}});
        mime.setProperty("zrPluginDirPath", "/plugins");
        mime.setProperty("zrPluginName", "builtin.sdPlugin");
        // Aims 10 pixels below the last row, so each drop adds to the end: y is 10 for an empty
        // list and 2 * RowHeight + 10 when two items are there. The point is in viewport
        // coordinates and is mapped because the events go to the list itself.
        const QPoint below(20, list()->count() * ZRMultiActionListWidget::RowHeight + 10);
        const QPoint onList = list()->viewport()->mapTo(list(), below);
        QDragEnterEvent enter(onList, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onList, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &drop);
        QVERIFY(drop.isAccepted());
    }

    void record(const QList<std::pair<Platform::HookListener::KeyEvent, quint16>> &strokes)
    {
        // Looks in the inspector for the button of the item being edited, so the hotkey item must
        // have been dropped just before.
        auto *capture = m_window->propertyInspector()->findChild<ListenHotKeyInputButton *>(
            "hotkeyInputButton");
        QVERIFY(capture);
        capture->click();
        for (const auto &[type, code] : strokes) {
            QVERIFY(m_platform.injectKeyEvent(type, code));
            // Lets queued work from one stroke finish before the next is injected, which keeps the
            // strokes in order.
            QCoreApplication::processEvents();
        }
    }

    // The keys posted, as the journal shows them ("d55" down, "u55" up), with
    // the time of each line.
    QList<std::pair<QString, qint64>> journalKeys() const
    {
        QList<std::pair<QString, qint64>> keys;
        QFile file(m_journal);
        // A journal that cannot be opened reads as no keys posted, so callers can poll before the
        // file exists.
        if (!file.open(QIODevice::ReadOnly))
            return keys;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            // Also skips the empty piece after the last newline and a line that is not yet
            // complete: neither parses, so "call" is an empty string.
            if (call.value("call").toString() != QLatin1String("postKey"))
                continue;
            const QJsonObject args = call.value("args").toObject();
            keys.append({QStringLiteral("%1%2")
                             .arg(args.value("down").toBool() ? "d" : "u")
                             .arg(args.value("code").toInt()),
                         qint64(call.value("ms").toDouble())});
        }
        return keys;
    }

    // Reads the file again on every call, so a retrying comparison sees lines added in the
    // meantime.
    QStringList journalKeyNames() const
    {
        QStringList names;
        for (const auto &[name, ms] : journalKeys())
            names << name;
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_journal = m_folder.filePath("journal.jsonl");
        qputenv("CORVALINTH_PLATFORM_JOURNAL", m_journal.toUtf8());
        QVERIFY(m_pad.start({"--model", "Q3"}));
        qputenv("CORVALINTH_PAD_SOCKET", m_pad.socketPath().toUtf8());
        MainWindowEnvironment::prepare(&m_platform);
        // The same model as the simulator was started with and as the test uses to find its key.
        Utilities::saveCurrentDevice("Q3");
        m_window = std::make_unique<Corvalinth>();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->getUsbManager()->isHidDeviceOpen(), 30000);
        // The check above covers the window's side of the connection, this one the simulator's.
        QVERIFY(m_pad.waitForLine("Application opened the pad.", 30000));
    }

    void cleanupTestCase()
    {
        // The window goes first, while the platform, the simulator and the session observer
        // factory it was created with are still in place.
        m_window.reset();
        SystemSessionObserver::setFactoryForTesting({});
        m_pad.kill();
        Platform::setInstance(nullptr);
        ResourcesFolder::setPathForTesting(QString());
        qunsetenv("CORVALINTH_PAD_SOCKET");
        qunsetenv("CORVALINTH_PLATFORM_JOURNAL");
    }

    void builtInTheEditorRunsFromThePad()
    {
        ZRActionCanvasWidget *canvas = m_window->keyCanvas();
        // Pad key 1 as a canvas location; "press 1" below must hit this same key.
        const int location = ZRActionCanvasWidget::mapToSoftwareLocation("Q3", 1);
        ZRActionCanvasLabel *slot = nullptr;
        for (ZRActionCanvasLabel *candidate : canvas->getCurrentDisplayActionCanvasLabel()) {
            if (candidate->getLocation() == location)
                slot = candidate;
        }
        QVERIFY(slot);
        ActionData multi;
        multi.UUID = QLatin1String(kMultiActionRoutineUUID);
        multi.Name = "Routine";
        multi.States = QJsonArray{QJsonObject{{"Title", ""}}};
        slot->setActionData(multi);
        // Emits the slot's own signals in place of a click and a double click: first the inspector
        // shows the key, then the editor opens.
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        emit slot->doubleClickedMultiAction();
        ZRMultiActionConfigWidget *editor = m_window->multiActionEditor();
        QVERIFY(!editor->isHidden());
        QVERIFY(canvas->isHidden());
        QVERIFY(m_window->propertyInspector()->multiActionMode);

        dropFromPalette("com.vostrel.corvalinth.system.hotkey");
        record({{Platform::HookListener::FlagsChanged, 55}, {Platform::HookListener::KeyDown, 0}});
        // The gap after the first item, typed into its delay field and committed.
        auto *gap = m_window->propertyInspector()->multiActionDelaysWidget()->findChild<QSpinBox *>(
            "gapField");
        QVERIFY(gap && gap->isVisibleTo(m_window->propertyInspector()));
        gap->setFocus();
        // Selecting the old value makes the typed digits replace it rather than extend it.
        gap->selectAll();
        QTest::keyClicks(gap, "250");
        QTest::keyClick(gap, Qt::Key_Return);
        dropFromPalette("com.vostrel.corvalinth.multiactions.delay");
        auto *delay = m_window->propertyInspector()->findChild<QLineEdit *>("delayEdit");
        delay->selectAll();
        QTest::keyClicks(delay, "300");
        dropFromPalette("com.vostrel.corvalinth.system.hotkey");
        record({{Platform::HookListener::KeyDown, 1}});

        const QJsonArray items = slot->getMultiActionData();
        QCOMPARE(items.size(), 3);
        // The typed gap is stored as Delay2, while Delay1 stays at 1.
        QCOMPARE(items.at(0).toObject().value("MultiActionDelays").toObject(),
                 (QJsonObject{{"Delay1", 1}, {"Delay2", 250}}));
        QCOMPARE(items.at(1).toObject().value("Settings").toObject().value("delay").toInt(), 300);
        editor->returnButton()->click();
        QVERIFY(editor->isHidden());
        QVERIFY(!canvas->isHidden());
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), -1);

        // Recording must not post keys itself; the comparison below takes in the whole journal, so
        // an earlier entry would break it.
        QVERIFY(journalKeys().isEmpty());
        // This model reports presses only (a second press stops a running multi-action).
        m_pad.command("press 1");
        QVERIFY(m_pad.waitForLine("-> key 1, event 1", 10000));
        // The first hotkey goes down as 55, 0 and comes up in reverse; the second is key 1 alone.
        const QStringList expected{"d55", "d0", "u0", "u55", "d1", "u1"};
        QTRY_COMPARE_WITH_TIMEOUT(journalKeyNames(), expected, 10000);
        // The gap of the first item and the delay item lie between the two combinations.
        const QList<std::pair<QString, qint64>> keys = journalKeys();
        // From "u55" (index 3) to "d1" (index 4). The gap of 250 ms and the delay of 300 ms make
        // 550, and the limit of 540 leaves 10 ms for timer rounding. There is no upper limit, so a
        // slow machine does not fail here.
        const qint64 between = keys.at(4).second - keys.at(3).second;
        QVERIFY2(between >= 540, qPrintable(QString::number(between)));

        // A switch to another scene while the editor is open lets the key go:
        // the canvas comes back and the editor holds nothing.
        emit slot->doubleClickedMultiAction();
        QVERIFY(!editor->isHidden());
        QCOMPARE(editor->listWidget()->count(), 3);
        const ProfileData other = ZRProfileManager::instance()->createProfile("Q3");
        m_window->onProfileChanged(
            ProfileInformation(other.FolderName, other.FolderPath, "Q3", "Other", QString()), true);
        QVERIFY(editor->isHidden());
        QVERIFY(!canvas->isHidden());
        QCOMPARE(editor->listWidget()->count(), 0);
        // The bound key belongs to the scene being left, so the list must drop its pointer as well
        // as its rows.
        QCOMPARE(editor->listWidget()->boundKey(), nullptr);
        QVERIFY(!m_window->propertyInspector()->multiActionMode);
    }
};

CORVALINTH_TEST_MAIN(TestMultiActionSimulator)
#include "tst_multiactionsimulator.moc"
