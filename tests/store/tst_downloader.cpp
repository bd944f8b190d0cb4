/*
 * Checks Downloader end to end against a local HTTP server, mostly the faulty one in this process
 * and once nginx with a large file. The tests rely on readyToDownload() returning only when the
 * download is over, so signal spies, files and recorded requests can be checked right after the
 * call. The in-process server lives in the test's own thread and gets to answer because that wait
 * handles events. The tests share one temporary folder, so a file left by one data row is still
 * there for the next.
 */
#include "nginxserver.h"
#include "rangestandin.h"
#include "testmain.h"
#include "download/downloader.h"
#include "utilities/timings.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A fixed seed makes the bytes the same on each run, and they vary enough that a part written at
// the wrong place shows up in a comparison. The state must not start at 0: the shifts and xors
// would keep it there and the body would be all zeros.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

// Hashes from the open file, so a large one is not loaded into memory as a whole. An unreadable
// file gives an empty array, which no real digest equals.
QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

class TestDownloader : public QObject
{
    Q_OBJECT

private slots:
    void rangesCoverTheFile_data();
    void rangesCoverTheFile();
    void faultsFailCleanly_data();
    void faultsFailCleanly();
    void stallsEndTheDownload_data();
    void stallsEndTheDownload();
    void singleGetWithoutRanges_data();
    void singleGetWithoutRanges();
    void largeFileFromNginx();
    void cancelEndsTheWait();
    void httpsOnlyRefusesPlainAddresses();
    void documentsAndOnlineCheck();
    void deletedDuringWaitReturns();
    void unwritableTargetFails();

private:
    QTemporaryDir m_dir;
};

void TestDownloader::rangesCoverTheFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<QByteArray>>("ranges");
    QTest::newRow("1000 bytes") << 1000 << QList<QByteArray>{"bytes=0-124",   "bytes=125-249",
                                                             "bytes=250-374", "bytes=375-499",
                                                             "bytes=500-624", "bytes=625-749",
                                                             "bytes=750-874", "bytes=875-999"};
    // 1003 / 8 is 125 with 3 over: the last part starts at 7 * 125 = 875 and runs to 1002, 128
    // bytes long.
    QTest::newRow("1003 bytes: the last part takes the rest")
        << 1003
        << QList<QByteArray>{"bytes=0-124",   "bytes=125-249", "bytes=250-374", "bytes=375-499",
                             "bytes=500-624", "bytes=625-749", "bytes=750-874", "bytes=875-1002"};
}

void TestDownloader::rangesCoverTheFile()
{
    QFETCH(int, size);
    QFETCH(QList<QByteArray>, ranges);
    const QByteArray body = pattern(size);
    RangeStandIn server(body);
    QVERIFY(server.start());
    Downloader downloader;
    QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    QSignalSpy progress(&downloader, &Downloader::sigUpdateDownloadProgress);
    const QString target = m_dir.filePath(QStringLiteral("ranges.bin"));
    QCOMPARE(downloader.readyToDownload(server.url(), target, 8, true), qint64(size));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.first().first().toString(), target);
    QCOMPARE(TestEnv::readFile(target), body);
    QVERIFY(!downloader.isDownloading());
    QCOMPARE(progress.last().first().toLongLong(), qint64(size));
    QList<QByteArray> asked;
    for (const RangeStandIn::Seen &seen : server.seen)
        if (seen.method == "GET")
            asked.append(seen.range);
    // Parts run side by side and may reach the server in any order. mid(6) skips "bytes=" and the
    // starts are compared as numbers, since as text 1000 would come before 125.
    std::sort(asked.begin(), asked.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.mid(6).split('-').first().toLongLong() < b.mid(6).split('-').first().toLongLong();
    });
    // An exact match of the lists rules out gaps, overlaps and ranges asked for twice.
    QCOMPARE(asked, ranges);
    QCOMPARE(server.seen.first().method, QByteArray("HEAD"));
}

