// Answers to the plugin server's requests that concern a key shown on the pad,
// and the plugins' global settings.

#include "utilities/utilities.h"
#include "utilitiesmac/utilitiesmac.h"
#include "zractioncanvaslabel.h"
#include "zractioncanvaswidget.h"
#include "zrcanvasmodels.h"
#include "zrglobalsettingsstore.h"
#include "zrkeyalert.h"
#include "zrobsrenames.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrprofilemanager/zrprofilemanager.h"
#include "zrprofilemanager/zrprofilenames.h"
#include "zrwebsocketserver/zrwebsocketserver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {

// The plugin folder name (last element of its folder path) of the plugin that
// declares the action; empty when none does.
QString pluginFolderNameOfAction(const QString &actionUUID)
{
    // The full path is looked up but just its last element is kept, because m_globalSettings files
    // a plugin's entry under that name. onSetGlobalSettings derives its key the same way, so reads
    // and writes meet at one entry.
    const QString path = ZRPluginManager::instance()->findPluginPathByUUID(actionUUID);
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// The canonical path of an image file a plugin named, when it lies inside the
// plugin's own folder; empty otherwise (logged).
QString pluginImageInsideFolder(const QString &image, const QString &pluginFolder)
{
    // Links and ".." are resolved on both sides before the comparison, so the prefix test below
    // works on real locations. A folder that doesn't exist resolves to an empty string and ends
    // the check.
    const QString canonicalFolder = QFileInfo(pluginFolder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return QString();
    // A relative name counts from the plugin's folder: with the folder /p/clock, "icons/on.png"
    // becomes /p/clock/icons/on.png. An absolute name is kept as given and has to pass the same
    // test.
    const QString candidate =
        QDir::isAbsolutePath(image) ? image : canonicalFolder + QLatin1Char('/') + image;
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    // The slash after the folder belongs to the test: without it /p/clock2/a.png would pass for
    // the folder /p/clock. A name such as "../other/a.png" has been resolved by now and fails, and
    // a directory fails at isFile.
    if (canonical.isEmpty() || !canonical.startsWith(canonicalFolder + QLatin1Char('/')) ||
        !QFileInfo(canonical).isFile()) {
        qWarning().noquote() << "setImage: image outside the plugin's folder or missing:"
                             << image.left(300);
        return QString();
    }
    return canonical;
}

} // namespace

// Walks the keys displayed at this moment, so the context of a key on a page that isn't shown
// gives nullptr. Callers take that as a request with nothing to do.
ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotByContext(const QString &context) const
{
    // An empty context must not reach the comparison, where it would match a key whose own context
    // is still empty.
    if (context.isEmpty())
        return nullptr;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->haveAction() && slot->getContext() == context)
            return slot;
    }
    return nullptr;
}

// Matches the id of the key's property inspector instead of the key's own context; the inspector
// page registers and asks for global settings under this id.
ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotByInspector(const QString &uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->haveAction() && slot->getPropertyInspectorContext() == uuid)
            return slot;
    }
    return nullptr;
}

// For requests that can come from either side, a plugin or its inspector page: storing settings
// and global settings. The first shown key that matches by one of its two ids wins.
ZRActionCanvasLabel *ZRActionCanvasWidget::shownSlotByContextOrInspector(
    const QString &context) const
{
    if (context.isEmpty())
        return nullptr;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->haveAction() &&
            (slot->getContext() == context || slot->getPropertyInspectorContext() == context))
            return slot;
    }
    return nullptr;
}

// Shared last step of the requests that change a key's look. The picture is redrawn first, so that
// the device and the window get the new state; set title, image, state or alert before calling it.
void ZRActionCanvasWidget::sendSlotImage(ZRActionCanvasLabel *slot)
{
    slot->updateThisPixmap();
    const QString model = Utilities::getCurrentDevice();
    if (Utilities::isSoftwareSupportDevice(model)) {
        // A model with an animated display takes the key's picture only in KeystrokeDisplay mode
        // with m_keyPageShown set. Otherwise the picture is merely redrawn here and nothing goes
        // to the pad.
        if (!ZRCanvasModels::isAnimatedDisplayModel(model) ||
            (m_displayMode == KeystrokeDisplay && m_keyPageShown))
            slot->sendThisPixmap();
    }
    // Emitted also when nothing went to the device, so the window follows the change on every
    // model.
    emit slot->tryToUpdateChoosingLabelPixmap();
}

