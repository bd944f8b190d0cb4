#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class KeyChainClass;

// The process-wide keychain facade the rest of the application calls. Requests
// return at once; outcomes go to the log only.
class ZRController : public QObject
{
    Q_OBJECT

public:
    // The first call creates the instance with that parent; later calls return
    // the same instance and ignore the argument. The instance is released when
    // the application object is destroyed.
    static ZRController *instance(QObject *parent = nullptr);

    ~ZRController() override;

    void readKey(const QString &key);
    void writeKey(const QString &key, const QString &value);
    void deleteKey(const QString &key);

    // The store the requests go to (for observers of the outcome).
    KeyChainClass *keyChain() const { return m_keyChain; }

private slots:
    void onKeyRestored(const QString &key, const QString &value);
    void onKeyStored(const QString &key);
    void onKeyDeleted(const QString &key);
    void onKeyChainError(const QString &errorText);

private:
    explicit ZRController(QObject *parent);

    static QPointer<ZRController> thisInstance;
    KeyChainClass *m_keyChain = nullptr;
};
