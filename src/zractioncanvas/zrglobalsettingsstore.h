#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Plugins' global settings in the keychain, one entry per plugin folder name.
// Requests for one entry are served one after another in the order they were
// made, so a read made after a write returns what was written; requests for
// different entries run side by side. GUI thread only.
class ZRGlobalSettingsStore : public QObject
{
    Q_OBJECT

public:
    using ReadHandler = std::function<void(const QJsonObject &settings)>;

    explicit ZRGlobalSettingsStore(QObject *parent = nullptr);
    ~ZRGlobalSettingsStore() override;

    // Reads the entry; the handler gets the stored object, or an empty object
    // when the entry is missing or not a JSON object (logged).
    void read(const QString &pluginFolderName, ReadHandler handler);
    // Replaces the entry with the object as compact JSON.
    void write(const QString &pluginFolderName, const QJsonObject &settings);

    // Requests not yet finished (waiting ones included).
    int pendingCount() const;

private:
    struct Request
    {
        bool isWrite = false;
        QJsonObject settings;
        ReadHandler handler;
    };

    void enqueue(const QString &key, Request request);
    void startNext(const QString &key);
    void finish(const QString &key);

    QHash<QString, QList<Request>> m_queues; // the head of each list is running
};
