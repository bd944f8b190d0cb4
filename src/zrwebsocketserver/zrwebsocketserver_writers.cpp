// The events the application sends to plugins and property-inspector pages.

#include "utilities/utilities.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver.h"
#include "zrwebsocketserver_p.h"

#include <QDir>
#include <QJsonDocument>
#include <QThread>
#include <QWebSocket>

namespace {

// Column and row go in as given, without a range check: column 2, row 1 becomes
// {"column":2,"row":1}.
QJsonObject writerCoordinates(int column, int row)
{
    return QJsonObject{{QStringLiteral("column"), column}, {QStringLiteral("row"), row}};
}

// The members every key event starts with.
QJsonObject keyEventHead(const char *event, const QString &action, const QString &context)
{
    // The device is looked up when the message is built, so a key event carries the UUID of the
    // device that is current at that moment, not one tied to the context.
    return QJsonObject{{QStringLiteral("action"), action},
                       {QStringLiteral("event"), QLatin1String(event)},
                       {QStringLiteral("context"), context},
                       {QStringLiteral("device"), ZRWebSocketServerPrivate::currentDeviceUUID()}};
}

// keyDown and keyUp: the same payload under two event names.
QJsonObject keyPressMessage(const char *event, const QString &action, const QString &context,
                            const QString &controller, const QJsonObject &settings, int column,
                            int row, int state, bool isInMultiAction)
{
    // The plugin's own description of the action is consulted on each press and release. A member
    // that is absent comes back as an undefined value, which the type test below tells apart from
    // a real false.
    const QJsonValue supported =
        ZRPluginManager::instance()->findActionDataFromPluginByUUID(action).value(
            QLatin1String("SupportedInMultiActions"));
    // Just an explicit JSON false gives 1. With the member true, absent, or of another type such
    // as the string "false", isBool() or the negation fails and the result is 0.
    const int userDesiredState = (supported.isBool() && !supported.toBool()) ? 1 : 0;
    // The head brings action, event, context and device; the payload is added as a fifth member
    // beside them, not merged into them.
    QJsonObject message = keyEventHead(event, action, context);
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("controller"), controller},
                               {QStringLiteral("settings"), settings},
                               {QStringLiteral("coordinates"), writerCoordinates(column, row)},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("userDesiredState"), userDesiredState},
                               {QStringLiteral("isInMultiAction"), isInMultiAction}});
    return message;
}

// dialDown and dialUp: the same payload under two event names.
QJsonObject dialPressMessage(const char *event, const QString &action, const QString &context,
                             const QString &controller, const QJsonObject &settings, int column,
                             int row)
{
    // A dial has no state, so unlike a key press the payload carries neither state,
    // userDesiredState nor isInMultiAction.
    QJsonObject message = keyEventHead(event, action, context);
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("controller"), controller},
                               {QStringLiteral("settings"), settings},
                               {QStringLiteral("coordinates"), writerCoordinates(column, row)}});
    return message;
}

QString fontStyleOf(bool italic, bool bold)
{
    // The combined case has to come first: with both flags set, either single test below would
    // match and lose the other style.
    if (bold && italic)
        return QStringLiteral("Bold Italic");
    if (italic)
        return QStringLiteral("Italic");
    if (bold)
        return QStringLiteral("Bold");
    return QStringLiteral("Regular");
}

// The object of a forwarded message, "context" replaced; a text that is no
// JSON object gives an object with "context" alone.
QJsonObject forwardedMessage(const QString &message, const QString &context)
{
    // Text that does not parse gives a null document, and object() on that or on an array is an
    // empty object. So "[1,2]" with context "k" is forwarded as {"context":"k"}; the call itself
    // never fails.
    QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    // insert() overwrites an existing member, so whatever context the sender wrote into its text
    // gives way to the one the caller passed.
    object.insert(QStringLiteral("context"), context);
    return object;
}

} // namespace

// ---- Helpers (send mutex held) ----

QString ZRWebSocketServerPrivate::currentDeviceUUID()
{
    // Static and without use of the server's guarded state, so it may be called with or without
    // the send mutex; sendGlobalEvent does the latter.
    return Utilities::getDeviceUUID(Utilities::getCurrentDevice());
}

