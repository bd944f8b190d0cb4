// A plugin for tests: started like a native plugin, it connects to the plugin
// server, registers, records every frame it receives and sends scripted frames.
//
//   corvalinth-plugintestclient -port P -pluginUUID U -registerEvent E -info JSON
//                               [-record FILE] [-script FILE] [-origin ORIGIN]
//                               [-noregister]
//
// -record (or CORVALINTH_TESTCLIENT_RECORD) appends every received text frame
// as one JSON line. Every received frame is also written to standard output,
// one per line, beside the client's own status lines {"client": ...}.
//
// The script (-script FILE or CORVALINTH_TESTCLIENT_SCRIPT, then every line
// of standard input) holds one JSON object per line, run in order:
//   {"send": {...}}            sends the object as one compact text frame
//   {"raw": "text"}            sends the text as it stands
//   {"binary": "text"}         sends the text's bytes as a binary frame
//   {"waitFor": "keyDown"}     waits until a frame with that event arrives
//                              (counted from the previous waitFor; "timeout"
//                              in ms, default 10000, then the client exits 3)
//   {"sleep": 100}             waits that many milliseconds
//   {"close": 1000}            closes the connection with that code
//   {"exit": 0}                ends the program with that code
// In the strings of "send", "$UUID" is the registration UUID and "$CONTEXT" and
// "$ACTION" the context and action of the latest received frame that had them.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QQueue>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs the script as a small state machine on the Qt event loop. The connection, a new script
// line, a frame that arrives during a wait and the end of a sleep each lead to run(), which goes
// on until a step has to wait, so no step blocks the loop. The class needs no Q_OBJECT, because
// its connections use member pointers and lambdas.
class TestClient : public QObject
{
public:
    TestClient(QString uuid, QString registerEvent, bool registerOnConnect, QString recordPath)
        : m_uuid(std::move(uuid)), m_registerEvent(std::move(registerEvent)),
          m_registerOnConnect(registerOnConnect)
    {
        if (!recordPath.isEmpty()) {
            m_record.setFileName(recordPath);
            // Append mode keeps what earlier runs wrote. A file that cannot be opened is reported
            // but does not stop the client; onFrame then skips the recording because isOpen() is
            // false.
            if (!m_record.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                status(QJsonObject{{QStringLiteral("client"), QStringLiteral("error")},
                                   {QStringLiteral("text"), m_record.errorString()}});
        }
        connect(&m_socket, &QWebSocket::connected, this, &TestClient::onConnected);
        connect(&m_socket, &QWebSocket::disconnected, this, &TestClient::onDisconnected);
        connect(&m_socket, &QWebSocket::textMessageReceived, this, &TestClient::onFrame);
        m_waitTimer.setSingleShot(true);
        // A waitFor step starts this timer and run() stops it on a match, so when it fires the
        // awaited frame did not come in time.
        connect(&m_waitTimer, &QTimer::timeout, this, [] {
            status(QJsonObject{{QStringLiteral("client"), QStringLiteral("waitTimedOut")}});
            QCoreApplication::exit(3);
        });
    }

    void open(quint16 port, const QString &origin)
    {
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        // Without an origin no Origin header is set here, so a test can try the server both with
        // and without one.
        if (!origin.isEmpty())
            request.setRawHeader("Origin", origin.toUtf8());
        // Returns before the handshake is done. Success arrives later in onConnected, and until
        // then run() holds back the steps that send.
        m_socket.open(request);
    }

    void addScriptFile(const QString &path)
    {
        QFile file(path);
        // A script that cannot be read is reported, and the client goes on with the lines that
        // standard input brings.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            status(QJsonObject{{QStringLiteral("client"), QStringLiteral("error")},
                               {QStringLiteral("text"), file.errorString()}});
            return;
        }
        while (!file.atEnd())
            addScriptLine(file.readLine());
    }

    void addScriptLine(const QByteArray &line)
    {
        const QByteArray trimmed = line.trimmed();
        // Blank lines and lines that begin with # are passed over, so a script can carry notes.
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            return;
        const QJsonObject step = QJsonDocument::fromJson(trimmed).object();
        // Text that does not parse, an array and {} each give an empty object here, so they are
        // reported alike and skipped; later lines still run.
        if (step.isEmpty()) {
            status(QJsonObject{{QStringLiteral("client"), QStringLiteral("badScriptLine")},
                               {QStringLiteral("text"), QString::fromUtf8(trimmed)}});
            return;
        }
        m_script.enqueue(step);
        // run() is left to the event loop because main() loads the script file before exec(), and
        // QCoreApplication::exit() has no effect until the loop runs: an exit step carried out
        // directly would be lost. Several lines queue several calls, and a call that finds nothing
        // to do simply returns.
        QTimer::singleShot(0, this, &TestClient::run);
    }

    void readStandardInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of input or on an error the notifier is turned off, since a descriptor at its
        // end stays readable and would call this slot again and again. Steps already queued still
        // run.
        if (n <= 0) {
            m_stdin->setEnabled(false);
            return;
        }
        // A read can stop in the middle of a line. If it brings ab, a line break and cd, then ab
        // is handed on and cd stays here until the rest of its line arrives.
        m_stdinPending.append(buffer, int(n));
        int end;
        while ((end = m_stdinPending.indexOf('\n')) >= 0) {
            addScriptLine(m_stdinPending.left(end));
            m_stdinPending.remove(0, end + 1);
        }
    }

    void watchStandardInput()
    {
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdin, &QSocketNotifier::activated, this, &TestClient::readStandardInput);
    }

