#pragma once

#include <QJsonObject>
#include <QString>

// Appends one JSON line per platform call to the file that the environment
// variable CORVALINTH_PLATFORM_JOURNAL names, so that a test outside the
// process can follow what the application asked of the system:
//   {"call":"openUrl","args":{"url":"https://example.org"},"ms":1765870000000}
// Without the variable nothing is written. Safe to call from any thread.
class PlatformJournal
{
public:
    static constexpr const char *EnvironmentVariable = "CORVALINTH_PLATFORM_JOURNAL";

    // False only when a journal is asked for and the line could not be written.
    static bool append(const QString &call, const QJsonObject &args);
};