// Keys may be on the pad before their plugin connects. Once it registers, the action UUIDs are
// read from its manifest and passed to willAppear, which announces those keys to it.
void ZRActionCanvasWidget::onRegisterPlugin(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    const PluginCode code = ZRPluginManager::instance()->getPluginCode(uuid);
    if (code.path.isEmpty() || !QFileInfo(code.path).isDir())
        return;
    QFile file(QDir::toNativeSeparators(code.path + "/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Invalid JSON gives an empty object and so an empty list of actions; the method then ends
    // just as for a manifest without actions.
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray actions = manifest.value(QLatin1String("Actions")).toArray();
    if (actions.isEmpty())
        return;
    QStringList uuids;
    for (const QJsonValue &action : actions)
        uuids.append(action.toObject().value(QLatin1String("UUID")).toString());
    willAppear(uuids);
}

void ZRActionCanvasWidget::willAppear(const QStringList &uuids)
{
    ZRPluginManager *plugins = ZRPluginManager::instance();
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        // A key can stay on the pad after its plugin has been removed; it gets no events then,
        // even if its UUID is in the list.
        if (!slot->haveAction() || plugins->isPluginRemoved(slot->getActionUUID()) ||
            !uuids.contains(slot->getActionUUID()))
            continue;
        // The appear event goes first, so the title parameters reach a plugin that has already
        // heard of the key.
        slot->willAppear();
        slot->titleParametersDidChange();
    }
}

// Brings a newly connected inspector page up to date in three steps: the appear event, the key's
// current settings, then the monitored applications that are already running. The last two need a
// shown key that belongs to the page.
void ZRActionCanvasWidget::onRegisterPropertyInspector(const QString &uuid)
{
    if (uuid.isEmpty())
        return;
    // Looks the key up by itself and does nothing when none matches, so it can come before the
    // check below.
    propertyInspectorDidAppear(uuid);
    ZRActionCanvasLabel *slot = shownSlotByInspector(uuid);
    if (!slot)
        return;
    const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    // The first argument is the receiver, here the inspector page. An empty one addresses the
    // plugin, as in onGetSettings and onSetSettings.
    server->didReceiveSettings(uuid, slot->getActionUUID(), slot->getContext(), slot->getSettings(),
                               position.x(), position.y(), slot->getState(),
                               slot->isInMultiAction());
    const QStringList applications =
        ZRPluginManager::instance()->getApplicationToMonitorByActionUUID(slot->getActionUUID());
    // A program started before the page registered would otherwise go unnoticed by it. Programs
    // that aren't running cause no event.
    for (const QString &application : applications) {
        if (!application.isEmpty() && UtilitiesMac::applicationIsLaunched(application))
            server->applicationDidLaunch(uuid, application);
    }
}

void ZRActionCanvasWidget::propertyInspectorDidAppear(const QString &uuid)
{
    if (ZRActionCanvasLabel *slot = shownSlotByInspector(uuid))
        slot->propertyInspectorDidAppear();
}

void ZRActionCanvasWidget::onPropertyInspectorDidDisappear(const QString &uuid)
{
    propertyInspectorDidDisappear(uuid);
}

void ZRActionCanvasWidget::propertyInspectorDidDisappear(const QString &uuid)
{
    // The key may no longer be shown when its page closes, for instance after a change of profile;
    // the event is then dropped.
    if (ZRActionCanvasLabel *slot = shownSlotByInspector(uuid))
        slot->propertyInspectorDidDisappear();
}

// Gives the key a temporary title and, if asked, another state. A state of -1 changes the title
// alone.
void ZRActionCanvasWidget::onSetTitle(const QString &context, const QString &title, int target,
                                      int state)
{
    if (context.isEmpty())
        return;
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (!slot->haveAction() || slot->getContext() != context)
            continue;
        // With two states, 0 and 1 are valid; 2 or -1 leaves the state as it is while the new
        // title is still applied. A valid state counts as a change only if it differs from the
        // current one.
        const bool validState = state != -1 && state >= 0 && state < slot->getStates().size();
        const bool stateChanges = validState && state != slot->getState();
        // The same title changes nothing, unless it comes with a new state.
        if (slot->getTmpDisplayString() == title && !stateChanges)
            continue;
        slot->setTmpDisplayString(title);
        slot->setTarget(target);
        if (stateChanges)
            slot->setState(state);
        // One redraw covers title, target and state together, so no half-changed picture reaches
        // the pad.
        sendSlotImage(slot);
        return;
    }
}

