// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupContainer.h"

#include "core/work/PoolRun.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <functional>
#include <memory>

namespace pel::backup {

namespace {

constexpr int kSlice = 65536;
constexpr int kFormEMinimum = 1 + kBackupSaltBytes + kBackupNonceBytes + kBackupTagBytes;  // 45
constexpr int kLegacyIvBytes = 16;
constexpr int kFormLMinimum = kBackupSaltBytes + kLegacyIvBytes + 16;  // 48

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("The cipher could not be set up.");
    return ctx;
}

auto* ubytes(QByteArray& b)
{
    return reinterpret_cast<unsigned char*>(b.data());
}
auto* ubytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    if (RAND_bytes(ubytes(out), n) != 1)
        throw std::runtime_error("The secure random source failed.");
    return out;
}

std::optional<QByteArray> gcmDecrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed)
{
    const QByteArray cipherText = sealed.left(sealed.size() - kBackupTagBytes);
    QByteArray tag = sealed.right(kBackupTagBytes);
    auto ctx = newContext();
    QByteArray out(cipherText.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, ubytes(key), ubytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), ubytes(out), &len, ubytes(cipherText), int(cipherText.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kBackupTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), ubytes(out) + len, &tail) != 1)
        return std::nullopt;
    out.truncate(len + tail);
    return out;
}

std::optional<QByteArray> cbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipherText)
{
    auto ctx = newContext();
    QByteArray out(cipherText.size() + 16, Qt::Uninitialized);
    int len = 0, tail = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, ubytes(key), ubytes(iv)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), ubytes(out), &len, ubytes(cipherText), int(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), ubytes(out) + len, &tail) != 1)
        return std::nullopt;
    out.truncate(len + tail);
    return out;
}

}  // namespace

BackupOpenError::BackupOpenError(const QString& message, bool keyProblem)
    : std::runtime_error(message.toStdString()), m_message(message), m_keyProblem(keyProblem)
{}

const QString& damagedBackupMessage()
{
    static const QString text =
        QStringLiteral("The backup file is damaged or incomplete, so it cannot be restored. Try an older backup.");
    return text;
}

const QString& wrongKeyMessage()
{
    static const QString text = QStringLiteral(
        "That recovery key does not open this backup. Check it and try again. If the key is right, "
        "the backup file may be damaged or incomplete.");
    return text;
}

const QString& notABackupMessage()
{
    static const QString text = QStringLiteral("This is not a Pelorin backup or export.");
    return text;
}

QByteArray deriveBackupKey(const QString& keyText, const QByteArray& salt, int iterations)
{
    const QByteArray password = keyText.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), ubytes(salt), int(salt.size()), iterations,
                          EVP_sha256(), int(key.size()), ubytes(key)) != 1)
        throw std::runtime_error("The backup key could not be derived.");
    return key;
}

QByteArray gzipCompress(const QByteArray& data)
{
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("The compressor could not be set up.");
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("The export could not be compressed.");
    out.truncate(written);
    return out;
}

bool isGzipData(const QByteArray& bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B;
}

std::variant<QByteArray, InflateFailure> inflateWithCap(const QByteArray& gzip, qint64 cap)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return InflateFailure::damaged;
    QByteArray out;
    QByteArray chunk(kSlice, Qt::Uninitialized);
    bool ended = false;
    std::optional<InflateFailure> failure;
    for (qsizetype at = 0; at < gzip.size() && !ended && !failure; at += kSlice) {
        const auto sliceLength = std::min<qsizetype>(kSlice, gzip.size() - at);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData() + at));
        zs.avail_in = uInt(sliceLength);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = uInt(chunk.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                failure = InflateFailure::damaged;
                break;
            }
            const qint64 produced = chunk.size() - qint64(zs.avail_out);
            if (qint64(out.size()) + produced > cap) {
                failure = InflateFailure::tooLarge;
                break;
            }
            out.append(chunk.constData(), qsizetype(produced));
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR && produced == 0)
                break;
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
    inflateEnd(&zs);
    if (failure)
        return *failure;
    if (!ended)
        return InflateFailure::damaged;
    return out;
}

QByteArray encryptBackupBytes(const QByteArray& gzip, const QString& keyText)
{
    const QByteArray salt = randomBytes(kBackupSaltBytes);
    const QByteArray nonce = randomBytes(kBackupNonceBytes);
    const QByteArray key = deriveBackupKey(keyText, salt);
    auto ctx = newContext();
    QByteArray sealed(gzip.size() + kBackupTagBytes, Qt::Uninitialized);
    int len = 0, tail = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kBackupNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, ubytes(key), ubytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), ubytes(sealed), &len, ubytes(gzip), int(gzip.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), ubytes(sealed) + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kBackupTagBytes, ubytes(sealed) + len + tail) != 1)
        throw std::runtime_error("The backup could not be encrypted.");
    sealed.truncate(len + tail + kBackupTagBytes);
    QByteArray out;
    out.reserve(1 + salt.size() + nonce.size() + sealed.size());
    out.append(kContainerVersion).append(salt).append(nonce).append(sealed);
    return out;
}

