#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>

// Checks a detached Ed25519 signature of a downloaded installer against a
// public key (32 raw bytes). What is signed is the release statement, which
// binds the installer's SHA-256 to the version it installs, so that an older
// installer cannot be handed out as a newer version. The application's key is
// built in (CORVALINTH_UPDATE_PUBLIC_KEY at configure time, 64 hex digits); a
// build without one accepts no installer and offers no update.
class InstallerSignature
{
public:
    explicit InstallerSignature(QByteArray publicKey);

    // The key built into the application; empty when the build has none.
    static QByteArray builtInKey();
    // Whether there is a key to check installers with.
    bool hasKey() const;

    // The text that a release signs: "corvalinth-installer\nversion <version>\n
    // sha256 <the installer's SHA-256, 64 lower-case hex digits>\n".
    static QByteArray statement(const QString &version, const QByteArray &sha256);

    // signature: 64 raw bytes, or their base64 text, over the statement of
    // version (four decimal numbers) and the file. False with the reason when
    // the key, the signature, the version or the file is missing or malformed,
    // or they do not match.
    [[nodiscard]] bool verify(const QString &filePath, const QString &version,
                              const QByteArray &signature, QString *reason = nullptr) const;
    // The same check over a whole file's bytes as they are (the store's signed
    // archives, whose catalogue entry names them).
    [[nodiscard]] bool verifyFile(const QString &filePath, const QByteArray &signature,
                                  QString *reason = nullptr) const;

private:
    [[nodiscard]] bool verifyBytes(const uchar *message, size_t size, const QByteArray &signature,
                                   QString *reason) const;

    QByteArray m_publicKey;
};
