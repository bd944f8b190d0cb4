// Cost of the profile store's hot paths: start-up loading of a large set of
// profiles, drawing action identifiers against a full cache, storing one
// key's action (manifest write included) and switching to a cached profile.

#include "language/languageutilities.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

// 32 actions on a 8 x 4 grid.
QJsonObject manifestWith32(const QString &name)
{
    QJsonObject actions;
    for (int i = 0; i < 32; ++i)
        actions.insert(QStringLiteral("%1,%2").arg(i % 8).arg(i / 8),
                       actionObject(ZRProfileManager::instance()->getTheUniqueActionID() +
                                    QString::number(i)));
    return QJsonObject{{"Actions", actions},
                       {"DeviceModel", "20GBA9901"},
                       {"DeviceUUID", kDevice},
                       {"Name", name},
                       {"Version", "1.0"}};
}

bool writeManifest(const QString &folder, const QJsonObject &manifest)
{
    QDir().mkpath(folder);
    return ZRProfileManager::saveProfile(folder + "/manifest.json", manifest);
}

// 50 main profiles, each with 5 pages and 10 folders: 800 manifests.
void makeProfileSet()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const QString root = Utilities::getCorvalinthProfilePath();
    for (int m = 0; m < 50; ++m) {
        const QString main = root + QStringLiteral("/MAIN%1-AAAA-AAAA-AAAA-AAAAAAAAAAAA.sdProfile")
                                        .arg(m, 4, 10, QLatin1Char('0'));
        writeManifest(main, manifestWith32(QStringLiteral("Scene %1").arg(m)));
        for (int s = 0; s < 15; ++s)
            writeManifest(
                main + QStringLiteral("/profiles/SUB%1-BBBB-BBBB-BBBB-BBBBBBBBBBBB.sdProfile")
                           .arg(s, 5, 10, QLatin1Char('0')),
                manifestWith32(QString()));
    }
}

void BM_StartUpLoad800Manifests(benchmark::State &state)
{
    makeProfileSet();
    for (auto _ : state) {
        ZRProfileManager::release();
        benchmark::DoNotOptimize(ZRProfileManager::instance()->loadAllProfiles());
    }
    state.counters["cached"] = double(ZRProfileManager::instance()->cachedProfiles().size());
}
BENCHMARK(BM_StartUpLoad800Manifests)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    makeProfileSet();
    ZRProfileManager::release();
    ZRProfileManager *store = ZRProfileManager::instance();
    store->loadAllProfiles();
    const ProfileInformation target = store->getManifestProfileNameList().value(kDevice).at(25);
    for (auto _ : state) {
        QString name = target.FolderName;
        QString path = target.FolderPath;
        benchmark::DoNotOptimize(store->switchProfile(kDevice, name, path));
    }
}
BENCHMARK(BM_SwitchToCachedProfile)->Unit(benchmark::kMicrosecond);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ZRProfileManager::release();
    return 0;
}
