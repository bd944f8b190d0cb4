/*
 * Holds a group's values in memory and mirrors them to one keychain entry. Construction either
 * joins the Entry of a living store with the same service and group or reads the keychain through
 * load(). Reads are then answered from memory, while a change starts an asynchronous write of the
 * whole group that flush() can wait for. migrateFrom() relies on that order: it copies, writes,
 * flushes, and only then deletes the old values.
 */
#include "o0keychainstore.h"

#include "o0settingsstore.h"
#include "utilities/timings.h"

#include <qt6keychain/keychain.h>

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace {
// Runs a keychain job and waits for it, at most the keychain wait. The job is
// deleted when it ends, also when the wait gave up first.
bool runKeychainJob(QKeychain::Job *job)
{
    // Must be set before start(), as the job may outlive this function when the wait runs out.
    job->setAutoDelete(true);
    // Without this the library could fall back to unencrypted storage where no keychain is found.
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    // The loop is the context object, so a job that ends after the wait no longer reaches these
    // local variables through this connection.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&loop, &finished] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(Timings::ms(Timings::KeychainWait), &loop, &QEventLoop::quit);
    job->start();
    // A job that finished inside start() has already called quit(), which has no effect on a loop
    // not yet running; exec() would then last the full wait. User input is held back meanwhile,
    // but timers and other events still run.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished;
}
} // namespace

O0KeychainStore::O0KeychainStore(const QString &service, const QString &group, QObject *parent)
    : O0AbstractStore(parent), m_service(service), m_group(group)
{
    // GUI thread only, like every store.
    static QHash<QString, std::weak_ptr<Entry>> open;
    const QString name = m_service + QLatin1Char('\n') + entryKey();
    // The map holds weak pointers, so an entry goes away with its last store. lock() then gives
    // null, and the values are read afresh.
    m_entry = open.value(name).lock();
    if (m_entry)
        return;
    m_entry = std::make_shared<Entry>();
    // Registered before load(), whose event loop may run code that creates another store of the
    // same entry; that store then shares this one.
    open.insert(name, m_entry);
    load();
}

void O0KeychainStore::load()
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(entryKey());
    QByteArray data;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    connect(job, &QKeychain::Job::finished, this, [&data, &error, &errorText](QKeychain::Job *j) {
        error = j->error();
        errorText = j->errorString();
        if (error == QKeychain::NoError)
            data = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
    });
    if (!runKeychainJob(job)) {
        qWarning().noquote() << QStringLiteral("O0KeychainStore: the keychain did not answer; "
                                               "the %1 login is kept for this run only")
                                    .arg(m_group);
        return;
    }
    // No entry yet is the normal state before the first write: the keychain did answer, so it
    // counts as available.
    if (error == QKeychain::EntryNotFound) {
        m_entry->available = true;
        return;
    }
    if (error != QKeychain::NoError) {
        qWarning().noquote() << QStringLiteral("O0KeychainStore: reading the %1 login failed: %2")
                                    .arg(m_group, errorText);
        return;
    }
    m_entry->available = true;
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        m_entry->values.insert(it.key(), it->toString());
}

QString O0KeychainStore::value(const QString &key, const QString &defaultValue)
{
    const auto it = m_entry->values.constFind(key);
    return it == m_entry->values.constEnd() ? defaultValue : *it;
}

void O0KeychainStore::setValue(const QString &key, const QString &value)
{
    QHash<QString, QString> &values = m_entry->values;
    // The contains() test tells a stored empty string from a missing key, for which value(key) is
    // empty too. Setting an empty value for a new key is therefore still written.
    if (values.value(key) == value && values.contains(key))
        return;
    values.insert(key, value);
    std::ignore = write();
}

// The keychain entry is replaced as a whole, so the JSON has to hold all values of the group, not
// just the changed one. It is built before the job starts; later changes need a write of their
// own. The returned true means only that the job was started.
bool O0KeychainStore::write()
{
    QJsonObject object;
    for (auto it = m_entry->values.constBegin(); it != m_entry->values.constEnd(); ++it)
        object.insert(it.key(), *it);
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryKey());
    job->setBinaryData(QJsonDocument(object).toJson(QJsonDocument::Compact));
    ++m_pendingWrites;
    // Pending writes are counted per store, not per shared Entry, so flush() does not wait for the
    // writes of another store.
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *j) {
        --m_pendingWrites;
        m_lastWriteOk = j->error() == QKeychain::NoError;
        if (!m_lastWriteOk) {
            const QString reason = j->errorString();
            qCritical().noquote() << QStringLiteral(
                                         "O0KeychainStore: storing the %1 login failed: %2")
                                         .arg(m_group, reason);
            emit sigWriteFailed(reason);
        }
    });
    job->start();
    return true;
}

bool O0KeychainStore::flush()
{
    // With nothing under way the answer is the outcome of the write that ended last, or true when
    // there was none.
    if (m_pendingWrites == 0)
        return m_lastWriteOk;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (m_pendingWrites == 0)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(Timings::ms(Timings::KeychainWait), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_pendingWrites == 0 && m_lastWriteOk;
}

void O0KeychainStore::migrateFrom(O0SettingsStore *legacy)
{
    if (!legacy)
        return;
    const QStringList keys = legacy->keys();
    if (keys.isEmpty())
        return;
    if (!m_entry->available) {
        qWarning().noquote() << QStringLiteral("O0KeychainStore: the %1 login stays where it is "
                                               "until the keychain can be reached")
                                    .arg(m_group);
        return;
    }
    for (const QString &key : keys) {
        // A value already in the keychain wins over the old one. If both hold token.a and only the
        // settings hold linked.a, just linked.a is copied, yet both are removed from the settings
        // below.
        if (!m_entry->values.contains(key))
            m_entry->values.insert(key, legacy->value(key));
    }
    std::ignore = write();
    // Nothing is deleted until the write is confirmed, so after a failure a later call can try
    // again.
    if (!flush()) {
        qWarning().noquote() << QStringLiteral("O0KeychainStore: the %1 login could not be moved "
                                               "to the keychain; it stays in the settings")
                                    .arg(m_group);
        return;
    }
    for (const QString &key : keys)
        legacy->remove(key);
    legacy->settings()->sync();
    qInfo().noquote() << QStringLiteral("O0KeychainStore: the %1 login moved from the settings "
                                        "to the keychain")
                             .arg(m_group);
}
