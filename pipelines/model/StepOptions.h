// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings of each step kind as its editor reads and writes them: a
// missing or unusable value reads as its default, and the defaults are not
// written back, so a step saved untouched keeps a small map.

#include "core/json/Json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Shared reading rules of the step settings.
namespace step_options {
bool onUnlessFalse(const Json& settings, const char* key);
bool onOnlyIfTrue(const Json& settings, const char* key);
std::optional<QString> optionalText(const Json& settings, const char* key);
std::optional<qint64> integerId(const Json& settings, const char* key);
// The value when it is exactly one of `allowed`, else none.
std::optional<QString> allowedText(const Json& settings, const char* key, const QStringList& allowed);
}  // namespace step_options

// "Movie" or "TV", exactly.
std::optional<QString> readRequireType(const Json& settings);

struct LookupStepOptions {
    std::optional<QString> namingPresetId;
    std::optional<QString> requireType;
    bool skipIfNotVideo = true;
    bool fallbackToFilename = true;
    static LookupStepOptions read(const Json& settings);
    Json toSettings() const;
    bool operator==(const LookupStepOptions&) const = default;
};

struct AutoAcceptOptions {
    double minConfidence = 0.8;
    QString onSingleCandidate = QStringLiteral("accept");  // accept, review, skip
    QString onAmbiguous = QStringLiteral("review");        // review, skip, fail
    QString onNoMatch = QStringLiteral("fail");            // fail, skip, manual
    std::optional<QString> requireType;
    static AutoAcceptOptions read(const Json& autoAccept);
    Json toJson() const;
    bool operator==(const AutoAcceptOptions&) const = default;
};

struct RenameStepOptions {
    std::optional<QString> namingPresetId;
    bool applyNfo = false;
    bool embedTags = false;
    AutoAcceptOptions autoAccept;
    static RenameStepOptions read(const Json& settings);
    Json toSettings() const;
    bool operator==(const RenameStepOptions&) const = default;
};

// The languages the subtitle steps offer: (code, generation label, translation label).
struct SubtitleLanguage {
    const char* code;
    const char* generationLabel;  // empty: not offered for generation
    const char* translationLabel;
};
const QList<SubtitleLanguage>& subtitleStepLanguages();

struct SubtitleGenerateOptions {
    QSet<QString> languages{QStringLiteral("en")};
    bool skipIfNotVideo = true;
    bool skipIfExists = true;
    std::optional<QString> modelProfileId;
    static SubtitleGenerateOptions read(const Json& settings);
    Json toSettings() const;
    // The codes not among the offered choices, joined with ", ".
    QString otherLanguagesText() const;
    // The chosen offered codes and the free text, as the editor writes them: lower case, sorted, once each.
    static QStringList languagesFrom(const QSet<QString>& chosen, const QString& freeText);
    bool operator==(const SubtitleGenerateOptions&) const = default;
};

struct SubtitleTranslateOptions {
    QString sourceLang = QStringLiteral("auto");
    std::optional<QString> targetLang;
    bool skipIfExists = true;
    std::optional<QString> modelProfileId;
    static SubtitleTranslateOptions read(const Json& settings);
    // None while there is no target: the editor writes nothing then.
    std::optional<Json> toSettings() const;
    bool operator==(const SubtitleTranslateOptions&) const = default;
};

struct TranscodeStepOptions {
    std::optional<qint64> profileId;
    QString originalAfter = QStringLiteral("keep");  // keep, version, move, trash
    QString versionTag;
    QString audioPresetId;
    bool skipIfNotVideo = true;
    QString moveTo = QStringLiteral("tier");  // tier, source, folder
    std::optional<qint64> moveTierId;
    std::optional<qint64> moveSourceId;
    QString moveFolder;
    bool keepFolders = true;
    static TranscodeStepOptions read(const Json& settings);
    Json toSettings() const;
    bool operator==(const TranscodeStepOptions&) const = default;
};

// Whether an audio preset key names a known preset ("speech_boost", with an optional "?…" tail).
bool isKnownAudioPresetKey(const QString& key);

struct MoveToLibraryOptions {
    std::optional<qint64> libraryRootId;
    std::optional<QString> destinationDir;
    static MoveToLibraryOptions read(const Json& settings);
    // The editor hands over one key: the folder when it is the active choice, else the root.
    Json toSettings() const;
    bool operator==(const MoveToLibraryOptions&) const = default;
};

struct NotifyServersOptions {
    std::optional<QList<qint64>> serverIds;  // none: every server
    static NotifyServersOptions read(const Json& settings);
    Json toSettings() const;
    bool operator==(const NotifyServersOptions&) const = default;
};

}  // namespace pel
