// 10,000 log lines from 4 threads through the log handler into a real file:
// the time for all of them, and a check that every line arrived whole.

#include "corvalinth/logfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

class BenchLogFile : public QObject
{
    Q_OBJECT

private slots:
    void tenThousandLinesFromFourThreads()
    {
        const int threads = 4;
        const int perThread = 2500;
        // Old log files would upset the exact line count below. This deletes the whole application
        // data folder, so it relies on main having pointed XDG_DATA_HOME at a temporary one.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        LogFile::setLogFileName(QDateTime::currentDateTime());

        QBENCHMARK_ONCE
        {
            std::vector<std::unique_ptr<QThread>> writers;
            for (int t = 0; t < threads; ++t) {
                // The thread number is captured by value because the loop moves on while the
                // thread still runs. The handler is called directly, so it need not be installed
                // for the test.
                writers.emplace_back(QThread::create([t, perThread] {
                    const QMessageLogContext context("bench.cpp", 1, "writer", "default");
                    for (int i = 0; i < perThread; ++i)
                        outputMessage(
                            QtDebugMsg, context,
                            QStringLiteral("thread %1 line %2 of the benchmark").arg(t).arg(i));
                }));
                writers.back()->start();
            }
            for (auto &writer : writers)
                QVERIFY(writer->wait());
        }

        QFile file(LogFile::logFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every line ends in a line break, so the split leaves one empty string at the end: 4 x
        // 2500 lines give 10001 parts.
        const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
        QCOMPARE(lines.size(), threads * perThread + 1);
        // Anchored at both ends, so two lines run together or a torn one fail the match. The order
        // of the lines is not checked, as the threads may interleave freely.
        const QRegularExpression whole(
            R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Debug: thread \d line \d+ of the benchmark$)");
        for (int i = 0; i < threads * perThread; ++i)
            QVERIFY2(whole.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }
};

int main(int argc, char *argv[])
{
    // Declared before the application object so that it outlives it, and set in the environment
    // before any path is looked up.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    BenchLogFile bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_logfile.moc"
