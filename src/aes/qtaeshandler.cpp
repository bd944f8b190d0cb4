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
    const QSettings settings(Utilities::getCorvalinthConfigFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), QLatin1String(fallback)).toString();
}

QByteArray hashOf(const QString &text, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(text.toUtf8(), algorithm);
}

} // namespace

QtAESHandler::QtAESHandler(QObject *parent)
    : QObject(parent)
{
}

QString QtAESHandler::secretKeyText()
{
    return readText(kSecretKeySetting, kDefaultSecretKey);
}

QString QtAESHandler::ivText()
{
    return readText(kIvSetting, kDefaultIv);
}

QString QtAESHandler::encryptECB(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QByteArray data = QAESEncryption::Crypt(QAESEncryption::AES_128, QAESEncryption::ECB, text.toUtf8(),
                                                  hashOf(secretKeyText(), QCryptographicHash::Md5), QByteArray(),
                                                  QAESEncryption::ZERO);
    return QString::fromLatin1(data.toBase64());
}

QString QtAESHandler::decryptECB(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QByteArray data = QAESEncryption::Decrypt(QAESEncryption::AES_128, QAESEncryption::ECB,
                                                    QByteArray::fromBase64(text.toLatin1()),
                                                    hashOf(secretKeyText(), QCryptographicHash::Md5),
                                                    QByteArray(), QAESEncryption::ZERO);
    return QString::fromUtf8(QAESEncryption::RemovePadding(data, QAESEncryption::ZERO));
}

QString QtAESHandler::encryptCBC(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QByteArray data = QAESEncryption::Crypt(QAESEncryption::AES_256, QAESEncryption::CBC, text.toUtf8(),
                                                  hashOf(secretKeyText(), QCryptographicHash::Sha256),
                                                  hashOf(ivText(), QCryptographicHash::Md5), QAESEncryption::ISO);
    return QString::fromLatin1(data.toBase64());
}

QString QtAESHandler::decryptCBC(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QByteArray data = QAESEncryption::Decrypt(QAESEncryption::AES_256, QAESEncryption::CBC,
                                                    QByteArray::fromBase64(text.toLatin1()),
                                                    hashOf(secretKeyText(), QCryptographicHash::Sha256),
                                                    hashOf(ivText(), QCryptographicHash::Md5), QAESEncryption::ISO);
    return QString::fromUtf8(QAESEncryption::RemovePadding(data, QAESEncryption::ISO));
}
