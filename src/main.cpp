#include "corvalinth/corvalinth.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));

    Corvalinth window;
    window.show();
    return app.exec();
}