void TestDownloader::faultsFailCleanly_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("Range ignored (200 with the whole body)") << int(RangeStandIn::IgnoreRange);
    QTest::newRow("one part answered 500") << int(RangeStandIn::FailSecondPart);
    QTest::newRow("connection dropped half-way") << int(RangeStandIn::DropHalfway);
    QTest::newRow("parts end short") << int(RangeStandIn::ShortPart);
    QTest::newRow("another range than asked") << int(RangeStandIn::WrongContentRange);
}

void TestDownloader::faultsFailCleanly()
{
    QFETCH(int, fault);
    // 65541 bytes: parts of 8192 with 5 over, so the second part, the one FailSecondPart refuses,
    // starts at 8192.
    RangeStandIn server(pattern(64 * 1024 + 5));
    server.setFault(RangeStandIn::Fault(fault));
    QVERIFY(server.start());
    Downloader downloader;
    QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    const QString target = m_dir.filePath(QStringLiteral("fault.bin"));
    // Cleared first, so that the absence checked at the end is about this row.
    QFile::remove(target);
    std::ignore = downloader.readyToDownload(server.url(), target, 8, true);
    QVERIFY(!downloader.isDownloading());
    QVERIFY(errors.count() >= 1);
    QCOMPARE(completed.count(), 0);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
}

void TestDownloader::stallsEndTheDownload_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("threads");
    QTest::newRow("probe unanswered") << int(RangeStandIn::StallProbe) << 8;
    // The other seven ranges arrive whole here, so one silent part must be enough to end the
    // download.
    QTest::newRow("one range stops half-way") << int(RangeStandIn::StallSecondPart) << 8;
    QTest::newRow("one GET stops half-way") << int(RangeStandIn::StallBody) << 1;
}

void TestDownloader::stallsEndTheDownload()
{
    QFETCH(int, fault);
    QFETCH(int, threads);
    Timings::setForTesting(Timings::DownloadStall, 300);
    // Runs also when a failed check leaves the function early, so the short limit does not leak
    // into later tests.
    const auto restore = qScopeGuard([] { Timings::resetForTesting(); });
    const QByteArray body = pattern(64 * 1024 + 5);
    RangeStandIn server(body);
    server.setFault(RangeStandIn::Fault(fault));
    QVERIFY(server.start());
    // Without a time-out the wait would last for ever: the held connections
    // are dropped after a while so that the test ends either way.
    QTimer::singleShot(10000, &server, [&server] {
        // Accepted sockets are children of the server, so this finds the held ones; the server as
        // the timer's context drops the call if it is gone by then.
        for (QTcpSocket *socket : server.findChildren<QTcpSocket *>())
            socket->abort();
    });
    Downloader downloader;
    QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    const QString target = m_dir.filePath(QStringLiteral("stall.bin"));
    QElapsedTimer timer;
    timer.start();
    std::ignore = downloader.readyToDownload(server.url(), target, threads, true);
    // 5000 ms lies between the limit of 300 and the 10 seconds of the emergency drop: staying
    // under it shows that the downloader gave up by itself.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!downloader.isDownloading());
    QCOMPARE(completed.count(), 0);
    QVERIFY(!errors.isEmpty());
    QCOMPARE(errors.first().first().value<QNetworkReply::NetworkError>(),
             QNetworkReply::TimeoutError);
    // The target is not checked here: the row before may have left it by its second, completed
    // download.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
    // The next download from the same server, now answering, completes.
    server.setFault(RangeStandIn::None);
    std::ignore = downloader.readyToDownload(server.url(), target, threads, true);
    // The spy has counted since the start, where the failed try added nothing, so 1 is the second
    // download.
    QCOMPARE(completed.count(), 1);
    QCOMPARE(TestEnv::readFile(target), body);
}

void TestDownloader::singleGetWithoutRanges_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("succeeds");
    // Eight threads are asked for, but without a length there is nothing to divide into parts.
    QTest::newRow("no Content-Length: one GET") << int(RangeStandIn::NoContentLength) << 8 << true;
    QTest::newRow("one thread: one GET") << int(RangeStandIn::None) << 1 << true;
    QTest::newRow("one GET cut short of its Content-Length")
        << int(RangeStandIn::DropHalfway) << 1 << false;
}

