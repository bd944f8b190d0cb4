/*
 * Each write, delete or read gets its own KeyChainClass helper, a child of the store that is
 * deleted once the keychain has replied. A write also enters its text and a serial in two maps
 * keyed by action, so that the late reply to an older write cannot drop a newer text. Reads look
 * in the first map before they ask the keychain, and a copy is a read followed by a write.
 */
#include "zrpasswordstore.h"

#include "keychainclass/keychainclass.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

ZRPasswordStore *ZRPasswordStore::instancePointer = nullptr;

ZRPasswordStore::ZRPasswordStore(QObject *parent) : QObject(parent) {}

ZRPasswordStore *ZRPasswordStore::instance()
{
    if (!instancePointer)
        instancePointer = new ZRPasswordStore;
    return instancePointer;
}

void ZRPasswordStore::release()
{
    delete instancePointer;
    instancePointer = nullptr;
}

QString ZRPasswordStore::entryName(const QString &actionID)
{
    return QStringLiteral("password.") + actionID;
}

void ZRPasswordStore::store(const QString &actionID, const QString &text)
{
    if (actionID.isEmpty())
        return;
    if (text.isEmpty()) {
        remove(actionID);
        return;
    }
    // Serials start at 1, so none equals the 0 that value() gives for an action without an entry,
    // as after remove(). Of two quick writes with serials 1 and 2, the reply to 1 finds 2 in the
    // map and leaves the newer text alone.
    const quint64 serial = ++m_nextSerial;
    m_unconfirmed.insert(actionID, text);
    m_writeSerial.insert(actionID, serial);

    auto *keychain = new KeyChainClass(this);
    // After an error both entries stay, so fetch() keeps answering from memory.
    const auto done = [this, keychain, actionID, serial](bool ok) {
        if (!ok)
            qWarning().noquote() << QStringLiteral("The password of action %1 could not be kept "
                                                   "in the keychain")
                                        .arg(actionID);
        // A later write of the same action stays in memory until it is confirmed.
        if (m_writeSerial.value(actionID) == serial && ok) {
            m_unconfirmed.remove(actionID);
            m_writeSerial.remove(actionID);
        }
        keychain->deleteLater();
    };
    connect(keychain, &KeyChainClass::keyStored, this, [done] { done(true); });
    connect(keychain, &KeyChainClass::error, this, [done] { done(false); });
    keychain->writeKey(entryName(actionID), text);
}

void ZRPasswordStore::remove(const QString &actionID)
{
    if (actionID.isEmpty())
        return;
    // Both entries go before the keychain is asked, so the old text is no longer answered from
    // memory.
    m_unconfirmed.remove(actionID);
    m_writeSerial.remove(actionID);
    auto *keychain = new KeyChainClass(this);
    connect(keychain, &KeyChainClass::keyDeleted, keychain, &QObject::deleteLater);
    connect(keychain, &KeyChainClass::error, keychain, &QObject::deleteLater);
    keychain->deleteKey(entryName(actionID));
}

void ZRPasswordStore::fetch(const QString &actionID, QObject *context, Answer answer)
{
    // If the context is null, or destroyed before the reply, this pointer is null and the answer
    // is dropped.
    QPointer<QObject> guard(context);
    const auto reply = [guard, answer](bool found, const QString &text) {
        if (guard)
            answer(found, text);
    };
    if (actionID.isEmpty()) {
        // Answered through the event loop, so the callback does not run inside fetch().
        QTimer::singleShot(0, this, [reply] { reply(false, QString()); });
        return;
    }
    const auto it = m_unconfirmed.constFind(actionID);
    if (it != m_unconfirmed.constEnd()) {
        const QString text = *it;
        QTimer::singleShot(0, this, [reply, text] { reply(true, text); });
        return;
    }
    auto *keychain = new KeyChainClass(this);
    connect(keychain, &KeyChainClass::keyRestored, this,
            [reply, keychain](const QString &, const QString &text) {
                reply(true, text);
                keychain->deleteLater();
            });
    connect(keychain, &KeyChainClass::keyMissing, this, [reply, keychain] {
        reply(false, QString());
        keychain->deleteLater();
    });
    connect(keychain, &KeyChainClass::error, this, [reply, keychain] {
        reply(false, QString());
        keychain->deleteLater();
    });
    keychain->readOptionalKey(entryName(actionID));
}

void ZRPasswordStore::copyEntry(const QString &fromActionID, const QString &toActionID,
                                QObject *context)
{
    if (fromActionID.isEmpty() || toActionID.isEmpty() || fromActionID == toActionID)
        return;
    fetch(fromActionID, context, [this, toActionID](bool found, const QString &text) {
        // An empty text is not passed on, since store() would take it as a removal of the target's
        // entry.
        if (found && !text.isEmpty())
            store(toActionID, text);
    });
}
