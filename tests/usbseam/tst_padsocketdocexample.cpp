#include "testmain.h"

#include "queuedspy.h"
#include "usbmanager/usbmanager.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// The Python peer that docs/pad-simulator.md shows, run as it stands (only
// its socket path changed) against the whole device link: the page's example
// keeps working, and its key press comes once the pad is open.
class TestPadSocketDocExample : public QObject
{
    Q_OBJECT

public:
    ~TestPadSocketDocExample() override;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentedPythonPeerPlaysThePad();

private:
    QTemporaryDir m_folder{QStringLiteral("/tmp/paddoc-XXXXXX")};
    QProcess m_peer;
    QByteArray m_peerOutput;
};

void TestPadSocketDocExample::initTestCase()
{
    const QByteArray page =
        TestEnv::readFile(TestEnv::sourceDir() + QStringLiteral("/docs/pad-simulator.md"));
    const QRegularExpression block(QStringLiteral("```python\n(.*?)```"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = block.match(QString::fromUtf8(page));
    QVERIFY2(match.hasMatch(), "docs/pad-simulator.md has no Python example");
    QString script = match.captured(1);
    QVERIFY(script.contains(QLatin1String("\"/tmp/pad.sock\"")));
    const QString socket = m_folder.filePath(QStringLiteral("pad.sock"));
    script.replace(QLatin1String("\"/tmp/pad.sock\""),
                   QLatin1Char('"') + socket + QLatin1Char('"'));
    const QString file = m_folder.filePath(QStringLiteral("peer.py"));
    QVERIFY(TestEnv::writeFile(file, script.toUtf8()));

    connect(&m_peer, &QProcess::readyReadStandardOutput, this,
            [this] { m_peerOutput += m_peer.readAllStandardOutput(); });
    m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_peer.start(QStringLiteral("python3"), {QStringLiteral("-u"), file});
    QVERIFY2(m_peer.waitForStarted(60000), "python3 is needed for this test");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);
    // Before anything asks for a backend: the choice is made once.
    qputenv("CORVALINTH_PAD_SOCKET", socket.toLocal8Bit());
}

void TestPadSocketDocExample::cleanupTestCase()
{
    UsbManager::release();
}

TestPadSocketDocExample::~TestPadSocketDocExample()
{
    // Ended only here, after the test log has closed: the peer's end wakes
    // the device link's thread, which logs the disconnect, and a thread that
    // logs while the test log closes can crash the process.
    m_peer.kill();
    m_peer.waitForFinished(10000);
}

void TestPadSocketDocExample::documentedPythonPeerPlaysThePad()
{
    UsbManager *manager = UsbManager::instance();
    manager->setUsbDevice(QStringLiteral("Q3"));
    QList<QPair<int, int>> keys;
    bool openWhenPressed = false;
    connect(manager, &UsbManager::sigHandleKeyEvents, this, [&](int count, int event) {
        keys.append({count, event});
        openWhenPressed = manager->isHidDeviceOpen();
    });
    QueuedSpy writerStarted(manager, &UsbManager::sigWriteThreadHasStarted);

    // The peer plugs its pad as soon as the device link connects.
    manager->startHotplugListenerThread();
    QTRY_VERIFY_WITH_TIMEOUT(manager->findDevice(QStringLiteral("Q3")), 30000);
    QVERIFY(keys.isEmpty()); // nothing pressed before the pad is open

    QVERIFY(manager->openHidDevice(QStringLiteral("Q3")));
    QTRY_COMPARE_WITH_TIMEOUT(manager->getFirmwareVersion(), QStringLiteral("V2.1.0"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 1, 30000);
    QCOMPARE(keys.first(), qMakePair(5, 1));
    QVERIFY(openWhenPressed);

    // The peer prints the tag of each command frame it gets.
    QTRY_COMPARE_WITH_TIMEOUT(writerStarted.count(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_peerOutput.contains("b'CRT' b'DIS'"), 30000);

    manager->closeHidDevice();
    manager->stopHotplugListenerThread();
}

CORVALINTH_TEST_MAIN(TestPadSocketDocExample)
#include "tst_padsocketdocexample.moc"
