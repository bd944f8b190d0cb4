// The title row: the typed title and every style choice go into every state
// of the shown action; the key is composed and sent again afterwards.
#include "zrpropertypanelwidget.h"

#include "formwidgets/fontstylewidget.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractionpropertypanellabel.h"

#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>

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

QPoint ZRPropertyInspectorWidget::titleStylePopupPlace(const QSize &popup) const
{
    // Under the button, from its left edge to the right (away from the icon
    // well); above it when the screen has no room below; always inside the
    // screen's available area.
    const QRect button(titleStyleButton->mapToGlobal(QPoint(0, 0)), titleStyleButton->size());
    QPoint place(button.left(), button.bottom() + 1);
    const QScreen *screen = titleStyleButton->screen();
    if (!screen)
        return place;
    const QRect area = screen->availableGeometry();
    if (place.y() + popup.height() > area.bottom() + 1 &&
        button.top() - popup.height() >= area.top())
        place.setY(button.top() - popup.height());
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - popup.width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - popup.height())));
    return place;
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
    // Placed once shown: only then is the size of its frame known.
    popup->show();
    popup->move(titleStylePopupPlace(popup->frameGeometry().size()));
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
