#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

class QLineEdit;

// The network pad's address form: MAC address, IP address, mask and gateway.
// Every edit is stored at once in "CorvalinthDeviceAddress.json" in the
// configuration folder; an icon in each field tells whether its text is well
// formed.
class ZRDeviceAddress : public QWidget
{
    Q_OBJECT

public:
    explicit ZRDeviceAddress(QWidget *parent = nullptr);
    ~ZRDeviceAddress() override;

    static QString addressFilePath();
    // The file's content; empty when it is missing, unreadable or not JSON.
    static QJsonDocument getDeviceAddress();
    // The address to send to the pad: the file's object when every member it
    // holds is well formed, else an empty document (logged).
    static QJsonDocument getSendableDeviceAddress();
    // Writes the address compact and atomically; false (logged) when it could
    // not be written.
    [[nodiscard]] static bool saveDeviceAddress(QJsonObject &object);
    [[nodiscard]] static bool saveDeviceAddress(QJsonDocument &document);

    // The first valid interface's hardware address; empty when there is none.
    static QString getMAC();
    // The first IPv4 address other than 0.0.0.0 and loopback; "127.0.0.1" when none.
    static QString getIP();

    static bool isWellFormedMac(const QString &text);
    static bool isWellFormedIPv4(const QString &text);

public slots:
    void macChanged(const QString &macString);
    void ipChanged(const QString &ipString);
    void maskChanged(const QString &maskString);
    void gatewayChanged(const QString &gatewayString);

private:
    void storeEdit(const QString &key, const QString &text, const QString &actionName,
                   bool wellFormed);
};