// Takes three kinds of image: a data URI, shown once it has been prepared; a file of the plugin,
// copied and shown at once; and an empty string, which removes the temporary picture. Each
// successful path ends in showPluginImage.
void ZRActionCanvasWidget::onSetImage(const QString &context, const QString &image, int target,
                                      int state)
{
    ZRActionCanvasLabel *slot = shownSlotByContext(context);
    if (!slot)
        return;
    // The last setImage of a key wins, also over one still being decoded.
    const quint64 turn = ++m_setImageTurns[slot];
    if (Utilities::isImageDataURI(image)) {
        const QByteArray bytes = Utilities::getImageFromDataURIScheme(image);
        // The callback may run after the canvas or the key has been destroyed, so it holds guarded
        // pointers and tests both before use.
        const QPointer<ZRActionCanvasWidget> canvas(this);
        const QPointer<ZRActionCanvasLabel> key(slot);
        // The key keeps its former picture until the callback runs; target and state also wait
        // until then, so all three change together.
        ZRActionCanvasLabel::preparePluginPicture(bytes, [canvas, key, bytes, target, state, turn] {
            // Example: a data URI takes turn 5 and is still being prepared when a file arrives and
            // takes turn 6. The callback finds 6 instead of 5 and drops its picture, so the older
            // image can't cover the newer one.
            if (!canvas || !key || canvas->m_setImageTurns.value(key.data()) != turn)
                return;
            key->setTmpDisplayImageData(bytes);
            canvas->showPluginImage(key, target, state);
        });
        return;
    }
    if (!image.isEmpty()) {
        // A file of the plugin: copied into the profile's own images, so the
        // profile never points into (or deletes from) the plugin's folder.
        const QString source = pluginImageInsideFolder(
            image, ZRPluginManager::instance()->findPluginPathByUUID(slot->getActionUUID()));
        // A refused file leaves the key's picture alone. Its turn has been counted all the same,
        // so an earlier data URI still in preparation is dropped too.
        if (source.isEmpty())
            return;
        ZRProfileManager *profiles = ZRProfileManager::instance();
        const QString images =
            QDir(profiles->getCurrentZRProfilePath()).filePath(ZRProfileNames::imagesFolder());
        // Taken from the resolved path, so for a link the target's suffix counts. A file without
        // one gets "png" in its new name, while its bytes are copied unchanged.
        QString suffix = QFileInfo(source).suffix().toLower();
        if (suffix.isEmpty())
            suffix = QStringLiteral("png");
        const QString name = profiles->getCustomImagesName(suffix);
        // mkpath also succeeds when the folder exists already. QFile::copy never overwrites, so a
        // name that is already taken ends in the warning and the key stays unchanged.
        if (!QDir().mkpath(images) || !QFile::copy(source, QDir(images).filePath(name))) {
            qWarning().noquote() << "setImage: the image could not be copied into" << images;
            return;
        }
        // The new state image replaces a temporary one given earlier.
        slot->setTmpDisplayImageData(QByteArray());
        // Only the file name is stored, without the images folder it was copied into.
        slot->setImage(name);
    } else {
        // An empty image takes away the temporary picture and leaves the image set through
        // setImage untouched.
        slot->setTmpDisplayImageData(QByteArray());
    }
    showPluginImage(slot, target, state);
}

