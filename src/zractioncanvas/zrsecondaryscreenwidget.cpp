/*
 * Builds two sets of slots, a key grid and four slots per page, in one centred column and shows
 * one set at a time. updateDisplay() picks the view and the page and switches image sending to
 * match; updateActionData() reads that choice and fills the slots shown, so it has to come after
 * the switch. In the page view the background is loaded first, because the slots take their pieces
 * of the image from it. Pages are numbered from 1 while m_pages is indexed from 0. An event filter
 * on the widget and its slots releases the selected slot when another click or a drop arrives.
 */
#include "zrsecondaryscreenwidget.h"

#include "language/languageutilities.h"
#include "screenimages/zrscreenwidget.h"
#include "screenimages/zrsecondaryscreenbackgroundeditwidget.h"
#include "zractioncanvaslabel.h"
#include "zrcanvasmodels.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Sizes in pixels. The page slot size is also the size of the transparent image each page slot is
// given, so the two have to change together.
constexpr int kPageSlotWidth = 210;
constexpr int kPageSlotHeight = 120;
constexpr int kKeySlotSize = 76;
} // namespace

ZRSecondaryScreenWidget::ZRSecondaryScreenWidget(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QWidget { background-color: rgb(45, 45, 45); }"));
    auto *centring = new QHBoxLayout(this);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(5, 5, 5, 5);
    m_column->setSpacing(0);
    m_column->setAlignment(Qt::AlignCenter);
    // The stretches on both sides of the column keep it in the middle when the widget is wider
    // than its content.
    centring->addStretch();
    centring->addLayout(m_column);
    centring->addStretch();
    // The widget filters its own events too, so that a press beside the slots also releases the
    // selected one.
    installEventFilter(this);
}

// Builds the key grid once. A later call returns at once, even with other numbers of rows and
// columns.
void ZRSecondaryScreenWidget::initSecondaryScreenKeyWidget(unsigned rows, unsigned columns)
{
    if (m_keyArea)
        return;
    m_keyArea = new QWidget(this);
    auto *grid = new QGridLayout(m_keyArea);
    grid->setSpacing(16);
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            auto *slot = new ZRActionCanvasLabel(m_keyArea);
            slot->setController(QStringLiteral("Keypad"));
            slot->installEventFilter(this);
            // The list size before the append is the slot's index, counted row by row: with 5
            // columns, row 1 and column 2 give index 7. updateActionData() computes the location
            // from the same index.
            slot->setLocation(ZRCanvasModels::deviceLocation(QStringLiteral("BENO"),
                                                             static_cast<int>(m_keySlots.size())));
            slot->setFixedSize(kKeySlotSize, kKeySlotSize);
            grid->addWidget(slot, static_cast<int>(r), static_cast<int>(c), Qt::AlignCenter);
            m_keySlots.append(slot);
        }
    }
    m_column->addWidget(m_keyArea);
}

