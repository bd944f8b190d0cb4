/*
 * Runs the keychain store and its controller against a real Secret Service on the D-Bus session
 * bus. Requests return at once and report through signals, so a test sets up its signal spies,
 * makes the request, then waits with QTRY_COMPARE, which keeps the event loop turning until the
 * count is right. What was stored is then checked from outside by running secret-tool as a
 * separate process. One test starts this same binary again as a child with a dead bus address to
 * see the failures. Entries stay in the keyring after a test unless it deletes them.
 */
#include "testmain.h"
#include "keychainclass/keychainclass.h"
#include "keychainclass/zrcontroller.h"

#include <qt6keychain/keychain.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

namespace {

// Every test uses fresh keys, so runs never see each other's entries.
QString freshKey()
{
    // The UUID makes the key unique, and the suffix gives it the form of a plugin folder name.
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sdPlugin");
}

// What an independent client of the Secret Service sees under the service and key.
QString secretToolLookup(const QString &key)
{
    // The attributes "server" and "user" carry the service name and the key. An entry that does
    // not exist gives empty output, so callers compare with QString() to prove a deletion.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), KeyChainClass::ServiceName,
                QStringLiteral("user"), key});
    // Blocks for at most 10 seconds. The marker text keeps a tool that is not installed or hangs
    // from looking like an absent entry, which would let the deletion checks pass.
    if (!tool.waitForFinished(10000))
        return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Collects every message logged while it exists.
class LogCapture
{
public:
    LogCapture()
    {
        // The list is static because a message handler is a plain function without an object. Two
        // captures at the same time would therefore share it, and the second would empty it here.
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Messages are kept but not passed on to the previous handler, so they do not show in the test
    // output while a capture exists.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        s_lines << message;
    }
    static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
QStringList LogCapture::s_lines;

} // namespace

