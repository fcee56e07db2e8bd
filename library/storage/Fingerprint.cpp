// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/Fingerprint.h"
#include "core/work/PoolRun.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace pel {

namespace {

QString hashErrorText()
{
    return QStringLiteral("hash_error_") + QString::number(QDateTime::currentMSecsSinceEpoch());
}

bool readExactly(QFile& file, qint64 offset, qint64 length, QCryptographicHash& hash)
{
    if (!file.seek(offset))
        return false;
    const QByteArray block = file.read(length);
    if (block.size() != length)
        return false;
    hash.addData(block);
    return true;
}

}  // namespace

QString fingerprintFileNow(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return hashErrorText();
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (size >= kFingerprintWholeFileBelow) {
        hash.addData(QByteArray::number(size));
        if (!readExactly(file, 0, kFingerprintBlock, hash) ||
            !readExactly(file, size - kFingerprintBlock, kFingerprintBlock, hash))
            return hashErrorText();
    } else {
        if (!hash.addData(&file))
            return hashErrorText();
    }
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> fileFingerprint(QString path)
{
    std::function<QString()> reading = [path] { return fingerprintFileNow(path); };
    const QString fingerprint = co_await runInPool(std::move(reading));
    co_return fingerprint;
}

}  // namespace pel
