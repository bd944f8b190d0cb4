#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

class QEvent;
class SingleApplicationPrivate;
class TimerTool;
class UsbManager;

// The application object of the process. Besides being the QApplication it
// keeps one instance running per user: the first process becomes the primary
// (it marks a shared-memory block and listens on a local socket, both named
// after a hash of the application's identity); a later launch announces
// itself to the primary, which emits instanceStarted, and ends with status 0.
// It also wakes the pad's screen on mouse presses in any of its windows.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    enum Mode {
        UserScope = 1,         // one instance per user; the server is open to its owner only
        NotifyOnSecondary = 4, // an allowed secondary announces itself too
        OmitVersion = 8,       // the application version stays out of the name
        OmitPath = 16,         // the executable's path stays out of the name
    };
    Q_DECLARE_FLAGS(Options, Mode)

    enum SendMode {
        ReturnAtOnce = 0,       // returns after the acknowledgements
        WaitForPrimaryClose = 1 // then waits until the primary closes the connection
    };

    // Returns only in a primary or an allowed secondary. A launch that may
    // not run ends the process with status 0; a shared block that cannot be
    // used ends it with status 1. timeout is in milliseconds.
    SingleApplication(int &argc, char **argv, bool allowSecondary, Options options, int timeout,
                      const QString &userData);
    // Clears this process's mark in the block and closes the server; then
    // starts the program asked for by startAgainAfterExit, if any.
    ~SingleApplication() override;

    SingleApplication(const SingleApplication &) = delete;
    SingleApplication &operator=(const SingleApplication &) = delete;

    [[nodiscard]] bool isPrimary() const;
    [[nodiscard]] bool isSecondary() const;
    [[nodiscard]] quint32 instanceId() const;
    [[nodiscard]] qint64 primaryPid() const;
    [[nodiscard]] QString primaryUser() const;
    [[nodiscard]] QString currentUser() const;
    [[nodiscard]] QStringList userData() const;

    // Sends a confirmed message to the primary over a connection of its own;
    // false in the primary, or when the primary did not acknowledge in time.
    [[nodiscard]] bool sendMessage(const QByteArray &message, int timeout, SendMode sendMode);

    // The pad whose screen mouse presses wake (not owned; may stay null).
    void setUsbManeger(UsbManager *usbManager);

    // A restart: the program is started, detached, by the destructor once this
    // process's guard is gone, so that the new process becomes the primary
    // instead of being turned away as a second instance.
    void startAgainAfterExit(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory);

    bool notify(QObject *receiver, QEvent *event) override;

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    TimerTool *elapsedCounter = nullptr;
    UsbManager *usbManager = nullptr;
    SingleApplicationPrivate *d = nullptr;

    QString restartProgram;
    QStringList restartArguments;
    QString restartWorkingDirectory;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
