#include "installersignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

InstallerSignature::InstallerSignature(QByteArray publicKey) : m_publicKey(std::move(publicKey)) {}

QByteArray InstallerSignature::builtInKey()
{
#ifdef CORVALINTH_UPDATE_PUBLIC_KEY
    return QByteArray::fromHex(QByteArrayLiteral(CORVALINTH_UPDATE_PUBLIC_KEY));
#else
    return QByteArray();
#endif
}

bool InstallerSignature::verify(const QString &filePath, const QByteArray &signature,
                                QString *reason) const
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (m_publicKey.size() != 32)
        return refuse(QStringLiteral("this build has no key to check installers with"));
    QByteArray raw = signature;
    if (raw.size() != 64)
        raw = QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (raw.size() != 64)
        return refuse(QStringLiteral("the signature is missing or malformed"));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the installer cannot be read: %1").arg(file.errorString()));
    const qint64 size = file.size();
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data)
        return refuse(QStringLiteral("the installer cannot be mapped"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(m_publicKey.constData()),
            size_t(m_publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return refuse(QStringLiteral("the key cannot be used"));
    static const unsigned char empty = 0;
    const int result =
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(raw.constData()),
                         size_t(raw.size()), data ? data : &empty, size_t(size));
    if (result != 1)
        return refuse(QStringLiteral("the signature does not match the installer"));
    return true;
}
