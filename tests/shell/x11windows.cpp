#include "x11windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>

namespace {

// A window may go between listing and reading it; Xlib's default handler
// would end the whole test on the error that follows.
int ignoreX11Error(Display *, XErrorEvent *)
{
    return 0;
}

long long windowPid(Display *display, Window window, Atom pidAtom)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    long long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<long long>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// One connection per thread for the whole test: opening and closing one per
// query, hundreds of times a second, is what the server is spared.
struct ThreadDisplay
{
    Display *display = nullptr;
    ~ThreadDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
};

Display *threadDisplay()
{
    static const bool threadsReady = XInitThreads() != 0;
    (void)threadsReady;
    thread_local ThreadDisplay connection;
    if (!connection.display) {
        XSetErrorHandler(&ignoreX11Error);
        connection.display = XOpenDisplay(nullptr);
    }
    return connection.display;
}

} // namespace

int x11WindowState(long long pid, const char *title)
{
    if (pid <= 0)
        return -1;
    Display *display = threadDisplay();
    if (!display)
        return -1;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    int state = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && state < 1; ++i) {
            if (windowPid(display, children[i], pidAtom) != pid)
                continue;
            char *name = nullptr;
            const bool named =
                XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0;
            if (name)
                XFree(name);
            if (!named)
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes))
                state = attributes.map_state == IsViewable ? 1 : 0;
        }
        if (children)
            XFree(children);
    }
    XSync(display, False);
    return state;
}

std::string x11WindowTitle(long long pid)
{
    Display *display = threadDisplay();
    if (!display || pid <= 0)
        return {};
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8Atom = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::string title;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && title.empty(); ++i) {
            if (windowPid(display, children[i], pidAtom) != pid)
                continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long length = 0;
            unsigned long after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, children[i], nameAtom, 0, 1024, False, utf8Atom, &type,
                                   &format, &length, &after, &data) == Success &&
                data && format == 8)
                title.assign(reinterpret_cast<const char *>(data), length);
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
    }
    XSync(display, False);
    return title;
}

X11WindowWatcher::X11WindowWatcher(long long pid, const char *title)
    : thread([this, pid, name = std::string(title)] {
          while (!stop.load()) {
              const int state = x11WindowState(pid, name.c_str());
              current.store(state);
              if (state == 1)
                  seenViewable.store(true);
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
      })
{}

X11WindowWatcher::~X11WindowWatcher()
{
    stop.store(true);
    thread.join();
}
