#pragma once

#include "hookmac/cgtypes.h"

#include <QObject>
#include <QPoint>

// Synthetic mouse input: clicks, double clicks, pointer moves and wheel
// scrolls, posted through the platform layer. Callable from any thread.
class SimulatedMouseEvent : public QObject
{
    Q_OBJECT

public:
    enum MouseButton {
        LeftButton = 0,
        RightButton = 1,
        VerticalWheel = 2,
        HorizontalWheel = 3,
        SideButton1 = 4,
        SideButton2 = 5,
    };
    Q_ENUM(MouseButton)

    explicit SimulatedMouseEvent(QObject *parent = nullptr);

    // A negative coordinate clicks at the pointer.
    void simulateMouseClick(MouseButton button, int x, int y, bool unused = false);
    void simulateMouseDoubleClick(MouseButton button, int x, int y, bool unused = false);
    void simulateMouseMove(int x, int y, bool unused = false);
    void simulateMouseWheelMovement(MouseButton button, int amount);
    // A click (or double click) and a move at exactly this desktop position,
    // negative coordinates included: a screen left of or above the primary
    // one lies there.
    void clickAt(MouseButton button, const QPoint &position, bool doubleClick);
    void moveTo(const QPoint &position);
};

void postMouseClickEvent(CGMouseButton button, int x, int y, bool doubleClick);
void postMouseClickEventAt(CGMouseButton button, const CGPoint &point, bool doubleClick);
void postMouseEvent(CGMouseButton button, CGEventType type, const CGPoint &point,
                    qint64 clickState);
void postMouseScrollWheelEvent(int horizontal, int vertical);
CGPoint getMouseCursorLocation();
