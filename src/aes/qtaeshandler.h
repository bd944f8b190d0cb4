#pragma once

#include <QObject>
#include <QString>

// Enciphers texts with AES and gives them as Base64 text, and back. The key and
// IV texts are settings (group "AES" of the settings file) whose defaults are
// the texts shipped with the application; only their hashes are used.
class QtAESHandler : public QObject
{
    Q_OBJECT

public:
    explicit QtAESHandler(QObject *parent = nullptr);

    // AES-128, ECB, zero padding; key: MD5 of the key text.
    [[nodiscard]] static QString encryptECB(const QString &text);
    [[nodiscard]] static QString decryptECB(const QString &text);
    // AES-256, CBC, 0x80 padding; key: SHA-256 of the key text, IV: MD5 of the IV text.
    [[nodiscard]] static QString encryptCBC(const QString &text);
    [[nodiscard]] static QString decryptCBC(const QString &text);

    // The key and IV texts, read from the settings file on every call.
    static QString secretKeyText();
    static QString ivText();
};
