/*
 * Drives the updater from the version check to the started installer, against a local nginx that
 * serves over TLS. A certificate and an Ed25519 signing key are made in a temporary folder first;
 * the update document, its notes and a stub installer are then written to the served folder, and a
 * rewritten configuration file points the updater at them. Outcomes are read from the updater's
 * label, buttons and signal and from the files it leaves behind. The served files and the
 * configuration override outlive a single test, so a test writes the feed and sets the address it
 * needs before it checks.
 */
#include "nginxserver.h"
#include "testmain.h"
#include "testtls.h"
#include "updater/installersignature.h"
#include "updater/updater.h"
#include "utilities/utilities.h"
#include "widgets/custommessagebox.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"

#include "language/languageutilities.h"
#include "utilities/timings.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QSettings>
#include <QTextBrowser>

// Qt Test runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. A slot ending in _data supplies the rows for the slot it is named after. The helpers in
// the plain private section are not slots, so they are not run as tests.
class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionCompare_data();
    void versionCompare();
    void signatureCheck_data();
    void signatureCheck();
    void offersVerifiesAndStartsTheInstaller_data();
    void offersVerifiesAndStartsTheInstaller();
    void plainAddressesOfferNothing();
    void deletedWhileTheCheckWaits();
    void stalledFeedEndsTheCheck_data();
    void stalledFeedEndsTheCheck();
    void unreadableFeedSaysWhy_data();
    void unreadableFeedSaysWhy();
    void noKeyOffersNoUpdate();
    void settingsAddressIsUsed();
    void captionsFitTheirButtons();

private:
    // The default version counts as an update, because versionCompare shows that the running
    // version is 2.9.176.112. A version at or below that would make the tests that expect an offer
    // fail.
    bool writeUpdateInformation(const QString &base, const QString &installer,
                                const QString &version = QStringLiteral("2.9.177.0"));
    void useUpdateAddress(const QString &url);
    // Signs the release statement of file and version, as a release does.
    QByteArray sign(const QString &file, const QString &version = QStringLiteral("2.9.177.0"));
    // Signs the file's bytes alone (how earlier releases were signed).
    QByteArray signBytes(const QString &file, const QString &signature);

    // Members are destroyed in reverse order, so this folder, declared first, still exists while
    // the server and certificate objects that use files in it are torn down.
    QTemporaryDir m_dir;
    TestTls m_tls;
    NginxServer m_nginx;
    QString m_www;
    // The raw 32 key bytes without any DER wrapping, in the form the Updater and
    // InstallerSignature constructors are given here.
    QByteArray m_publicKey;
};

// A failure or a skip in this function makes Qt Test pass over the test functions, so they can
// rely on a running server and a complete key.
void TestUpdater::initTestCase()
{
    // The update document written below has release notes under "en" alone, and labels are
    // compared with translations, so the language must not depend on the machine.
    LanguageUtilities::initLanguage(QStringLiteral("en"));
    QVERIFY(m_tls.make(m_dir.path()));
    m_tls.trust();
    // The test's own signing key.
    QVERIFY(
        TestTls::openssl({"genpkey", "-algorithm", "ed25519", "-out", "sign.pem"}, m_dir.path()));
    QVERIFY(TestTls::openssl(
        {"pkey", "-in", "sign.pem", "-pubout", "-outform", "DER", "-out", "sign.pub.der"},
        m_dir.path()));
    // The DER form of an Ed25519 public key is a 12-byte header followed by the 32 key bytes, so
    // the last 32 of its 44 bytes are the key itself. A missing or short file is caught by the
    // size check that follows.
    m_publicKey = TestEnv::readFile(m_dir.filePath(QStringLiteral("sign.pub.der"))).right(32);
    QCOMPARE(m_publicKey.size(), 32);
    m_www = m_dir.filePath(QStringLiteral("www"));
    QVERIFY(QDir().mkpath(m_www));
    // This skips the whole class, including the version and signature tests that do not talk to
    // the server.
    if (!NginxServer::available())
        QSKIP("nginx is not installed");
    // An https address that redirects to plain http, requested by plainAddressesOfferNothing. The
    // lines are handed over before start().
    m_nginx.setServerLines(
        "  location = /to-plain.json { return 302 http://127.0.0.1:1/update.json; }\n");
    QVERIFY(m_nginx.start(m_www, m_tls.serverCertificate, m_tls.serverKey));
}

