#include "panelfixture.h"

#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zrmultiaction/zrmultiactionlistwidget.h"
#include "zrmultiaction/zrmultiactionlistwidgetitemdelegate.h"
#include "language/languageutilities.h"
#include "widgets/zrspinbox.h"
#include "zractioncanvas/zrpasswordstore.h"
#include "zrpropertypanel/zrmultiactiondelaysconfigwidget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QWidgetAction>

#include <memory>

namespace {

const char *const Delay = "com.vostrel.corvalinth.multiactions.delay";

// An item of a multi-action as the key stores it, named so that its place
// can be followed.
QJsonObject itemNamed(const QString &name,
                      const QString &uuid = "com.vostrel.corvalinth.system.open",
                      const QJsonObject &extra = {})
{
    QJsonObject item{{"ActionID", "id-" + name},
                     {"Name", name},
                     {"Settings", QJsonObject{{"path", "/tmp/" + name}}},
                     {"State", 0},
                     {"States", QJsonArray{QJsonObject{{"Title", "t-" + name}}}},
                     {"UUID", uuid}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

QStringList namesOf(const QJsonArray &items)
{
    QStringList names;
    for (const QJsonValue &value : items)
        names << value.toObject().value("Name").toString();
    return names;
}

} // namespace

// The multi-action editor (item list and page) bound to a key of the real key
// canvas and wired to the property inspector as the main window wires them:
// the rows mirror the key's stored "Actions" through drops, moves, copy,
// paste and delete, and the inspector edits the item the editor picked.
class TestMultiActionEditor : public QObject
{
    Q_OBJECT

    InspectorFixture f;
    std::unique_ptr<ZRMultiActionConfigWidget> editor;

    ZRMultiActionListWidget *list() const { return editor->listWidget(); }

    // Binds a multi-action of the named items to key 1 and opens the editor
    // on it as the main window does.
    ZRActionCanvasLabel *open(const QJsonArray &items)
    {
        ZRActionCanvasLabel *slot = f.slotOfKey(1);
        ActionData data;
        data.UUID = InspectorFixture::builtIn("multiactions.routine");
        data.Name = "Multi";
        data.ActionID = "multi-1";
        data.Actions = items;
        data.States = QJsonArray{QJsonObject{{"Title", "multi"}}};
        slot->setMultiActionCurrentItemIndex(-1);
        slot->setActionData(data);
        slot->setMultiActionData(items); // stored as the profile holds it
        emit slot->sigShowActionPropertyInspectorWidget(slot);
        f.inspector->onShowMultiActionConfigWidget();
        editor->show();
        editor->setMultiActionPointer(slot);
        return slot;
    }

    QJsonArray storedItems(const ZRActionCanvasLabel *slot) const
    {
        return InspectorFixture::storedAction(slot).value("Actions").toArray();
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()
                         ->item(i)
                         ->data(ZRMultiActionListWidget::TitleRole)
                         .toString()
                         .section("：", -1);
        return names;
    }

    static QJsonArray namedItems(int count)
    {
        QJsonArray items;
        for (int i = 0; i < count; ++i)
            items.append(itemNamed(QString::number(i)));
        return items;
    }

    // Picks a row as a press on it does.
    void pick(int row)
    {
        list()->setCurrentRow(row);
        emit list()->itemPressed(list()->item(row));
    }

    ZRSpinBox *delayField(const char *name) const
    {
        return f.inspector->multiActionDelaysWidget()->findChild<ZRSpinBox *>(name);
    }

    static std::unique_ptr<QMimeData> paletteDrag(const QJsonObject &entry)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setObjectName("zrAction");
        mime->setProperty("zrActionData", entry);
        mime->setProperty("zrPluginDirPath", "/plugins");
        mime->setProperty("zrPluginName", "com.tests.sdPlugin");
        return mime;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        f.inspector->resize(600, 288);
        f.inspector->show();
        editor = std::make_unique<ZRMultiActionConfigWidget>();
        editor->resize(700, 500);
        QObject::connect(editor.get(), &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged,
                         f.inspector.get(),
                         &ZRPropertyInspectorWidget::onMultiActionCurrentItemChanged);
        QObject::connect(f.inspector.get(),
                         &ZRPropertyInspectorWidget::sigMultiActionItemTitleChanged, editor.get(),
                         &ZRMultiActionConfigWidget::setMultiActionTitle);
    }

    void cleanupTestCase()
    {
        editor.reset();
        f.tearDown();
    }

    void cleanup()
    {
        f.inspector->onHideMultiActionConfigWidget();
        QGuiApplication::clipboard()->clear();
    }

    // Binding shows one row per item with its title and user title, and no
    // row is current; the inspector shows the key itself with its item count.
    void bindingMirrorsTheItems()
    {
        QSignalSpy picked(editor.get(),
                          &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged);
        ZRActionCanvasLabel *slot = open(namedItems(3));
        QCOMPARE(rowNames(), QStringList({"0", "1", "2"}));
        QCOMPARE(list()->item(1)->data(ZRMultiActionListWidget::UserTitleRole).toString(),
                 QString("t-1"));
        QCOMPARE(list()->currentRow(), -1);
        QCOMPARE(picked.last(), QVariantList({-1, slot->getActionData().UUID}));
        QVERIFY(!f.child<QWidget>("includeWidget")->isHidden());
        QVERIFY(f.child<QLabel>("includeCountLabel")->text().contains("3"));
        QVERIFY(f.child<QPushButton>("deleteActionButton")->isHidden());

        open(QJsonArray());
        QCOMPARE(list()->count(), 0);
        QCOMPARE(list()->currentRow(), -1);
    }

    void dragReorder_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target"); // -1: below the last row
        QTest::addColumn<int>("y0");     // drop point below the target row's top edge
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("moved");
        QTest::newRow("onto the upper half of the first row")
            << 5 << 3 << 0 << 5 << QStringList{"3", "0", "1", "2", "4"} << true;
        QTest::newRow("onto the lower half of the first row")
            << 5 << 3 << 0 << 30 << QStringList{"0", "3", "1", "2", "4"} << true;
        QTest::newRow("second row onto the lower half of the first")
            << 4 << 1 << 0 << 30 << QStringList{"0", "1", "2", "3"} << true;
        QTest::newRow("first row onto the upper half of the last")
            << 4 << 0 << 3 << 5 << QStringList{"1", "2", "0", "3"} << true;
        QTest::newRow("first row onto the lower half of the last")
            << 4 << 0 << 3 << 30 << QStringList{"1", "2", "3", "0"} << true;
        QTest::newRow("onto the upper half of the row above swaps")
            << 4 << 2 << 1 << 5 << QStringList{"0", "2", "1", "3"} << true;
        QTest::newRow("onto the lower half of the row above stays")
            << 4 << 2 << 1 << 30 << QStringList{"0", "1", "2", "3"} << false;
        QTest::newRow("onto the lower half of the row below swaps")
            << 4 << 1 << 2 << 30 << QStringList{"0", "2", "1", "3"} << true;
        QTest::newRow("onto the upper half of the row below stays")
            << 4 << 1 << 2 << 5 << QStringList{"0", "1", "2", "3"} << false;
        QTest::newRow("upwards onto an upper half, half a row exactly")
            << 5 << 4 << 2 << 20 << QStringList{"0", "1", "4", "2", "3"} << true;
        QTest::newRow("upwards onto a lower half")
            << 5 << 4 << 1 << 21 << QStringList{"0", "1", "4", "2", "3"} << true;
        QTest::newRow("downwards onto an upper half")
            << 5 << 0 << 3 << 20 << QStringList{"1", "2", "0", "3", "4"} << true;
        QTest::newRow("downwards onto a lower half")
            << 5 << 1 << 3 << 21 << QStringList{"0", "2", "3", "1", "4"} << true;
        QTest::newRow("below the last row")
            << 4 << 1 << -1 << 0 << QStringList{"0", "2", "3", "1"} << true;
        QTest::newRow("onto itself")
            << 4 << 2 << 2 << 10 << QStringList{"0", "1", "2", "3"} << false;
    }