QJsonObject ZRWebSocketServerPrivate::currentDeviceInfo()
{
    return Utilities::getDeviceInfo(Utilities::getCurrentDevice());
}

bool ZRWebSocketServerPrivate::canSendTo(const PluginCode &entry) const
{
    // The null test guards entries that have no connection. The other two tests compare pointers
    // without dereferencing them, so they also work for a socket that has closed while its entry
    // still points to it.
    return entry.socket && !closedSockets.contains(entry.socket) &&
           !droppedSockets.contains(entry.socket);
}

void ZRWebSocketServerPrivate::sendTo(const PluginCode &entry, const QJsonObject &message,
                                      Delivery delivery) const
{
    // Tested before serialising, so a peer that cannot be reached costs no JSON work. It is also
    // what lets sendText use the socket without a null check.
    if (!canSendTo(entry))
        return;
    sendText(entry, QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)),
             delivery);
}

// The caller must have passed canSendTo for this entry first, since the socket is dereferenced
// unchecked. The size test uses the character count as a lower bound: with 33,554,000 bytes
// waiting, a text of 432 characters still fits the limit of 33,554,432, while one of 433 drops the
// peer. Text outside ASCII takes more bytes than counted, so the queue can end somewhat above the
// limit.
void ZRWebSocketServerPrivate::sendText(const PluginCode &entry, const QString &text,
                                        Delivery delivery) const
{
    QWebSocket *socket = entry.socket;
    // UTF-8 takes at least one byte per character.
    if (socket->bytesToWrite() + text.size() <= MaxQueuedBytes) {
        // This only puts the frame in the socket's queue; a peer's frames keep the order in which
        // the writers ran, because they hold the send mutex while they queue.
        socket->sendTextMessage(text);
        // A socket's writes wait for its thread's event loop; a key event is
        // written now (by the thread the socket lives in only).
        if (delivery == Delivery::AtOnce && QThread::currentThread() == socket->thread())
            socket->flush();
        return;
    }
    // The text that did not fit is discarded along with the connection, and the caller gets no
    // sign of it.
    dropLaggingPeer(entry);
}