// The button row is built on the first call only, while the pages of each call are appended after
// those already there.
void ZRSecondaryScreenWidget::initSecondaryScreenDisplayWidget(unsigned pages)
{
    if (!m_changeBackgroundButton) {
        m_buttonRow = new QWidget(this);
        auto *row = new QHBoxLayout(m_buttonRow);
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(0);
        m_changeBackgroundButton = new QPushButton(
            LanguageUtilities::getTranslation(QStringLiteral("ChangeBackgroundImage"),
                                              QStringLiteral("Replace the background image")),
            this);
        m_changeBackgroundButton->setStyleSheet(QStringLiteral(
            "QPushButton {  color: rgb(255, 255, 255); background-color: rgb(50, 50, 50); "
            "border: 1px solid rgb(122, 122, 122); border-radius: 5px 5px 0px 0px; padding: "
            "5px;}QPushButton:hover { background-color: rgb(60, 60, 60); }QPushButton:focus { "
            "outline: none; }"));
        connect(m_changeBackgroundButton, &QPushButton::clicked, this,
                &ZRSecondaryScreenWidget::onChangeBackgroundClicked);
        row->addStretch();
        row->addWidget(m_changeBackgroundButton);
        row->addStretch();
        m_column->addWidget(m_buttonRow);
    }
    for (unsigned p = 0; p < pages; ++p) {
        Page page;
        page.screen = new ZRScreenWidget(this);
        page.screen->setMinimumSize(ZRScreenWidget::BackgroundWidth / 2,
                                    ZRScreenWidget::BackgroundHeight / 2);
        page.screen->setMaximumSize(ZRScreenWidget::BackgroundWidth,
                                    ZRScreenWidget::BackgroundHeight);
        auto *grid = new QGridLayout(page.screen);
        grid->setSpacing(0);
        // The index fills the two-column grid row by row: 0 is upper left, 1 upper right, 2 lower
        // left and 3 lower right. applySlotAreas() relies on this order.
        for (int i = 0; i < SlotsPerPage; ++i) {
            auto *slot = new ZRActionCanvasLabel(page.screen);
            slot->setController(QStringLiteral("SecondaryScreen"));
            slot->installEventFilter(this);
            slot->setLocation(i + 1);
            // A new page slot sends no images until updateDisplay() shows its page.
            slot->setSendImageState(ZRActionCanvasLabel::SendImageOff);
            grid->addWidget(slot, i / 2, i % 2, Qt::AlignCenter);
            page.slotList.append(slot);
        }
        m_column->addWidget(page.screen);
        m_pages.append(page);
    }
}

// Turns a page number into a list index and is the range check for callers: 0 (the key view) and
// -1 (nothing displayed yet) both give null.
ZRScreenWidget *ZRSecondaryScreenWidget::pageScreen(int page) const
{
    if (page < 1 || page > m_pages.size())
        return nullptr;
    return m_pages.at(page - 1).screen;
}

QList<ZRActionCanvasLabel *> ZRSecondaryScreenWidget::getActionCanvasLabelList() const
{
    // The view flag decides, not which widgets happen to be visible, so before the first
    // updateDisplay() the key slots are returned.
    if (m_pageView) {
        if (m_currentPage >= 1 && m_currentPage <= m_pages.size())
            return m_pages.at(m_currentPage - 1).slotList;
        return {};
    }
    return m_keySlots;
}

QList<ZRActionCanvasLabel *> ZRSecondaryScreenWidget::getAllActionCanvasLabel() const
{
    QList<ZRActionCanvasLabel *> all = m_keySlots;
    for (const Page &page : m_pages)
        all.append(page.slotList);
    return all;
}

// Switches visibility and image sending but binds no actions; the slots keep their contents until
// updateActionData() runs.
void ZRSecondaryScreenWidget::updateDisplay(unsigned page)
{
    const int count = static_cast<int>(m_pages.size());
    // Leaves before any state changes, so the view shown stays as it was. Page 0 passes even when
    // there are no pages.
    if (page > 0 && static_cast<int>(page) > count)
        return;
    const int shown = static_cast<int>(page);
    m_pageView = shown > 0;
    m_currentPage = shown;
    if (m_keyArea)
        m_keyArea->setVisible(!m_pageView);
    // Hidden slots must not send, or their images would mix with those of the view shown.
    for (ZRActionCanvasLabel *slot : std::as_const(m_keySlots))
        slot->setSendImageState(m_pageView ? ZRActionCanvasLabel::SendImageOff
                                           : ZRActionCanvasLabel::SendImageOn);
    if (m_buttonRow)
        m_buttonRow->setVisible(m_pageView);
    for (int p = 0; p < count; ++p) {
        // The index is one less than the page number: for page 2, only index 1 is shown and sends.
        const bool current = p + 1 == shown;
        m_pages.at(p).screen->setVisible(current);
        for (ZRActionCanvasLabel *slot : m_pages.at(p).slotList)
            slot->setSendImageState(current ? ZRActionCanvasLabel::SendImageOn
                                            : ZRActionCanvasLabel::SendImageOff);
    }
    // True for the key view and false for a page. It comes last, so a receiver called directly
    // already finds the new view and page in the getters.
    emit sigShowSecondaryScreenPlugins(page == 0);
}

