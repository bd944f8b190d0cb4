#pragma once

#include "o0abstractstore.h"
#include "o0simplecrypt.h"

#include <QSettings>

// Keeps each value in the application's settings under a group key, scrambled.
// Used to read what older versions stored; secrets go to O0KeychainStore.
class O0SettingsStore : public O0AbstractStore
{
    Q_OBJECT
    Q_PROPERTY(QString groupKey READ groupKey WRITE setGroupKey NOTIFY groupKeyChanged)

public:
    explicit O0SettingsStore(const QString &encryptionKey, QObject *parent = nullptr);
    O0SettingsStore(QSettings *settings, const QString &encryptionKey, QObject *parent = nullptr);

    QString groupKey() const { return m_groupKey; }
    void setGroupKey(const QString &groupKey);

    QString value(const QString &key, const QString &defaultValue = QString()) override;
    void setValue(const QString &key, const QString &value) override;

    // Removes the value (used when the values move elsewhere).
    void remove(const QString &key);
    // The keys stored under the group.
    QStringList keys() const;
    QSettings *settings() const { return m_settings; }

    // The 64-bit scrambler key derived from a key string.
    static quint64 keyFromString(const QString &encryptionKey);

signals:
    void groupKeyChanged();

private:
    QString fullKey(const QString &key) const;

    QString m_groupKey;
    QSettings *m_settings = nullptr;
    O0SimpleCrypt m_crypt;
};