private:
    static void status(const QJsonObject &object)
    {
        // Compact JSON escapes line breaks inside strings, so a status stays on one line.
        std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        // Standard output into a pipe is buffered in blocks; without the flush a test reading it
        // could wait for a line that was already written.
        std::fflush(stdout);
    }

    void onConnected()
    {
        // Set before run(), which stops at a step that sends while this is false.
        m_connected = true;
        status(QJsonObject{{QStringLiteral("client"), QStringLiteral("connected")}});
        // The registration goes out before run(), so it precedes the scripted frames that were
        // waiting for the connection.
        if (m_registerOnConnect)
            sendObject(QJsonObject{{QStringLiteral("event"), m_registerEvent},
                                   {QStringLiteral("uuid"), m_uuid}});
        run();
    }

    // Losing the connection does not end the program; an exit step or a wait that runs out still
    // decides the exit code.
    void onDisconnected()
    {
        m_connected = false;
        status(QJsonObject{{QStringLiteral("client"), QStringLiteral("disconnected")},
                           {QStringLiteral("closeCode"), int(m_socket.closeCode())},
                           {QStringLiteral("closeReason"), m_socket.closeReason()}});
    }

    void onFrame(const QString &text)
    {
        const QByteArray line = text.toUtf8();
        std::fputs(line.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // The frame is recorded and flushed before the script moves on, so an exit step released
        // by it cannot end the program with the line still unwritten.
        if (m_record.isOpen()) {
            m_record.write(line + '\n');
            m_record.flush();
        }
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        // Context and action are taken before run() below, so a send step released by this frame
        // already uses its values.
        if (frame.value(QLatin1String("context")).isString())
            m_lastContext = frame.value(QLatin1String("context")).toString();
        if (frame.value(QLatin1String("action")).isString())
            m_lastAction = frame.value(QLatin1String("action")).toString();
        // The name is kept even while no step waits, so a waitFor reached later still finds a
        // frame that came early. A frame without an event adds an empty name.
        m_received.append(frame.value(QLatin1String("event")).toString());
        if (!m_waitingFor.isEmpty())
            run();
    }

    // Works on a copy and goes down through nested objects and arrays; object keys, numbers,
    // booleans and null stay as they are. A placeholder without a value yet is replaced by
    // nothing: before the first frame with a context, "$CONTEXT" becomes an empty string.
    QJsonValue substitute(const QJsonValue &value) const
    {
        if (value.isString()) {
            QString text = value.toString();
            text.replace(QLatin1String("$UUID"), m_uuid);
            text.replace(QLatin1String("$CONTEXT"), m_lastContext);
            text.replace(QLatin1String("$ACTION"), m_lastAction);
            return text;
        }
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                it.value() = substitute(it.value());
            return object;
        }
        if (value.isArray()) {
            QJsonArray array = value.toArray();
            for (auto it = array.begin(); it != array.end(); ++it)
                *it = substitute(*it);
            return array;
        }
        return value;
    }

    void sendObject(const QJsonObject &object)
    {
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    // Runs script steps until one has to wait.
    void run()
    {
        // A sleep holds the whole script, so a new input line that leads here must not start the
        // next step early.
        if (m_sleeping)
            return;
        // The waitFor step itself has already left the queue; these two members are what remains
        // of it between calls.
        if (!m_waitingFor.isEmpty()) {
            const int at = m_received.indexOf(m_waitingFor, m_waitFrom);
            if (at < 0)
                return;
            m_waitTimer.stop();
            // With keyDown, keyUp, keyDown received and a start at 0, a wait for keyUp matches at
            // 1 and moves the start to 2. A following wait for keyDown then matches at 2, not at
            // 0.
            m_waitFrom = at + 1;
            m_waitingFor.clear();
        }
        while (!m_script.isEmpty()) {
            // The step is only looked at first, because one that sends must keep its place until
            // the connection is up; onConnected then calls run() again.
            const QJsonObject step = m_script.head();
            const bool sends = step.contains(QLatin1String("send")) ||
                               step.contains(QLatin1String("raw")) ||
                               step.contains(QLatin1String("binary"));
            if (sends && !m_connected)
                return;
            // Removed before it is carried out, so the next run() does not repeat it. The keys are
            // tried in the order below and the first match decides; a step with none of them is
            // dropped.
            m_script.dequeue();
            if (step.contains(QLatin1String("send"))) {
                // A value that is no object becomes {} here, and that is what is sent.
                sendObject(substitute(step.value(QLatin1String("send"))).toObject());
            } else if (step.contains(QLatin1String("raw"))) {
                m_socket.sendTextMessage(step.value(QLatin1String("raw")).toString());
            } else if (step.contains(QLatin1String("binary"))) {
                m_socket.sendBinaryMessage(step.value(QLatin1String("binary")).toString().toUtf8());
            } else if (step.contains(QLatin1String("waitFor"))) {
                m_waitingFor = step.value(QLatin1String("waitFor")).toString();
                // The frame may have arrived already, so the names kept so far are searched before
                // the timer is started.
                const int at = m_received.indexOf(m_waitingFor, m_waitFrom);
                if (at >= 0) {
                    m_waitFrom = at + 1;
                    m_waitingFor.clear();
                    continue;
                }
                m_waitTimer.start(step.value(QLatin1String("timeout")).toInt(10000));
                return;
            } else if (step.contains(QLatin1String("sleep"))) {
                m_sleeping = true;
                // Frames that arrive during the sleep are still added to m_received, so a waitFor
                // after it can match them.
                QTimer::singleShot(step.value(QLatin1String("sleep")).toInt(), this, [this] {
                    m_sleeping = false;
                    run();
                });
                return;
            } else if (step.contains(QLatin1String("close"))) {
                m_socket.close(
                    QWebSocketProtocol::CloseCode(step.value(QLatin1String("close")).toInt(1000)));
            } else if (step.contains(QLatin1String("exit"))) {
                // exit() only asks the event loop to leave; the return keeps this call from
                // running further steps.
                QCoreApplication::exit(step.value(QLatin1String("exit")).toInt());
                return;
            }
        }
    }

    QWebSocket m_socket;
    QString m_uuid;
    QString m_registerEvent;
    bool m_registerOnConnect;
    bool m_connected = false;
    QFile m_record;
    QQueue<QJsonObject> m_script;
    // Event names in order of arrival. Entries are not removed, so the index in m_waitFrom stays
    // valid.
    QStringList m_received;
    int m_waitFrom = 0;
    QString m_waitingFor;
    QTimer m_waitTimer;
    bool m_sleeping = false;
    QString m_lastContext;
    QString m_lastAction;
    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinPending;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The launch arguments of a native plugin use a single dash.
    QCommandLineParser parser;
    // Has to be set before process(): by default -port would be read as the short options p, o, r
    // and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("port"));
    const QCommandLineOption uuid(QStringLiteral("pluginUUID"), QString(), QStringLiteral("uuid"));
    const QCommandLineOption registerEvent(QStringLiteral("registerEvent"), QString(),
                                           QStringLiteral("event"),
                                           QStringLiteral("registerPlugin"));
    const QCommandLineOption info(QStringLiteral("info"), QString(), QStringLiteral("json"));
    const QCommandLineOption record(QStringLiteral("record"), QString(), QStringLiteral("file"));
    const QCommandLineOption script(QStringLiteral("script"), QString(), QStringLiteral("file"));
    const QCommandLineOption origin(QStringLiteral("origin"), QString(), QStringLiteral("origin"));
    const QCommandLineOption noRegister(QStringLiteral("noregister"));
    parser.addOptions({port, uuid, registerEvent, info, record, script, origin, noRegister});
    parser.process(app);

    bool portOk = false;
    // A missing -port gives an empty value, which fails here too. The upper bound matters because
    // open() takes a quint16: 70000 would wrap to 4464.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535) {
        std::fputs("-port must name the plugin server's port\n", stderr);
        return 2;
    }
    const QJsonDocument infoDocument = QJsonDocument::fromJson(parser.value(info).toUtf8());
    // The information is only checked, not used, so a bad value gives a message and the client
    // still starts.
    if (parser.isSet(info) && !infoDocument.isObject())
        std::fputs("-info is not a JSON object\n", stderr);

    QString recordPath = parser.value(record);
    if (recordPath.isEmpty())
        recordPath = qEnvironmentVariable("CORVALINTH_TESTCLIENT_RECORD");
    TestClient client(parser.value(uuid), parser.value(registerEvent), !parser.isSet(noRegister),
                      recordPath);
    QString scriptPath = parser.value(script);
    if (scriptPath.isEmpty())
        scriptPath = qEnvironmentVariable("CORVALINTH_TESTCLIENT_SCRIPT");
    if (!scriptPath.isEmpty())
        client.addScriptFile(scriptPath);
    // The notifier fires only inside the event loop, so the steps of the script file are queued
    // ahead of those from standard input.
    client.watchStandardInput();
    client.open(quint16(portNumber), parser.value(origin));
    return app.exec();
}
