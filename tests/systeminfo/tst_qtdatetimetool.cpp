/*
 * Checks how a label such as "(UTC+05:45) Kathmandu" is turned into an offset in seconds, and how
 * offsets and zone names are turned into clock texts. The value -1 has two uses: it is the result
 * for a label that is not recognised, and it asks the clock functions for local time. Expected
 * clock texts are computed from the UTC clock without the tool, and live readings go through
 * sameAtOneInstant so that a passing second cannot fail a test.
 */
#include "qtdatetimetool/qtdatetimetool.h"
#include "testmain.h"
#include "utilitiesmac/utilitiesmac.h"

#include <QDir>
#include <QTimeZone>

// Runs with TZ=Asia/Kolkata (UTC+05:30, no daylight saving), so the local
// time differs from UTC by a known amount.
class TestQtDateTimeTool : public QObject
{
    Q_OBJECT

private:
    // Calls make() until the expected text, taken before and after the call,
    // is the same (no second boundary in between), then compares.
    template<typename Make, typename Expect>
    static bool sameAtOneInstant(Make make, Expect expect, QString *got, QString *wanted)
    {
        // The clock texts change once a second, so a retry is needed just when a boundary falls
        // between the two readings. Once both agree the result is final: a wrong text returns
        // false at once and is not tried again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QString before = expect();
            *got = make();
            const QString after = expect();
            if (before == after) {
                *wanted = before;
                return *got == before;
            }
        }
        // Five attempts without a steady second count as a failure, and *wanted is left as it was.
        return false;
    }

