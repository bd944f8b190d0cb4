#pragma once

#include <QtGlobal>

// The event vocabulary synthetic input is described in: mouse buttons, event
// types and points as the key tables' platform numbers them. The platform
// layer (src/platform) turns them into events of the desktop in use.
enum CGMouseButton : quint32 {
    kCGMouseButtonLeft = 0,
    kCGMouseButtonRight = 1,
    kCGMouseButtonCenter = 2,
};

enum CGEventType : quint32 {
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
};

struct CGPoint
{
    double x = 0;
    double y = 0;
};
