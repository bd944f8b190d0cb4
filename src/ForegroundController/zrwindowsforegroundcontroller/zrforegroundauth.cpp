/*
 * Derives and checks the texts of the handshake without keeping any state, so the caller has to
 * hold on to the salt, secret and challenge. One helper hashes two texts in order: password and
 * salt give the secret, then secret and challenge give the expected answer.
 */
#include "zrforegroundauth.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>

namespace {

QByteArray sha256Base64(const QByteArray &first, const QByteArray &second)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(first);
    hash.addData(second);
    return hash.result().toBase64();
}

} // namespace

QByteArray GenerateSalt()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), int(sizeof(words))).toBase64();
}

QByteArray GenerateSecret(const QByteArray &password, const QByteArray &salt)
{
    return sha256Base64(password, salt);
}

bool CheckAuthenticationString(const QByteArray &secret, const QByteArray &challenge,
                               const QByteArray &answer)
{
    const QByteArray expected = sha256Base64(secret, challenge);
    if (expected.size() != answer.size())
        return false;
    // Differences are collected over the full length, so the time taken doesn't tell where the
    // first wrong character is.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ answer[i]);
    return difference == 0;
}

QByteArray GeneratePassword(int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray password;
    password.reserve(qMax(0, length));
    for (int i = 0; i < length; ++i)
        password.append(alphabet[QRandomGenerator::system()->bounded(62)]);
    return password;
}
