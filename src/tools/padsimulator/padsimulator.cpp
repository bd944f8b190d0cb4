/*
 * Plays a pad for the application: a FakePad behaves like the device, and a local socket carries
 * its messages. Input reports are read from the pad by a pump thread, queued to this object's
 * thread, written to the socket and then logged. In the other direction the bytes from the socket
 * are cut into messages, and these are passed to the pad, answered or just logged. Typed commands
 * act on the pad, so the events they cause take the same way out as any input report. Pad and
 * application come and go independently, and whichever arrives last triggers the plug message.
 */
#include "padsimulator.h"

#include "utilities/devicecatalogue.h"
#include "utilities/utilities.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <ctime>
#include <QtEndian>

#include <unistd.h>

using namespace PadSocketProtocol;

namespace {

// The knobs of "Corvalinth[K15M]": press, turn to decrease, turn to increase.
struct Knob
{
    // Matched without regard to case by the 'knob' command.
    const char *name;
    int press;
    int decrease;
    int increase;
};

// The 'knob' command and the log both read this table, so they change together. The two turn
// numbers of a knob are neighbours: J7 sends 64 to decrease and 65 to increase, and 48 when
// pressed.
const Knob kKnobs[] = {
    {"J5", 51, 144, 145}, {"J6", 52, 128, 129}, {"J7", 48, 64, 65},
    {"J8", 53, 112, 113}, {"J9", 50, 96, 97},   {"J10", 49, 80, 81},
};

// Delay between the press and the release of "click", longer than the
// application's debounce of the 64-byte models.
constexpr int ClickReleaseMs = 250;

// Base 0 accepts decimal and 0x notation: "51" and "0x33" give the same number. On failure *value
// keeps what it had.
bool parseNumber(const QString &text, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 0);
    if (ok)
        *value = v;
    return ok;
}

