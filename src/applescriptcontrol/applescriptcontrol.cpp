/*
 * Presses keys on macOS by composing AppleScript and feeding it to an interpreter process. The
 * playback and editing actions name a key and its modifiers; pressKey looks up the key code, wraps
 * the command in a tell block for System Events and passes it to writeDataToAppleScript. That
 * method runs one script at a time on the shared m_process and blocks its caller until the script
 * ends or a time limit passes. The constructor fills the key table from HotkeyKeyValueHandler, so
 * the names used by the actions must match its glyphs.
 */
#include "applescriptcontrol.h"

#include "hotkeykeyvaluehandler/hotkeykeyvaluehandler.h"
#include "platform/platform.h"
#include "utilities/timings.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
// Puts each argument in place of its placeholder once; an argument is never
// searched for placeholders again.
QString fill(const char *pattern, const QString &first)
{
    return QString::fromLatin1(pattern).arg(first);
}

QString fill(const char *pattern, const QString &first, const QString &second)
{
    // arg() with two arguments fills both places in one pass. Chained calls would treat a %2
    // inside the first argument as a placeholder.
    return QString::fromLatin1(pattern).arg(first, second);
}

QString quotedName(const QString &name)
{
    QString inner = name;
    // Drops one surrounding pair of quotes, so a name that already carries them, such as
    // m_systemEvents, is not quoted twice. The size check keeps a lone quote from counting as both
    // opening and closing.
    if (inner.size() >= 2 && inner.startsWith(QLatin1Char('"')) && inner.endsWith(QLatin1Char('"')))
        inner = inner.mid(1, inner.size() - 2);
    return QLatin1Char('"') + AppleScriptControl::escapeStringLiteral(inner) + QLatin1Char('"');
}
} // namespace

// The modifier texts are AppleScript list items without braces; getKeyboardInputAppleScriptCommand
// puts them between the braces of its using clause.
AppleScriptControl::AppleScriptControl(QObject *parent)
    : QObject(parent), m_command(QStringLiteral("command down")),
      m_option(QStringLiteral("option down")), m_control(QStringLiteral("control down")),
      m_shift(QStringLiteral("shift down")),
      m_commandOption(QStringLiteral("command down, option down")),
      m_commandControl(QStringLiteral("command down, control down")),
      m_commandShift(QStringLiteral("command down, shift down")),
      m_optionControl(QStringLiteral("option down, control down")),
      m_optionShift(QStringLiteral("option down, shift down")),
      m_controlShift(QStringLiteral("control down, shift down")),
      m_commandOptionControl(QStringLiteral("command down, option down, control down")),
      m_commandOptionShift(QStringLiteral("command down, option down, shift down")),
      m_commandControlShift(QStringLiteral("command down, control down, shift down")),
      m_optionControlShift(QStringLiteral("option down, control down, shift down")),
      m_commandOptionControlShift(
          QStringLiteral("command down, option down, control down, shift down")),
      m_systemEvents(QStringLiteral("\"System Events\"")),
      m_volumeSettings(QStringLiteral("set volumeSettings to get volume settings")),
      m_allVolumes(QStringLiteral(
          "output volume of (get volume settings) & input volume of (get volume settings) & "
          "alert volume of (get volume settings) & output muted of (get volume settings)")),
      m_outputVolume(QStringLiteral("output volume of (get volume settings)")),
      m_inputVolume(QStringLiteral("input volume of (get volume settings)")),
      m_alertVolume(QStringLiteral("alert volume of (get volume settings)")),
      m_outputMuted(QStringLiteral("output muted of (get volume settings)")),
      m_toggleMute(QStringLiteral("set currentVolume to get volume settings\nif output muted of "
                                  "currentVolume is false then\nset volume with output "
                                  "muted\nelse\nset volume without output muted\nend if")),
      m_volumeStepDown(QStringLiteral(
          "set volume output volume (output volume of (get volume settings) - 6.25) --100%")),
      m_volumeStepUp(QStringLiteral(
          "set volume output volume (output volume of (get volume settings) + 6.25) --100%")),
      m_setOutputVolume(QStringLiteral("set volume output volume %s --100%")),
      m_setAlertVolume(QStringLiteral("set volume alert volume %s --100%")),
      m_setInputVolume(QStringLiteral("set volume input volume %s --100%")),
      m_listProcesses(QStringLiteral(
          "set listOfProcesses to every process\nset allProcess to {}\nrepeat with processItem "
          "in listOfProcesses\nset procname to name of processItem as string\nset processId to "
          "unix id of processItem as string\nset processDic to {ProcessName:procname, "
          "processId:processId\n}\ncopy processDic to end of allProcess\nend repeat\nreturn "
          "allProcess")),
      m_process(new QProcess)
{
    // Connected before any start, so that a failure to launch is logged as well.
    connect(m_process, &QProcess::errorOccurred, this, &AppleScriptControl::onProcessError);
    initVirtualKey_Show_Decimal();
}

