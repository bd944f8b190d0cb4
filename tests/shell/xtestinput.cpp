#include "xtestinput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace {

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle openWithXTest()
{
    DisplayHandle display(XOpenDisplay(nullptr));
    int event = 0, error = 0, major = 0, minor = 0;
    if (display && !XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        display.reset();
    return display;
}

} // namespace

bool xtestMove(int x, int y)
{
    const DisplayHandle display = openWithXTest();
    if (!display)
        return false;
    XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool xtestClick(int x, int y)
{
    const DisplayHandle display = openWithXTest();
    if (!display)
        return false;
    XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}

bool xtestChord(const std::vector<std::string> &keysymNames)
{
    const DisplayHandle display = openWithXTest();
    if (!display)
        return false;
    std::vector<KeyCode> codes;
    for (const std::string &name : keysymNames) {
        const KeySym keysym = XStringToKeysym(name.c_str());
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keysym);
        if (code == 0)
            return false;
        codes.push_back(code);
    }
    for (const KeyCode code : codes)
        XTestFakeKeyEvent(display.get(), code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
    XSync(display.get(), False);
    return true;
}
