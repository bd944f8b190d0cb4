/*
 * Tests the weather client in three stages: turning an answer into records, sending one request
 * and returning its body, and a polling thread that does both for a list of areas and emits the
 * records. The service number selects path, query and answer format; a new object uses service 2,
 * the city format, and service 1 is the forecast. Hosts, client identifier and time-outs are
 * shared by the whole process, so init() resets them and a test calls useServer() before it
 * expects an answer.
 */
#include "../web/logcapture.h"
#include "../web/loopbackhttpserver.h"
#include "qtweatherdatarequest/qtweatherdatarequest.h"
#include "qtweatherdatarequest/weatherservicesettings.h"
#include "queuedspy.h"
#include "testmain.h"
#include "utilities/timings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using Records = QList<QHash<QString, QString>>;

// The weather request against a loopback HTTP server: both answer formats,
// the request it sends, failures and time-outs, and the polling thread.
class TestQtWeatherDataRequest : public QObject
{
    Q_OBJECT

private:
    static const QByteArray CityWeatherPath;
    static const QByteArray ForecastPath;

    // Builds one day in the city format. The temperature is a QJsonValue so that rows can pass a
    // number, a text or null; low and high are numbers that the client joins into "5℃~12℃".
    static QJsonObject cityDay(const QString &city, const QJsonValue &temp)
    {
        return QJsonObject{{"province", "Guangdong"},
                           {"city", city},
                           {"lastUpdateTime", "2024-05-01 08:00"},
                           {"airQuality", "good"},
                           {"weather", "sunny"},
                           {"humidity", "45%"},
                           {"low", 5},
                           {"high", 12},
                           {"temp", temp},
                           {"wind", "NE 3"},
                           {"moreData", QJsonObject{{"sunrise", "06:01"}, {"sunset", "18:59"}}}};
    }
    // Every answer carries the message, even with code 0. The error row with code 10001 expects to
    // find it in the log.
    static QByteArray cityAnswer(const QJsonArray &list, int code = 0)
    {
        return QJsonDocument(QJsonObject{{"code", code},
                                         {"msg", "quota used up"},
                                         {"data", QJsonObject{{"list", list}}}})
            .toJson();
    }
    // In this format low and high are texts with a word in front, such as "低温 5℃", which has to be
    // removed before the range is built.
    static QJsonObject forecastDay(int day, const QString &fengli)
    {
        return QJsonObject{{"date", QStringLiteral("%1日").arg(day)},
                           {"fengxiang", "东南风"},
                           {"fengli", fengli},
                           {"low", "低温 5℃"},
                           {"high", "高温 12℃"},
                           {"type", "晴"}};
    }

    // Points both services at the loopback server. The authority is host and port without scheme
    // or path, since nothingSentWithout shows that a setting with more than that is refused.
    void useServer(LoopbackHttpServer &server)
    {
        QVERIFY(server.listen());
        const QString host = QUrl(server.url(QStringLiteral("/"))).authority();
        WeatherServiceSettings::setHost(1, host);
        WeatherServiceSettings::setHost(2, host);
    }

    // Keeps the query percent-encoded until QUrlQuery has split it. Decoded earlier, an "&" inside
    // a city name would look like the start of a new item.
    static QUrlQuery query(const LoopbackHttpServer::Request &request)
    {
        return QUrlQuery(QUrl(QString::fromLatin1(request.target)).query(QUrl::FullyEncoded));
    }

private slots:
    // Qt Test calls this before each test function and before each data row. With empty hosts a
    // request is not sent, so a test that forgets useServer() does not reach a real service.
    void init()
    {
        Timings::resetForTesting();
        WeatherServiceSettings::setHost(1, QString());
        WeatherServiceSettings::setHost(2, QString());
        WeatherServiceSettings::setClientId(QStringLiteral("pexomar"));
    }

    void cityWeatherAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("temps");
        QTest::addColumn<QString>("logged");

