#pragma once

#include "shareddata/shareddata.h"

#include <QList>
#include <QWidget>

class QStackedLayout;
class ZRActionCanvasLabel;

// The key page and the secondary-screen pages of the knob model with a
// secondary touch screen: a grid of key slots, and pages of four screen slots
// each, one of them shown at a time. The key canvas places it and wires its
// slots like its own. GUI thread only.
class ZRSecondaryScreenWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SlotsPerPage = 4;

    explicit ZRSecondaryScreenWidget(QWidget *parent = nullptr);

    void initSecondaryScreenKeyWidget(unsigned rows, unsigned columns);
    void initSecondaryScreenDisplayWidget(unsigned pages);

    // -1 before the first display, 0 while the key page is shown, n from 1 a
    // secondary-screen page.
    int getCurrentDisplayPage() const { return m_currentPage; }
    // The slots of the page shown; the key slots while no screen page is shown.
    QList<ZRActionCanvasLabel *> getActionCanvasLabelList() const;
    // The key slots, then the slots of every page.
    QList<ZRActionCanvasLabel *> getAllActionCanvasLabel() const;
    int pageCount() const { return static_cast<int>(m_pageSlots.size()); }

    // 0 shows the key page; n from 1 shows screen page n (ignored when there is
    // no such page). Image sending follows what is shown.
    void updateDisplay(unsigned n);
    // Binds a profile's actions to the slots shown.
    void updateActionData(const ProfileData &profile);
    // Queues the background of the page shown (a page without background
    // picture sends nothing).
    void uploadBackgroundImage();

signals:
    void sigUpdateActionStatus(ZRActionCanvasLabel *slot);

private:
    QStackedLayout *m_stack = nullptr;
    QWidget *m_keyPage = nullptr;
    QList<ZRActionCanvasLabel *> m_keySlots;
    QList<QList<ZRActionCanvasLabel *>> m_pageSlots;
    QList<QWidget *> m_pages;
    int m_currentPage = -1;
};
