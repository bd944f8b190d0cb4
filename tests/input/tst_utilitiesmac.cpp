/*
 * Checks the static UtilitiesMac queries against one fixture shared by the whole class, whose
 * write() sets the JSON answers the platform gives and whose platform member logs calls. Before
 * each test init() writes an empty object, so answers from one test don't reach the next. The
 * process-table test leaves the answers empty and looks for a shell it starts itself. Tests that
 * count or index logged calls clear the log first, because earlier queries add to it.
 */
#include "testmain.h"

#include "inputfixture.h"
#include "utilitiesmac/utilitiesmac.h"

#include <QProcess>
#include <QUuid>

// Application, screen and permission queries over the recording platform,
// and the process-table query against real processes.
class TestUtilitiesMac : public QObject
{
    Q_OBJECT

    RecordingPlatformFixture *m_fixture = nullptr;

private slots:
    void initTestCase() { m_fixture = new RecordingPlatformFixture; }
    void cleanupTestCase() { delete m_fixture; }
    void init() { m_fixture->write({}); }

    void applicationsAreCanonicalExecutablePaths()
    {
        const QString real = m_fixture->path(QStringLiteral("bin/editor"));
        const QString other = m_fixture->path(QStringLiteral("bin/viewer"));
        QVERIFY(TestEnv::writeFile(real, "#!/bin/sh\n"));
        QVERIFY(TestEnv::writeFile(other, "#!/bin/sh\n"));
        const QString link = m_fixture->path(QStringLiteral("link-to-editor"));
        QVERIFY(QFile::link(real, link));
        // canonicalFilePath() returns an empty string for a path that doesn't exist, so both files
        // have to be written before this point.
        const QString canonicalReal = QFileInfo(real).canonicalFilePath();
        const QString canonicalOther = QFileInfo(other).canonicalFilePath();

        // Five entries shrink to two: the link resolves to the editor, the repeated editor path is
        // dropped, and "gone" was never created, so it has no canonical path. The order of first
        // appearance is kept.
        m_fixture->write(
            {{"runningApplications", QJsonArray{real, link, other, real, m_fixture->path("gone")}},
             {"frontApplication", link}});
        QCOMPARE(UtilitiesMac::getAllRunningUIProcessInfo(),
                 (QList<QString>{canonicalReal, canonicalOther}));
        // The picker and the front-application monitor agree on the identity.
        QCOMPARE(UtilitiesMac::getTheForegroundWindow(), canonicalReal);

        m_fixture->write({});
        QVERIFY(UtilitiesMac::getAllRunningUIProcessInfo().isEmpty());
        QCOMPARE(UtilitiesMac::getTheForegroundWindow(), QString());
    }

    // Two programs in one folder keep two identities.
    void programsOfOneFolderAreTwoApplications()
    {
        // Both paths must resolve to different files, since links to one binary would merge into
        // one entry.
        m_fixture->write({{"runningApplications", QJsonArray{"/bin/sh", "/bin/cat"}}});
        const QList<QString> applications = UtilitiesMac::getAllRunningUIProcessInfo();
        QCOMPARE(applications.size(), 2);
        QVERIFY(applications[0] != applications[1]);
    }

    void applicationIsLaunchedReadsTheProcessTable()
    {
        // The random part keeps other processes from matching. The marker has lower-case letters,
        // which the upper-case probe below depends on.
        const QString marker =
            QStringLiteral("zr-probe-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // With "sh -c", the argument after the script becomes $0, so the marker shows in the
        // command line without being run. QProcess passes arguments directly, so ";" and "|" stay
        // literal.
        QProcess process;
        // "read" is built into the shell, so the shell itself keeps running.
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line"),
                                                  marker + QStringLiteral(";name|with")});
        QVERIFY(process.waitForStarted(30000));

        // Matching is by literal, case-sensitive substring. As a pattern, "|with" would be an
        // alternative and match; literally it fails, because ";name" follows the marker.
        QVERIFY(UtilitiesMac::applicationIsLaunched(marker));
        QVERIFY(UtilitiesMac::applicationIsLaunched(marker + QStringLiteral(";name|with")));
        QVERIFY(UtilitiesMac::applicationIsLaunched(marker + QStringLiteral(";name")));
        QVERIFY(!UtilitiesMac::applicationIsLaunched(marker + QStringLiteral(";other")));
        QVERIFY(!UtilitiesMac::applicationIsLaunched(marker + QStringLiteral("|with")));
        QVERIFY(!UtilitiesMac::applicationIsLaunched(marker.toUpper()));
        // Every string contains the empty string, so an empty name needs its own answer of false.
        QVERIFY(!UtilitiesMac::applicationIsLaunched(QString()));

        // End of input makes "read" return and the shell exit. Waiting for the finish comes before
        // the absence check, or the process could still be listed.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        QVERIFY(!UtilitiesMac::applicationIsLaunched(marker));

        // One scan of the process table per query.
        m_fixture->platform.clearCalls();
        QVERIFY(UtilitiesMac::applicationIsLaunched(QStringLiteral("/")));
        int scans = 0;
        for (const auto &call : m_fixture->platform.calls())
            scans += call.name == QLatin1String("processCommandLines");
        QCOMPARE(scans, 1);
    }

    void applicationIsLaunchedFromTheFixture()
    {
        // "foo --b" spans the program and its argument, so the whole command line is searched, not
        // just the path.
        m_fixture->write({{"processes", QJsonArray{"/usr/bin/foo --bar", "/opt/a;b/c"}}});
        QVERIFY(UtilitiesMac::applicationIsLaunched(QStringLiteral("foo --b")));
        QVERIFY(UtilitiesMac::applicationIsLaunched(QStringLiteral("a;b")));
        QVERIFY(!UtilitiesMac::applicationIsLaunched(QStringLiteral("Foo")));
    }

    void screenAndPermission()
    {
        // With no "screen" answer, the bounds are a null rectangle and the scale is 0, not 1.
        QVERIFY(UtilitiesMac::getScreenBounds().isNull());
        QCOMPARE(UtilitiesMac::getScreenScaleFactor(), 0.0);
        m_fixture->write(
            {{"screen",
              QJsonObject{{"x", 0}, {"y", 0}, {"width", 1600}, {"height", 1000}, {"scale", 2.0}}},
             {"inputAccess", false}});
        QCOMPARE(UtilitiesMac::getScreenBounds(), QRect(0, 0, 1600, 1000));
        QCOMPARE(UtilitiesMac::getScreenScaleFactor(), 2.0);
        QVERIFY(!UtilitiesMac::getAccessibilityAuthorization());

        m_fixture->platform.clearCalls();
        UtilitiesMac::openAccessibilityWidow();
        UtilitiesMac::openKeyboardWindow();
        const auto calls = m_fixture->platform.calls();
        // The count is checked first because a failed QCOMPARE leaves the test before the list is
        // indexed.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].args["address"].toString(),
                 QStringLiteral("x-apple.systempreferences:com.apple.preference.security?"
                                "Privacy_Accessibility"));
        QCOMPARE(calls[1].args["address"].toString(),
                 QStringLiteral("x-apple.systempreferences:com.apple.preference.keyboard"));
    }
};

CORVALINTH_TEST_MAIN(TestUtilitiesMac)
#include "tst_utilitiesmac.moc"