void TestUpdater::cleanupTestCase()
{
    // The override set by useUpdateAddress names a file inside m_dir, which is deleted together
    // with this object, so the path must not stay set.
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
    // The parts are compared from the left: 175 is below 176, so the large 999 after it no longer
    // counts.
    QTest::newRow("older") << "2.9.175.999" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("fifth part not read") << "2.9.176.112.1" << false;
    // The "x" counts as 0, which is below 176, so the comparison is settled before the 200.
    QTest::newRow("letters read as 0") << "2.9.x.200" << false;
    // The leading 3 would be a higher major version, but a text with fewer than four parts is not
    // accepted as a version at all.
    QTest::newRow("fewer than four parts") << "3.0" << false;
    // 5000000000 does not fit in 32 bits. Parsed with QString::toInt it would overflow to 0 and
    // the update would be missed.
    QTest::newRow("64-bit last part") << "2.9.176.5000000000" << true;
}

void TestUpdater::versionCompare()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    QCOMPARE(Updater::needToUpdate(version), newer);
}

// Writes the signature to the given path and also returns it. An Ed25519 signature has 64 bytes;
// the result is empty when openssl fails, which is why callers check for a size of 64.
QByteArray TestUpdater::signBytes(const QString &file, const QString &signature)
{
    // With -rawin openssl takes the file's content as the message instead of expecting a digest
    // made beforehand.
    if (!TestTls::openssl({"pkeyutl", "-sign", "-inkey", m_dir.filePath(QStringLiteral("sign.pem")),
                           "-rawin", "-in", file, "-out", signature},
                          m_dir.path()))
        return QByteArray();
    return TestEnv::readFile(signature);
}

QByteArray TestUpdater::sign(const QString &file, const QString &version)
{
    // What the release signs, written out here as its tools write it.
    const QByteArray hash =
        QCryptographicHash::hash(TestEnv::readFile(file), QCryptographicHash::Sha256).toHex();
    const QString statement = file + QStringLiteral(".statement");
    // InstallerSignature::verify is given no statement, only file, version and signature, so it
    // has to arrive at this very text by itself. A changed space, line order, hex case or final
    // newline would make a valid signature fail.
    if (!TestEnv::writeFile(statement, "corvalinth-installer\nversion " + version.toUtf8() +
                                           "\nsha256 " + hash + "\n"))
        return QByteArray();
    return signBytes(statement, file + QStringLiteral(".sig"));
}

// The first two rows are accepted. Each later row differs from the first in one respect, so a
// refusal can be traced to that one cause.
void TestUpdater::signatureCheck_data()
{
    QTest::addColumn<QString>("signedVersion"); // empty: the bytes alone are signed
    QTest::addColumn<QString>("checkedVersion");
    QTest::addColumn<QByteArray>("laterBytes"); // the file after signing; empty: unchanged
    QTest::addColumn<int>("signatureForm");     // 0 raw, 1 base64, 2 one bit flipped, 3 none
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<bool>("accepted");
    const QString v = QStringLiteral("2.9.177.0");
    QTest::newRow("signed statement") << v << v << QByteArray() << 0 << true << true;
    QTest::newRow("as base64 text") << v << v << QByteArray() << 1 << true << true;
    QTest::newRow("one bit flipped") << v << v << QByteArray() << 2 << true << false;
    QTest::newRow("no signature") << v << v << QByteArray() << 3 << true << false;
    // The statement carries the hash of the bytes as they were when signed, so replacing the file
    // afterwards must be noticed.
    QTest::newRow("installer changed")
        << v << v << QByteArray("installer bytes, changed") << 0 << true << false;
    QTest::newRow("signed for an older version")
        << QStringLiteral("2.9.100.0") << v << QByteArray() << 0 << true << false;
    QTest::newRow("bytes alone signed") << QString() << v << QByteArray() << 0 << true << false;
    // Put into the statement as it stands, this version would add a second sha256 line ahead of
    // the real one. It must be refused.
    QTest::newRow("version with a line of its own")
        << v << v + QStringLiteral("\nsha256 00") << QByteArray() << 0 << true << false;
    QTest::newRow("no key") << v << v << QByteArray() << 0 << false << false;
}

