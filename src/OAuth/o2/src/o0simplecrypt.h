#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>

// A reversible scrambler keyed with 64 bits: it hides stored texts from a
// casual look, it is no encryption. Every scramble starts with a random byte,
// so the same text scrambles differently each time. The format (version 3):
// version byte, flags byte, then the chained body (random byte, integrity
// bytes, payload).
class O0SimpleCrypt
{
public:
    enum CompressionMode { CompressionAuto = 0, CompressionAlways = 1, CompressionNever = 2 };
    enum IntegrityProtectionMode { ProtectionNone = 0, ProtectionChecksum = 1, ProtectionHash = 2 };
    enum Error {
        ErrorNoError = 0,
        ErrorNoKeySet = 1,
        ErrorUnknownVersion = 2,
        ErrorIntegrityFailed = 3
    };
    enum CryptoFlag {
        CryptoFlagNone = 0,
        CryptoFlagCompression = 0x01,
        CryptoFlagChecksum = 0x02,
        CryptoFlagHash = 0x04
    };

    // The largest plain value a compressed value may unpack to.
    static constexpr quint32 MaxPlainSize = 1024 * 1024;

    O0SimpleCrypt();
    explicit O0SimpleCrypt(quint64 key);

    void setKey(quint64 key);
    bool hasKey() const { return !m_keyParts.isEmpty(); }
    QList<char> keyParts() const { return m_keyParts; }

    void setCompressionMode(CompressionMode mode) { m_compressionMode = mode; }
    CompressionMode compressionMode() const { return m_compressionMode; }
    void setIntegrityProtectionMode(IntegrityProtectionMode mode) { m_protectionMode = mode; }
    IntegrityProtectionMode integrityProtectionMode() const { return m_protectionMode; }
    Error lastError() const { return m_lastError; }

    QByteArray encryptToByteArray(const QByteArray &plain);
    QByteArray encryptToByteArray(const QString &plain);
    QString encryptToString(const QString &plain);
    QString encryptToString(const QByteArray &plain);
    QByteArray decryptToByteArray(const QByteArray &cypher);
    QByteArray decryptToByteArray(const QString &cypher);
    QString decryptToString(const QString &cypher);
    QString decryptToString(const QByteArray &cypher);

private:
    void splitKey();

    quint64 m_key = 0;
    QList<char> m_keyParts;
    CompressionMode m_compressionMode = CompressionAuto;
    IntegrityProtectionMode m_protectionMode = ProtectionChecksum;
    Error m_lastError = ErrorNoError;
    QRandomGenerator m_rand;
};