        QTest::newRow("three days in order")
            << cityAnswer({cityDay("A", 8), cityDay("B", 9), cityDay("C", -2)})
            << QStringList{"8℃", "9℃", "-2℃"} << QString();
        QTest::newRow("temperature with a fraction")
            << cityAnswer({cityDay("A", 8.5)}) << QStringList{"8.5℃"} << QString();
        // Temperatures sent as text are accepted and trimmed, so " -3.5 " becomes "-3.5℃".
        QTest::newRow("temperature as a text")
            << cityAnswer({cityDay("A", "8"), cityDay("B", " -3.5 ")}) << QStringList{"8℃", "-3.5℃"}
            << QString();
        // Null and "warm" cannot be read as numbers; the records are kept and show 0℃.
        QTest::newRow("temperature missing or unreadable")
            << cityAnswer({cityDay("A", QJsonValue()), cityDay("B", "warm")})
            << QStringList{"0℃", "0℃"} << QString();
        // A non-zero code discards the answer although it contains a usable day.
        QTest::newRow("error code") << cityAnswer({cityDay("A", 8)}, 10001) << QStringList{}
                                    << QStringLiteral("信息：quota used up");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << QStringList{}
                                  << QStringLiteral("illegal value");
        QTest::newRow("no list") << QByteArray(R"({"code":0,"data":{}})") << QStringList{}
                                 << QString();
    }
    void cityWeatherAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, temps);
        QFETCH(QString, logged);
        QtWeatherDataRequest request;
        // Has to exist before the answer is parsed so that it catches the messages.
        LogCapture log;
        const Records records = request.handleWeatherData(QString::fromUtf8(answer));
        QStringList gotTemps;
        for (const auto &record : records)
            gotTemps << record.value(QStringLiteral("temp"));
        QCOMPARE(gotTemps, temps);
        if (!logged.isEmpty())
            QVERIFY2(log.messages(QtCriticalMsg).join('\n').contains(logged),
                     qPrintable(log.all()));
        // The rows without records end here, because first() needs a list that is not empty.
        if (records.isEmpty())
            return;
        const auto &first = records.first();
        // Eleven fields: low and high are merged into tempRange, and sunrise and sunset are lifted
        // out of moreData to stand beside the others.
        QCOMPARE(first.size(), 11);
        QCOMPARE(first.value("province"), QStringLiteral("Guangdong"));
        QCOMPARE(first.value("city"), QStringLiteral("A"));
        QCOMPARE(first.value("lastUpdateTime"), QStringLiteral("2024-05-01 08:00"));
        QCOMPARE(first.value("airQuality"), QStringLiteral("good"));
        QCOMPARE(first.value("weather"), QStringLiteral("sunny"));
        QCOMPARE(first.value("humidity"), QStringLiteral("45%"));
        QCOMPARE(first.value("tempRange"), QStringLiteral("5℃~12℃"));
        QCOMPARE(first.value("wind"), QStringLiteral("NE 3"));
        QCOMPARE(first.value("sunrise"), QStringLiteral("06:01"));
        QCOMPARE(first.value("sunset"), QStringLiteral("18:59"));
    }

    void cityWeatherWithoutMoreData()
    {
        QJsonObject day = cityDay("A", 8);
        day.remove("moreData");
        day.insert("low", 4.5);
        QtWeatherDataRequest request;
        const Records records = request.handleWeatherData(QString::fromUtf8(cityAnswer({day})));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].value("sunrise"), QString());
        QCOMPARE(records[0].value("sunset"), QString());
        // value() returns an empty text for a missing key too, so this line shows that the field
        // exists even without moreData.
        QVERIFY(records[0].contains("sunrise"));
        QCOMPARE(records[0].value("tempRange"), QStringLiteral("4.5℃~12℃"));
    }

    // Covers the second answer format: five forecast days, then yesterday as the last record, and
    // the cases where one of these parts is missing or has the wrong type.
    void forecastAnswers()
    {
        QtWeatherDataRequest request;
        request.setService(QtWeatherDataRequest::ForecastService);
        QJsonArray days;
        // Day 2 has its wind force as plain text and the other days wrap it in CDATA, so both
        // forms have to be read.
        for (int day = 1; day <= 5; ++day)
            days.append(forecastDay(day, day == 2 ? QStringLiteral("微风")
                                                  : QStringLiteral("<![CDATA[3-4级]]>")));
        // The text inside the wrapper itself begins with "<", which must survive the unwrapping
        // and come out as "<3级".
        QJsonObject yesterday = forecastDay(0, QStringLiteral("<![CDATA[<3级]]>"));
        QJsonObject data{
            {"city", "广州"}, {"wendu", "21"}, {"forecast", days}, {"yesterday", yesterday}};
        Records records = request.handleWeatherData(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson()));
        QCOMPARE(records.size(), 6);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(records[i].value("date"), QStringLiteral("%1日").arg(i + 1));
            QCOMPARE(records[i].value("city"), QStringLiteral("广州"));
            // The answer has a single current temperature, which belongs to the first day; the
            // others are marked as unknown.
            QCOMPARE(records[i].value("temp"),
                     i == 0 ? QStringLiteral("21℃") : QStringLiteral("未知"));
            QCOMPARE(records[i].value("tempRange"), QStringLiteral("5℃~12℃"));
            QCOMPARE(records[i].value("weather"), QStringLiteral("晴"));
            QCOMPARE(records[i].size(), 6);
        }
        // The wind force is read out of its wrapper, whatever its length.
        QCOMPARE(records[0].value("wind"), QStringLiteral("东南风3-4级"));
        QCOMPARE(records[1].value("wind"), QStringLiteral("东南风微风"));
        QCOMPARE(records[5].value("date"), QStringLiteral("0日"));
        QCOMPARE(records[5].value("temp"), QStringLiteral("未知"));
        QCOMPARE(records[5].value("wind"), QStringLiteral("东南风<3级"));

        data.remove("yesterday");
        records = request.handleWeatherData(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson()));
        QCOMPARE(records.size(), 5);

        // A forecast that is not an array is passed over without losing yesterday, so one record
        // remains.
        data.insert("forecast", "none");
        data.insert("yesterday", yesterday);
        records = request.handleWeatherData(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson()));
        QCOMPARE(records.size(), 1);
        QCOMPARE(request.handleWeatherData(QStringLiteral(R"({"data":[1,2]})")).size(), 0);
    }

    void requestCarriesTheQuery_data()
    {
        QTest::addColumn<int>("service");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("service 2 GET") << 2 << int(QtWeatherDataRequest::GET) << QByteArray("GET");
        QTest::newRow("service 2 POST")
            << 2 << int(QtWeatherDataRequest::POST) << QByteArray("POST");
        QTest::newRow("service 2 PUT") << 2 << int(QtWeatherDataRequest::PUT) << QByteArray("PUT");
        QTest::newRow("service 1 DELETE")
            << 1 << int(QtWeatherDataRequest::DELETE) << QByteArray("DELETE");
        // 9 is not one of the request types listed here; such a value must be sent as GET.
        QTest::newRow("service 1 other: GET") << 1 << 9 << QByteArray("GET");
    }
    void requestCarriesTheQuery()
    {
        QFETCH(int, service);
        QFETCH(int, type);
        QFETCH(QByteArray, method);
        LoopbackHttpServer server;
        useServer(server);
        // The two routes return different bodies, so the body alone shows which path was
        // requested.
        server.setRoute(CityWeatherPath, {"application/json", "{\"code\":0}"});
        server.setRoute(ForecastPath, {"application/json", "{\"data\":{}}"});
        QtWeatherDataRequest request;
        request.setService(service);
        // The name contains characters with a meaning of their own in a query. Sent unencoded, the
        // "&" would cut the value off after "São Paulo " and the "#" would end the query.
        QString area = QStringLiteral("São Paulo & Co+1#?=");
        const QString body =
            request.sendHttpRequest(area, QtWeatherDataRequest::HttpRequestType(type));
        QCOMPARE(body,
                 service == 2 ? QStringLiteral("{\"code\":0}") : QStringLiteral("{\"data\":{}}"));
        QCOMPARE(server.requests().size(), 1);
        const auto sent = server.requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        const QUrlQuery items = query(sent);
        QCOMPARE(items.queryItemValue("city", QUrl::FullyDecoded), area);
        if (service == 2) {
            QVERIFY(sent.target.startsWith(CityWeatherPath + "?openId=pexomar&clientType=android"
                                                             "&sign=android&city="));
            QVERIFY(sent.target.endsWith("&needMoreData=true&pageNo=1&pageSize=7"));
        } else {
            QVERIFY(sent.target.startsWith(ForecastPath + "?city="));
            // The forecast service gets the city alone, without the client identifier and paging
            // items of service 2.
            QCOMPARE(items.queryItems().size(), 1);
        }
    }

    void nothingSentWithout()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        QtWeatherDataRequest request;
        QString empty;
        QCOMPARE(request.sendHttpRequest(empty, QtWeatherDataRequest::GET), QString());
        QString city = QStringLiteral("Rome");
        // No host set; then hosts that are more than a host.
        QCOMPARE(request.sendHttpRequest(city, QtWeatherDataRequest::GET), QString());
        const QString authority = QUrl(server.url("/")).authority();
        // Both texts contain this server's real address. If the client tried to use them, the
        // connection would arrive here and be counted.
        for (const QString &bad : {authority + "/other?x=1", "user@" + authority}) {
            WeatherServiceSettings::setHost(2, bad);
            LogCapture log;
            QCOMPARE(request.sendHttpRequest(city, QtWeatherDataRequest::GET), QString());
            QVERIFY(log.all().contains("not a host name"));
        }
        // Gives a late connection time to arrive; without the wait the count could be 0 simply
        // because it was read too early.
        QTest::qWait(50);
        QCOMPARE(server.connections(), 0);
    }

    // useServer() sets no routes, so each request here fails, which makes the client log an error.
    // The log must describe the failure without the identifier that is part of the requested
    // address.
    void clientIdentifierIsASettingAndNeverLogged()
    {
        LoopbackHttpServer server;
        useServer(server);
        QtWeatherDataRequest request;
        QString city = QStringLiteral("Oslo");

        WeatherServiceSettings::setClientId(QStringLiteral("qwzxkjd"));
        LogCapture log;
        QCOMPARE(request.sendHttpRequest(city, QtWeatherDataRequest::GET), QString()); // 404
        QCOMPARE(query(server.requests().last()).queryItemValue("openId"),
                 QStringLiteral("qwzxkjd"));
        QVERIFY(log.all().contains("Http request return error:"));
        QVERIFY(log.all().contains("error code: 203")); // content not found
        QVERIFY2(!log.all().contains("qwzxkjd"), qPrintable(log.all()));

        // Seven characters, but with a capital and a digit. The value is refused, "pexomar" is
        // sent in its place, and the refused text must not reach the log.
        WeatherServiceSettings::setClientId(QStringLiteral("Secret9"));
        QCOMPARE(request.sendHttpRequest(city, QtWeatherDataRequest::GET), QString());
        QCOMPARE(query(server.requests().last()).queryItemValue("openId"),
                 QStringLiteral("pexomar"));
        QVERIFY(log.all().contains("not 7 lower-case letters"));
        QVERIFY(!log.all().contains("Secret9"));
    }

    void silentServerTimesOut()
    {
        Timings::setForTesting(Timings::WeatherTransfer, 300);
        LoopbackHttpServer server;
        useServer(server);
        server.setSilent(true);
        QtWeatherDataRequest request;
        QString city = QStringLiteral("Lima");
        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(request.sendHttpRequest(city, QtWeatherDataRequest::GET), QString());
        // The lower bound is a little under the 300 ms limit to allow for inexact timers. It shows
        // that the client really waited and did not fail at once.
        QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // The request did arrive, so it was the missing answer that ran into the time-out.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(log.all().contains("Http request return error:"));
    }

    void pollingThread()
    {
        LoopbackHttpServer server;
        useServer(server);
        server.setRoute(CityWeatherPath,
                        {"application/json", cityAnswer({cityDay("X", 8), cityDay("Y", 9)})});
        QtWeatherDataRequest request;
        QueuedSpy spy(&request, &QtWeatherDataRequest::sigUpdateWeather);

        // No areas: a pass sends nothing.
        request.startThread();
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 0);

        // New areas start a pass at once; the empty name is skipped.
        request.setAreas({QStringLiteral("Bern"), QString(), QStringLiteral("Graz")});
        // One signal is emitted for each area, so a pass over the two named areas brings two.
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 20000);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(query(server.requests()[0]).queryItemValue("city"), QStringLiteral("Bern"));
        QCOMPARE(query(server.requests()[1]).queryItemValue("city"), QStringLiteral("Graz"));
        const Records records = spy[0][0].value<Records>();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1].value("city"), QStringLiteral("Y"));

        // The poll timer wakes it too.
        QMetaObject::invokeMethod(&request, "onWakeupThread");
        // A second pass adds two more signals, making four.
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 4, 20000);

        request.quitThread();
        // quitThread() must return with the thread already finished; the restart below depends on
        // it.
        QVERIFY(request.isFinished());

        // Restartable, with a pass at once; the hourly poll comes from the
        // timing table.
        Timings::setForTesting(Timings::WeatherPoll, 100);
        request.startThread();
        // From 4 signals, each pass adds 2, so 10 takes three passes. The start accounts for one,
        // and the other two must come from the 100 ms poll.
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 10, 20000);
        request.quitThread();
    }

    // Neither a change of areas nor a stop waits for a request in flight.
    void controlCallsNeverWaitForAPass()
    {
        LoopbackHttpServer server;
        useServer(server);
        server.setSilent(true); // every request hangs for the whole time-out (30 s)
        QtWeatherDataRequest request;
        request.setAreas({QStringLiteral("Quito"), QStringLiteral("Sucre")});
        request.startThread();
        // Waits until the first request hangs at the server, so that the calls below really meet a
        // pass in progress.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);

        QElapsedTimer clock;
        clock.start();
        request.setAreas({QStringLiteral("Lima")});
        // The 5 s bound is far below the 30 s that the hanging request could take, so waiting for
        // it would be noticed.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

        clock.restart();
        LogCapture log;
        request.quitThread();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(request.isFinished());
        QTest::qWait(50);
        QCOMPARE(server.requests().size(), 1); // the next area was not asked for

        // Destroying a running request ends it the same way.
        auto *running = new QtWeatherDataRequest;
        running->setAreas({QStringLiteral("Quito")});
        running->startThread();
        // The server's count goes on from 1, so 2 means that the new object's request has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 20000);
        clock.restart();
        delete running;
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // Stops the thread right after starting it, when it may not yet have reached its wait. Every
    // second round adds a wake-up, which must not cover the stop request. No areas are set, so
    // nothing is sent.
    void stopIsNeverLost()
    {
        QtWeatherDataRequest request;
        for (int round = 0; round < 100; ++round) {
            request.startThread();
            if (round % 2)
                request.onWakeupThread();
            request.quitThread();
            QVERIFY(!request.isRunning());
        }
    }
};

// Used both as route names on the server and as the expected start of the request target.
const QByteArray TestQtWeatherDataRequest::CityWeatherPath = "/csp/api/v2.1/weather";
const QByteArray TestQtWeatherDataRequest::ForecastPath = "/WeatherApi";

CORVALINTH_TEST_MAIN(TestQtWeatherDataRequest)
#include "tst_qtweatherdatarequest.moc"
