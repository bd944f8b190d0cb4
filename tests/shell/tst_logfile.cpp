#include "testmain.h"
#include "corvalinth/logfile.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

const QString kTime = QStringLiteral(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])");

QString dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QByteArray logContent()
{
    return TestEnv::readFile(LogFile::logFilePath());
}

// Logs through the handler as the application does, from this thread.
void logMessage(QtMsgType type, const QString &text)
{
    outputMessage(type, QMessageLogContext("file.cpp", 12, "function", "default"), text);
}

std::atomic<int> s_observerCalls{0};

// Qt itself hands a message raised inside the handler to its default
// output; a handler reached another way must not wait for its own lock.
void logFromInsideTheHandler()
{
    ++s_observerCalls;
    logMessage(QtWarningMsg, "written while the log line is being written");
}

} // namespace

// The log handler writing to a real file in a temporary data location.
class TestLogFile : public QObject
{
    Q_OBJECT

private:
    QtMessageHandler previousHandler = nullptr;

private slots:
    void init()
    {
        QDir(dataLocation()).removeRecursively();
        LogFile::setLogFileName(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 12)));
    }
    void cleanup()
    {
        LogFile::setWriteObserverForTesting(nullptr);
        LogFile::setSizeCapForTesting(0);
        if (previousHandler) {
            qInstallMessageHandler(previousHandler);
            previousHandler = nullptr;
        }
    }

    // Each start writes a new log; the starts keep the newest runs' logs
    // (this run's among them) within a count and a size, and remove older
    // ones, never a file that is not a run's log.
    void oldLogsAreRemoved_data()
    {
        QTest::addColumn<int>("keepRuns");
        QTest::addColumn<qint64>("keepBytes");
        QTest::addColumn<QStringList>("left");
        const QStringList others{"log-notes.txt", "readme.txt"};
        QTest::newRow("count") << 4 << qint64(1 << 20)
                               << QStringList{"log-2024-04-28-08-00-00.txt",
                                              "log-2024-04-29-08-00-00.1.txt",
                                              "log-2024-04-29-08-00-00.txt",
                                              "log-2024-04-30-08-00-00.txt"} +
                                      others;
        // The newest older run alone is larger than what is kept: none stays.
        QTest::newRow("size") << 10 << qint64(150) << others;
        QTest::newRow("size after the newest")
            << 10 << qint64(5000)
            << QStringList{"log-2024-04-29-08-00-00.1.txt", "log-2024-04-29-08-00-00.txt",
                           "log-2024-04-30-08-00-00.txt"} +
                   others;
    }
    void oldLogsAreRemoved()
    {
        QFETCH(int, keepRuns);
        QFETCH(qint64, keepBytes);
        QFETCH(QStringList, left);
        const QString folder = dataLocation() + "/logs/";
        const QList<QPair<QString, int>> files = {{"log-2024-04-20-08-00-00.txt", 100},
                                                  {"log-2024-04-27-08-00-00.txt", 100},
                                                  {"log-2024-04-27-08-00-00.1.txt", 100},
                                                  {"log-2024-04-28-08-00-00.txt", 3000},
                                                  {"log-2024-04-29-08-00-00.txt", 1000},
                                                  {"log-2024-04-29-08-00-00.1.txt", 1000},
                                                  {"log-2024-04-30-08-00-00.txt", 200},
                                                  {"log-notes.txt", 100},
                                                  {"readme.txt", 100}};
        for (const auto &[name, size] : files)
            QVERIFY(TestEnv::writeFile(folder + name, QByteArray(size, 'x')));
        logMessage(QtInfoMsg, "this run");

        std::ignore = LogFile::removeOldLogs(keepRuns, keepBytes);
        QStringList expected = left + QStringList{"log-2024-05-01-09-30-12.txt"};
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    }

    // The file is named after the start time and lies in "logs" under the
    // data location, which the first line creates whole.
    void fileNameAndFolder()
    {
        QCOMPARE(LogFile::logFileName(), QStringLiteral("2024-05-01-09-30-12"));
        QCOMPARE(LogFile::logFilePath(),
                 QDir::toNativeSeparators(dataLocation() + "/logs/log-2024-05-01-09-30-12.txt"));
        QVERIFY(!QFileInfo::exists(dataLocation()));
        logMessage(QtInfoMsg, "first line of a first run");
        QVERIFY(QRegularExpression("^" + kTime + " Info: first line of a first run\r\n$")
                    .match(QString::fromUtf8(logContent()))
                    .hasMatch());
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // after the time; empty: nothing written
        // clang-format off
        QTest::newRow("debug") << int(QtDebugMsg) << "a" << " Debug: a";
        QTest::newRow("warning") << int(QtWarningMsg) << "b" << " Warning: b";
        QTest::newRow("critical") << int(QtCriticalMsg) << "c" << " Critical: c";
        QTest::newRow("fatal") << int(QtFatalMsg) << "d" << " Fatal: d";
        QTest::newRow("info") << int(QtInfoMsg) << "e" << " Info: e";
        QTest::newRow("unknown type: two blanks") << 7 << "f" << "  f";
        QTest::newRow("percent digits stay") << int(QtDebugMsg) << "%1 of %2, 100%" << " Debug: %1 of %2, 100%";
        QTest::newRow("UTF-8") << int(QtInfoMsg) << QString::fromUtf8("数据 – ü") << QString::fromUtf8(" Info: 数据 – ü");
        QTest::newRow("libpng iCCP") << int(QtWarningMsg) << "libpng warning: iCCP: known incorrect sRGB profile" << "";
        QTest::newRow("libpng profile matches") << int(QtWarningMsg) << "libpng warning: profile matches sRGB but writing iCCP instead" << "";
        QTest::newRow("libpng incorrect") << int(QtWarningMsg) << "libpng warning: known incorrect sRGB profile" << "";
        QTest::newRow("libpng text inside a longer one") << int(QtWarningMsg)
            << "libpng warning: known incorrect sRGB profile!" << " Warning: libpng warning: known incorrect sRGB profile!";
        QTest::newRow("libpng text in other case") << int(QtWarningMsg)
            << "LIBPNG warning: known incorrect sRGB profile" << " Warning: LIBPNG warning: known incorrect sRGB profile";
        QTest::newRow("own level not doubled") << int(QtWarningMsg) << "Warning: g" << " Warning: g";
        QTest::newRow("own level in lower case") << int(QtWarningMsg) << "warning:  h" << " Warning: h";
        QTest::newRow("own critical level") << int(QtCriticalMsg) << "Critical: i" << " Critical: i";
        QTest::newRow("another level kept") << int(QtDebugMsg) << "Warning: j" << " Debug: Warning: j";
        QTest::newRow("level word without colon kept") << int(QtWarningMsg) << "Warnings k" << " Warning: Warnings k";
        // clang-format on
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        logMessage(QtMsgType(type), message);
        if (expected.isEmpty()) {
            QCOMPARE(logContent(), QByteArray("<missing>"));
            return;
        }
        const QString content = QString::fromUtf8(logContent());
        QVERIFY2(QRegularExpression("^" + kTime + QRegularExpression::escape(expected) + "\r\n$")
                     .match(content)
                     .hasMatch(),
                 qPrintable(content));
    }

    // Something the writing itself logs is dropped instead of waiting for
    // the lock its own thread holds; the line being written is kept.
    void loggingWhileWritingDoesNotDeadlock()
    {
        previousHandler = qInstallMessageHandler(outputMessage);
        s_observerCalls = 0;
        LogFile::setWriteObserverForTesting(&logFromInsideTheHandler);
        qInfo("outer line");
        LogFile::setWriteObserverForTesting(nullptr);
        qInfo("next line");
        QCOMPARE(s_observerCalls.load(), 1);
        const QStringList lines = QString::fromUtf8(logContent()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith("] Info: outer line"));
        QVERIFY(lines.at(1).endsWith("] Info: next line"));
    }

    // A flood of lines keeps the log within twice the cap: the full file moves
    // to ".1" and a new one begins; the newest lines are all kept, in order.
    void sizeCapRotatesTheFile()
    {
        const qint64 cap = 8 * 1024;
        LogFile::setSizeCapForTesting(cap);
        const int count = 2000;
        for (int i = 0; i < count; ++i)
            logMessage(QtWarningMsg, QStringLiteral("flood line %1 ").arg(i) + QString(60, 'x'));

        const QString rotated = LogFile::rotatedLogFilePath();
        QCOMPARE(rotated,
                 QDir::toNativeSeparators(dataLocation() + "/logs/log-2024-05-01-09-30-12.1.txt"));
        QVERIFY(QFileInfo(LogFile::logFilePath()).size() <= cap);
        QVERIFY(QFileInfo(rotated).size() <= cap);
        QVERIFY(QFileInfo(rotated).size() > cap / 2);
        QCOMPARE(QDir(dataLocation() + "/logs").entryList(QDir::Files).size(), 2);

        const QStringList lines = QString::fromUtf8(TestEnv::readFile(rotated) + logContent())
                                      .split("\r\n", Qt::SkipEmptyParts);
        const QRegularExpression numbered(" flood line (\\d+) x+$");
        int expected = numbered.match(lines.first()).captured(1).toInt();
        for (const QString &line : lines)
            QCOMPARE(numbered.match(line).captured(1).toInt(), expected++);
        QCOMPARE(expected, count);
    }

    // Long lines from two threads at once: every line whole, none lost.
    void twoThreadsWriteWholeLines()
    {
        const int perThread = 1500;
        const auto writer = [perThread](QChar mark) {
            return QThread::create([perThread, mark] {
                const QString body(2000, mark);
                for (int i = 0; i < perThread; ++i)
                    logMessage(QtDebugMsg, QString::number(i) + ' ' + body);
            });
        };
        std::unique_ptr<QThread> first(writer('a'));
        std::unique_ptr<QThread> second(writer('b'));
        first->start();
        second->start();
        QVERIFY(first->wait(60000));
        QVERIFY(second->wait(60000));

        const QStringList lines = QString::fromUtf8(logContent()).split("\r\n");
        QCOMPARE(lines.size(), 2 * perThread + 1);
        QVERIFY(lines.last().isEmpty());
        const QRegularExpression whole("^" + kTime + R"( Debug: (\d+) (a{2000}|b{2000})$)");
        QHash<QChar, int> next;
        for (int i = 0; i < 2 * perThread; ++i) {
            const QRegularExpressionMatch match = whole.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i).left(120)));
            // Each thread's lines stay in its own order.
            const QChar mark = match.captured(2).at(0);
            QCOMPARE(match.captured(1).toInt(), next[mark]++);
        }
        QCOMPARE(next.value('a'), perThread);
        QCOMPARE(next.value('b'), perThread);
    }
};

CORVALINTH_TEST_MAIN(TestLogFile)
#include "tst_logfile.moc"
