#include "mainwindowenvironment.h"
#include "fakepadmainwindow.h"
#include "testmain.h"

#include "corvalinth/corvalinth.h"
#include "doubles/fakepad.h"
#include "doubles/fakesessionobserver.h"
#include "formwidgets/listenhotkeyinputbutton.h"
#include "language/languageutilities.h"
#include "platform/recordingplatform.h"
#include "usbmanager/usbmanager.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zrmultiaction/zrmultiactionlistwidget.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTextEdit>
#include <QMimeData>
#include <QPushButton>

#include <memory>
#include <tuple>

// The main window in this process on the fake pad and the recording platform:
// a key clicked in the canvas is edited in the property inspector (its address
// and title reach the pad as one new key image per change and "manifest.json"
// on disk, and a new window reads them back). The multi-action editor's run
// from the pad simulator is tst_multiactionsimulator.
class TestMultiActionWindow : public QObject
{
    Q_OBJECT

    RecordingPlatform m_platform;
    FakePadMainWindow m_app;

    // The key images the pad received since the last clear, once the device
    // link has handed over everything queued.
    int keyImagesSent() const
    {
        std::ignore = QTest::qWaitFor(
            [this] { return m_app.window->getUsbManager()->pendingItemCount() == 0; }, 15000);
        QTest::qWait(50);
        int count = 0;
        for (const PadMessage &message : m_app.pad->messages())
            count += message.kind == PadMessage::Kind::Header && message.tag == "BAT" ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        MainWindowEnvironment::prepare(&m_platform);
        m_app.open();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), 10000);
    }

    void cleanupTestCase()
    {
        m_app.close();
        MainWindowEnvironment::restore();
    }

    // What a user does with a key: click it, type the address and a title.
    void keyEditedInTheInspectorIsSentAndKept()
    {
        ZRActionCanvasLabel *slot =
            m_app.putAction(2, "com.vostrel.corvalinth.system.website", "Website", 2);
        QVERIFY(slot);
        ZRPropertyInspectorWidget *inspector = m_app.window->propertyInspector();
        inspector->showSelectActionTipsWidget();

        QTest::mouseClick(slot, Qt::LeftButton);
        auto *address = inspector->findChild<QLineEdit *>("websiteUrlEdit");
        auto *title = inspector->findChild<QTextEdit *>("titleEdit");
        QVERIFY(address && title);
        QVERIFY(address->isVisibleTo(inspector) && title->isEnabled());

        // What the binding and the click send on later turns has gone out.
        for (int sent = -1; sent != keyImagesSent();) {
            sent = keyImagesSent();
            QTest::qWait(300);
        }
        m_app.pad->clearRecords();
        QTest::keyClicks(address, "https://example.org/a");
        QTest::keyClick(address, Qt::Key_Return); // the address is taken once finished
        QCOMPARE(keyImagesSent(), 0);             // the address does not change the picture
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, "Go");
        QCOMPARE(keyImagesSent(), 2); // one per typed letter

        const QJsonObject stored = FakePadMainWindow::storedAction(slot);
        QCOMPARE(stored.value("Settings").toObject().value("path").toString(),
                 QString("https://example.org/a"));
        const QJsonArray states = stored.value("States").toArray();
        QCOMPARE(states.size(), 2);
        for (const QJsonValue &state : states)
            QCOMPARE(state.toObject().value("Title").toString(), QString("Go"));

        // A new window (as after a restart) shows the key as it was left.
        m_app.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.window = std::make_unique<Corvalinth>();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.window->getUsbManager()->isHidDeviceOpen(), 10000);
        slot = m_app.slotOfPadKey(2);
        QVERIFY(slot);
        QCOMPARE(slot->getWebActionUrl(), QString("https://example.org/a"));
        QCOMPARE(slot->getTitle(0), QString("Go"));
        QCOMPARE(slot->getTitle(1), QString("Go"));
        QTest::mouseClick(slot, Qt::LeftButton);
        QCOMPARE(
            m_app.window->propertyInspector()->findChild<QLineEdit *>("websiteUrlEdit")->text(),
            QString("https://example.org/a"));
        QCOMPARE(
            m_app.window->propertyInspector()->findChild<QTextEdit *>("titleEdit")->toPlainText(),
            QString("Go"));
    }

    // The multi-action editor is not made with the window: the first opened
    // multi-action makes it in the canvas's place, wired to go back to the
    // canvas, and later openings use the same editor. (No test before this
    // one opens a multi-action.)
    void multiActionEditorMadeWhenFirstOpened()
    {
        QVERIFY(!m_app.window->findChild<ZRMultiActionConfigWidget *>());
        ZRActionCanvasLabel *slot =
            m_app.putAction(3, "com.vostrel.corvalinth.multiactions.routine", "Multi-action");
        QVERIFY(slot);
        ZRActionCanvasWidget *canvas = m_app.window->keyCanvas();
        m_app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.window.get()));
        QTRY_VERIFY(canvas->isVisible());
        const QPoint canvasPlace = canvas->geometry().topLeft();

        emit slot->doubleClickedMultiAction();
        const QList<ZRMultiActionConfigWidget *> made =
            m_app.window->findChildren<ZRMultiActionConfigWidget *>();
        QCOMPARE(made.size(), 1);
        ZRMultiActionConfigWidget *editor = made.first();
        QCOMPARE(m_app.window->multiActionEditor(), editor);
        QCOMPARE(editor->parentWidget(), canvas->parentWidget());
        QTRY_VERIFY(editor->isVisible());
        QVERIFY(canvas->isHidden());
        QTRY_COMPARE(editor->geometry().topLeft(), canvasPlace);

        emit editor->sigMultiActionConfigCompleted();
        QVERIFY(editor->isHidden());
        QVERIFY(!canvas->isHidden());

        emit slot->doubleClickedMultiAction();
        QCOMPARE(m_app.window->findChildren<ZRMultiActionConfigWidget *>().size(), 1);
        QVERIFY(!editor->isHidden());
        emit editor->sigMultiActionConfigCompleted();
    }
};

CORVALINTH_TEST_MAIN(TestMultiActionWindow)
#include "tst_multiactionwindow.moc"
