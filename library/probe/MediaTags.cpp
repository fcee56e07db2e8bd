// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/MediaTags.h"

#include "library/probe/FileRules.h"

#include <exception>

namespace pel {

// Runs ffprobe on one file and hands its text output to the tag parser; each obstacle on the way
// ends in empty tags.
QCoro::Task<MediaTags> readMediaTags(QString path, ToolResolver ffprobe)
{
    if (isBlockedExtension(pathExtension(path).toLower()))
        co_return MediaTags{};
    // The resolver may itself be unset, and calling an empty one would throw outside the try block
    // below.
    const std::optional<QString> program = ffprobe ? ffprobe() : std::nullopt;
    if (!program || program->isEmpty())
        co_return MediaTags{};
    // Asks for tags only, without section wrappers, so the parser gets plain key=value lines.
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("quiet"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("format_tags:stream_tags"),
                                QStringLiteral("-of"),
                                QStringLiteral("default=noprint_wrappers=1"),
                                path};
    ProcessResult result;
    try {
        const QString executable = *program;
        result = co_await runProcessInWorker(executable, arguments);
    } catch (const std::exception&) {
        co_return MediaTags{};
    }
    if (result.exitCode != 0)
        co_return MediaTags{};
    co_return parseFfprobeTags(result.output);
}

}  // namespace pel