QString ZRSecondaryScreenWidget::defaultBackgroundPath(int page)
{
    return QStringLiteral(":/images/Background/defaultBackgroundImage%1.png").arg(page);
}

// Clears the slot, then gives it the first action whose coordinates equal its own. Later actions
// with the same coordinates are ignored, and without a match the slot stays reset.
void ZRSecondaryScreenWidget::bindSlotAction(ZRActionCanvasLabel *slot,
                                             const QList<ActionData> &actions)
{
    slot->resetActionData();
    const QString position = slot->getActionData().Coordinates;
    for (const ActionData &action : actions) {
        // Coordinates are compared as text, so they must be written in exactly the same form. An
        // action at "-1,-1" is never bound to a slot.
        if (action.Coordinates == QLatin1String("-1,-1") || action.Coordinates != position)
            continue;
        slot->setActionData(action);
        return;
    }
}

void ZRSecondaryScreenWidget::applySlotAreas(const Page &page)
{
    const ZRScreenWidget *screen = page.screen;
    // Both arrays follow the slot order of the page grid, so index 2 is the lower left area for
    // the lower left slot. Reordering one of them would give slots a piece of the wrong corner.
    const QRect rects[] = {screen->getUpperLeftRect(), screen->getUpperRightRect(),
                           screen->getLowerLeftRect(), screen->getLowerRightRect()};
    const QImage areas[] = {screen->getUpperLeft(), screen->getUpperRight(), screen->getLowerLeft(),
                            screen->getLowerRight()};
    for (int i = 0; i < page.slotList.size() && i < SlotsPerPage; ++i) {
        page.slotList.at(i)->setTmpBackgroundImageRect(rects[i]);
        page.slotList.at(i)->setTmpBackgroundImage(areas[i]);
    }
}

