/*
 * Fetches weather reports over HTTP on a worker thread and turns the JSON answers into text
 * records, one hash per day. run() copies the area list, asks for one area after another through
 * sendHttpRequest(), hands a non-empty body to handleWeatherData() and emits the records, then
 * sleeps until a wake-up or a stop. The creating thread steers it through shared state: the area
 * list under one mutex, and the stop flag, the pending wake-up and the reply in flight under
 * another. The two mutexes are not held together. The flags are cleared before the thread starts,
 * and the thread ends before the object does.
 */
#include "qtweatherdatarequest.h"

#include "language/languageutilities.h"
#include "utilities/timings.h"
#include "utilities/utilities.h"
#include "weatherservicesettings.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace {

using DayRecord = QHash<QString, QString>;

const QString kCelsius = QStringLiteral("℃");

// A text field; numbers are written out, anything else is empty.
QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    // Fifteen significant digits keep a long number whole: 1234567890123 stays as it is, where the
    // default six digits would give 1.23457e+12.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

// A temperature given as a number (whole or with a fraction) or as a text
// holding one; "0" when missing or unreadable.
QString temperature(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    double degrees = 0.0;
    if (value.isDouble()) {
        degrees = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            degrees = parsed;
    }
    // The 'g' format drops trailing zeros: 5.0 gives "5" and 21.5 gives "21.5".
    return QString::number(degrees, 'g', 15);
}

