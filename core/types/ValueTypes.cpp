// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/ValueTypes.h"

#include "core/types/TextForms.h"

#include <QHash>
#include <QHashFunctions>

#include <cmath>

namespace pel {
namespace value_types_detail {

QString variantValueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    switch (v.typeId()) {
        case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::Double: return realText(v.toDouble());
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            QStringList parts;
            for (const QVariant& x : v.toList())
                parts.append(variantValueText(x));
            return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
        }
        default: return v.toString();
    }
}

}  // namespace value_types_detail
using namespace value_types_detail;

// --- ParsedContext ---

QString mapText(const QList<std::pair<QString, QVariant>>& entries)
{
    QStringList parts;
    for (const auto& [k, v] : entries)
        parts.append(k + QLatin1String(": ") + variantValueText(v));
    return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
}

namespace {

// Literals: a name handed out shares static data, with no allocation per fact.
const std::array<QString, kParsedKeyCount>& parsedKeyNames()
{
    static const std::array<QString, kParsedKeyCount> names = {QStringLiteral("type"),
                                                               QStringLiteral("showName"),
                                                               QStringLiteral("s"),
                                                               QStringLiteral("e"),
                                                               QStringLiteral("eEnd"),
                                                               QStringLiteral("allEpisodes"),
                                                               QStringLiteral("part"),
                                                               QStringLiteral("partLetter"),
                                                               QStringLiteral("candidateTitle"),
                                                               QStringLiteral("seasonInferred"),
                                                               QStringLiteral("bareNumericSE"),
                                                               QStringLiteral("showNameFromPath"),
                                                               QStringLiteral("altSE"),
                                                               QStringLiteral("year"),
                                                               QStringLiteral("edition")};
    return names;
}

std::optional<ParsedKey> knownParsedKey(const QString& key)
{
    static const QHash<QString, ParsedKey> byName = [] {
        QHash<QString, ParsedKey> h;
        for (int i = 0; i < kParsedKeyCount; ++i)
            h.insert(parsedKeyNames()[size_t(i)], ParsedKey(i));
        return h;
    }();
    const auto it = byName.constFind(key);
    return it == byName.constEnd() ? std::nullopt : std::optional(*it);
}

}  // namespace

const QString& parsedKeyName(ParsedKey key)
{
    return parsedKeyNames()[size_t(key)];
}

void ParsedContext::insert(ParsedKey key, const QVariant& value)
{
    qint16& at = m_slots[size_t(key)];
    if (at >= 0) {
        m_entries[at].second = value;
        return;
    }
    at = qint16(m_entries.size());
    m_entries.append({parsedKeyName(key), value});
}

QVariant ParsedContext::value(const QString& key) const
{
    if (const auto known = knownParsedKey(key))
        return value(*known);
    for (const auto& e : m_entries)
        if (e.first == key)
            return e.second;
    return {};
}

bool ParsedContext::contains(const QString& key) const
{
    if (const auto known = knownParsedKey(key))
        return contains(*known);
    for (const auto& e : m_entries)
        if (e.first == key)
            return true;
    return false;
}

void ParsedContext::insert(const QString& key, const QVariant& value)
{
    if (const auto known = knownParsedKey(key)) {
        insert(*known, value);
        return;
    }
    for (auto& e : m_entries)
        if (e.first == key) {
            e.second = value;
            return;
        }
    m_entries.append({key, value});
}

void ParsedContext::remove(const QString& key)
{
    m_entries.removeIf([&](const auto& e) { return e.first == key; });
    reindex();
}

void ParsedContext::reindex()
{
    m_slots.fill(-1);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (const auto known = knownParsedKey(m_entries[i].first))
            m_slots[size_t(*known)] = qint16(i);
}

QStringList ParsedContext::keys() const
{
    QStringList out;
    for (const auto& e : m_entries)
        out.append(e.first);
    return out;
}

QString ParsedContext::toString() const
{
    return QLatin1String("ParsedContext(") + mapText(m_entries) + QLatin1Char(')');
}

// --- ContentAnalysisResult ---

