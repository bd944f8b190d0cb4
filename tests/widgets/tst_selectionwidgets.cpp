/*
 * Checks that a button with a pop-up menu keeps its entry list, its menu and its current item
 * consistent, and covers a radio button with a separate label, an item delegate and a thread. The
 * current item consists of a text and an index, and many checks rest on these two not being
 * derived from the entry list after a change. Opening the menu blocks until it is closed, so a
 * timer armed beforehand inspects the open menu and then chooses from it or closes it.
 */
#include "testmain.h"

#include "widgets/customstyleitemdelegate.h"
#include "widgets/customthread.h"
#include "widgets/zrbaseselectbutton.h"
#include "widgets/zrradiobutton.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>

#include <functional>

namespace {

// Returns the menu in the form getItems uses, with an empty string for a separator, so that the
// two lists can be compared directly.
QStringList entriesOf(const ZRBaseSelectButton &button)
{
    QStringList texts;
    for (QAction *action : button.menu()->actions())
        texts << (action->isSeparator() ? QString() : action->text());
    return texts;
}

// Adds the entries in order; an empty text adds a separator.
void addEntries(ZRBaseSelectButton &button, const QStringList &items)
{
    // Adds one entry at a time because setItems drops repeated texts, while some rows need a list
    // such as A, B, A.
    for (const QString &item : items) {
        if (item.isEmpty())
            button.addSeparatorItem();
        else
            button.addItem(item);
    }
}

// Runs job on the button's menu once it is open.
void whenMenuIsOpen(ZRBaseSelectButton &button, std::function<void(QMenu *)> job)
{
    // The menu pointer is fetched before the opening, so the button has to show that same menu
    // object for the job to run.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QMenu *menu = button.menu();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, menu, job] {
        if (!menu->isVisible())
            return;
        // Stopped first so that events processed by the job cannot start it a second time.
        poll->stop();
        poll->deleteLater();
        job(menu);
    });
    poll->start();
}

// Picks the entry with the text, or closes the menu without a choice.
void choose(QMenu *menu, const QString &text)
{
    // Separators are skipped so that an empty text cannot match one. A text that is not found ends
    // in Escape, so the menu is closed in that case too and the blocked call can return.
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QTest::keyClick(menu, Qt::Key_Escape);
}

} // namespace

class TestSelectionWidgets : public QObject
{
    Q_OBJECT

private slots:
    void itemsAndMenuStayInStep()
    {
        ZRBaseSelectButton button;
        // Repeats are dropped and the first occurrence keeps its place: A, B, A, C, B becomes A,
        // B, C.
        button.setItems({"A", "B", "A", "C", "B"});
        QCOMPARE(button.getItems(), (QStringList{"A", "B", "C"}));
        QCOMPARE(entriesOf(button), button.getItems());

        button.clearItems();
        button.addItem("A");
        button.addSeparatorItem();
        button.addItem("B");
        // A separator takes up a position of its own, so B is at index 2. Index 3 is one past the
        // end and, like -1, gives an empty string.
        QCOMPARE(button.getItems(), (QStringList{"A", "", "B"}));
        QCOMPARE(entriesOf(button), button.getItems());
        QVERIFY(button.menu()->actions().at(1)->isSeparator());
        QCOMPARE(button.getItem(2), QStringLiteral("B"));
        QCOMPARE(button.getItem(3), QString());
        QCOMPARE(button.getItem(-1), QString());
    }

