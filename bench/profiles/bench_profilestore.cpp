// Cost of the profile store's hot paths: start-up loading of 800 and 5,000
// manifests beside the floor (reading and parsing the same files with
// QJsonDocument alone, their paths known beforehand; also with the documents
// kept, as a store keeps them), in turns within one run, the ratios printed at
// the end; drawing action
// identifiers against a full cache, storing one key's action (manifest write
// included) and switching to a cached profile.

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

const QString kDevice = QStringLiteral("Corvalinth[K15V2]");

QJsonObject actionObject(const QString &id)
{
    const QJsonObject state{{"Image", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.png"},
                            {"ShowTitle", true},
                            {"Title", "Key"},
                            {"FontSize", "12"}};
    return QJsonObject{{"ActionID", id},
                       {"Name", "Hotkey"},
                       {"Settings", QJsonObject{{"hotkey", "cmd+c"}}},
                       {"State", 0},
                       {"States", QJsonArray{state}},
                       {"Controller", "Keypad"},
                       {"UUID", "com.vostrel.corvalinth.hotkey"}};
}

// 32 actions on a 8 x 4 grid; the first `folders` of them open folders.
QJsonObject manifestWith32(const QString &name, const QStringList &folders = {},
                           const QJsonObject &pages = {})
{
    QJsonObject actions;
    for (int i = 0; i < 32; ++i) {
        QJsonObject action =
            actionObject(ZRProfileManager::instance()->getTheUniqueActionID() + QString::number(i));
        if (i < folders.size()) {
            action.insert("UUID", "com.vostrel.corvalinth.profile.openchild");
            action.insert("Name", "Open Folder");
            action.insert("Settings", QJsonObject{{"ProfileUUID", folders.at(i)}});
        }
        actions.insert(QStringLiteral("%1,%2").arg(i % 8).arg(i / 8), action);
    }
    QJsonObject manifest{{"Actions", actions},
                         {"DeviceModel", "20GBA9901"},
                         {"DeviceUUID", kDevice},
                         {"Name", name},
                         {"Version", "1.0"}};
    if (!pages.isEmpty())
        manifest.insert("Pages", pages);
    return manifest;
}

bool writeManifest(const QString &folder, const QJsonObject &manifest)
{
    QDir().mkpath(folder);
    return ZRProfileManager::saveProfile(folder + "/manifest.json", manifest);
}

// Each main profile has 5 pages and 14 folders its keys open: 20 manifests.
constexpr int kManifestsPerMain = 20;
constexpr int kPagesPerMain = 5;
constexpr int kFoldersPerMain = 14;

QString subName(int main, int sub)
{
    return QStringLiteral("S%1%2-BBBB-BBBB-BBBB-BBBBBBBBBBBB.sdProfile")
        .arg(main, 4, 10, QLatin1Char('0'))
        .arg(sub, 3, 10, QLatin1Char('0'));
}

// A data folder of its own per set size (the data location follows
// XDG_DATA_HOME), made on its first use; the manifest paths of the set.
QStringList useProfileSet(int manifests)
{
    static QHash<int, QStringList> made;
    qputenv("XDG_DATA_HOME",
            (QDir::homePath() + QStringLiteral("/data%1").arg(manifests)).toLocal8Bit());
    if (made.contains(manifests))
        return made.value(manifests);
    const QString root = Utilities::getCorvalinthProfilePath();
    QStringList paths;
    for (int m = 0; m < manifests / kManifestsPerMain; ++m) {
        const QString mainName = QStringLiteral("MAIN%1-AAAA-AAAA-AAAA-AAAAAAAAAAAA.sdProfile")
                                     .arg(m, 4, 10, QLatin1Char('0'));
        const QString main = root + "/" + mainName;
        QJsonArray pageList{mainName};
        QStringList folders;
        for (int s = 0; s < kPagesPerMain + kFoldersPerMain; ++s) {
            if (s < kPagesPerMain)
                pageList.append(subName(m, s));
            else
                folders.append(subName(m, s));
        }
        writeManifest(main,
                      manifestWith32(QStringLiteral("Scene %1").arg(m), folders,
                                     QJsonObject{{"Current", mainName}, {"Pages", pageList}}));
        paths.append(main + "/manifest.json");
        for (int s = 0; s < kPagesPerMain + kFoldersPerMain; ++s) {
            const QString sub = main + "/profiles/" + subName(m, s);
            writeManifest(sub, manifestWith32(QString()));
            paths.append(sub + "/manifest.json");
        }
    }
    made.insert(manifests, paths);
    return paths;
}

// Wall and CPU time of one piece of work, in milliseconds.
struct Took
{
    double wall = 0;
    double cpu = 0;
    long faults = 0; // minor page faults (fresh memory touched)
};

long minorFaults()
{
    rusage usage = {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

template<typename Work>
Took timed(Work &&work)
{
    timespec cpuStart{};
    timespec cpuEnd{};
    const long faultsStart = minorFaults();
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const auto wallStart = std::chrono::steady_clock::now();
    work();
    const auto wallEnd = std::chrono::steady_clock::now();
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    Took took;
    took.faults = minorFaults() - faultsStart;
    took.wall = std::chrono::duration<double, std::milli>(wallEnd - wallStart).count();
    took.cpu = double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 +
               double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6;
    return took;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// With fresh, gives the memory freed by the previous round back to the
// system, so that what a load keeps lands on fresh pages as in a process that
// just started; without, the load reuses the freed blocks.
void readyHeap(bool fresh)
{
    if (fresh)
        ::malloc_trim(0);
}

// The floor: the manifests the store reads, in the order it reads them, each
// opened, read whole (QFile::readAll, as the store reads) and parsed with
// QJsonDocument alone. With keep, the documents stay until the next round,
// as a store keeps them (their memory is part of loading them).
int readAndParse(const QStringList &paths, QList<QJsonDocument> *keep)
{
    int objects = 0;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        objects += document.isObject() ? 1 : 0;
        if (keep)
            keep->append(std::move(document));
    }
    return objects;
}

// Start-up as the application does it (the store finds the folders, clears
// what an interrupted program would have left, reads every manifest and lists
// the main profiles) beside the floor, in turns within one run so that the
// machine's load and the page cache (warm for both: every file was read
// before the first round) fall on both alike. The rounds alternate which one
// goes first. The store and the kept documents of the previous round are
// freed outside the timing: a start has nothing to free. The second argument
// chooses whether that memory is given back first (fresh heap: what is kept
// lands on new pages, as in a process that just started) or reused. The
// iteration time is the store's; the counters are medians (times in
// milliseconds).
void BM_StoreLoadBesideFloor(benchmark::State &state)
{
    const QStringList written = useProfileSet(int(state.range(0)));
    const bool freshHeap = state.range(1) != 0;
    ZRProfileManager::release();
    ZRProfileManager::instance()->loadAllProfiles();
    QStringList paths;
    for (const ProfileData &profile : ZRProfileManager::instance()->cachedProfiles())
        paths.append(profile.ManifestPath);
    if (paths.size() != written.size()) {
        state.SkipWithError("the store did not read every manifest");
        return;
    }
    qint64 bytes = 0;
    for (const QString &path : std::as_const(paths))
        bytes += QFileInfo(path).size();

    std::vector<double> storeWall, storeCpu, floorWall, floorCpu, keptWall, keptCpu;
    std::vector<double> storeFaults, keptFaults;
    QList<QJsonDocument> kept;
    int round = 0;
    for (auto _ : state) {
        const auto floors = [&] {
            const Took plain = timed([&] {
                if (readAndParse(paths, nullptr) != paths.size())
                    state.SkipWithError("a manifest did not parse");
            });
            floorWall.push_back(plain.wall);
            floorCpu.push_back(plain.cpu);
            kept.clear();
            readyHeap(freshHeap);
            kept.reserve(paths.size());
            const Took keeping = timed([&] { std::ignore = readAndParse(paths, &kept); });
            keptWall.push_back(keeping.wall);
            keptCpu.push_back(keeping.cpu);
            keptFaults.push_back(double(keeping.faults));
        };
        const auto store = [&] {
            ZRProfileManager::release();
            readyHeap(freshHeap);
            ZRProfileManager *created = ZRProfileManager::instance();
            int loaded = 0;
            const Took load = timed([&] { loaded = created->loadAllProfiles(); });
            benchmark::DoNotOptimize(loaded);
            if (created->cachedProfiles().size() != paths.size())
                state.SkipWithError("not every manifest was cached");
            storeWall.push_back(load.wall);
            storeCpu.push_back(load.cpu);
            storeFaults.push_back(double(load.faults));
            state.SetIterationTime(load.wall / 1e3);
        };
        if (round++ % 2 == 0) {
            floors();
            store();
        } else {
            store();
            floors();
        }
    }
    kept.clear();
    ZRProfileManager::release();
    // Each round's store time over the floor's of the same round: the pairs
    // lie close in time, so a change of the machine's load falls on both.
    std::vector<double> ratios, keptRatios;
    for (size_t i = 0; i < storeWall.size() && i < floorWall.size(); ++i) {
        ratios.push_back(storeWall[i] / floorWall[i]);
        keptRatios.push_back(storeWall[i] / keptWall[i]);
    }
    state.counters["manifests"] = double(paths.size());
    state.counters["fresh_heap"] = freshHeap ? 1 : 0;
    state.counters["ratio"] = median(ratios);
    state.counters["kept_ratio"] = median(keptRatios);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["store_ms"] = median(storeWall);
    state.counters["store_cpu_ms"] = median(storeCpu);
    state.counters["floor_ms"] = median(floorWall);
    state.counters["floor_cpu_ms"] = median(floorCpu);
    state.counters["kept_ms"] = median(keptWall);
    state.counters["kept_cpu_ms"] = median(keptCpu);
    state.counters["store_faults"] = median(storeFaults);
    state.counters["kept_faults"] = median(keptFaults);
}
BENCHMARK(BM_StoreLoadBesideFloor)
    ->ArgNames({"manifests", "fresh_heap"})
    ->ArgsProduct({{800, 5000}, {0, 1}})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_UniqueActionIDWith20000Cached(benchmark::State &state)
{
    ZRProfileManager::release();
    ZRProfileManager *store = ZRProfileManager::instance();
    for (int i = 0; i < 625; ++i) {
        ProfileData profile;
        profile.FolderName = QStringLiteral("P%1.sdProfile").arg(i);
        profile.FolderPath = QStringLiteral("/nowhere/P%1.sdProfile").arg(i);
        profile.Manifest = QJsonDocument(manifestWith32(QString()));
        store->addTemporaryProfileData(profile);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getTheUniqueActionID());
    state.counters["actions"] = 625 * 32;
}
BENCHMARK(BM_UniqueActionIDWith20000Cached)->Unit(benchmark::kMicrosecond);

// The first action identifier drawn after a start: the identifier set is
// built then from every cached record, so the pages and folders the start
// did not keep are read and parsed then.
void BM_FirstActionIDAfterLoad(benchmark::State &state)
{
    useProfileSet(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ZRProfileManager::release();
        ZRProfileManager *store = ZRProfileManager::instance();
        store->loadAllProfiles();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->getTheUniqueActionID());
    }
    ZRProfileManager::release();
}
BENCHMARK(BM_FirstActionIDAfterLoad)
    ->ArgName("manifests")
    ->Arg(800)
    ->Arg(5000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The first look at a page after a start (its record found, as the key
// canvas does when the page is shown).
void BM_FirstPageLookAfterLoad(benchmark::State &state)
{
    useProfileSet(800);
    int main = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZRProfileManager::release();
        ZRProfileManager *store = ZRProfileManager::instance();
        store->loadAllProfiles();
        const int m = main++ % 40;
        const QString mainName = QStringLiteral("MAIN%1-AAAA-AAAA-AAAA-AAAAAAAAAAAA.sdProfile")
                                     .arg(m, 4, 10, QLatin1Char('0'));
        const QString path = QDir::toNativeSeparators(Utilities::getCorvalinthProfilePath() + "/" +
                                                      mainName + "/profiles/" + subName(m, 1));
        state.ResumeTiming();
        if (store->getProfileData(subName(m, 1), path).Manifest.isEmpty())
            state.SkipWithError("the page was not found");
    }
    ZRProfileManager::release();
}
BENCHMARK(BM_FirstPageLookAfterLoad)->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_InsertActionInto32KeyManifest(benchmark::State &state)
{
    qputenv("XDG_DATA_HOME", (QDir::homePath() + QStringLiteral("/insert")).toLocal8Bit());
    ZRProfileManager::release();
    Utilities::saveCurrentDevice(kDevice);
    ZRProfileManager *store = ZRProfileManager::instance();
    static int run = 0;
    const QString folder = QStringLiteral("INSERT%1.sdProfile").arg(++run);
    const QString path = Utilities::getCorvalinthProfilePath() + "/" + folder;
    writeManifest(path, manifestWith32("Insert"));
    store->loadProfile(folder);
    store->setCurrentProfile(folder, QDir::toNativeSeparators(path));
    int n = 0;
    for (auto _ : state) {
        ActionData action =
            Utilities::QJsonObjectToActionData(actionObject(store->getTheUniqueActionID()));
        action.Coordinates = QStringLiteral("%1,%2").arg(n % 8).arg((n / 8) % 4);
        ++n;
        if (!store->onInsertAction(action))
            state.SkipWithError("insert failed");
    }
}
BENCHMARK(BM_InsertActionInto32KeyManifest)->Unit(benchmark::kMillisecond);

void BM_SwitchToCachedProfile(benchmark::State &state)
{
    useProfileSet(800);
    ZRProfileManager::release();
    ZRProfileManager *store = ZRProfileManager::instance();
    store->loadAllProfiles();
    const ProfileInformation target = store->getManifestProfileNameList().value(kDevice).at(20);
    for (auto _ : state) {
        QString name = target.FolderName;
        QString path = target.FolderPath;
        benchmark::DoNotOptimize(store->switchProfile(kDevice, name, path));
    }
}
BENCHMARK(BM_SwitchToCachedProfile)->Unit(benchmark::kMicrosecond);

// Prints, after the table, the store's time over the floor's for each set
// size (medians of the same rounds) and the cost per manifest.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                run.benchmark_name().rfind("BM_StoreLoadBesideFloor/", 0) == 0)
                m_loads.push_back(run);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Run &run : m_loads) {
            const auto value = [&run](const char *name) {
                const auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : double(it->second);
            };
            const double manifests = value("manifests");
            const double store = value("store_ms");
            const double floor = value("floor_ms");
            const double kept = value("kept_ms");
            if (manifests <= 0 || floor <= 0 || kept <= 0)
                continue;
            std::printf("%.0f manifests (%.1f MB, %s): store load %.1f ms (CPU %.1f), reading and "
                        "parsing alone %.1f ms (CPU %.1f), with the documents kept %.1f ms; "
                        "store over floor %.2f x (median of the rounds' ratios; CPU %.2f x), "
                        "over the kept floor %.2f x; %.1f us per manifest; page faults %.0f "
                        "(kept floor %.0f)\n",
                        manifests, value("MB"),
                        value("fresh_heap") != 0 ? "fresh heap" : "heap reused", store,
                        value("store_cpu_ms"), floor, value("floor_cpu_ms"), kept, value("ratio"),
                        value("store_cpu_ms") / value("floor_cpu_ms"), value("kept_ratio"),
                        store * 1e3 / manifests, value("store_faults"), value("kept_faults"));
        }
        std::printf("load: %s\n", loadAverage().c_str());
    }

    static std::string loadAverage()
    {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString()
                                              : std::string("unknown");
    }

private:
    std::vector<Run> m_loads;
};

} // namespace

int main(int argc, char **argv)
{
    // Never touch the real user's data.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    LanguageUtilities::initLanguage();
    LanguageUtilities::setLanguageString(QStringLiteral("en"));
    QDir().mkpath(Utilities::getCorvalinthConfigPath());

    benchmark::Initialize(&argc, argv);
    std::printf("load: %s\n", RatioReporter::loadAverage().c_str());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ZRProfileManager::release();
    return 0;
}
