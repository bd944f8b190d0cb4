#pragma once

#include "singleapplication.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// The shared-memory block: 152 bytes, integers in host byte order, guarded by
// the block's lock and closed by a checksum over its first 144 bytes.
struct InstanceBlock
{
    quint8 primary;        // 1 while a primary runs
    quint8 reserved1[3];   // never written
    quint32 secondary;     // secondaries started since the block was initialised
    qint64 primaryPid;     // -1 when there is none
    char primaryUser[128]; // UTF-8, NUL-terminated (at most 127 bytes kept)
    quint16 checksum;      // ISO 3309 CRC-16 over bytes 0 to 143
    quint8 reserved2[6];   // never written
};
static_assert(sizeof(InstanceBlock) == 152, "the shared block is 152 bytes");

// The guard's machinery behind SingleApplication: the shared block, the
// client socket of a later launch and, in the primary, the local server with
// one record per accepted connection.
class SingleApplicationPrivate : public QObject
{
    Q_OBJECT

public:
    enum ConnectionType : quint8 { LaunchRequest = 1, SecondaryStarted = 2, MessageSession = 3 };
    enum ConnectionStage : quint8 {
        InitHeaderExpected = 0,
        InitBodyExpected = 1,
        MessageHeaderExpected = 2,
        MessageBodyExpected = 3,
    };

    struct ConnectionRecord
    {
        qint64 msgLen = 0;
        quint32 instanceId = 0;
        ConnectionStage stage = InitHeaderExpected;
    };

    // The longest init message and the longest later message a primary
    // accepts; a peer announcing more is disconnected without buffering it.
    static constexpr qint64 MaxInitMessageSize = 1024;
    static constexpr qint64 MaxMessageSize = 1024 * 1024;

    explicit SingleApplicationPrivate(SingleApplication *owner);
    ~SingleApplicationPrivate() override;

    // The 44-character name of the block and the server for the options and
    // identity texts given, from the application's current names.
    static QString blockServerNameFor(SingleApplication::Options options,
                                      const QStringList &appData);
    // Where the local server listens for a block name: the name itself
    // (a socket of that name in the temporary folder) when that path fits a
    // Unix socket address, else a full path with a short name in the user's
    // runtime folder or the system's temporary folder.
    static QString serverNameFor(const QString &blockName);
    static QString getUsername();
    static quint16 checksumOf(const char *data, qsizetype length);
    static void randomSleep();

    void genBlockServerName();
    // Attaches to the block and detaches at once: the last process to
    // detach releases it, so a block that no process holds any more (its
    // primary ended without cleaning up) goes, while a held one survives.
    void discardOrphanedBlock() const;
    void initializeMemoryBlock() const;
    [[nodiscard]] quint16 blockChecksum() const;
    void startPrimary();
    void startSecondary();
    [[nodiscard]] bool connectToPrimary(int timeout, ConnectionType connectionType);
    [[nodiscard]] bool writeConfirmedMessage(int timeout, const QByteArray &message,
                                             SingleApplication::SendMode sendMode);
    [[nodiscard]] bool writeConfirmedFrame(int timeout, const QByteArray &frame);
    static void writeAck(QLocalSocket *socket);
    [[nodiscard]] qint64 primaryPid() const;
    [[nodiscard]] QString primaryUser() const;
    void addAppData(const QString &data);
    [[nodiscard]] QStringList appData() const;

    // Logs the shared-memory error and ends the process with status 1.
    [[noreturn]] void abortSafely();

    SingleApplication *q = nullptr;
    QSharedMemory *memory = nullptr;
    QLocalSocket *socket = nullptr;
    QLocalServer *server = nullptr;
    quint32 instanceNumber = 0;
    QString blockServerName;
    QString serverName; // what the server listens on and a later launch connects to
    SingleApplication::Options options;
    QHash<QLocalSocket *, ConnectionRecord> connectionMap;
    QStringList userDataTexts;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *dataSocket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket *closedSocket, quint32 instanceId);

private:
    InstanceBlock *block() const;
    // Runs the stages for which the socket already holds the bytes.
    void processConnection(QLocalSocket *connection);
    void readMessageHeader(QLocalSocket *connection, ConnectionStage nextStage);
    [[nodiscard]] bool isFrameComplete(QLocalSocket *connection) const;
    void readInitMessageBody(QLocalSocket *connection);
};