class TestKeyChainClass : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure or skip in initTestCase() keeps the test functions from running. The child
        // process of failuresWithoutSecretService() gets past this check because its address is
        // set, though nothing listens there.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            // In continuous integration a missing Secret Service is a broken
            // set-up, never a pass.
            const QByteArray ci = qgetenv("CI");
            // CI=true or CI=1 makes the missing bus a failure; CI unset, empty, "false" or "0"
            // leads to the skip below.
            if (!ci.isEmpty() && ci != "false" && ci != "0")
                QFAIL("No D-Bus session, so no Secret Service, under CI");
            QSKIP("No D-Bus session: run through scripts/test.sh, which starts one with a keyring");
        }
    }

    void writeThenReadBack()
    {
        KeyChainClass store;
        // The spies are connected before the first request, so no signal can be missed.
        QSignalSpy stored(&store, &KeyChainClass::keyStored);
        QSignalSpy restored(&store, &KeyChainClass::keyRestored);
        QSignalSpy errors(&store, &KeyChainClass::error);
        const QString key = freshKey();
        // Characters of two and three UTF-8 bytes show that the text survives the trip through the
        // keychain without loss.
        const QByteArray json = QJsonDocument(QJsonObject{{"token", "abc \u00e9\u4e2d"}, {"n", 3}})
                                    .toJson(QJsonDocument::Compact);

        store.writeKey(key, QString::fromUtf8(json));
        QTRY_COMPARE(stored.count(), 1);
        QCOMPARE(stored.at(0).at(0).toString(), key);
        // A read through the same class could hide an encoding mistake made the same way in both
        // directions; the outside tool would not.
        QCOMPARE(secretToolLookup(key), QString::fromUtf8(json));

        store.readKey(key);
        QTRY_COMPARE(restored.count(), 1);
        QCOMPARE(restored.at(0).at(0).toString(), key);
        QCOMPARE(restored.at(0).at(1).toString().toUtf8(), json);

        // The key canvas reads with a job of its own on the same service.
        QKeychain::ReadPasswordJob job(KeyChainClass::ServiceName);
        // A job deletes itself after finishing by default. This one lives on the stack and is
        // still asked for its error and text afterwards, so that has to be off.
        job.setAutoDelete(false);
        job.setKey(key);
        QSignalSpy finished(&job, &QKeychain::Job::finished);
        job.start();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(job.error(), QKeychain::NoError);
        QJsonParseError parseError;
        const QJsonDocument back = QJsonDocument::fromJson(job.textData().toUtf8(), &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        // Documents are compared here, not bytes, since this reader cares about the parsed
        // content.
        QCOMPARE(back, QJsonDocument::fromJson(json));
        QCOMPARE(errors.count(), 0);
    }

    // Requests made back to back, before any has run, each keep their own key
    // and text; a later write of the same key wins.
    void requestsInARowAllLand()
    {
        KeyChainClass store;
        QSignalSpy stored(&store, &KeyChainClass::keyStored);
        QSignalSpy errors(&store, &KeyChainClass::error);
        const QString first = freshKey();
        const QString second = freshKey();

        // No event loop runs between these three calls, so the store has to hold all of them at
        // once. A single shared slot for key and text would let the last call overwrite the
        // others.
        store.writeKey(first, QStringLiteral("{\"v\":1}"));
        store.writeKey(second, QStringLiteral("{\"v\":2}"));
        store.writeKey(first, QStringLiteral("{\"v\":3}"));
        QTRY_COMPARE(stored.count(), 3);
        QCOMPARE(errors.count(), 0);
        // The signals must come in the order of the calls: first, second, first. That order is
        // also why the first key ends up with 3 and not 1.
        QCOMPARE(stored.at(0).at(0).toString(), first);
        QCOMPARE(stored.at(1).at(0).toString(), second);
        QCOMPARE(stored.at(2).at(0).toString(), first);
        QCOMPARE(secretToolLookup(first), QStringLiteral("{\"v\":3}"));
        QCOMPARE(secretToolLookup(second), QStringLiteral("{\"v\":2}"));

        QSignalSpy deleted(&store, &KeyChainClass::keyDeleted);
        store.deleteKey(first);
        store.deleteKey(second);
        QTRY_COMPARE(deleted.count(), 2);
        QCOMPARE(deleted.at(0).at(0).toString(), first);
        QCOMPARE(deleted.at(1).at(0).toString(), second);
        QCOMPARE(secretToolLookup(first), QString());
        QCOMPARE(secretToolLookup(second), QString());
    }

    void readOfMissingEntryFails()
    {
        KeyChainClass store;
        QSignalSpy errors(&store, &KeyChainClass::error);
        QSignalSpy restored(&store, &KeyChainClass::keyRestored);
        // Has to be registered before the read. The test also fails if no such critical message
        // arrives, and ".+" demands a reason after the prefix.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Read key failed: .+")));
        store.readKey(freshKey());
        QTRY_COMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("Read key failed: ")));
        // Checked after the error has arrived, when the request is over: one read gives one
        // outcome, not both.
        QCOMPARE(restored.count(), 0);
    }

    // Deleting a key without an entry reports once (the Secret Service takes it
    // as done, other backends as an error) and leaves other entries alone.
    void deleteOfMissingEntryTouchesNothingElse()
    {
        KeyChainClass store;
        QSignalSpy stored(&store, &KeyChainClass::keyStored);
        const QString kept = freshKey();
        store.writeKey(kept, QStringLiteral("{\"kept\":1}"));
        QTRY_COMPARE(stored.count(), 1);

        // Created after the first write is done, so these spies count the outcome of the deletions
        // alone.
        QSignalSpy errors(&store, &KeyChainClass::error);
        QSignalSpy deleted(&store, &KeyChainClass::keyDeleted);
        const QString missing = freshKey();
        store.deleteKey(missing);
        // Adding both counts accepts either backend behaviour but still demands exactly one
        // report.
        QTRY_COMPARE(errors.count() + deleted.count(), 1);
        if (!deleted.isEmpty())
            QCOMPARE(deleted.at(0).at(0).toString(), missing);
        QCOMPARE(secretToolLookup(kept), QStringLiteral("{\"kept\":1}"));
        store.deleteKey(kept);
        // If the missing key was reported as deleted, this is the second deletion signal. If it
        // was reported as an error, this is the first.
        QTRY_COMPARE(deleted.count(), errors.isEmpty() ? 2 : 1);
    }

    // Without a Secret Service every request fails with its own message, and
    // nothing falls back to a plain file. Runs in a child process of this test
    // whose session bus address leads nowhere.
    void failuresWithoutSecretService()
    {
        // The variable marks the child process. Without it the function goes on below and starts
        // that child.
        if (qEnvironmentVariableIsSet("CORVALINTH_KEYCHAIN_UNREACHABLE")) {
            KeyChainClass store;
            QSignalSpy errors(&store, &KeyChainClass::error);
            QSignalSpy done(&store, &KeyChainClass::keyStored);
            const QString key = freshKey();
            store.writeKey(key, QStringLiteral("{}"));
            // Each request waits for its error before the next is made, so the errors line up with
            // the prefixes below. Three waits of 30 seconds make at most 90, which stays under the
            // 120 seconds the parent allows.
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 30000);
            store.readKey(key);
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, 30000);
            store.deleteKey(key);
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 3, 30000);
            const QStringList prefixes{QStringLiteral("Write key failed: "),
                                       QStringLiteral("Read key failed: "),
                                       QStringLiteral("Delete key failed: ")};
            for (int i = 0; i < 3; ++i) {
                const QString text = errors.at(i).at(0).toString();
                // The length check demands that a reason follows the prefix; the bare prefix is
                // not enough.
                QVERIFY2(text.startsWith(prefixes.at(i)) && text.size() > prefixes.at(i).size(),
                         qPrintable(text));
            }
            QCOMPARE(done.count(), 0);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVALINTH_KEYCHAIN_UNREACHABLE"), QStringLiteral("1"));
        // The path lies in the test's own home folder, where no socket of that name exists. The
        // address must not be empty, or initTestCase() would skip or fail the child.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + TestEnv::homePath() + QStringLiteral("/no-bus"));
        child.setProcessEnvironment(env);
        // Merging both channels puts the child's whole output into the failure message of the
        // parent.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function on the command line makes the child run this one test, not the whole
        // class.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("failuresWithoutSecretService")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        // QTest's exit code is the number of failed tests, so 0 means success. The exit status is
        // checked too because a crash has no meaningful code.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
    }

    // The stored text reaches neither the log nor a plain file (qtkeychain's
    // insecure fallback writes one).
    void secretStaysInTheKeychain()
    {
        // The random part of 32 hex digits means that a match in a log line or file can come from
        // this run alone.
        const QString secret =
            QStringLiteral("s3cr3t-") + QUuid::createUuid().toString(QUuid::Id128);
        const QString key = freshKey();
        QStringList lines;
        {
            // Declared before the store, so messages from the store's construction are caught as
            // well.
            LogCapture capture;
            KeyChainClass store;
            QSignalSpy stored(&store, &KeyChainClass::keyStored);
            QSignalSpy restored(&store, &KeyChainClass::keyRestored);
            QSignalSpy errors(&store, &KeyChainClass::error);
            store.writeKey(key, secret);
            QTRY_COMPARE(stored.count(), 1);
            store.readKey(key);
            QTRY_COMPARE(restored.count(), 1);
            QSignalSpy deleted(&store, &KeyChainClass::keyDeleted);
            store.deleteKey(key);
            QTRY_COMPARE(deleted.count(), 1);
            store.readKey(key); // fails: nothing left
            QTRY_COMPARE(errors.count(), 1);
            // Copied while the capture still exists, to be checked once the normal message handler
            // is back.
            lines = capture.lines();
        }
        QVERIFY(!lines.isEmpty()); // the failed read was logged
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains(secret), qPrintable(line));

        // The hidden flag also lets the search enter hidden folders such as .config, where
        // settings files usually lie.
        QDirIterator it(TestEnv::homePath(), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Files of 1 MiB (1 << 20 bytes) or more and files that cannot be opened are passed
            // over.
            if (file.size() < 1 << 20 && file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }

    void controllerIsOneInstanceAndWrites()
    {
        ZRController *controller = ZRController::instance();
        QVERIFY(controller);
        // Passing a parent on a later call changes nothing: the same object comes back, and the
        // next line shows that it has not been adopted.
        QCOMPARE(ZRController::instance(this), controller);
        QVERIFY(controller->parent() == nullptr);

        // Watching the controller's own store proves that its calls go through that store.
        QSignalSpy stored(controller->keyChain(), &KeyChainClass::keyStored);
        QSignalSpy deleted(controller->keyChain(), &KeyChainClass::keyDeleted);
        const QString key = freshKey();
        controller->writeKey(key, QStringLiteral("{\"a\":true}"));
        QTRY_COMPARE(stored.count(), 1);
        QCOMPARE(secretToolLookup(key), QStringLiteral("{\"a\":true}"));
        controller->deleteKey(key);
        QTRY_COMPARE(deleted.count(), 1);
        QCOMPARE(secretToolLookup(key), QString());
    }

    // A store destroyed with requests pending neither crashes nor reports.
    void destroyedWithPendingRequests()
    {
        const QString key = freshKey();
        {
            KeyChainClass store;
            // The store is destroyed at the end of this block before the event loop has run, so
            // neither request has been answered by then.
            store.writeKey(key, QStringLiteral("{}"));
            store.readKey(freshKey());
        }
        // The write must still land after its store is gone. QTRY_COMPARE runs the lookup again
        // and again while it turns the event loop, which lets the pending job finish.
        QTRY_COMPARE(secretToolLookup(key), QStringLiteral("{}"));
        // The first store no longer exists, so a second one removes the entry it left.
        KeyChainClass cleanup;
        QSignalSpy deleted(&cleanup, &KeyChainClass::keyDeleted);
        cleanup.deleteKey(key);
        QTRY_COMPARE(deleted.count(), 1);
    }
};

CORVALINTH_TEST_MAIN(TestKeyChainClass)
#include "tst_keychainclass.moc"