// The order matters: the file is signed first, then the signature is altered, and the file is
// overwritten last, so that the signature belongs to the earlier content.
void TestUpdater::signatureCheck()
{
    QFETCH(QString, signedVersion);
    QFETCH(QString, checkedVersion);
    QFETCH(QByteArray, laterBytes);
    QFETCH(int, signatureForm);
    QFETCH(bool, withKey);
    QFETCH(bool, accepted);
    const QString file = m_dir.filePath(QStringLiteral("signed.bin"));
    QVERIFY(TestEnv::writeFile(file, "installer bytes"));
    QByteArray signature = signedVersion.isEmpty() ? signBytes(file, file + QStringLiteral(".sig"))
                                                   : sign(file, signedVersion);
    // Ensures that openssl really signed; the change to byte 10 below also needs a signature of
    // full length.
    QCOMPARE(signature.size(), 64);
    // As base64 the 64 bytes become 88 characters, and both forms must verify. Flipping the lowest
    // bit of one byte keeps the length, so that row cannot be refused merely for its size.
    if (signatureForm == 1)
        signature = signature.toBase64();
    else if (signatureForm == 2)
        signature[10] = char(signature[10] ^ 1);
    else if (signatureForm == 3)
        signature.clear();
    if (!laterBytes.isEmpty())
        QVERIFY(TestEnv::writeFile(file, laterBytes));
    QString reason;
    const InstallerSignature check(withKey ? m_publicKey : QByteArray());
    QCOMPARE(check.hasKey(), withKey);
    QCOMPARE(check.verify(file, checkedVersion, signature, &reason), accepted);
    // A reason must be given exactly when the file is refused, and stay empty on success.
    QCOMPARE(reason.isEmpty(), accepted);
}

// The base decides the scheme of the notes and both installer addresses, independently of where
// update.json itself is fetched. That allows a document served over https whose links are plain
// http. The result is false if either file cannot be written.
bool TestUpdater::writeUpdateInformation(const QString &base, const QString &installer,
                                         const QString &version)
{
    const QJsonObject information{
        {QStringLiteral("CurrentVersion"),
         QJsonObject{{QStringLiteral("Version"), version},
                     {QStringLiteral("ReleaseNotes"),
                      QJsonObject{{QStringLiteral("en"), base + QStringLiteral("/notes.html")}}},
                     {QStringLiteral("fileURL"), base + QLatin1Char('/') + installer},
                     {QStringLiteral("downloadURL"), base + QLatin1Char('/') + installer}}}};
    // The heading gives the offer test a text to look for in the notes; the script's source must
    // not turn up in what is shown.
    return TestEnv::writeFile(m_www + QStringLiteral("/update.json"),
                              QJsonDocument(information).toJson()) &&
           TestEnv::writeFile(m_www + QStringLiteral("/notes.html"),
                              "<h1>Fixes</h1><script>document.title='ran'</script>"
                              "<img src=\"file:///etc/hostname\">");
}