AppleScriptControl::~AppleScriptControl()
{
    // The wait is bounded, so destruction goes on after at most five seconds. m_process was
    // created without a parent and must be deleted here.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    delete m_process;
}

void AppleScriptControl::onProcessError(QProcess::ProcessError error)
{
    // Also reached when writeDataToAppleScript kills a script that ran too long, which QProcess
    // reports as a crash.
    qCritical() << "Process error code:" << error;
    qCritical() << "Process error string:" << m_process->errorString();
}

bool AppleScriptControl::writeDataToAppleScript(QString &script)
{
    // Held for the whole run because all calls share m_process; a second thread waits here until
    // the first script has ended.
    QMutexLocker locker(&m_runLock);
    const Platform::ScriptInterpreter interpreter = Platform::instance()->scriptInterpreter();
    // QProcess would look up a bare program name in PATH, so which program runs would depend on
    // the environment.
    if (!QFileInfo(interpreter.program).isAbsolute()) {
        qCritical() << "the script interpreter is not named by an absolute path:"
                    << interpreter.program;
        return false;
    }
    m_process->start(interpreter.program, interpreter.arguments, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(Timings::ms(Timings::ScriptStart))) {
        // A launch that failed has already left the process in NotRunning. One that is merely slow
        // is still starting and must be stopped, or the next call could not start m_process.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        return false; // the reason is logged by onProcessError
    }
    m_process->write(script.toUtf8());
    // Signals the end of the script. An interpreter that reads standard input to its end would
    // otherwise wait until the time limit.
    m_process->closeWriteChannel();
    const int limit = Timings::ms(Timings::ScriptRun);
    if (!m_process->waitForFinished(limit)) {
        qCritical() << "the script interpreter did not end within" << limit << "ms: stopped";
        m_process->kill();
        m_process->waitForFinished(5000);
        return false;
    }
    // What the script writes is not used.
    (void)QString::fromUtf8(m_process->readAllStandardOutput());
    const QByteArray errors = m_process->readAllStandardError().trimmed();
    // Both checks are needed, since the exit code means something only after a normal exit.
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0) {
        qCritical() << "Script interpreter exit code:" << m_process->exitCode()
                    << (m_process->exitStatus() == QProcess::NormalExit ? "" : "(crashed)")
                    << errors;
        return false;
    }
    return true;
}

