/*
 * Reads and writes scrambled text in QSettings. A key is first put under the group by fullKey(),
 * and the value passes through m_crypt on its way in and out. The group key therefore has to be
 * set before values are accessed, and the same key string is needed to read back what was written.
 */
#include "o0settingsstore.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QMetaEnum>

quint64 O0SettingsStore::keyFromString(const QString &encryptionKey)
{
    const QByteArray digest =
        QCryptographicHash::hash(encryptionKey.toLatin1(), QCryptographicHash::Sha1);
    // The digest is not a decimal number: the conversion yields 0, and that is
    // the key every store has always used; it is kept so stored values read back.
    return digest.toULongLong(nullptr, 10);
}

O0SettingsStore::O0SettingsStore(const QString &encryptionKey, QObject *parent)
    : O0AbstractStore(parent), m_crypt(keyFromString(encryptionKey))
{
    m_settings = new QSettings(this);
}

O0SettingsStore::O0SettingsStore(QSettings *settings, const QString &encryptionKey, QObject *parent)
    : O0AbstractStore(parent), m_settings(settings), m_crypt(keyFromString(encryptionKey))
{
    // Takes ownership: the settings object passed in is deleted with this store and must not be
    // null.
    m_settings->setParent(this);
}

// Only changes where later calls look; values stored under the former group stay there.
void O0SettingsStore::setGroupKey(const QString &groupKey)
{
    if (m_groupKey == groupKey)
        return;
    m_groupKey = groupKey;
    emit groupKeyChanged();
}

QString O0SettingsStore::fullKey(const QString &key) const
{
    return m_groupKey.isEmpty() ? key : m_groupKey + QLatin1Char('/') + key;
}

QString O0SettingsStore::value(const QString &key, const QString &defaultValue)
{
    const QString full = fullKey(key);
    // The default stands for a missing key only. A value that is present but cannot be unscrambled
    // comes back as an empty string.
    if (!m_settings->contains(full))
        return defaultValue;
    return m_crypt.decryptToString(m_settings->value(full).toString());
}

void O0SettingsStore::setValue(const QString &key, const QString &value)
{
    m_settings->setValue(fullKey(key), m_crypt.encryptToString(value));
    // QSettings writes lazily; syncing here brings a write error into status() at once.
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError)
        return;
    qCritical() << "O0SettingsStore QSettings error:"
                << QMetaEnum::fromType<QSettings::Status>().valueToKey(status);
    if (status == QSettings::AccessError)
        qCritical() << "Did you forget to set organization name and application name in "
                       "QSettings or QCoreApplication?";
}

void O0SettingsStore::remove(const QString &key)
{
    // Not synced here, so several removals can share one sync() by the caller, as in
    // O0KeychainStore::migrateFrom().
    m_settings->remove(fullKey(key));
}

QStringList O0SettingsStore::keys() const
{
    if (m_groupKey.isEmpty())
        return m_settings->childKeys();
    // childKeys() lists direct keys only and without the group prefix, so they can be passed to
    // value() and remove() as they are. A missing endGroup() would put the prefix on later
    // accesses as well.
    m_settings->beginGroup(m_groupKey);
    const QStringList list = m_settings->childKeys();
    m_settings->endGroup();
    return list;
}
