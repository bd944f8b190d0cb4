#pragma once

#include <QByteArray>
#include <QString>

// Checks a detached Ed25519 signature over a downloaded installer against a
// public key (32 raw bytes). The application's key is built in
// (CORVALINTH_UPDATE_PUBLIC_KEY at configure time, 64 hex digits); a build
// without one accepts no installer.
class InstallerSignature
{
public:
    explicit InstallerSignature(QByteArray publicKey);

    // The key built into the application; empty when the build has none.
    static QByteArray builtInKey();

    // signature: 64 raw bytes, or their base64 text. False with the reason
    // when the key, the signature or the file is missing or they do not match.
    [[nodiscard]] bool verify(const QString &filePath, const QByteArray &signature,
                              QString *reason = nullptr) const;

private:
    QByteArray m_publicKey;
};
