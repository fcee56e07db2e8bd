// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/PictureReaders.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <exception>

#include "core/log/Log.h"
#include "library/parse/CaptureDate.h"
#include "library/pictures/PhotoTakenDate.h"
#include "core/work/PoolRun.h"

namespace pel {

namespace picture_readers {

// Pixel sizes and capture dates sit in a file's header; never read further.
constexpr qint64 kHeaderBytes = 131072;

QByteArray readHead(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QByteArray head = file.read(kHeaderBytes);
    file.close();
    if (head.isEmpty() && error)
        *error = file.errorString().isEmpty() ? QStringLiteral("nothing read") : file.errorString();
    return head;
}

bool isNonEmptyFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

}  // namespace picture_readers

std::optional<QString> readPictureDimensionsNow(const QString& path)
{
    using namespace picture_readers;
    try {
        if (!isNonEmptyFile(path))
            return std::nullopt;
        QString error;
        QByteArray head = readHead(path, &error);
        if (head.isEmpty()) {
            logLine(QStringLiteral("FileParameterNaming"),
                    QStringLiteral("size read failed for ") + path + QStringLiteral(" — ") + error);
            return std::nullopt;
        }
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // Unrecognised data or an unreadable header is simply no size.
        if (size.width() < 1 || size.height() < 1)
            return std::nullopt;
        return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("FileParameterNaming"),
                QStringLiteral("size read failed for ") + path + QStringLiteral(" — ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("FileParameterNaming"),
                QStringLiteral("size read failed for ") + path + QStringLiteral(" — unknown error"));
    }
    return std::nullopt;
}

std::optional<QDateTime> readPhotoTakenDateNow(const QString& path)
{
    // One reader of capture dates for the library and the name templates.
    return readExifCaptureDateFromPath(path);
}

QCoro::Task<std::optional<QString>> readPictureDimensions(QString path)
{
    std::function<std::optional<QString>()> reading = [path] { return readPictureDimensionsNow(path); };
    std::optional<QString> result = co_await runInPool(std::move(reading));
    co_return result;
}

QCoro::Task<std::optional<QDateTime>> readPhotoTakenDate(QString path)
{
    std::function<std::optional<QDateTime>()> reading = [path] { return readPhotoTakenDateNow(path); };
    std::optional<QDateTime> result = co_await runInPool(std::move(reading));
    co_return result;
}

QCoro::Task<std::optional<QString>> namePictureFile(QString path, FileNamingOptions options)
{
    std::optional<CaptureDate> date;
    QCoro::Task<std::optional<QDateTime>> takenTask = readPhotoTakenDate(path);
    const std::optional<QDateTime> taken = co_await std::move(takenTask);
    if (taken) {
        date = CaptureDate{*taken, true};
    } else {
        const QString fileName = QFileInfo(path).fileName();
        if (const auto fromName = captureDateFromFileName(fileName)) {
            date = CaptureDate{fromName->dateTime, fromName->hasTime};
        } else if (const auto modified = readFileModifiedTime(path)) {
            date = CaptureDate{*modified, true};
        }
    }
    if (!date)
        co_return std::nullopt;
    std::optional<QString> dimensions;
    if (options.appendDimensions) {
        QCoro::Task<std::optional<QString>> sizeTask = readPictureDimensions(path);
        dimensions = co_await std::move(sizeTask);
    }
    const QString suffix = QFileInfo(path).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString name = formatCaptureDate(*date, extension, options.captureDateFormat, dimensions);
    std::optional<QString> result = applyFileNamingRules(name, options);
    co_return result;
}

}  // namespace pel
