#include "testmain.h"

#include "corvalinth/corvalinth.h"
#include "doubles/fakepad.h"
#include "doubles/fakepadbackend.h"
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
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <memory>

// The main window in this process on the fake pad and the recording platform:
// a multi-action is built in the editor (three items from the palette, two
// recorded hotkeys and a delay) and a press of its pad key runs the items in
// order, as the platform's calls show.
class TestMultiActionWindow : public QObject
{
    Q_OBJECT

    RecordingPlatform m_platform;
    std::unique_ptr<FakePadBackend> m_world;
    std::shared_ptr<FakePad> m_pad;
    std::unique_ptr<Corvalinth> m_window;

    ZRMultiActionListWidget *list() const { return m_window->multiActionEditor()->listWidget(); }

    void dropFromPalette(const QString &uuid)
    {
        QMimeData mime;
        mime.setObjectName("zrAction");
        mime.setProperty("zrActionData", QJsonObject{{"UUID", uuid}, {"Name", uuid}});
        mime.setProperty("zrPluginDirPath", "/plugins");
        mime.setProperty("zrPluginName", "builtin.sdPlugin");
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
        auto *capture = m_window->propertyInspector()->findChild<ListenHotKeyInputButton *>(
            "hotkeyInputButton");
        QVERIFY(capture);
        capture->click();
        for (const auto &[type, code] : strokes) {
            QVERIFY(m_platform.injectKeyEvent(type, code));
            QCoreApplication::processEvents();
        }
    }

    QStringList postedKeys() const
    {
        QStringList keys;
        for (const auto &call : m_platform.calls()) {
            if (call.name == QLatin1String("postKey"))
                keys << QStringLiteral("%1%2")
                            .arg(call.args["down"].toBool() ? "d" : "u")
                            .arg(call.args["code"].toInt());
        }
        return keys;
    }

private slots:
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString("en");
        Platform::setInstance(&m_platform);
        // The built-in plugins of the source tree, whatever the build laid out.
        ResourcesFolder::setPathForTesting(qEnvironmentVariable("CORVALINTH_SOURCE_DIR") +
                                           "/bundle");
        SystemSessionObserver::setFactoryForTesting(
            [](QObject *parent) { return new FakeSessionObserver(parent); });
        m_world = std::make_unique<FakePadBackend>();
        m_world->install();
        Utilities::saveCurrentDevice("Q3");
        m_pad = m_world->plug("Q3");
        m_window = std::make_unique<Corvalinth>();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->getUsbManager()->isHidDeviceOpen(), 10000);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        SystemSessionObserver::setFactoryForTesting({});
        FakePadBackend::uninstall();
        m_world.reset();
        Platform::setInstance(nullptr);
        ResourcesFolder::setPathForTesting(QString());
    }

    void builtInTheEditorRunsFromThePad()
    {
        ZRActionCanvasWidget *canvas = m_window->keyCanvas();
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
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        emit slot->doubleClickedMultiAction();
        ZRMultiActionConfigWidget *editor = m_window->multiActionEditor();
        QVERIFY(!editor->isHidden());
        QVERIFY(canvas->isHidden());
        QVERIFY(m_window->propertyInspector()->multiActionMode);

        dropFromPalette("com.vostrel.corvalinth.system.hotkey");
        record({{Platform::HookListener::FlagsChanged, 55}, {Platform::HookListener::KeyDown, 0}});
        dropFromPalette("com.vostrel.corvalinth.multiactions.delay");
        auto *delay = m_window->propertyInspector()->findChild<QLineEdit *>("delayEdit");
        delay->selectAll();
        QTest::keyClicks(delay, "30");
        dropFromPalette("com.vostrel.corvalinth.system.hotkey");
        record({{Platform::HookListener::KeyDown, 1}});

        const QJsonArray items = slot->getMultiActionData();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(1).toObject().value("Settings").toObject().value("delay").toInt(), 30);
        editor->returnButton()->click();
        QVERIFY(editor->isHidden());
        QVERIFY(!canvas->isHidden());
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), -1);

        m_platform.clearCalls();
        // This model reports presses only (a second press stops a running multi-action).
        m_pad->pressKey(1);
        const QStringList expected{"d55", "d0", "u0", "u55", "d1", "u1"};
        QTRY_COMPARE_WITH_TIMEOUT(postedKeys(), expected, 10000);
    }
};

CORVALINTH_TEST_MAIN(TestMultiActionWindow)
#include "tst_multiactionwindow.moc"
