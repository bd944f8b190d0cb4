/*
 * Scrambles bytes with a 64-bit key and reverses it, optionally with compression and an integrity
 * value. The output is a version byte, a flags byte and a body of one random byte, the integrity
 * value and the payload, with the body XORed in a chain. Encryption compresses first and computes
 * the integrity value over the result; decryption undoes the chain, checks integrity and only then
 * inflates. The flags travel with the data, so reading does not depend on the modes set on the
 * object. Both directions need a key and record their outcome in m_lastError.
 */
#include "o0simplecrypt.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>

#include <zlib.h>

namespace {
quint32 timeSeed()
{
    return quint32(QDateTime::currentMSecsSinceEpoch() & 0xFFFF);
}

// The zlib stream after the 4-byte size a compressed value announces,
// inflated into a buffer of that size and one byte more: a stream that gives
// more than it announced stops there and is refused, however much it would
// give, as is one that gives less.
QByteArray inflatedWithin(const QByteArray &value, quint32 announced, bool *intact)
{
    *intact = false;
    // Zeroed because inflateInit() reads the allocator and input fields; null allocators select
    // the zlib defaults.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        qWarning() << "O0SimpleCrypt: the decompressor does not start:" << stream.msg;
        return {};
    }
    // The caller has made sure that the value has at least 4 bytes and that the size is within
    // MaxPlainSize. With 10 announced the buffer has 11 bytes: a longer stream fills the eleventh,
    // so produced is 11 and differs from 10. With 0 announced there is still one byte to write to.
    QByteArray plain(qsizetype(announced) + 1, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(value.constData() + 4));
    stream.avail_in = uInt(value.size() - 4);
    stream.next_out = reinterpret_cast<Bytef *>(plain.data());
    stream.avail_out = uInt(plain.size());
    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    // Both tests are needed: a cut-off stream may have produced the right count without reaching
    // its end, and a complete one may have the wrong length.
    if (status != Z_STREAM_END || produced != announced) {
        qWarning().noquote() << QStringLiteral("O0SimpleCrypt: a compressed value that announces "
                                               "%1 bytes and inflates to %2 is refused")
                                    .arg(announced)
                                    .arg(produced > announced ? QStringLiteral("more")
                                                              : QString::number(produced));
        return {};
    }
    plain.truncate(qsizetype(announced));
    *intact = true;
    return plain;
}

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value >> 8);
    bytes[1] = char(value & 0xFF);
    return bytes;
}
} // namespace

// Leaves m_keyParts empty, so encryption and decryption fail with ErrorNoKeySet until setKey() is
// called.
O0SimpleCrypt::O0SimpleCrypt() : m_rand(timeSeed()) {}

O0SimpleCrypt::O0SimpleCrypt(quint64 key) : m_key(key), m_rand(timeSeed())
{
    splitKey();
}

void O0SimpleCrypt::setKey(quint64 key)
{
    m_key = key;
    splitKey();
}

void O0SimpleCrypt::splitKey()
{
    m_keyParts.clear();
    m_keyParts.reserve(8);
    // Lowest byte first: key 0x0102030405060708 gives the parts 08, 07, 06 and so on to 01.
    // Changing this order would make stored values unreadable.
    for (int i = 0; i < 8; ++i)
        m_keyParts.append(char((m_key >> (8 * i)) & 0xFF));
}

QByteArray O0SimpleCrypt::encryptToByteArray(const QString &plain)
{
    return encryptToByteArray(plain.toUtf8());
}

QByteArray O0SimpleCrypt::encryptToByteArray(const QByteArray &plain)
{
    if (m_keyParts.isEmpty()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }

    QByteArray payload = plain;
    char flags = CryptoFlagNone;
    if (m_compressionMode == CompressionAlways) {
        payload = qCompress(payload, 9);
        flags |= CryptoFlagCompression;
    } else if (m_compressionMode == CompressionAuto) {
        const QByteArray compressed = qCompress(payload, 9);
        // qCompress() adds a size prefix and the zlib framing, so short texts usually grow; they
        // are then stored as they are, without the flag.
        if (compressed.size() < payload.size()) {
            payload = compressed;
            flags |= CryptoFlagCompression;
        }
    }

    QByteArray integrity;
    if (m_protectionMode == ProtectionChecksum) {
        flags |= CryptoFlagChecksum;
        // Computed over the payload as stored, compressed or not, so that decryption can check it
        // before inflating anything.
        integrity = bigEndian16(qChecksum(payload, Qt::ChecksumIso3309));
    } else if (m_protectionMode == ProtectionHash) {
        flags |= CryptoFlagHash;
        integrity = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    }

    QByteArray body;
    body.reserve(1 + integrity.size() + payload.size());
    // As each byte is chained to the one before, this random byte alters the whole body, and equal
    // texts can give different results.
    body.append(char(m_rand.generate() & 0xFF));
    body.append(integrity);
    body.append(payload);

    char last = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Each byte is XORed with its key part and the previous output byte. With the parts 08 and
        // 07, the bytes 41 42 (hex) become 41^08 = 49 and 42^07^49 = 0C.
        body[i] = char(body.at(i) ^ m_keyParts.at(i % 8) ^ last);
        last = body.at(i);
    }

    QByteArray result;
    result.reserve(2 + body.size());
    result.append(char(0x03));
    result.append(flags);
    result.append(body);
    m_lastError = ErrorNoError;
    return result;
}

