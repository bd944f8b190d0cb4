#pragma once

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// Plugins' global settings in the operating system's keychain: one entry per
// plugin under one service of the application. Every request gets a qtkeychain
// job of its own, so a request never replaces the key or text of an earlier one
// that has not run yet; each outcome is reported once by a signal.
// The stored texts are secrets: they are never written to the log.
class KeyChainClass : public QObject
{
    Q_OBJECT

public:
    static const QString ServiceName; // "keychain.corvalinth.project.app"

    explicit KeyChainClass(QObject *parent = nullptr);
    // A store under another service (the application uses the default one).
    KeyChainClass(const QString &service, QObject *parent);
    ~KeyChainClass() override;

    QString service() const { return m_service; }

    Q_INVOKABLE void readKey(const QString &key);
    // Reads an entry that may not exist yet: its absence is the normal first
    // state, logged as information and reported by keyMissing, not as an error.
    Q_INVOKABLE void readOptionalKey(const QString &key);
    Q_INVOKABLE void writeKey(const QString &key, const QString &value);
    Q_INVOKABLE void deleteKey(const QString &key);

signals:
    void keyRestored(const QString &key, const QString &value);
    void keyMissing(const QString &key);
    void keyStored(const QString &key);
    void keyDeleted(const QString &key);
    void error(const QString &errorText);

private:
    enum class Operation { Read, ReadOptional, Write, Delete };

    void startJob(QKeychain::Job *job, Operation operation, const QString &key);
    void onJobFinished(QKeychain::Job *job, Operation operation, const QString &key);

    QString m_service;
};
