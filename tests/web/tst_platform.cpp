/*
 * Points two environment variables at a fixture and a journal in a temporary folder, then checks
 * how the platform classes answer openUrl from the one and log each call to the other. init()
 * clears both files and sets the variables before every test, and cleanup() unsets them. A test
 * writes a fixture, makes its calls, and compares the answers with the journal lines and, for the
 * recording platform, with the calls kept in memory.
 */
#include "testmain.h"

#include "platform/linuxplatform.h"
#include "platform/platformfixture.h"
#include "platform/platformjournal.h"
#include "platform/recordingplatform.h"
#include "utilities/utilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <type_traits>

namespace {

// Whether a platform class can hand out the calls it made.
template<typename T, typename = void>
struct KeepsCalls : std::false_type
{};
// Chosen only if calls() compiles on a const T; otherwise the substitution fails quietly and the
// primary template answers false.
template<typename T>
struct KeepsCalls<T, std::void_t<decltype(std::declval<const T &>().calls())>> : std::true_type
{};

} // namespace

// The Linux platform layer: what it records and journals, and how the fixture
// scripts its answers.
class TestPlatform : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_journal;

    void writeFixture(const QJsonObject &fixture)
    {
        // Truncating replaces the whole fixture, so nothing of an earlier script remains.
        QFile file(m_fixture);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(fixture).toJson());
    }

    QList<QJsonObject> journalLines()
    {
        QList<QJsonObject> lines;
        QFile file(m_journal);
        // A journal not yet written counts as no lines, so a test can poll for the first one.
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The line feed after the last entry yields one empty piece, which is not an entry.
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError)
                qWarning() << "journal line is not JSON:" << line;
            // A broken line is added too, as an empty object, so the number of lines stays right
            // and the checks on its values fail.
            lines << document.object();
        }
        return lines;
    }

private slots:
    void init()
    {
        m_fixture = m_dir.filePath(QStringLiteral("fixture.json"));
        m_journal = m_dir.filePath(QStringLiteral("journal.jsonl"));
        // The folder lasts as long as the test object, so files of the previous test have to be
        // removed here.
        QFile::remove(m_fixture);
        QFile::remove(m_journal);
        qputenv(PlatformFixture::EnvironmentVariable, QFile::encodeName(m_fixture));
        qputenv(PlatformJournal::EnvironmentVariable, QFile::encodeName(m_journal));
    }

    void cleanup()
    {
        qunsetenv(PlatformFixture::EnvironmentVariable);
        qunsetenv(PlatformJournal::EnvironmentVariable);
    }

    void fixtureScriptsOpenUrlAndIsReadOnEveryCall()
    {
        RecordingPlatform platform;
        // An object scripts single addresses; one it does not list, like b.example below, is
        // refused.
        writeFixture({{"openUrl", QJsonObject{{"https://a.example/", true}}}});
        QVERIFY(platform.openUrl(QUrl(QStringLiteral("https://a.example/"))));
        QVERIFY(!platform.openUrl(QUrl(QStringLiteral("https://b.example/"))));

        // A plain bool answers for every address. The platform object stays the same, so the new
        // answer shows that the file is read again.
        writeFixture({{"openUrl", true}});
        QVERIFY(platform.openUrl(QUrl(QStringLiteral("https://b.example/"))));
        writeFixture({{"openUrl", false}});
        QVERIFY(!platform.openUrl(QUrl(QStringLiteral("https://a.example/"))));

        const QList<RecordingPlatform::Call> calls = platform.calls();
        // Four calls were made, refused ones included; index 1 is the refused b.example.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls[1].name, QStringLiteral("openUrl"));
        QCOMPARE(calls[1].args.value("url").toString(), QStringLiteral("https://b.example/"));

        const QList<QJsonObject> lines = journalLines();
        QCOMPARE(lines.size(), 4);
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("call").toString(), QStringLiteral("openUrl"));
            QVERIFY(line.value("ms").toDouble() > 0);
        }
        QCOMPARE(lines[3].value("args").toObject().value("url").toString(),
                 QStringLiteral("https://a.example/"));
    }

    // The desktop platform keeps no call in memory (addresses may carry user
    // information and queries); it answers from the fixture and journals every
    // call like the recording one, which alone keeps them.
    void onlyTheRecordingPlatformKeepsCalls()
    {
        // Checked while compiling: giving the desktop platform a public const calls() would break
        // the build.
        static_assert(!KeepsCalls<LinuxPlatform>::value);
        static_assert(KeepsCalls<RecordingPlatform>::value);

        writeFixture({{"openUrl", QJsonObject{{"https://a.example/?token=1", true}}}});
        LinuxPlatform desktop;
        QVERIFY(desktop.openUrl(QUrl(QStringLiteral("https://a.example/?token=1"))));
        QVERIFY(!desktop.openUrl(QUrl(QStringLiteral("https://b.example/"))));
        // Both the accepted and the refused call are journaled.
        QCOMPARE(journalLines().size(), 2);

        RecordingPlatform recording;
        // The journal variable stays set, so the call below is still written although nothing
        // scripts its answer.
        qunsetenv(PlatformFixture::EnvironmentVariable);
        // Unscripted, the recording platform opens nothing and reports success.
        QVERIFY(recording.openUrl(QUrl(QStringLiteral("https://c.example/"))));
        QCOMPARE(recording.calls().size(), 1);
        // The two desktop lines plus this one: both classes append to the same file.
        QCOMPARE(journalLines().size(), 3);
        recording.clearCalls();
        QVERIFY(recording.calls().isEmpty());
    }

    void journalIsOptionalAndReportsWriteFailures()
    {
        qunsetenv(PlatformJournal::EnvironmentVariable);
        // Without the variable there is nothing to write to, which counts as success and creates
        // no file.
        QVERIFY(PlatformJournal::append(QStringLiteral("x"), {}));
        QVERIFY(!QFile::exists(m_journal));

        // The parent folders do not exist, so opening fails; that must give both a warning and
        // false.
        qputenv(PlatformJournal::EnvironmentVariable,
                QFile::encodeName(m_dir.filePath("no/such/folder/j")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("platform journal cannot be opened"));
        QVERIFY(!PlatformJournal::append(QStringLiteral("x"), {}));
    }

    void brokenFixtureAnswersNothing()
    {
        QFile file(m_fixture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        // Closed before reading, so the broken text is really in the file.
        file.close();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("platform fixture is not a JSON object"));
        QVERIFY(PlatformFixture::read().isEmpty());
    }

    // The helpers reach the desktop only through the default platform, so a
    // test outside the process sees each attempt in the journal.
    void helpersGoThroughTheDefaultPlatform()
    {
        // Refusing every address drives the helper through all its attempts, up to the error
        // message.
        writeFixture({{"openUrl", false}});
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QString::fromUtf8(
                                                "^无法打开网页Url：https://example.org$")));
        // The address has no scheme: the journal shows http tried first and https second, and the
        // error names the last one.
        Utilities::openWebUrl(QStringLiteral("example.org"));
        QTRY_COMPARE(journalLines().size(), 2);
        QCOMPARE(journalLines()[0].value("args").toObject().value("url").toString(),
                 QStringLiteral("http://example.org"));
        QCOMPARE(journalLines()[1].value("args").toObject().value("url").toString(),
                 QStringLiteral("https://example.org"));
    }
};

CORVALINTH_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"
