// corvalinth-udev-rules: prints the udev rules that give the seat's user the
// pads and /dev/uinput, made from the device catalogue; with --output FILE it
// writes them to the file instead (how dist/udev/70-corvalinth.rules is made).

#include "usbmanager/udevrules.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QByteArray rules = UdevRules::text();
    if (args.isEmpty()) {
        std::fwrite(rules.constData(), 1, size_t(rules.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (args.size() == 2 && args.first() == QLatin1String("--output")) {
        QSaveFile file(args.at(1));
        if (!file.open(QIODevice::WriteOnly) || file.write(rules) != rules.size() ||
            !file.commit()) {
            QTextStream(stderr) << "cannot write " << args.at(1) << ": " << file.errorString()
                                << "\n";
            return 1;
        }
        return 0;
    }
    QTextStream(stderr) << "usage: corvalinth-udev-rules [--output FILE]\n";
    return 2;
}
