/*
 * Queues keychain reads and writes per entry and runs only the head of each queue. enqueue starts
 * a request when its queue was idle; the keychain's success or error signal then leads to finish,
 * which drops the head and starts the next one. Every outcome has to reach finish, or the requests
 * behind it would wait forever.
 */
#include "zrglobalsettingsstore.h"

#include "keychainclass/keychainclass.h"

#include <QDebug>
#include <QJsonDocument>

ZRGlobalSettingsStore::ZRGlobalSettingsStore(QObject *parent) : QObject(parent) {}

ZRGlobalSettingsStore::~ZRGlobalSettingsStore() = default;

void ZRGlobalSettingsStore::read(const QString &pluginFolderName, ReadHandler handler)
{
    Request request;
    request.handler = std::move(handler);
    enqueue(pluginFolderName, std::move(request));
}

void ZRGlobalSettingsStore::write(const QString &pluginFolderName, const QJsonObject &settings)
{
    Request request;
    request.isWrite = true;
    request.settings = settings;
    enqueue(pluginFolderName, std::move(request));
}

int ZRGlobalSettingsStore::pendingCount() const
{
    // A read still counts while its handler runs, because finish comes after the handler.
    int count = 0;
    for (const QList<Request> &queue : m_queues)
        count += static_cast<int>(queue.size());
    return count;
}

void ZRGlobalSettingsStore::enqueue(const QString &key, Request request)
{
    QList<Request> &queue = m_queues[key];
    queue.append(std::move(request));
    // A size of 1 means nothing was running for this entry; otherwise finish gets to the new
    // request in its turn.
    if (queue.size() == 1)
        startNext(key);
}

void ZRGlobalSettingsStore::startNext(const QString &key)
{
    const auto it = m_queues.constFind(key);
    if (it == m_queues.constEnd() || it->isEmpty())
        return;
    const Request &request = it->constFirst();

    // One keychain object per request, so that its outcome (an error report
    // carries no key) belongs to this request alone.
    auto *keychain = new KeyChainClass(this);
    if (request.isWrite) {
        connect(keychain, &KeyChainClass::keyStored, this, [this, keychain, key] {
            // Deletion is deferred because the keychain object is still emitting this signal.
            keychain->deleteLater();
            finish(key);
        });
        // A failed write ends like a successful one, so the queue moves on.
        connect(keychain, &KeyChainClass::error, this, [this, keychain, key] {
            keychain->deleteLater();
            finish(key);
        });
        keychain->writeKey(
            key, QString::fromUtf8(QJsonDocument(request.settings).toJson(QJsonDocument::Compact)));
        return;
    }
    // Copied into the lambdas, since the request itself lives in the queue and finish removes it.
    const ReadHandler handler = request.handler;
    connect(keychain, &KeyChainClass::keyRestored, this,
            [this, keychain, key, handler](const QString &, const QString &text) {
                keychain->deleteLater();
                const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
                if (!document.isObject())
                    qWarning().noquote() << "Global settings of" << key << "are not a JSON object";
                // Called before finish, with this read still at the head: a request the handler
                // makes for the same entry is queued behind it and started by finish.
                if (handler)
                    handler(document.object());
                finish(key);
            });
    connect(keychain, &KeyChainClass::error, this, [this, keychain, key, handler] {
        // KeyChainClass has logged "Read key failed: ..." at the critical level.
        keychain->deleteLater();
        if (handler)
            handler(QJsonObject());
        finish(key);
    });
    keychain->readKey(key);
}

void ZRGlobalSettingsStore::finish(const QString &key)
{
    auto it = m_queues.find(key);
    if (it == m_queues.end())
        return;
    if (!it->isEmpty())
        it->removeFirst();
    if (it->isEmpty()) {
        // Idle entries leave the table, so it holds only entries with requests outstanding.
        m_queues.erase(it);
        return;
    }
    startNext(key);
}