// Common end for prepared pictures and files. Target and state are set before the single redraw,
// which draws from them.
void ZRActionCanvasWidget::showPluginImage(ZRActionCanvasLabel *slot, int target, int state)
{
    slot->setTarget(target);
    // A state outside the action's list, or -1, is ignored; the new image is still drawn for the
    // state the key is in.
    if (state != -1 && state >= 0 && state < slot->getStates().size())
        slot->setState(state);
    sendSlotImage(slot);
}

void ZRActionCanvasWidget::onShowAlert(const QString &context)
{
    ZRActionCanvasLabel *slot = shownSlotByContext(context);
    if (!slot)
        return;
    // The alert for a moment, then the key's own picture again.
    slot->setAlertShown(true);
    sendSlotImage(slot);
    // Read after the alert has been switched on, so the number belongs to this alert and not to
    // the one before it.
    const int serial = slot->alertSerial();
    // The key is the timer's context object: if it is destroyed before the time is up, Qt drops
    // the call and the captured pointer is never used.
    QTimer::singleShot(ZRKeyAlert::kShownMs, slot, [this, slot, serial] {
        // When a newer alert has changed the serial, this older timer leaves the key alone and the
        // newer alert's own timer ends it. Without the test, a second alert would vanish as soon
        // as the first one's time was up.
        if (slot->alertSerial() != serial || !slot->isAlertShown())
            return;
        slot->setAlertShown(false);
        sendSlotImage(slot);
    });
}

// Works in two passes: the multi-action steps held by the shown keys, then the stored profiles of
// the current device.
void ZRActionCanvasWidget::onObsNamesRenamed(const QJsonArray &rules, const QString &oldName,
                                             const QString &newName)
{
    // The steps in memory first: a key stores its steps again as it holds them.
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (!slot->haveAction() || slot->getMultiActionData().isEmpty())
            continue;
        // rewriteAction expects an action object, so the bare list of steps is wrapped under
        // "Actions" and taken out again afterwards. It is stored back only if a name in it was
        // really changed.
        QJsonObject steps{{QStringLiteral("Actions"), slot->getMultiActionData()}};
        if (ZRObsRenames::rewriteAction(steps, rules, oldName, newName))
            slot->setMultiActionData(steps.value(QLatin1String("Actions")).toArray());
    }
    // Every profile of the pad, shown or not: a key naming the old name
    // would be refused by OBS when pressed.
    const int keys = ZRObsRenames::rewriteProfiles(
        ZRObsRenames::mainFoldersOfDevice(Utilities::getCurrentDevice()), rules, oldName, newName);
    // A rename that touches no stored key leaves no line in the log.
    if (keys > 0)
        qInfo().noquote() << QStringLiteral("OBS rename: %1 more keys of the pad's profiles now "
                                            "name \"%2\"")
                                 .arg(keys)
                                 .arg(newName);
}

void ZRActionCanvasWidget::onShowOk(const QString &context)
{
    std::ignore = shownSlotByContext(context);
}

// Answers the side that asked: a request with the inspector's id goes back to the inspector, one
// with the key's own context goes to the plugin by way of an empty target.
void ZRActionCanvasWidget::onGetSettings(const QString &context)
{
    if (context.isEmpty())
        return;
    ZRWebSocketServer *server = ZRWebSocketServer::instance();
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (!slot->haveAction())
            continue;
        QString target;
        // The inspector's id is tested first, so if both ids were equal the answer would go to the
        // inspector.
        if (slot->getPropertyInspectorContext() == context)
            target = context;
        else if (slot->getContext() != context)
            continue;
        const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
        server->didReceiveSettings(target, slot->getActionUUID(), slot->getContext(),
                                   slot->getSettings(), position.x(), position.y(),
                                   slot->getState(), slot->isInMultiAction());
        return;
    }
}

