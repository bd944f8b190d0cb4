#pragma once

#include "zractioncanvaslabel.h"

#include <QList>
#include <QWidget>

// The key slots of the connected pad in a plain grid: one slot per key of the
// current model, bound to the actions of the profile shown, and the pad's key
// events passed to them. The full key canvas (pages, folders, secondary
// screen, plugin commands, drag and drop) takes its place in the main window;
// this grid serves where only the slots are needed.
class ZRKeySlotGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ZRKeySlotGrid(QWidget *parent = nullptr);

    // Lays out the keys of the current model anew and binds the actions of the
    // profile shown; a slot without action is empty. The previous slots tell
    // their plugins that they disappear.
    void showCurrentProfile();

    QList<ZRActionCanvasLabel *> keySlots() const { return m_slots; }
    ZRActionCanvasLabel *slotOfKey(int key) const;
    ZRActionCanvasLabel *slotAt(int column, int row) const;

public slots:
    // A key of the pad: state 1 pressed, 0 released. Models that report
    // releases run a plugin action from press to release; the others send its
    // keyUp a short while after the press.
    void onPadKeyEvent(int key, int state);

private:
    void clearSlots();

    QList<ZRActionCanvasLabel *> m_slots;
};
