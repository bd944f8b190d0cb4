/*
 * Keeps the shared block that marks the running primary, and speaks the local-socket protocol
 * between a later launch and that primary. genBlockServerName has to run first, because listening
 * and connecting both use the name it derives. A client opens with an init message in
 * connectToPrimary and may then send further messages; each goes out as an 8-byte length frame and
 * a body, and the sender waits for an acknowledgement after each of the two. In the primary,
 * processConnection moves a connection's record through its stages and the owner's signals are
 * emitted from there. A change to the block ends with a new checksum.
 */
#include "singleapplication_p.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>
#include <QtDebug>

#include <cstdlib>
#include <tuple>
#include <cstring>
#include <cstddef>

#include <pwd.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\n';

// The stream version of every frame of the protocol.
constexpr QDataStream::Version kGuardStreamVersion = QDataStream::Qt_5_6;

// The longest socket path the toolkit's local server and socket take: 106
// bytes (a Unix socket address holds 108, the terminating NUL included).
constexpr qsizetype kLongestSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

// Measures the path in encoded bytes, not characters, since a non-ASCII folder name takes more
// bytes than it has letters. With a 44-character block name and the slash, a temporary folder of
// up to 61 bytes still fits.
bool fitsSocketAddress(const QString &path)
{
    return QFile::encodeName(path).size() <= kLongestSocketPath;
}

// $XDG_RUNTIME_DIR when it is what it should be: an absolute path to a folder
// of this user that no one else may enter.
QString privateRuntimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    const QFileInfo info(folder);
    // One of these bits is enough to refuse the folder: mode 0700 passes, 0750 does not.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!info.isDir() || info.ownerId() != ::geteuid() || (info.permissions() & others))
        return QString();
    return folder;
}

// Time left of a budget shared by several waits: 5000 ms with 1200 elapsed leaves 3800. It stops
// at 0 because the socket's wait functions take -1 as no time limit.
int remainingOf(const QElapsedTimer &clock, int timeout)
{
    const qint64 left = qint64(timeout) - clock.elapsed();
    return left > 0 ? int(left) : 0;
}

// The stream writes a qint64 as 8 bytes, high byte first, so a length of 55 ends in the byte 0x37.
// readMessageHeader reads it back with the same stream version.
QByteArray lengthFrameOf(qint64 length)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream.setVersion(kGuardStreamVersion);
    stream << length;
    return frame;
}

} // namespace

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication *owner)
    : QObject(nullptr), q(owner)
{}

// The server exists only in a process that ran startPrimary, so a secondary leaves the block's
// contents as they are. The lock is held from closing the server until the mark is cleared and the
// checksum renewed, so another process that takes the lock does not meet a half-cleared block.
SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
        socket = nullptr;
    }
    if (memory) {
        const bool locked = memory->lock();
        Q_UNUSED(locked)
        if (server) {
            server->close();
            // Accepted connections are children of the server and are deleted with it. Their
            // destroyed handlers still find connectionMap, as the members outlive this body.
            delete server;
            server = nullptr;
            InstanceBlock *instance = block();
            instance->primary = 0;
            instance->primaryPid = -1;
            instance->primaryUser[0] = '\0';
            instance->checksum = blockChecksum();
        }
        memory->unlock();
        delete memory;
        memory = nullptr;
    }
}

// Hashes the identity texts into one name. Launches meet only if they feed the same bytes in the
// same order, so changing the order, a text or an option gives a different block and server.
QString SingleApplicationPrivate::blockServerNameFor(SingleApplication::Options options,
                                                     const QStringList &appData)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("SingleApplication", 17));
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!appData.isEmpty())
        hash.addData(appData.join(QString()).toUtf8());
    if (!options.testFlag(SingleApplication::OmitVersion))
        hash.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!options.testFlag(SingleApplication::OmitPath))
        hash.addData(QCoreApplication::applicationFilePath().toUtf8());
    // With the user's name in the hash, two users running the same executable get different names.
    if (options.testFlag(SingleApplication::UserScope))
        hash.addData(getUsername().toUtf8());
    // The 32-byte digest becomes 44 Base64 characters. A slash among them would act as a folder
    // separator in the socket's path, hence the replacement.
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

