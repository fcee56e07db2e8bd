// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/pictures/PhotoTakenDate.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/AppDatabase.h"
#include "library/parse/CaptureDate.h"
#include "library/pictures/PictureHeader.h"
#include "library/probe/FileRules.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace pel {

namespace photo_date {

constexpr qint64 kDateHeadBytes = 131072;

void prepareExiv2()
{
    // The XMP toolkit's first set-up is not thread-safe; readers run on pool threads.
    static std::once_flag ready;
    std::call_once(ready, [] { Exiv2::XmpParser::initialize(); });
}

std::optional<QDateTime> captureDateOf(const Exiv2::ExifData& exif)
{
    static const uint16_t tags[] = {36867, 36868, 306};  // DateTimeOriginal, DateTimeDigitized, DateTime
    for (uint16_t tag : tags) {
        auto it = exif.findKey(Exiv2::ExifKey(tag, "Image"));
        if (it == exif.end())
            it = exif.findKey(Exiv2::ExifKey(tag, "Photo"));
        if (it == exif.end())
            continue;
        if (const auto date = parseExifDateTime(QString::fromStdString(it->toString())))
            return date;
    }
    return std::nullopt;
}

std::optional<QDateTime> readJpegExifDate(QByteArrayView head)
{
    const std::optional<QByteArray> minimal = extractJpegExifSegment(head);
    if (!minimal)
        return std::nullopt;
    prepareExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(minimal->constData()),
                                               long(minimal->size()));
        if (!image.get())
            return std::nullopt;
        try {
            image->readMetadata();
        } catch (const std::exception&) {
            // A damaged block still yields the tags read before the damage.
        }
        return captureDateOf(image->exifData());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QDateTime> modifiedTime(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

}  // namespace photo_date

std::optional<QDateTime> parseExifDateTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4}):(\\d{2}):(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const qint64 seconds =
        m.captured(4).toLongLong() * 3600 + m.captured(5).toLongLong() * 60 + m.captured(6).toLongLong();
    if (year < 1826 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // Out-of-range numbers carry like calendar arithmetic; a carry that moves
    // the day (or a day the month lacks) is no real moment.
    const QDate date = QDate(year, month, 1).addDays(day - 1 + seconds / 86400);
    if (date.month() != month || date.day() != day)
        return std::nullopt;
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds % 86400)));
}

std::optional<QByteArray> extractJpegExifSegment(QByteArrayView head)
{
    if (head.size() < 4 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return std::nullopt;
    qint64 at = 2;
    while (at + 4 <= head.size() && quint8(head[at]) == 0xFF) {
        const quint8 marker = quint8(head[at + 1]);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        if (marker == 0xFF) {
            at += 1;
            continue;
        }
        const qint64 length = readUint16BE(head, at + 2);
        if (length < 2)
            return std::nullopt;
        const qint64 end = at + 2 + length;
        if (marker == 0xE1 && end <= head.size() && length >= 8 && head.sliced(at + 4, 4) == QByteArrayView("Exif")) {
            QByteArray out("\xFF\xD8", 2);
            out.append(head.sliced(at, end - at));
            out.append("\xFF\xD9", 2);
            return out;
        }
        at = end;
    }
    return std::nullopt;
}

std::optional<QDateTime> readExifCaptureDateFromTiff(QByteArrayView tiff)
{
    photo_date::prepareExiv2();
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.data()), uint32_t(tiff.size()));
        return photo_date::captureDateOf(exif);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QDateTime> readExifCaptureDateFromFile(QFile& file)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        throw PelError(file.errorString());
    const qint64 length = file.size();
    if (length == 0)
        return std::nullopt;
    const QByteArray head = file.read(photo_date::kDateHeadBytes);
    if (head.isEmpty())
        throw PelError(file.errorString().isEmpty() ? QStringLiteral("nothing could be read") : file.errorString());
    if (!isHeifFile(head))
        return photo_date::readJpegExifDate(head);
    const std::optional<QByteArray> tiff = readHeifExifBlock(file, head, length);
    if (!tiff)
        return std::nullopt;
    return readExifCaptureDateFromTiff(*tiff);
}