// Stores the settings and then tells the side that did not send them, so plugin and inspector hold
// the same values.
void ZRActionCanvasWidget::onSetSettings(QWebSocket *socket, const QString &context,
                                         const QJsonObject &payload)
{
    ZRActionCanvasLabel *slot = shownSlotByContextOrInspector(context);
    if (!slot)
        return;
    // Must come before the notification, which reads the settings back from the key.
    slot->setSettings(payload);
    const QString inspector = slot->getPropertyInspectorContext();
    const PluginCode inspectorCode = ZRPluginManager::instance()->getPluginCode(inspector);
    // Empty addresses the plugin. A key without an inspector has no other side to inform, so the
    // method returns with the settings merely stored.
    QString target;
    // The context can't tell who is asking, since either id is accepted; the socket can. If the
    // request came in on the inspector's own connection, the inspector is the sender.
    if (!inspector.isEmpty() && inspectorCode.socket && inspectorCode.socket == socket)
        target = QString(); // from the inspector: to the plugin
    else if (!inspector.isEmpty())
        target = inspector; // from the plugin: to the inspector
    else
        return;
    const QPoint position = ZRActionCanvasLabel::getCoordinatesByLocation(slot->getLocation());
    ZRWebSocketServer::instance()->didReceiveSettings(
        target, slot->getActionUUID(), slot->getContext(), slot->getSettings(), position.x(),
        position.y(), slot->getState(), slot->isInMultiAction());
}

// Sends no didReceiveSettings itself, unlike onSetSettings. The key is redrawn only when the new
// settings alter a title it draws.
void ZRActionCanvasWidget::onSetPrivatePluginActionSettings(const QString &context,
                                                            const QJsonObject &settings)
{
    ZRActionCanvasLabel *slot = shownSlotByContext(context);
    if (!slot)
        return;
    // Must be read before setSettings, or there would be nothing to compare the new titles with.
    const QStringList titles = slot->drawnTitles();
    slot->setSettings(settings);
    // A title taken from the choice (an OBS key's scene or input) shows at
    // once, in the window and on the pad, and follows a rename in OBS.
    if (slot->drawnTitles() != titles)
        sendSlotImage(slot);
}

void ZRActionCanvasWidget::onSetState(const QString &context, int state)
{
    ZRActionCanvasLabel *slot = shownSlotByContext(context);
    // Asking for the current state costs no redraw. An action without states refuses every number,
    // because the size is 0.
    if (!slot || slot->getState() == state || state < 0 || state >= slot->getStates().size())
        return;
    slot->setState(state);
    sendSlotImage(slot);
}

void ZRActionCanvasWidget::onSwitchToProfile(const QString &, const QString &, const QString &,
                                             const QString &)
{}

// The context here is the key's own, while onSendToPlugin below matches the inspector's id. In
// both, the key must also carry the action and have isOnClickStyles set, otherwise the message is
// dropped.
void ZRActionCanvasWidget::onSendToPropertyInspector(const QString &context, const QString &message,
                                                     const QString &action)
{
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->haveAction() && slot->isOnClickStyles() && slot->getActionUUID() == action &&
            slot->getContext() == context) {
            slot->sendToPropertyInspector(message);
            return;
        }
    }
}

void ZRActionCanvasWidget::onSendToPlugin(const QString &context, const QString &message,
                                          const QString &action, const QJsonObject &)
{
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->haveAction() && slot->isOnClickStyles() && slot->getActionUUID() == action &&
            slot->getPropertyInspectorContext() == context) {
            slot->sendToPlugin(message);
            return;
        }
    }
}

// The signal goes out for every shown key whose action isn't removed, whatever its kind, so
// receivers have to pick their actions by UUID.
void ZRActionCanvasWidget::privatePluginActionWillAppear()
{
    ZRPluginManager *plugins = ZRPluginManager::instance();
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (slot->haveAction() && !plugins->isPluginRemoved(slot->getActionUUID()))
            emit slot->sigWillAppearForPrivatePluginAction(slot->getActionUUID(),
                                                           slot->getContext(), slot->getSettings());
    }
}

