// The messages plugins and property-inspector pages send to the application.

#include "pluginmessagefields.h"
#include "usbmanager/usbmanager.h"
#include "utilities/utilities.h"
#include "zrpluginmanager/zrpluginmanager.h"
#include "zrwebsocketserver.h"
#include "zrwebsocketserver_p.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Fields = PluginMessageFields;

// Events that address one key (or, from an inspector, the inspector's own key).
bool addressesKey(const QString &event)
{
    static const QSet<QString> events = {
        QStringLiteral("setTitle"),
        QStringLiteral("setImage"),
        QStringLiteral("showAlert"),
        QStringLiteral("showOk"),
        QStringLiteral("getSettings"),
        QStringLiteral("setSettings"),
        QStringLiteral("setState"),
        QStringLiteral("switchToProfile"),
        QStringLiteral("sendToPropertyInspector"),
        QStringLiteral("sendToPlugin"),
    };
    return events.contains(event);
}

bool isRegistration(const QString &event)
{
    return event == QLatin1String("registerPlugin") ||
           event == QLatin1String("registerPropertyInspector");
}

// Reads up to limit bytes of a regular file. Opened without waiting: a FIFO,
// a device or a folder is refused instead of holding up the GUI thread.
bool readRegularLampFile(const QString &path, qint64 limit, QByteArray *bytes, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("it is no regular file");
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    *bytes = file.read(limit);
    return true;
}

// Whether path lies inside folder (both canonical).
bool isInsideFolder(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

void ZRWebSocketServer::onMessageReceived(const QString &message)
{
    d->receive(qobject_cast<QWebSocket *>(sender()), message);
}

void ZRWebSocketServerPrivate::receive(QWebSocket *socket, const QString &message)
{
    const bool bound = socket && sockets.contains(socket) && !unbound.contains(socket);
    if (!bound) {
        q->handleMessage(socket, message);
        return;
    }
    if (waitingMessages.isEmpty() && !messageTurnSpent()) {
        q->handleMessage(socket, message);
        return;
    }
    if (waitingMessageChars + message.size() > MaxWaitingMessageChars) {
        // In order: what waits first.
        drainMessages(true);
        q->handleMessage(socket, message);
        return;
    }
    waitingMessages.append(WaitingMessage{QPointer<QWebSocket>(socket), message});
    waitingMessageChars += message.size();
    postMessageDrain();
}

bool ZRWebSocketServerPrivate::messageTurnSpent()
{
    if (!messageTurnOpen) {
        messageTurnOpen = true;
        messageTurn.start();
        // The turn ends once the event loop comes back to what was posted.
        QMetaObject::invokeMethod(
            q, [this] { messageTurnOpen = false; }, Qt::QueuedConnection);
        return false;
    }
    return messageTurn.elapsed() >= MessageTurnMs;
}

void ZRWebSocketServerPrivate::postMessageDrain()
{
    if (messageDrainPosted)
        return;
    messageDrainPosted = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            messageDrainPosted = false;
            drainMessages(false);
        },
        Qt::QueuedConnection);
}

void ZRWebSocketServerPrivate::drainMessages(bool all)
{
    QElapsedTimer clock;
    clock.start();
    while (!waitingMessages.isEmpty()) {
        if (!all && clock.elapsed() >= MessageTurnMs) {
            postMessageDrain();
            return;
        }
        const WaitingMessage next = waitingMessages.takeFirst();
        waitingMessageChars -= next.message.size();
        // A connection gone meanwhile has nothing more to say.
        if (next.socket && sockets.contains(next.socket.data()))
            q->handleMessage(next.socket.data(), next.message);
    }
}

void ZRWebSocketServerPrivate::handleMessagesOf(QWebSocket *socket)
{
    QList<WaitingMessage> own;
    for (auto it = waitingMessages.begin(); it != waitingMessages.end();) {
        if (it->socket.data() == socket) {
            waitingMessageChars -= it->message.size();
            own.append(*it);
            it = waitingMessages.erase(it);
        } else {
            ++it;
        }
    }
    for (const WaitingMessage &message : std::as_const(own))
        q->handleMessage(socket, message.message);
}

