/*
 * Turns a script into a list of deferred actions and runs them only after the last line has been
 * parsed. Each line is trimmed and either moves the tell depth or goes to the parser, which
 * matches it against the accepted forms and appends a closure holding its values. Power requests
 * go to the platform object, key codes and typed text to simulated keyboard events. The standard
 * input entry point wraps the same run and hands on its exit code.
 */
#include "applescriptinterpreter.h"

#include "hookmac/simulatedkeyboardevent.h"
#include "platform/platform.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

namespace {
using Statement = std::function<bool()>;

// Appends one key code per modifier, in list order: "command down, shift down" gives 55, 56. An
// empty list succeeds and adds nothing, which is how a statement without a using part passes. On
// an unknown name, codes found earlier stay in the list, so callers drop it.
bool modifierCodes(const QString &list, QList<quint16> &codes)
{
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString modifier = part.trimmed();
        if (modifier == QLatin1String("command down"))
            codes << 55;
        else if (modifier == QLatin1String("shift down"))
            codes << 56;
        else if (modifier == QLatin1String("option down"))
            codes << 58;
        else if (modifier == QLatin1String("control down"))
            codes << 59;
        else
            return false;
    }
    return true;
}

QString unescape(const QString &literal)
{
    QString text;
    for (int i = 0; i < literal.size(); ++i) {
        if (literal.at(i) == QLatin1Char('\\') && i + 1 < literal.size())
            ++i;
        text += literal.at(i);
    }
    return text;
}

bool parse(const QString &line, QList<Statement> &statements)
{
    static const QRegularExpression keyCode(
        QStringLiteral(R"re(^key code (\d{1,3})(?: using \{([a-z, ]*)\})?$)re"));
    static const QRegularExpression keystroke(
        QStringLiteral(R"re(^keystroke "((?:[^"\\]|\\.)*)"(?: using \{([a-z, ]*)\})?$)re"));

    if (line == QLatin1String("sleep") || line == QLatin1String("restart") ||
        line == QLatin1String("shut down")) {
        const Platform::PowerAction action =
            line == QLatin1String("sleep")     ? Platform::PowerAction::Sleep
            : line == QLatin1String("restart") ? Platform::PowerAction::Restart
                                               : Platform::PowerAction::ShutDown;
        statements << [action] { return Platform::instance()->power(action); };
        return true;
    }
    QRegularExpressionMatch match = keyCode.match(line);
    if (match.hasMatch()) {
        QList<quint16> codes;
        if (!modifierCodes(match.captured(2), codes) || match.captured(1).toInt() > 126)
            return false;
        // The main key goes last, after its modifiers: key code 8 with command down gives 55, 8.
        codes << quint16(match.captured(1).toInt());
        statements << [codes]() mutable {
            SimulatedKeyboardEvent().implementSimulateKeyboardInput(codes, true);
            return true;
        };
        return true;
    }
    match = keystroke.match(line);
    if (match.hasMatch()) {
        QList<quint16> modifiers;
        if (!modifierCodes(match.captured(2), modifiers))
            return false;
        const QString text = unescape(match.captured(1));
        statements << [modifiers, text] {
            for (quint16 code : modifiers)
                postKeyboardEvent(code, true);
            SimulatedKeyboardEvent().sendString(text);
            // Released in reverse order of pressing, once the text is sent; without this the
            // modifiers would stay held down.
            for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
                postKeyboardEvent(*it, false);
            return true;
        };
        return true;
    }
    return false;
}
} // namespace

int AppleScriptInterpreter::run(const QString &script, QString &error)
{
    QList<Statement> statements;
    int depth = 0;
    int number = 0;
    for (const QString &raw : script.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("tell application \"System Events\"")) {
            ++depth;
            continue;
        }
        if (line == QLatin1String("end tell")) {
            // A surplus end tell leaves the depth at -1, which the balance check after the loop
            // refuses.
            if (--depth < 0)
                break;
            continue;
        }
        // Statements count only at depth 1: outside a tell block or inside a nested one they are
        // refused.
        if (depth != 1 || !parse(line, statements)) {
            error = QStringLiteral("line %1: not understood: %2").arg(number).arg(line);
            return 1;
        }
    }
    if (depth != 0) {
        error = QStringLiteral("unbalanced tell blocks");
        return 1;
    }
    for (const Statement &statement : statements) {
        // The first failure ends the run; statements before it have already taken effect, and
        // error stays empty.
        if (!statement())
            return 2;
    }
    return 0;
}

int AppleScriptInterpreter::runStandardInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("standard input cannot be read\n", stderr);
        return 1;
    }
    QString error;
    const int code = run(QString::fromUtf8(input.readAll()), error);
    if (!error.isEmpty())
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    return code;
}