void TestDownloader::singleGetWithoutRanges()
{
    QFETCH(int, fault);
    QFETCH(int, threads);
    QFETCH(bool, succeeds);
    const QByteArray body = pattern(50000);
    RangeStandIn server(body);
    server.setFault(RangeStandIn::Fault(fault));
    QVERIFY(server.start());
    Downloader downloader;
    QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    const QString target = m_dir.filePath(QStringLiteral("single.bin"));
    QFile::remove(target);
    std::ignore = downloader.readyToDownload(server.url(), target, threads, true);
    // Plain GETs only. A body that ends with the connection may be asked for
    // twice: Qt sends a GET again when it sees the close before the answer.
    int gets = 0;
    for (const RangeStandIn::Seen &seen : server.seen) {
        if (seen.method == "GET") {
            ++gets;
            QVERIFY(seen.range.isEmpty());
        }
    }
    if (fault == RangeStandIn::NoContentLength)
        QVERIFY(gets >= 1);
    else
        QCOMPARE(gets, 1);
    QCOMPARE(completed.count(), succeeds ? 1 : 0);
    QCOMPARE(errors.isEmpty(), succeeds);
    QCOMPARE(TestEnv::readFile(target), succeeds ? body : QByteArray("<missing>"));
}

void TestDownloader::largeFileFromNginx()
{
    if (!NginxServer::available())
        QSKIP("nginx is not installed");
    // 256 MiB of a repeating pattern, written quickly.
    const qint64 size = 256LL * 1024 * 1024;
    const QString source = m_dir.filePath(QStringLiteral("www/large.bin"));
    QDir().mkpath(QFileInfo(source).path());
    {
        // The inner braces close the file, so its last buffered bytes are written out before nginx
        // serves it.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The extra 7 bytes keep the pattern out of step with the parts. Each part is 32 MiB; with
        // blocks of exactly 1 MiB all eight would hold the same bytes and a swap would go unseen.
        // With 7 more, the second part begins 1048359 bytes into a block.
        const QByteArray block = pattern(1024 * 1024 + 7);
        qint64 written = 0;
        while (written < size) {
            const qint64 n = qMin<qint64>(block.size(), size - written);
            QCOMPARE(file.write(block.constData(), n), n);
            written += n;
        }
    }
    NginxServer nginx;
    QVERIFY(nginx.start(QFileInfo(source).path()));
    Downloader downloader;
    QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    qint64 last = -1;
    bool monotonic = true;
    connect(&downloader, &Downloader::sigUpdateDownloadProgressWithTotalSize, this,
            [&](qint64 received, qint64 total) {
                // A check macro would return only from the lambda, so the results are collected
                // for later. last starts at -1 to let a first report of 0 pass, and a repeated
                // value counts as a failure.
                monotonic = monotonic && received > last && total == size;
                last = received;
            });
    const QString target = m_dir.filePath(QStringLiteral("large.copy"));
    QCOMPARE(
        downloader.readyToDownload(nginx.baseUrl() + QStringLiteral("/large.bin"), target, 8, true),
        size);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(completed.count(), 1);
    QVERIFY(monotonic);
    QCOMPARE(last, size);
    QCOMPARE(QFileInfo(target).size(), size);
    QCOMPARE(sha256OfFile(target), sha256OfFile(source));
    QFile::remove(target);
}

void TestDownloader::cancelEndsTheWait()
{
    // A body large enough that the parts are still running at the first progress.
    const QByteArray body = pattern(32 * 1024 * 1024);
    RangeStandIn server(body);
    QVERIFY(server.start());
    Downloader downloader;
    QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    // Single-shot, so later progress reports do not cancel again; the call comes from inside the
    // running readyToDownload().
    connect(
        &downloader, &Downloader::sigUpdateDownloadProgress, this,
        [&downloader] { downloader.cancelDownload(); }, Qt::SingleShotConnection);
    const QString target = m_dir.filePath(QStringLiteral("cancel.bin"));
    std::ignore = downloader.readyToDownload(server.url(), target, 8, true);
    QVERIFY(downloader.isCancel());
    QVERIFY(!downloader.isDownloading());
    QCOMPARE(completed.count(), 0);
    // Cancelling is reported as an error, not as a completion or in silence.
    QVERIFY(errors.count() >= 1);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
}

