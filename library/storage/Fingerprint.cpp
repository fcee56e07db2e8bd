// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/Fingerprint.h"
#include "core/work/PoolRun.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace pel {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

QString hashErrorText()
{
    return QStringLiteral("hash_error_") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

bool readInto(QFile& file, char* into, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 got = file.read(into + done, length - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool hashRange(QFile& file, qint64 offset, qint64 length, EVP_MD_CTX* ctx)
{
    if (!file.seek(offset))
        return false;
    const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length));
    if (!readInto(file, buffer.get(), length))
        return false;
    return EVP_DigestUpdate(ctx, buffer.get(), std::size_t(length)) == 1;
}

// Reads a small file in one unbuffered read of its size (and more reads
// only if it grew meanwhile). The buffer lives for the call: one kept per
// thread stayed behind in every pool thread that ever hashed a file.
bool hashToEnd(QFile& file, qint64 size, EVP_MD_CTX* ctx)
{
    const qint64 chunk = std::clamp<qint64>(size + 1, 4096, kFingerprintWholeFileBelow);
    const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(chunk));
    for (;;) {
        const qint64 got = file.read(buffer.get(), chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (EVP_DigestUpdate(ctx, buffer.get(), std::size_t(got)) != 1)
            return false;
    }
}

}  // namespace

QString fingerprintFileNow(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return hashErrorText();
    const qint64 size = file.size();
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return hashErrorText();
    if (size >= kFingerprintWholeFileBelow) {
        const QByteArray sizeText = QByteArray::number(size);
        if (EVP_DigestUpdate(ctx.get(), sizeText.constData(), std::size_t(sizeText.size())) != 1 ||
            !hashRange(file, 0, kFingerprintBlock, ctx.get()) ||
            !hashRange(file, size - kFingerprintBlock, kFingerprintBlock, ctx.get()))
            return hashErrorText();
    } else if (!hashToEnd(file, size, ctx.get())) {
        return hashErrorText();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &digestSize) != 1)
        return hashErrorText();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(digestSize)).toHex());
}

QCoro::Task<QString> fileFingerprint(QString path)
{
    std::function<QString()> reading = [path] { return fingerprintFileNow(path); };
    const QString fingerprint = co_await runInPool(std::move(reading));
    co_return fingerprint;
}

}  // namespace pel
