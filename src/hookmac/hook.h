#pragma once

#include <QObject>

// The global keyboard and mouse hooks of the hotkey recorder. The keyboard
// hook reports key downs, key ups and modifier changes and consumes them while
// it is enabled; the mouse hook reports button presses (161 left, 162 right,
// 163 other) and pointer moves and never consumes anything. Both start
// disabled. Lives on the GUI thread; the signals are emitted there.
//
// The platform gives the keyboard back by itself when the keyboard hook stays
// enabled longer than Timings::KeyboardHookHold, or when the user moves to
// another application while it is enabled (sigApplicationLeft), and release()
// switches both hooks off at once.
class Hook : public QObject
{
    Q_OBJECT

public:
    static Hook *instance();
    // Switches both hooks off and schedules the object's deletion; events that
    // arrive afterwards reach no object until instance() is called again.
    static void release();
    // Whether a singleton exists at the moment.
    static bool exists();

    void initHook();
    void enableKeyboardHook();
    void enableMouseHook();
    void disableKeyboardHook();
    void disableMouseHook();
    void disableHook();
    bool isKeyboardHookEnabled() const;
    bool isMouseHookEnabled() const;

signals:
    void sendKeyDownValue(unsigned int value);
    void sendKeyUpValue(unsigned int value);
    void sendFlagsValue(int value);
    void sendMousePressValue(unsigned int value);
    void sendCurrentMouseCoordinate(int x, int y);
    // The user moved to another application while the keyboard hook was
    // enabled; the keyboard hook is off already.
    void sigApplicationLeft();

private:
    explicit Hook(QObject *parent = nullptr);
    ~Hook() override;

    friend class HookForwarder;
    void eventTapKeyboardCallback(int type, quint16 code);
    void eventTapMouseCallback(int type, double x, double y);
    void eventTapApplicationLeft();
};