// Walks the keys displayed now, so it has to run while the leaving keys are still the displayed
// ones.
void ZRActionCanvasWidget::willDisappear()
{
    ZRPluginManager *plugins = ZRPluginManager::instance();
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (!slot->haveAction() || plugins->isPluginRemoved(slot->getActionUUID()))
            continue;
        emit slot->sigWillDisappearForPrivatePluginAction(slot->getActionUUID(),
                                                          slot->getContext());
        slot->willDisappear();
    }
}

// ---- Global settings ----

void ZRActionCanvasWidget::onGetGlobalSettings(const QString &context)
{
    if (context.isEmpty())
        return;
    QString key;
    // An inspector is known only through its key, so the plugin is found from the key's action.
    // Any other context is looked up as a plugin's registration UUID. The answer goes back to the
    // same context either way.
    if (ZRActionCanvasLabel *slot = shownSlotByInspector(context))
        key = pluginFolderNameOfAction(slot->getActionUUID());
    else
        key = ZRPluginManager::instance()->getPluginCode(context).name;
    if (key.isEmpty())
        return;
    // The settings arrive through a callback, which may run after the canvas is gone.
    QPointer<ZRActionCanvasWidget> self(this);
    m_globalSettings->read(key, [self, context](const QJsonObject &settings) {
        if (self)
            ZRWebSocketServer::instance()->didReceiveGlobalSettings(context, settings);
    });
}

// Stores the payload under the plugin's folder name and passes it to the other side. The context
// may be one of a key's two ids or the plugin's registration UUID; the two parts below handle
// these in turn.
void ZRActionCanvasWidget::onSetGlobalSettings(QWebSocket *socket, const QString &context,
                                               const QJsonObject &payload)
{
    if (context.isEmpty())
        return;
    ZRPluginManager *plugins = ZRPluginManager::instance();
    ZRWebSocketServer *server = ZRWebSocketServer::instance();

    // A request about a shown slot: from its inspector page, or from its plugin.
    if (ZRActionCanvasLabel *slot = shownSlotByContextOrInspector(context)) {
        // The path is kept besides the key, because the running plugin is looked up by it further
        // down.
        const QString pluginPath = plugins->findPluginPathByUUID(slot->getActionUUID());
        const QString key = pluginPath.isEmpty() ? QString() : QFileInfo(pluginPath).fileName();
        if (!key.isEmpty()) {
            m_globalSettings->write(key, payload);
            const QString inspector = slot->getPropertyInspectorContext();
            const PluginCode inspectorCode = plugins->getPluginCode(inspector);
            // As in onSetSettings, the socket shows the sender: the inspector's payload goes to
            // the plugin, the plugin's goes to the inspector.
            if (!inspector.isEmpty() && inspectorCode.socket && inspectorCode.socket == socket) {
                const PluginCode running = plugins->getPluginCode(QString(), pluginPath);
                // No UUID means no registered plugin was found for this path; the payload is then
                // just stored.
                if (!running.uuid.isEmpty())
                    server->didReceiveGlobalSettings(running.uuid, payload);
            } else if (!inspector.isEmpty()) {
                server->didReceiveGlobalSettings(inspector, payload);
            }
        }
    }

    // A request from a plugin by its registration UUID: only its own entry.
    const PluginCode code = plugins->getPluginCode(context);
    // Requests about a shown key arrive here too, since the part above doesn't return. They end
    // here unless the context is also a plugin's registration.
    if (code.name.isEmpty() || code.isPropertyInspector)
        return;
    m_globalSettings->write(code.name, payload);
    // The inspector of the first shown key belonging to this plugin is told, then the search ends.
    for (ZRActionCanvasLabel *slot : getCurrentDisplayActionCanvasLabel()) {
        if (!slot->haveAction() || slot->getPropertyInspectorContext().isEmpty())
            continue;
        if (pluginFolderNameOfAction(slot->getActionUUID()) != code.name)
            continue;
        server->didReceiveGlobalSettings(slot->getPropertyInspectorContext(), payload);
        return;
    }
}
