// corvalinth-profilepacker: packs a profile folder into a profile package,
// laid out as the application's own export lays it out (the folder's visible
// content, deflated at level 9). Used by the build for the default profiles.
//
//   corvalinth-profilepacker <profile folder> <package file>

#include "zipmanager/zipmanager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3 || !QFileInfo(arguments.at(1)).isDir()) {
        err << "usage: corvalinth-profilepacker <profile folder> <package file>\n";
        return 2;
    }
    const QString folder = QFileInfo(arguments.at(1)).absoluteFilePath();
    const QString package = QFileInfo(arguments.at(2)).absoluteFilePath();
    if (!QFileInfo::exists(folder + QStringLiteral("/manifest.json"))) {
        err << "no manifest.json in " << folder << '\n';
        return 2;
    }

    ZipManager zip;
    QObject::connect(&zip, &ZipManager::packageProgress, &app,
                     [](const QString &, const QString &progress) {
                         if (progress == QLatin1String("100"))
                             QCoreApplication::exit(0);
                     });
    QObject::connect(&zip, &ZipManager::packageFailed, &app,
                     [&err](const QString &path, const QString &info) {
                         err << "cannot pack " << path << ": " << info << '\n';
                         QCoreApplication::exit(1);
                     });
    zip.addFolderContents(folder);
    zip.package(package, QString(), 9);
    return QCoreApplication::exec();
}
