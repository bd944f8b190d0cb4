// Profile packages: export and import of a 20 MB profile (throughput, and the
// longest the GUI thread's event loop went without turning while the job
// ran), and a first start installing 15 default packages of about 200 kB.

#include "language/languageutilities.h"
#include "utilities/resourcesfolder.h"
#include "utilities/utilities.h"
#include "zrcoreconfiguration/zrcoreconfiguration.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Used to create the profiles, saved as the current device in main and used as the key when the
// installed profiles are counted, so the three have to agree.
const QString kDevice = QStringLiteral("Corvalinth[K15V2]");

// Asked for anew at each use: the first-start benchmark releases the manager between iterations,
// and a kept pointer would dangle.
ZRProfileManager *store()
{
    return ZRProfileManager::instance();
}

// Filled in words of four bytes, so size should be a multiple of 4, as 200 * 1024 is (51,200
// words); left-over bytes would stay unset. Random content keeps the packages near the size of
// their images.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// The parent folder is the path up to its last slash: ".../Images/KEY0.png" creates ".../Images".
// The file is closed on return.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Ticks the event loop every millisecond and keeps the longest gap between
// two ticks: how long the GUI thread was kept from its events.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        // The gap is read before the clock restarts, so the next one counts from this tick.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        // The clock runs from here, so the time up to the first tick counts as a gap too.
        m_clock.start();
        m_timer.start();
    }
    // Also counts the gap still open. If the longest gap between ticks was 2 ms but the last
    // handler held the thread for 30 ms, no tick has seen that yet, and the result is 30.
    double stopMs()
    {
        m_timer.stop();
        return double(qMax(m_longest, m_clock.nsecsElapsed())) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Spins the event loop until done() holds (at most a minute).
template<typename Done>
bool spinUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    // Returns without a turn when done() already holds. The time limit is looked at between turns,
    // so a long handler can exceed it.
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A profile of 20 MB: 60 images of 200 kB in the main profile and five pages
// with 8 images each (pictures do not compress).
ProfileData bigProfile()
{
    // Built once per process, for the export and the import alike. An empty FolderName marks it as
    // not built yet.
    static ProfileData profile;
    if (!profile.FolderName.isEmpty())
        return profile;
    profile = store()->createProfile(kDevice);
    const QJsonObject pages =
        store()->createProfilePages(kDevice, profile.FolderName, profile.FolderPath);
    // The numbers are padded to three digits, IMAGE007.png for instance. With the 40 page images
    // this makes 100 files of 204,800 bytes, 20.48 MB in all.
    for (int i = 0; i < 60; ++i)
        writeBytes(profile.FolderPath +
                       QStringLiteral("/Images/IMAGE%1.png").arg(i, 3, 10, QChar('0')),
                   randomBytes(200 * 1024));
    const QStringList pageNames = pages.toVariantMap().value("Pages").toStringList();
    // The first name in the list is passed over; the others get their images in a folder of their
    // own below "profiles".
    for (const QString &page : pageNames.mid(1)) {
        for (int i = 0; i < 8; ++i)
            writeBytes(profile.FolderPath + "/profiles/" + page +
                           QStringLiteral("/Images/PAGEIMAGE%1.png").arg(i),
                       randomBytes(200 * 1024));
    }
    return profile;
}

// Adds up file sizes through the subfolders. Folders add nothing themselves, and hidden files are
// not listed, so they are not counted.
qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        total += info.isDir() ? folderBytes(info.absoluteFilePath()) : info.size();
    }
    return total;
}

// A fixed folder in the system's temporary directory, outside the temporary home, so main has to
// remove it separately.
QString scratch(const QString &name)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/corvalinth-bench-packages");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

