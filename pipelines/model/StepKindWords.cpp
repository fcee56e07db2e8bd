// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/model/StepKindWords.h"

namespace pel {

namespace {

// Turns a step kind into its display words through one fixed table, which both label functions
// search by exact match.
struct KindWords {
    const char* kind;
    const char* shortLabel;
    const char* label;
};

const KindWords kKindWords[] = {
    {"lookup", "Look up", "Look up metadata (TheTVDB)"},
    {"rename", "Smart rename", "Smart rename"},
    {"regex_rename", "Regex rename", "Regex rename (apply a saved profile)"},
    {"subtitle_generate", "Generate subtitles", "Generate subtitles (Whisper)"},
    {"subtitle_translate", "Translate subtitles", "Translate subtitles"},
    {"transcode", "Transcode", "Transcode video"},
    {"move_to_library", "Move to library", "Move to library"},
    {"notify_servers", "Notify media servers", "Notify media servers"},
};

const KindWords* wordsOf(const QString& kind)
{
    // The pointer handed out refers to static data, so callers may keep it without owning it.
    for (const KindWords& w : kKindWords)
        if (kind == QLatin1String(w.kind))
            return &w;
    // Null makes both callers show the raw kind, so a kind without a row appears as its key
    // instead of a blank label.
    return nullptr;
}

}  // namespace

QString stepKindShortLabel(const QString& kind)
{
    const KindWords* w = wordsOf(kind);
    return w ? QString::fromUtf8(w->shortLabel) : kind;
}

QString stepKindLabel(const QString& kind)
{
    const KindWords* w = wordsOf(kind);
    return w ? QString::fromUtf8(w->label) : kind;
}

}  // namespace pel
