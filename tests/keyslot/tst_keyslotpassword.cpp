/*
 * Binds key slots to password actions, presses them and checks both where the text arrives and
 * where it must not appear. A message handler gathers log lines in a shared list, and
 * verifyNowhere searches that list and the profile manifest for the secret. Typed text is rebuilt
 * from the platform calls the fixture records, while pasted text is read from the clipboard. The
 * platform fixture and the log handler are set up once for the class, and the recorded calls are
 * cleared before each test.
 */
#include "keyslotfixture.h"

#include "../input/inputfixture.h"
#include "utilities/timings.h"
#include "zractioncanvas/zrsecretclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutex>

using namespace KeySlotFixture;

namespace {

// Every log line of the process while the test runs.
QMutex capturedLock;
// Not cleared between tests, so a check also sees lines logged earlier. The tests use different
// secrets, which keeps one test's text from failing another.
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock covers only the append. It is released before forwarding, so other threads that
        // log need not wait for the previous handler's output.
        QMutexLocker locker(&capturedLock);
        captured.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// The password actions keep their text in the keychain of the test session:
// never in the profile on disk, never in the log; typed or pasted as a secret
// that leaves the clipboard again.
class TestKeySlotPassword : public QObject
{
    Q_OBJECT

    QTemporaryDir m_builtIn;
    RecordingPlatformFixture *m_platform = nullptr;

    static constexpr const char *Password = "com.vostrel.corvalinth.system.password";

    // Each matching call carries one UTF-16 unit. Calls without "down" are skipped, so a unit
    // recorded again at its release is not added twice.
    QString typed() const
    {
        QString text;
        for (const auto &call : m_platform->platform.calls()) {
            if (call.name == QLatin1String("postUnicodeUnit") && call.args.value("down").toBool())
                text.append(QChar(call.args.value("unit").toInt()));
        }
        return text;
    }

    // A failed check returns from this helper only: the test is marked as failed, but its caller
    // carries on with the next statement.
    static void verifyNowhere(const QString &secret)
    {
        const QByteArray manifest = TestEnv::readFile(manifestPath());
        QVERIFY(!manifest.contains(secret.toUtf8()));
        QVERIFY(!manifest.contains("pastedText"));
        QMutexLocker locker(&capturedLock);
        for (const QString &line : std::as_const(captured))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("No D-Bus session: run through scripts/test.sh, which starts one with a keyring");
        previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(m_builtIn.isValid());
        installBuiltInCatalogue(m_builtIn.path());
        m_platform = new RecordingPlatformFixture;
        showNewProfile("Corvalinth[K15]");
        Timings::setForTesting(Timings::SecretClear, 300);
    }

    void cleanupTestCase()
    {
        // If initTestCase left early, both pointers are still null: the delete does nothing and a
        // null handler brings back Qt's default.
        delete m_platform;
        qInstallMessageHandler(previousHandler);
        Timings::resetForTesting();
    }

    void init() { m_platform->platform.clearCalls(); }

    // A profile that still holds a password in clear: binding moves it to
    // the keychain and rewrites the profile without it.
    void clearTextPasswordMovesToTheKeychain()
    {
        const QString secret = "Moved-s3cret!";
        auto slot = slotOnKey(1);
        slot->setActionData(action(Password, "pw-move-id", {{"pastedText", secret}}));
        verifyNowhere(secret);
        QVERIFY(!slot->getSettings().contains("pastedText"));
        slot->performAction(true, true, 50);
        QTRY_COMPARE_WITH_TIMEOUT(typed(), secret, 20000);

        // The keychain answers as well once the memory of the write is gone.
        auto again = slotOnKey(2);
        QTest::qWait(500);
        again->setActionData(action(Password, "pw-move-id"));
        // The first press left the same secret in the recorded calls. Without this clear, typed()
        // would match at once and the second slot would prove nothing.
        m_platform->platform.clearCalls();
        again->performAction(true, true, 50);
        QTRY_COMPARE_WITH_TIMEOUT(typed(), secret, 20000);
        verifyNowhere(secret);
    }

    void setPasswordTextAndPasteIt()
    {
        const QString secret = "Pasted-s3cret#";
        auto slot = slotOnKey(3);
        slot->setActionData(action(Password, "pw-paste-id", {{"useCopyAndPaste", true}}));
        slot->setPasswordActionText(secret);
        verifyNowhere(secret);
        slot->performAction(true, true, 50);
        QTRY_VERIFY_WITH_TIMEOUT(m_platform->events().contains("d9"), 20000);
        // Read soon after the paste: SecretClear is set to 300 for this class, and the comparisons
        // below fail once the secret has been cleared.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), secret);
        QCOMPARE(data->data(ZRSecretClipboard::HintFormat), QByteArray("secret"));
        // Any other content will do, whether the clipboard was emptied or given new text.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text() != secret, 10000);
        verifyNowhere(secret);
    }

    void multiActionPasswordItem()
    {
        const QString secret = "Item-s3cret";
        auto slot = slotOnKey(4);
        ActionData multi = action(kMultiActionRoutineUUID, "pw-multi-id");
        multi.Actions = QJsonArray{
            QJsonObject{{"UUID", Password}, {"Settings", QJsonObject{{"pastedText", secret}}}}};
        slot->setActionData(multi);
        // The item was bound without an ActionID, so the one found here was made during binding.
        const QJsonObject item = slot->getMultiActionItemData(0);
        QVERIFY(!item.value("ActionID").toString().isEmpty());
        QVERIFY(!item.value("Settings").toObject().contains("pastedText"));
        verifyNowhere(secret);
        slot->performAction(true, true, 50);
        QTRY_COMPARE_WITH_TIMEOUT(typed(), secret, 20000);
        QTRY_VERIFY(!slot->isMultiActionRunning());
        verifyNowhere(secret);
    }
};

CORVALINTH_TEST_MAIN(TestKeySlotPassword)
#include "tst_keyslotpassword.moc"