std::variant<QByteArray, BackupDecryptFailure> decryptBackupBytes(const QByteArray& stored, const QString& keyText)
{
    if (stored.isEmpty())
        return BackupDecryptFailure::damaged;
    std::optional<QByteArray> plain;
    if (stored[0] == kContainerVersion) {
        if (stored.size() < kFormEMinimum)
            return BackupDecryptFailure::damaged;
        const QByteArray salt = stored.mid(1, kBackupSaltBytes);
        plain = gcmDecrypt(deriveBackupKey(keyText, salt), stored.mid(1 + kBackupSaltBytes, kBackupNonceBytes),
                           stored.mid(1 + kBackupSaltBytes + kBackupNonceBytes));
    } else {
        if (stored.size() < kFormLMinimum || stored.size() % 16 != 0)
            return BackupDecryptFailure::damaged;
        const QByteArray salt = stored.left(kBackupSaltBytes);
        plain = cbcDecrypt(deriveBackupKey(keyText, salt), stored.mid(kBackupSaltBytes, kLegacyIvBytes),
                           stored.mid(kBackupSaltBytes + kLegacyIvBytes));
    }
    if (!plain)
        return BackupDecryptFailure::wrongKey;
    return *plain;
}

BackupPayload packBackupPayloadNow(const nlohmann::ordered_json& envelope, const std::optional<QString>& keyText)
{
    const std::string text = envelope.dump();
    const QByteArray json = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    BackupPayload payload;
    payload.jsonBytes = json.size();
    const QByteArray gzip = gzipCompress(json);
    payload.gzipBytes = gzip.size();
    if (!keyText) {
        payload.bytes = gzip;
        return payload;
    }
    payload.bytes = encryptBackupBytes(gzip, *keyText);
    // Read back at once, so a container that would not open is never saved.
    const auto back = decryptBackupBytes(payload.bytes, *keyText);
    if (!std::holds_alternative<QByteArray>(back) || std::get<QByteArray>(back) != gzip)
        throw BackupOpenError(QStringLiteral("The encrypted backup did not read back correctly, so it was not saved."),
                              false);
    return payload;
}

BackupDecodeResult decodeBackupBytesNow(const QByteArray& stored, const std::optional<QString>& keyText,
                                        qint64 inflateCap)
{
    BackupDecodeResult result;
    QByteArray bytes = stored;
    if (keyText) {
        auto plain = decryptBackupBytes(stored, *keyText);
        if (const auto* failure = std::get_if<BackupDecryptFailure>(&plain)) {
            result.wrongKey = *failure == BackupDecryptFailure::wrongKey;
            result.error = result.wrongKey ? wrongKeyMessage() : damagedBackupMessage();
            return result;
        }
        bytes = std::get<QByteArray>(std::move(plain));
    }
    const bool looksLikeBackup = keyText.has_value() || isGzipData(stored);
    bool tooLarge = false;
    bool failed = false;
    if (isGzipData(bytes)) {
        auto inflated = inflateWithCap(bytes, inflateCap);
        if (const auto* failure = std::get_if<InflateFailure>(&inflated)) {
            tooLarge = *failure == InflateFailure::tooLarge;
            failed = true;
        } else {
            bytes = std::get<QByteArray>(std::move(inflated));
        }
    }
    if (!failed) {
        // The parser refuses malformed UTF-8 as it reads.
        try {
            result.data = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
            return result;
        } catch (const nlohmann::json::exception&) {
            failed = true;
        }
    }
    if (tooLarge)
        result.error = QStringLiteral(
            "That backup is too large to open. A Pelorin backup is never this big, so it is probably not one.");
    else
        result.error = looksLikeBackup ? damagedBackupMessage() : notABackupMessage();
    return result;
}

QCoro::Task<BackupPayload> packBackupPayload(nlohmann::ordered_json envelope, std::optional<QString> keyText)
{
    std::function<BackupPayload()> packing = [envelope = std::move(envelope), keyText] {
        return packBackupPayloadNow(envelope, keyText);
    };
    return runInPool(std::move(packing));
}

QCoro::Task<BackupDecodeResult> decodeBackupBytes(QByteArray stored, std::optional<QString> keyText)
{
    std::function<BackupDecodeResult()> decoding = [stored = std::move(stored), keyText] {
        return decodeBackupBytesNow(stored, keyText);
    };
    return runInPool(std::move(decoding));
}

}  // namespace pel::backup