// "<![CDATA[3-4级]]>" gives "3-4级"; a plain text is kept as it is.
QString unwrapCharacterData(const QString &value)
{
    // The dot also matches line breaks, so a wrapped value that spans lines is still unwrapped.
    static const QRegularExpression wrapped(QStringLiteral("^\\s*<!\\[CDATA\\[(.*)\\]\\]>\\s*$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = wrapped.match(value);
    return (match.hasMatch() ? match.captured(1) : value).trimmed();
}

// "低温 5℃" gives "5℃".
QString withoutLabel(QString value, const QString &label)
{
    // The label goes first with its space; the second removal catches one written without it, as
    // in "低温5℃".
    value.remove(label + QLatin1Char(' '));
    value.remove(label);
    return value.trimmed();
}

QString noValue()
{
    return LanguageUtilities::getTranslation(QStringLiteral("WeatherNoValue"),
                                             QStringLiteral("未知"));
}

// A number, or a text holding one; 0 when missing.
int code(const QJsonValue &value)
{
    // QJsonValue::toInt() gives its default for a text, so "404" would read as 0, which
    // parseCityWeather() takes as success.
    if (value.isString())
        return value.toString().trimmed().toInt();
    return value.toInt(0);
}

// The parameters travel in the URL's query, so POST and PUT send an empty body. A type outside the
// enumeration falls to GET.
QNetworkReply *startRequest(QNetworkAccessManager &manager, const QNetworkRequest &request,
                            QtWeatherDataRequest::HttpRequestType type)
{
    switch (type) {
    case QtWeatherDataRequest::POST:
        return manager.post(request, QByteArray());
    case QtWeatherDataRequest::PUT:
        return manager.put(request, QByteArray());
    case QtWeatherDataRequest::DELETE:
        return manager.deleteResource(request);
    default:
        return manager.get(request);
    }
}

// Qt's error texts name the full address; the client identifier in its query
// must not reach the log.
QString errorTextForLog(QString errorText, const QUrl &url)
{
    const QString shown = Utilities::urlForLog(url.toString());
    // The address may stand in the text encoded or readable, so three spellings are replaced. The
    // pattern below then masks an identifier left in some other spelling, up to the next "&" or
    // space.
    for (const QString &form :
         {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()}) {
        errorText.replace(form, shown);
    }
    static const QRegularExpression identifier(QStringLiteral("openId=[^&\\s]*"));
    errorText.replace(identifier, QStringLiteral("openId=…"));
    return errorText;
}

} // namespace

QtWeatherDataRequest::QtWeatherDataRequest(QObject *parent)
    : QThread(parent), m_timer(new QTimer(this))
{
    // sigUpdateWeather is emitted on the worker, so a receiver in another thread gets it through a
    // queued connection, which has to know the argument type.
    qRegisterMetaType<QList<QHash<QString, QString>>>("QList<QHash<QString, QString>>");
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(Timings::ms(Timings::WeatherPoll));
    // The timer lives in the creating thread, so the slot runs there and merely wakes the worker.
    connect(m_timer, &QTimer::timeout, this, &QtWeatherDataRequest::onWakeupThread);
}

QtWeatherDataRequest::~QtWeatherDataRequest()
{
    // Qt ends the program when a running QThread is destroyed, and run() uses the mutexes and the
    // wait condition until it returns.
    quitThread();
}

void QtWeatherDataRequest::setService(int service)
{
    // Atomic because the worker reads it without a lock. A change does not wake the worker.
    m_service.storeRelaxed(service);
}

int QtWeatherDataRequest::service() const
{
    return m_service.loadRelaxed();
}

void QtWeatherDataRequest::setAreas(QList<QString> areas)
{
    {
        // Held just for the move: run() works on its own copy, so the caller does not wait for the
        // network.
        QMutexLocker locker(&m_areasMutex);
        m_areas = std::move(areas);
    }
    if (isRunning())
        onWakeupThread();
}

void QtWeatherDataRequest::startThread()
{
    if (isRunning())
        return;
    {
        // An earlier quitThread() left m_stop set, which would end the new worker at once; a stale
        // wake-up would cost a second pass right after the first.
        QMutexLocker locker(&m_waitMutex);
        m_stop = false;
        m_wakePending = false;
    }
    m_timer->setInterval(Timings::ms(Timings::WeatherPoll));
    m_timer->start();
    start(QThread::InheritPriority);
}

void QtWeatherDataRequest::quitThread()
{
    {
        QMutexLocker locker(&m_waitMutex);
        if (m_stop || !isRunning())
            return;
        // Set under the mutex that sendHttpRequest() takes to register its reply: either the reply
        // is known here and gets aborted, or the worker sees m_stop before it starts waiting for
        // the reply.
        m_stop = true;
        // The reply lives on the worker thread: it is aborted there, by its
        // own event loop, which the worker runs while it waits.
        if (m_activeReply)
            QMetaObject::invokeMethod(m_activeReply.data(), &QNetworkReply::abort,
                                      Qt::QueuedConnection);
        m_wake.wakeAll();
    }
    m_timer->stop();
    quit();
    // Waits after the mutex is released: the worker needs it to clear m_activeReply and to read
    // m_stop, and could not end otherwise.
    wait();
}

void QtWeatherDataRequest::onWakeupThread()
{
    QMutexLocker locker(&m_waitMutex);
    // The flag keeps a wake-up that comes during a pass, when the worker is not waiting on the
    // condition. Several of them lead to one further pass.
    m_wakePending = true;
    m_wake.wakeAll();
}

bool QtWeatherDataRequest::stopRequested()
{
    QMutexLocker locker(&m_waitMutex);
    return m_stop;
}

void QtWeatherDataRequest::run()
{
    for (;;) {
        QList<QString> areas;
        {
            QMutexLocker locker(&m_areasMutex);
            areas = m_areas;
        }
        for (QString &area : areas) {
            if (stopRequested())
                return;
            const QString answer = sendHttpRequest(area, GET);
            // A failed request emits nothing, while an answer that cannot be parsed emits an empty
            // list.
            if (!answer.isEmpty())
                emit sigUpdateWeather(handleWeatherData(answer));
        }

        QMutexLocker locker(&m_waitMutex);
        // The flags are checked again after each wait because it may end without a wake-up. The
        // mutex is free while the worker sleeps.
        while (!m_stop && !m_wakePending)
            m_wake.wait(&m_waitMutex);
        if (m_stop)
            return;
        // Cleared before the next pass copies the areas, so a change made from here on sets it
        // again and is not missed.
        m_wakePending = false;
    }
}

QString QtWeatherDataRequest::sendHttpRequest(QString &area, HttpRequestType type)
{
    if (area.isEmpty())
        return QString();

    const int service = this->service();
    QUrl url;
    QString query;
    // Encoded so that a "&" or "=" in a name cannot split the query: "北京" gives
    // "%E5%8C%97%E4%BA%AC".
    const QString city = QString::fromLatin1(QUrl::toPercentEncoding(area));
    if (service == CityWeatherService) {
        url = WeatherServiceSettings::serviceUrl(service, QStringLiteral("/csp/api/v2.1/weather"));
        // One arg() call inserts both values without scanning the inserted text, so an encoded
        // space ("%20") is not taken for a place marker.
        query = QStringLiteral("openId=%1&clientType=android&sign=android&city=%2"
                               "&needMoreData=true&pageNo=1&pageSize=7")
                    .arg(QString::fromLatin1(
                             QUrl::toPercentEncoding(WeatherServiceSettings::clientId())),
                         city);
    } else if (service == ForecastService) {
        url = WeatherServiceSettings::serviceUrl(service, QStringLiteral("/WeatherApi"));
        query = QStringLiteral("city=") + city;
    } else {
        qCritical() << "No weather service" << service;
        return QString();
    }
    if (url.isEmpty())
        return QString();
    url.setQuery(query, QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    const int timeoutMs = Timings::ms(Timings::WeatherTransfer);
    request.setTransferTimeout(timeoutMs);

    // Created in the calling thread, so that the local event loop below delivers the events of the
    // manager and its reply.
    QNetworkAccessManager manager;
    manager.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = startRequest(manager, request, type);
    {
        QMutexLocker locker(&m_waitMutex);
        // A stop that came before the reply was registered could not abort it, so it is dropped
        // here.
        if (m_stop) {
            locker.unlock();
            reply->abort();
            delete reply;
            return QString();
        }
        m_activeReply = reply;
    }

    // The transfer time-out ends a silent transfer; the timer bounds a
    // transfer that trickles on.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The abort makes the reply finish with an error, which ends the loop and leads to the logged,
    // empty result below.
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished() again, and the loop would wait
    // for it without end.
    if (!reply->isFinished()) {
        deadline.start(timeoutMs);
        loop.exec();
    }
    deadline.stop();

    {
        // Cleared before the reply is deleted, so that a stop no longer finds it.
        QMutexLocker locker(&m_waitMutex);
        m_activeReply = nullptr;
    }
    QString body;
    if (reply->error() != QNetworkReply::NoError) {
        qCritical().noquote() << QStringLiteral("Http request return error: %1, error code: %2")
                                     .arg(errorTextForLog(reply->errorString(), url))
                                     .arg(int(reply->error()));
    } else {
        body = QString::fromUtf8(reply->readAll());
    }
    // Deleted directly, while its manager still exists: after this call no event loop runs on the
    // worker to carry out a deleteLater().
    delete reply;
    return body;
}

QList<QHash<QString, QString>> QtWeatherDataRequest::handleWeatherData(QString text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical().noquote() << error.errorString();
        return {};
    }
    // A top-level array gives an empty object, from which both parsers return no records.
    const QJsonObject root = document.object();
    switch (service()) {
    case CityWeatherService:
        return parseCityWeather(root);
    case ForecastService:
        return parseForecast(root);
    default:
        return {};
    }
}

QList<QHash<QString, QString>> QtWeatherDataRequest::parseCityWeather(const QJsonObject &root) const
{
    QList<DayRecord> records;
    if (code(root.value(QStringLiteral("code"))) != 0) {
        qCritical().noquote() << QStringLiteral("信息：") + text(root, "msg");
        return records;
    }
    // A missing or mistyped level gives an empty object or array, so the loop then runs no time.
    const QJsonArray list =
        root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject day = value.toObject();
        const QJsonObject more = day.value(QStringLiteral("moreData")).toObject();
        DayRecord record;
        // A missing field becomes an empty text, so the record has the same keys for each day.
        for (const char *key :
             {"province", "city", "lastUpdateTime", "airQuality", "weather", "humidity", "wind"})
            record.insert(QLatin1String(key), text(day, key));
        // With low 3 and high 12 this gives "3℃~12℃"; the unit's marker is used twice.
        record.insert(QStringLiteral("tempRange"),
                      QStringLiteral("%1%3~%2%3")
                          .arg(temperature(day, "low"), temperature(day, "high"), kCelsius));
        record.insert(QStringLiteral("temp"), temperature(day, "temp") + kCelsius);
        record.insert(QStringLiteral("sunrise"), text(more, "sunrise"));
        record.insert(QStringLiteral("sunset"), text(more, "sunset"));
        records << record;
    }
    return records;
}

