/*
 * Checks detached Ed25519 signatures through OpenSSL functions looked up at run time. For an
 * installer, the file is hashed, the release statement is built from the version and that hash,
 * and the signature is checked over the statement's text; for other signed files it is checked
 * over the file's own bytes. Both ways meet in verifyBytes, which brings the key, the signature
 * and the crypto library together. A refusal returns false and, if the caller passed a string for
 * it, a reason. The looked-up functions are shared by the whole process.
 */
#include "installersignature.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <memory>

namespace {

// The crypto library is opened with the first check, not linked: an
// installer is checked rarely, and loading it costs every start. The
// declarations of its header give the functions' types.
struct CryptoFunctions
{
    // decltype does not evaluate its operand, so naming the functions here needs no linking, yet
    // calls through the pointers are type-checked like direct ones.
    decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey = nullptr;
    decltype(&EVP_PKEY_free) freeKey = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verifyDigest = nullptr;

    bool complete() const
    {
        return newRawPublicKey && freeKey && newContext && freeContext && verifyInit &&
               verifyDigest;
    }
};

// A name the library lacks leaves the field null, which complete() finds afterwards.
template<typename Function>
void resolveCrypto(void *library, const char *name, Function &into)
{
    into = reinterpret_cast<Function>(::dlsym(library, name));
}

// Null, logged once, when the library or one of its functions is missing.
const CryptoFunctions *cryptoFunctions()
{
    // The static is initialised once, even when threads arrive together. A null result is kept
    // too, so a failed load is not tried again before the next start.
    static const CryptoFunctions *const functions = []() -> const CryptoFunctions * {
        // The major version names the library whose header this was built with.
        const char *const soname = "libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR);
        // RTLD_NOW makes unresolved symbols fail here and not during a check. The handle stays
        // open after success because the function pointers remain in use. A major version of 3
        // gives the name libcrypto.so.3.
        void *library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCritical().noquote() << "The crypto library cannot be opened; no installer is "
                                     "accepted:"
                                  << QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        // Static because its address is returned and must outlive the lambda.
        static CryptoFunctions found;
        resolveCrypto(library, "EVP_PKEY_new_raw_public_key", found.newRawPublicKey);
        resolveCrypto(library, "EVP_PKEY_free", found.freeKey);
        resolveCrypto(library, "EVP_MD_CTX_new", found.newContext);
        resolveCrypto(library, "EVP_MD_CTX_free", found.freeContext);
        resolveCrypto(library, "EVP_DigestVerifyInit", found.verifyInit);
        resolveCrypto(library, "EVP_DigestVerify", found.verifyDigest);
        if (!found.complete()) {
            qCritical().noquote() << "The crypto library" << soname
                                  << "lacks the Ed25519 check; no installer is accepted.";
            return nullptr;
        }
        return &found;
    }();
    return functions;
}

} // namespace

InstallerSignature::InstallerSignature(QByteArray publicKey) : m_publicKey(std::move(publicKey)) {}

QByteArray InstallerSignature::builtInKey()
{
#ifdef CORVALINTH_UPDATE_PUBLIC_KEY
    return QByteArray::fromHex(QByteArrayLiteral(CORVALINTH_UPDATE_PUBLIC_KEY));
#else
    return QByteArray();
#endif
}

bool InstallerSignature::hasKey() const
{
    // An Ed25519 public key has 32 bytes, so an empty key and one of another length both count as
    // no key.
    return m_publicKey.size() == 32;
}

QByteArray InstallerSignature::statement(const QString &version, const QByteArray &sha256)
{
    // The signing side must produce exactly these bytes: a change of wording, order or line ends
    // makes existing signatures fail. sha256 is the raw digest, 32 bytes that become 64 hex
    // digits.
    return "corvalinth-installer\nversion " + version.toLatin1() + "\nsha256 " + sha256.toHex() +
           "\n";
}

