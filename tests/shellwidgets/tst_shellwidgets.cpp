#include "testmain.h"

#include "shellwidgets/zrcontrollerbutton.h"
#include "shellwidgets/zrcontrollerselectioninterface.h"
#include "shellwidgets/zrdebugger.h"
#include "shellwidgets/zrsearchbox.h"
#include "shellwidgets/zrsearchwidget.h"
#include "shellwidgets/zrsystemtrayicon.h"
#include "shellwidgets/zrtoolbarwidget.h"
#include "widgets/custommessagebox.h"
#include "widgets/zrspinbox.h"
#include "widgets/zrtextedit.h"

#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QClipboard>
#include <QLabel>

#include <functional>

namespace {

// Closes the next modal message box and counts it.
class BoxCloser : public QObject
{
public:
    int shown = 0;
    BoxCloser()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<CustomMessageBox *>(QApplication::activeModalWidget())) {
                ++shown;
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class ProbeTextEdit : public ZRTextEdit
{
public:
    using ZRTextEdit::canInsertFromMimeData;
    using ZRTextEdit::insertFromMimeData;
};

QStringList argsOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.value(0).toString();
    return out;
}

} // namespace

// The main window's small parts and the inspector's small input widgets.
class TestShellWidgets : public QObject
{
    Q_OBJECT

private slots:
    void controllerTabs()
    {
        ZRControllerSelectionInterface tabs;
        QSignalSpy changed(&tabs, &ZRControllerSelectionInterface::sigControllerChanged);
        QCOMPARE(tabs.getCurrentController(), QStringLiteral("Keypad"));

        tabs.setCurrentController(QStringLiteral("Knob"));
        tabs.setCurrentController(QStringLiteral("Knob"));
        tabs.setCurrentController(QStringLiteral("Touch"));
        QCOMPARE(argsOf(changed), QStringList({"Knob", "Knob"}));
        const auto *knob = tabs.findChild<ZRControllerButton *>(QStringLiteral("Knob"));
        const auto *keypad = tabs.findChild<ZRControllerButton *>(QStringLiteral("Keypad"));
        QVERIFY(knob->isOnClickStyles());
        QVERIFY(!keypad->isOnClickStyles());
        QVERIFY(!keypad->styleSheet().isEmpty());

        changed.clear();
        tabs.findChild<ZRControllerButton *>(QStringLiteral("SecondaryScreen"))->click();
        tabs.findChild<ZRControllerButton *>(QStringLiteral("Information"))->click();
        tabs.findChild<ZRControllerButton *>(QStringLiteral("Information"))->click();
        QCOMPARE(argsOf(changed), QStringList({"SecondaryScreen", "Information"}));
        QCOMPARE(tabs.getCurrentController(), QStringLiteral("Information"));

        tabs.setKnobControllerHidden(true);
        QVERIFY(tabs.isKnobControllerHidden());
        tabs.setCurrentController(QStringLiteral("Knob")); // hidden tabs can still be chosen
        QCOMPARE(tabs.getCurrentController(), QStringLiteral("Knob"));
        tabs.setKnobControllerHidden(false);
        QVERIFY(!tabs.isKnobControllerHidden());
    }

    void controllerButtonLabels()
    {
        ZRControllerButton button;
        button.setDisplayText(QString());
        button.setDisplayIcon(QStringLiteral("/no/such/icon.png"));
        for (QLabel *label : button.findChildren<QLabel *>())
            QVERIFY(label->isHidden());
        button.setDisplayText(QStringLiteral("Key"));
        QCOMPARE(button.displayText(), QStringLiteral("Key"));
    }

