// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "naming/engine/NamingSettings.h"
#include "naming/rules/RenameProfile.h"
#include "naming/engine/NamingEngineEnums.h"

namespace pel {

// What naming needs of the scanner's extension table (LibraryFileKindLookup).
class FileKindLookup {
public:
    virtual ~FileKindLookup() = default;
    virtual bool isIndexableVideoPath(const QString& path) const = 0;
    // Lower-cased extension with its dot.
    virtual bool isBlockedExtension(const QString& extension) const = 0;
    // "video", "image", "audio", … or "other".
    virtual QString mediaKindForExtension(const QString& extension) const = 0;
};

bool isVideoForNaming(const QString& path, const FileKindLookup& kinds);
// Nothing for a video file.
std::optional<FileParameterKind> namingKindForFile(const QString& path, const FileKindLookup& kinds);

struct CaptureDate {
    QDateTime dateTime;
    bool hasTime = true;
};

// "2024-01-31_14-05-09.jpg" and its other forms, with an optional pixel size.
QString formatCaptureDate(const CaptureDate& date, const QString& extension, CaptureDateFormat format,
                          const std::optional<QString>& dimensions = std::nullopt);
// Lower-case a-z/0-9 words joined by "-", at most 40 characters; nothing when empty.
std::optional<QString> nameSlug(const QString& text);
// Without its dot, lower-cased, a-z and 0-9 only, at most 10, "dat" when empty; with a dot in front.
QString normalizeNamingExtension(const QString& extension);

// The file's modification time; nothing when it does not exist.
std::optional<QDateTime> readFileModifiedTime(const QString& path);

struct FileNamingOptions {
    bool appendDimensions = true;
    CaptureDateFormat captureDateFormat = CaptureDateFormat::iso;
    QString appendText;
    QList<RenameProfile> profiles;
};

// The options of one kind: its settings and the stored profiles whose ids the
// setting lists, in that order (an id listed twice gives the profile twice; ids
// without a profile are skipped).
FileNamingOptions fileNamingOptionsFor(const NamingSettingsReader& settings, FileParameterKind kind,
                                       const QList<RenameProfile>& storedProfiles);

// Appended text, then each profile in turn; a profile whose result has an empty
// stem is skipped. The extension is not put back.
QString applyFileNamingRules(const QString& fileName, const FileNamingOptions& options);

}  // namespace pel