QString ContentAnalysisResult::toJsonText() const
{
    Json j;
    j["season"] = season ? Json(*season) : Json(nullptr);
    j["episode"] = episode ? Json(*episode) : Json(nullptr);
    j["confidence"] = confidence;
    j["source"] = source.toStdString();
    j["extractedText"] = jsonOrNull(extractedText);
    j["debugLog"] = jsonOrNull(debugLog);
    return QString::fromStdString(j.dump());
}

QString ContentAnalysisResult::toString() const
{
    const auto part = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("?"); };
    return QLatin1String("ContentAnalysisResult(S") + part(season) + QLatin1Char('E') + part(episode) +
           QLatin1String(" conf=") + realText(confidence) + QLatin1String(" src=") + source + QLatin1Char(')');
}

// --- ScanExclusionEntry ---

QString ScanExclusionEntry::listLabel() const
{
    const QString kindLabel = enumLabel(kind);
    switch (source) {
        case ScanExclusionSource::removeAndIgnore: return kindLabel + QLatin1String(" from Remove and ignore");
        case ScanExclusionSource::typed: return QLatin1String("Typed ") + kindLabel.toLower();
        case ScanExclusionSource::other: break;
    }
    return kindLabel;
}

QString ScanExclusionEntry::toString() const
{
    return QLatin1String("ScanExclusionEntry(") + listLabel() + QLatin1String(": ") + value + QLatin1String(" @") +
           QString::number(addedAt) + QLatin1Char(')');
}

size_t qHash(const ScanExclusionEntry& v, size_t seed)
{
    return qHashMulti(seed, v.value, int(v.kind), int(v.source), v.addedAt);
}

// --- ServerFailureDiagnosis ---

ServerFailureDiagnosis ServerFailureDiagnosis::authRejected()
{
    return {ServerFailureKind::authRejected,
            QStringLiteral("The server rejected the saved token / API key. Update it below.")};
}

QString ServerFailureDiagnosis::toString() const
{
    return QLatin1String("ServerFailureDiagnosis(") + enumToString(kind) + QLatin1String(": ") + message +
           QLatin1Char(')');
}

// --- speech and sync ---

QString Silence::toString() const
{
    return QStringLiteral("Silence(%1..%2 ms)").arg(startMs).arg(endMs);
}

AudioSyncResult AudioSyncResult::failed(const QString& videoPath, const QString& subtitlePath, const QString& note,
                                        const QString& debugLog)
{
    AudioSyncResult r;
    r.videoPath = videoPath;
    r.subtitlePath = subtitlePath;
    r.note = note;
    r.debugLog = debugLog;
    return r;
}

AudioSyncResult AudioSyncResult::manual(const QString& debugLog, const QString& subtitlePath, const QString& videoPath,
                                        double offset)
{
    AudioSyncResult r;
    r.videoPath = videoPath;
    r.subtitlePath = subtitlePath;
    r.suggestedOffset = offset;
    r.confidence = 1;
    r.debugLog = debugLog;
    return r;
}

bool AudioSyncResult::cacheable() const
{
    return !note ||
           (*note != QLatin1String("FFmpeg not available") && *note != QLatin1String("Subtitle file not found"));
}

bool AudioSyncResult::needsShift() const
{
    // A NaN offset fails both comparisons.
    return std::abs(suggestedOffset) >= 0.5 && confidence >= 0.6;
}

QString AudioSyncResult::toString() const
{
    return QLatin1String("AudioSyncResult(offset=") + realText(suggestedOffset) + QLatin1String("s, confidence=") +
           QString::number(confidence * 100, 'f', 0) + QLatin1String("%, pairs=") + QString::number(matchedPairs) +
           QLatin1Char('/') + QString::number(totalCues) + QLatin1Char(')');
}

bool DriftSegment::needsCorrection() const
{
    return std::abs(localOffsetSec) >= 0.5;
}

QString DriftSegment::toString() const
{
    return QLatin1String("DriftSegment(") + QString::number(startSec, 'f', 0) + QLatin1String("s-") +
           QString::number(endSec, 'f', 0) + QLatin1String("s, offset=") + QString::number(localOffsetSec, 'f', 2) +
           QLatin1String("s, confidence=") + QString::number(confidence * 100, 'f', 0) +
           QLatin1String("%, needsCorrection=") + (needsCorrection() ? QLatin1String("true") : QLatin1String("false")) +
           QLatin1Char(')');
}

}  // namespace pel
