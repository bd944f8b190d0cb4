#pragma once

#include <QByteArray>

// The salted challenge-response of the virtual-pad link, on Base64 texts:
//   secret = Base64(SHA-256(password ‖ salt text))
//   answer = Base64(SHA-256(secret text ‖ challenge text))
// Randomness comes from the system's cryptographic generator.

// 32 random bytes as Base64 text (44 characters).
[[nodiscard]] QByteArray GenerateSalt();
[[nodiscard]] QByteArray GenerateSecret(const QByteArray &password, const QByteArray &salt);
// Compares the expected answer with the given one in constant time.
[[nodiscard]] bool CheckAuthenticationString(const QByteArray &secret, const QByteArray &challenge,
                                             const QByteArray &answer);
// length characters drawn uniformly from A-Z, a-z and 0-9.
[[nodiscard]] QByteArray GeneratePassword(int length);
