// A small program around the single-instance guard, started by the shell
// tests as real processes.
//
//   singleappprobe guard [--secondary] [--notify] [--inconsistent-ms N] [--stdin-quit]
//       becomes the primary (or a secondary, or ends as a second launch) and
//       prints "primary <pid>", "secondary <id>", "instanceStarted" and
//       "message <id> <hex>" lines. The message "quit" ends it; "restart"
//       ends it and starts it again once its guard is gone. With
//       --stdin-quit the end of its standard input ends it too.
//   singleappprobe send <text>
//       an allowed secondary that sends the text to the primary and prints
//       "sent 1" or "sent 0".
//   singleappprobe hold-corrupt
//       marks the block as held by a primary with a wrong checksum, prints
//       "held" and keeps the block until its standard input closes.
//
// With PROBE_RECORD set, "starting <pid>" and "primary <pid>" also go to that
// file, so that a process started again is seen after its parent ended.

#include "singleapplication/singleapplication.h"
#include "singleapplication/singleapplication_p.h"
#include "utilities/timings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSharedMemory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void record(const QByteArray &line)
{
    const QString path = qEnvironmentVariable("PROBE_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line + '\n');
}

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

int argumentValue(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

int holdCorruptBlock(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QSharedMemory memory(
        SingleApplicationPrivate::blockServerNameFor(SingleApplication::UserScope, {}));
    if (!memory.create(sizeof(InstanceBlock)) && !memory.attach()) {
        say("cannot hold " + memory.errorString().toUtf8());
        return 2;
    }
    if (!memory.lock())
        return 3;
    auto *block = static_cast<InstanceBlock *>(memory.data());
    std::memset(block, 0, sizeof(InstanceBlock));
    block->primary = 1;
    block->primaryPid = 1;
    const quint16 right =
        SingleApplicationPrivate::checksumOf(static_cast<const char *>(memory.constData()), 144);
    block->checksum = quint16(right ^ 0x5a5a);
    memory.unlock();
    say("held");
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    return 0;
}

int sendText(int argc, char **argv)
{
    SingleApplication app(argc, argv, true, SingleApplication::UserScope, 5000, QString());
    const bool sent =
        app.sendMessage(QByteArray(argc > 2 ? argv[2] : ""), 5000, SingleApplication::ReturnAtOnce);
    say(sent ? "sent 1" : "sent 0");
    return 0;
}

int runGuard(int argc, char **argv)
{
    Timings::setForTesting(Timings::InstanceBlockInconsistent,
                           argumentValue(argc, argv, "--inconsistent-ms",
                                         Timings::ms(Timings::InstanceBlockInconsistent)));
    SingleApplication::Options options = SingleApplication::UserScope;
    if (hasArgument(argc, argv, "--notify"))
        options |= SingleApplication::NotifyOnSecondary;
    SingleApplication app(argc, argv, hasArgument(argc, argv, "--secondary"), options,
                          Timings::ms(Timings::InstanceConnect), QString());
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    if (app.isPrimary()) {
        record("primary " + pid);
        say("primary " + pid);
    } else {
        say("secondary " + QByteArray::number(app.instanceId()));
    }
    bool restart = false;
    // The test ends the probe by closing its standard input, so the guard is
    // cleaned up as in any orderly exit.
    QSocketNotifier input(0, QSocketNotifier::Read);
    input.setEnabled(hasArgument(argc, argv, "--stdin-quit"));
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QObject::connect(&app, &SingleApplication::instanceStarted, [] { say("instanceStarted"); });
    QObject::connect(&app, &SingleApplication::receivedMessage,
                     [&restart](quint32 id, const QByteArray &message) {
                         say("message " + QByteArray::number(id) + ' ' + message.toHex());
                         if (message == "quit" || message == "restart") {
                             restart = message == "restart";
                             QCoreApplication::quit();
                         }
                     });
    const int code = app.exec();
    // The process started again has no test holding its standard input.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeAll(QStringLiteral("--stdin-quit"));
    if (restart)
        app.startAgainAfterExit(QCoreApplication::applicationFilePath(), arguments,
                                QCoreApplication::applicationDirPath());
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // A process started again may outlive the reader of its output.
    std::signal(SIGPIPE, SIG_IGN);
    record("starting " + QByteArray::number(qint64(getpid())));
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "hold-corrupt")
        return holdCorruptBlock(argc, argv);
    if (mode == "send")
        return sendText(argc, argv);
    if (mode == "guard")
        return runGuard(argc, argv);
    say("unknown mode");
    return 2;
}