QList<QHash<QString, QString>> QtWeatherDataRequest::parseForecast(const QJsonObject &root) const
{
    QList<DayRecord> records;
    const QJsonValue dataValue = root.value(QStringLiteral("data"));
    if (!dataValue.isObject())
        return records;
    const QJsonObject data = dataValue.toObject();
    const QString city = text(data, "city");
    const QString now = text(data, "wendu");

    const auto dayRecord = [&city](const QJsonObject &day, const QString &temp) {
        DayRecord record;
        record.insert(QStringLiteral("city"), city);
        record.insert(QStringLiteral("temp"), temp);
        record.insert(QStringLiteral("date"), text(day, "date"));
        // "北风" and "<![CDATA[3-4级]]>" give "北风3-4级".
        record.insert(QStringLiteral("wind"),
                      text(day, "fengxiang") + unwrapCharacterData(text(day, "fengli")));
        // "低温 5℃" and "高温 12℃" give "5℃~12℃". The unit comes from the answer, unlike in
        // parseCityWeather().
        record.insert(QStringLiteral("tempRange"),
                      withoutLabel(text(day, "low"), QStringLiteral("低温")) + QLatin1Char('~') +
                          withoutLabel(text(day, "high"), QStringLiteral("高温")));
        record.insert(QStringLiteral("weather"), text(day, "type"));
        return record;
    };

    const QJsonValue forecast = data.value(QStringLiteral("forecast"));
    if (forecast.isArray()) {
        const QJsonArray days = forecast.toArray();
        // The answer holds one current temperature, which goes to the first day; the later ones
        // get the "no value" text.
        for (qsizetype i = 0; i < days.size(); ++i)
            records << dayRecord(days.at(i).toObject(), i == 0 ? now + kCelsius : noValue());
    }
    const QJsonValue yesterday = data.value(QStringLiteral("yesterday"));
    // Yesterday is appended last, so the list is not in date order: after five forecast days it
    // stands at index 5.
    if (yesterday.isObject())
        records << dayRecord(yesterday.toObject(), noValue());
    return records;
}
