/*
 * Turns codes, glyphs and text into key events posted through the platform layer. Glyphs are first
 * looked up as codes, and both forms end in pressCombination(), which hands a combination ending
 * in a mouse code to pressKeysThenClick(). The public methods take s_combinationLock and the
 * helpers rely on it being held; the free post functions take no lock themselves. The mutex is not
 * recursive, so nothing that runs under it may call a public method that locks again.
 */
#include "simulatedkeyboardevent.h"

#include "hookmac/simulatedmouseevent.h"
#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "platform/platform.h"
#include "winclipboard/winclipboard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {
// Held for a whole key, combination or text, never across unrelated pauses.
QMutex s_combinationLock;

// Blocks the calling thread: 60 ms in the normal case, or a busy wait of 60 µs (60000 ns) in the
// fast one. With a normal pause after each key, a two-key combination takes at least 120 ms.
void pause(bool fast)
{
    if (!fast) {
        QThread::usleep(SimulatedKeyboardEvent::NormalPauseUs);
        return;
    }
    // A sleep this short overshoots by the timer slack and the scheduler's
    // wake-up, several times the pause itself; waiting it out keeps it exact.
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < qint64(SimulatedKeyboardEvent::FastPauseUs) * 1000) {
    }
}

bool isMouseCode(quint16 code)
{
    return code == HotkeyKeyValueHandler::LeftMouseButton ||
           code == HotkeyKeyValueHandler::RightMouseButton ||
           code == HotkeyKeyValueHandler::OtherMouseButton;
}

// The lock is held by the caller.
void pressKeysThenClick(const QList<quint16> &codes, bool fast)
{
    // Needs at least one key before the click, so a lone mouse code presses nothing.
    if (codes.size() < 2)
        return;
    const int keys = codes.size() - 1;
    for (int i = 0; i < keys; ++i) {
        postKeyboardEvent(codes.at(i), true);
        pause(fast);
    }
    const quint16 last = codes.last();
    // A last code that is neither 161 nor 162 gives HorizontalWheel, which simulateMouseClick()
    // turns into a click of the center button.
    const SimulatedMouseEvent::MouseButton button =
        last == HotkeyKeyValueHandler::LeftMouseButton    ? SimulatedMouseEvent::LeftButton
        : last == HotkeyKeyValueHandler::RightMouseButton ? SimulatedMouseEvent::RightButton
                                                          : SimulatedMouseEvent::HorizontalWheel;
    // The coordinates -1, -1 click where the pointer is. For 55, 161 the sequence is 55 down,
    // pause, left click, pause, 55 up, so the modifier is held during the whole click.
    SimulatedMouseEvent().simulateMouseClick(button, -1, -1);
    pause(fast);
    for (int i = keys - 1; i >= 0; --i)
        postKeyboardEvent(codes.at(i), false);
}

// Text the keyboard cannot type goes the way of the text action's clipboard
// paste: onto the clipboard, then the paste keys. The clipboard belongs to the
// GUI thread; from another thread the paste is handed to it.
void pasteInstead(const QString &text)
{
    // The clipboard needs a GUI application object; the script mode runs
    // without one where no display is at hand.
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication *>(app)) {
        qWarning() << "the keyboard cannot type the text and there is no clipboard: nothing typed";
        return;
    }
    qInfo() << "the keyboard layout cannot type every character of the text: it is pasted";
    // The text is captured by value because the queued call runs after this function has returned.
    // The paste keys take s_combinationLock, so pasteInstead() must be called without it;
    // otherwise the GUI thread would wait for itself.
    const auto paste = [text] {
        WinClipboard clipboard;
        clipboard.copy(text);
        QList<QString> keys = clipboard.getPasteCommand();
        SimulatedKeyboardEvent().implementSimulateKeyboardInput(keys, true);
    };
    if (QThread::currentThread() == app->thread())
        paste();
    else
        QMetaObject::invokeMethod(app, paste, Qt::QueuedConnection);
}

void pressCombination(const QList<quint16> &codes, bool fast)
{
    if (codes.isEmpty())
        return;
    if (isMouseCode(codes.last())) {
        pressKeysThenClick(codes, fast);
        return;
    }
    for (const quint16 code : codes) {
        postKeyboardEvent(code, true);
        pause(fast);
    }
    // Released in reverse order, so that the modifiers named first outlast the key they modify:
    // 55, 56, 9 goes down in that order and comes up as 9, 56, 55.
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        postKeyboardEvent(*it, false);
}
} // namespace

SimulatedKeyboardEvent::SimulatedKeyboardEvent(QObject *parent) : QObject(parent) {}

void SimulatedKeyboardEvent::sendKey(quint16 code, bool fast)
{
    QMutexLocker locker(&s_combinationLock);
    postKeyboardEvent(code, true);
    pause(fast);
    postKeyboardEvent(code, false);
}

void SimulatedKeyboardEvent::implementSimulateKeyboardInput(QList<quint16> &codes, bool fast)
{
    if (codes.isEmpty())
        return;
    QMutexLocker locker(&s_combinationLock);
    pressCombination(codes, fast);
}

void SimulatedKeyboardEvent::implementSimulateKeyboardInput(QList<QString> &glyphs, bool fast)
{
    if (glyphs.isEmpty())
        return;
    const HotkeyKeyValueHandler *table = HotkeyKeyValueHandler::instance();
    QList<quint16> codes;
    codes.reserve(glyphs.size());
    for (const QString &glyph : glyphs) {
        // Every glyph is resolved before the first key goes down, so an unknown one in the middle
        // leaves no key pressed. The optional is needed because 0 is a real code, that of "A".
        const std::optional<quint16> code = table->findValue_Show(glyph);
        if (!code) {
            qWarning() << "key combination" << glyphs << "names an unknown key" << glyph
                       << "- nothing pressed";
            return;
        }
        codes << *code;
    }
    QMutexLocker locker(&s_combinationLock);
    pressCombination(codes, fast);
}

void SimulatedKeyboardEvent::sendKeyboardMouesEvent(const QList<quint16> &codes, bool fast)
{
    if (codes.size() < 2)
        return;
    QMutexLocker locker(&s_combinationLock);
    pressKeysThenClick(codes, fast);
}

void SimulatedKeyboardEvent::sendString(const QString &text)
{
    if (text.isEmpty())
        return;
    // Decided for the text as a whole, before the lock is taken: it is either typed or pasted,
    // never split between the two. From another thread sendString() returns before the paste has
    // happened.
    if (!Platform::instance()->canTypeText(text)) {
        pasteInstead(text);
        return;
    }
    QMutexLocker locker(&s_combinationLock);
    postUnicode(text);
}

void SimulatedKeyboardEvent::testSimulateKeyboardInput() {}

void postKeyboardEvent(quint16 code, bool down)
{
    Platform::instance()->postKey(code, down, 0);
}

void postKeyboardEvent(quint16 code, bool down, quint64 flags)
{
    Platform::instance()->postKey(code, down, flags);
}

void postUnicode(const QString &text)
{
    postUnicode(text, 0);
}

void postUnicode(const QString &text, quint64 flags)
{
    Platform *platform = Platform::instance();
    // Goes through UTF-16 units, not characters. A character beyond U+FFFF is sent as its two
    // surrogates, each with its own down and up: U+1F600 gives D83D down, D83D up, DE00 down, DE00
    // up.
    for (const QChar unit : text) {
        platform->postUnicodeUnit(unit.unicode(), true, flags);
        platform->postUnicodeUnit(unit.unicode(), false, flags);
    }
}