std::optional<QDateTime> readExifCaptureDateFromPath(const QString& path)
{
    try {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return readExifCaptureDateFromFile(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QDateTime> dateFromFileName(const QString& path)
{
    const std::optional<FileNameDate> date = captureDateFromFileName(lastPathSegment(path));
    if (!date)
        return std::nullopt;
    return date->dateTime;
}

std::optional<QDateTime> PhotoTakenDate::readNow(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PelError(file.errorString());
        if (const auto exif = readExifCaptureDateFromFile(file))
            return exif;
        file.close();
        if (const auto fromName = dateFromFileName(path))
            return fromName;
        return photo_date::modifiedTime(path);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PhotoTakenDate"), path + QStringLiteral(" — ") + errorText(e));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QDateTime>> PhotoTakenDate::read(QString path)
{
    std::function<std::optional<QDateTime>()> reading = [path] { return PhotoTakenDate::readNow(path); };
    std::optional<QDateTime> result = co_await runInPool(std::move(reading));
    co_return result;
}

std::optional<QDateTime> homeVideoDateNow(const QString& path)
{
    if (const auto fromName = dateFromFileName(path))
        return fromName;
    return photo_date::modifiedTime(path);
}

QCoro::Task<std::optional<QDateTime>> homeVideoDate(QString path)
{
    std::function<std::optional<QDateTime>()> reading = [path] { return homeVideoDateNow(path); };
    std::optional<QDateTime> result = co_await runInPool(std::move(reading));
    co_return result;
}

PhotoDateBackfill::PhotoDateBackfill(db::AppDatabase& database, std::shared_ptr<PreferencesAccess> preferences,
                                     BackgroundJobGate* gate)
    : m_database(database), m_preferences(std::move(preferences)), m_gate(gate)
{}

QCoro::Task<> PhotoDateBackfill::waitForGate()
{
    if (m_gate)
        co_await m_gate->waitWhilePaused();
}

QCoro::Task<PhotoDateCounts> PhotoDateBackfill::fillMissingDates()
{
    PhotoDateCounts counts;
    for (const QString& mediaType : {QStringLiteral("Image"), QStringLiteral("HomeVideo")}) {
        const bool images = mediaType == QLatin1String("Image");
        qint64 afterId = 0;
        while (true) {
            const QList<db::LibraryMediaItem> page = co_await m_database.undatedMediaItemsAfter(afterId, mediaType);
            if (page.isEmpty())
                break;
            afterId = page.last().id;
            QList<db::LibraryMediaItem> batch;
            for (db::LibraryMediaItem row : page) {
                co_await waitForGate();
                std::optional<QDateTime> date;
                if (images) {
                    date = co_await PhotoTakenDate::read(row.filePath);
                    if (date) {
                        ++counts.fromPicture;
                    } else {
                        std::function<std::optional<QDateTime>()> stat = [path = row.filePath] {
                            return photo_date::modifiedTime(path);
                        };
                        date = co_await runInPool(std::move(stat));
                        ++(date ? counts.fromFileTime : counts.unreadable);
                    }
                } else {
                    date = dateFromFileName(row.filePath);
                    if (date) {
                        ++counts.fromPicture;
                    } else {
                        date = co_await homeVideoDate(row.filePath);
                        ++(date ? counts.fromFileTime : counts.unreadable);
                    }
                }
                if (!date)
                    continue;
                row.dateTaken = *date;
                batch.append(row);
            }
            if (!batch.isEmpty())
                co_await m_database.saveLibraryMediaItems(batch);
        }
    }
    if (counts.fromPicture > 0 || counts.fromFileTime > 0 || counts.unreadable > 0)
        logLine(QStringLiteral("PhotoDateBackfill"),
                QStringLiteral("%1 from EXIF, %2 from the file date, %3 unreadable")
                    .arg(counts.fromPicture)
                    .arg(counts.fromFileTime)
                    .arg(counts.unreadable));
    co_return counts;
}

QCoro::Task<int> PhotoDateBackfill::redateHeicFromExif()
{
    constexpr auto key = kHeifRedatedKey;
    if (m_preferences && key.stored(*m_preferences).value_or(false))
        co_return 0;
    int changed = 0, failures = 0;
    qint64 afterId = 0;
    while (true) {
        const QList<db::LibraryMediaItem> page = co_await m_database.heifImagesAfter(afterId);
        if (page.isEmpty())
            break;
        afterId = page.last().id;
        for (db::LibraryMediaItem row : page) {
            co_await waitForGate();
            const std::optional<QDateTime> date = co_await PhotoTakenDate::read(row.filePath);
            if (!date) {
                ++failures;
                continue;
            }
            if (row.dateTaken && row.dateTaken->toMSecsSinceEpoch() == date->toMSecsSinceEpoch())
                continue;
            row.dateTaken = *date;
            co_await m_database.upsertLibraryMediaItem(row);
            ++changed;
        }
    }
    if (failures == 0 && m_preferences)
        co_await key.store(*m_preferences, true);
    if (changed > 0)
        logLine(QStringLiteral("PhotoDateBackfill"), QStringLiteral("%1 HEIC photo(s) dated from EXIF").arg(changed));
    co_return changed;
}

QCoro::Task<> runPhotoDatesJob(db::AppDatabase& database, std::shared_ptr<PreferencesAccess> preferences,
                               BackgroundJobGate* gate)
{
    PhotoDateBackfill backfill(database, std::move(preferences), gate);
    co_await backfill.fillMissingDates();
    co_await backfill.redateHeicFromExif();
}

}  // namespace pel
