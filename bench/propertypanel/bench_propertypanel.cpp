// Timing of the property inspector as a user meets it, on the real profile
// store in a temporary data location and the real key canvas (no pad):
//
//  - select: a key is selected (the canvas's selection signal) until its
//    native form is filled and shown; two keys with different forms alternate;
//  - edit: one check box of the text form is clicked until the action is
//    written to "manifest.json" on disk, with its thread CPU time, and as the
//    reference the same bytes written by QSaveFile alone in between (the
//    floor of an atomic write on this disk);
//  - page (with --page, under a display): a plugin action's key is selected
//    until its inspector page has registered with the real plugin server, the
//    web engine warm (one page shown before).
//
//   bench_propertypanel [--page] [rounds]      (default 300 rounds; 20 for the page)
//
// The page needs a display, a D-Bus session and (as root) the web engine's
// sandbox off; HOME is a throw-away folder so that nothing the session starts
// writes into the real one:
//   env HOME=$(mktemp -d) QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1600x1000x24"
//       dbus-run-session -- bench_propertypanel --page

#include "platform/platform.h"
#include "platform/recordingplatform.h"
#include "utilities/utilities.h"
#include "webengineview/webenginestart.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void report(const char *name, QList<double> ms, const char *limit)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms.at(ms.size() / 2);
    const double p95 = ms.at(qMin(ms.size() - 1, int(ms.size() * 0.95)));
    std::printf("%-9s rounds %4lld  median %8.3f ms  p95 %8.3f ms  max %8.3f ms  (%s)\n", name,
                qlonglong(ms.size()), median, p95, ms.last(), limit);
}