QString O0SimpleCrypt::encryptToString(const QString &plain)
{
    // Base64 because the scrambled bytes are not valid text.
    return QString::fromLatin1(encryptToByteArray(plain.toUtf8()).toBase64());
}

QString O0SimpleCrypt::encryptToString(const QByteArray &plain)
{
    return QString::fromLatin1(encryptToByteArray(plain).toBase64());
}

QByteArray O0SimpleCrypt::decryptToByteArray(const QString &cypher)
{
    return decryptToByteArray(QByteArray::fromBase64(cypher.toLatin1()));
}

QByteArray O0SimpleCrypt::decryptToByteArray(const QByteArray &cypher)
{
    if (m_keyParts.isEmpty()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }
    if (cypher.isEmpty()) {
        m_lastError = ErrorUnknownVersion;
        return QByteArray();
    }
    if (cypher.at(0) != char(0x03)) {
        qWarning() << "Invalid version or not a cyphertext.";
        m_lastError = ErrorUnknownVersion;
        return QByteArray();
    }
    // A value of the version byte alone is read as having no flags and an empty body, which yields
    // an empty result without an error.
    const char flags = cypher.size() > 1 ? cypher.at(1) : char(0);
    QByteArray body = cypher.mid(2);

    char last = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Saved before it is overwritten: the next step needs the scrambled byte, not the plain
        // one. Continuing the example of encryption, 0C^49^07 gives 42 again.
        const char current = body.at(i);
        body[i] = char(current ^ last ^ m_keyParts.at(i % 8));
        last = current;
    }
    // Drops the random byte, which carries no content.
    QByteArray rest = body.mid(1);

    bool intact = true;
    if (flags & CryptoFlagChecksum) {
        if (rest.size() < 2) {
            intact = false;
        } else {
            // The casts to quint8 matter where char is signed: a byte such as 0x80 would otherwise
            // be sign-extended and spoil the upper bits. The high byte comes first, as
            // bigEndian16() writes it.
            const quint16 stored = quint16((quint8(rest.at(0)) << 8) | quint8(rest.at(1)));
            rest = rest.mid(2);
            intact = stored == qChecksum(rest, Qt::ChecksumIso3309);
        }
    } else if (flags & CryptoFlagHash) {
        // 20 bytes is the length of a SHA-1 digest.
        if (rest.size() < 20) {
            intact = false;
        } else {
            const QByteArray stored = rest.left(20);
            rest = rest.mid(20);
            intact = stored == QCryptographicHash::hash(rest, QCryptographicHash::Sha1);
        }
    }
    // A compressed value is unpacked only when its integrity was checked and
    // the size it announces is within what a stored value can be, and then
    // into that size at most: the check proves only that the bytes are as
    // written, and a few kilobytes may inflate to gigabytes.
    if (intact && (flags & CryptoFlagCompression)) {
        const bool checked = flags & (CryptoFlagChecksum | CryptoFlagHash);
        // The size prefix of qCompress() is big-endian: 00 00 01 00 announces 256 bytes.
        const quint32 announced = rest.size() >= 4 ? (quint32(quint8(rest.at(0))) << 24) |
                                                         (quint32(quint8(rest.at(1))) << 16) |
                                                         (quint32(quint8(rest.at(2))) << 8) |
                                                         quint32(quint8(rest.at(3)))
                                                   : 0;
        // Tested before inflatedWithin() is called, as that function allocates the announced size
        // and skips 4 bytes unconditionally.
        if (!checked || rest.size() < 4 || announced > MaxPlainSize) {
            qWarning() << "O0SimpleCrypt: a compressed value without integrity check or with an "
                          "announced size of"
                       << announced << "bytes is refused";
            intact = false;
        } else {
            rest = inflatedWithin(rest, announced, &intact);
        }
    }
    if (!intact) {
        m_lastError = ErrorIntegrityFailed;
        return QByteArray();
    }
    m_lastError = ErrorNoError;
    return rest;
}

QString O0SimpleCrypt::decryptToString(const QString &cypher)
{
    // A failure and a stored empty text both give an empty string here; m_lastError tells them
    // apart.
    return QString::fromUtf8(decryptToByteArray(cypher));
}

QString O0SimpleCrypt::decryptToString(const QByteArray &cypher)
{
    return QString::fromUtf8(decryptToByteArray(cypher));
}