// Pads to four digits: 0x300 is shown as 0x0300.
QString hex(int value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

PadSimulator::PadSimulator(const QString &socketPath, QTextStream &out, QObject *parent)
    : QObject(parent), m_socketPath(socketPath), m_out(out)
{}

// The pump must end first: its thread uses this object, and destroying a std::thread that is still
// joinable terminates the program.
PadSimulator::~PadSimulator()
{
    stopPump();
    if (m_server)
        m_server->close();
}

void PadSimulator::print(const QString &line)
{
    m_out << line << Qt::endl; // flushed at once: another program may be reading
}

bool PadSimulator::listen()
{
    m_server = new QLocalServer(this);
    QLocalServer::removeServer(m_socketPath); // a socket file left by an earlier run
    if (!m_server->listen(m_socketPath)) {
        print(QStringLiteral("Cannot serve %1: %2").arg(m_socketPath, m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &PadSimulator::onNewConnection);
    print(QStringLiteral("Serving %1; Corvalinth programs started with CORVALINTH_PAD_SOCKET=%1 "
                         "see this pad. Type 'help' for the commands.")
              .arg(m_socketPath));
    return true;
}

// Returns true with *mode and *delayMs set; after false neither may be used. Case and outer spaces
// do not matter, and the delay is 0 for the modes without one. "Delayed:250" gives Delayed and
// 250, while "delayed:" and "delayed:-5" are refused.
bool PadSimulator::parseAcknowledgement(const QString &text, FakePad::Acknowledgement *mode,
                                        int *delayMs)
{
    const QString t = text.trimmed().toLower();
    *delayMs = 0;
    if (t == QLatin1String("none"))
        *mode = FakePad::Acknowledgement::None;
    else if (t == QLatin1String("immediate"))
        *mode = FakePad::Acknowledgement::Immediate;
    else if (t == QLatin1String("never"))
        *mode = FakePad::Acknowledgement::Never;
    else if (t.startsWith(QLatin1String("delayed:"))) {
        bool ok = false;
        *delayMs = t.mid(8).toInt(&ok);
        if (!ok || *delayMs < 0)
            return false;
        *mode = FakePad::Acknowledgement::Delayed;
    } else
        return false;
    return true;
}

// Plugs a new pad in place of the current one. An unknown model is refused before the current pad
// is touched. The options are applied before the pad is attached and announced, so the application
// is told the final values.
bool PadSimulator::plug(const QString &model, const PadOptions &options)
{
    if (FakePad::reportLengthOf(model) == 0) {
        print(QStringLiteral("Unknown model '%1'; 'models' lists them.").arg(model));
        return false;
    }
    // The application sees the old pad go before the new one appears.
    if (m_pad)
        unplug();

    auto pad = std::make_shared<FakePad>(model);
    if (!options.acknowledgement.isEmpty()) {
        FakePad::Acknowledgement mode;
        int delay = 0;
        if (!parseAcknowledgement(options.acknowledgement, &mode, &delay)) {
            print(
                QStringLiteral("Unknown acknowledgement mode '%1'.").arg(options.acknowledgement));
            return false;
        }
        pad->setAcknowledgement(mode, delay);
    }
    if (options.firmwareVersionSet)
        pad->setFirmwareVersion(options.firmwareVersion);
    if (!options.serialNumber.isEmpty())
        pad->setSerialNumber(options.serialNumber);
    if (options.endpointSize > 0)
        pad->setEndpointSize(options.endpointSize);
    // Logs what the application writes to the pad, already decoded; handle() therefore prints
    // nothing of its own for a report it passes on.
    pad->setMessageListener(
        [this](const PadMessage &message) { print(QStringLiteral("<- ") + message.describe()); });
    // Attached before the pump starts, because a detached pad is what ends the pump's read. m_pad
    // must be set by then too, as startPump() takes its copy from there.
    pad->setAttached(true);
    m_pad = pad;
    startPump();

    // Reaches an application that is already connected; one that connects later gets the same
    // message from onNewConnection().
    sendPlug();
    print(QStringLiteral("Plugged %1 (vid %2, pid %3, report length %4, endpoint %5, serial %6)")
              .arg(model, hex(pad->vendorId()), hex(pad->productId()))
              .arg(pad->reportLength())
              .arg(pad->endpointSize())
              .arg(pad->serialNumber()));
    return true;
}

// Needs a plugged pad; both callers see to that. The values are asked from the pad and not taken
// from the options, so the model's defaults are filled in.
void PadSimulator::sendPlug()
{
    PadDescription description;
    description.model = m_pad->model();
    description.vendorId = m_pad->vendorId();
    description.productId = m_pad->productId();
    description.reportLength = m_pad->reportLength();
    description.endpointSize = m_pad->endpointSize();
    description.serialNumber = m_pad->serialNumber();
    description.manufacturer = m_pad->manufacturer();
    description.product = m_pad->product();
    sendToApplication(Plug, QJsonDocument(description.toJson()).toJson(QJsonDocument::Compact));
}

void PadSimulator::unplug()
{
    if (!m_pad) {
        print(QStringLiteral("No pad is plugged."));
        return;
    }
    // Copied now because the pad is gone by the time the line is printed.
    const QString model = m_pad->model();
    // Must come before the reset: stopPump() detaches the pad through m_pad, and without that the
    // join would wait for a read that does not end.
    stopPump();
    m_pad.reset();
    sendToApplication(Unplug, QByteArray());
    print(QStringLiteral("Unplugged %1").arg(model));
}

void PadSimulator::startPump()
{
    // Reads what the pad has to say, as the host's read would, and hands it to
    // the GUI thread for the socket. Ends when the pad is unplugged.
    std::shared_ptr<FakePad> pad = m_pad;
    // The thread holds its own shared pointer, so the pad it reads from lives until the loop has
    // ended, whatever happens to m_pad.
    m_pump = std::thread([this, pad] {
        QByteArray buffer(pad->reportLength(), '\0');
        for (;;) {
            const int n = pad->hostRead(reinterpret_cast<unsigned char *>(buffer.data()),
                                        size_t(buffer.size()), -1);
            if (n < 0)
                return;
            const QByteArray report = buffer.left(n);
            // The socket and the log belong to this object's thread, so the call is queued to its
            // event loop, which also keeps the reports in order. The lambda carries its own report
            // because the buffer may be filled again before it runs.
            QMetaObject::invokeMethod(
                this, [this, report] { forwardInput(report); }, Qt::QueuedConnection);
        }
    });
}

// Detaching makes the blocked read return a negative count, which ends the loop; only then can the
// join succeed. Without a pad or a running thread this does nothing. After the join m_pump may be
// given a new thread.
void PadSimulator::stopPump()
{
    if (m_pad)
        m_pad->setAttached(false);
    if (m_pump.joinable())
        m_pump.join();
}

// Returns the words put after an event's numbers in the log, or nothing for an event other than 0
// or 1 on an ordinary key. For a turn the event number is ignored: on the knob model 145 reads
// "knob J5 turned to increase", while 51 with event 0 reads "knob J5 release".
QString PadSimulator::describeEvent(int count, int event) const
{
    // On the knob model a knob's numbers stand for its turns and its press.
    if (m_pad && m_pad->model() == QLatin1String("Corvalinth[K15M]")) {
        for (const Knob &knob : kKnobs) {
            if (count == knob.decrease)
                return QStringLiteral(" (knob %1 turned to decrease)")
                    .arg(QLatin1String(knob.name));
            if (count == knob.increase)
                return QStringLiteral(" (knob %1 turned to increase)")
                    .arg(QLatin1String(knob.name));
            if (count == knob.press)
                return QStringLiteral(" (knob %1 %2)")
                    .arg(QLatin1String(knob.name), event == 1   ? QStringLiteral("press")
                                                   : event == 0 ? QStringLiteral("release")
                                                                : QStringLiteral("event"));
        }
    }
    return event == 1   ? QStringLiteral(" (press)")
           : event == 0 ? QStringLiteral(" (release)")
                        : QString();
}

// Turns a report into words for the log; it has no influence on what is sent. The kinds are told
// apart by their first bytes, and a report that fits none is shown as its first 16 bytes in
// hexadecimal.
QString PadSimulator::describeInput(const QByteArray &report) const
{
    if (report.startsWith("HANLDER"))
        return QStringLiteral("heartbeat request");
    if (report.startsWith("error"))
        return QStringLiteral("resend notice");
    // "ACK" stands at byte 0, "OK" at bytes 5 and 6, the key at 9 and the event at 10, so at least
    // 11 bytes are needed. Key 0 marks a plain acknowledgement.
    if (report.size() > 10 && report.startsWith("ACK") && report.mid(5, 2) == "OK") {
        // The cast keeps numbers from 128 up positive: a knob's 144 would otherwise read as -112
        // where char is signed.
        const int count = uchar(report.at(9));
        const int event = uchar(report.at(10));
        if (count == 0)
            return QStringLiteral("acknowledgement");
        return QStringLiteral("key %1, event %2%3")
            .arg(count)
            .arg(event)
            .arg(describeEvent(count, event));
    }
    const QByteArray text = report.left(report.indexOf('\0'));
    if (text.startsWith('V'))
        return QStringLiteral("firmware version %1").arg(QString::fromUtf8(text));
    return QStringLiteral("report %1").arg(QString::fromLatin1(report.left(16).toHex(' ')));
}

void PadSimulator::forwardInput(const QByteArray &report)
{
    // The report leaves first; the line about it follows, with the time the
    // write began.
    timespec sent;
    // The monotonic clock does not jump when the time of day is set, so differences between the
    // printed times hold.
    clock_gettime(CLOCK_MONOTONIC, &sent);
    sendToApplication(Input, report);
    QString line = QStringLiteral("-> ") + describeInput(report);
    // Seconds with six decimals: 12 s and 345678900 ns are printed as 12.345679.
    if (m_printSendTimes)
        line += QStringLiteral(" at %1").arg(double(sent.tv_sec) + double(sent.tv_nsec) / 1e9, 0,
                                             'f', 6);
    print(line);
}

// Without a connected application the message is dropped, not kept for later. A plugged pad is
// announced again on connection, but the input reports of the meantime are lost, although
// forwardInput() still logs them.
void PadSimulator::sendToApplication(unsigned char kind, const QByteArray &payload)
{
    if (m_client && m_client->state() == QLocalSocket::ConnectedState) {
        m_client->write(encode(kind, payload));
        m_client->flush(); // now, not with the next turn of the event loop
    }
}

void PadSimulator::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied here.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // One application at a time: the first keeps the pad, and a later one is turned away until
        // the first has disconnected.
        if (m_client) {
            print(QStringLiteral("A second application tried to connect; refused."));
            socket->disconnectFromServer();
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        // A fresh reader, so that half a message left by the previous application is not joined to
        // the first bytes of this one.
        m_reader = Reader();
        connect(socket, &QLocalSocket::readyRead, this, &PadSimulator::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &PadSimulator::onDisconnected);
        print(QStringLiteral("Application connected."));
        if (m_pad)
            sendPlug();
    }
}

// The pad stays plugged and its pump keeps running; the next application is told of it when it
// connects.
void PadSimulator::onDisconnected()
{
    print(QStringLiteral("Application disconnected."));
    // Deleted later, not at once, because this slot is called from the socket's own signal.
    if (m_client)
        m_client->deleteLater();
    m_client = nullptr;
}

void PadSimulator::onReadyRead()
{
    if (!m_client)
        return;
    // What arrives may be a part of a message or several at once. The reader collects the bytes,
    // and the loop below takes out the complete messages.
    if (!m_reader.append(m_client->readAll())) {
        print(QStringLiteral(
            "The application sent a message of an impossible length; disconnecting it."));
        // The disconnected signal then leads to onDisconnected(), which clears m_client.
        m_client->disconnectFromServer();
        return;
    }
    Message message;
    while (m_reader.next(&message))
        handle(message);
}

// Acts on one message from the application. Output goes to the pad, a request for an input or
// feature report is answered over the socket, and the other kinds are only logged.
void PadSimulator::handle(const Message &message)
{
    switch (message.kind) {
    case Open:
        print(QStringLiteral("Application opened the pad."));
        return;
    case Close:
        print(QStringLiteral("Application closed the pad."));
        return;
    case Output:
        if (!m_pad) {
            print(QStringLiteral("<- report while no pad is plugged, dropped"));
            return;
        }
        m_pad->hostWrite(reinterpret_cast<const unsigned char *>(message.payload.constData()),
                         size_t(message.payload.size()));
        return;
    case GetInputReport:
    case GetFeatureReport: {
        // A request holds one byte that is copied to the start of the answer, then the wanted
        // length in two bytes, high byte first: 01 02 00 asks for 512 bytes.
        if (message.payload.size() < 3 || !m_pad) {
            print(QStringLiteral("<- report request that cannot be answered"));
            return;
        }
        const int length = qFromBigEndian<quint16>(message.payload.constData() + 1);
        // At least one byte, since the next line writes to the first even when a length of 0 is
        // asked for.
        QByteArray buffer(qMax(length, 1), '\0');
        buffer[0] = message.payload.at(0);
        auto *data = reinterpret_cast<unsigned char *>(buffer.data());
        const int n = message.kind == GetInputReport
                          ? m_pad->hostGetInputReport(data, size_t(buffer.size()))
                          : m_pad->hostGetFeatureReport(data, size_t(buffer.size()));
        // Only the bytes the pad filled in are sent back; a negative result becomes an empty
        // answer.
        buffer.truncate(qMax(n, 0));
        // For the log only: the text after the first byte, up to the first zero. The answer itself
        // is sent as raw bytes.
        const QByteArray text = buffer.mid(1).left(buffer.mid(1).indexOf('\0'));
        print(QStringLiteral("<- %1 report requested; answered %2")
                  .arg(message.kind == GetInputReport ? QStringLiteral("input")
                                                      : QStringLiteral("feature"),
                       text.isEmpty() ? QStringLiteral("zeros")
                                      : QStringLiteral("\"%1\"").arg(QString::fromUtf8(text))));
        sendToApplication(message.kind == GetInputReport ? InputReportAnswer : FeatureReportAnswer,
                          buffer);
        return;
    }
    case SendFeatureReport:
        // The pad is not told about feature reports; the first 17 bytes go to the log.
        print(QStringLiteral("<- feature report %1")
                  .arg(QString::fromLatin1(message.payload.left(17).toHex(' '))));
        return;
    default:
        print(QStringLiteral("<- message of unknown kind %1, ignored").arg(int(message.kind)));
        return;
    }
}

// Shared by press, release, click, event and knob. Nothing is written to the socket here: the pad
// is asked for the event, and the pump forwards the report. A delay is left to the pad, so the
// commands stay responsive.
void PadSimulator::sendEvent(int count, int event, int delayMs)
{
    if (!m_pad) {
        print(QStringLiteral("No pad is plugged; 'plug MODEL' first."));
        return;
    }
    m_pad->sendKeyEvent(count, event, delayMs);
}

void PadSimulator::readCommandsFromStandardInput()
{
    // Typed commands become events of the same loop as the socket, so neither has to wait for the
    // other.
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &PadSimulator::onStandardInput);
}

void PadSimulator::onStandardInput()
{
    char buffer[4096];
    // Read straight from the descriptor: a buffering stream could swallow several lines at once,
    // and the notifier would not fire for those it still held.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is the end of the input, a negative count an error. The notifier is switched off
    // because an input at its end stays readable and would call this slot without pause.
    if (n <= 0) {
        // No more commands; the pad stays as it is until the process is ended.
        m_stdin->setEnabled(false);
        return;
    }
    // A line may arrive in pieces: "pre" is kept until "ss 5" and the line end follow. Decoding
    // waits for the whole line, so a character of several bytes is not split.
    m_stdinBuffer.append(buffer, int(n));
    int end;
    while ((end = m_stdinBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_stdinBuffer.left(end)).trimmed();
        m_stdinBuffer.remove(0, end + 1);
        // After 'quit' the lines still in the buffer are not run.
        if (!runCommand(line)) {
            QCoreApplication::quit();
            return;
        }
    }
}

// The 250 ms in this text is ClickReleaseMs written out; change both together. New commands need a
// line here as well as a branch in runCommand().
void PadSimulator::printHelp()
{
    print(QStringLiteral(
        "Commands:\n"
        "  plug MODEL [ACK]      plug a pad (ACK: none, immediate, delayed:MS, never)\n"
        "  unplug                pull the pad out\n"
        "  press KEY             key event KEY with event 1\n"
        "  release KEY           key event KEY with event 0 (models that report releases)\n"
        "  click KEY             press, and on models that report releases the release\n"
        "                        250 ms later\n"
        "  event COUNT EVENT     any key or control event (bytes 9 and 10)\n"
        "  knob J5..J10 press|dec|inc   a knob of Corvalinth[K15M]\n"
        "  heartbeat             ask the application for a heartbeat (HANLDER)\n"
        "  resend                send the resend notice (error)\n"
        "  ack                   send one acknowledgement now\n"
        "  ack-mode MODE         none, immediate, delayed:MS or never\n"
        "  firmware [TEXT]       the firmware version the pad answers (none without TEXT)\n"
        "  raw HEX               send any input report (hexadecimal bytes)\n"
        "  models                list the models\n"
        "  status                what is plugged and connected\n"
        "  quit                  end the simulator\n"
        "Numbers may be decimal or 0x hexadecimal."));
}

void PadSimulator::printModels()
{
    for (const QString &model : Utilities::getAllDevices()) {
        // Made only to ask for the model's numbers; it is neither attached nor announced.
        const FakePad pad(model);
        print(QStringLiteral("  %1  vid %2 pid %3  report length %4")
                  .arg(model, -20)
                  .arg(hex(pad.vendorId()), hex(pad.productId()))
                  .arg(pad.reportLength()));
    }
}

// Returns false only for 'quit' and 'exit'; a mistake prints a line and returns true, so the
// simulator goes on. The command word is taken in any case, while a model name keeps its case. The
// number of arguments is part of several conditions, so 'press' without a key, or with one that is
// no number, ends at the unknown-command line.
bool PadSimulator::runCommand(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString command = words.first().toLower();
    const QStringList args = words.mid(1);
    int a = 0;
    int b = 0;

    if (command == QLatin1String("quit") || command == QLatin1String("exit")) {
        // The application sees the pad being pulled out before the connection ends.
        if (m_pad)
            unplug();
        return false;
    }
    if (command == QLatin1String("help")) {
        printHelp();
    } else if (command == QLatin1String("models")) {
        printModels();
    } else if (command == QLatin1String("status")) {
        print(QStringLiteral("%1; %2.").arg(m_pad ? QStringLiteral("%1 plugged").arg(m_pad->model())
                                                  : QStringLiteral("No pad plugged"),
                                            m_client ? QStringLiteral("application connected")
                                                     : QStringLiteral("no application connected")));
    } else if (command == QLatin1String("plug") && !args.isEmpty()) {
        PadOptions options;
        // value() gives an empty text when there is no second word, and plug() then leaves the
        // model's own mode in place.
        options.acknowledgement = args.value(1);
        plug(args.first(), options);
    } else if (command == QLatin1String("unplug")) {
        unplug();
    } else if ((command == QLatin1String("press") || command == QLatin1String("release") ||
                command == QLatin1String("click")) &&
               args.size() == 1 && parseNumber(args.first(), &a)) {
        // Most models report a press only; only some report the release too.
        const bool releases = m_pad && DeviceCatalogue::reportsKeyReleases(m_pad->model());
        // Without a pad this test is passed over, so that sendEvent() can say that none is
        // plugged.
        if (command == QLatin1String("release") && m_pad && !releases) {
            print(QStringLiteral("%1 reports presses only: no release sent.").arg(m_pad->model()));
            return true;
        }
        // A click starts as a press. Its release follows as a second event with a delay of 250 ms,
        // and only on a model that reports releases.
        sendEvent(a, command == QLatin1String("release") ? 0 : 1);
        if (command == QLatin1String("click") && releases)
            sendEvent(a, 0, ClickReleaseMs);
    } else if (command == QLatin1String("event") && args.size() == 2 &&
               parseNumber(args.at(0), &a) && parseNumber(args.at(1), &b)) {
        // Sent as typed: 'event 5 0' sends a release even on a model for which 'release 5' is
        // declined.
        sendEvent(a, b);
    } else if (command == QLatin1String("knob") && args.size() == 2) {
        const Knob *knob = nullptr;
        for (const Knob &k : kKnobs) {
            if (args.first().compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
                knob = &k;
        }
        const QString action = args.at(1).toLower();
        if (!knob || (action != QLatin1String("press") && action != QLatin1String("dec") &&
                      action != QLatin1String("inc"))) {
            print(QStringLiteral("Usage: knob J5..J10 press|dec|inc"));
            return true;
        }
        // Turns carry event 1 just like the press: 'knob j5 inc' sends count 145 with event 1. The
        // plugged model is not checked, so another model sends the same numbers as ordinary key
        // events.
        sendEvent(action == QLatin1String("press") ? knob->press
                  : action == QLatin1String("dec") ? knob->decrease
                                                   : knob->increase,
                  1);
    } else if (command == QLatin1String("heartbeat") || command == QLatin1String("resend") ||
               command == QLatin1String("ack")) {
        if (!m_pad) {
            print(QStringLiteral("No pad is plugged; 'plug MODEL' first."));
            return true;
        }
        if (command == QLatin1String("heartbeat"))
            m_pad->sendHeartbeat();
        else if (command == QLatin1String("resend"))
            m_pad->sendResendNotice();
        else
            m_pad->sendAcknowledgementReport();
    } else if (command == QLatin1String("ack-mode") && args.size() == 1) {
        FakePad::Acknowledgement mode;
        int delay = 0;
        if (!m_pad || !parseAcknowledgement(args.first(), &mode, &delay)) {
            print(QStringLiteral(
                "Usage (with a pad plugged): ack-mode none|immediate|delayed:MS|never"));
            return true;
        }
        m_pad->setAcknowledgement(mode, delay);
    } else if (command == QLatin1String("firmware")) {
        if (!m_pad) {
            print(QStringLiteral("No pad is plugged; 'plug MODEL' first."));
            return true;
        }
        // Without arguments the joined text is empty, which stands for no version. Several spaces
        // between words become one.
        m_pad->setFirmwareVersion(args.join(QLatin1Char(' ')));
    } else if (command == QLatin1String("raw") && !args.isEmpty()) {
        // The words are joined before decoding, so 'raw 41 43 4b' and 'raw 41434b' both give three
        // bytes. fromHex() skips characters that are not hexadecimal, and input with no such
        // digits ends in the usage line.
        const QByteArray bytes = QByteArray::fromHex(args.join(QString()).toLatin1());
        if (!m_pad || bytes.isEmpty()) {
            print(QStringLiteral("Usage (with a pad plugged): raw HEX"));
            return true;
        }
        m_pad->sendInputReport(bytes);
    } else {
        print(QStringLiteral("Unknown command '%1'; 'help' lists the commands.").arg(line));
    }
    return true;
}