private slots:
    void labelOffsets_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("offset");
        // The hours carry the sign and the minutes are a plain amount, so -9 and 30 stand for nine
        // and a half hours west.
        const struct
        {
            const char *label;
            int hours;
            int minutes;
        } table[] = {
            {"(UTC-12:00)", -12, 0}, {"(UTC-11:00)", -11, 0}, {"(UTC-10:00)", -10, 0},
            {"(UTC-09:30)", -9, 30}, {"(UTC-09:00)", -9, 0},  {"(UTC-08:00)", -8, 0},
            {"(UTC-07:00)", -7, 0},  {"(UTC-06:00)", -6, 0},  {"(UTC-05:00)", -5, 0},
            {"(UTC-04:00)", -4, 0},  {"(UTC-03:30)", -3, 30}, {"(UTC-03:00)", -3, 0},
            {"(UTC-02:00)", -2, 0},  {"(UTC-01:00)", -1, 0},  {"(UTC)", 0, 0},
            {"(UTC-00:00)", 0, 0},   {"(UTC+01:00)", 1, 0},   {"(UTC+02:00)", 2, 0},
            {"(UTC+03:00)", 3, 0},   {"(UTC+03:30)", 3, 30},  {"(UTC+04:00)", 4, 0},
            {"(UTC+04:30)", 4, 30},  {"(UTC+05:00)", 5, 0},   {"(UTC+05:30)", 5, 30},
            {"(UTC+05:45)", 5, 45},  {"(UTC+06:00)", 6, 0},   {"(UTC+06:30)", 6, 30},
            {"(UTC+07:00)", 7, 0},   {"(UTC+08:00)", 8, 0},   {"(UTC+08:45)", 8, 45},
            {"(UTC+09:00)", 9, 0},   {"(UTC+09:30)", 9, 30},  {"(UTC+10:00)", 10, 0},
            {"(UTC+10:30)", 10, 30}, {"(UTC+11:00)", 11, 0},  {"(UTC+12:00)", 12, 0},
            {"(UTC+12:45)", 12, 45}, {"(UTC+13:00)", 13, 0},  {"(UTC+14:00)", 14, 0},
        };
        for (const auto &row : table) {
            // The label is searched for a minus as well, because an hour of 0 cannot carry one.
            // For -9 and 30 the next line gives -1 * (9 * 3600 + 30 * 60) = -34200.
            const qint64 sign = (row.hours < 0 || QByteArray(row.label).contains('-')) ? -1 : 1;
            const qint64 offset = sign * (qAbs(row.hours) * 3600 + row.minutes * 60);
            QTest::newRow(row.label)
                << QString::fromLatin1(row.label) + QStringLiteral(" Place") << offset;
        }
        // These expected values are written out, so they do not depend on the formula used for the
        // table.
        QTest::newRow("spot values: -09:30") << QStringLiteral("(UTC-09:30) Marquesas") << -34200LL;
        QTest::newRow("spot values: +05:45") << QStringLiteral("(UTC+05:45) Kathmandu") << 20700LL;
        QTest::newRow("spot values: +14:00") << QStringLiteral("(UTC+14:00) Kiritimati") << 50400LL;
        QTest::newRow("leading blanks dropped")
            << QStringLiteral("  (UTC+08:00) Beijing, Chongqing") << 28800LL;
        QTest::newRow("label alone") << QStringLiteral("(UTC+08:00)") << 28800LL;
        QTest::newRow("(UTC) first") << QStringLiteral("(UTC) Coordinated Universal Time") << 0LL;
        // "(UTC)" and "(UTC-00:00)" give 0, but the form with a plus is unknown and gives -1.
        QTest::newRow("+00:00 not listed") << QStringLiteral("(UTC+00:00) Dublin") << -1LL;
        QTest::newRow("empty") << QString() << -1LL;
        QTest::newRow("only blanks") << QStringLiteral("   ") << -1LL;
        QTest::newRow("place first") << QStringLiteral("Beijing (UTC+08:00)") << -1LL;
        QTest::newRow("no label") << QStringLiteral("Beijing") << -1LL;
        QTest::newRow("case matters") << QStringLiteral("(utc+08:00) Beijing") << -1LL;
        // The label is found inside the first word, whereas in "Beijing (UTC+08:00)" it stands in
        // the second word and is not found.
        QTest::newRow("label inside the first word")
            << QStringLiteral("x(UTC+03:30)y Tehran") << 12600LL;
    }
    void labelOffsets()
    {
        QFETCH(QString, label);
        QFETCH(qint64, offset);
        QCOMPARE(QtDateTimeTool::onTimeZoneChanged(label), offset);
    }

    void clockTexts_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("local") << -1LL;
        QTest::newRow("UTC") << 0LL;
        QTest::newRow("one hour east") << 3600LL;
        QTest::newRow("nine and a half west") << -34200LL;
    }
    void clockTexts()
    {
        QFETCH(qint64, offset);
        // Returns a function instead of a text, because sameAtOneInstant has to read the clock
        // anew before and after each call.
        const auto expected = [offset](const char *pattern) {
            return [offset, pattern] {
                // Independent of the tool: Kolkata is UTC+05:30 all year.
                const QDateTime utc = QDateTime::currentDateTimeUtc();
                // 19800 seconds are Kolkata's 5 hours 30 minutes (5 * 3600 + 1800), which applies
                // when -1 asks for local time.
                const QDateTime shifted = utc.addSecs(offset == -1 ? 19800 : offset);
                // Rebuilding the value from date and time drops its UTC marking, so the shifted
                // digits are printed as they stand. The C locale gives English day names whatever
                // the machine's language.
                return QLocale::c().toString(QDateTime(shifted.date(), shifted.time()),
                                             QString::fromLatin1(pattern));
            };
        };
        QString got, wanted;
        QVERIFY2(sameAtOneInstant([offset] { return QtDateTimeTool::getCurrentTime(offset); },
                                  expected("ap hh:mm:ss"), &got, &wanted),
                 qPrintable(got + QStringLiteral(" != ") + wanted));
        QVERIFY2(sameAtOneInstant([offset] { return QtDateTimeTool::getCurrentDateTime(offset); },
                                  expected("hh:mm:ss yyyyMMdd dddd"), &got, &wanted),
                 qPrintable(got + QStringLiteral(" != ") + wanted));
        // Twelve-hour clock with an English marker and English day names.
        QVERIFY(QRegularExpression(QStringLiteral("^(am|pm|AM|PM) (0\\d|1[0-2]):\\d\\d:\\d\\d$"))
                    .match(QtDateTimeTool::getCurrentTime(offset))
                    .hasMatch());
        QVERIFY(QRegularExpression(
                    QStringLiteral(
                        "^\\d\\d:\\d\\d:\\d\\d \\d{8} (Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day$"))
                    .match(QtDateTimeTool::getCurrentDateTime(offset))
                    .hasMatch());
    }

    // For a given moment, -1 leaves the time unshifted: 23:30:05 stays as it is and is not moved
    // to local time. Two hours east crosses midnight from the leap day to 1 March; nine and a half
    // hours west gives 14:00:05 on the same day.
    void givenDateTime()
    {
        const QDateTime moment(QDate(2024, 2, 29), QTime(23, 30, 5), Qt::UTC);
        QCOMPARE(QtDateTimeTool::getCurrentDateTime(moment, -1),
                 QStringLiteral("2024-02-29 23:30:05"));
        QCOMPARE(QtDateTimeTool::getCurrentDateTime(moment, 7200),
                 QStringLiteral("2024-03-01 01:30:05"));
        QCOMPARE(QtDateTimeTool::getCurrentDateTime(moment, -34200),
                 QStringLiteral("2024-02-29 14:00:05"));
        QString got, wanted;
        QVERIFY(sameAtOneInstant([] { return QtDateTimeTool::getCurrentDateTimeUtc(); },
                                 [] {
                                     return QDateTime::currentDateTimeUtc().toString(
                                         QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                                 },
                                 &got, &wanted));
    }

    void zoneLists()
    {
        // No Windows registry here: the label list is empty, and asking for
        // it leaves no settings file behind.
        QVERIFY(QtDateTimeTool::getSystemTimeZones().isEmpty());
        QVERIFY(QDir(TestEnv::homePath())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
                    .filter(QStringLiteral("Microsoft"))
                    .isEmpty());
        // This list holds names such as Europe/Berlin, unlike the "(UTC+..)" labels of the other
        // tool.
        const QStringList ids = UtilitiesMac::getSystemTimeZones();
        QVERIFY(ids.contains(QStringLiteral("Europe/Berlin")));
        QVERIFY(ids.contains(QStringLiteral("Asia/Kathmandu")));
        QVERIFY(!QtDateTimeTool::getCurrentTimeZone().isEmpty());
    }

    void namedZones()
    {
        QCOMPARE(UtilitiesMac::getSystemTimeZone(false), QStringLiteral("Asia/Kolkata"));
        QCOMPARE(UtilitiesMac::getLocalTimeZone(false), QStringLiteral("Asia/Kolkata"));
        // The flag switches from the zone's name to its abbreviation.
        QCOMPARE(UtilitiesMac::getSystemTimeZone(true), QStringLiteral("IST"));
        QCOMPARE(UtilitiesMac::getSecondsFromTimeZoneToGMT(QString()), 19800);
        // 5 * 3600 + 45 * 60 = 20700. An empty name means the local zone, while an unknown one
        // gives 0.
        QCOMPARE(UtilitiesMac::getSecondsFromTimeZoneToGMT(QStringLiteral("Asia/Kathmandu")),
                 20700);
        QCOMPARE(UtilitiesMac::getSecondsFromTimeZoneToGMT(QStringLiteral("Nowhere/Atlantis")), 0);

        // An empty name gives an empty text here, although an offset query accepts it as the local
        // zone.
        QCOMPARE(UtilitiesMac::getCurrentTimeByTimeZone(QString()), QString());
        // Uses the default locale rather than the C locale, so the day name follows the process's
        // language.
        const auto inZone = [](const char *id) {
            return [id] {
                return QLocale().toString(QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(id)),
                                          QStringLiteral("H:mm:ss yyyyMMdd dddd"));
            };
        };
        QString got, wanted;
        QVERIFY2(sameAtOneInstant(
                     [] { return UtilitiesMac::getCurrentTimeByTimeZone("Pacific/Kiritimati"); },
                     inZone("Pacific/Kiritimati"), &got, &wanted),
                 qPrintable(got + QStringLiteral(" != ") + wanted));
        // An unknown name falls back to the system's zone.
        QVERIFY2(sameAtOneInstant(
                     [] { return UtilitiesMac::getCurrentTimeByTimeZone("Nowhere/Atlantis"); },
                     inZone("Asia/Kolkata"), &got, &wanted),
                 qPrintable(got + QStringLiteral(" != ") + wanted));
        // After the last comparison, got holds the Kolkata reading. Hours have no leading zero:
        // "7:05:09" matches, "07:05:09" does not.
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9]|1[0-9]|2[0-3]):\\d\\d:\\d\\d \\d{8} "))
                    .match(got)
                    .hasMatch());
    }
};

CORVALINTH_TEST_MAIN(TestQtDateTimeTool)
#include "tst_qtdatetimetool.moc"
