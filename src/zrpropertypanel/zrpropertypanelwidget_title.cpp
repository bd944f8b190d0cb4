// The title row: the typed title and every style choice go into every state
// of the shown action; the key is composed and sent again afterwards.
#include "zrpropertypanelwidget.h"

#include "formwidgets/fontstylewidget.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractionpropertypanellabel.h"

#include <QPushButton>
#include <QTextEdit>

void ZRPropertyInspectorWidget::titleChanged()
{
    ZRActionCanvasLabel *slot = shownSlot();
    if (!slot || !slot->userTitleEnabled())
        return;
    const QString text = titleEdit->toPlainText();
    if (text == slot->getTitle(0))
        return;
    slot->setTitle(text);
    if (multiActionMode && multiActionItemRow != -1) {
        emit sigMultiActionItemTitleChanged(text, multiActionItemRow);
        return;
    }
    sendSlotPicture(slot);
}

void ZRPropertyInspectorWidget::showTitleStyleDialog()
{
    FontStyleWidget *popup = titleStyleForm();
    if (ZRActionCanvasLabel *slot = shownSlot()) {
        const QString alignment = slot->getTitleAlignment(0);
        const int position = alignment == QLatin1String("bottom") ? FontStyleWidget::PositionBottom
                             : alignment == QLatin1String("top")  ? FontStyleWidget::PositionTop
                                                                  : FontStyleWidget::PositionCenter;
        popup->initControlState(slot->getShowTitleState(0) ? Qt::Unchecked : Qt::Checked, position,
                                slot->getTitleFontFramily(0), slot->getTitleFontSize(0),
                                slot->getTitleBoldState(0), slot->getTitleItalicState(0),
                                slot->getTitleUnderlineState(0), slot->getTitleColor(0));
    }
    QWidget *outer = titleStyleButton->parentWidget()
                         ? titleStyleButton->parentWidget()->parentWidget()
                         : nullptr;
    const QWidget *host = parentWidget();
    const int hostX = host ? host->x() : 0;
    const int hostY = host ? host->y() : 0;
    const int outerWidth = outer ? outer->width() : 0;
    const int outerHeight = outer ? outer->height() : 0;
    const int x =
        hostX + this->x() + outerWidth / 2 - titleStyleButton->width() / 2 + popup->width() / 3;
    const int y =
        hostY + this->y() + outerHeight / 2 - titleStyleButton->height() / 2 - popup->height() / 5;
    popup->move(x, y);
    popup->show();
}

// Each style choice: stored (the setter ignores values out of its range),
// then the key is composed and sent again, also for an unchanged value.
#define ZR_TITLE_STYLE_HANDLER(handler, type, setter)                                              \
    void ZRPropertyInspectorWidget::handler(type value)                                            \
    {                                                                                              \
        ZRActionCanvasLabel *slot = shownSlot();                                                   \
        if (!slot)                                                                                 \
            return;                                                                                \
        slot->setter(value);                                                                       \
        sendSlotPicture(slot);                                                                     \
    }

ZR_TITLE_STYLE_HANDLER(clickedNoShowTitle, const Qt::CheckState &, setShowTitleState)
ZR_TITLE_STYLE_HANDLER(clickedFontPositionButton, int, setTitleAlignment)
ZR_TITLE_STYLE_HANDLER(changedFontFamily, const QString &, setTitleFontFramily)
ZR_TITLE_STYLE_HANDLER(changedFontSize, int, setTitleFontSize)
ZR_TITLE_STYLE_HANDLER(clickedBoldButton, bool, setTitleBoldState)
ZR_TITLE_STYLE_HANDLER(clickedItalicButton, bool, setTitleItalicState)
ZR_TITLE_STYLE_HANDLER(clickedUnderLineButton, bool, setTitleUnderlineState)
ZR_TITLE_STYLE_HANDLER(changedFontColor, const QColor &, setTitleColor)

#undef ZR_TITLE_STYLE_HANDLER
