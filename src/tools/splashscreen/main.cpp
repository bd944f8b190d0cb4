#include "splashwindow.h"

#include <QApplication>

// SplashScreen <image> <draw texts: 1 or 0> <product name> <version text> <centre text> <unused>
// Shows the splash screen until the application ends this program.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto argument = [&arguments](int index) { return arguments.value(index); };

    SplashWindow window(argument(0), argument(1) == QLatin1String("1"), argument(2), argument(3),
                        argument(4));
    window.show();
    return app.exec();
}
