// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

#include "library/parse/EmbeddedTags.h"
#include "library/probe/ToolPaths.h"
#include "naming/engine/FileNaming.h"
#include "naming/rules/RenameProfileStore.h"
#include "naming/engine/NamingEngineEnums.h"

namespace pel {

// The scanner's own extension table, as naming asks it.
class LibraryFileKindLookup : public FileKindLookup {
public:
    bool isIndexableVideoPath(const QString& path) const override;
    bool isBlockedExtension(const QString& extension) const override;
    QString mediaKindForExtension(const QString& extension) const override;
};

// The embedded tags of a file (readMediaTags). Empty tags for a blocked
// extension, a missing ffprobe or a failed run; never throws.
QCoro::Task<EmbeddedTags> readAudioTags(QString path, ToolResolver ffprobe);

// "Artist - Title.ext", or "Title.ext" without an artist; nothing without a title
// or when nothing of the name survives sanitising.
std::optional<QString> audioNameFromTags(const std::optional<QString>& artist, const QString& extension,
                                         const std::optional<QString>& title);

// A date with its time, in the given form, without a pixel size.
QString captureDateName(const QDateTime& date, const QString& extension, CaptureDateFormat format);

// The naming options of one kind from the settings and the stored profiles; the
// profiles are read only when the kind lists any.
QCoro::Task<FileNamingOptions> fileNamingOptionsForKind(const NamingSettingsReader& settings, FileParameterKind kind,
                                                        RenameProfileRepository& profiles);

// The proposed name of a picture, a music file or another file before the naming
// rules of its kind run over it. Nothing for videos, for files of kind other and
// for files that tell no title and no date.
QCoro::Task<std::optional<QString>> nameForNonVideoFile(QString path, FileNamingOptions options,
                                                        const FileKindLookup& kinds, ToolResolver ffprobe);

}  // namespace pel