// Takes the current configuration file, replaces the update address and makes the copy the one in
// use. QVERIFY returns from this helper alone, so after a failure here the calling test still goes
// on, already marked as failed.
void TestUpdater::useUpdateAddress(const QString &url)
{
    QFile edition(ZRCoreConfiguration::getCoreConfigurationFilePath());
    QVERIFY(edition.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(edition.readAll()).object();
    QJsonObject software = root.value(QStringLiteral("Software")).toObject();
    // The address is put into every entry, so it does not matter which edition is active.
    // QJsonObject hands out copies, so each changed entry has to be inserted again; keys() is a
    // separate list and is not disturbed by that.
    for (const QString &key : software.keys()) {
        QJsonObject entry = software.value(key).toObject();
        entry.insert(QStringLiteral("UpdateInformationUrl_Mac"), url);
        software.insert(key, entry);
    }
    root.insert(QStringLiteral("Software"), software);
    const QString path = m_dir.filePath(QStringLiteral("edition.json"));
    QVERIFY(TestEnv::writeFile(path, QJsonDocument(root).toJson()));
    ZRCoreConfiguration::setConfigurationFileForTesting(path);
    // Reads the address back through the regular getter, because otherwise a test could go on to
    // query some other address.
    QCOMPARE(ZRCoreConfiguration::getUpdateInformationUrl_Mac(), url);
}

void TestUpdater::offersVerifiesAndStartsTheInstaller_data()
{
    QTest::addColumn<bool>("tampered");
    // The version the installer's signature names; empty: its bytes alone are signed.
    QTest::addColumn<QString>("signedVersion");
    QTest::addColumn<bool>("starts");
    const QString announced = QStringLiteral("2.9.177.0");
    QTest::newRow("signed installer") << false << announced << true;
    QTest::newRow("tampered installer") << true << announced << false;
    QTest::newRow("an older release's installer, validly signed for its own version")
        << false << QStringLiteral("2.9.100.0") << false;
    QTest::newRow("an earlier release's installer, its bytes alone signed")
        << false << QString() << false;
}

// Goes through offer, click, download, verification and start. The stub creates a marker file when
// it runs, so the marker tells an executed installer from one that was merely downloaded.
void TestUpdater::offersVerifiesAndStartsTheInstaller()
{
    QFETCH(bool, tampered);
    QFETCH(QString, signedVersion);
    QFETCH(bool, starts);
    const QString marker = m_dir.filePath(QStringLiteral("installer-ran"));
    // The rows share one folder. A marker left by the accepted row would make the refused rows
    // fail.
    QFile::remove(marker);
    // A stub installer, padded so that it is fetched in ranges.
    const QByteArray installer =
        "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n#" + QByteArray(200000, 'x') + "\n";
    const QString installerPath = m_www + QStringLiteral("/Installer.sh");
    QVERIFY(TestEnv::writeFile(installerPath, installer));
    if (signedVersion.isEmpty())
        QVERIFY(signBytes(installerPath, installerPath + QStringLiteral(".sig")).size() == 64);
    else
        QVERIFY(sign(installerPath, signedVersion).size() == 64);
    // The file changes after signing while its .sig stays as it was. The added line is valid
    // shell, so the script would still run if it were started by mistake.
    if (tampered)
        QVERIFY(TestEnv::writeFile(installerPath, installer + "echo changed\n"));
    const QString base = m_nginx.baseUrl(true);
    QVERIFY(writeUpdateInformation(base, QStringLiteral("Installer.sh")));
    useUpdateAddress(base + QStringLiteral("/update.json"));

    Updater updater(m_publicKey);
    QSignalSpy started(&updater, &Updater::sigStartInstallNewVersion);
    // Passing false means a check the user asked for. The call returns once the answer has been
    // handled, so the window can be examined at once.
    updater.checkForUpdates(false);
    QVERIFY(updater.isVisible());
    auto *label = updater.findChild<QLabel *>();
    QVERIFY(label->text().endsWith(QStringLiteral("2.9.177.0")));
    auto *notes = updater.findChild<QTextBrowser *>(QStringLiteral("releaseNotes"));
    QVERIFY(notes->isVisible());
    QVERIFY(notes->toPlainText().contains(QStringLiteral("Fixes")));
    QVERIFY(!notes->toPlainText().contains(QStringLiteral("document.title")));

    // The download goes on after click() has returned, which is why both branches below wait for a
    // visible sign that it has ended.
    updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->click();
    const QString downloaded =
        Utilities::getCorvalinthUpdatePath() + QStringLiteral("/Installer.sh");
    if (starts) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
        QCOMPARE(started.count(), 1);
        // A byte-for-byte comparison also shows that the ranges were joined in the right order and
        // without gaps.
        QCOMPARE(TestEnv::readFile(downloaded), installer);
    } else {
        // The Redownload button marks the end of a refused attempt. Looking for the missing marker
        // and file any earlier would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(
            updater.findChild<QPushButton *>(QStringLiteral("Redownload"))->isVisible(), 30000);
        QCOMPARE(started.count(), 0);
        QVERIFY(!QFileInfo::exists(marker));
        // A refused installer must not stay in the update folder either.
        QVERIFY(!QFileInfo::exists(downloaded));
    }
}

