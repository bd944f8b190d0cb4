#include "nginxserver.h"
#include "testmain.h"
#include "testtls.h"
#include "updater/installersignature.h"
#include "updater/updater.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextBrowser>

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionCompare_data();
    void versionCompare();
    void signatureCheck();
    void offersVerifiesAndStartsTheInstaller_data();
    void offersVerifiesAndStartsTheInstaller();
    void plainAddressesOfferNothing();
    void deletedWhileTheCheckWaits();

private:
    bool writeUpdateInformation(const QString &base, const QString &installer);
    void useUpdateAddress(const QString &url);
    QByteArray sign(const QString &file);

    QTemporaryDir m_dir;
    TestTls m_tls;
    NginxServer m_nginx;
    QString m_www;
    QByteArray m_publicKey;
};

void TestUpdater::initTestCase()
{
    QVERIFY(m_tls.make(m_dir.path()));
    m_tls.trust();
    // The test's own signing key.
    QVERIFY(
        TestTls::openssl({"genpkey", "-algorithm", "ed25519", "-out", "sign.pem"}, m_dir.path()));
    QVERIFY(TestTls::openssl(
        {"pkey", "-in", "sign.pem", "-pubout", "-outform", "DER", "-out", "sign.pub.der"},
        m_dir.path()));
    m_publicKey = TestEnv::readFile(m_dir.filePath(QStringLiteral("sign.pub.der"))).right(32);
    QCOMPARE(m_publicKey.size(), 32);
    m_www = m_dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(m_www));
    if (!NginxServer::available())
        QSKIP("nginx is not installed");
    m_nginx.setServerLines(
        "  location = /to-plain.json { return 302 http://127.0.0.1:1/update.json; }\n");
    QVERIFY(m_nginx.start(m_www, m_tls.serverCertificate, m_tls.serverKey));
}

void TestUpdater::cleanupTestCase()
{
    ZRCoreConfiguration::setConfigurationFileForTesting(QString());
}

void TestUpdater::versionCompare_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");
    QTest::newRow("last part up") << "2.9.176.113" << true;
    QTest::newRow("minor up") << "2.10.0.0" << true;
    QTest::newRow("major up") << "3.0.0.0" << true;
    QTest::newRow("same") << "2.9.176.112" << false;
    QTest::newRow("older") << "2.9.175.999" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("fifth part not read") << "2.9.176.112.1" << false;
    QTest::newRow("letters read as 0") << "2.9.x.200" << false;
    QTest::newRow("fewer than four parts") << "3.0" << false;
    QTest::newRow("64-bit last part") << "2.9.176.5000000000" << true;
}

void TestUpdater::versionCompare()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    QCOMPARE(Updater::needToUpdate(version), newer);
}

QByteArray TestUpdater::sign(const QString &file)
{
    const QString signature = file + QStringLiteral(".sig");
    if (!TestTls::openssl({"pkeyutl", "-sign", "-inkey", m_dir.filePath(QStringLiteral("sign.pem")),
                           "-rawin", "-in", file, "-out", signature},
                          m_dir.path()))
        return QByteArray();
    return TestEnv::readFile(signature);
}

