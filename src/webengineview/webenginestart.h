#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whether the web engine can start in this process. Run as root, the engine
// refuses to start with its sandbox on and takes the whole process down; a
// caller that would start it (an HTML plugin) asks first and does without.
namespace WebEngineStart {

// Why the engine would refuse to start, or empty when it starts: as the
// effective user 0, without the sandbox switched off by
// QTWEBENGINE_DISABLE_SANDBOX, by "--no-sandbox" in QTWEBENGINE_CHROMIUM_FLAGS
// or on the command line.
QString refusal(uint effectiveUser, const QByteArray &disableSandbox,
                const QByteArray &chromiumFlags, const QStringList &arguments);

// The same for this process. When it cannot start, the reason is logged once
// per run as one critical line.
[[nodiscard]] bool canStart();

} // namespace WebEngineStart
