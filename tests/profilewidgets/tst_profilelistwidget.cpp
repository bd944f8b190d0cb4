/*
 * Drives the scene list widget on its own, without a store or an editor, by sending it mouse, drag
 * and drop events and calling its delegate directly. RowList shows a list whose rows are named
 * after their first positions, so the order after a move can be read as a permutation. A move is
 * judged by the signal sent, the resulting order and the current row. The dragged row is the
 * current one, so press() has to come before dropAt().
 */
#include "testmain.h"

#include "language/languageutilities.h"
#include "zrprofilewidgets/zrprofilelistwidget.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// A shown list of rows named "0", "1", ... and the signal of its moves.
struct RowList
{
    // The window has to be exposed before positions are taken, since row rectangles need a
    // finished layout. At 200 pixels high it has room for about five rows of 40, so short lists
    // leave empty space and twelve rows can scroll.
    explicit RowList(int rows)
    {
        list.resize(256, 200);
        for (int i = 0; i < rows; ++i)
            list.addCustomItem(QStringLiteral(":/images/menu_icon_24.png"), QString::number(i),
                               QString());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
    }

    QStringList order() const
    {
        QStringList names;
        for (int i = 0; i < list.count(); ++i)
            names << list.item(i)->data(ZRProfileListWidget::ProfileNameRole).toString();
        return names;
    }

    // The point is in viewport coordinates and already takes scrolling into account, so it suits
    // events sent to the viewport.
    QPoint centreOf(int row) const { return list.visualItemRect(list.item(row)).center(); }

    // Pressing and releasing at the same point makes the row current without starting a real drag,
    // which would block.
    void press(int row)
    {
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, centreOf(row));
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, centreOf(row));
    }

    // A drag of the pressed row entering the list, then its drop at the point.
    void dropAt(const QPoint &point)
    {
        const QModelIndex dragged = list.currentIndex();
        // Owned here, because the events below keep only a plain pointer to it.
        std::unique_ptr<QMimeData> mime(list.model()->mimeData({dragged}));
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        // Shift makes Qt propose a move, so finding a copy afterwards shows that the list set the
        // action itself.
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                        Qt::ShiftModifier);
        QCoreApplication::sendEvent(list.viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction); // nothing left for the dragging view to remove
    }

    ZRProfileListWidget list;
};

// The values index the offsets array in dragAndDrop(), so the order must match it. BelowLastRow
// has no offset and stays last.
enum Where { UpperHalf, LowerHalf, MiddleLine, TopLine, BelowLastRow };

} // namespace

// The scene list: drag-and-drop arithmetic, in-place rename, context menu and rows.
class TestProfileListWidget : public QObject
{
    Q_OBJECT

private slots:
    // The menu texts are compared in English, so the language is set before any list is built.
    void initTestCase()
    {
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(QStringLiteral("en"));
    }

    void dragAndDrop_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("where");
        // Holds the source row and the destination. For a drop on a row, the destination is the
        // index the row has afterwards: 0 to the lower half of 2 gives {0, 2} and the order
        // 1,2,0,3.
        QTest::addColumn<QList<int>>("reported"); // {} for none
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("sourceStaysCurrent");

