#pragma once

#include "doubles/fakepad.h"
#include "usbmanager/padsocket/padsocketprotocol.h"

#include <QObject>
#include <QPointer>
#include <QTextStream>

#include <memory>
#include <thread>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

// Settings a pad is plugged with; unset values keep the model's own.
struct PadOptions
{
    QString acknowledgement; // "none", "immediate", "delayed:MS" or "never"
    QString firmwareVersion;
    bool firmwareVersionSet = false;
    QString serialNumber;
    int endpointSize = 0;
};

// Serves the pad socket for one application at a time and plays one pad on
// it: prints each message the application sends, answers as the pad's model
// does, and takes commands (key presses, knob turns, heartbeats, plugging)
// from its standard input, one per line.
class PadSimulator : public QObject
{
    Q_OBJECT

public:
    PadSimulator(const QString &socketPath, QTextStream &out, QObject *parent = nullptr);
    ~PadSimulator() override;

    bool listen();
    bool plug(const QString &model, const PadOptions &options);
    void unplug();
    // One command line; false when it asked to quit.
    bool runCommand(const QString &line);
    void readCommandsFromStandardInput();
    // Ends each line about a report sent ("->") with the time it was written
    // to the socket: " at" and the seconds of the monotonic clock.
    void setPrintSendTimes(bool on) { m_printSendTimes = on; }

    static bool parseAcknowledgement(const QString &text, FakePad::Acknowledgement *mode,
                                     int *delayMs);

private:
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void onStandardInput();
    void handle(const PadSocketProtocol::Message &message);
    void sendToApplication(unsigned char kind, const QByteArray &payload);
    void sendPlug();
    void forwardInput(const QByteArray &report);
    void startPump();
    void stopPump();
    void print(const QString &line);
    void printHelp();
    void printModels();
    void sendEvent(int count, int event, int delayMs = 0);
    QString describeInput(const QByteArray &report) const;
    // What a key or control event means on the plugged model, as " (...)".
    QString describeEvent(int count, int event) const;

    bool m_printSendTimes = false;
    QString m_socketPath;
    QTextStream &m_out;
    QLocalServer *m_server = nullptr;
    QPointer<QLocalSocket> m_client;
    PadSocketProtocol::Reader m_reader;
    std::shared_ptr<FakePad> m_pad;
    std::thread m_pump;
    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinBuffer;
};
