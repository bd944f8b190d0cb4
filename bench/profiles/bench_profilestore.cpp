// Cost of the profile store's hot paths: start-up loading of 800 and 5,000
// manifests beside the floor (reading and parsing the same files with
// QJsonDocument alone, their paths known beforehand; also with the documents
// kept, as a store keeps them; the ratios are printed at the end), drawing action
// identifiers against a full cache, storing one key's action (manifest write
// included) and switching to a cached profile.

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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

// The floor: the same files read and parsed with QJsonDocument alone, their
// paths known beforehand.
void BM_ReadAndParseOnly(benchmark::State &state)
{
    const QStringList paths = useProfileSet(int(state.range(0)));
    for (auto _ : state) {
        int objects = 0;
        for (const QString &path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            objects += document.isObject() ? 1 : 0;
        }
        if (objects != paths.size())
            state.SkipWithError("a manifest did not parse");
        benchmark::DoNotOptimize(objects);
    }
    state.counters["manifests"] = double(paths.size());
}
BENCHMARK(BM_ReadAndParseOnly)->Arg(800)->Arg(5000)->Unit(benchmark::kMillisecond);

// The floor with the parsed documents kept until the next pass, as a store
// keeps them (their memory is part of loading them).
void BM_ReadAndParseKeep(benchmark::State &state)
{
    const QStringList paths = useProfileSet(int(state.range(0)));
    QList<QJsonDocument> kept;
    for (auto _ : state) {
        kept.clear();
        kept.reserve(paths.size());
        for (const QString &path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QJsonParseError error;
            kept.append(QJsonDocument::fromJson(file.readAll(), &error));
        }
        if (kept.size() != paths.size())
            state.SkipWithError("a manifest could not be read");
    }
    state.counters["manifests"] = double(paths.size());
}
BENCHMARK(BM_ReadAndParseKeep)->Arg(800)->Arg(5000)->Unit(benchmark::kMillisecond);

// Start-up as the application does it: the store finds the folders, clears
// what an interrupted program would have left, reads every manifest and lists
// the main profiles.
void BM_StoreLoadAll(benchmark::State &state)
{
    const QStringList paths = useProfileSet(int(state.range(0)));
    for (auto _ : state) {
        ZRProfileManager::release();
        benchmark::DoNotOptimize(ZRProfileManager::instance()->loadAllProfiles());
        if (ZRProfileManager::instance()->cachedProfiles().size() != paths.size())
            state.SkipWithError("not every manifest was cached");
    }
    state.counters["manifests"] = double(paths.size());
}
BENCHMARK(BM_StoreLoadAll)->Arg(800)->Arg(5000)->Unit(benchmark::kMillisecond);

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

// Prints the store's time over the floor's for each set size after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *size : {"800", "5000"}) {
            const auto store = m_times.find(std::string("BM_StoreLoadAll/") + size);
            const auto floor = m_times.find(std::string("BM_ReadAndParseOnly/") + size);
            const auto kept = m_times.find(std::string("BM_ReadAndParseKeep/") + size);
            if (store != m_times.end() && floor != m_times.end() && floor->second > 0)
                std::printf("%s manifests: store load %.2f x reading and parsing alone", size,
                            store->second / floor->second);
            if (store != m_times.end() && kept != m_times.end() && kept->second > 0)
                std::printf(", %.2f x reading and parsing with the documents kept",
                            store->second / kept->second);
            std::printf("\n");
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
    std::map<std::string, double> m_times;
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
