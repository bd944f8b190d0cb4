/*
 * Answers each question by asking the Platform singleton afresh and reshaping its reply; nothing
 * is cached. Application paths go through canonical(), so the running programs and the one in
 * front can be compared as plain strings. Where the platform gives no answer, the caller gets an
 * empty text, a null rectangle, 0 or false, not an error.
 */
#include "utilitiesmac.h"

#include "platform/platform.h"

#include <QFileInfo>

namespace {
QString canonical(const QString &path)
{
    if (path.isEmpty())
        return {};
    // A file that no longer exists also gives an empty text, which callers treat as no program.
    return QFileInfo(path).canonicalFilePath();
}
} // namespace

QList<QString> UtilitiesMac::getAllRunningUIProcessInfo()
{
    QList<QString> applications;
    for (const QString &path : Platform::instance()->runningApplications()) {
        const QString identifier = canonical(path);
        // Two links to one executable become equal only once resolved, so the duplicate check uses
        // the canonical path.
        if (!identifier.isEmpty() && !applications.contains(identifier))
            applications << identifier;
    }
    return applications;
}

QString UtilitiesMac::getTheForegroundWindow()
{
    return canonical(Platform::instance()->frontApplication());
}

bool UtilitiesMac::applicationIsLaunched(const QString &name)
{
    // Every text contains the empty text, so without this check an empty name would match the
    // first process.
    if (name.isEmpty())
        return false;
    QStringList commandLines;
    if (!Platform::instance()->processCommandLines(commandLines))
        return false;
    for (const QString &line : std::as_const(commandLines)) {
        if (line.contains(name, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QRect UtilitiesMac::getScreenBounds()
{
    QRect frame;
    qreal scale = 0;
    if (!Platform::instance()->mainScreen(frame, scale))
        return {};
    return frame;
}

qreal UtilitiesMac::getScreenScaleFactor()
{
    QRect frame;
    qreal scale = 0;
    // A scale of 0 means the main screen could not be read; check for it before dividing.
    if (!Platform::instance()->mainScreen(frame, scale))
        return 0;
    return scale;
}

void UtilitiesMac::openAccessibilityWidow()
{
    Platform::instance()->openSettingsPane(QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
}

void UtilitiesMac::openKeyboardWindow()
{
    Platform::instance()->openSettingsPane(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.keyboard"));
}

bool UtilitiesMac::getAccessibilityAuthorization()
{
    return Platform::instance()->inputAccessAllowed(true);
}