void ZRSecondaryScreenWidget::updateActionData(const ProfileData &profile)
{
    const QList<ActionData> actions = profile.getActionDataList();
    if (m_pageView) {
        if (m_currentPage < 1 || m_currentPage > m_pages.size())
            return;
        const Page &page = m_pages.at(m_currentPage - 1);
        const QString named =
            profile.Manifest.object().value(QStringLiteral("BackgroundImage")).toString();
        // Stays false when the manifest names no background or the named image does not load;
        // either way the page's default is used, and only the second case is logged.
        bool shown = false;
        if (!named.isEmpty())
            shown = page.screen->setBackgroundImage(profile.FolderPath + QLatin1Char('/') + named);
        if (!shown) {
            if (!named.isEmpty())
                qInfo().noquote() << "Page" << m_currentPage
                                  << "background does not load, the default is shown:" << named;
            page.screen->setBackgroundImage(defaultBackgroundPath(m_currentPage));
        }
        page.screen->uploadBackgroundImage(false);

        // A new QImage has undefined pixels, so it is filled before use. The ARGB32 format has the
        // alpha channel that transparency needs.
        QImage transparent(kPageSlotWidth, kPageSlotHeight, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        for (int i = 0; i < page.slotList.size(); ++i) {
            ZRActionCanvasLabel *slot = page.slotList.at(i);
            slot->setLocation(i + 1);
            slot->setFixedSize(kPageSlotWidth, kPageSlotHeight);
            slot->setTmpTransparentBackgroundImage(transparent);
        }
        // Has to follow setBackgroundImage(), as the areas are cut from the image the screen holds
        // now.
        applySlotAreas(page);
        for (ZRActionCanvasLabel *slot : page.slotList) {
            bindSlotAction(slot, actions);
            slot->show();
        }
        return;
    }
    for (int i = 0; i < m_keySlots.size(); ++i) {
        ZRActionCanvasLabel *slot = m_keySlots.at(i);
        // Slots from index 15 on keep the location they were given when the grid was built.
        if (i < 15)
            slot->setLocation(ZRCanvasModels::deviceLocation(QStringLiteral("BENO"), i));
        slot->setFixedSize(kKeySlotSize, kKeySlotSize);
        bindSlotAction(slot, actions);
        // Sent after the binding, so that receivers find the new action in the slot.
        emit sigUpdateActionStatus(slot);
        slot->show();
    }
}

void ZRSecondaryScreenWidget::uploadBackgroundImage()
{
    // In the key view the page number is 0 or less, so there is no screen and nothing is sent.
    if (ZRScreenWidget *screen = pageScreen(m_currentPage))
        screen->uploadBackgroundImage(false);
}

// Works on the page named, which need not be the one shown. An unknown page or an image that does
// not load ends it before anything is sent or any slot changes.
void ZRSecondaryScreenWidget::onUploadBackgroundImage(unsigned page,
                                                      const QString &newBackgroundImage)
{
    ZRScreenWidget *screen = pageScreen(static_cast<int>(page));
    if (!screen)
        return;
    if (!screen->setBackgroundImage(newBackgroundImage))
        return;
    screen->uploadBackgroundImage(true);
    // The sizes are those of the upload just made, so they are read after it. The window exists
    // only once the button has been clicked.
    if (m_backgroundWindow)
        m_backgroundWindow->setPieceSizes(screen->lastPieceSizes());
    // The index is in range because pageScreen() found a screen for this page above.
    applySlotAreas(m_pages.at(static_cast<int>(page) - 1));
}

void ZRSecondaryScreenWidget::onChangeBackgroundClicked()
{
    // The window is made on the first click and reused afterwards, so its signal is connected just
    // once.
    if (!m_backgroundWindow) {
        m_backgroundWindow = new ZRSecondaryScreenBackgroundEditWidget(nullptr);
        connect(m_backgroundWindow, &ZRSecondaryScreenBackgroundEditWidget::sigUpdateImageDisplay,
                this, [this](int page, const QString &path) {
                    onUploadBackgroundImage(static_cast<unsigned>(qMax(0, page)), path);
                });
        // The window has no parent; it goes with this widget.
        connect(this, &QObject::destroyed, m_backgroundWindow, &QObject::deleteLater);
    }
    // The page can still be -1, which as an unsigned number would become a huge page; qMax turns
    // it into 0.
    m_backgroundWindow->setImageLocation(static_cast<unsigned>(qMax(0, m_currentPage)));
    m_backgroundWindow->show();
}

// Looks at the slots of the current view only and stops after the first selected one, so at most
// one slot is released per call.
void ZRSecondaryScreenWidget::resetActionCanvasLabelClickState()
{
    for (ZRActionCanvasLabel *slot : getActionCanvasLabelList()) {
        if (slot->isOnClickStyles()) {
            slot->changeToReleaseStyles();
            emit slot->sigShowSelectActionTipsWidget();
            return;
        }
    }
}

// Only observes: the result is left to the base class, so the slots still get their events. The
// filter runs before a slot's own handler, so the old selection is gone before the newly clicked
// slot reacts.
bool ZRSecondaryScreenWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::MouseButtonPress)
            resetActionCanvasLabelClickState();
    } else if (qobject_cast<ZRActionCanvasLabel *>(watched)) {
        const QEvent::Type type = event->type();
        // Only a mouse press or release is a QMouseEvent: cast after the type test.
        const auto button = [event]() { return static_cast<QMouseEvent *>(event)->button(); };
        if (type == QEvent::Drop ||
            (type == QEvent::MouseButtonPress && button() == Qt::LeftButton) ||
            (type == QEvent::MouseButtonRelease && button() == Qt::RightButton))
            resetActionCanvasLabelClickState();
    }
    return QWidget::eventFilter(watched, event);
}