// Marks the socket at once and posts the abort for later. The socket is the context object of the
// posted call, so Qt discards the call if the socket is destroyed first. The method is const
// because writers that are const reach it; the set and the throttle it changes are mutable.
void ZRWebSocketServerPrivate::dropLaggingPeer(const PluginCode &entry) const
{
    QWebSocket *socket = entry.socket;
    // A socket already marked has its abort posted, so a second call must not post another or log
    // again.
    if (!socket || droppedSockets.contains(socket))
        return;
    // Marked before the abort is posted, so canSendTo refuses the socket from here on, even for
    // the rest of the writer now running.
    droppedSockets.insert(socket);
    // The throttle limits the log line alone; the connection is dropped whether or not the line is
    // written.
    if (backlogWarnings.allow())
        qWarning().noquote() << QStringLiteral("Plugin %1 %2 does not read what it is sent (%3 "
                                               "bytes wait); its connection is dropped")
                                    .arg(entry.uuid, entry.name)
                                    .arg(socket->bytesToWrite());
    // Aborted outside the writer: the disconnection handler takes the send mutex.
    QMetaObject::invokeMethod(
        socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
}

// Resolves the action to its plugin's folder, and the folder to the table entry whose socket gets
// the message. Having the message already built is the caller's task, as is holding the send
// mutex.
void ZRWebSocketServerPrivate::sendByAction(const QString &action, const QString &context,
                                            const QJsonObject &message, Delivery delivery)
{
    ZRPluginManager *manager = ZRPluginManager::instance();
    // The folder may come with or without a trailing separator: cleanPath removes one and a single
    // slash is appended, so "a/b" and "a/b/" both search as "a/b/".
    const QString folder = manager->findPluginPathByUUID(action);
    // An action that belongs to no known plugin is ignored, and its context is not recorded
    // either.
    if (folder.isEmpty())
        return;
    // Recorded before the entry is looked up, so the context is known even while the plugin has no
    // connection. A context seen again under another action takes the new action. An empty
    // context, as sendToPlugin passes, leaves the table alone.
    if (!context.isEmpty())
        keyContexts.insert(context, action);
    // The separator keeps a sibling folder with a longer name out.
    const PluginCode entry =
        manager->getPluginCode(QString(), QDir::cleanPath(folder) + QLatin1Char('/'));
    // Property-inspector pages are not addressed by action; they get their messages by
    // registration UUID or through sendToAll.
    if (entry.isPropertyInspector)
        return;
    sendTo(entry, message, delivery);
}

void ZRWebSocketServerPrivate::sendByRegistration(const QString &uuid,
                                                  const QJsonObject &message) const
{
    // getPluginCode is also called with an empty UUID to search by folder, so an empty one must
    // stop here and not reach that lookup.
    if (uuid.isEmpty())
        return;
    // There is no inspector test here, so the UUID may name a plugin or a page. The key contexts
    // stay untouched as well.
    sendTo(ZRPluginManager::instance()->getPluginCode(uuid), message);
}

void ZRWebSocketServerPrivate::sendToAll(const QJsonObject &message, bool includeInspectors) const
{
    // A local copy of the table, so the loop does not depend on the manager's own table staying
    // unchanged. Being a hash, it gives the receivers no particular order.
    const QHash<QString, PluginCode> table = ZRPluginManager::instance()->getAllPluginCode();
    // Serialised once: every receiver gets the same text.
    QString text;
    for (const PluginCode &entry : table) {
        // Checked anew for each entry, so a socket dropped earlier in this same loop is skipped if
        // another entry holds it too.
        if ((!includeInspectors && entry.isPropertyInspector) || !canSendTo(entry))
            continue;
        // Empty means not serialised yet: a JSON object yields at least "{}", so the text can't be
        // empty afterwards. With no receiver, nothing is serialised.
        if (text.isEmpty())
            text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
        sendText(entry, text);
    }
}

// Addresses a plugin by its folder when the caller already knows the path. The path is used as
// given, without the cleaning and the closing slash sendByAction applies, and an inspector entry
// is not filtered out.
void ZRWebSocketServer::sendToPluginFolder(const QString &pluginPath, const QJsonObject &message)
{
    if (pluginPath.isEmpty())
        return;
    QMutexLocker locker(&d->sendMutex);
    const PluginCode entry = ZRPluginManager::instance()->getPluginCode(QString(), pluginPath);
    // Unlike sendByAction, which records the context first, this leaves before the context is
    // noted when the plugin can't be reached.
    if (!d->canSendTo(entry))
        return;
    // Context and action are read from the message itself; a member that is absent or no string
    // gives an empty string. The call runs with the send mutex held.
    noteKeyContext(message.value(QLatin1String("context")).toString(),
                   message.value(QLatin1String("action")).toString());
    d->sendTo(entry, message);
}

// ---- Key and knob events (by action) ----

void ZRWebSocketServer::keyDown(const QString &action, const QString &context,
                                const QString &controller, const QJsonObject &settings, int column,
                                int row, int state, bool isInMultiAction)
{
    // Taken before the message is built and held until it is queued. QMutex is not recursive by
    // default, so nothing called from a writer may call another writer on the same thread; the
    // private helpers therefore leave the locking to their callers.
    QMutexLocker locker(&d->sendMutex);
    d->sendByAction(action, context,
                    keyPressMessage("keyDown", action, context, controller, settings, column, row,
                                    state, isInMultiAction),
                    ZRWebSocketServerPrivate::Delivery::AtOnce);
}

void ZRWebSocketServer::keyUp(const QString &action, const QString &context,
                              const QString &controller, const QJsonObject &settings, int column,
                              int row, int state, bool isInMultiAction)
{
    QMutexLocker locker(&d->sendMutex);
    // Sent at once like keyDown. Were one of the pair merely queued, a release could linger in the
    // socket after its press had gone out.
    d->sendByAction(action, context,
                    keyPressMessage("keyUp", action, context, controller, settings, column, row,
                                    state, isInMultiAction),
                    ZRWebSocketServerPrivate::Delivery::AtOnce);
}

void ZRWebSocketServer::willAppear(const QString &action, const QString &context,
                                   const QJsonObject &settings, int column, int row, int state,
                                   bool isInMultiAction)
{
    QMutexLocker locker(&d->sendMutex);
    // Compared with a key press, the payload has no controller and no userDesiredState.
    QJsonObject message = keyEventHead("willAppear", action, context);
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("settings"), settings},
                               {QStringLiteral("coordinates"), writerCoordinates(column, row)},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("isInMultiAction"), isInMultiAction}});
    // Queued delivery is the default here: no press is waiting on it. Sending also records which
    // action the context belongs to.
    d->sendByAction(action, context, message);
}