    // Inserting works at 0 to count - 1; every index tried outside that range, negative ones
    // included, appends. Removing takes out the first exact match and changes nothing when there
    // is none. The index column is read only for inserts; the remove rows just fill it with 0.
    void insertAndRemove_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("insert at the front") << QStringList{"A", "B"} << "insert" << 0 << "X"
                                             << QStringList{"X", "A", "B"};
        QTest::newRow("insert in the middle") << QStringList{"A", "B"} << "insert" << 1 << "M"
                                              << QStringList{"A", "M", "B"};
        QTest::newRow("insert past the end appends") << QStringList{"A", "B"} << "insert" << 5 << "Y"
                                                     << QStringList{"A", "B", "Y"};
        QTest::newRow("insert at count appends") << QStringList{"A", "B"} << "insert" << 2 << "Y"
                                                 << QStringList{"A", "B", "Y"};
        QTest::newRow("negative index appends") << QStringList{"A", "B"} << "insert" << -1 << "Z"
                                                << QStringList{"A", "B", "Z"};
        QTest::newRow("remove the first of equal texts") << QStringList{"A", "B", "A"} << "remove" << 0 << "A"
                                                         << QStringList{"B", "A"};
        QTest::newRow("remove is case-sensitive") << QStringList{"A", "B"} << "remove" << 0 << "a"
                                                  << QStringList{"A", "B"};
        QTest::newRow("remove after a separator") << QStringList{"A", "", "B", "C"} << "remove" << 0 << "B"
                                                  << QStringList{"A", "", "C"};
        // clang-format on
    }

    void insertAndRemove()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, operation);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);

        ZRBaseSelectButton button;
        addEntries(button, items);
        button.setDefaultItem(1);
        // Saved before the change because the index no longer leads to it afterwards: inserting X
        // before A, B puts A at index 1, yet the current text must stay B and the index 1.
        const QString shown = button.getDefaultItem();

        if (operation == QLatin1String("insert"))
            button.insertItem(index, text);
        else
            button.removeItem(text);
        QCOMPARE(button.getItems(), expected);
        QCOMPARE(entriesOf(button), expected);
        // Neither moves the current item.
        QCOMPARE(button.getDefaultItemIndex(), 1);
        QCOMPARE(button.getDefaultItem(), shown);
    }

    void currentItem()
    {
        ZRBaseSelectButton button;
        button.setItems({"A", "B", "C"});
        button.setDefaultItem(QStringLiteral("B"));
        QCOMPARE(button.getDefaultItem(), QStringLiteral("B"));
        QCOMPARE(button.getDefaultItemIndex(), 1);

        // Three entries allow 0 to 2. The values 3, 7 and -1 must be ignored, not clamped to the
        // nearest entry.
        for (int outside : {7, 3, -1}) {
            button.setDefaultItem(outside);
            QCOMPARE(button.getDefaultItemIndex(), 1);
        }
        // An unknown text and one in the wrong case must both leave the current item alone.
        button.setDefaultItem(QStringLiteral("Z"));
        button.setDefaultItem(QStringLiteral("b"));
        QCOMPARE(button.getDefaultItem(), QStringLiteral("B"));
        QCOMPARE(button.getDefaultItemIndex(), 1);

        // Preset to a value that is no valid index, so that the miss below can show that the
        // output argument is left untouched.
        int found = -5;
        QVERIFY(button.existItem(QStringLiteral("C"), found));
        QCOMPARE(found, 2);
        found = -5;
        QVERIFY(!button.existItem(QStringLiteral("c"), found));
        QCOMPARE(found, -5);

        // setItems keeps the current item and the map.
        button.setItemIndexUUID({{0, "uuid-a"}});
        // The new list has no B and holds Y at index 1, yet the current text stays B: replacing
        // the entries does not read the current item again.
        button.setItems({"X", "Y"});
        QCOMPARE(button.getDefaultItemIndex(), 1);
        QCOMPARE(button.getDefaultItem(), QStringLiteral("B"));
        QCOMPARE(button.getItemIndexUUID().value(0), QStringLiteral("uuid-a"));

        button.clearItems();
        QCOMPARE(button.getDefaultItem(), QString());
        QVERIFY(button.getItems().isEmpty());
        QVERIFY(button.menu()->actions().isEmpty());
        // After clearing, the index is 0, whereas a button that never had one set reports -1, as
        // the rows for the menu test show.
        QCOMPARE(button.getDefaultItemIndex(), 0);
    }

    void choosingFromTheMenu_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("current"); // -1: none set, only the text below
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("choice"); // empty: closed without a choice
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("indexAfter");
        // Every index that sigIndexChanged delivers, in order. It stays empty when the current
        // entry is chosen again or the menu is closed without a choice.
        QTest::addColumn<QList<int>>("signalled");

        const QStringList ab{"A", "B"};
        QTest::newRow("other entry chosen") << ab << 1 << "B" << "B" << "A" << "A" << 0 << QList<int>{0};
        QTest::newRow("current entry chosen again") << ab << 1 << "B" << "B" << "B" << "B" << 1 << QList<int>{};
        QTest::newRow("closed without a choice") << ab << 0 << "A" << "A" << "" << "A" << 0 << QList<int>{};
        // With no index set, the mark is found through the button's text: B is marked although the
        // index is still -1 afterwards. An empty text falls back on the first entry, and an
        // unknown one leaves the menu without a mark.
        QTest::newRow("no index: mark follows the text")
            << ab << -1 << "B" << "B" << "" << "B" << -1 << QList<int>{};
        QTest::newRow("no index, empty text: first entry")
            << ab << -1 << "" << "A" << "B" << "B" << 1 << QList<int>{1};
        QTest::newRow("no index, unknown text: no mark")
            << ab << -1 << "Q" << "" << "" << "Q" << -1 << QList<int>{};
        QTest::newRow("separator counts as a position")
            << QStringList{"A", "", "C"} << 0 << "A" << "A" << "C" << "C" << 2 << QList<int>{2};
        // clang-format on
    }

    void choosingFromTheMenu()
    {
        QFETCH(QStringList, items);
        QFETCH(int, current);
        QFETCH(QString, buttonText);
        QFETCH(QString, checked);
        QFETCH(QString, choice);
        QFETCH(QString, textAfter);
        QFETCH(int, indexAfter);
        QFETCH(QList<int>, signalled);

        ZRBaseSelectButton button;
        addEntries(button, items);
        // A negative value leaves the index unset and gives the button only a text, which
        // getDefaultItem must then return just as it does for a chosen item.
        if (current >= 0)
            button.setDefaultItem(current);
        else
            button.setText(buttonText);
        QCOMPARE(button.getDefaultItem(), buttonText);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        // A mark left from an earlier opening must go.
        if (!button.menu()->actions().isEmpty()) {
            // Marks the last entry by hand. In a row that expects A to be marked, an icon left on
            // B would make the collected list A, B and fail the comparison.
            QAction *stale = button.menu()->actions().last();
            stale->setIcon(QIcon(QStringLiteral(":/images/selected.png")));
            button.menu()->setDefaultAction(stale);
        }

        QSignalSpy changed(&button, &ZRBaseSelectButton::sigIndexChanged);
        QStringList marked;
        whenMenuIsOpen(button, [&](QMenu *menu) {
            // The marks are collected before the choice is made, while the menu is still as it was
            // opened.
            for (QAction *action : menu->actions()) {
                if (!action->icon().isNull())
                    marked << action->text();
            }
            choose(menu, choice);
        });
        button.showMenu();

        // An empty column means that no entry is marked, not that an entry with an empty text is.
        QCOMPARE(marked, checked.isEmpty() ? QStringList() : QStringList{checked});
        QCOMPARE(button.getDefaultItem(), textAfter);
        QCOMPARE(button.getDefaultItemIndex(), indexAfter);
        QList<int> emitted;
        for (const QList<QVariant> &arguments : changed)
            emitted << arguments.first().toInt();
        // Compares the whole list, so a signal sent twice fails just like one with the wrong
        // index.
        QCOMPARE(emitted, signalled);
    }

    void mouseOpensTheMenuOnlyWithTheLeftButton()
    {
        ZRBaseSelectButton button;
        button.setItems({"A", "B"});
        button.setDefaultItem(0);
        button.resize(120, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QPushButton::clicked);

        int opened = 0;
        QTimer watch;
        // Closing the menu in the tick that sees it counts each opening once and lets the blocked
        // click return.
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (button.menu()->isVisible()) {
                ++opened;
                button.menu()->close();
            }
        });
        watch.start(10);

        QTest::mouseClick(&button, Qt::RightButton);
        QTest::mouseClick(&button, Qt::MiddleButton);
        // Leaves time for about ten ticks, so that a menu opened with a delay would still be
        // counted.
        QTest::qWait(100);
        QCOMPARE(opened, 0);

        QTest::mouseClick(&button, Qt::LeftButton);
        // Needs no wait, because the click returns only after the menu has been closed.
        QCOMPARE(opened, 1);
        // Opening the menu replaces the ordinary click, so the clicked signal must not be sent.
        QCOMPARE(clicked.size(), 0);

        // An empty chooser opens nothing.
        button.clearItems();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(opened, 1);
    }

    // In the first row the button's 400 pixels set the lower limit, in the second the text does,
    // as it needs more than the button's 80.
    void menuIsWideEnough_data()
    {
        // clang-format off
        QTest::addColumn<int>("buttonWidth");
        QTest::addColumn<QString>("longest");
        QTest::newRow("button wider than the texts") << 400 << "B";
        QTest::newRow("long text wider than the button") << 80 << "A considerably longer entry text";
        // clang-format on
    }

    void menuIsWideEnough()
    {
        QFETCH(int, buttonWidth);
        QFETCH(QString, longest);

        ZRBaseSelectButton button;
        button.setItems({"A", longest, "C"});
        button.resize(buttonWidth, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        int menuWidth = 0;
        QPoint menuTopLeft;
        whenMenuIsOpen(button, [&](QMenu *menu) {
            // Size and position are taken while the menu is open, then checked once showMenu has
            // returned.
            menuWidth = menu->width();
            menuTopLeft = menu->geometry().topLeft();
            menu->close();
        });
        button.showMenu();
        // Measured with the menu's own font, which may differ from the button's. The menu has to
        // leave 64 pixels beyond the text.
        const int textWidth = QFontMetrics(button.menu()->font()).horizontalAdvance(longest) + 64;
        QVERIFY2(menuWidth >= buttonWidth, qPrintable(QString::number(menuWidth)));
        QVERIFY2(menuWidth >= textWidth, qPrintable(QString::number(menuWidth)));
        // The point (0, height) lies directly below the button's lower left corner, so the menu
        // must adjoin the button without a gap or overlap.
        QCOMPARE(menuTopLeft, button.mapToGlobal(QPoint(0, button.height())));
    }

    void radioButtonTogglesOnItsText()
    {
        QWidget window;
        auto *radio = new ZRRadioButton(&window);
        radio->setText(
            QStringLiteral("A label long enough to reach far to the right of the indicator"));
        radio->setGeometry(0, 0, 360, 48);
        window.resize(360, 48);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(radio->text(), radio->textLabel()->text());
        QVERIFY(radio->textLabel()->wordWrap());
        // An invalid hint gives a layout no preferred size; here the geometry set above decides
        // the size.
        QVERIFY(!radio->sizeHint().isValid());

        // A click far along the text lands on the label and reaches the button.
        QLabel *label = radio->textLabel();
        const QPoint farRight(label->width() - 4, label->height() / 2);
        QTest::mouseClick(label, Qt::LeftButton, {}, farRight);
        QVERIFY(radio->isChecked());
    }

    void delegatePaintsNoFocusFrame()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("English")));
        const QModelIndex index = model.index(0, 0);

        // Paints one cell with a hand-built option, so that two images differ only through the
        // delegate or the state passed in. The white fill gives every pixel a defined value before
        // the comparison.
        auto render = [&](const QStyledItemDelegate &delegate, QStyle::State state) {
            QImage image(120, 24, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = image.rect();
            option.state = state;
            option.palette = QApplication::palette();
            option.font = QApplication::font();
            option.fontMetrics = QFontMetrics(option.font);
            delegate.paint(&painter, option, index);
            return image;
        };
        const QStyle::State base = QStyle::State_Enabled | QStyle::State_Active;
        CustomStyleItemDelegate custom;
        QStyledItemDelegate plain;
        for (QStyle::State state : {base, base | QStyle::State_Selected}) {
            const QImage focused = render(custom, state | QStyle::State_HasFocus);
            QCOMPARE(focused, render(custom, state));
            // Matching the stock delegate without focus shows that only the frame is left out and
            // the rest, selection included, is painted as usual.
            QCOMPARE(focused, render(plain, state));
        }
        // If the stock delegate paints the same with and without focus, the comparisons above
        // prove nothing about the frame, so the test is reported as skipped and not as passed.
        if (render(plain, base | QStyle::State_HasFocus) == render(plain, base))
            QSKIP("this style draws no focus frame, so there is nothing to tell apart");
    }

    void customThreadEndsAtOnce()
    {
        CustomThread thread(nullptr);
        thread.start();
        // No one calls quit(), so the run has to end by itself; the event loop of the default
        // QThread::run would still be going when the 30 seconds are over, and wait would return
        // false.
        QVERIFY(thread.wait(30000));
        QVERIFY(thread.isFinished());
    }
};

CORVALINTH_TEST_MAIN(TestSelectionWidgets)
#include "tst_selectionwidgets.moc"