// In the first two cases the update document is not accepted, so nothing is offered. In the third
// the document arrives over https and an offer appears, but its installer address is http and the
// click is refused.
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
        // True for the first two addresses: one starts with "http:", the other ends in
        // "/to-plain.json". The https update.json goes on to the click below.
        if (!address.endsWith(QLatin1String("/update.json")) ||
            address.startsWith(QLatin1String("http:"))) {
            // Nothing is read: the latest-version page.
            QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Ok"))->isVisible());
            continue;
        }
        QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
        updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->click();
        // There is no waiting here, since the refusal must come during the click, before any
        // transfer.
        QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Redownload"))->isVisible());
        QCOMPARE(started.count(), 0);
    }
}

// The deletion happens inside checkForUpdates, which handles events while it waits. After such a
// wait the updater must not touch its own members again.
void TestUpdater::deletedWhileTheCheckWaits()
{
    // A server that takes the connection and never answers: the check waits
    // for the update information until the updater is deleted.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    useUpdateAddress(QStringLiteral("https://127.0.0.1:%1/update.json").arg(silent.serverPort()));
    auto *updater = new Updater(m_publicKey);
    // Turns null when the updater is destroyed. It serves as the proof of deletion, and a second
    // connection would then just delete a null pointer, which does nothing.
    QPointer<Updater> guard(updater);
    // The zero timer moves the deletion out of the newConnection signal into a later turn of the
    // event loop.
    connect(&silent, &QTcpServer::newConnection, this,
            [&] { QTimer::singleShot(0, &silent, [&] { delete guard.data(); }); });
    QElapsedTimer timer;
    timer.start();
    updater->checkForUpdates(false);
    QVERIFY(!guard);
    QVERIFY(timer.elapsed() < 20000);
}

namespace {

// Returns the translated failure message up to its first %1, so "Failed: %1" would give "Failed:
// ". An empty prefix is replaced, because every text starts with an empty string and the callers'
// checks would then pass without any message.
QString failurePrefix()
{
    const QString prefix =
        LanguageUtilities::getTranslation(QStringLiteral("UpdateCheckFailed"), QString())
            .section(QStringLiteral("%1"), 0, 0);
    return prefix.isEmpty() ? QStringLiteral("<no text>") : prefix;
}

} // namespace

void TestUpdater::stalledFeedEndsTheCheck_data()
{
    QTest::addColumn<bool>("inBackground");
    QTest::newRow("asked for") << false;
    QTest::newRow("silent check at start") << true;
}

