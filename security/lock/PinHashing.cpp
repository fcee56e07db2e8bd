// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/lock/PinHashing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace pel::security {

QString hashSecretV2(const QString& secret, const QByteArray& salt)
{
    QByteArray utf8 = secret.toUtf8();
    unsigned char key[32];
    const int ok =
        PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), kPbkdf2Iterations, EVP_sha256(), int(sizeof key), key);
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
    if (ok != 1)
        throw std::runtime_error("PBKDF2 failed");
    const QString out =
        QStringLiteral("v2:") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key), sizeof key).toHex());
    OPENSSL_cleanse(key, sizeof key);
    return out;
}

QString hashSecretLegacy(const QString& secret, const QByteArray& salt)
{
    QByteArray input = salt + secret.toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()), digest);
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

bool constantTimeEquals(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char16_t(a[i].unicode() ^ b[i].unicode());
    return diff == 0;
}

QByteArray secureRandomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("the secure random source failed");
    return out;
}

void releaseThreadRandomState()
{
    OPENSSL_thread_stop();
}

}  // namespace pel::security