void TestUpdater::signatureCheck()
{
    const QString file = m_dir.filePath(QStringLiteral("signed.bin"));
    QVERIFY(TestEnv::writeFile(file, "installer bytes"));
    const QByteArray signature = sign(file);
    QCOMPARE(signature.size(), 64);
    const InstallerSignature check(m_publicKey);
    QVERIFY(check.verify(file, signature));
    QVERIFY(check.verify(file, signature.toBase64()));
    QByteArray flipped = signature;
    flipped[10] = char(flipped[10] ^ 1);
    QString reason;
    QVERIFY(!check.verify(file, flipped, &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(!check.verify(file, QByteArray()));
    QVERIFY(TestEnv::writeFile(file, "installer bytes, changed"));
    QVERIFY(!check.verify(file, signature));
    // Without a key nothing passes.
    QVERIFY(TestEnv::writeFile(file, "installer bytes"));
    QVERIFY(!InstallerSignature(QByteArray()).verify(file, signature));
}

bool TestUpdater::writeUpdateInformation(const QString &base, const QString &installer)
{
    const QJsonObject information{
        {QStringLiteral("CurrentVersion"),
         QJsonObject{{QStringLiteral("Version"), QStringLiteral("2.9.177.0")},
                     {QStringLiteral("ReleaseNotes"),
                      QJsonObject{{QStringLiteral("en"), base + QStringLiteral("/notes.html")}}},
                     {QStringLiteral("fileURL"), base + QLatin1Char('/') + installer},
                     {QStringLiteral("downloadURL"), base + QLatin1Char('/') + installer}}}};
    return TestEnv::writeFile(m_www + QStringLiteral("/update.json"),
                              QJsonDocument(information).toJson()) &&
           TestEnv::writeFile(m_www + QStringLiteral("/notes.html"),
                              "<h1>Fixes</h1><script>document.title='ran'</script>"
                              "<img src=\"file:///etc/hostname\">");
}

void TestUpdater::useUpdateAddress(const QString &url)
{
    QFile edition(ZRCoreConfiguration::getCoreConfigurationFilePath());
    QVERIFY(edition.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(edition.readAll()).object();
    QJsonObject software = root.value(QStringLiteral("Software")).toObject();
    for (const QString &key : software.keys()) {
        QJsonObject entry = software.value(key).toObject();
        entry.insert(QStringLiteral("UpdateInformationUrl_Mac"), url);
        software.insert(key, entry);
    }
    root.insert(QStringLiteral("Software"), software);
    const QString path = m_dir.filePath(QStringLiteral("edition.json"));
    QVERIFY(TestEnv::writeFile(path, QJsonDocument(root).toJson()));
    ZRCoreConfiguration::setConfigurationFileForTesting(path);
    QCOMPARE(ZRCoreConfiguration::getUpdateInformationUrl_Mac(), url);
}

void TestUpdater::offersVerifiesAndStartsTheInstaller_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::newRow("signed installer") << false;
    QTest::newRow("tampered installer") << true;
}

void TestUpdater::offersVerifiesAndStartsTheInstaller()
{
    QFETCH(bool, tampered);
    const QString marker = m_dir.filePath(QStringLiteral("installer-ran"));
    QFile::remove(marker);
    // A stub installer, padded so that it is fetched in ranges.
    const QByteArray installer =
        "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n#" + QByteArray(200000, 'x') + "\n";
    const QString installerPath = m_www + QStringLiteral("/Installer.sh");
    QVERIFY(TestEnv::writeFile(installerPath, installer));
    QVERIFY(sign(installerPath).size() == 64);
    if (tampered)
        QVERIFY(TestEnv::writeFile(installerPath, installer + "echo changed\n"));
    const QString base = m_nginx.baseUrl(true);
    QVERIFY(writeUpdateInformation(base, QStringLiteral("Installer.sh")));
    useUpdateAddress(base + QStringLiteral("/update.json"));

    Updater updater(m_publicKey);
    QSignalSpy started(&updater, &Updater::sigStartInstallNewVersion);
    updater.checkForUpdates(false);
    QVERIFY(updater.isVisible());
    auto *label = updater.findChild<QLabel *>();
    QVERIFY(label->text().endsWith(QStringLiteral("2.9.177.0")));
    auto *notes = updater.findChild<QTextBrowser *>(QStringLiteral("releaseNotes"));
    QVERIFY(notes->isVisible());
    QVERIFY(notes->toPlainText().contains(QStringLiteral("Fixes")));
    QVERIFY(!notes->toPlainText().contains(QStringLiteral("document.title")));

    updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->click();
    const QString downloaded =
        Utilities::getCorvalinthUpdatePath() + QStringLiteral("/Installer.sh");
    if (!tampered) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
        QCOMPARE(started.count(), 1);
        QCOMPARE(TestEnv::readFile(downloaded), installer);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            updater.findChild<QPushButton *>(QStringLiteral("Redownload"))->isVisible(), 30000);
        QCOMPARE(started.count(), 0);
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(!QFileInfo::exists(downloaded));
    }
}

void TestUpdater::plainAddressesOfferNothing()
{
    // The information on http or redirected to http, or an https document pointing at http.
    const QString base = m_nginx.baseUrl(true);
    QVERIFY(writeUpdateInformation(QStringLiteral("http://127.0.0.1:%1").arg(m_nginx.port()),
                                   QStringLiteral("Installer.sh")));
    for (const QString &address :
         {QStringLiteral("http://127.0.0.1:%1/update.json").arg(m_nginx.port()),
          base + QStringLiteral("/to-plain.json"), base + QStringLiteral("/update.json")}) {
        useUpdateAddress(address);
        Updater updater(m_publicKey);
        QSignalSpy started(&updater, &Updater::sigStartInstallNewVersion);
        updater.checkForUpdates(false);
        if (!address.endsWith(QLatin1String("/update.json")) ||
            address.startsWith(QLatin1String("http:"))) {
            // Nothing is read: the latest-version page.
            QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Ok"))->isVisible());
            continue;
        }
        QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
        updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->click();
        QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Redownload"))->isVisible());
        QCOMPARE(started.count(), 0);
    }
}

void TestUpdater::deletedWhileTheCheckWaits()
{
    // A server that takes the connection and never answers: the check waits
    // for the update information until the updater is deleted.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    useUpdateAddress(QStringLiteral("https://127.0.0.1:%1/update.json").arg(silent.serverPort()));
    auto *updater = new Updater(m_publicKey);
    QPointer<Updater> guard(updater);
    connect(&silent, &QTcpServer::newConnection, this,
            [&] { QTimer::singleShot(0, &silent, [&] { delete guard.data(); }); });
    QElapsedTimer timer;
    timer.start();
    updater->checkForUpdates(false);
    QVERIFY(!guard);
    QVERIFY(timer.elapsed() < 20000);
}

CORVALINTH_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
