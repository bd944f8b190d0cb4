#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class QNetworkReply;
class QTimer;

// A worker thread that fetches the forecast of each area (city name) from a
// weather service and reports it as day records, one text-to-text hash per
// day: once when started, then at every poll (Timings::WeatherPoll) and at once
// when the areas change. The control calls belong to the creating thread and
// never wait for a request in flight: a stop aborts it.
class QtWeatherDataRequest : public QThread
{
    Q_OBJECT

public:
    enum HttpRequestType { POST = 1, GET = 2, PUT = 3, DELETE = 4 };
    enum Service { ForecastService = 1, CityWeatherService = 2 };

    explicit QtWeatherDataRequest(QObject *parent = nullptr);
    ~QtWeatherDataRequest() override;

    // Starts polling (nothing when already running).
    void startThread();
    // Ends polling: aborts the request in flight, then waits for the worker.
    void quitThread();

    // The service asked and parsed (CityWeatherService unless changed).
    void setService(int service);
    int service() const;

    // One request for the area; the answer's body, or an empty text (logged)
    // for an empty area, a failed or timed-out request, or a stop.
    QString sendHttpRequest(QString &area, HttpRequestType type);
    // The day records of an answer of the current service; empty (logged)
    // when it is not JSON or reports an error.
    QList<QHash<QString, QString>> handleWeatherData(QString text);

public slots:
    // Replaces the areas; a running worker starts a pass at once (after the
    // one in progress).
    void setAreas(QList<QString> areas);
    void onWakeupThread();

signals:
    void sigUpdateWeather(QList<QHash<QString, QString>> weather);

protected:
    void run() override;

private:
    bool stopRequested();
    QList<QHash<QString, QString>> parseCityWeather(const QJsonObject &root) const;
    QList<QHash<QString, QString>> parseForecast(const QJsonObject &root) const;

    QList<QString> m_areas; // guarded by m_areasMutex
    QMutex m_areasMutex;

    // Guarded by m_waitMutex: the stop flag, a pending wake-up and the reply
    // in flight (so that a stop can abort it).
    bool m_stop = false;
    bool m_wakePending = false;
    QPointer<QNetworkReply> m_activeReply;
    QMutex m_waitMutex;
    QWaitCondition m_wake;

    QTimer *m_timer;
    QAtomicInt m_service = CityWeatherService;
};
