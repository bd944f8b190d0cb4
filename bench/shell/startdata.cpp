// Prepares the data folder of the start-up benchmark: the data location under
// $HOME gets the default data and profiles of one pad model until it holds
// the number of profiles asked for (default 20), and that model is the
// current device, so a start of the application loads them.
//
//     bench_startdata [COUNT]      (with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME set)

#include "corvalinth/corvalinth.h"
#include "doubles/fakepadbackend.h"
#include "platform/systemsessionobserver.h"
#include "utilities/utilities.h"
#include "zrprofilemanager/zrprofilemanager.h"

#include <QApplication>
#include <QDebug>

#include <memory>

namespace {

class QuietSessionObserver : public SystemSessionObserver
{
public:
    explicit QuietSessionObserver(QObject *parent) : SystemSessionObserver(parent) {}
    bool start() override { return true; }
    void allowSleep() override {}
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvalinth"));
    const int wanted = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    SystemSessionObserver::setFactoryForTesting(
        [](QObject *parent) { return new QuietSessionObserver(parent); });
    FakePadBackend world;
    world.install();
    const QString model = QStringLiteral("Corvalinth[K15]");
    Utilities::saveCurrentDevice(model);
    // A first window makes the data folders and the default profiles.
    delete new Corvalinth;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZRProfileManager *profiles = ZRProfileManager::instance();
    int made = 0;
    for (const QList<ProfileInformation> &list : profiles->getManifestProfileNameList())
        made += list.size();
    while (made < wanted) {
        const ProfileData profile = profiles->createProfile(model);
        if (profile.FolderName.isEmpty() ||
            profiles->createProfilePages(model, profile.FolderName, profile.FolderPath).isEmpty()) {
            qCritical() << "a profile could not be made";
            return 1;
        }
        ++made;
    }
    ZRProfileManager::release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FakePadBackend::uninstall();
    SystemSessionObserver::setFactoryForTesting({});
    return 0;
}
