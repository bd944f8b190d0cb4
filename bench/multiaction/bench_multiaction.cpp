// Timing of multi-action editing and hotkey recording as a user meets them,
// on the real profile store in a temporary data location, the real key canvas,
// inspector and multi-action editor (no pad), over the recording platform:
//
//  - move: a row of a 100-item multi-action dropped on another row until the
//    key's "Actions" and "manifest.json" on disk hold the new order and the
//    inspector shows the multi-action again;
//  - flushed: for comparison, the same manifest bytes alone written with
//    QSaveFile, which flushes the new file to the disk before the rename;
//  - record: the capture button clicked, left command, left shift and A
//    arriving through the keyboard hook, until the entry is stored and the
//    button shows the combination (four manifest writes); key: each of the
//    three keys alone, from its arrival to its entry stored and shown; combo:
//    the key that completes the combination, to its stored text (the wait a
//    user meets when recording).
//
// Every manifest write waits for the disk's rename handling; on a loaded
// machine compare with the "flushed" line of the same run.
//
//   bench_multiaction [rounds]      (default 200)

#include "formwidgets/listenhotkeyinputbutton.h"
#include "hookmac/hook.h"
#include "platform/platform.h"
#include "platform/recordingplatform.h"
#include "utilities/utilities.h"
#include "zractioncanvas/zractioncanvaslabel.h"
#include "zractioncanvas/zractioncanvaswidget.h"
#include "zrmultiaction/zrmultiactionconfigwidget.h"
#include "zrmultiaction/zrmultiactionlistwidget.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrpropertypanel/zrpropertypanelwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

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
    std::printf("%-8s rounds %4lld  median %8.3f ms  p95 %8.3f ms  max %8.3f ms  (%s)\n", name,
                qlonglong(ms.size()), median, p95, ms.last(), limit);
}