void ZRWebSocketServer::handleMessage(QWebSocket *socket, const QString &message)
{
    const bool bound = socket && d->sockets.contains(socket) && !d->unbound.contains(socket);
    // A connection that has not registered is read only for its registration,
    // which is short: anything longer is dropped unparsed.
    if (!bound && message.size() > ZRWebSocketServerPrivate::MaxUnboundMessageSize)
        return;

    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString event = Fields::text(object, QStringLiteral("event"));
    if (isRegistration(event)) {
        d->registerSocket(socket, event, Fields::text(object, QStringLiteral("uuid")));
        return;
    }
    if (!bound) {
        // A connection beyond its peer's waiting slots registers first or goes.
        if (socket && d->isCrowded(socket))
            d->closeUnbound(socket, "sent something other than its registration");
        return;
    }
    if (event.isEmpty() || d->droppedSockets.contains(socket))
        return;
    const PluginCode senderEntry = ZRPluginManager::instance()->getPluginCode(socket);
    if (senderEntry.isEmpty())
        return;
    // What a peer asks for is answered to it; one far behind in reading what
    // it was sent gets no answer built and is read no more (a burst of its
    // requests would otherwise build answer after answer while key presses wait).
    if (socket->bytesToWrite() > ZRWebSocketServerPrivate::MaxBacklogToRead) {
        d->dropLaggingPeer(senderEntry);
        return;
    }

    const QString action = Fields::text(object, QStringLiteral("action"));
    const QString context = Fields::text(object, QStringLiteral("context"));
    const QString device = Fields::text(object, QStringLiteral("device"));
    const QJsonObject payload = object.value(QLatin1String("payload")).toObject();

    if (addressesKey(event) && !d->mayActOnKey(senderEntry, context, action)) {
        d->refuse(senderEntry, event, context);
        return;
    }

    if (event == QLatin1String("setTitle")) {
        emit sigSetTitle(context, Fields::text(payload, QStringLiteral("title")),
                         Fields::wholeNumber(payload, QStringLiteral("target"), 0),
                         Fields::wholeNumber(payload, QStringLiteral("state"), -1));
    } else if (event == QLatin1String("setImage")) {
        emit sigSetImage(context, Fields::text(payload, QStringLiteral("image")),
                         Fields::wholeNumber(payload, QStringLiteral("target"), 0),
                         Fields::wholeNumber(payload, QStringLiteral("state"), -1));
    } else if (event == QLatin1String("showAlert")) {
        emit sigShowAlert(context);
    } else if (event == QLatin1String("showOk")) {
        emit sigShowOk(context);
    } else if (event == QLatin1String("getSettings")) {
        emit sigGetSettings(context);
    } else if (event == QLatin1String("setSettings")) {
        emit sigSetSettings(socket, context, payload);
    } else if (event == QLatin1String("getGlobalSettings") ||
               event == QLatin1String("setGlobalSettings")) {
        if (!d->mayUseGlobalSettings(senderEntry, context)) {
            d->refuse(senderEntry, event, context);
            return;
        }
        if (event == QLatin1String("getGlobalSettings"))
            emit sigGetGlobalSettings(context);
        else
            emit sigSetGlobalSettings(socket, context, payload);
    } else if (event == QLatin1String("setState")) {
        emit sigSetState(context, Fields::wholeNumber(payload, QStringLiteral("state"), 0));
    } else if (event == QLatin1String("switchToProfile")) {
        emit sigSwitchToProfile(context, action, device,
                                Fields::text(payload, QStringLiteral("profile")));
    } else if (event == QLatin1String("sendToPropertyInspector")) {
        emit sigSendToPropertyInspector(context, message, action);
    } else if (event == QLatin1String("sendToPlugin")) {
        emit sigSendToPlugin(context, message, action, payload);
    } else if (event == QLatin1String("sendToDevice")) {
        d->handleSendToDevice(senderEntry, payload);
    } else if (event == QLatin1String("openUrl")) {
        d->handleOpenUrl(Fields::text(payload, QStringLiteral("url")));
    } else if (event == QLatin1String("logMessage") || event == QLatin1String("setText")) {
        emit sigPrintLog(Fields::forLog(Fields::text(payload, QStringLiteral("message"))));
    }
    // Anything else, the events the application itself sends among them, is
    // not for the application to act on.
}

