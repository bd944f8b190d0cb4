// Multi-action editing in the inspector: while the editor is open the
// inspector follows the editor's selected row, showing the multi-action key
// itself, a delay item's waiting time, or any other item's form with the
// item's two delays in the header.
#include "zrpropertypanelwidget.h"

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "widgets/zrbaseselectbutton.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractionpropertypanellabel.h"
#include "zrmultiactiondelaysconfigwidget.h"
#include "zrpluginmanager/zrpluginmanager.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>

namespace {

// The routine and random UUIDs name the multi-action itself: onMultiActionCurrentItemChanged
// treats either one like a negative row and shows the key, not an item.
const QLatin1String MultiActionRoutineUUID("com.vostrel.corvalinth.multiactions.routine");
const QLatin1String MultiActionRandomUUID("com.vostrel.corvalinth.multiactions.random");
const QLatin1String MultiActionDelayUUID("com.vostrel.corvalinth.multiactions.delay");
// Stand in for a missing Delay1 or Delay2, both when the item is shown and when
// onMultiActionDelaysChanged compares. The two places must use the same values, or an untouched
// item would look changed and be written.
constexpr int DefaultHoldTime = 1;
constexpr int DefaultGap = 100;
// Unlike the two defaults above, this one is written into the item: showDelayItem stores it when
// the item has no delay yet.
constexpr int DefaultDelayItemTime = 1000;

// Built-in actions that have no form of their own inside a multi-action: an
// item of them is shown like a plugin action.
bool multiActionItemWithoutNativeForm(const QString &uuid)
{
    static const QStringList list{QStringLiteral("com.vostrel.corvalinth.profile.backtoparent"),
                                  QStringLiteral("com.vostrel.corvalinth.profile.openchild"),
                                  QStringLiteral("com.vostrel.corvalinth.profile.rotate"),
                                  QStringLiteral("com.vostrel.corvalinth.page.previous"),
                                  QStringLiteral("com.vostrel.corvalinth.page.next"),
                                  QStringLiteral("com.vostrel.corvalinth.page.goto"),
                                  QStringLiteral("com.vostrel.corvalinth.page.indicator")};
    return list.contains(uuid);
}

} // namespace

// Builds the widget on the first call and returns the same one afterwards. Until an ordinary item
// has been shown the pointer is null, which is why the other methods test it before use.
ZRMultiActionDelaysConfigWidget *ZRPropertyInspectorWidget::multiActionDelaysWidget()
{
    if (multiActionDelaysConfigWidget)
        return multiActionDelaysConfigWidget;
    // In the header, before the delete button.
    multiActionDelaysConfigWidget = new ZRMultiActionDelaysConfigWidget(propertyColumn);
    multiActionDelaysConfigWidget->setObjectName(QStringLiteral("multiActionDelaysConfigWidget"));
    multiActionDelaysConfigWidget->hide();
    // Inserting at the delete button's own index moves the button one place on: with the button at
    // 3, the widget takes 3 and the button becomes 4.
    headerLayout->insertWidget(headerLayout->indexOf(deleteActionButton),
                               multiActionDelaysConfigWidget);
    connect(multiActionDelaysConfigWidget, &ZRMultiActionDelaysConfigWidget::sigDelaysChanged, this,
            &ZRPropertyInspectorWidget::onMultiActionDelaysChanged);
    return multiActionDelaysConfigWidget;
}

// Only switches the mode on and clears the header buttons. The content follows with
// onMultiActionCurrentItemChanged, which ignores every call made while the mode is off.
void ZRPropertyInspectorWidget::onShowMultiActionConfigWidget()
{
    deleteActionButton->hide();
    if (openIncludeButton)
        openIncludeButton->hide();
    multiActionMode = true;
}

// Leaves the mode in a fixed order: pending edits are stored while row and slot index still point
// at the item, then the header is restored, the row is reset, and the slot is announced last.
void ZRPropertyInspectorWidget::onHideMultiActionConfigWidget()
{
    flushPendingEdits();
    if (multiActionMode) {
        // A number still being typed belongs to the item it was typed for.
        if (multiActionDelaysConfigWidget) {
            // Has to run before multiActionItemRow becomes -1, since onMultiActionDelaysChanged
            // drops values that arrive for a negative row.
            multiActionDelaysConfigWidget->commitTypedValues();
            multiActionDelaysConfigWidget->hide();
        }
        actionPropertyInspectorLabel->setClickable(true);
        titleStyleButton->show();
    }
    deleteActionButton->show();
    if (openIncludeButton)
        openIncludeButton->show();
    multiActionMode = false;
    multiActionItemRow = -1;
    if (ZRActionCanvasLabel *slot = shownSlot()) {
        // The slot keeps its own current index beside multiActionItemRow, and
        // onMultiActionsDelayValueChanged reads the slot's, so both are reset together.
        slot->setMultiActionCurrentItemIndex(-1);
        // Emitted after mode, row and index are reset, so a directly connected handler finds the
        // inspector outside multi-action editing.
        emit slot->sigShowActionPropertyInspectorWidget(slot);
    }
}