    void tabsPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("visible"); // K I S N
        QTest::addColumn<QString>("selected");
        QTest::newRow("K18") << "Corvalinth[K18]"
                             << "0010"
                             << "SecondaryScreen";
        QTest::newRow("BENO") << "BENO"
                              << "1000"
                              << "Keypad";
        QTest::newRow("VXK620") << "VXK620"
                                << "1000"
                                << "Keypad";
        QTest::newRow("K15S") << "Corvalinth[K15S]"
                              << "1100"
                              << "Keypad";
        QTest::newRow("K15M") << "Corvalinth[K15M]"
                              << "1001"
                              << "Keypad";
    }
    void tabsPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, visible);
        QFETCH(QString, selected);
        ZRSearchWidget search;
        QSignalSpy changed(&search, &ZRSearchWidget::sigControllerChanged);
        search.onCurrentDeviceChanged(model);
        auto *tabs = search.findChild<ZRControllerSelectionInterface *>();
        QString shown;
        shown += tabs->isKeypadControllerHidden() ? '0' : '1';
        shown += tabs->isInformationControllerHidden() ? '0' : '1';
        shown += tabs->isSecondaryScreenControllerHidden() ? '0' : '1';
        shown += tabs->isKnobControllerHidden() ? '0' : '1';
        QCOMPARE(shown, visible);
        QCOMPARE(argsOf(changed), QStringList{selected});
        QCOMPARE(search.getCurrentController(), selected);

        changed.clear();
        search.onCurrentDeviceChanged(QStringLiteral("NoSuchModel"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(search.getCurrentController(), selected);
    }

    void searchBoxSignals()
    {
        ZRSearchWidget search;
        auto *box = search.findChild<ZRSearchBox *>();
        auto *clear = box->findChild<QPushButton *>(QStringLiteral("clearButton"));
        QSignalSpy content(&search, &ZRSearchWidget::sigSearchContentChanged);
        QSignalSpy cancelled(&search, &ZRSearchWidget::sigCancelSearch);
        QTest::keyClicks(box, QStringLiteral("ob"));
        QCOMPARE(argsOf(content), QStringList({"o", "ob"}));
        QVERIFY(!clear->isHidden());
        clear->click();
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(clear->isHidden());
        search.clearSearchInput(); // already empty: the palette is told anyway
        QCOMPARE(cancelled.count(), 2);
    }

    void hexField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("errors");
        QTest::newRow("pairs") << "01a"
                               << "01 a" << 0;
        QTest::newRow("longer") << "010aF"
                                << "01 0a F" << 0;
        QTest::newRow("g refused") << "0g"
                                   << "0" << 1;
        QTest::newRow("blank refused") << "0 "
                                       << "0" << 1;
    }
    void hexField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, errors);
        ZRTextEdit edit;
        BoxCloser closer;
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.toPlainText(), text);
        QTRY_COMPARE(closer.shown, errors);
    }

    void hexFieldKeysAndPaste()
    {
        ProbeTextEdit edit;
        BoxCloser closer;
        QTest::keyClick(&edit, Qt::Key_Return);
        QTRY_COMPARE(closer.shown, 1);
        QCOMPARE(edit.toPlainText(), QString());

        QApplication::clipboard()->setText(QStringLiteral("zz"));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.toPlainText(), QString());

        // A drop or a menu paste goes through the same rule.
        QMimeData bad;
        bad.setText(QStringLiteral("12 xy"));
        QVERIFY(!edit.canInsertFromMimeData(&bad));
        edit.insertFromMimeData(&bad);
        QTRY_COMPARE(closer.shown, 2);
        QCOMPARE(edit.toPlainText(), QString());
        QMimeData good;
        good.setText(QStringLiteral("12 ab"));
        edit.insertFromMimeData(&good);
        QCOMPARE(edit.toPlainText(), QStringLiteral("12 ab"));
    }

    void spinBoxDeselects()
    {
        ZRSpinBox spin;
        spin.setValue(42);
        auto *line = spin.findChild<QLineEdit *>();
        spin.enableDeselect(true);
        line->selectAll();
        QVERIFY(!line->hasSelectedText());
        spin.enableDeselect(false);
        line->selectAll();
        QVERIFY(line->hasSelectedText());
        QCOMPARE(spin.contextMenuPolicy(), Qt::NoContextMenu);
    }

    void debuggerRecordsOnlyWhileShown()
    {
        ZRDebugger debugger;
        debugger.onPrintLog(QStringLiteral("hidden line"));
        debugger.show();
        QVERIFY(QTest::qWaitForWindowExposed(&debugger) || !debugger.isPaused());
        debugger.onPrintLog(QStringLiteral("shown line"));
        debugger.close();
        QVERIFY(debugger.isPaused());
        debugger.onPrintLog(QStringLiteral("closed line"));
        const QString text = debugger.textView()->toPlainText();
        QVERIFY(!text.contains(QLatin1String("hidden line")));
        QVERIFY(!text.contains(QLatin1String("closed line")));
        QVERIFY(QRegularExpression(
                    QStringLiteral(
                        "^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} shown line$"))
                    .match(text)
                    .hasMatch());
    }

    void forumAddresses_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("tail");
        QTest::newRow("zh") << 0 << "/index.php";
        QTest::newRow("en") << 1 << "/?lang=en";
        QTest::newRow("pt") << 2 << "/?lang=pt";
        QTest::newRow("es gets English") << 3 << "/?lang=en";
        QTest::newRow("it gets English") << 4 << "/?lang=en";
        QTest::newRow("de") << 5 << "/?lang=de";
        QTest::newRow("ja") << 7 << "/?lang=ja";
        QTest::newRow("outside the table") << 12 << "/?lang=en";
    }
    void forumAddresses()
    {
        QFETCH(int, language);
        QFETCH(QString, tail);
        QVERIFY(ZRToolbarWidget::forumAddress(language).endsWith(tail));
    }

    void toolbarAndTray()
    {
        ZRToolbarWidget toolbar;
        QSignalSpy store(&toolbar, &ZRToolbarWidget::sigShowCorvalinthStoreInterface);
        QSignalSpy setting(&toolbar, &ZRToolbarWidget::sigShowCorvalinthSettingInterface);
        toolbar.findChild<QPushButton *>(QStringLiteral("Store"))->click();
        toolbar.findChild<QPushButton *>(QStringLiteral("Tutorials"))->click();
        toolbar.findChild<QPushButton *>(QStringLiteral("Setting"))->click();
        QCOMPARE(argsOf(store), QStringList({"discover", "tutorials"}));
        QCOMPARE(setting.count(), 1);
        QCOMPARE(toolbar.height(), 50);

        ZRSystemTrayIcon tray;
        QSignalSpy show(&tray, &ZRSystemTrayIcon::sigShowCorvalinth);
        QSignalSpy exit(&tray, &ZRSystemTrayIcon::sigExitCorvalinth);
        const QList<QAction *> actions = tray.contextMenu()->actions();
        QCOMPARE(actions.size(), 3);
        QVERIFY(actions.at(1)->isSeparator());
        actions.at(0)->trigger();
        actions.at(2)->trigger();
        QCOMPARE(show.count(), 1);
        QCOMPARE(exit.count(), 1);
    }
};

CORVALINTH_TEST_MAIN(TestShellWidgets)
#include "tst_shellwidgets.moc"