bool ZRWebSocketServerPrivate::mayActOnKey(const PluginCode &sender, const QString &context,
                                           const QString &action) const
{
    if (context.isEmpty())
        return false;
    // An inspector speaks for the one key it was opened for, which the key
    // canvas finds by the inspector's own registration UUID.
    if (sender.isPropertyInspector)
        return context == sender.uuid;
    // A plugin speaks for the keys it was told about, and only those whose
    // action its own manifest declares (never a built-in action).
    const auto known = keyContexts.constFind(context);
    if (known == keyContexts.constEnd())
        return false;
    if (!action.isEmpty() && action != *known)
        return false;
    ZRPluginManager *manager = ZRPluginManager::instance();
    return !manager->isBuiltInAction(*known) &&
           manager->isActionOfRegisteredPlugin(sender.uuid, *known);
}

bool ZRWebSocketServerPrivate::mayUseGlobalSettings(const PluginCode &sender,
                                                    const QString &context) const
{
    return !context.isEmpty() && context == sender.uuid;
}

void ZRWebSocketServerPrivate::refuse(const PluginCode &sender, const QString &event,
                                      const QString &context)
{
    if (!refusalWarnings.allow())
        return;
    qWarning().noquote() << QStringLiteral("onMessageReceived %1 from %2 %3 refused: the context "
                                           "%4 is not one of its own (%5 more held back)")
                                .arg(event, sender.uuid, sender.name, Fields::forLog(context, 100))
                                .arg(refusalWarnings.heldBackBefore());
}

QString ZRWebSocketServerPrivate::lampFileInFolder(const PluginCode &sender,
                                                   const QString &file) const
{
    QString folder = sender.path;
    if (folder.isEmpty() && !sender.name.isEmpty())
        folder = Utilities::getCorvalinthPluginsPath() + QDir::separator() + sender.name;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return QString();
    const QString candidate =
        QDir::isAbsolutePath(file) ? file : canonicalFolder + QLatin1Char('/') + file;
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    return isInsideFolder(canonical, canonicalFolder) ? canonical : QString();
}

void ZRWebSocketServerPrivate::handleSendToDevice(const PluginCode &sender,
                                                  const QJsonObject &payload)
{
    if (Fields::text(payload, QStringLiteral("controlType")) != QLatin1String("lampControl"))
        return;
    UsbManager *usb = UsbManager::instance();
    // One lamp frame carries "CRT" and then this many of the plugin's bytes.
    const int callerBytes = qMax(usb->getFrameLength() - 3, 0);

    const QString file = Fields::text(payload, QStringLiteral("lampControlFile"));
    if (!file.isEmpty()) {
        const QString path = lampFileInFolder(sender, file);
        QByteArray bytes;
        QString error;
        if (path.isEmpty()) {
            if (refusalWarnings.allow())
                qWarning().noquote()
                    << QStringLiteral("Plugin %1 %2 named a lamp file outside its folder: %3")
                           .arg(sender.uuid, sender.name, Fields::forLog(file, 300));
        } else if (!readRegularLampFile(path, callerBytes, &bytes, &error)) {
            if (refusalWarnings.allow())
                qWarning().noquote() << QStringLiteral("Lamp file of plugin %1 cannot be read: %2")
                                            .arg(sender.name, error);
        } else if (usb->isHidDeviceOpen()) {
            // Read once, here, so that what is sent is what was checked.
            QList<unsigned char> frameBytes(bytes.begin(), bytes.end());
            if (frameBytes.isEmpty())
                frameBytes.append(0);
            usb->addLampControlCommand(frameBytes);
        }
    }

    const QJsonArray array = payload.value(QLatin1String("lampControlArray")).toArray();
    if (!array.isEmpty())
        usb->addLampControlCommand(Fields::lampBytes(array, callerBytes));
}

void ZRWebSocketServerPrivate::handleOpenUrl(const QString &text)
{
    QString address = text.trimmed();
    if (address.isEmpty())
        return;
    // An address without a scheme is a web address ("example.com:8080/a" has
    // a port, not a scheme); one with any other scheme is not opened.
    static const QRegularExpression schemeForm(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    static const QRegularExpression hostPortForm(QStringLiteral("^[^:/?#]+:[0-9]+([/?#]|$)"));
    bool otherScheme = false;
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        otherScheme =
            schemeForm.match(address).hasMatch() && !hostPortForm.match(address).hasMatch();
        address.prepend(QLatin1String("http://"));
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (otherScheme || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (refusalWarnings.allow())
            qWarning().noquote() << QStringLiteral("openUrl refused an address that is no web "
                                                   "address: %1")
                                        .arg(Fields::forLog(text, 300));
        return;
    }
    // Opened by the desktop on the GUI thread's next turn, never through a shell.
    Utilities::openWebUrl(url.toString(QUrl::FullyEncoded));
}
