#include "keychainclass/zrcontroller.h"

#include "keychainclass/keychainclass.h"

#include <QCoreApplication>

QPointer<ZRController> ZRController::thisInstance;

ZRController *ZRController::instance(QObject *parent)
{
    if (!thisInstance) {
        thisInstance = new ZRController(parent);
        // Deferred deletion would never run once the application object is
        // gone, so the instance is released right when it goes.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            ZRController *created = thisInstance;
            QObject::connect(app, &QObject::destroyed, created, [created] { delete created; });
        }
    }
    return thisInstance;
}

ZRController::ZRController(QObject *parent) : QObject(parent), m_keyChain(new KeyChainClass)
{
    connect(m_keyChain, &KeyChainClass::keyRestored, this, &ZRController::onKeyRestored);
    connect(m_keyChain, &KeyChainClass::keyStored, this, &ZRController::onKeyStored);
    connect(m_keyChain, &KeyChainClass::keyDeleted, this, &ZRController::onKeyDeleted);
    connect(m_keyChain, &KeyChainClass::error, this, &ZRController::onKeyChainError);
}

ZRController::~ZRController()
{
    delete m_keyChain;
}

void ZRController::readKey(const QString &key)
{
    m_keyChain->readKey(key);
}

void ZRController::writeKey(const QString &key, const QString &value)
{
    m_keyChain->writeKey(key, value);
}

void ZRController::deleteKey(const QString &key)
{
    m_keyChain->deleteKey(key);
}

// The outcome of a request is only logged (by the store, on failure).
void ZRController::onKeyRestored(const QString &, const QString &) {}
void ZRController::onKeyStored(const QString &) {}
void ZRController::onKeyDeleted(const QString &) {}
void ZRController::onKeyChainError(const QString &) {}
