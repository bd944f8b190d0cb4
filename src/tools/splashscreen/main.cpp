#include "splashwindow.h"

#include "utilities/timings.h"

#include <QApplication>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// SplashScreen <image> <draw texts: 1 or 0> <product name> <version text> <centre text> <unused>
// Shows the splash screen until the application ends this program, or ends
// by itself once the application is gone.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto argument = [&arguments](int index) { return arguments.value(index); };

    SplashWindow window(argument(0), argument(1) == QLatin1String("1"), argument(2), argument(3),
                        argument(4));
    window.show();
#ifdef Q_OS_UNIX
    // Shown for the application that started it: when that one is gone (the
    // program was handed to another parent), so is the splash screen.
    const pid_t parent = ::getppid();
    QTimer parentWatch;
    QObject::connect(&parentWatch, &QTimer::timeout, &app, [parent] {
        if (::getppid() != parent)
            QCoreApplication::quit();
    });
    parentWatch.start(Timings::ms(Timings::SplashParentWatch));
#endif
    return app.exec();
}
