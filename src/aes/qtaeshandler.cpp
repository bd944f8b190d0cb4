/*
 * Turns text into AES-enciphered Base64 and back under one of two fixed schemes. A call with
 * non-empty text reads the key text, and for CBC the IV text, from the settings, hashes them to
 * the sizes AES needs and passes them to the static functions of QAESEncryption. encrypt and
 * decrypt must derive key and IV alike, or text enciphered earlier can no longer be read.
 */
#include "aes/qtaeshandler.h"

#include "aes/qaesencryption.h"
#include "utilities/utilities.h"

#include <QCryptographicHash>
#include <QSettings>

namespace {

const char kSecretKeySetting[] = "AES/secretKey";
const char kIvSetting[] = "AES/iv";
// The texts shipped with the application, used while the settings hold none.
const char kDefaultSecretKey[] = "corvalinth2026_aeskey001";
const char kDefaultIv[] = "corvalinthaesiv20260001";

QString readText(const char *key, const char *fallback)
{
    // The fallback applies only when the entry is absent; an entry that is present but empty
    // yields an empty text.
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), QLatin1String(fallback)).toString();
}

QByteArray hashOf(const QString &text, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(text.toUtf8(), algorithm);
}

} // namespace

QtAESHandler::QtAESHandler(QObject *parent) : QObject(parent) {}

QString QtAESHandler::secretKeyText()
{
    return readText(kSecretKeySetting, kDefaultSecretKey);
}

QString QtAESHandler::ivText()
{
    return readText(kIvSetting, kDefaultIv);
}

namespace {

// The two ciphers the handler offers.
struct Scheme
{
    QAESEncryption::Aes level;
    QAESEncryption::Mode mode;
    QAESEncryption::Padding padding;
    QCryptographicHash::Algorithm keyHash;
};
// The hash must produce exactly the key length of the level: MD5 gives the 16 bytes of AES-128,
// SHA-256 the 32 of AES-256. Any other pairing is rejected as invalid input and gives an empty
// result.
const Scheme kEcb{QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::ZERO,
                  QCryptographicHash::Md5};
const Scheme kCbc{QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::ISO,
                  QCryptographicHash::Sha256};

QString encrypt(const Scheme &scheme, const QString &text)
{
    if (text.isEmpty())
        return text;
    // MD5 serves here for its 16-byte length, which equals the block size an IV must have.
    const QByteArray iv = scheme.mode == QAESEncryption::ECB
                              ? QByteArray()
                              : hashOf(QtAESHandler::ivText(), QCryptographicHash::Md5);
    const QByteArray data = QAESEncryption::Crypt(
        scheme.level, scheme.mode, text.toUtf8(),
        hashOf(QtAESHandler::secretKeyText(), scheme.keyHash), iv, scheme.padding);
    return QString::fromLatin1(data.toBase64());
}

QString decrypt(const Scheme &scheme, const QString &text)
{
    if (text.isEmpty())
        return text;
    const QByteArray iv = scheme.mode == QAESEncryption::ECB
                              ? QByteArray()
                              : hashOf(QtAESHandler::ivText(), QCryptographicHash::Md5);
    // If the decoded data is not a whole number of blocks, Decrypt returns nothing, RemovePadding
    // passes that on, and the caller gets an empty string.
    const QByteArray data = QAESEncryption::Decrypt(
        scheme.level, scheme.mode, QByteArray::fromBase64(text.toLatin1()),
        hashOf(QtAESHandler::secretKeyText(), scheme.keyHash), iv, scheme.padding);
    return QString::fromUtf8(QAESEncryption::RemovePadding(data, scheme.padding));
}

} // namespace

QString QtAESHandler::encryptECB(const QString &text)
{
    return encrypt(kEcb, text);
}

QString QtAESHandler::decryptECB(const QString &text)
{
    return decrypt(kEcb, text);
}

QString QtAESHandler::encryptCBC(const QString &text)
{
    return encrypt(kCbc, text);
}

QString QtAESHandler::decryptCBC(const QString &text)
{
    return decrypt(kCbc, text);
}