void BM_Export20MBProfile(benchmark::State &state)
{
    const ProfileData profile = bigProfile();
    const QString target = scratch(QStringLiteral("big.corvalinthProfile"));
    StallMeter meter;
    double longest = 0;
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        // Connected before the export starts, so a quick finish is not missed.
        const auto connection =
            QObject::connect(store(), &ZRProfileManager::sigExportProfileFinished,
                             [&](const QString &, bool success) {
                                 done = true;
                                 ok = success;
                             });
        meter.start();
        // An export that is refused at once is not waited for; ok then tells a finished job from a
        // successful one.
        if (!store()->exportProfile(profile.FolderPath, target) ||
            !spinUntil([&] { return done; }) || !ok) {
            state.SkipWithError("export failed");
            break;
        }
        longest = qMax(longest, meter.stopMs());
        // The slot refers to done and ok, which belong to this iteration, so it is disconnected
        // before they go.
        QObject::disconnect(connection);
    }
    // The rate is in bytes of the profile folder, not of the package written.
    state.SetBytesProcessed(state.iterations() * folderBytes(profile.FolderPath));
    state.counters["longestStallMs"] = longest;
    state.counters["packageMB"] = double(QFileInfo(target).size()) / 1e6;
}
// Wall time, since the CPU time of the calling thread would not tell how long the job lasts.
BENCHMARK(BM_Export20MBProfile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Import20MBProfile(benchmark::State &state)
{
    const ProfileData profile = bigProfile();
    const QString package = scratch(QStringLiteral("import.corvalinthProfile"));
    {
        // The package is exported once, before the timed loop, and each import reads the same
        // file.
        bool done = false;
        const auto connection =
            QObject::connect(store(), &ZRProfileManager::sigExportProfileFinished,
                             [&](const QString &, bool) { done = true; });
        const bool exported =
            store()->exportProfile(profile.FolderPath, package) && spinUntil([&] { return done; });
        QObject::disconnect(connection);
        if (!exported) {
            state.SkipWithError("no package to import");
            return;
        }
    }
    StallMeter meter;
    double longest = 0;
    for (auto _ : state) {
        // A folder name arriving here marks success. The failure signal has a flag of its own, so
        // a failed import ends the wait at once and not after a minute.
        ProfileInformation imported;
        bool failed = false;
        const auto done = QObject::connect(
            store(), &ZRProfileManager::sigImportProfile,
            [&](const QString &, const ProfileInformation &info) { imported = info; });
        const auto fail = QObject::connect(store(), &ZRProfileManager::sigImportProfileFailed,
                                           [&](const QString &) { failed = true; });
        meter.start();
        if (!store()->importProfile(package) ||
            !spinUntil([&] { return !imported.FolderName.isEmpty() || failed; }) || failed) {
            state.SkipWithError("import failed");
            break;
        }
        longest = qMax(longest, meter.stopMs());
        QObject::disconnect(done);
        QObject::disconnect(fail);
        // Not timed. The name entry and the folder of the imported profile both go, so imports do
        // not pile up from one iteration to the next.
        state.PauseTiming();
        store()->removeManifestProfileName(imported);
        std::ignore = store()->deleteProfile(imported.FolderName);
        state.ResumeTiming();
    }
    // Here the rate is in bytes of the package read, so it is not on the same basis as the
    // export's.
    state.SetBytesProcessed(state.iterations() * QFileInfo(package).size());
    state.counters["longestStallMs"] = longest;
}
BENCHMARK(BM_Import20MBProfile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 15 packages of about 200 kB in five model folders of the "Vostrel"
// edition (English), installed on the calling thread as on a first start.
void BM_FirstStartInstalls15Packages(benchmark::State &state)
{
    const QString resources = scratch(QStringLiteral("Resources"));
    // Resources folder, edition and language are set before the import, which has to find the
    // packages laid out below.
    ResourcesFolder::setPathForTesting(resources);
    ZRCoreConfiguration::setEditionCodeForTesting(QStringLiteral("CORVALINTH"));
    Utilities::saveLanguage(1);

    // One source profile, packed once by the store's own export.
    const ProfileData source = store()->createProfile(kDevice);
    // Four images of 50 kB of random data, which gives the package its size of about 200 kB.
    for (int i = 0; i < 4; ++i)
        writeBytes(source.FolderPath + QStringLiteral("/Images/KEY%1.png").arg(i),
                   randomBytes(50 * 1024));
    const QString package = scratch(QStringLiteral("default.corvalinthProfile"));
    bool exported = false;
    const auto connection = QObject::connect(store(), &ZRProfileManager::sigExportProfileFinished,
                                             [&](const QString &, bool) { exported = true; });
    const bool packed =
        store()->exportProfile(source.FolderPath, package) && spinUntil([&] { return exported; });
    QObject::disconnect(connection);
    if (!packed) {
        state.SkipWithError("no package");
        return;
    }
    const QStringList models{"K15", "K15V2", "K15S", "K19", "J07"};
    const QStringList names{"Info. Board", "Favorite Web", "Music Console"};
    // Five models with three names each: 15 copies of the one package.
    for (const QString &model : models) {
        const QString folder = resources + "/defaultData/defaultProfiles/" + model + "/en/";
        QDir().mkpath(folder);
        for (const QString &name : names) {
            // QFile::copy does not overwrite: a file already there gives false and the benchmark
            // is skipped. The scratch folder must therefore not hold these packages yet.
            if (!QFile::copy(package, folder + name + ".corvalinthProfile")) {
                state.SkipWithError("packages not laid out");
                return;
            }
        }
    }

    qsizetype installed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts back the state of a first start, untimed: no manager in memory, no profile folder
        // and no note of an earlier copy. Profiles kept in that folder from before are deleted
        // too, so benchmarks that rely on one have to run ahead of this one.
        ZRProfileManager::release();
        QDir(Utilities::getCorvalinthProfilePath()).removeRecursively();
        {
            // The block ends the QSettings object, which writes the removal to the file before the
            // import is timed.
            QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
            settings.remove(QStringLiteral("DefaultProfileCopyState"));
        }
        state.ResumeTiming();
        // The first store() after the release, so setting up the manager is part of the time. The
        // import runs on this thread, so there is no signal to wait for.
        store()->importDefaultProfile();
        state.PauseTiming();
        // Taken from the last iteration, so that an import that installed too little shows in the
        // report.
        installed = store()->getManifestProfileNameList().value(kDevice).size();
        state.ResumeTiming();
    }
    state.counters["installed"] = double(installed);
    state.counters["packageKB"] = double(QFileInfo(package).size()) / 1024.0;
    ResourcesFolder::setPathForTesting(QString());
    ZRCoreConfiguration::setEditionCodeForTesting(QString());
}
BENCHMARK(BM_FirstStartInstalls15Packages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Never touch the real user's data.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    // Created after the variables are set, so that paths derived from them lie in the temporary
    // home.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(QStringLiteral("en"));
    // The folder is made before the device is saved as a setting.
    QDir().mkpath(Utilities::getCorvalinthConfigPath());
    Utilities::saveCurrentDevice(kDevice);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released while the application object still exists.
    ZRProfileManager::release();
    QDir(QDir::tempPath() + QStringLiteral("/corvalinth-bench-packages")).removeRecursively();
    return 0;
}