void TestDownloader::httpsOnlyRefusesPlainAddresses()
{
    RangeStandIn server(pattern(1000));
    QVERIFY(server.start());
    Downloader downloader;
    downloader.setHttpsOnly(true);
    QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
    QVERIFY(downloader.downloadAppInformation(server.url(), true).isEmpty());
    std::ignore =
        downloader.readyToDownload(server.url(), m_dir.filePath(QStringLiteral("h")), 8, true);
    // Two refused calls, one error signal: one of them refuses without it.
    QCOMPARE(errors.count(), 1);
    QVERIFY(server.seen.isEmpty());
}

void TestDownloader::documentsAndOnlineCheck()
{
    const QByteArray body = "{\"CurrentVersion\":{}}";
    RangeStandIn server(body);
    QVERIFY(server.start());
    Downloader downloader;
    QCOMPARE(downloader.downloadAppInformation(server.url(), true), body);
    QVERIFY(!downloader.isDownloading());
    // The check asks about the server's own host.
    QVERIFY(downloader.checkIsNetworkOnline(QUrl(server.url())));
    // The .invalid ending is reserved and never resolves, so the result does not depend on the
    // machine's network.
    QVERIFY(
        !downloader.checkIsNetworkOnline(QUrl(QStringLiteral("https://no-such-host.invalid/"))));
    QVERIFY(!downloader.checkIsNetworkOnline(QUrl()));
    // A document is read only up to its size cap.
    RangeStandIn large(QByteArray(Downloader::MaxDocumentSize + 1, 'x'));
    QVERIFY(large.start());
    // One byte over the cap gives an empty result, not a shortened document.
    QVERIFY(downloader.downloadAppInformation(large.url(), true).isEmpty());
}

void TestDownloader::deletedDuringWaitReturns()
{
    RangeStandIn server(pattern(8 * 1024 * 1024));
    QVERIFY(server.start());
    for (const bool multi : {true, false}) {
        auto *downloader = new Downloader;
        QPointer<Downloader> guard(downloader);
        connect(
            downloader, &Downloader::sigGetContentLength, this,
            [downloader] {
                // Deleted from the event loop inside the wait, not within the signal, whose sender
                // must outlive its emission.
                QTimer::singleShot(0, downloader, [downloader] { delete downloader; });
            },
            Qt::SingleShotConnection);
        const QString target = m_dir.filePath(QStringLiteral("deleted.bin"));
        // The object is gone before this returns, so the method must touch no member after its
        // wait; the null guard below proves the order.
        std::ignore = downloader->readyToDownload(server.url(), target, multi ? 8 : 1, true);
        QVERIFY(!guard);
        QVERIFY(!QFileInfo::exists(target));
    }
}

void TestDownloader::unwritableTargetFails()
{
    // The file cannot be made: ranges and one GET end with an error, no completion.
    RangeStandIn server(pattern(300000));
    QVERIFY(server.start());
    for (const int threads : {8, 1}) {
        Downloader downloader;
        QSignalSpy completed(&downloader, &Downloader::sigDownloadCompleted);
        QSignalSpy errors(&downloader, &Downloader::sigDownloadError);
        // A missing folder stops root as well, which permission bits would not.
        const QString target = m_dir.filePath(QStringLiteral("no-such-folder/file.bin"));
        std::ignore = downloader.readyToDownload(server.url(), target, threads, true);
        QVERIFY(!downloader.isDownloading());
        QCOMPARE(completed.count(), 0);
        QVERIFY(errors.count() >= 1);
        QVERIFY(!QFileInfo::exists(target));
    }
}

// The class has Q_OBJECT in a .cpp file, so its moc file is included below, after the definition.
CORVALINTH_TEST_MAIN(TestDownloader)
#include "tst_downloader.moc"