    void dragReorder()
    {
        QFETCH(int, rows);
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(int, y0);
        QFETCH(QStringList, order);
        QFETCH(bool, moved);
        ZRActionCanvasLabel *slot = open(namedItems(rows));
        pick(source);
        QPoint point(20, rows * ZRMultiActionListWidget::RowHeight + 5);
        if (target >= 0)
            point = QPoint(20, list()->visualItemRect(list()->item(target)).top() + y0);

        list()->moveRowByDrop(source, point);
        QCOMPARE(rowNames(), order);
        QCOMPARE(namesOf(slot->getMultiActionData()), order);
        QCOMPARE(namesOf(storedItems(slot)), order);
        QCOMPARE(list()->currentRow(), moved ? -1 : source);
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), moved ? -1 : source);
    }

    // A row dragged with the mouse and dropped on the viewport moves through
    // the list's own drop handling, never the view's built-in one.
    void viewportDropMovesThePressedRow()
    {
        ZRActionCanvasLabel *slot = open(namedItems(4));
        const QRect first = list()->visualItemRect(list()->item(0));
        const QRect last = list()->visualItemRect(list()->item(3));
        QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, last.center());
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, last.center());
        QCOMPARE(list()->currentRow(), 3);
        // What the view's own drag of the pressed row carries.
        const std::unique_ptr<QMimeData> rowDrag(
            list()->model()->mimeData({list()->model()->index(3, 0)}));
        QDragEnterEvent enter(first.center(), Qt::MoveAction, rowDrag.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &enter);
        QDropEvent drop(QPointF(first.left() + 5, first.top() + 5), Qt::MoveAction, rowDrag.get(),
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &drop);
        QCOMPARE(namesOf(storedItems(slot)), QStringList({"3", "0", "1", "2"}));
        QCOMPARE(rowNames(), QStringList({"3", "0", "1", "2"}));
    }

    // A palette action dropped on a row goes above it, dropped below the rows
    // to the end; it starts with the default settings of its type, a fresh
    // ActionID and no delays, and is picked and announced.
    void paletteDropInsertsDefaults_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("manifestSettings");
        QTest::addColumn<int>("targetRow"); // -1: below the rows
        QTest::addColumn<QJsonObject>("settings");
        QJsonObject blank{{"KeyModifiers", 65536}, {"KeyCmd", false},   {"RKeyCmd", false},
                          {"KeyCtrl", false},      {"RKeyCtrl", false}, {"KeyOption", false},
                          {"RKeyOption", false},   {"KeyShift", false}, {"RKeyShift", false},
                          {"NativeCode", -1},      {"QTKeyCode", -1},   {"VKeyCode", -1}};
        QTest::newRow("hotkey on the second row")
            << "com.vostrel.corvalinth.system.hotkey" << QJsonObject{} << 1
            << QJsonObject{{"Coalesce", true}, {"Hotkeys", QJsonArray{blank, blank, blank}}};
        QTest::newRow("website below the rows")
            << "com.vostrel.corvalinth.system.website" << QJsonObject{{"path", "x"}} << -1
            << QJsonObject{{"openInBrowser", true}, {"path", ""}};
        QTest::newRow("sound on the first row")
            << "com.vostrel.corvalinth.soundboard.playaudio" << QJsonObject{} << 0
            << QJsonObject{{"actionType", 0}, {"outputType", ""}, {"path", ""}, {"volume", 50}};
        QTest::newRow("plugin action keeps none of its manifest settings")
            << "com.tests.action" << QJsonObject{{"a", 1}} << 2 << QJsonObject{};
    }

    void paletteDropInsertsDefaults()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, manifestSettings);
        QFETCH(int, targetRow);
        QFETCH(QJsonObject, settings);
        ZRActionCanvasLabel *slot = open(namedItems(3));
        QSignalSpy picked(editor.get(),
                          &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged);
        const QJsonObject entry{
            {"UUID", uuid}, {"Name", "dropped"}, {"Settings", manifestSettings}, {"Icon", "icon"}};
        const std::unique_ptr<QMimeData> mime = paletteDrag(entry);
        QPoint inList(20, 3 * ZRMultiActionListWidget::RowHeight + 10);
        if (targetRow >= 0)
            inList = list()->visualItemRect(list()->item(targetRow)).center();
        const QPoint onList = list()->viewport()->mapTo(list(), inList);
        QDragEnterEvent enter(onList, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onList, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &drop);
        QVERIFY(drop.isAccepted());

        const int row = targetRow >= 0 ? targetRow : 3;
        const QJsonArray stored = storedItems(slot);
        QCOMPARE(stored.size(), 4);
        const QJsonObject item = stored.at(row).toObject();
        QCOMPARE(item.value("UUID").toString(), uuid);
        QCOMPARE(item.value("Settings").toObject(), settings);
        QVERIFY(!item.contains("MultiActionDelays"));
        const QString id = item.value("ActionID").toString();
        QVERIFY(!id.isEmpty());
        for (int i = 0; i < stored.size(); ++i) {
            if (i != row)
                QVERIFY(stored.at(i).toObject().value("ActionID").toString() != id);
        }
        QCOMPARE(rowNames().at(row), QString("dropped"));
        QCOMPARE(list()->currentRow(), row);
        QCOMPARE(picked.last(), QVariantList({row, uuid}));
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), row);
    }

    void paletteDropRefusesWhatMultiActionsDoNotRun()
    {
        ZRActionCanvasLabel *slot = open(namedItems(2));
        const std::unique_ptr<QMimeData> mime =
            paletteDrag({{"UUID", "com.tests.single"}, {"SupportedInMultiActions", false}});
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPoint(20, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(storedItems(slot).size(), 2);
    }

    // Copy and paste: each paste gets an ActionID of its own; a paste above
    // the picked row keeps the inspector on the item it shows; a copy of
    // another controller kind is not pasted.
    void copyAndPaste()
    {
        ZRActionCanvasLabel *slot = open(namedItems(3));
        QSignalSpy picked(editor.get(),
                          &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged);
        list()->onTriggeredCopyItemAction(); // no row: nothing
        QVERIFY(!list()->havePasteData());

        pick(0);
        QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->objectName(), QString("zrCopyAction"));
        QCOMPARE(copied->property("zrActionData").toJsonObject().value("Controller").toString(),
                 QString("Keypad"));
        QVERIFY(list()->havePasteData());

        // Without a picked row: appended twice, each picked and announced.
        list()->setCurrentRow(-1);
        list()->onTriggeredPasteItemAction();
        QCOMPARE(list()->currentRow(), 3);
        list()->setCurrentRow(-1);
        list()->onTriggeredPasteItemAction();
        QJsonArray stored = storedItems(slot);
        QCOMPARE(namesOf(stored), QStringList({"0", "1", "2", "0", "0"}));
        QSet<QString> ids;
        for (const QJsonValue &value : stored)
            ids.insert(value.toObject().value("ActionID").toString());
        QCOMPARE(ids.size(), 5);
        QCOMPARE(picked.last(),
                 QVariantList({4, stored.at(4).toObject().value("UUID").toString()}));

        // Above the picked row: the inspector follows its item one row down,
        // so an edit there reaches that item and not the copy.
        pick(2);
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), 2);
        QTest::keyClick(list(), Qt::Key_V, Qt::ControlModifier);
        stored = storedItems(slot);
        QCOMPARE(namesOf(stored), QStringList({"0", "1", "0", "2", "0", "0"}));
        QCOMPARE(list()->currentRow(), 3);
        QCOMPARE(f.inspector->multiActionItemRow, 3);
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), 3);
        delayField("gapField")->setValue(250);
        stored = storedItems(slot);
        QCOMPARE(stored.at(3).toObject().value("MultiActionDelays").toObject(),
                 QJsonObject({{"Delay1", 1}, {"Delay2", 250}}));
        QVERIFY(!stored.at(2).toObject().contains("MultiActionDelays"));

        // A knob's copy never goes into a key's list; the menu offers no paste.
        QJsonObject knobItem = itemNamed("knob");
        knobItem.insert("Controller", "Knob");
        auto *mime = new QMimeData;
        mime->setObjectName("zrCopyAction");
        mime->setProperty("zrActionData", knobItem);
        QGuiApplication::clipboard()->setMimeData(mime);
        QVERIFY(!list()->havePasteData());
        list()->onTriggeredPasteItemAction();
        QCOMPARE(storedItems(slot).size(), 6);
        QMenu *menu = list()->prepareMenu(false);
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), 4);
        for (int i : {0, 1, 3})
            QVERIFY(qobject_cast<QWidgetAction *>(entries.at(i)));
    }

    void deleteRemovesThePickedItem()
    {
        ZRActionCanvasLabel *slot = open(namedItems(3));
        QTest::keyClick(list(), Qt::Key_Delete); // no row: nothing
        QCOMPARE(storedItems(slot).size(), 3);
        pick(1);
        QTest::keyClick(list(), Qt::Key_Backspace);
        QCOMPARE(namesOf(storedItems(slot)), QStringList({"0", "2"}));
        QCOMPARE(rowNames(), QStringList({"0", "2"}));
        QCOMPARE(list()->currentRow(), -1);
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), -1);
    }

    // A click on a row's handle (no drag) opens the row's menu, whose Delete
    // removes the row; every row says how to move and remove it.
    void handleClickOpensTheRowMenu()
    {
        ZRActionCanvasLabel *slot = open(namedItems(3));
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        for (int i = 0; i < list()->count(); ++i)
            QCOMPARE(list()->item(i)->toolTip(),
                     LanguageUtilities::getTranslation(
                         "MultiactionItemHint",
                         "拖动可调整顺序。按 Delete 键或使用菜单（右键或菜单图标）可删除此步骤。"));
        const QPoint handle =
            ZRMultiActionListWidgetItemDelegate::handleRect(list()->visualItemRect(list()->item(2)))
                .center();
        QStringList entries;
        QTimer::singleShot(0, [&entries] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator() && action->objectName() != "disabled")
                    entries << action->text();
            }
            menu->actions().last()->trigger();
            menu->close();
        });
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, handle);
        QCOMPARE(entries.size(), 2); // copy and delete (nothing to paste)
        QCOMPARE(namesOf(storedItems(slot)), QStringList({"0", "1"}));
        // A click on the row beside the handle only picks it.
        const QRect rest = list()->visualItemRect(list()->item(0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rest.center() - QPoint(60, 0));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(storedItems(slot).size(), 2);
    }

    // An empty list says how to fill it; a list with rows does not.
    void emptyListShowsItsHint()
    {
        // Light pixels (text on the dark list) below the rows.
        const auto lightPixelsBelowRows = [this] {
            QCoreApplication::processEvents(); // the rows are laid out
            const int rowsEnd =
                list()->count()
                    ? list()->visualItemRect(list()->item(list()->count() - 1)).bottom() + 1
                    : 0;
            const QImage shot = list()->viewport()->grab().toImage();
            int count = 0;
            for (int y = rowsEnd; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    count += shot.pixelColor(x, y).lightness() > 90 ? 1 : 0;
            return count;
        };
        open(QJsonArray{});
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        QVERIFY(!ZRMultiActionListWidget::emptyHint().isEmpty());
        QVERIFY(lightPixelsBelowRows() > 20);
        open(namedItems(1));
        QCOMPARE(list()->count(), 1);
        QCOMPARE(lightPixelsBelowRows(), 0);
    }

    // Both delay fields say what they delay.
    void delayFieldsSayWhatTheyDelay()
    {
        open(namedItems(1));
        pick(0);
        QCOMPARE(delayField("holdTimeField")->toolTip(),
                 LanguageUtilities::getTranslation("MultiactionClickDelayToolTips",
                                                   "按键按下到按键释放的延迟"));
        QCOMPARE(delayField("gapField")->toolTip(),
                 LanguageUtilities::getTranslation("MultiactionKeykeyDelayToolTips",
                                                   "两个动作之间的延迟"));
    }

    // The return button shows its whole text at its bold 16 px, in every
    // language.
    void returnButtonShowsItsWholeText_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language :
             {"ar", "de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh_CN"})
            QTest::newRow(language) << QString(language);
    }

    void returnButtonShowsItsWholeText()
    {
        QFETCH(QString, language);
        LanguageUtilities::initLanguage();
        LanguageUtilities::setLanguageString(language);
        const auto restore = qScopeGuard([] { LanguageUtilities::setLanguageString("en"); });
        ZRMultiActionConfigWidget page;
        auto *button = page.findChild<QPushButton *>("multiActionReturnButton");
        QVERIFY(button);
        QCOMPARE(button->text(), LanguageUtilities::getTranslation("Multiaction", "操作流"));
        QFont bold = button->font();
        bold.setPixelSize(16);
        bold.setBold(true);
        QVERIFY2(button->iconSize().width() + QFontMetrics(bold).horizontalAdvance(button->text()) <
                     button->width(),
                 qPrintable(button->text()));
        QCOMPARE(button->height(), 48);
        QVERIFY(button->width() >= 128);
    }

    // The text of a password item lives in the keychain under the item's
    // ActionID: a pasted copy gets an entry of its own with the same text, and
    // a deleted item takes its entry along. The profile never holds the text.
    void passwordItemsKeepTheirKeychainEntries()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("No D-Bus session: run through scripts/test-session.sh, which starts a keyring");
        const QString secret = "Item-s3cret";
        const auto keychainText = [](const QString &actionID) {
            QString text = "<no answer>";
            QObject context;
            bool answered = false;
            ZRPasswordStore::instance()->fetch(actionID, &context,
                                               [&](bool found, const QString &stored) {
                                                   answered = true;
                                                   text = found ? stored : QString("<none>");
                                               });
            std::ignore = QTest::qWaitFor([&] { return answered; }, 10000);
            return text;
        };
        ZRActionCanvasLabel *slot =
            open(QJsonArray{itemNamed("pw", InspectorFixture::builtIn("system.password"),
                                      {{"Settings", QJsonObject{{"pastedText", secret}}}}),
                            itemNamed("x")});
        QVERIFY(!slot->getMultiActionItemSettingsData(0).contains("pastedText"));
        QTRY_COMPARE_WITH_TIMEOUT(keychainText("id-pw"), secret, 10000);

        pick(0);
        QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
        list()->setCurrentRow(-1);
        list()->onTriggeredPasteItemAction();
        const QString pastedID = storedItems(slot).at(2).toObject().value("ActionID").toString();
        QVERIFY(pastedID != "id-pw");
        QTRY_COMPARE_WITH_TIMEOUT(keychainText(pastedID), secret, 10000);

        pick(0);
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(namesOf(storedItems(slot)), QStringList({"x", "pw"}));
        QTRY_COMPARE_WITH_TIMEOUT(keychainText("id-pw"), QString("<none>"), 10000);
        QCOMPARE(keychainText(pastedID), secret);
        QVERIFY(!TestEnv::readFile(ZRProfileManager::instance()->getCurrentZRProfilePath() +
                                   "/manifest.json")
                     .contains(secret.toUtf8()));
        ZRPasswordStore::instance()->remove(pastedID);
    }

    // The delays of an item: showing writes nothing, whatever the fields
    // showed before; a change the user makes is clamped and written to the
    // item it was made for.
    void delaysFollowTheUser()
    {
        ZRActionCanvasLabel *slot = open(QJsonArray{
            itemNamed("a", "com.vostrel.corvalinth.system.open",
                      {{"MultiActionDelays", QJsonObject{{"Delay1", 250}, {"Delay2", 40}}}}),
            itemNamed("b"),
            itemNamed("c", "com.vostrel.corvalinth.system.open",
                      {{"MultiActionDelays", QJsonObject{{"Delay1", 0}, {"Delay2", 9000}}}})});
        const QJsonArray before = storedItems(slot);
        ZRMultiActionDelaysConfigWidget *delays = f.inspector->multiActionDelaysWidget();
        pick(0);
        QVERIFY(!delays->isHidden());
        QCOMPARE(delays->holdTime(), 250);
        QCOMPARE(delays->gap(), 40);
        pick(1);
        QCOMPARE(delays->holdTime(), 1);
        QCOMPARE(delays->gap(), 100);
        pick(2);
        QCOMPARE(delays->holdTime(), 1);
        QCOMPARE(delays->gap(), 5000);
        QCOMPARE(storedItems(slot), before);

        // Arrow steps are written at once.
        pick(1);
        delayField("gapField")->stepUp();
        QCOMPARE(storedItems(slot).at(1).toObject().value("MultiActionDelays").toObject(),
                 QJsonObject({{"Delay1", 1}, {"Delay2", 101}}));

        // A number typed and left by picking another row belongs to the row
        // it was typed in.
        ZRSpinBox *hold = delayField("holdTimeField");
        hold->setFocus();
        QTest::keyClick(hold, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(hold, "300");
        pick(0);
        const QJsonArray after = storedItems(slot);
        QCOMPARE(after.at(1).toObject().value("MultiActionDelays").toObject(),
                 QJsonObject({{"Delay1", 300}, {"Delay2", 101}}));
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(delays->holdTime(), 250);
    }

    // A delay item: its time is shown (1000 when missing) and what is typed
    // is stored; the well is not clickable and no delays are shown for it.
    void delayItemTime()
    {
        ZRActionCanvasLabel *slot = open(
            QJsonArray{itemNamed("wait", Delay, {{"Settings", QJsonObject{}}}), itemNamed("x")});
        pick(0);
        auto *edit = f.child<QLineEdit>("delayEdit");
        QVERIFY(!f.child<QWidget>("delayWidget")->isHidden());
        QVERIFY(f.inspector->multiActionDelaysWidget()->isHidden());
        QVERIFY(!f.inspector->getActionPropertyInspectorLabel()->clickable());
        QCOMPARE(edit->text(), QString("1000"));
        QCOMPARE(storedItems(slot).at(0).toObject().value("Settings").toObject(),
                 QJsonObject({{"delay", 1000}}));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(storedItems(slot).at(0).toObject().value("Settings").toObject(),
                 QJsonObject({{"delay", 0}}));
        QTest::keyClicks(edit, "1500");
        QCOMPARE(storedItems(slot).at(0).toObject().value("Settings").toObject(),
                 QJsonObject({{"delay", 1500}}));

        // The multi-action's own entry makes the well clickable again.
        list()->setCurrentRow(-1);
        QVERIFY(f.inspector->getActionPropertyInspectorLabel()->clickable());
        QVERIFY(!f.child<QWidget>("includeWidget")->isHidden());
    }

    // An item's title: typed into the box it is stored in the item and shown
    // on its row.
    void itemTitle()
    {
        ZRActionCanvasLabel *slot = open(namedItems(2));
        pick(1);
        auto *title = f.child<QTextEdit>("titleEdit");
        QVERIFY(title->isEnabled());
        QCOMPARE(title->toPlainText(), QString("t-1"));
        title->setPlainText("renamed");
        QCOMPARE(storedItems(slot)
                     .at(1)
                     .toObject()
                     .value("States")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("Title")
                     .toString(),
                 QString("renamed"));
        QCOMPARE(list()->item(1)->data(ZRMultiActionListWidget::UserTitleRole).toString(),
                 QString("renamed"));
    }

    // Leaving the editor shows the key's own action again with the item index reset.
    void leavingResetsTheItemIndex()
    {
        ZRActionCanvasLabel *slot = open(namedItems(2));
        pick(1);
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), 1);
        f.inspector->onHideMultiActionConfigWidget();
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), -1);
        QCOMPARE(f.inspector->multiActionItemRow, -1);
        QVERIFY(!f.inspector->multiActionMode);
        QCOMPARE(f.inspector->shownSlot(), slot);
        QVERIFY(!f.child<QPushButton>("deleteActionButton")->isHidden());
        QVERIFY(f.inspector->multiActionDelaysWidget()->isHidden());
        // Rows announced afterwards no longer move the inspector.
        pick(0);
        QCOMPARE(slot->getMultiActionCurrentItemIndex(), -1);
    }

    // A key that goes away leaves the list unbound, never dangling.
    void keyGoneLeavesTheListUnbound()
    {
        auto key = std::make_unique<ZRActionCanvasLabel>();
        ActionData data;
        data.UUID = InspectorFixture::builtIn("multiactions.routine");
        data.Actions = namedItems(2);
        key->setActionData(data);
        ZRMultiActionListWidget gone;
        gone.setMultiActionPointer(key.get());
        QCOMPARE(gone.count(), 2);
        gone.setCurrentRow(0);
        key.reset();
        QCOMPARE(gone.boundKey(), nullptr);
        gone.onTriggeredCopyItemAction();
        gone.onTriggeredDeleteItemAction();
        gone.swapMultiActionItemData(0, 1);
        QCOMPARE(gone.getItemActionUUID(0), QString());
        QVERIFY(!gone.havePasteData());
    }
};

CORVALINTH_TEST_MAIN(TestMultiActionEditor)
#include "tst_multiactioneditor.moc"
