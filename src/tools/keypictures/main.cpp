// Draws the built-in key pictures of the bundled plugins: one picture for
// each choice of the media and key-brightness actions, the pictures of the
// Open action, a picture of each other built-in action and those of the OBS
// actions (obspictures.cpp). Run after changing a drawing:
//   build/bin/corvalinth-keypictures --output bundle/plugins
// With --icon-packs it writes the built-in icon pack instead (the build does
// this into Resources/icons).

#include "actionpictures.h"
#include "iconpack.h"
#include "keydrawing.h"
#include "mediapictures.h"
#include "obspictures.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

using namespace KeyDrawing;

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws the built-in key pictures into the bundled plugin folders, or "
                       "the built-in icon pack into a folder of icon packs."));
    parser.addHelpOption();
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("The folder of the bundled plugins."),
                                    QStringLiteral("folder"));
    const QCommandLineOption iconPacks(QStringLiteral("icon-packs"),
                                       QStringLiteral("The folder of the built-in icon packs."),
                                       QStringLiteral("folder"));
    parser.addOption(output);
    parser.addOption(iconPacks);
    parser.process(app);
    if (!parser.isSet(output) && !parser.isSet(iconPacks)) {
        QTextStream(stderr) << "--output or --icon-packs is required\n";
        return 2;
    }
    if (parser.isSet(output)) {
        if (!writePictures(parser.value(output),
                           mediaPictures() + actionPictures() + obsPictures()))
            return 1;
    }
    if (parser.isSet(iconPacks) && !writeIconPack(parser.value(iconPacks)))
        return 1;
    return 0;
}