void ZRPropertyInspectorWidget::onMultiActionCurrentItemChanged(int itemRow,
                                                                const QString &actionUUID)
{
    if (!multiActionMode)
        return;
    // What was typed for the item shown (a delay not committed yet, a path
    // waiting for a pause in typing) goes into that item before the inspector
    // moves on.
    if (multiActionDelaysConfigWidget && !multiActionDelaysConfigWidget->isHidden())
        multiActionDelaysConfigWidget->commitTypedValues();
    // Must come before the slot's current index changes, because the settings handlers write to
    // the item selected at that moment.
    flushPendingEdits();
    ZRActionCanvasLabel *slot = shownSlot();
    if (slot)
        slot->setMultiActionCurrentItemIndex(itemRow);
    // Read back from the slot, so the member holds the index the slot reports after the call;
    // without a slot the requested row is kept.
    multiActionItemRow = slot ? slot->getMultiActionCurrentItemIndex() : itemRow;

    if (itemRow < 0 || actionUUID == MultiActionRoutineUUID ||
        actionUUID == MultiActionRandomUUID) {
        actionPropertyInspectorLabel->setClickable(true);
        hideItemDelays();
        titleStyleButton->show();
        showMultiActionConfigWidget();
    } else if (actionUUID == MultiActionDelayUUID) {
        // A delay item has only its waiting time, so the header delays are hidden and the picture
        // cannot be clicked.
        actionPropertyInspectorLabel->setClickable(false);
        hideItemDelays();
        titleStyleButton->hide();
        showMultiActionItemConfigWidget(itemRow, actionUUID);
    } else {
        // Reads multiActionItemRow to fetch the delays, so it depends on the row having been set
        // above.
        onShowMultiActionDelaysConfigWidget();
        showMultiActionItemConfigWidget(itemRow, actionUUID);
    }
}

void ZRPropertyInspectorWidget::onShowMultiActionDelaysConfigWidget()
{
    if (!multiActionMode)
        return;
    actionPropertyInspectorLabel->setClickable(false);
    ZRMultiActionDelaysConfigWidget *delaysWidget = multiActionDelaysWidget();
    if (ZRActionCanvasLabel *slot = shownSlot()) {
        // toInt falls back for a missing or non-numeric value: an item storing only Delay1 as 5
        // shows 5 and 100.
        const QJsonObject delays = slot->getMultiActionItemDelaysData(multiActionItemRow);
        // Shown only: the item keeps what it stores until the user changes a value.
        delaysWidget->setMultiActionDelays(
            delays.value(QLatin1String("Delay1")).toInt(DefaultHoldTime),
            delays.value(QLatin1String("Delay2")).toInt(DefaultGap));
    }
    delaysWidget->show();
    titleStyleButton->hide();
}

// Undoes only the header changes of onShowMultiActionDelaysConfigWidget; the mode and the selected
// row stay as they are.
void ZRPropertyInspectorWidget::onHideMultiActionDelaysConfigWidget()
{
    if (!multiActionMode)
        return;
    actionPropertyInspectorLabel->setClickable(true);
    hideItemDelays();
    titleStyleButton->show();
}

void ZRPropertyInspectorWidget::hideItemDelays()
{
    if (multiActionDelaysConfigWidget)
        multiActionDelaysConfigWidget->hide();
}

void ZRPropertyInspectorWidget::onMultiActionDelaysChanged(int delay1, int delay2)
{
    ZRActionCanvasLabel *slot = shownSlot();
    // The row must lie within the item list: with three items, rows 0 to 2 pass and 3 is dropped.
    if (!slot || multiActionItemRow < 0 || multiActionItemRow >= slot->getMultiActionData().size())
        return;
    QJsonObject delays = slot->getMultiActionItemDelaysData(multiActionItemRow);
    // An item that stores nothing counts as 1 and 100, so those values cause no write, while 1 and
    // 250 store both keys.
    if (delay1 == delays.value(QLatin1String("Delay1")).toInt(DefaultHoldTime) &&
        delay2 == delays.value(QLatin1String("Delay2")).toInt(DefaultGap))
        return;
    delays.insert(QStringLiteral("Delay1"), delay1);
    delays.insert(QStringLiteral("Delay2"), delay2);
    slot->setMultiActionItemDelaysData(delays, multiActionItemRow);
}

void ZRPropertyInspectorWidget::onMultiActionsDelayValueChanged(const QString &delayValue)
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    // Takes the row from the slot, not from multiActionItemRow.
    const int row = slot->getMultiActionCurrentItemIndex();
    if (row < 0 || row >= slot->getMultiActionData().size())
        return;
    QJsonObject settings = slot->getMultiActionItemSettingsData(row);
    const int stored = settings.value(QLatin1String("delay")).toInt(0);
    bool ok = false;
    int value = delayValue.toInt(&ok, 10);
    // Text that is no int, such as an empty box, "12a" or a number too large, counts as 0.
    // Emptying the box over a stored 500 therefore stores 0.
    if (!ok)
        value = 0;
    if (value == stored)
        return;
    settings.insert(QStringLiteral("delay"), value);
    slot->setMultiActionItemSettingsData(settings, row);
}