        // clang-format off
        QTest::newRow("single row")            << 1 << 0 << 0 << 0 << int(LowerHalf) << QList<int>() << "0" << false;
        QTest::newRow("onto itself")           << 3 << 0 << 1 << 1 << int(UpperHalf) << QList<int>() << "0,1,2" << true;
        // Row 2 already lies directly below row 1, so this drop changes nothing and no signal is
        // sent.
        QTest::newRow("below one, lower half") << 3 << 0 << 2 << 1 << int(LowerHalf) << QList<int>() << "0,1,2" << true;
        QTest::newRow("above one, upper half") << 3 << 0 << 1 << 2 << int(UpperHalf) << QList<int>() << "0,1,2" << true;
        // Below the last row the row count is reported, here 3, although the moved row ends at
        // index 2.
        QTest::newRow("first below the last")  << 3 << 0 << 0 << -1 << int(BelowLastRow) << QList<int>{0, 3} << "1,2,0" << false;
        QTest::newRow("0 to lower half of 2")  << 4 << 0 << 0 << 2 << int(LowerHalf) << QList<int>{0, 2} << "1,2,0,3" << false;
        QTest::newRow("3 to upper half of 1")  << 4 << 0 << 3 << 1 << int(UpperHalf) << QList<int>{3, 1} << "0,3,1,2" << false;
        // The middle line, 20 pixels down a row of 40, counts as the lower half.
        QTest::newRow("middle line is after")  << 4 << 0 << 0 << 2 << int(MiddleLine) << QList<int>{0, 2} << "1,2,0,3" << false;
        QTest::newRow("top line is before")    << 4 << 0 << 3 << 1 << int(TopLine) << QList<int>{3, 1} << "0,3,1,2" << false;
        // With rows of 40 pixels and no gaps, row 6 starts at 6 × 40 − 150 = 90, so the drop is at
        // 120. Without the scroll offset that would be row 3; with it, 270 falls in row 6.
        QTest::newRow("scrolled: 4 to lower half of 6") << 12 << 150 << 4 << 6 << int(LowerHalf) << QList<int>{4, 6}
                                                        << "0,1,2,3,5,6,4,7,8,9,10,11" << false;
        QTest::newRow("scrolled: 7 to upper half of 5") << 12 << 150 << 7 << 5 << int(UpperHalf) << QList<int>{7, 5}
                                                        << "0,1,2,3,4,7,5,6,8,9,10,11" << false;
        // clang-format on
    }
    void dragAndDrop()
    {
        QFETCH(int, rows);
        QFETCH(int, scroll);
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(int, where);
        QFETCH(QList<int>, reported);
        QFETCH(QString, order);
        QFETCH(bool, sourceStaysCurrent);

        RowList rowList(rows);
        ZRProfileListWidget &list = rowList.list;
        list.verticalScrollBar()->setValue(scroll);
        // A scroll bar clamps its value, so this proves that the list is long enough and scrolls
        // by pixels, not by rows.
        QCOMPARE(list.verticalScrollBar()->value(), scroll);
        QSignalSpy moved(&list, &ZRProfileListWidget::sigProfileItemPositionChanged);

        rowList.press(source);
        QCOMPARE(list.currentRow(), source);
        QPoint drop;
        if (where == BelowLastRow) {
            // 15 pixels under the last row there is no item at all, so the target column is not
            // used in this case.
            drop = list.visualItemRect(list.item(rows - 1)).bottomLeft() + QPoint(10, 15);
        } else {
            const QRect rect = list.visualItemRect(list.item(target));
            const int offsets[] = {10, 30, ZRProfileListWidget::RowHeight / 2, 0};
            drop = QPoint(rect.left() + 20, rect.top() + offsets[where]);
        }
        rowList.dropAt(drop);

        if (reported.isEmpty()) {
            QCOMPARE(moved.size(), 0);
        } else {
            QCOMPARE(moved.size(), 1);
            QCOMPARE(moved.first().at(0).toInt(), reported.at(0));
            QCOMPARE(moved.first().at(1).toInt(), reported.at(1));
        }
        QCOMPARE(rowList.order().join(','), order);
        // A real move leaves no current row, and a drop that changes nothing keeps the source
        // current. The single row is the exception: nothing is reported, yet no row is current
        // afterwards.
        QCOMPARE(list.currentItem() != nullptr, sourceStaysCurrent);
        if (sourceStaysCurrent)
            QCOMPARE(list.currentRow(), source);
    }

    // First the delegate is called directly with a line edit of the test's own, then the same path
    // is taken through the menu action and the keyboard.
    void inPlaceRename()
    {
        RowList rowList(2);
        ZRProfileListWidget &list = rowList.list;
        QSignalSpy renamed(&list, &ZRProfileListWidget::sigProfileNameChanged);
        QAbstractItemDelegate *delegate = list.itemDelegate();
        const QModelIndex second = list.model()->index(1, 0);

        QLineEdit editor;
        delegate->setEditorData(&editor, second);
        QCOMPARE(editor.text(), QStringLiteral("1"));
        editor.setText(QString()); // an empty text changes nothing
        delegate->setModelData(&editor, list.model(), second);
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(rowList.order(), QStringList({"0", "1"}));
        editor.setText(QStringLiteral("1")); // the same name is reported
        delegate->setModelData(&editor, list.model(), second);
        QCOMPARE(renamed.size(), 1);

        // Through the menu's rename: the editor opens on the current row.
        list.setCurrentRow(0);
        list.onTriggeredRenameProfile();
        QLineEdit *open = list.viewport()->findChild<QLineEdit *>();
        QVERIFY(open);
        QTRY_VERIFY(open->isVisible());
        QCOMPARE(open->text(), QStringLiteral("0"));
        // The editor is 80 pixels narrower than the row, 39 at the left and 41 at the right, and
        // so does not cover the icon drawn at the right end.
        QCOMPARE(open->geometry(), list.visualItemRect(list.item(0)).adjusted(39, 0, -41, 0));
        open->setText(QStringLiteral(" Stage / Live "));
        QTest::keyClick(open, Qt::Key_Return);
        // The commit can arrive after the key event has returned, so the count is waited for.
        QTRY_COMPARE(renamed.size(), 2);
        QCOMPARE(renamed.at(1).at(0).value<QListWidgetItem *>(), list.item(0));
        // The list passes the text on as typed, with its outer spaces and the slash.
        QCOMPARE(renamed.at(1).at(1).toString(), QStringLiteral(" Stage / Live "));
        QCOMPARE(rowList.order().first(), QStringLiteral(" Stage / Live "));
    }

    void contextMenu()
    {
        RowList rowList(2);
        ZRProfileListWidget &list = rowList.list;
        QSignalSpy removeAsked(&list, &ZRProfileListWidget::sigRemoveProfile);
        QSignalSpy exportAsked(&list, &ZRProfileListWidget::sigExportProfile);

        // Builds the menu without showing it, as an open menu would wait for the user. The actions
        // are then triggered directly.
        list.buildItemMenu();
        const QList<QAction *> actions = list.itemMenu()->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Rename"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Delete"));
        QVERIFY(actions.at(2)->isSeparator());
        QCOMPARE(actions.at(3)->text(), QStringLiteral("Export"));
        actions.at(1)->trigger();
        actions.at(3)->trigger();
        QCOMPARE(removeAsked.size(), 1);
        QCOMPARE(exportAsked.size(), 1);

        // A press on empty space leaves no current row.
        rowList.press(1);
        QCOMPARE(list.currentRow(), 1);
        // Two rows of 40 pixels end at 80, so a press at 190 hits no item.
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, QPoint(20, 190));
        QVERIFY(!list.currentItem());
    }

    // Three bindings are drawn: none, a program that does not exist, and the default mark. The
    // first two leave the right end of the row empty.
    void rowsShowTheBoundApplication()
    {
        RowList rowList(0);
        ZRProfileListWidget &list = rowList.list;
        const QString gone = TestEnv::homePath() + QStringLiteral("/no/such/program");
        list.addCustomItem(QStringLiteral(":/images/menu_icon_24.png"), "none", QString());
        list.addCustomItem(QStringLiteral(":/images/menu_icon_24.png"), "gone", gone);
        QListWidgetItem *marked =
            list.addCustomItem(QStringLiteral(":/images/menu_icon_24.png"), "default", "*");
        QCOMPARE(marked->data(Qt::SizeHintRole).toSize().height(), 40);
        QVERIFY(marked->flags() & Qt::ItemIsEditable);

        list.doItemsLayout();
        const QImage shot = list.viewport()->grab().toImage();
        // Looks for a pixel in a 28 by 28 box that differs from a background sample taken 7 pixels
        // left of it. For a row from 0 to 39, y is 19 − 13 = 6, so the box covers 6 to 33 and the
        // sample is at 20.
        auto rightIconDrawn = [&](int row) {
            const QRect rect = list.visualItemRect(list.item(row));
            const int y = (rect.top() + rect.bottom()) / 2 - 13;
            const QColor background = shot.pixelColor(rect.right() - 40, y + 14);
            for (int dy = 0; dy < 28; ++dy)
                for (int dx = 0; dx < 28; ++dx)
                    if (shot.pixelColor(rect.right() - 33 + dx, y + dy) != background)
                        return true;
            return false;
        };
        QVERIFY(!rightIconDrawn(0));
        QVERIFY(!rightIconDrawn(1));
        QVERIFY(rightIconDrawn(2));

        // An empty identifier removes the binding again, so a row can go back to having none.
        list.setAppIdentifier(marked, QString());
        QCOMPARE(marked->data(ZRProfileListWidget::AppIdentifierRole).toString(), QString());
        list.setAppIdentifier(nullptr, "*"); // ignored
    }
};

CORVALINTH_TEST_MAIN(TestProfileListWidget)
#include "tst_profilelistwidget.moc"
