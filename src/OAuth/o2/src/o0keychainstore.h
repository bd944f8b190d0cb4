#pragma once

#include "o0abstractstore.h"

#include <QHash>
#include <memory>

class O0SettingsStore;

// Keeps an OAuth client's values (tokens, codes, linked state) in the
// operating system's keychain: one entry per group, holding the group's values
// as a JSON object. The entry is read once at construction (waiting a bounded
// time) and written back after each change; nothing of it reaches the settings
// file or the log. Stores of the same entry alive at the same time share their
// values, so that one does not write back what another changed.
class O0KeychainStore : public O0AbstractStore
{
    Q_OBJECT

public:
    O0KeychainStore(const QString &service, const QString &group, QObject *parent = nullptr);

    QString value(const QString &key, const QString &defaultValue = QString()) override;
    void setValue(const QString &key, const QString &value) override;

    // Moves what an older version left scrambled in the settings into the
    // keychain once, and removes it from the settings when the keychain took it.
    void migrateFrom(O0SettingsStore *legacy);

    // False when the keychain could not be read (no Secret Service): values
    // then live for this run only.
    bool isAvailable() const { return m_entry->available; }
    QString entryKey() const { return QStringLiteral("oauth.") + m_group; }
    // Waits (bounded) until the writes under way have ended; true when all
    // succeeded. For shutdown and tests.
    bool flush();

signals:
    void sigWriteFailed(const QString &reason);

private:
    struct Entry
    {
        QHash<QString, QString> values;
        bool available = false;
    };
    void load();
    [[nodiscard]] bool write();

    QString m_service;
    QString m_group;
    std::shared_ptr<Entry> m_entry;
    int m_pendingWrites = 0;
    bool m_lastWriteOk = true;
};