// CPU time of the calling thread: what the work costs whatever the load.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    // As the application does: the web engine loads with the first view, and
    // finds the shared OpenGL context it needs.
    WebEngineStart::deferGraphics();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vostrel");
    QCoreApplication::setApplicationName("Corvalinth");
    QLoggingCategory::setFilterRules("*.info=false\n*.warning=false");

    bool page = false;
    int rounds = 0;
    for (int i = 1; i < argc; ++i) {
        if (QString(argv[i]) == "--page")
            page = true;
        else
            rounds = QString(argv[i]).toInt();
    }
    if (rounds <= 0)
        rounds = 300;
    const int pageRounds = 20;

    RecordingPlatform platform;
    Platform::setInstance(&platform);
    const QString model = "Corvalinth[K15V2]";
    Utilities::saveCurrentDevice(model);
    Utilities::initDeviceUUID();

    // The built-in actions used and one user plugin with an inspector page.
    const QString builtIn = home.path() + "/builtin";
    QJsonArray actions;
    for (const char *member : {"system.text", "system.website", "page.next"})
        actions.append(
            QJsonObject{{"UUID", QString("com.vostrel.corvalinth.") + member}, {"Name", member}});
    writeFile(builtIn + "/com.vostrel.corvalinth.system.hotkey.sdPlugin/manifest.json",
              QJsonDocument(QJsonObject{{"Actions", actions}, {"PrivateAPI", true}}).toJson());
    ZRPluginManager::setPrivatePluginsRootForTesting(builtIn);
    ZRPluginManager *plugins = ZRPluginManager::instance();
    std::ignore = plugins->getPrivatePluginsData();

    ZRProfileManager *profiles = ZRProfileManager::instance();
    const ProfileData profile = profiles->createProfile(model);
    profiles->setCurrentProfile(profile.FolderName, profile.FolderPath);
    Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);

    ZRActionCanvasWidget canvas;
    canvas.showWithoutModeWidget();
    ZRPropertyInspectorWidget inspector;
    for (ZRActionCanvasLabel *slot : canvas.getAllActionCanvasLabel())
        QObject::connect(slot, &ZRActionCanvasLabel::sigShowActionPropertyInspectorWidget,
                         &inspector, &ZRPropertyInspectorWidget::showActionPropertyInspectorWidget);
    const auto slotOfKey = [&canvas](int key) -> ZRActionCanvasLabel * {
        for (ZRActionCanvasLabel *slot : canvas.getCurrentDisplayActionCanvasLabel())
            if (slot->getLocation() == key)
                return slot;
        return nullptr;
    };
    const auto bind = [](ZRActionCanvasLabel *slot, const QString &uuid, const QString &id) {
        ActionData data;
        data.UUID = uuid;
        data.ActionID = id;
        data.States = QJsonArray{QJsonObject{{"Title", "T"}, {"Image", ""}}};
        slot->setActionData(data);
    };
    ZRActionCanvasLabel *text = slotOfKey(1);
    ZRActionCanvasLabel *website = slotOfKey(2);
    bind(text, "com.vostrel.corvalinth.system.text", "bench-text");
    bind(website, "com.vostrel.corvalinth.system.website", "bench-web");
    inspector.resize(600, 288);
    inspector.show();
    QCoreApplication::processEvents();

    {
        QList<double> select;
        QElapsedTimer timer;
        for (int i = 0; i < rounds; ++i) {
            ZRActionCanvasLabel *slot = (i % 2) ? website : text;
            timer.start();
            emit slot->sigShowActionPropertyInspectorWidget(slot);
            select << timer.nsecsElapsed() / 1e6;
            QCoreApplication::processEvents();
        }
        report("select", select, "native form shown; target 16 ms");

        emit text->sigShowActionPropertyInspectorWidget(text);
        auto *enter = inspector.findChild<QCheckBox *>("textEnterCheckBox");
        const QString manifest = profiles->getCurrentZRProfilePath() + "/manifest.json";
        // The reference: the same bytes written atomically (QSaveFile) beside
        // the manifest, in the rounds between the edits, so that both meet the
        // same disk and the same load. What the edit costs above it is ours.
        const QString referencePath = profiles->getCurrentZRProfilePath() + "/reference.json";
        QList<double> edit, editCpu, reference, referenceCpu;
        for (int i = 0; i < rounds; ++i) {
            const double cpuBefore = threadCpuMs();
            timer.start();
            enter->click();
            edit << timer.nsecsElapsed() / 1e6;
            editCpu << threadCpuMs() - cpuBefore;
            // What the click wrote is on disk.
            QFile file(manifest);
            file.open(QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            const bool stored =
                QJsonDocument::fromJson(bytes)
                    .object()
                    .value("Actions")
                    .toObject()
                    .value(ActionData::coordinatesText(text->getColumn(), text->getRow()))
                    .toObject()
                    .value("Settings")
                    .toObject()
                    .value("isSendingEnter")
                    .toBool();
            if (stored != enter->isChecked()) {
                std::fprintf(stderr, "the manifest does not hold the edit\n");
                return 1;
            }
            const double referenceCpuBefore = threadCpuMs();
            timer.start();
            QSaveFile copy(referencePath);
            if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() ||
                !copy.commit()) {
                std::fprintf(stderr, "the reference was not written\n");
                return 1;
            }
            reference << timer.nsecsElapsed() / 1e6;
            referenceCpu << threadCpuMs() - referenceCpuBefore;
        }
        report("edit", edit, "check box to manifest written; target 5 ms");
        report("edit cpu", editCpu, "thread CPU time of the same edits");
        report("ref", reference, "the same bytes through QSaveFile alone");
        report("ref cpu", referenceCpu, "thread CPU time of the reference");
        if (!page)
            return 0;
    }

    // The page: a plugin of the user's, the plugin server listening.
    const QString folder =
        QDir(home.path())
            .absoluteFilePath(".local/share/Vostrel/Corvalinth/plugins/com.bench.page.sdPlugin");
    writeFile(
        folder + "/manifest.json",
        QJsonDocument(
            QJsonObject{{"Name", "bench"},
                        {"CodePath", "plugin"},
                        {"Actions", QJsonArray{QJsonObject{{"UUID", "com.bench.page.action"},
                                                           {"Name", "Page"},
                                                           {"PropertyInspectorPath", "pi.html"}}}}})
            .toJson());
    writeFile(folder + "/pi.html",
              "<html><head><script>function connectCorvalinthSocket(port, uuid, event) {"
              "var s = new WebSocket('ws://127.0.0.1:' + port);"
              "s.onopen = function () { s.send(JSON.stringify({event: event, uuid: uuid})); };"
              "}</script></head><body>page</body></html>");
    if (plugins->addThirdPartyPlugin(folder).first.isEmpty()) {
        std::fprintf(stderr, "the page plugin was not catalogued\n");
        return 1;
    }
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    if (!waitFor([server] { return server->isListening(); }, 20000))
        return 1;
    QString lastRegistered;
    QObject::connect(server, &ZRWebSocketServer::sigRegisterPropertyInspector,
                     [&lastRegistered](const QString &uuid) { lastRegistered = uuid; });
    ZRActionCanvasLabel *pageKey = slotOfKey(3);
    bind(pageKey, "com.bench.page.action", "bench-page");

    const auto showPage = [&]() -> double {
        emit text->sigShowActionPropertyInspectorWidget(text);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        emit pageKey->sigShowActionPropertyInspectorWidget(pageKey);
        if (!waitFor(
                [&] {
                    return !inspector.propertyInspectorRegistration().isEmpty() &&
                           lastRegistered == inspector.propertyInspectorRegistration();
                },
                30000))
            return -1;
        return timer.nsecsElapsed() / 1e6;
    };
    const double cold = showPage();
    if (cold < 0) {
        std::fprintf(stderr, "the page did not register\n");
        return 1;
    }
    std::printf("page      first (engine cold) %8.1f ms\n", cold);
    QList<double> warm;
    for (int i = 0; i < pageRounds; ++i) {
        const double ms = showPage();
        if (ms < 0) {
            std::fprintf(stderr, "the page did not register\n");
            return 1;
        }
        warm << ms;
    }
    report("page", warm, "selection to registered, engine warm; target 500 ms");
    inspector.releasePropertyInspectorWebView();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
