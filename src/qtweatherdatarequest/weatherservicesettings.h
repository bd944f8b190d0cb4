#pragma once

#include <QString>
#include <QUrl>

// Where the weather services are and who the application is to them: kept in
// the settings file ("WeatherService" group). The client identifier is a
// credential of the service: it is never logged.
class WeatherServiceSettings
{
public:
    static constexpr const char *DefaultClientId = "pexomar";

    // "host" or "host:port" of service 1 or 2; empty when none is set.
    static QString host(int service);
    static void setHost(int service, const QString &host);

    // The stored identifier when it is 7 lower-case letters, else the default.
    static QString clientId();
    static void setClientId(const QString &clientId);

    // The plain-HTTP address of the service's host and path; an empty URL
    // (with a log line) when no usable host is set.
    static QUrl serviceUrl(int service, const QString &path);
};