void TestUpdater::stalledFeedEndsTheCheck()
{
    QFETCH(bool, inBackground);
    // Shortens the stall limit to 500 ms. The guard restores the timings even when a QVERIFY
    // leaves the function early.
    Timings::setForTesting(Timings::DownloadStall, 500);
    const auto restore = qScopeGuard([] { Timings::resetForTesting(); });
    // Takes the connection and answers nothing, not even the TLS handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Without a time-out the check would wait for ever: the connections are
    // dropped after a while so that the test ends either way.
    QTimer::singleShot(10000, &silent, [&silent] {
        // QTcpServer makes itself the parent of the sockets it accepts, so they can be found here
        // without being taken from its queue.
        for (QTcpSocket *socket : silent.findChildren<QTcpSocket *>())
            socket->abort();
    });
    useUpdateAddress(QStringLiteral("https://127.0.0.1:%1/update.json").arg(silent.serverPort()));
    Updater updater(m_publicKey);
    QElapsedTimer timer;
    timer.start();
    updater.checkForUpdates(inBackground);
    // The bound lies between the 500 ms limit and the 10000 ms at which the connections are
    // dropped, so passing shows that the time-out ended the check and not the drop.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    auto *label = updater.findChild<QLabel *>();
    // A failed background check must not bring up a window; a check the user asked for has to
    // explain itself.
    if (inBackground) {
        QVERIFY(!updater.isVisible());
    } else {
        QVERIFY(updater.isVisible());
        QVERIFY2(label->text().startsWith(failurePrefix()), qPrintable(label->text()));
        QVERIFY(!label->text().contains(QLatin1Char('\n')));
        QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Ok"))->isVisible());
        QVERIFY(!updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
    }
    // The next check runs and finds the update.
    const QString base = m_nginx.baseUrl(true);
    QVERIFY(writeUpdateInformation(base, QStringLiteral("Installer.sh")));
    useUpdateAddress(base + QStringLiteral("/update.json"));
    // The same Updater object is used again, so state left over from the failed check would show
    // up here.
    updater.checkForUpdates(false);
    QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
    QVERIFY(label->text().endsWith(QStringLiteral("2.9.177.0")));
}

void TestUpdater::unreadableFeedSaysWhy_data()
{
    QTest::addColumn<QString>("document"); // the path served; "untrusted": another server
    QTest::addColumn<QString>("reasonPart");
    const QString unreadable = LanguageUtilities::getTranslation(
        QStringLiteral("UpdateInformationUnreadable"), QStringLiteral("更新信息无法读取"));
    QTest::newRow("certificate not trusted") << "untrusted"
                                             << "SSL";
    QTest::newRow("no such document") << "/missing.json"
                                      << "Not Found";
    // Two ways to be unreadable: the first document does not parse, the second is valid JSON with
    // an empty CurrentVersion. Both must give the same reason.
    QTest::newRow("not JSON") << "/garbage.json" << unreadable;
    QTest::newRow("no version in it") << "/empty.json" << unreadable;
}

void TestUpdater::unreadableFeedSaysWhy()
{
    QFETCH(QString, document);
    QFETCH(QString, reasonPart);
    QVERIFY(TestEnv::writeFile(m_www + QStringLiteral("/garbage.json"), "<html>moved</html>"));
    QVERIFY(TestEnv::writeFile(m_www + QStringLiteral("/empty.json"), "{\"CurrentVersion\": {}}"));
    QVERIFY(writeUpdateInformation(m_nginx.baseUrl(true), QStringLiteral("Installer.sh")));
    // Declared outside the branch so that the second server is still running when the check is
    // made further down.
    TestTls otherTls;
    NginxServer other;
    if (document == QLatin1String("untrusted")) {
        // The same feed behind a certificate of an authority nobody trusts.
        const QString folder = m_dir.filePath(QStringLiteral("untrusted"));
        QVERIFY(QDir().mkpath(folder));
        // Unlike m_tls, this one is not followed by trust(), and that is what makes the connection
        // fail.
        QVERIFY(otherTls.make(folder));
        QVERIFY(other.start(m_www, otherTls.serverCertificate, otherTls.serverKey));
        useUpdateAddress(other.baseUrl(true) + QStringLiteral("/update.json"));
    } else {
        useUpdateAddress(m_nginx.baseUrl(true) + document);
    }
    Updater updater(m_publicKey);
    updater.checkForUpdates(false);
    QVERIFY(updater.isVisible());
    const QString text = updater.findChild<QLabel *>()->text();
    QVERIFY2(text.startsWith(failurePrefix()), qPrintable(text));
    QVERIFY2(text.contains(reasonPart, Qt::CaseInsensitive), qPrintable(text));
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Ok"))->isVisible());
    QVERIFY(!updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
}

// An installer could not be verified without a key, so the newer version is not offered. A
// background check stays hidden, while a requested one says that there is no update service.
void TestUpdater::noKeyOffersNoUpdate()
{
    // A feed with a newer version, in a build with no key to check installers with.
    const QString base = m_nginx.baseUrl(true);
    QVERIFY(writeUpdateInformation(base, QStringLiteral("Installer.sh")));
    useUpdateAddress(base + QStringLiteral("/update.json"));
    // With parentheses instead of braces this line would declare a function, not an object.
    Updater updater{QByteArray()};
    updater.checkForUpdates(true);
    QVERIFY(!updater.isVisible());
    updater.checkForUpdates(false);
    QVERIFY(updater.isVisible());
    QCOMPARE(updater.findChild<QLabel *>()->text(),
             LanguageUtilities::getTranslation(QStringLiteral("NoUpdateService"), QString()));
    QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("Ok"))->isVisible());
    QVERIFY(!updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
}

// Shows that an address in the settings takes precedence over the edition's.
void TestUpdater::settingsAddressIsUsed()
{
    const QString base = m_nginx.baseUrl(true);
    QVERIFY(writeUpdateInformation(base, QStringLiteral("Installer.sh")));
    // The edition's address leads nowhere; the settings name the test server.
    useUpdateAddress(QStringLiteral("https://127.0.0.1:1/update.json"));
    {
        // The inner block destroys the QSettings object, which writes its values to disk before
        // the updater is created.
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Update/InformationUrl"),
                          base + QStringLiteral("/update.json"));
    }
    const auto restore = qScopeGuard([] {
        QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
        settings.remove(QStringLiteral("Update"));
    });
    Updater updater(m_publicKey);
    updater.checkForUpdates(false);
    QVERIFY(updater.findChild<QPushButton *>(QStringLiteral("StartUpdate"))->isVisible());
}

// Lays out the offer in eleven languages and compares each button's width with the width of its
// caption.
void TestUpdater::captionsFitTheirButtons()
{
    for (const QString &code :
         {QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
          QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("ko"),
          QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("zh_CN")}) {
        LanguageUtilities::initLanguage(code);
        Updater updater(m_publicKey);
        // Fills the window directly, without a server. Widths count only after the window has been
        // exposed and its layout applied.
        updater.isShowUpdateWidget(true, QStringLiteral("2.9.177.0"), QString());
        updater.show();
        QVERIFY(QTest::qWaitForWindowExposed(&updater));
        // findChildren also returns hidden buttons, so captions that belong to other states are
        // measured too.
        for (QPushButton *button : updater.findChildren<QPushButton *>()) {
            // Eight pixels are added as a margin: a caption 92 pixels wide needs a button of at
            // least 100.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
            QVERIFY2(button->width() >= needed,
                     qPrintable(QStringLiteral("%1: \"%2\" needs %3 pixels, has %4")
                                    .arg(code, button->text())
                                    .arg(needed)
                                    .arg(button->width())));
        }
    }
    // The language applies to the whole process, so English is put back.
    LanguageUtilities::initLanguage(QStringLiteral("en"));
}

CORVALINTH_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