void ZRWebSocketServer::willDisappear(const QString &action, const QString &context,
                                      const QJsonObject &settings, int column, int row, int state,
                                      bool isInMultiAction)
{
    QMutexLocker locker(&d->sendMutex);
    QJsonObject message = keyEventHead("willDisappear", action, context);
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("settings"), settings},
                               {QStringLiteral("coordinates"), writerCoordinates(column, row)},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("isInMultiAction"), isInMultiAction}});
    // The context is not forgotten when its key disappears: this call records it again, like the
    // other events sent by action.
    d->sendByAction(action, context, message);
}

void ZRWebSocketServer::titleParametersDidChange(const QString &action, const QString &context,
                                                 const QJsonObject &settings, int column, int row,
                                                 int state, const QString &title,
                                                 const QString &fontFamily, int fontSize,
                                                 bool italic, bool bold, bool underline,
                                                 bool showTitle, const QString &titleAlignment,
                                                 const QString &titleColor)
{
    QMutexLocker locker(&d->sendMutex);
    // Italic and bold are folded into one style name, while underline stays a flag of its own:
    // italic and underline without bold give fontStyle "Italic" and fontUnderline true.
    const QJsonObject titleParameters{{QStringLiteral("fontFamily"), fontFamily},
                                      {QStringLiteral("fontSize"), fontSize},
                                      {QStringLiteral("fontStyle"), fontStyleOf(italic, bold)},
                                      {QStringLiteral("fontUnderline"), underline},
                                      {QStringLiteral("showTitle"), showTitle},
                                      {QStringLiteral("titleAlignment"), titleAlignment},
                                      {QStringLiteral("titleColor"), titleColor}};
    QJsonObject message = keyEventHead("titleParametersDidChange", action, context);
    // The title text sits directly in the payload, beside titleParameters, which holds just its
    // appearance and visibility.
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("coordinates"), writerCoordinates(column, row)},
                               {QStringLiteral("settings"), settings},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("titleParameters"), titleParameters}});
    d->sendByAction(action, context, message);
}

void ZRWebSocketServer::dialDown(const QString &action, const QString &context,
                                 const QString &controller, const QJsonObject &settings, int column,
                                 int row)
{
    QMutexLocker locker(&d->sendMutex);
    // Delivered at once for the same reason as keyDown; the coordinates are those of the dial as
    // the caller gives them.
    d->sendByAction(
        action, context,
        dialPressMessage("dialDown", action, context, controller, settings, column, row),
        ZRWebSocketServerPrivate::Delivery::AtOnce);
}

void ZRWebSocketServer::dialUp(const QString &action, const QString &context,
                               const QString &controller, const QJsonObject &settings, int column,
                               int row)
{
    QMutexLocker locker(&d->sendMutex);
    // Shares its payload builder with dialDown, so a change to the members affects both events.
    d->sendByAction(action, context,
                    dialPressMessage("dialUp", action, context, controller, settings, column, row),
                    ZRWebSocketServerPrivate::Delivery::AtOnce);
}

void ZRWebSocketServer::dialRotate(const QString &action, const QString &context,
                                   const QJsonObject &settings, int column, int row, int ticks,
                                   bool pressed)
{
    QMutexLocker locker(&d->sendMutex);
    // Ticks are passed on unchanged, sign included: -3 with the dial held down gives "ticks":-3
    // and "pressed":true. Successive rotations are not merged; each call sends its own message.
    QJsonObject message = keyEventHead("dialRotate", action, context);
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("settings"), settings},
                               {QStringLiteral("coordinates"), writerCoordinates(column, row)},
                               {QStringLiteral("ticks"), ticks},
                               {QStringLiteral("pressed"), pressed}});
    d->sendByAction(action, context, message, ZRWebSocketServerPrivate::Delivery::AtOnce);
}

