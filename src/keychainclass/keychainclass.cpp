/*
 * Turns a read, write or delete request into a qtkeychain job and the job's outcome into a signal.
 * The request methods build the fitting job; startJob configures it, ties its finished signal to
 * onJobFinished together with the operation and key, and starts it. The key travels with the job
 * instead of in a member, so several requests can be pending at once and each signal still names
 * its own key.
 */
#include "keychainclass/keychainclass.h"

#include <qt6keychain/keychain.h>

#include <QDebug>

const QString KeyChainClass::ServiceName = QStringLiteral("keychain.corvalinth.project.app");

KeyChainClass::KeyChainClass(QObject *parent) : KeyChainClass(ServiceName, parent) {}

KeyChainClass::KeyChainClass(const QString &service, QObject *parent)
    : QObject(parent), m_service(service)
{}

KeyChainClass::~KeyChainClass() = default;

void KeyChainClass::readKey(const QString &key)
{
    startJob(new QKeychain::ReadPasswordJob(m_service), Operation::Read, key);
}

void KeyChainClass::readOptionalKey(const QString &key)
{
    startJob(new QKeychain::ReadPasswordJob(m_service), Operation::ReadOptional, key);
}

void KeyChainClass::writeKey(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setTextData(value);
    startJob(job, Operation::Write, key);
}

void KeyChainClass::deleteKey(const QString &key)
{
    startJob(new QKeychain::DeletePasswordJob(m_service), Operation::Delete, key);
}

void KeyChainClass::startJob(QKeychain::Job *job, Operation operation, const QString &key)
{
    // The job has no parent: qtkeychain may still be working on it when this
    // object goes away, so it deletes itself once finished. The connection's
    // context drops the report when this object no longer exists.
    job->setAutoDelete(true);
    // With the fallback off, a job that finds no usable keychain ends in an error instead of
    // keeping the text unencrypted.
    job->setInsecureFallback(false);
    job->setKey(key);
    // operation and key are captured by value: the caller's string may be gone by the time the job
    // finishes.
    connect(job, &QKeychain::Job::finished, this, [this, operation, key](QKeychain::Job *finished) {
        onJobFinished(finished, operation, key);
    });
    job->start();
}

void KeyChainClass::onJobFinished(QKeychain::Job *job, Operation operation, const QString &key)
{
    // Only the optional read takes this way out; a plain readKey of a missing entry goes on to the
    // error report below.
    if (operation == Operation::ReadOptional && job->error() == QKeychain::EntryNotFound) {
        qInfo().noquote() << QStringLiteral("Keychain entry %1 is not set").arg(key);
        emit keyMissing(key);
        return;
    }
    if (job->error() != QKeychain::NoError) {
        QString message;
        switch (operation) {
        case Operation::Read:
        case Operation::ReadOptional:
            message = QStringLiteral("Read key failed: %1");
            break;
        case Operation::Write:
            message = QStringLiteral("Write key failed: %1");
            break;
        case Operation::Delete:
            message = QStringLiteral("Delete key failed: %1");
            break;
        }
        message = message.arg(job->errorString());
        qCritical().noquote() << message;
        emit error(message);
        return;
    }

    switch (operation) {
    case Operation::Read:
    case Operation::ReadOptional:
        // The cast holds because both read operations are started with a ReadPasswordJob. The text
        // has to be taken here, as the job deletes itself after reporting.
        emit keyRestored(key, static_cast<QKeychain::ReadPasswordJob *>(job)->textData());
        break;
    case Operation::Write:
        emit keyStored(key);
        break;
    case Operation::Delete:
        emit keyDeleted(key);
        break;
    }
}