QStringList namesOf(const QJsonArray &items)
{
    QStringList names;
    for (const QJsonValue &value : items)
        names << value.toObject().value("Name").toString();
    return names;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vostrel");
    QCoreApplication::setApplicationName("Corvalinth");
    QLoggingCategory::setFilterRules("*.info=false\n*.warning=false");
    const int rounds = argc > 1 && QString(argv[1]).toInt() > 0 ? QString(argv[1]).toInt() : 200;

    RecordingPlatform platform;
    Platform::setInstance(&platform);
    const QString model = "Corvalinth[K15V2]";
    Utilities::saveCurrentDevice(model);
    Utilities::initDeviceUUID();
    const QString builtIn = home.path() + "/builtin";
    QJsonArray actions;
    for (const char *member : {"system.hotkey", "system.open", "multiactions.routine"})
        actions.append(
            QJsonObject{{"UUID", QString("com.vostrel.corvalinth.") + member}, {"Name", member}});
    writeFile(builtIn + "/com.vostrel.corvalinth.system.hotkey.sdPlugin/manifest.json",
              QJsonDocument(QJsonObject{{"Actions", actions}, {"PrivateAPI", true}}).toJson());
    ZRPluginManager::setPrivatePluginsRootForTesting(builtIn);
    std::ignore = ZRPluginManager::instance()->getPrivatePluginsData();
    ZRProfileManager *profiles = ZRProfileManager::instance();
    const ProfileData profile = profiles->createProfile(model);
    profiles->setCurrentProfile(profile.FolderName, profile.FolderPath);
    Utilities::saveDeviceConfig(model, profile.FolderName, profile.FolderPath);

    ZRActionCanvasWidget canvas;
    canvas.showWithoutModeWidget();
    ZRPropertyInspectorWidget inspector;
    ZRMultiActionConfigWidget editor;
    QObject::connect(&editor, &ZRMultiActionConfigWidget::sigMultiActionCurrentItemChanged,
                     &inspector, &ZRPropertyInspectorWidget::onMultiActionCurrentItemChanged);
    for (ZRActionCanvasLabel *slot : canvas.getAllActionCanvasLabel())
        QObject::connect(slot, &ZRActionCanvasLabel::sigShowActionPropertyInspectorWidget,
                         &inspector, &ZRPropertyInspectorWidget::showActionPropertyInspectorWidget);
    const auto slotOfKey = [&canvas](int key) -> ZRActionCanvasLabel * {
        for (ZRActionCanvasLabel *slot : canvas.getCurrentDisplayActionCanvasLabel())
            if (slot->getLocation() == key)
                return slot;
        return nullptr;
    };
    inspector.resize(600, 288);
    inspector.show();
    editor.resize(700, 630);
    editor.show();

    // ---- move ----
    ZRActionCanvasLabel *multi = slotOfKey(1);
    ActionData data;
    data.UUID = "com.vostrel.corvalinth.multiactions.routine";
    data.ActionID = "bench-multi";
    data.States = QJsonArray{QJsonObject{{"Title", "M"}}};
    for (int i = 0; i < 100; ++i)
        data.Actions.append(
            QJsonObject{{"ActionID", QString("item-%1").arg(i)},
                        {"Name", QString::number(i)},
                        {"Settings", QJsonObject{{"path", QString("/tmp/file-%1").arg(i)}}},
                        {"State", 0},
                        {"States", QJsonArray{QJsonObject{{"Title", QString::number(i)}}}},
                        {"UUID", "com.vostrel.corvalinth.system.open"}});
    multi->setActionData(data);
    emit multi->sigShowActionPropertyInspectorWidget(multi);
    inspector.onShowMultiActionConfigWidget();
    editor.setMultiActionPointer(multi);
    QCoreApplication::processEvents();

    ZRMultiActionListWidget *list = editor.listWidget();
    const QString manifest = profiles->getCurrentZRProfilePath() + "/manifest.json";
    const QString coordinates = ActionData::coordinatesText(multi->getColumn(), multi->getRow());
    QList<double> moves;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        // Alternately a near and a far row, onto the upper half of a row in
        // view (the list scrolled so that both are shown).
        const int source = (i * 37) % 100;
        const int target = (source + 1 + (i % 2 ? 2 : 5)) % 100;
        list->scrollToItem(list->item(target));
        const QPoint point(20, list->visualItemRect(list->item(target)).top() + 5);
        timer.start();
        list->moveRowByDrop(source, point);
        moves << timer.nsecsElapsed() / 1e6;
        if (i % 20 == 0) {
            QFile file(manifest);
            file.open(QIODevice::ReadOnly);
            const QJsonArray stored = QJsonDocument::fromJson(file.readAll())
                                          .object()
                                          .value("Actions")
                                          .toObject()
                                          .value(coordinates)
                                          .toObject()
                                          .value("Actions")
                                          .toArray();
            QStringList rows;
            for (int r = 0; r < list->count(); ++r)
                rows << list->item(r)
                            ->data(ZRMultiActionListWidget::TitleRole)
                            .toString()
                            .section(QStringLiteral("："), -1);
            if (namesOf(stored) != rows || stored.size() != 100) {
                std::fprintf(stderr, "the manifest does not hold the row order\n");
                return 1;
            }
        }
        QCoreApplication::processEvents();
    }
    report("move", moves, "row moved in 100 items, manifest written; target 5 ms per move");

    // The reference: the same manifest bytes written with a flush of the new
    // file before it replaces the old one (what every write cost before), in
    // a folder of the same file system.
    {
        QFile file(manifest);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const QString reference = home.path() + "/reference-manifest.json";
        QList<double> writes;
        for (int i = 0; i < rounds; ++i) {
            timer.start();
            QSaveFile out(reference);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
                !out.commit()) {
                std::fprintf(stderr, "the reference write failed\n");
                return 1;
            }
            writes << timer.nsecsElapsed() / 1e6;
        }
        report("flushed", writes, "reference: the manifest alone, flushed before the rename");
    }
    inspector.onHideMultiActionConfigWidget();

    // ---- record ----
    ZRActionCanvasLabel *hotkey = slotOfKey(2);
    ActionData hotkeyData;
    hotkeyData.UUID = "com.vostrel.corvalinth.system.hotkey";
    hotkeyData.ActionID = "bench-hotkey";
    hotkeyData.States = QJsonArray{QJsonObject{{"Title", ""}}};
    hotkey->setActionData(hotkeyData);
    emit hotkey->sigShowActionPropertyInspectorWidget(hotkey);
    auto *capture = inspector.findChild<ListenHotKeyInputButton *>("hotkeyInputButton");
    using Event = Platform::HookListener::KeyEvent;
    QList<double> records;
    QList<double> keys;
    QList<double> completing;
    QElapsedTimer keyTimer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        capture->click();
        for (const auto &[type, code] : {std::pair<Event, quint16>{Event::FlagsChanged, 55},
                                         {Event::FlagsChanged, 56},
                                         {Event::KeyDown, 0}}) {
            keyTimer.start();
            platform.injectKeyEvent(type, code);
            QCoreApplication::processEvents();
            keys << keyTimer.nsecsElapsed() / 1e6;
            if (type == Event::KeyDown)
                completing << keys.last();
        }
        records << timer.nsecsElapsed() / 1e6;
        const QJsonObject entry = hotkey->getSettings().value("Hotkeys").toArray().at(0).toObject();
        if (Hook::instance()->isKeyboardHookEnabled() || !entry.value("KeyCmd").toBool() ||
            !entry.value("KeyShift").toBool() || entry.value("VKeyCode").toInt() != 0 ||
            !capture->toolTip().startsWith(QStringLiteral("L⌘ L⇧"))) {
            std::fprintf(stderr, "the combination was not recorded\n");
            return 1;
        }
    }
    report("record", records,
           "capture button clicked, then three keys, each stored and shown (four entries written)");
    report("key", keys, "one key of the combination to its entry stored and shown");
    report("combo", completing,
           "the key completing the combination to its stored text and shown; target 5 ms");
    return 0;
}
