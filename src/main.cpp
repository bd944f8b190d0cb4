#include "corvalinth/corvalinth.h"
#include "language/languageutilities.h"
#include "utilities/utilities.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));

    LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(Utilities::getLanguageString());

    Corvalinth window;
    window.show();
    return app.exec();
}
