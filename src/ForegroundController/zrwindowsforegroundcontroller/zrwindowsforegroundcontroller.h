#pragma once

#include "utilities/logthrottle.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KeyChainClass;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// Mirrors the key grid to one remote virtual pad over a plain WebSocket server
// on all interfaces. A client is admitted through a salted challenge-response
// on a shared password that the user sets and that lives in the keychain;
// without one the server stays closed. A newcomer waits beside the admitted
// client until it has answered its own challenge, and is dropped when it does
// not answer in time. Each host has only a few such waiting places, and the
// table of them all, when full, makes room by dropping the oldest of the host
// holding the most: no host, however many addresses it has, can keep another
// host's newcomer from answering in time. An admitted client that stops
// reading is dropped once too much data waits for it.
class ZRWindowsForegroundController : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 ServerPort = 23823;
    // Keychain entry of the shared password (same service as the plugins' entries).
    static const QString PasswordKey;

    explicit ZRWindowsForegroundController(QObject *parent = nullptr);
    ~ZRWindowsForegroundController() override;

    // Starts listening; true when listening. Without a password the server
    // stays closed and opens as soon as one is set.
    bool startListen(quint16 port);
    quint16 getServerPort() const { return ServerPort; }
    [[nodiscard]] bool isListening() const;

    // The shared password: 16 or more ASCII letters and digits. It is stored in
    // the keychain; sigPasswordStored tells the outcome. Setting it opens the
    // server when listening was asked for, and a changed password drops every
    // client. Clearing it removes the entry and closes the server.
    [[nodiscard]] bool setPassword(const QString &password);
    void clearPassword();
    [[nodiscard]] bool hasPassword() const { return !m_password.isEmpty(); }
    [[nodiscard]] static bool isAcceptablePassword(const QString &password);

public slots:
    void sendImage(const QString &actionID, int column, int row, const QByteArray &base64ImageData);

signals:
    void sigForegroundControllerConnected();
    void sigForegroundControllerKeyDown(const QString &context, int column, int row);
    void sigForegroundControllerKeyUp(const QString &context, int column, int row);
    void sigPrintLog(const QString &message);
    // The password read from the keychain at start (or its absence) is known.
    // Where the settings note that no password is stored, the keychain is not
    // asked and this follows on the next turn of the event loop.
    void sigPasswordLoaded(bool hasPassword);
    void sigPasswordStored(bool success);
    void sigPasswordCleared(bool success);

private slots:
    void handleNewConnection();
    void onSocketDisconnected();
    void onMessageReceived(const QString &message);

private:
    enum class KeychainRequest { Read, Write, Delete };

    void onKeyRestored(const QString &key, const QString &value);
    void onKeyMissing(const QString &key);
    void onKeyStored(const QString &key);
    void onKeyDeleted(const QString &key);
    void onKeychainError(const QString &errorText);
    void finishKeychainRequest(KeychainRequest request, bool success,
                               const QString &value = QString());

    bool listenNow(quint16 port);
    void renewSecret();
    void stopListening();
    void dropAllClients();
    void forget(QWebSocket *socket, bool release = true);
    void abortConnection(QWebSocket *socket);
    // The waiting connection a full table drops: the oldest of the host that
    // holds the most, counting only those that have had their time to answer
    // while there are any; null only when none is waiting.
    QWebSocket *oldestOfLargestHost() const;
    void closeNormally(QWebSocket *socket);
    void sendHello(QWebSocket *socket, const QByteArray &challenge);
    void admit(QWebSocket *socket);

    bool m_closing = false;
    QString m_password;
    bool m_passwordKnown = false;
    bool m_listenRequested = false;
    quint16 m_requestedPort = ServerPort;
    QByteArray m_salt;
    QByteArray m_secret;
    QWebSocketServer *m_server = nullptr;

    // The admitted client and the challenge it answered.
    QPointer<QWebSocket> m_client;
    QByteArray m_clientChallenge;
    // Connections still to answer their challenge, oldest first.
    struct Newcomer
    {
        QByteArray challenge;
        QString host; // peer address
        QTimer *deadline = nullptr;
        QElapsedTimer waiting; // since the connection arrived
    };
    QHash<QWebSocket *, Newcomer> m_newcomers;
    QList<QWebSocket *> m_newcomerOrder;

    KeyChainClass *m_keychain = nullptr;
    QList<KeychainRequest> m_keychainRequests;
    QList<QString> m_passwordsBeingStored;
    LogThrottle m_wrongAnswerLog{Timings::VirtualPadWarnings};
    LogThrottle m_crowdedLog{Timings::VirtualPadWarnings};
};
