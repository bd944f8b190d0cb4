#include "logfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QFile>
#include <QLatin1String>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LogFileState
{
    QMutex mutex;
    QString fileName;
    QString folder;
    QString path;
    QByteArray encodedPath; // path in the file system's encoding
    // Where the full file goes when it reaches the size cap (one earlier part kept).
    QByteArray encodedRotatedPath;
    qint64 sizeCap = LogFile::DefaultSizeCap;
    // "[yyyy-MM-dd hh:mm:ss] " of the second last written.
    qint64 stampSecond = -1;
    QString stamp;
};

// The time part of a line, formatted once per second. Log lock held.
const QString &lineStamp(LogFileState &state)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != state.stampSecond) {
        state.stampSecond = now;
        state.stamp =
            QLatin1Char('[') +
            QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
            QStringLiteral("] ");
    }
    return state.stamp;
}

// Appends the bytes to the file in one write; false when it cannot be opened.
// A file that would grow past the cap is first moved aside to rotatedPath
// (replacing the part moved there before) and a new file is begun.
bool appendToLogFile(const QByteArray &path, const QByteArray &rotatedPath, qint64 sizeCap,
                     const QByteArray &bytes)
{
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat status;
    if (sizeCap > 0 && ::fstat(fd, &status) == 0 && status.st_size > 0 &&
        status.st_size + bytes.size() > sizeCap) {
        ::close(fd);
        std::ignore = ::rename(path.constData(), rotatedPath.constData());
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    return true;
}

LogFileState &logFileState()
{
    static LogFileState state;
    return state;
}

std::atomic<void (*)()> s_writeObserver{nullptr};

// True while this thread is inside outputMessage.
thread_local bool t_writingLogLine = false;

bool isDroppedLogText(const QString &msg)
{
    static const QLatin1String dropped[] = {
        QLatin1String("libpng warning: iCCP: known incorrect sRGB profile"),
        QLatin1String("libpng warning: profile matches sRGB but writing iCCP instead"),
        QLatin1String("libpng warning: known incorrect sRGB profile"),
    };
    for (const QLatin1String &text : dropped) {
        if (msg == text)
            return true;
    }
    return false;
}

} // namespace

namespace LogFile {

void setLogFileName(const QDateTime &startTime)
{
    LogFileState &state = logFileState();
    const QString folder =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/logs"));
    QMutexLocker locker(&state.mutex);
    state.fileName = startTime.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    state.folder = folder;
    state.path = folder + QDir::separator() + QStringLiteral("log-") + state.fileName +
                 QStringLiteral(".txt");
    state.encodedPath = QFile::encodeName(state.path);
    state.encodedRotatedPath =
        QFile::encodeName(folder + QDir::separator() + QStringLiteral("log-") + state.fileName +
                          QStringLiteral(".1.txt"));
}

int removeOldLogs(int keepRuns, qint64 keepBytes)
{
    const QString folder = logFolderPath();
    const QString current = logFileName();
    if (folder.isEmpty())
        return 0;
    static const QRegularExpression runLog(
        QStringLiteral("^log-(\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d)(\\.1)?\\.txt$"));
    // Run name -> its files; names sort as their start times do.
    QMap<QString, QFileInfoList> runs;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("log-*.txt")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch match = runLog.match(file.fileName());
        if (match.hasMatch())
            runs[match.captured(1)].append(file);
    }
    runs.remove(current);
    int kept = current.isEmpty() ? 0 : 1;
    qint64 bytes = 0;
    int removed = 0;
    bool full = false;
    for (auto it = runs.end(); it != runs.begin();) {
        --it;
        qint64 runBytes = 0;
        for (const QFileInfo &file : std::as_const(it.value()))
            runBytes += file.size();
        // Newest first: once one run does not fit, no older one is kept.
        full = full || kept >= keepRuns || bytes + runBytes > keepBytes;
        if (!full) {
            ++kept;
            bytes += runBytes;
            continue;
        }
        for (const QFileInfo &file : std::as_const(it.value())) {
            if (QFile::remove(file.absoluteFilePath()))
                ++removed;
        }
    }
    return removed;
}

QString rotatedLogFilePath()
{
    LogFileState &state = logFileState();
    QMutexLocker locker(&state.mutex);
    return QFile::decodeName(state.encodedRotatedPath);
}

void setSizeCapForTesting(qint64 bytes)
{
    LogFileState &state = logFileState();
    QMutexLocker locker(&state.mutex);
    state.sizeCap = bytes > 0 ? bytes : DefaultSizeCap;
}

QString logFileName()
{
    LogFileState &state = logFileState();
    QMutexLocker locker(&state.mutex);
    return state.fileName;
}

QString logFolderPath()
{
    LogFileState &state = logFileState();
    QMutexLocker locker(&state.mutex);
    return state.folder;
}

QString logFilePath()
{
    LogFileState &state = logFileState();
    QMutexLocker locker(&state.mutex);
    return state.path;
}

void announceLocation()
{
    const QString text = QStringLiteral("Log file: ") + logFilePath();
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    qInfo().noquote() << text;
}

QString levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug:");
    case QtWarningMsg:
        return QStringLiteral("Warning:");
    case QtCriticalMsg:
        return QStringLiteral("Critical:");
    case QtFatalMsg:
        return QStringLiteral("Fatal:");
    case QtInfoMsg:
        return QStringLiteral("Info:");
    }
    return QString();
}

void setWriteObserverForTesting(void (*observer)())
{
    s_writeObserver.store(observer);
}

} // namespace LogFile

void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    // A message raised by the writing below would wait for the lock this
    // thread holds: it is dropped.
    if (t_writingLogLine || isDroppedLogText(msg))
        return;
    t_writingLogLine = true;

    LogFileState &state = logFileState();
    {
        QMutexLocker locker(&state.mutex);
        // The message goes in last and as it is, so "%1" in it stays "%1";
        // one that starts with its own level ("Warning: ...", as some
        // libraries write theirs) does not get the level twice.
        const QString level = LogFile::levelText(type);
        qsizetype start = 0;
        if (!level.isEmpty() && msg.startsWith(level, Qt::CaseInsensitive)) {
            start = level.size();
            while (start < msg.size() && msg.at(start) == QLatin1Char(' '))
                ++start;
        }
        const QString line =
            lineStamp(state) + level + QLatin1Char(' ') + msg.mid(start) + QStringLiteral("\r\n");
        if (void (*observer)() = s_writeObserver.load())
            observer();
        // Opened, appended to in one write and closed per line, so each line
        // is on disk when the call returns. The whole folder path is made when
        // the file cannot be opened (first run, or the data was reset).
        if (!state.encodedPath.isEmpty()) {
            const QByteArray bytes = line.toUtf8();
            if (!appendToLogFile(state.encodedPath, state.encodedRotatedPath, state.sizeCap,
                                 bytes) &&
                QDir().mkpath(state.folder))
                std::ignore = appendToLogFile(state.encodedPath, state.encodedRotatedPath,
                                              state.sizeCap, bytes);
        }
    }

    t_writingLogLine = false;
}