void ZRWebSocketServer::propertyInspectorDidAppear(const QString &action, const QString &context)
{
    QMutexLocker locker(&d->sendMutex);
    // The plugin is told, not the page: sendByAction skips inspector entries. The message is the
    // head alone, without a payload.
    d->sendByAction(action, context, keyEventHead("propertyInspectorDidAppear", action, context));
}

void ZRWebSocketServer::propertyInspectorDidDisappear(const QString &action, const QString &context)
{
    QMutexLocker locker(&d->sendMutex);
    // Goes to the plugin as well, so it does not depend on the page's connection still being open.
    d->sendByAction(action, context,
                    keyEventHead("propertyInspectorDidDisappear", action, context));
}

// ---- Settings ----

void ZRWebSocketServer::didReceiveSettings(const QString &uuid, const QString &action,
                                           const QString &context, const QJsonObject &settings,
                                           int column, int row, int state, bool isInMultiAction)
{
    QMutexLocker locker(&d->sendMutex);
    QJsonObject message = keyEventHead("didReceiveSettings", action, context);
    message.insert(QStringLiteral("payload"),
                   QJsonObject{{QStringLiteral("settings"), settings},
                               {QStringLiteral("coordinates"), writerCoordinates(column, row)},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("isInMultiAction"), isInMultiAction}});
    // A UUID picks one receiver, which may be a page, and leaves the key contexts alone. Without
    // one, the plugin that owns the action gets the message and the context is recorded.
    if (!uuid.isEmpty())
        d->sendByRegistration(uuid, message);
    else
        d->sendByAction(action, context, message);
}

void ZRWebSocketServer::didReceiveGlobalSettings(const QString &uuid, const QJsonObject &settings)
{
    QMutexLocker locker(&d->sendMutex);
    // Global settings belong to no key, so the message has neither action nor context. The
    // settings are nested one level down, as payload.settings. An empty UUID sends nothing.
    d->sendByRegistration(
        uuid, QJsonObject{{QStringLiteral("event"), QStringLiteral("didReceiveGlobalSettings")},
                          {QStringLiteral("payload"),
                           QJsonObject{{QStringLiteral("settings"), settings}}}});
}

// ---- Device, application and wake events ----

void ZRWebSocketServer::deviceDidConnect(const QString &uuid)
{
    QMutexLocker locker(&d->sendMutex);
    // The UUID names the receiver, not the device; the device members describe the current device
    // at the time of sending.
    d->sendByRegistration(uuid,
                          QJsonObject{{QStringLiteral("event"), QStringLiteral("deviceDidConnect")},
                                      {QStringLiteral("device"), d->currentDeviceUUID()},
                                      {QStringLiteral("deviceInfo"), d->currentDeviceInfo()}});
}

void ZRWebSocketServer::applicationDidLaunch(const QString &uuid, const QString &application)
{
    QMutexLocker locker(&d->sendMutex);
    // Tells a single registration, where the overload without a UUID tells the registered plugins.
    // The application name is passed on as given.
    d->sendByRegistration(
        uuid, QJsonObject{{QStringLiteral("event"), QStringLiteral("applicationDidLaunch")},
                          {QStringLiteral("payload"),
                           QJsonObject{{QStringLiteral("application"), application}}}});
}

void ZRWebSocketServer::applicationDidTerminate(const QString &uuid, const QString &application)
{
    QMutexLocker locker(&d->sendMutex);
    // Same shape as the launch event, so a receiver can match the two by payload.application.
    d->sendByRegistration(
        uuid, QJsonObject{{QStringLiteral("event"), QStringLiteral("applicationDidTerminate")},
                          {QStringLiteral("payload"),
                           QJsonObject{{QStringLiteral("application"), application}}}});
}

void ZRWebSocketServer::systemDidWakeUp(const QString &uuid)
{
    QMutexLocker locker(&d->sendMutex);
    // The event name is the whole message: there is no payload and no device.
    d->sendByRegistration(
        uuid, QJsonObject{{QStringLiteral("event"), QStringLiteral("systemDidWakeUp")}});
}

// ---- Messages between a plugin and its inspector ----

