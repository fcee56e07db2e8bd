// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/Fingerprint.h"
#include "core/work/PoolRun.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pel {

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

QString hashErrorText()
{
    return QStringLiteral("hash_error_") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Fetched once: naming the digest on each initialisation makes the library
// look it up among its providers, under a lock, for every file.
const EVP_MD* sha256()
{
    static const EVP_MD* const md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

class OpenFile {
public:
    explicit OpenFile(int fd) : m_fd(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool readAt(int fd, char* into, qint64 length, qint64 offset)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, into + done, std::size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool hashRange(int fd, qint64 offset, qint64 length, EVP_MD_CTX* ctx)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length));
    if (!readAt(fd, buffer.get(), length, offset))
        return false;
    return EVP_DigestUpdate(ctx, buffer.get(), std::size_t(length)) == 1;
}

// Reads a small file in one read of its size (and more reads only if it grew
// meanwhile). The buffer lives for the call: one kept per thread stayed
// behind in every pool thread that ever hashed a file.
bool hashToEnd(int fd, qint64 size, EVP_MD_CTX* ctx)
{
    const qint64 chunk = std::clamp<qint64>(size + 1, 4096, kFingerprintWholeFileBelow);
    const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(chunk));
    for (;;) {
        const ssize_t got = ::read(fd, buffer.get(), std::size_t(chunk));
        if (got < 0 && errno == EINTR)
            continue;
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
    // One open and one status of the open file: every file of a first
    // indexing comes through here.
    const QByteArray native = QFile::encodeName(path);
    const OpenFile file(native.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.fd() < 0) {
        // Nothing there is no file; something there that cannot be opened is unreadable.
        if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
            return {};
        return hashErrorText();
    }
    if (::fstat(file.fd(), &st) != 0 || S_ISDIR(st.st_mode))
        return hashErrorText();
    const qint64 size = qint64(st.st_size);
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256(), nullptr) != 1)
        return hashErrorText();
    if (size >= kFingerprintWholeFileBelow) {
        const QByteArray sizeText = QByteArray::number(size);
        if (EVP_DigestUpdate(ctx.get(), sizeText.constData(), std::size_t(sizeText.size())) != 1 ||
            !hashRange(file.fd(), 0, kFingerprintBlock, ctx.get()) ||
            !hashRange(file.fd(), size - kFingerprintBlock, kFingerprintBlock, ctx.get()))
            return hashErrorText();
    } else if (!hashToEnd(file.fd(), size, ctx.get())) {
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
