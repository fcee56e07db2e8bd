// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace pel {

class BackgroundJobGate;
class PreferencesAccess;
namespace db {
class AppDatabase;
}

// The one reader of the moment a picture was taken: its EXIF capture date,
// else a date in its file name, else its modification time.
class PhotoTakenDate {
public:
    static QCoro::Task<std::optional<QDateTime>> read(QString path);
    // Blocking form, for pool threads (the scan's per-file step).
    static std::optional<QDateTime> readNow(const QString& path);
};

// EXIF capture date of a JPEG or HEIF file from its first 128 KiB (plus the
// HEIF meta box and Exif item); nothing for other formats. Throws on I/O errors.
std::optional<QDateTime> readExifCaptureDateFromFile(QFile& file);
// The same over a path, never throwing: for the file-name templates.
std::optional<QDateTime> readExifCaptureDateFromPath(const QString& path);
// EXIF date of a TIFF block (a HEIF Exif item past its header); nothing when unreadable.
std::optional<QDateTime> readExifCaptureDateFromTiff(QByteArrayView tiff);

// "YYYY:MM:DD HH:MM:SS" (or a T between) as local time; nothing for a moment
// that does not exist.
std::optional<QDateTime> parseExifDateTime(const QString& text);
// FF D8, the Exif APP1 segment of the head, FF D9.
std::optional<QByteArray> extractJpegExifSegment(QByteArrayView head);
std::optional<QDateTime> dateFromFileName(const QString& path);
QCoro::Task<std::optional<QDateTime>> homeVideoDate(QString path);
std::optional<QDateTime> homeVideoDateNow(const QString& path);

struct PhotoDateCounts {
    int fromPicture = 0;  // EXIF or file name
    int fromFileTime = 0;
    int unreadable = 0;
    bool operator==(const PhotoDateCounts&) const = default;
};

// Dates the home media rows that have none, and once re-dates every HEIC/HEIF
// picture from its EXIF block; one file at a time, waiting while background
// work is paused.
class PhotoDateBackfill {
public:
    static constexpr BoolPreference kHeifRedatedKey{"photo_dates_heif_redated_v1"};

    PhotoDateBackfill(db::AppDatabase& database, std::shared_ptr<PreferencesAccess> preferences,
                      BackgroundJobGate* gate);

    QCoro::Task<PhotoDateCounts> fillMissingDates();
    QCoro::Task<int> redateHeicFromExif();

private:
    QCoro::Task<> waitForGate();

    db::AppDatabase& m_database;
    std::shared_ptr<PreferencesAccess> m_preferences;
    BackgroundJobGate* m_gate;
};

// Body of the post-index step "photo_dates".
QCoro::Task<> runPhotoDatesJob(db::AppDatabase& database, std::shared_ptr<PreferencesAccess> preferences,
                               BackgroundJobGate* gate);

}  // namespace pel
