#include "testmain.h"
#include "corvalinth/zrstartwarmup.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSet>

namespace {

// The image-format plugins installed, by file name.
QSet<QString> installedImagePlugins()
{
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats");
    const QStringList files = folder.entryList({"*.so"}, QDir::Files);
    return QSet<QString>(files.begin(), files.end());
}

// The image-format plugins mapped into this process now, by file name.
QSet<QString> mappedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> mapped;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const int at = line.indexOf("/imageformats/");
        if (at >= 0)
            mapped.insert(QString::fromUtf8(line.mid(at + 14)));
    }
    return mapped;
}

} // namespace

class TestStartWarmup : public QObject
{
    Q_OBJECT

private slots:
    // The worker really loads every image-format plugin (a reader told the
    // format, or reading a file by its suffix, would load none or one) and
    // has ended when wait() returns.
    void loadsEveryImagePlugin()
    {
        const QSet<QString> installed = installedImagePlugins();
        QVERIFY2(installed.size() > 1, "too few image-format plugins installed to tell");
        QVERIFY(mappedImagePlugins().isEmpty());

        ZRStartWarmup warmup;
        QVERIFY(warmup.start());
        QVERIFY(!warmup.start());
        QVERIFY(warmup.wait());
        QCOMPARE(mappedImagePlugins(), installed);
        QVERIFY(!warmup.wait());
    }
};

CORVALINTH_TEST_MAIN(TestStartWarmup)
#include "tst_startwarmup.moc"
