#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The answers a test gives the Linux platform layer in place of the desktop:
// a JSON object in the file that CORVALINTH_PLATFORM_FIXTURE names, read anew
// on every call so that a test can change it while the application runs.
// Without the variable, or with an unreadable file, the object is empty.
class PlatformFixture
{
public:
    static constexpr const char *EnvironmentVariable = "CORVALINTH_PLATFORM_FIXTURE";

    static QJsonObject read();
    // The scripted answer of "openUrl" for the address; none when the fixture
    // does not script "openUrl".
    static std::optional<bool> openUrlAnswer(const QString &address);
};