void ZRWebSocketServer::sendToPlugin(const QString &action, const QString &context,
                                     const QString &message)
{
    // Checked before the lock is taken. An empty message would otherwise still go out, as an
    // object holding the context alone.
    if (action.isEmpty() || context.isEmpty() || message.isEmpty())
        return;
    QMutexLocker locker(&d->sendMutex);
    // The context travels inside the message, while sendByAction gets an empty one, so forwarding
    // from a page does not alter the recorded key contexts.
    d->sendByAction(action, QString(), forwardedMessage(message, context));
}

void ZRWebSocketServer::sendToPropertyInspector(const QString &uuid, const QString &context,
                                                const QString &message)
{
    if (uuid.isEmpty() || context.isEmpty() || message.isEmpty())
        return;
    QMutexLocker locker(&d->sendMutex);
    // Addressed by the page's registration UUID, because sendByAction would find the plugin and
    // refuse an inspector entry.
    d->sendByRegistration(uuid, forwardedMessage(message, context));
}

// ---- To every registered entry ----

void ZRWebSocketServer::sendGlobalEvent(const QString &event)
{
    QJsonObject message{{QStringLiteral("event"), event}};
    // The name decides which members are added: a connection brings the device's UUID and
    // description, a disconnection just the UUID, and a wake-up neither.
    if (event == QLatin1String("deviceDidConnect")) {
        message.insert(QStringLiteral("device"), d->currentDeviceUUID());
        message.insert(QStringLiteral("deviceInfo"), d->currentDeviceInfo());
    } else if (event == QLatin1String("deviceDidDisconnect")) {
        message.insert(QStringLiteral("device"), d->currentDeviceUUID());
    } else if (event != QLatin1String("systemDidWakeUp")) {
        // Any other name is ignored, so this method can't broadcast an event outside the three
        // handled here.
        return;
    }
    // The lock starts here because building the message touches none of the state it guards.
    QMutexLocker locker(&d->sendMutex);
    // Inspector pages are included, unlike in the deviceDidConnect and deviceDidDisconnect methods
    // below, which send the same members to plugins alone.
    d->sendToAll(message, true);
}

void ZRWebSocketServer::deviceDidConnect()
{
    QMutexLocker locker(&d->sendMutex);
    d->sendToAll(QJsonObject{{QStringLiteral("event"), QStringLiteral("deviceDidConnect")},
                             {QStringLiteral("device"), d->currentDeviceUUID()},
                             {QStringLiteral("deviceInfo"), d->currentDeviceInfo()}},
                 false);
}

void ZRWebSocketServer::deviceDidDisconnect()
{
    QMutexLocker locker(&d->sendMutex);
    // The UUID is read now, so it names whichever device is current when this runs; a caller that
    // has already switched devices would announce the new one.
    d->sendToAll(QJsonObject{{QStringLiteral("event"), QStringLiteral("deviceDidDisconnect")},
                             {QStringLiteral("device"), d->currentDeviceUUID()}},
                 false);
}

void ZRWebSocketServer::applicationDidLaunch(const QString &application)
{
    QMutexLocker locker(&d->sendMutex);
    // Goes to each reachable plugin without regard to which applications it watches; use the
    // overload with a UUID to tell just one.
    d->sendToAll(QJsonObject{{QStringLiteral("event"), QStringLiteral("applicationDidLaunch")},
                             {QStringLiteral("payload"),
                              QJsonObject{{QStringLiteral("application"), application}}}},
                 false);
}

void ZRWebSocketServer::applicationDidTerminate(const QString &application)
{
    QMutexLocker locker(&d->sendMutex);
    // Pages are left out here as they are for the launch, so the two events reach the same kind of
    // receiver.
    d->sendToAll(QJsonObject{{QStringLiteral("event"), QStringLiteral("applicationDidTerminate")},
                             {QStringLiteral("payload"),
                              QJsonObject{{QStringLiteral("application"), application}}}},
                 false);
}

void ZRWebSocketServer::systemDidWakeUp()
{
    QMutexLocker locker(&d->sendMutex);
    // Pages are told too, which matches what sendGlobalEvent does for the same event name.
    d->sendToAll(QJsonObject{{QStringLiteral("event"), QStringLiteral("systemDidWakeUp")}}, true);
}
