#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "zrwebview.h"

// Whether the web engine can start in this process, and its start-up. Run as root, the engine
// refuses to start with its sandbox on and takes the whole process down; a
// caller that would start it (an HTML plugin) asks first and does without.
namespace WebEngineStart {

// Why the engine would refuse to start, or empty when it starts: as the
// effective user 0, without the sandbox switched off by
// QTWEBENGINE_DISABLE_SANDBOX, by "--no-sandbox" in QTWEBENGINE_CHROMIUM_FLAGS
// or on the command line.
CORVALINTH_WEBFRONT_EXPORT QString refusal(uint effectiveUser, const QByteArray &disableSandbox,
                                           const QByteArray &chromiumFlags,
                                           const QStringList &arguments);

// The same for this process. When it cannot start, the reason is logged once
// per run as one critical line.
[[nodiscard]] CORVALINTH_WEBFRONT_EXPORT bool canStart();

// The web engine's library, once loaded, has the application object make the
// OpenGL context its views share, which loads the GL driver while the
// application starts (a second and tens of megabytes on a software
// renderer). Called before the application object is built, this puts an
// empty shared context in its place; prepareGraphics() makes it before the
// first web profile or page is made.
CORVALINTH_WEBFRONT_EXPORT void deferGraphics();

// Makes the shared context deferGraphics() put in place (once; nothing to do
// without it). False, with a logged reason, when the context cannot be made:
// the views then draw without it.
CORVALINTH_WEBFRONT_EXPORT bool prepareGraphics();

// Returns the given object after prepareGraphics(), for use in the base-class
// initialiser of a web page or view.
template<class T>
T *afterPreparingGraphics(T *object)
{
    prepareGraphics();
    return object;
}

} // namespace WebEngineStart
