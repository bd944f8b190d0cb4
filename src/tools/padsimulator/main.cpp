/*
 * Starts the pad simulator from the command line. The options are parsed first, then the socket is
 * served, then a pad is plugged if a model was named, and last the commands typed on standard
 * input are taken up by the event loop. The exit status is 2 for a bad option value or a pad that
 * cannot be plugged and 1 when the socket cannot be served.
 */
#include "padsimulator.h"
#include "usbmanager/devicebackends.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvalinth-padsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a control pad for Corvalinth on a Unix socket. Start the application with "
        "CORVALINTH_PAD_SOCKET set to the same socket. Type 'help' for the commands."));
    parser.addHelpOption();
    // The path from DeviceBackends wins and the fixed path is used when that is empty. As the
    // option's default value it reaches the simulator whenever --socket is not given.
    const QString defaultSocket = DeviceBackends::padSocketPath().isEmpty()
                                      ? QStringLiteral("/tmp/corvalinth-pad.sock")
                                      : DeviceBackends::padSocketPath();
    const QCommandLineOption socketOption(
        {QStringLiteral("s"), QStringLiteral("socket")},
        QStringLiteral("The socket to serve (default: $CORVALINTH_PAD_SOCKET or %1).")
            .arg(QStringLiteral("/tmp/corvalinth-pad.sock")),
        QStringLiteral("path"), defaultSocket);
    const QCommandLineOption modelOption(
        {QStringLiteral("m"), QStringLiteral("model")},
        QStringLiteral("Plug a pad of this model at start (see 'models')."),
        QStringLiteral("model"));
    const QCommandLineOption ackOption(
        QStringLiteral("ack"),
        QStringLiteral("Acknowledgements: none, immediate, delayed:MS or never "
                       "(default: as the model does)."),
        QStringLiteral("mode"));
    const QCommandLineOption firmwareOption(
        QStringLiteral("firmware"),
        QStringLiteral("Firmware version the pad answers (empty: none)."),
        QStringLiteral("version"));
    const QCommandLineOption serialOption(QStringLiteral("serial"),
                                          QStringLiteral("Serial number of the pad."),
                                          QStringLiteral("text"));
    const QCommandLineOption endpointOption(
        QStringLiteral("endpoint"),
        QStringLiteral("Maximum packet size of the pad's endpoint (default: its report length)."),
        QStringLiteral("bytes"));
    const QCommandLineOption sendTimesOption(
        QStringLiteral("send-times"),
        QStringLiteral("End each line about a report sent with its send time (monotonic clock, "
                       "seconds)."));
    parser.addOptions({socketOption, modelOption, ackOption, firmwareOption, serialOption,
                       endpointOption, sendTimesOption});
    parser.process(app);

    int endpointSize = 0; // the model's own
    if (parser.isSet(endpointOption)) {
        bool ok = false;
        // Base 0 follows the C notation: 64 and 0x40 both give 64, but 064 is octal and gives 52.
        endpointSize = parser.value(endpointOption).toInt(&ok, 0);
        if (!ok || endpointSize < 1 || endpointSize > PadSocketProtocol::MaxReportLength) {
            std::fprintf(stderr, "The endpoint size must be a number from 1 to %d: %s\n",
                         PadSocketProtocol::MaxReportLength,
                         qPrintable(parser.value(endpointOption)));
            return 2;
        }
    }

    // Declared before the simulator, which keeps a reference to it and must therefore be destroyed
    // first.
    QTextStream out(stdout);
    PadSimulator simulator(parser.value(socketOption), out);
    simulator.setPrintSendTimes(parser.isSet(sendTimesOption));
    if (!simulator.listen())
        return 1;

    // These options shape only the pad plugged below; a 'plug' typed later begins with fresh ones.
    PadOptions options;
    options.acknowledgement = parser.value(ackOption);
    // Whether the option was given is kept apart from its value, because an empty version is a
    // choice of its own (the pad answers none) and differs from leaving the model's default.
    options.firmwareVersionSet = parser.isSet(firmwareOption);
    options.firmwareVersion = parser.value(firmwareOption);
    options.serialNumber = parser.value(serialOption);
    options.endpointSize = endpointSize;
    FakePad::Acknowledgement mode;
    int delay = 0;
    // plug() parses the mode again, but it runs only when a model is given. Checking here reports
    // a mistyped mode in either case.
    if (!options.acknowledgement.isEmpty() &&
        !PadSimulator::parseAcknowledgement(options.acknowledgement, &mode, &delay)) {
        std::fprintf(stderr, "Unknown acknowledgement mode: %s\n",
                     qPrintable(options.acknowledgement));
        return 2;
    }
    if (parser.isSet(modelOption) && !simulator.plug(parser.value(modelOption), options))
        return 2;

    // Comes after the plugging, so the first typed command already finds the pad. Commands run
    // inside exec(), which 'quit' ends.
    simulator.readCommandsFromStandardInput();
    return app.exec();
}