namespace {

bool refused(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

// The signature's 64 raw bytes, from themselves or their base64 text; empty
// when it is neither.
QByteArray rawSignature(const QByteArray &signature)
{
    // The size tells the forms apart: 64 bytes in base64 take 88 characters with padding or 86
    // without, so the text cannot pass for raw bytes.
    if (signature.size() == 64)
        return signature;
    // Strict decoding fails on any stray character, so the newline that often ends a text file is
    // trimmed first.
    const QByteArray raw =
        QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return raw.size() == 64 ? raw : QByteArray();
}

} // namespace

bool InstallerSignature::verifyBytes(const uchar *message, size_t size, const QByteArray &signature,
                                     QString *reason) const
{
    if (!hasKey())
        return refused(reason, QStringLiteral("this build has no key to check installers with"));
    const QByteArray raw = rawSignature(signature);
    if (raw.isEmpty())
        return refused(reason, QStringLiteral("the signature is missing or malformed"));
    const CryptoFunctions *crypto = cryptoFunctions();
    if (!crypto)
        return refused(reason, QStringLiteral("the crypto library cannot be used"));
    // The looked-up free functions serve as deleters, so both objects are released on every return
    // below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        crypto->newRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                reinterpret_cast<const unsigned char *>(m_publicKey.constData()),
                                size_t(m_publicKey.size())),
        crypto->freeKey);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(crypto->newContext(),
                                                                    crypto->freeContext);
    // The digest argument is null because Ed25519 does its own hashing. A null key or context ends
    // the condition before verifyInit is called.
    if (!key || !context ||
        crypto->verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return refused(reason, QStringLiteral("the key cannot be used"));
    // An empty file arrives as a null pointer with size 0; this byte gives the library a valid
    // address to go with it.
    static const unsigned char empty = 0;
    const int result = crypto->verifyDigest(
        context.get(), reinterpret_cast<const unsigned char *>(raw.constData()), size_t(raw.size()),
        message ? message : &empty, size);
    // Errors can give values other than 0, negative ones included, so the result is compared with
    // 1 and not used as a truth value.
    if (result != 1)
        return refused(reason, QStringLiteral("the signature does not match"));
    return true;
}

bool InstallerSignature::verify(const QString &filePath, const QString &version,
                                const QByteArray &signature, QString *reason) const
{
    // The cheap tests come first, so a bad key, version or signature is refused before a large
    // file is hashed.
    if (!hasKey())
        return refused(reason, QStringLiteral("this build has no key to check installers with"));
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]{1,18}(\\.[0-9]{1,18}){3}$"));
    if (!versionForm.match(version).hasMatch())
        return refused(reason,
                       QStringLiteral("the version \"%1\" is malformed").arg(version.left(40)));
    if (rawSignature(signature).isEmpty())
        return refused(reason, QStringLiteral("the signature is missing or malformed"));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return refused(reason,
                       QStringLiteral("the installer cannot be read: %1").arg(file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData tells whether the end was reached; the file's error is asked as well, so that the
    // hash of a partly read file is not used.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return refused(reason,
                       QStringLiteral("the installer cannot be read: %1").arg(file.errorString()));
    const QByteArray message = statement(version, hash.result());
    if (!verifyBytes(reinterpret_cast<const uchar *>(message.constData()), size_t(message.size()),
                     signature, reason)) {
        // Only a mismatch gets the version added; other reasons pass unchanged. The prefix must
        // stay equal to the text in verifyBytes.
        if (reason && reason->startsWith(QLatin1String("the signature does not match")))
            *reason = QStringLiteral("the signature does not match the installer and version %1")
                          .arg(version);
        return false;
    }
    return true;
}

bool InstallerSignature::verifyFile(const QString &filePath, const QByteArray &signature,
                                    QString *reason) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return refused(reason,
                       QStringLiteral("the file cannot be read: %1").arg(file.errorString()));
    const qint64 size = file.size();
    // An empty file cannot be mapped and goes on as null with size 0. The mapping lasts while file
    // is open, which covers the check.
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data)
        return refused(reason, QStringLiteral("the file cannot be mapped"));
    return verifyBytes(data, size_t(size), signature, reason);
}
