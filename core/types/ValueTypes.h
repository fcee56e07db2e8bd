// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small immutable records that services and screens exchange. Types with value
// equality define == and qHash on the stated fields; the others have neither.

#include "core/types/LibraryEnums.h"
#include "core/types/MediaEnums.h"
#include "core/types/NamingEnums.h"
#include "core/types/NetworkEnums.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

namespace pel {

// The facts the file-name parsers record, by name ("type", "showName", "s",
// "e", "eEnd", "allEpisodes", "part", "partLetter", "candidateTitle",
// "seasonInferred", "bareNumericSE", "showNameFromPath", "altSE", "year",
// "edition"). Reads and writes through these go to a fixed slot instead of
// comparing key texts.
enum class ParsedKey : quint8 {
    type,
    showName,
    s,
    e,
    eEnd,
    allEpisodes,
    part,
    partLetter,
    candidateTitle,
    seasonInferred,
    bareNumericSE,
    showNameFromPath,
    altSE,
    year,
    edition,
};
inline constexpr int kParsedKeyCount = int(ParsedKey::edition) + 1;
const QString& parsedKeyName(ParsedKey key);

// What the file-name parsers learned from one name: facts in insertion order.
// A key present with no value (a null QVariant) differs from an absent one.
class ParsedContext {
public:
    ParsedContext() { m_slots.fill(-1); }

    QVariant value(ParsedKey key) const
    {
        const int at = m_slots[size_t(key)];
        return at < 0 ? QVariant() : m_entries[at].second;
    }
    bool contains(ParsedKey key) const { return m_slots[size_t(key)] >= 0; }
    void insert(ParsedKey key, const QVariant& value);  // replaces in place

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void insert(const QString& key, const QVariant& value);  // replaces in place
    void remove(const QString& key);
    QStringList keys() const;
    qsizetype size() const { return m_entries.size(); }
    QVariant operator[](const QString& key) const { return value(key); }
    QString toString() const;

private:
    void reindex();

    QList<std::pair<QString, QVariant>> m_entries;
    std::array<qint16, kParsedKeyCount> m_slots;  // index into m_entries of each known key, or -1
};

// The platform text of a map: {key: value, key: value}.
QString mapText(const QList<std::pair<QString, QVariant>>& entries);

struct ContentAnalysisResult {
    std::optional<qint64> season;
    std::optional<qint64> episode;
    double confidence = 0;
    QString source;
    std::optional<QString> extractedText;
    std::optional<QString> debugLog;

    QString toJsonText() const;  // written only, never read back
    QString toString() const;
};

struct ScanExclusionEntry {
    QString value;
    ScanExclusionKind kind = ScanExclusionKind::pattern;
    ScanExclusionSource source = ScanExclusionSource::other;
    qint64 addedAt = 0;  // ms since the epoch

    // "Folder from Remove and ignore", "Typed folder", or the kind label.
    QString listLabel() const;
    QString toString() const;
    friend bool operator==(const ScanExclusionEntry&, const ScanExclusionEntry&) = default;
};
size_t qHash(const ScanExclusionEntry& v, size_t seed = 0);

struct ServerFailureDiagnosis {
    ServerFailureKind kind = ServerFailureKind::unknown;
    QString message;
    static ServerFailureDiagnosis authRejected();
    QString toString() const;
    bool operator==(const ServerFailureDiagnosis&) const = default;
};

// A silence in a file, milliseconds from its start.
struct Silence {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString toString() const;
    friend bool operator==(const Silence&, const Silence&) = default;
};

// A stretch of a subtitle timed against the speech of its own part of the video.
struct DriftSegment {
    double startSec = 0;
    double endSec = 0;
    double localOffsetSec = 0;
    double confidence = 0;  // 0..1
    bool needsCorrection() const;
    QString toString() const;
    friend bool operator==(const DriftSegment&, const DriftSegment&) = default;
};

// What a subtitle timing check found: the offset that moves the cues onto the
// speech (seconds, positive moves them later) and how far it can be trusted.
struct AudioSyncResult {
    QString videoPath;
    QString subtitlePath;
    double suggestedOffset = 0;
    double confidence = 0;  // 0..1
    qint64 matchedPairs = 0;
    qint64 totalSpeechOnsets = 0;
    qint64 totalCues = 0;
    std::optional<QString> note;  // for the user
    QString debugLog;
    QList<DriftSegment> driftSegments;
    QList<double> speechOnsets;
    QList<double> cueStarts;
    QList<double> windowOffsets;
    std::optional<QString> multiSampleVerdict;  // the verdict's name; none without a vote
    double globalOffset = 0;
    double globalConfidence = 0;
    qint64 globalMatchedPairs = 0;
    std::optional<double> lowConfidenceGuess;

    static AudioSyncResult failed(const QString& videoPath, const QString& subtitlePath, const QString& note,
                                  const QString& debugLog);
    static AudioSyncResult manual(const QString& debugLog, const QString& subtitlePath, const QString& videoPath,
                                  double offset);
    // Failures of a missing tool or file are worth checking again; all else is kept.
    bool cacheable() const;
    // Offset of at least 0.5 s either way at a confidence of at least 0.6.
    bool needsShift() const;
    QString toString() const;
};

}  // namespace pel
