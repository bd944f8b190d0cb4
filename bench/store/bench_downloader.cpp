// Downloads 256 MiB from nginx on loopback, once with one plain GET and once
// with the downloader's 8 ranges, and reports the throughput of each, the
// downloader's peak memory growth and the longest stall of the event loop
// while it ran.
#include "download/downloader.h"
#include "nginxserver.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Samples the resident size and the gaps between timer ticks while running.
struct Watch
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    qint64 baseline = 0;
    qint64 peak = 0;

    void start()
    {
        baseline = peak = residentBytes();
        clock.start();
        last = 0;
        longestGap = 0;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - last);
            last = now;
            peak = qMax(peak, residentBytes());
        });
        timer.start();
    }
    void stop() { timer.stop(); }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const qint64 size = 256LL * 1024 * 1024;
    QTemporaryDir dir;
    const QString www = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(www);
    {
        QFile file(www + QStringLiteral("/large.bin"));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    NginxServer nginx;
    if (!nginx.start(www)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString url = nginx.baseUrl() + QStringLiteral("/large.bin");
    const int rounds = 3;
    double bestPlain = 1e9;
    double bestRanged = 1e9;
    qint64 worstGrowth = 0;
    qint64 worstGap = 0;
    for (int round = 0; round < rounds; ++round) {
        // One plain GET into a file, as a baseline.
        {
            QNetworkAccessManager manager;
            QFile out(dir.filePath(QStringLiteral("plain.bin")));
            out.open(QIODevice::WriteOnly);
            QElapsedTimer timer;
            timer.start();
            QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
            QObject::connect(reply, &QNetworkReply::readyRead,
                             [&] { out.write(reply->readAll()); });
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            out.write(reply->readAll());
            out.close();
            bestPlain = qMin(bestPlain, timer.nsecsElapsed() / 1e9);
            reply->deleteLater();
            if (out.size() != size)
                return 2;
        }
        // The downloader's 8 ranges.
        {
            Downloader downloader;
            Watch watch;
            watch.start();
            QElapsedTimer timer;
            timer.start();
            bool completed = false;
            QObject::connect(&downloader, &Downloader::sigDownloadCompleted,
                             [&completed] { completed = true; });
            std::ignore = downloader.readyToDownload(
                url, dir.filePath(QStringLiteral("ranged.bin")), 8, true);
            bestRanged = qMin(bestRanged, timer.nsecsElapsed() / 1e9);
            watch.stop();
            worstGrowth = qMax(worstGrowth, watch.peak - watch.baseline);
            worstGap = qMax(worstGap, watch.longestGap);
            if (!completed || QFileInfo(dir.filePath(QStringLiteral("ranged.bin"))).size() != size)
                return 3;
        }
    }
    const double mb = size / 1e6;
    std::printf("plain GET:  %.2f s, %.0f MB/s (best of %d)\n", bestPlain, mb / bestPlain, rounds);
    std::printf("8 ranges:   %.2f s, %.0f MB/s (best of %d), %.2fx the plain GET\n", bestRanged,
                mb / bestRanged, rounds, bestRanged / bestPlain);
    std::printf("peak memory growth: %.1f MiB; longest event-loop stall: %lld ms (worst round)\n",
                worstGrowth / 1048576.0, worstGap);
    return 0;
}
