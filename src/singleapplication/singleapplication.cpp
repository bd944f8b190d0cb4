/*
 * Decides at construction whether this process is the primary instance, using a shared memory
 * block that is read and written under its lock. With no primary recorded it becomes one;
 * otherwise it runs on as a secondary, or asks the primary to show itself and exits. The other
 * methods rely on the private object made there. The class also watches mouse presses to wake the
 * device screen, and can start a program when it is destroyed.
 */
#include "singleapplication.h"
#include "singleapplication_p.h"

#include "usbmanager/timertool.h"
#include "usbmanager/usbmanager.h"
#include "utilities/timings.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QSharedMemory>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>
#include <tuple>

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, Options options,
                                     int timeout, const QString &userData)
    : QApplication(argc, argv), d(new SingleApplicationPrivate(this))
{
    elapsedCounter = new TimerTool(this);
    elapsedCounter->startTimerTool(unsigned(Timings::ms(Timings::WakeOnPressTick)));

    d->options = options;
    if (!userData.isEmpty())
        d->addAppData(userData);
    // Options and user data are set before the name is made, and the name before any block is
    // looked for.
    d->genBlockServerName();
    SingleApplicationPrivate::randomSleep();

    // A block left behind by a process that ended without cleaning up is
    // released here. The block's key file may be gone while the block stays
    // (a cleaned temporary folder): then only the refused creation finds the
    // block, so the left-over is looked for once more and creation retried.
    d->discardOrphanedBlock();
    d->memory = new QSharedMemory(d->blockServerName);
    bool created = d->memory->create(sizeof(InstanceBlock));
    if (!created && d->memory->error() == QSharedMemory::AlreadyExists) {
        d->discardOrphanedBlock();
        created = d->memory->create(sizeof(InstanceBlock));
    }
    // Both successful branches end with the block attached and locked; create() attaches by
    // itself. The lock is then held until the role is settled, except for the pauses in the loop
    // below.
    if (created) {
        if (!d->memory->lock()) {
            qCritical() << "SingleApplication: Unable to lock memory block after create.";
            d->abortSafely();
        }
        d->initializeMemoryBlock();
    } else if (d->memory->error() == QSharedMemory::AlreadyExists) {
        if (!d->memory->attach()) {
            qCritical() << "SingleApplication: Unable to attach to shared memory block.";
            d->abortSafely();
        }
        if (!d->memory->lock()) {
            qCritical() << "SingleApplication: Unable to lock memory block after attach.";
            d->abortSafely();
        }
    } else {
        qCritical() << "SingleApplication: Unable to create block.";
        d->abortSafely();
    }

    const auto *block = static_cast<const InstanceBlock *>(d->memory->constData());
    QElapsedTimer clock;
    clock.start();
    // A wrong checksum can mean that another launch has created the block but not yet filled it.
    // Such a launch gets time to finish; after the limit this process fills the block itself.
    while (d->blockChecksum() != block->checksum) {
        if (clock.elapsed() > Timings::ms(Timings::InstanceBlockInconsistent)) {
            qWarning() << "SingleApplication: Shared memory block has been in an inconsistent "
                          "state from more than 5s. Assuming primary instance failure.";
            d->initializeMemoryBlock();
        }
        // The lock must be let go during the pause, or the other process could never finish
        // writing. It is taken again before the loop condition reads the block.
        d->memory->unlock();
        SingleApplicationPrivate::randomSleep();
        if (!d->memory->lock()) {
            qCritical() << "SingleApplication: Unable to lock memory after random wait.";
            d->abortSafely();
        }
    }

    // Tested and claimed under the same lock, so two launches cannot both find 0 and become
    // primary.
    if (block->primary == 0) {
        d->startPrimary();
        d->memory->unlock();
        return;
    }
    if (allowSecondary) {
        d->startSecondary();
        // The result is ignored because a secondary runs on whether or not the primary was told.
        if (d->options.testFlag(NotifyOnSecondary))
            std::ignore = d->connectToPrimary(timeout, SingleApplicationPrivate::SecondaryStarted);
        d->memory->unlock();
        return;
    }
    d->memory->unlock();
    // Whether the primary answered or not, this launch ends here, saying so
    // in one line (the log file is the running instance's).
    if (d->connectToPrimary(timeout, SingleApplicationPrivate::LaunchRequest))
        std::fputs("Already running: the running instance was asked to show its window.\n", stderr);
    else
        std::fputs("Already running, but the running instance did not answer the request to "
                   "show its window.\n",
                   stderr);
    // std::exit does not run the destructor of this half-built object, so the private part is
    // deleted by hand.
    delete d;
    d = nullptr;
    std::exit(EXIT_SUCCESS);
}

SingleApplication::~SingleApplication()
{
    // The private part goes before the new process starts, so that process does not meet this
    // instance's server object still alive.
    delete d;
    d = nullptr;
    if (!restartProgram.isEmpty()) {
        if (!QProcess::startDetached(restartProgram, restartArguments, restartWorkingDirectory))
            qCritical().noquote() << "Cannot start the application again:" << restartProgram;
    }
}

bool SingleApplication::isPrimary() const
{
    // The server pointer is the sole mark of the role; isSecondary() is the exact opposite.
    return d->server != nullptr;
}

bool SingleApplication::isSecondary() const
{
    return d->server == nullptr;
}

quint32 SingleApplication::instanceId() const
{
    return d->instanceNumber;
}

qint64 SingleApplication::primaryPid() const
{
    return d->primaryPid();
}

QString SingleApplication::primaryUser() const
{
    return d->primaryUser();
}

QString SingleApplication::currentUser() const
{
    return SingleApplicationPrivate::getUsername();
}

QStringList SingleApplication::userData() const
{
    return d->appData();
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout, SendMode sendMode)
{
    // A primary has no one to send to. False therefore means either that, a failed connection or
    // an unconfirmed write.
    if (isPrimary())
        return false;
    if (!d->connectToPrimary(timeout, SingleApplicationPrivate::MessageSession))
        return false;
    return d->writeConfirmedMessage(timeout, message, sendMode);
}

void SingleApplication::setUsbManeger(UsbManager *manager)
{
    // Just the pointer is kept, so the manager must outlive its use in notify() or be replaced by
    // null, which turns the wake-up off.
    usbManager = manager;
}

void SingleApplication::startAgainAfterExit(const QString &program, const QStringList &arguments,
                                            const QString &workingDirectory)
{
    // Nothing starts yet: the destructor uses these values, and an empty program means no restart.
    restartProgram = program;
    restartArguments = arguments;
    restartWorkingDirectory = workingDirectory;
}

bool SingleApplication::notify(QObject *receiver, QEvent *event)
{
    // One physical press can pass through here more than once, for the window and then the widget.
    // The counter limits the wake-up to one per WakeOnPressTick.
    if (event->type() == QEvent::MouseButtonPress &&
        elapsedCounter->getCurrentTime() >=
            static_cast<unsigned long long>(Timings::ms(Timings::WakeOnPressTick))) {
        if (usbManager) {
            usbManager->resetScreenOffTimer(-1);
            usbManager->sendWakeUpScreenPack();
        }
        // Set back even without a manager, so the next wake-up waits until the counter has reached
        // the limit again.
        elapsedCounter->setCurrentTime(0);
    }
    // The event is delivered in every case; the wake-up never consumes the press.
    return QApplication::notify(receiver, event);
}