QString SingleApplicationPrivate::serverNameFor(const QString &blockName)
{
    const QString temporaryFolder = QDir::tempPath();
    if (fitsSocketAddress(temporaryFolder + QLatin1Char('/') + blockName))
        return blockName;
    // A long temporary folder: a short name elsewhere. It is made from the
    // block name, which tells users and executables apart, and from the
    // temporary folder, where the block lives: a launch with another
    // temporary folder does not meet this primary, as with the name itself.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(blockName.toUtf8());
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(QFile::encodeName(temporaryFolder));
    // 15 bytes of the digest give exactly 20 Base64 characters without padding, so the name is 30
    // characters long and the path under /tmp 35.
    const QString shortName =
        QStringLiteral("singleapp-") +
        QString::fromLatin1(hash.result().left(15).toBase64(QByteArray::Base64UrlEncoding));
    const QString runtimeFolder = privateRuntimeFolder();
    if (!runtimeFolder.isEmpty() && fitsSocketAddress(runtimeFolder + QLatin1Char('/') + shortName))
        return runtimeFolder + QLatin1Char('/') + shortName;
    // The system's temporary folder, whatever TMPDIR says.
    return QStringLiteral("/tmp/") + shortName;
}

// Looks up the effective user and falls back to the USER variable; the result is empty when
// neither gives a name. The entry belongs to the C library and may be overwritten by a later
// lookup, so its text is copied at once.
QString SingleApplicationPrivate::getUsername()
{
    QString name;
    if (const passwd *entry = getpwuid(geteuid()))
        name = QString::fromLocal8Bit(entry->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

quint16 SingleApplicationPrivate::checksumOf(const char *data, qsizetype length)
{
    return qChecksum(QByteArrayView(data, length), Qt::ChecksumIso3309);
}

// Pauses for 8 to 17 ms; the random part keeps processes launched together from retrying in step.
void SingleApplicationPrivate::randomSleep()
{
    QThread::msleep(8 + QRandomGenerator::global()->bounded(10u));
}

void SingleApplicationPrivate::discardOrphanedBlock() const
{
    QSharedMemory orphan(blockServerName);
    // With no block to attach to there is nothing to discard, so the result is not needed. Leaving
    // the scope detaches.
    std::ignore = orphan.attach();
}

// The options and user texts must be in place before this call, as both go into the hash; texts
// added later do not change the names.
void SingleApplicationPrivate::genBlockServerName()
{
    blockServerName = blockServerNameFor(options, userDataTexts);
    serverName = serverNameFor(blockServerName);
}

InstanceBlock *SingleApplicationPrivate::block() const
{
    return static_cast<InstanceBlock *>(memory->data());
}

// Puts the block into its "no primary, no secondaries" state. Like startPrimary and startSecondary
// it takes no lock itself, so the caller has to hold it.
void SingleApplicationPrivate::initializeMemoryBlock() const
{
    InstanceBlock *instance = block();
    instance->primary = 0;
    instance->secondary = 0;
    instance->primaryPid = -1;
    instance->primaryUser[0] = '\0';
    instance->checksum = blockChecksum();
}

// Covers the bytes before the checksum field, including the reserved ones. The fields must be
// written first, or the stored value no longer matches them.
quint16 SingleApplicationPrivate::blockChecksum() const
{
    return checksumOf(static_cast<const char *>(memory->constData()),
                      offsetof(InstanceBlock, checksum));
}

// Marks the block as owned by this process, then opens the server. It must run only in the process
// that has won the primary's role, because it overwrites the mark and removes the socket found
// under the server's name.
void SingleApplicationPrivate::startPrimary()
{
    InstanceBlock *instance = block();
    instance->primary = 1;
    instance->primaryPid = QCoreApplication::applicationPid();
    const QByteArray user = getUsername().toUtf8();
    // A name of 130 bytes is cut to 127, which leaves index 127 for the terminating NUL.
    const qsizetype kept = qMin<qsizetype>(user.size(), sizeof(instance->primaryUser) - 1);
    std::memcpy(instance->primaryUser, user.constData(), size_t(kept));
    instance->primaryUser[kept] = '\0';
    instance->checksum = blockChecksum();
    instanceNumber = 0;

    // A primary that crashed leaves its socket file behind, and listening on that name would then
    // fail.
    QLocalServer::removeServer(serverName);
    server = new QLocalServer();
    // Access options apply when the socket is created, so they are set before listen.
    server->setSocketOptions(options.testFlag(SingleApplication::UserScope)
                                 ? QLocalServer::UserAccessOption
                                 : QLocalServer::WorldAccessOption);
    if (!server->listen(serverName))
        qWarning().noquote() << QStringLiteral("SingleApplication: cannot listen on %1: %2")
                                    .arg(serverName, server->errorString());
    connect(server, &QLocalServer::newConnection, this,
            &SingleApplicationPrivate::slotConnectionEstablished);
}

// Numbers secondaries from 1 in the order they start; 0 is the primary's number. The count is not
// lowered when a secondary ends, so numbers are not handed out again while the block lives.
void SingleApplicationPrivate::startSecondary()
{
    InstanceBlock *instance = block();
    instance->secondary += 1;
    instance->checksum = blockChecksum();
    instanceNumber = instance->secondary;
}

// Connects, retrying until the time is up, and introduces this process with an init message. One
// attempt is made even with a timeout of 0. A socket that is already connected is reused without a
// second introduction.
bool SingleApplicationPrivate::connectToPrimary(int timeout, ConnectionType connectionType)
{
    QElapsedTimer clock;
    clock.start();
    if (!socket)
        socket = new QLocalSocket();
    if (socket->state() == QLocalSocket::ConnectedState)
        return true;

    for (;;) {
        randomSleep();
        if (socket->state() != QLocalSocket::ConnectingState)
            socket->connectToServer(serverName, QIODevice::ReadWrite);
        if (socket->state() == QLocalSocket::ConnectingState)
            socket->waitForConnected(remainingOf(clock, timeout));
        if (socket->state() == QLocalSocket::ConnectedState)
            break;
        if (clock.elapsed() >= timeout)
            return false;
    }

    QByteArray init;
    {
        QDataStream stream(&init, QIODevice::WriteOnly);
        stream.setVersion(kGuardStreamVersion);
        stream << blockServerName.toLatin1();
        stream << qint8(connectionType);
        stream << instanceNumber;
        // The checksum is computed before it is appended, so it covers the 53 bytes written so
        // far: 4 of length, 44 of name, 1 of type and 4 of instance number. The whole message has
        // 55 bytes, and the reader leaves out the last 2 when it checks.
        stream << checksumOf(init.constData(), init.size());
    }
    return writeConfirmedMessage(remainingOf(clock, timeout), init,
                                 SingleApplication::ReturnAtOnce);
}

// Sends one frame and blocks until the peer answers. False means that no answer came in time or
// the connection ended.
bool SingleApplicationPrivate::writeConfirmedFrame(int timeout, const QByteArray &frame)
{
    socket->write(frame);
    socket->flush();
    if (!socket->waitForReadyRead(timeout))
        return false;
    char ack = 0;
    std::ignore = socket->read(&ack, 1);
    return true;
}

// The length goes first, and the body follows only after the primary has accepted that length.
// Both waits share one timeout.
bool SingleApplicationPrivate::writeConfirmedMessage(int timeout, const QByteArray &message,
                                                     SingleApplication::SendMode sendMode)
{
    QElapsedTimer clock;
    clock.start();
    if (!writeConfirmedFrame(timeout, lengthFrameOf(message.size())))
        return false;
    const bool confirmed = writeConfirmedFrame(remainingOf(clock, timeout), message);
    // This wait has no time limit of its own: it lasts until the connection is down, even when the
    // body was not confirmed.
    if (sendMode == SingleApplication::WaitForPrimaryClose && socket) {
        while (socket->state() != QLocalSocket::UnconnectedState)
            socket->waitForDisconnected(-1);
    }
    return confirmed;
}

void SingleApplicationPrivate::writeAck(QLocalSocket *connection)
{
    // Sent at once: a receiver of the signals may end the event loop next.
    connection->putChar(kAck);
    connection->flush();
}

// Returns -1 both when there is no primary and when the lock cannot be taken.
qint64 SingleApplicationPrivate::primaryPid() const
{
    if (!memory->lock())
        return -1;
    const qint64 pid = block()->primaryPid;
    memory->unlock();
    return pid;
}

QString SingleApplicationPrivate::primaryUser() const
{
    if (!memory->lock())
        return QString();
    const InstanceBlock *instance = block();
    // strnlen keeps the read inside the 128-byte field even if the shared bytes hold no NUL.
    const QString user =
        QString::fromUtf8(instance->primaryUser,
                          qsizetype(strnlen(instance->primaryUser, sizeof(instance->primaryUser))));
    memory->unlock();
    return user;
}

void SingleApplicationPrivate::addAppData(const QString &data)
{
    userDataTexts.append(data);
}

QStringList SingleApplicationPrivate::appData() const
{
    return userDataTexts;
}

// The error is logged first because the destructor deletes the memory object. std::exit does not
// unwind the stack, so the explicit delete is what clears a primary's mark; no member may be used
// after it.
void SingleApplicationPrivate::abortSafely()
{
    qCritical().noquote() << QStringLiteral("SingleApplication: ") +
                                 QString::number(int(memory ? memory->error() : 0)) +
                                 QLatin1Char(' ') + (memory ? memory->errorString() : QString());
    delete this;
    std::exit(EXIT_FAILURE);
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    QLocalSocket *connection = server->nextPendingConnection();
    if (!connection)
        return;
    // Nothing beyond the longest accepted frame is taken from the peer.
    connection->setReadBufferSize(MaxMessageSize + 8);
    // The record must exist before any bytes are processed, since the handlers look the connection
    // up and ignore one without a record.
    connectionMap.insert(connection, ConnectionRecord());

    // A message body may still be buffered when the peer closes; this is the last chance to
    // deliver it.
    connect(connection, &QLocalSocket::aboutToClose, this, [this, connection]() {
        const auto it = connectionMap.constFind(connection);
        if (it != connectionMap.cend())
            slotClientConnectionClosed(connection, it->instanceId);
    });
    connect(connection, &QLocalSocket::disconnected, connection, &QLocalSocket::deleteLater);
    connect(connection, &QLocalSocket::destroyed, this,
            [this, connection]() { connectionMap.remove(connection); });
    connect(connection, &QLocalSocket::readyRead, this,
            [this, connection]() { processConnection(connection); });
    // Bytes that came with the connection.
    if (connection->bytesAvailable() > 0)
        processConnection(connection);
}

// Runs one stage per turn until a turn changes neither the stage nor the number of buffered bytes,
// which means more data is needed. The record is looked up again each time, because a stage may
// close the connection or run signal receivers that do.
void SingleApplicationPrivate::processConnection(QLocalSocket *connection)
{
    for (;;) {
        const auto it = connectionMap.constFind(connection);
        if (it == connectionMap.cend() || connection->state() != QLocalSocket::ConnectedState)
            return;
        const ConnectionStage before = it->stage;
        const qint64 availableBefore = connection->bytesAvailable();
        switch (before) {
        case InitHeaderExpected:
            readMessageHeader(connection, InitBodyExpected);
            break;
        case InitBodyExpected:
            readInitMessageBody(connection);
            break;
        case MessageHeaderExpected:
            readMessageHeader(connection, MessageBodyExpected);
            break;
        case MessageBodyExpected:
            slotDataAvailable(connection, it->instanceId);
            break;
        }
        const auto after = connectionMap.constFind(connection);
        if (after == connectionMap.cend() ||
            (after->stage == before && connection->bytesAvailable() == availableBefore))
            return;
    }
}

void SingleApplicationPrivate::readMessageHeader(QLocalSocket *connection,
                                                 ConnectionStage nextStage)
{
    const auto it = connectionMap.find(connection);
    // A partial length stays in the socket's buffer until the next readyRead.
    if (it == connectionMap.end() || connection->bytesAvailable() < qint64(sizeof(quint64)))
        return;

    QDataStream headerStream(connection);
    headerStream.setVersion(kGuardStreamVersion);
    qint64 length = 0;
    headerStream >> length;

    const qint64 limit = nextStage == InitBodyExpected ? MaxInitMessageSize : MaxMessageSize;
    if (length < 0 || length > limit) {
        qWarning().noquote() << "SingleApplication: a peer announced a message of" << length
                             << "bytes; the connection is closed";
        connection->close();
        return;
    }
    it->msgLen = length;
    it->stage = nextStage;
    // The sender holds the body back until it gets this acknowledgement.
    writeAck(connection);
}

bool SingleApplicationPrivate::isFrameComplete(QLocalSocket *connection) const
{
    const auto it = connectionMap.constFind(connection);
    return it != connectionMap.cend() && connection->bytesAvailable() >= it->msgLen;
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket *connection)
{
    if (!isFrameComplete(connection))
        return;
    const auto it = connectionMap.find(connection);
    const QByteArray message = connection->read(it->msgLen);

    QDataStream readStream(message);
    readStream.setVersion(kGuardStreamVersion);
    QByteArray latin1Name;
    qint8 connectionType = 0;
    quint32 peerInstanceId = 0;
    quint16 peerChecksum = 0;
    readStream >> latin1Name >> connectionType >> peerInstanceId >> peerChecksum;

    // The name proves that the peer means this application and identity; the checksum covers
    // everything before its own 2 bytes.
    const bool valid = readStream.status() == QDataStream::Ok &&
                       QString::fromLatin1(latin1Name) == blockServerName && message.size() >= 2 &&
                       checksumOf(message.constData(), message.size() - 2) == peerChecksum;
    if (!valid) {
        qWarning() << "SingleApplication: an invalid init message; the connection is closed";
        connection->close();
        return;
    }

    // The record is updated before the signal, as the iterator may no longer be valid once the
    // receivers have run.
    it->instanceId = peerInstanceId;
    it->stage = MessageHeaderExpected;
    // A launch request is always announced, a secondary's start only with NotifyOnSecondary, and a
    // message session not at all.
    if (connectionType == LaunchRequest || (connectionType == SecondaryStarted &&
                                            options.testFlag(SingleApplication::NotifyOnSecondary)))
        emit q->instanceStarted();
    // The signal's receivers may have closed the connection.
    if (connectionMap.contains(connection) && connection->state() == QLocalSocket::ConnectedState)
        writeAck(connection);
}

// Takes the body, acknowledges it and readies the record for the next header. The signal comes
// last, so a receiver may close the connection without harm to the steps above it.
void SingleApplicationPrivate::slotDataAvailable(QLocalSocket *dataSocket, quint32 instanceId)
{
    if (!isFrameComplete(dataSocket))
        return;
    const auto it = connectionMap.find(dataSocket);
    const QByteArray message = dataSocket->read(it->msgLen);
    writeAck(dataSocket);
    it->stage = MessageHeaderExpected;
    emit q->receivedMessage(instanceId, message);
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket *closedSocket,
                                                          quint32 instanceId)
{
    const auto it = connectionMap.constFind(closedSocket);
    // Only a message announced after a valid init message is delivered.
    if (it != connectionMap.cend() && it->stage == MessageBodyExpected &&
        closedSocket->bytesAvailable() > 0)
        slotDataAvailable(closedSocket, instanceId);
}