QString AppleScriptControl::escapeStringLiteral(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    // Works in a single pass, so added backslashes are not escaped again: a"b\c becomes a\"b\\c.
    // Other characters, line breaks included, pass unchanged.
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString AppleScriptControl::getKeyboardInputAppleScriptCommand(unsigned int keyCode,
                                                               const QString &modifiers)
{
    // Without modifiers the using clause is left out. Code 7 with m_command gives: key code 7
    // using {command down}.
    if (modifiers.isEmpty())
        return fill("key code %1", QString::number(keyCode));
    return fill("key code %1 using {%2}", QString::number(keyCode), modifiers);
}

QString AppleScriptControl::getKeyboardInputAppleScriptCommand(const QString &text,
                                                               const QString &modifiers)
{
    if (modifiers.isEmpty())
        return fill("keystroke \"%1\"", escapeStringLiteral(text));
    // Only the text is escaped, as it stands inside quotes; modifiers are inserted as AppleScript
    // and must be valid as such.
    return fill("keystroke \"%1\" using {%2}", escapeStringLiteral(text), modifiers);
}

QString AppleScriptControl::getApplicationAppleScriptCommand(const QString &application,
                                                             const QString &body)
{
    // The name is quoted and escaped, but body goes in unchanged and must already be AppleScript.
    // It may itself be a tell block, which is how application, process and window can be nested.
    return fill("tell application %1\n%2\nend tell\n", quotedName(application), body);
}

QString AppleScriptControl::getProcessAppleScriptCommand(const QString &process,
                                                         const QString &body)
{
    return fill("tell process %1\n%2\nend tell\n", quotedName(process), body);
}

QString AppleScriptControl::getWindowAppleScriptCommand(unsigned int window, const QString &body)
{
    // The window is addressed by its number, so unlike the names it is not quoted.
    return fill("tell window %1\n%2\nend tell\n", QString::number(window), body);
}

void AppleScriptControl::initVirtualKey_Show_Decimal()
{
    for (const HotkeyKeyValueHandler::Row &row : HotkeyKeyValueHandler::rows()) {
        if (row.code > 126)
            continue; // the mouse buttons are no keys
        // If two rows share a glyph, the later one replaces the earlier.
        m_keyTable.insert(QString::fromUtf8(row.glyph), row.code);
    }
}

unsigned int AppleScriptControl::getValue_Show_Demical(const QString &name) const
{
    // Returns 0 for an unknown name, although 0 can also be the code of a row. pressKey uses
    // constFind instead to tell the two apart.
    return m_keyTable.value(name, 0);
}

QString AppleScriptControl::getKey_Show_Demical(const unsigned int &code) const
{
    // The table is keyed by name, so finding a code means walking through it. If several names
    // share the code, the first one met is returned; an unknown code gives an empty string.
    for (auto it = m_keyTable.cbegin(); it != m_keyTable.cend(); ++it) {
        if (it.value() == code)
            return it.key();
    }
    return {};
}

void AppleScriptControl::pressKey(const QString &name, const QString &modifiers)
{
    // The name must match a table entry exactly, including case. An unknown one is logged and no
    // script is run.
    const auto it = m_keyTable.constFind(name);
    if (it == m_keyTable.cend()) {
        qWarning() << "no key named" << name << "- nothing pressed";
        return;
    }
    QString script = getApplicationAppleScriptCommand(
        m_systemEvents, getKeyboardInputAppleScriptCommand(it.value(), modifiers));
    if (!writeDataToAppleScript(script))
        qWarning() << "the key" << name << "could not be pressed through the script interpreter";
}

void AppleScriptControl::appleScriptPlaypause()
{
    // System Events sends the key to the application in front, so the effect of this and the
    // following shortcuts depends on what that application does with them.
    pressKey(QStringLiteral("Space"), {});
}
void AppleScriptControl::appleScriptPreviousTrack()
{
    // The arrow is outside Latin-1 and is decoded from UTF-8, just as the glyphs were when the
    // table was filled.
    pressKey(QString::fromUtf8("←"), m_command);
}
void AppleScriptControl::appleScriptNextTrack()
{
    pressKey(QString::fromUtf8("→"), m_command);
}
void AppleScriptControl::appleScriptStop()
{
    pressKey(QStringLiteral("."), m_command);
}
void AppleScriptControl::appleScriptFastForward()
{
    // Same arrow as for the next track; only the added Option key distinguishes the two.
    pressKey(QString::fromUtf8("→"), m_commandOption);
}
void AppleScriptControl::appleScriptFastRewind()
{
    pressKey(QString::fromUtf8("←"), m_commandOption);
}
void AppleScriptControl::appleScriptVolumeUp()
{
    pressKey(QString::fromUtf8("↑"), m_command);
}
void AppleScriptControl::appleScriptVolumeDown()
{
    pressKey(QString::fromUtf8("↓"), m_command);
}
void AppleScriptControl::appleScriptMute()
{
    // Looked up by name like the others, so it takes effect only if the table has an entry called
    // Mute.
    pressKey(QStringLiteral("Mute"), {});
}
void AppleScriptControl::appleScriptEject()
{
    pressKey(QStringLiteral("E"), m_command);
}
void AppleScriptControl::enterKeyInput()
{
    pressKey(QString::fromUtf8("↵"), {});
}
void AppleScriptControl::appleScriptSelectAll()
{
    // The capital is the table's name for the key, not a capital to be typed: Command is held,
    // Shift is not. The same goes for the editing shortcuts below.
    pressKey(QStringLiteral("A"), m_command);
}
void AppleScriptControl::appleScriptRevoke()
{
    pressKey(QStringLiteral("Z"), m_command);
}
void AppleScriptControl::appleScriptCut()
{
    pressKey(QStringLiteral("X"), m_command);
}
void AppleScriptControl::appleScriptCopy()
{
    pressKey(QStringLiteral("C"), m_command);
}
void AppleScriptControl::appleScriptPaste()
{
    pressKey(QStringLiteral("V"), m_command);
}
