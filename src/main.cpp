#include "applescriptcontrol/applescriptinterpreter.h"
#include "corvalinth/corvalinth.h"
#include "language/languageutilities.h"
#include "platform/linuxplatform.h"
#include "utilities/utilities.h"

#include <QApplication>
#include <cstring>
#include <tuple>

int main(int argc, char *argv[])
{
    // Script mode: the platform starts the executable so to run the system's scripts.
    if (argc > 1 && std::strcmp(argv[1], LinuxPlatform::ScriptArgument) == 0) {
        QCoreApplication scriptApp(argc, argv);
        return AppleScriptInterpreter::runStandardInput();
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));

    // Chooses the synthetic input path now, so it is logged at start (and on a
    // Wayland session its virtual devices exist before the first action).
    std::ignore = Platform::instance();

    LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(Utilities::getLanguageString());

    Corvalinth window;
    window.show();
    return app.exec();
}