void ZRPropertyInspectorWidget::showMultiActionConfigWidget()
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    flushPendingEdits();
    // The title box takes a title only where the key stores one.
    titleEdit->setEnabled(slot->userTitleEnabled());
    initAllActionsConfigWidgetDisplay();
    actionPropertyInspectorLabel->setPixmap(slot->pixmap().copy());
    const ActionData action = slot->getActionData();
    fillHeader(action.UUID, action.Name, false);
    includeForm()->show();
    includeCountLabel->setText(
        LanguageUtilities::getTranslation(QStringLiteral("ActionCount"), QStringLiteral("%1 项"))
            .arg(slot->getMultiActionData().size()));
    // Hidden again after the form is shown, in line with onShowMultiActionConfigWidget;
    // onHideMultiActionConfigWidget brings it back.
    openIncludeButton->hide();
    fillItemTitle(slot->getStates());
}

void ZRPropertyInspectorWidget::showMultiActionItemConfigWidget(qint32 itemRow,
                                                                const QString &actionUUID)
{
    flushPendingEdits();
    // Done before the slot is looked up, so the previous item's page is released even when no slot
    // is shown.
    releasePropertyInspectorWebView();
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot)
        return;
    actionPropertyInspectorLabel->setPixmap(slot->getMultiActionItemPixmap(itemRow));
    titleEdit->setEnabled(slot->userTitleEnabled());
    initAllActionsConfigWidgetDisplay();

    const ActionData item =
        Utilities::QJsonObjectToActionData(slot->getMultiActionItemData(itemRow));
    fillHeader(actionUUID, item.Name, false);
    // For a removed plugin only the header is filled, with the category text replaced after
    // fillHeader so that it is the one that stays.
    if (ZRPluginManager::instance()->isPluginRemoved(actionUUID)) {
        actionCategoryLabel->setText(LanguageUtilities::getTranslation(QStringLiteral("Custom_"),
                                                                       QStringLiteral("自定义：")));
        // Without the blocker, clearing the box would reach the title handlers like an edit by the
        // user.
        const QSignalBlocker blocker(titleEdit);
        titleEdit->clear();
        titleEdit->setEnabled(false);
        // Also skips fillItemTitle, which would put a title back into the disabled box.
        return;
    }
    if (actionUUID.isEmpty())
        return;

    if (actionUUID == MultiActionDelayUUID) {
        showDelayItem(slot, itemRow);
    } else if (actionUUID == QLatin1String("com.vostrel.corvalinth.device.brightness")) {
        // Inside a multi-action the pad brightness form shows on every controller.
        QWidget *form = brightnessForm();
        // A negative index, meaning no valid choice, selects the first entry.
        deviceBrightnessSelectButton->setDefaultItem(
            qMax(slot->getDeviceBrightnessActionIndex(), 0));
        // The order of the test matters: the listed actions go straight to the plugin page without
        // showNativeForm being called, and for the others its false result leads there too.
        form->show();
    } else if (multiActionItemWithoutNativeForm(actionUUID) || !showNativeForm(slot, actionUUID)) {
        showPluginPage(actionUUID);
    }
    fillItemTitle(slot->getStates());
}

// A missing delay is shown as 1000 and stored at once. A stored value that is no number, such as
// the string "250", is also shown as 1000 but stays stored until the user edits it.
void ZRPropertyInspectorWidget::showDelayItem(ZRActionCanvasLabel *slot, int itemRow)
{
    QJsonObject settings = slot->getMultiActionItemSettingsData(itemRow);
    int value = DefaultDelayItemTime;
    if (settings.contains(QLatin1String("delay"))) {
        const QJsonValue stored = settings.value(QLatin1String("delay"));
        value = stored.isDouble() ? stored.toInt(DefaultDelayItemTime) : DefaultDelayItemTime;
    } else {
        settings.insert(QStringLiteral("delay"), DefaultDelayItemTime);
        slot->setMultiActionItemSettingsData(settings, itemRow);
    }
    QWidget *form = delayForm();
    delayEdit->setText(QString::number(value));
    form->show();
}

// Uses the title of the first state only; an empty array gives an empty title.
void ZRPropertyInspectorWidget::fillItemTitle(const QJsonArray &states)
{
    const QString title = states.isEmpty()
                              ? QString()
                              : states.first().toObject().value(QLatin1String("Title")).toString();
    const QSignalBlocker blocker(titleEdit);
    // Setting the same text again would reset the cursor and the undo history, so the box is
    // touched only when the title differs.
    if (titleEdit->toPlainText() != title)
        titleEdit->setPlainText(title);
}
