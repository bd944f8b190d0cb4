#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The run's log file: every message of the application's logging, from any
// thread, appended as one line "[yyyy-MM-dd hh:mm:ss] <level> <message>\r\n"
// to "log-<start time>.txt" in the "logs" folder of the data location. The
// file is kept below a size cap: a line that would take it past the cap first
// moves it to "log-<start time>.1.txt" (replacing the part moved there
// before), so a run's log never takes more than twice the cap.
namespace LogFile {

constexpr qint64 DefaultSizeCap = 16 * 1024 * 1024;

// Fixes this run's file name from its start time ("yyyy-MM-dd-hh-mm-ss") and
// the folder from the data location. Call once, after the organisation and
// application names are set and before outputMessage is installed; the name
// never changes afterwards, so a run that passes midnight keeps its file.
void setLogFileName(const QDateTime &startTime);

// "yyyy-MM-dd-hh-mm-ss" of the start time; empty before setLogFileName.
QString logFileName();
// The "logs" folder under the data location, with native separators.
QString logFolderPath();
// The folder, "log-", the file name and ".txt".
QString logFilePath();

// The folder, "log-", the file name and ".1.txt": the earlier part of the log.
QString rotatedLogFilePath();

// Every start writes a new log: the logs of the newest keepRuns runs are kept
// (this run's among them), as long as they take no more than keepBytes in all
// (counted from the newest); the logs of older runs are removed. Only files
// named like the run logs ("log-yyyy-MM-dd-hh-mm-ss.txt" and its ".1.txt"
// part) are touched. The number of files removed.
constexpr int KeptRuns = 10;
constexpr qint64 KeptBytes = 100 * 1024 * 1024;
int removeOldLogs(int keepRuns = KeptRuns, qint64 keepBytes = KeptBytes);

// Says where this run's log file is: one line on the standard error (the
// terminal the program was started from) and the same in the log itself.
void announceLocation();

// The level text of a message type ("Debug:" ... "Info:"); empty for a type
// outside the five known ones.
QString levelText(QtMsgType type);

// Test-only: called on the writing thread, with the log lock held, before
// each line is written (null: nothing is called).
void setWriteObserverForTesting(void (*observer)());
// Test-only: the size cap in bytes (0: the default).
void setSizeCapForTesting(qint64 bytes);

} // namespace LogFile

// The message handler: writes the message's line to the log file, under one
// process-wide lock, so lines of different threads never interleave. Messages
// logged while this thread is already writing a line (by whatever the writing
// itself calls) are dropped rather than waiting for the lock this thread
// holds. Writes nothing anywhere else; a line that cannot be written is lost.
void outputMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg);
