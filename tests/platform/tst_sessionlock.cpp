// Nothing is posted through uinput while the login session's screen is
// locked, as the session manager says: a stand-in for logind on a private
// D-Bus daemon, taken as the system bus, answers the platform's questions.

#include "testmain.h"

#include "platform/linuxplatform.h"
#include "platform/waylandinput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>
#include <QtTest/QtTest>

#include <linux/input.h>

namespace {
// The manager's answer, the registered session object and the change signal must all carry this
// one path, or the platform would be listening to a different object.
const char *const kSessionPath = "/org/freedesktop/login1/session/_3142";

// Gives the same session for whatever process id is asked about. The slot's name and its uint
// argument make up the D-Bus method, so renaming either side breaks the call.
class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(QLatin1String(kSessionPath)); }
};

class FakeLoginSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    // Atomic because the test's thread writes it while the service thread reads it to answer a
    // property request.
    std::atomic<bool> locked{false};
    bool lockedHint() const { return locked.load(); }
};
} // namespace

class TestSessionLock : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QThread m_serviceThread;
    FakeLoginManager *m_manager = nullptr;
    FakeLoginSession *m_session = nullptr;
    QString m_devicePath;
    QTemporaryDir m_dir;

    // Counts whole records from the file's size, with a fresh QFileInfo each time so that no
    // remembered size is used.
    qint64 recordCount() const
    {
        return QFileInfo(m_devicePath).size() / qint64(sizeof(input_event));
    }

    // Stores the value before sending the signal, so a listener that reads the property back on
    // hearing it gets the new state. Setting the member alone tells nobody, as the property has no
    // change signal of its own.
    void setLocked(bool locked)
    {
        m_session->locked = locked;
        QDBusMessage changed = QDBusMessage::createSignal(
            QLatin1String(kSessionPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList();
        QVERIFY(QDBusConnection(QStringLiteral("fake-logind")).send(changed));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(m_dir.isValid());
        // With --nofork the daemon stays this process's child, so terminate() in cleanupTestCase
        // reaches it. It prints its address as one line, which is waited for below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        QVERIFY(m_daemon.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // The platform asks the system bus: this daemon plays it.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

        // The stand-in answers from a thread of its own, since the platform's
        // questions block the thread that asks them.
        QDBusConnection service =
            QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
        QVERIFY(service.isConnected());
        m_manager = new FakeLoginManager;
        m_session = new FakeLoginSession;
        m_manager->moveToThread(&m_serviceThread);
        m_session->moveToThread(&m_serviceThread);
        m_serviceThread.start();
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/login1"), m_manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerObject(QLatin1String(kSessionPath), m_session,
                                       QDBusConnection::ExportAllProperties));
        // The name is claimed last, so whoever finds the service on the bus finds both objects
        // already registered.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.login1")));

        m_devicePath = m_dir.filePath(QStringLiteral("uinput"));
        QVERIFY(TestEnv::writeFile(m_devicePath, {}));
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        qputenv("XKB_DEFAULT_LAYOUT", "us");
    }

    // The order matters: the connection closes first so no new calls come in, then the thread
    // ends, and only then are the objects that lived in it deleted. After an early skip both
    // pointers are still null and the deletes do nothing.
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        m_serviceThread.quit();
        m_serviceThread.wait();
        delete m_manager;
        delete m_session;
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }

    void lockedSessionGetsNoInput()
    {
        // Locked already when the application starts.
        m_session->locked = true;
        // No signal was sent for this first lock, so the platform can know of it only by asking
        // while it starts.
        LinuxPlatform platform(m_devicePath);
        QVERIFY(platform.waylandInput()->available());
        QVERIFY(platform.waylandInput()->screenLocked());
        platform.postKey(0, true, 0);
        platform.postKey(0, false, 0);
        QCOMPARE(recordCount(), 0);

        // Unlocked: keys go out again.
        setLocked(false);
        // The change arrives over the bus through the event loop, so the state has to be waited
        // for before keys are posted.
        QTRY_VERIFY_WITH_TIMEOUT(!platform.waylandInput()->screenLocked(), 10000);
        platform.postKey(0, true, 0);
        platform.postKey(0, false, 0);
        QCOMPARE(recordCount(), 4); // A down, report, A up, report

        // Locked while running.
        setLocked(true);
        QTRY_VERIFY_WITH_TIMEOUT(platform.waylandInput()->screenLocked(), 10000);
        platform.postUnicodeUnit(u'x', true, 0);
        platform.postUnicodeUnit(u'x', false, 0);
        platform.postScrollWheel(10, 0);
        // Still the four records from the unlocked tap: neither the character nor the wheel added
        // any.
        QCOMPARE(recordCount(), 4);
    }
};

CORVALINTH_TEST_MAIN(TestSessionLock)
#include "tst_sessionlock.moc"
