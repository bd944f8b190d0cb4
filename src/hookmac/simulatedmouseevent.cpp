/*
 * Builds clicks, moves and wheel scrolls out of single platform mouse events. A MouseButton is
 * first mapped to one of three platform buttons, then postMouseClickEventAt() expands the click
 * into down and up events at one point. The simulate methods give negative coordinates a special
 * meaning, while clickAt() and moveTo() bypass that and use the position as it is. No state is
 * kept between calls and no lock is taken here.
 */
#include "simulatedmouseevent.h"

#include "platform/platform.h"

namespace {
// The button a click of each MouseButton uses.
bool clickButton(SimulatedMouseEvent::MouseButton button, CGMouseButton &out)
{
    switch (button) {
    case SimulatedMouseEvent::LeftButton:
        out = kCGMouseButtonLeft;
        return true;
    case SimulatedMouseEvent::RightButton:
        out = kCGMouseButtonRight;
        return true;
    // Both wheels and both side buttons share the center button when clicked.
    case SimulatedMouseEvent::VerticalWheel:
    case SimulatedMouseEvent::HorizontalWheel:
    case SimulatedMouseEvent::SideButton1:
    case SimulatedMouseEvent::SideButton2:
        out = kCGMouseButtonCenter;
        return true;
    }
    // Reached by a value outside the enumeration. The output is then left unset, so callers must
    // test the result before using it.
    return false;
}
} // namespace

SimulatedMouseEvent::SimulatedMouseEvent(QObject *parent) : QObject(parent) {}

void SimulatedMouseEvent::simulateMouseClick(MouseButton button, int x, int y, bool)
{
    CGMouseButton cgButton;
    if (clickButton(button, cgButton))
        postMouseClickEvent(cgButton, x, y, false);
}

void SimulatedMouseEvent::simulateMouseDoubleClick(MouseButton button, int x, int y, bool)
{
    CGMouseButton cgButton;
    if (clickButton(button, cgButton))
        postMouseClickEvent(cgButton, x, y, true);
}

void SimulatedMouseEvent::simulateMouseMove(int x, int y, bool)
{
    // A negative coordinate drops the move altogether, unlike a click, which falls back to the
    // pointer.
    if (x < 0 || y < 0)
        return;
    postMouseEvent(kCGMouseButtonLeft, kCGEventMouseMoved, CGPoint{double(x), double(y)}, 1);
}

void SimulatedMouseEvent::simulateMouseWheelMovement(MouseButton button, int amount)
{
    // Any other button scrolls nothing. The sign of the amount is passed on unchanged.
    if (button == VerticalWheel)
        postMouseScrollWheelEvent(0, amount);
    else if (button == HorizontalWheel)
        postMouseScrollWheelEvent(amount, 0);
}

void SimulatedMouseEvent::clickAt(MouseButton button, const QPoint &position, bool doubleClick)
{
    CGMouseButton cgButton;
    if (clickButton(button, cgButton))
        postMouseClickEventAt(cgButton, CGPoint{double(position.x()), double(position.y())},
                              doubleClick);
}

void SimulatedMouseEvent::moveTo(const QPoint &position)
{
    postMouseEvent(kCGMouseButtonLeft, kCGEventMouseMoved,
                   CGPoint{double(position.x()), double(position.y())}, 1);
}

void postMouseClickEvent(CGMouseButton button, int x, int y, bool doubleClick)
{
    // One negative coordinate is enough to discard both: -1, 500 clicks at the pointer, not at
    // height 500. Zero counts as a real coordinate.
    postMouseClickEventAt(
        button, (x < 0 || y < 0) ? getMouseCursorLocation() : CGPoint{double(x), double(y)},
        doubleClick);
}

void postMouseClickEventAt(CGMouseButton button, const CGPoint &point, bool doubleClick)
{
    CGEventType down, up;
    switch (button) {
    case kCGMouseButtonLeft:
        down = kCGEventLeftMouseDown;
        up = kCGEventLeftMouseUp;
        break;
    case kCGMouseButtonRight:
        down = kCGEventRightMouseDown;
        up = kCGEventRightMouseUp;
        break;
    case kCGMouseButtonCenter:
        down = kCGEventOtherMouseDown;
        up = kCGEventOtherMouseUp;
        break;
    default:
        // Leaves before the two event types are read, as they have no value here.
        return;
    }
    postMouseEvent(button, down, point, 1);
    postMouseEvent(button, up, point, 1);
    // A double click is four events at the same point: down and up with click state 1, then down
    // and up with click state 2.
    if (doubleClick) {
        postMouseEvent(button, down, point, 2);
        postMouseEvent(button, up, point, 2);
    }
}

void postMouseEvent(CGMouseButton button, CGEventType type, const CGPoint &point, qint64 clickState)
{
    Platform::instance()->postMouseEvent(int(button), int(type), QPointF(point.x, point.y),
                                         clickState);
}

void postMouseScrollWheelEvent(int horizontal, int vertical)
{
    // The platform call takes the vertical amount first, the reverse of this function's order.
    Platform::instance()->postScrollWheel(vertical, horizontal);
}

CGPoint getMouseCursorLocation()
{
    const QPointF position = Platform::instance()->pointerPosition();
    return CGPoint{position.x(), position.y()};
}
