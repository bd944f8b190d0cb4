#include "zrsecondaryscreenwidget.h"

#include "zractioncanvaslabel.h"
#include "zrcanvasmodels.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedLayout>

ZRSecondaryScreenWidget::ZRSecondaryScreenWidget(QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
}

void ZRSecondaryScreenWidget::initSecondaryScreenKeyWidget(unsigned rows, unsigned columns)
{
    if (m_keyPage)
        return;
    m_keyPage = new QWidget(this);
    auto *grid = new QGridLayout(m_keyPage);
    grid->setSpacing(16);
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            auto *slot = new ZRActionCanvasLabel(m_keyPage);
            slot->setController(QStringLiteral("Keypad"));
            slot->setLocation(ZRCanvasModels::deviceLocation(QStringLiteral("BENO"),
                                                             static_cast<int>(m_keySlots.size())));
            slot->setFixedSize(76, 76);
            grid->addWidget(slot, static_cast<int>(r), static_cast<int>(c));
            m_keySlots.append(slot);
        }
    }
    m_stack->insertWidget(0, m_keyPage);
}

void ZRSecondaryScreenWidget::initSecondaryScreenDisplayWidget(unsigned pages)
{
    for (unsigned p = 0; p < pages; ++p) {
        auto *page = new QWidget(this);
        auto *row = new QHBoxLayout(page);
        row->setSpacing(0);
        QList<ZRActionCanvasLabel *> pageSlots;
        for (int i = 0; i < SlotsPerPage; ++i) {
            auto *slot = new ZRActionCanvasLabel(page);
            slot->setController(QStringLiteral("SecondaryScreen"));
            slot->setLocation(i + 1);
            slot->setFixedSize(90, 76);
            slot->setSendImageState(ZRActionCanvasLabel::SendImageOff);
            row->addWidget(slot);
            pageSlots.append(slot);
        }
        m_pageSlots.append(pageSlots);
        m_pages.append(page);
        m_stack->addWidget(page);
    }
}

QList<ZRActionCanvasLabel *> ZRSecondaryScreenWidget::getActionCanvasLabelList() const
{
    if (m_currentPage > 0 && m_currentPage <= m_pageSlots.size())
        return m_pageSlots.at(m_currentPage - 1);
    return m_keySlots;
}

QList<ZRActionCanvasLabel *> ZRSecondaryScreenWidget::getAllActionCanvasLabel() const
{
    QList<ZRActionCanvasLabel *> all = m_keySlots;
    for (const QList<ZRActionCanvasLabel *> &page : m_pageSlots)
        all.append(page);
    return all;
}

void ZRSecondaryScreenWidget::updateDisplay(unsigned n)
{
    if (n > 0 && static_cast<int>(n) > m_pageSlots.size())
        return;
    m_currentPage = static_cast<int>(n);
    const auto keysState =
        n == 0 ? ZRActionCanvasLabel::SendImageOn : ZRActionCanvasLabel::SendImageOff;
    for (ZRActionCanvasLabel *slot : std::as_const(m_keySlots))
        slot->setSendImageState(keysState);
    for (int p = 0; p < m_pageSlots.size(); ++p) {
        const auto state = static_cast<int>(n) == p + 1 ? ZRActionCanvasLabel::SendImageOn
                                                        : ZRActionCanvasLabel::SendImageOff;
        for (ZRActionCanvasLabel *slot : m_pageSlots.at(p))
            slot->setSendImageState(state);
    }
    if (n == 0) {
        if (m_keyPage)
            m_stack->setCurrentWidget(m_keyPage);
    } else {
        m_stack->setCurrentWidget(m_pages.at(static_cast<int>(n) - 1));
    }
}

void ZRSecondaryScreenWidget::updateActionData(const ProfileData &profile)
{
    const QList<ActionData> actions = profile.getActionDataList();
    for (ZRActionCanvasLabel *slot : getActionCanvasLabelList()) {
        slot->resetActionData();
        const QString position = slot->getActionData().Coordinates;
        for (const ActionData &action : actions) {
            if (action.Coordinates == QLatin1String("-1,-1") || action.Coordinates != position)
                continue;
            slot->setActionData(action);
            break;
        }
        emit sigUpdateActionStatus(slot);
    }
}

void ZRSecondaryScreenWidget::uploadBackgroundImage()
{
    qInfo().noquote() << "Secondary screen page" << m_currentPage << "has no background to send";
}
