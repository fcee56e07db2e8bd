// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/balance/AudioBalance.h"

#include "core/types/Enum.h"
#include "database/queries/SubtitleQueries.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace pel {

namespace {

// Measures one window of a file's sound by running FFmpeg, picks the figures out of its error
// output, grades them and stores them as JSON in a row for the path. AudioBalanceMeter drives this
// through audioBalanceArguments and parseAudioBalanceOutput, and tries a second window when the
// first gives nothing. AudioBalanceMeasurement carries the figures between parser, JSON and table.
// AudioBalanceReportRows hands rows back with their JSON unparsed; readAudioBalanceReport turns
// that text into a measurement again.
constexpr int kWindowSeconds = 180;

// Returns the first capture group of each match in text order, so last() is the figure printed
// last. The pattern needs a group 1 holding the number; captures that do not convert are skipped.
QList<double> numbersOf(const QRegularExpression& pattern, const QString& text)
{
    QList<double> out;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const double v = it.next().captured(1).toDouble(&ok);
        if (ok)
            out << v;
    }
    return out;
}

// A missing key, null, a string and a fraction all give no value: 180 is read, 180.5 is not.
std::optional<qint64> integerAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

}  // namespace

AudioBalanceThresholds AudioBalanceThresholds::forSensitivity(AudioBalanceSensitivity sensitivity)
{
    switch (sensitivity) {
        // The six numbers follow the field order: range then gap, for severe, strong and mild.
        // Higher limits flag less, so lenient has the larger ones.
        case AudioBalanceSensitivity::lenient: return {26, 16, 22, 10, 16, 6};
        case AudioBalanceSensitivity::strict: return {18, 10, 14, 5, 9, 3};
        case AudioBalanceSensitivity::standard: break;
    }
    // Same numbers as the member defaults in the struct; change both together.
    return {22, 12, 18, 7, 12, 4};
}

AudioBalanceSeverity AudioBalanceThresholds::grade(double range, double d) const
{
    // Only speech below the mix counts: d = -8 gives a gap of 8, d = 3 gives 0.
    const double gap = d < 0 ? -d : 0;
    // Severe needs both limits crossed, the lower grades only one. With the standard limits, range
    // 25 and gap 8 is strong, because 8 does not exceed 12; range 13 and gap 2 is mild. The
    // comparisons are strict, so range 12 with gap 4 still gives none.
    if (range > severeRange && gap > severeGap)
        return AudioBalanceSeverity::severe;
    if (range > strongRange || gap > strongGap)
        return AudioBalanceSeverity::strong;
    if (range > mildRange || gap > mildGap)
        return AudioBalanceSeverity::mild;
    return AudioBalanceSeverity::none;
}

Json AudioBalanceMeasurement::toJson() const
{
    Json j = Json::object();
    j["schema"] = "pel-audio-balance-report";
    // fromJson accepts 1 to 3. Raising this number without raising the bound there would make each
    // newly written report unreadable.
    j["version"] = 3;
    j["integrated_lufs"] = integratedLufs;
    j["loudness_range"] = loudnessRange;
    j["true_peak_db"] = truePeakDb;
    j["overall_volume_db"] = overallVolumeDb;
    j["speech_band_volume_db"] = speechBandVolumeDb;
    j["severity"] = enumName(severity).toStdString();
    j["measured_at"] = measuredAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    // Unset values are left out, which integerAt reads back as no value.
    if (sourceSize)
        j["source_size"] = *sourceSize;
    if (sourceMtimeMs)
        j["source_mtime_ms"] = *sourceMtimeMs;
    if (sampleOffsetSeconds)
        j["sample_offset_seconds"] = *sampleOffsetSeconds;
    if (sampleSeconds)
        j["sample_seconds"] = *sampleSeconds;
    return j;
}

QString AudioBalanceMeasurement::toJsonText() const
{
    return QString::fromStdString(toJson().dump());
}

// A wrong or missing schema, version, figure, severity or time rejects the whole report, so a
// caller does not get a half-filled measurement. Only the source and sample fields may be absent.
std::optional<AudioBalanceMeasurement> AudioBalanceMeasurement::fromJson(const Json& j)
{
    if (!j.is_object() || jsonText(j, "schema") != QStringLiteral("pel-audio-balance-report"))
        return std::nullopt;
    const std::optional<qint64> version = integerAt(j, "version");
    if (!version || *version < 1 || *version > 3)
        return std::nullopt;
    AudioBalanceMeasurement m;
    const std::pair<const char*, double*> numbers[] = {{"integrated_lufs", &m.integratedLufs},
                                                       {"loudness_range", &m.loudnessRange},
                                                       {"true_peak_db", &m.truePeakDb},
                                                       {"overall_volume_db", &m.overallVolumeDb},
                                                       {"speech_band_volume_db", &m.speechBandVolumeDb}};
    for (const auto& [key, out] : numbers) {
        const auto it = j.find(key);
        // is_number also takes whole numbers, so a figure stored as -23 is as good as -23.0.
        if (it == j.end() || !it->is_number())
            return std::nullopt;
        *out = it->get<double>();
    }
    const auto severity = j.find("severity");
    if (severity == j.end() || !severity->is_string())
        return std::nullopt;
    const std::optional<AudioBalanceSeverity> s =
        enumFromName<AudioBalanceSeverity>(QString::fromStdString(severity->get<std::string>()));
    if (!s)
        return std::nullopt;
    m.severity = *s;
    const auto at = j.find("measured_at");
    if (at == j.end() || !at->is_string())
        return std::nullopt;
    m.measuredAt = QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODateWithMs);
    if (!m.measuredAt.isValid())
        return std::nullopt;
    // Absence here does not reject the report, but the batch code treats one without its sample
    // fields as out of date.
    m.sourceSize = integerAt(j, "source_size");
    m.sourceMtimeMs = integerAt(j, "source_mtime_ms");
    m.sampleOffsetSeconds = integerAt(j, "sample_offset_seconds");
    m.sampleSeconds = integerAt(j, "sample_seconds");
    return m;
}

// The parser throws on malformed text; the catch gives that the same empty result as well-formed
// JSON that fails the checks in fromJson.
std::optional<AudioBalanceMeasurement> readAudioBalanceReport(const QString& text)
{
    try {
        return AudioBalanceMeasurement::fromJson(Json::parse(text.toStdString()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Turns an error text into a short reason. The first matching group wins, so the order decides
// mixed messages: "ffmpeg timed out" is reported as a timeout, and "ffmpeg: invalid data" as an
// ffmpeg/ffprobe error.
QString classifyAnalyzerError(const QString& errorText)
{
    const QString lower = errorText.toLower();
    const auto has = [&lower](std::initializer_list<const char*> parts) {
        for (const char* p : parts)
            if (lower.contains(QLatin1String(p)))
                return true;
        return false;
    };
    if (has({"timeout", "timed out"}))
        return QStringLiteral("analyzer timed out");
    if (has({"no such file", "cannot find"}))
        return QStringLiteral("file missing");
    if (has({"permission denied", "access is denied"}))
        return QStringLiteral("permission denied");
    if (has({"no audio"}))
        return QStringLiteral("no audio stream");
    if (has({"ffprobe", "ffmpeg"}))
        return QStringLiteral("ffmpeg/ffprobe error");
    if (has({"invalid data", "corrupt"}))
        return QStringLiteral("corrupt container");
    // Up to 80 characters pass whole; longer text becomes its first 77 and an ellipsis, 78 in all.
    return errorText.size() <= 80 ? errorText : errorText.left(77) + QStringLiteral("…");
}

// The seek and the length stand before -i, so they apply to the input and FFmpeg decodes only the
// window. asplit gives the same samples to three branches: loudness, mean volume of the mix, and
// mean volume of a band 2200 Hz wide around 2500 Hz, roughly 1400 to 3600 Hz. The mix's
// volumedetect must stay ahead of the band's in the graph, since the parser tells them apart by
// instance number.
QStringList audioBalanceArguments(const QString& path, int offsetSeconds)
{
    return {QStringLiteral("-nostats"),
            QStringLiteral("-threads"),
            QStringLiteral("2"),
            QStringLiteral("-ss"),
            QString::number(offsetSeconds),
            QStringLiteral("-t"),
            QString::number(kWindowSeconds),
            QStringLiteral("-i"),
            path,
            QStringLiteral("-vn"),
            QStringLiteral("-filter_complex"),
            QStringLiteral("[0:a]asplit=3[a1][a2][a3]; [a1]ebur128=peak=sample,anullsink; [a2]volumedetect,anullsink; "
                           "[a3]bandpass=f=2500:width_type=h:w=2200,volumedetect"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("/dev/null")};
}

std::optional<AudioBalanceMeasurement> parseAudioBalanceOutput(const QString& text,
                                                               const AudioBalanceThresholds& thresholds)
{
    static const QRegularExpression integrated(QStringLiteral("I:\\s*(-?\\d+(?:\\.\\d+)?)\\s*LUFS"));
    static const QRegularExpression range(QStringLiteral("LRA:\\s*(-?\\d+(?:\\.\\d+)?)\\s*LU"));
    static const QRegularExpression peak(QStringLiteral("(?:Peak|True\\s+peak):\\s*(-?\\d+(?:\\.\\d+)?)\\s*dBFS"));
    static const QRegularExpression mean(QStringLiteral("mean_volume:\\s*(-?\\d+(?:\\.\\d+)?)\\s*dB"));
    const QList<double> i = numbersOf(integrated, text);
    const QList<double> lra = numbersOf(range, text);
    const QList<double> p = numbersOf(peak, text);
    QList<double> means = numbersOf(mean, text);
    // FFmpeg prints the detectors' summaries as the graph is torn down, the
    // speech band's first; the filter's instance number tells the mix (made
    // first in the graph) from the band whatever the order of the lines.
    static const QRegularExpression tagged(
        QStringLiteral("\\[Parsed_volumedetect_(\\d+)[^\\]]*\\]\\s*mean_volume:\\s*(-?\\d+(?:\\.\\d+)?)\\s*dB"));
    QList<std::pair<int, double>> byFilter;
    for (auto it = tagged.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const double v = match.captured(2).toDouble(&ok);
        if (ok)
            byFilter.append({match.captured(1).toInt(), v});
    }
    // Sorting by instance is used only when each mean found also carries a filter tag; otherwise
    // the order of the lines stands. If instance 6 prints -30 before instance 3 prints -22, the
    // means become -22, -30: mix first, then speech band.
    if (byFilter.size() == means.size() && byFilter.size() >= 2) {
        std::stable_sort(byFilter.begin(), byFilter.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        means.clear();
        for (const auto& [index, v] : byFilter)
            means << v;
    }
    // Also guards the last() calls and the two indexes below, which need filled lists. ebur128 can
    // log running values before its summary, so the last match is the one for the whole window.
    if (i.isEmpty() || lra.isEmpty() || p.isEmpty() || means.size() < 2 || i.last() <= -70)
        return std::nullopt;
    AudioBalanceMeasurement m;
    m.integratedLufs = i.last();
    m.loudnessRange = lra.last();
    m.truePeakDb = p.last();
    m.overallVolumeDb = means[0];
    m.speechBandVolumeDb = means[1];
    // With a mix at -22 and speech at -30 the difference is -8, a gap of 8, which the standard
    // limits grade as at least strong.
    m.severity = thresholds.grade(m.loudnessRange, m.speechBandVolumeDb - m.overallVolumeDb);
    m.measuredAt = QDateTime::currentDateTimeUtc();
    // The length asked for, not the length read: a shorter file also records 180.
    m.sampleSeconds = kWindowSeconds;
    return m;
}

QCoro::Task<std::optional<AudioBalanceMeasurement>> AudioBalanceMeter::measureWindow(QString ffmpeg, QString path,
                                                                                     int offset,
                                                                                     AudioBalanceThresholds thresholds)
{
    ToolRun run;
    run.executable = ffmpeg;
    run.arguments = audioBalanceArguments(path, offset);
    // The window length doubles as the time limit, so changing the constant changes both.
    run.limit = std::chrono::seconds(kWindowSeconds);
    run.children = m_children;
    // The parser reads only the error output, where FFmpeg logs its summaries.
    run.keepStandardOutput = false;
    ToolRunResult result;
    try {
        result = co_await runTool(run);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // Output of a run that was cut off is dropped before parsing, so partial figures are not
    // graded.
    if (result.timedOut)
        co_return std::nullopt;
    std::optional<AudioBalanceMeasurement> m =
        parseAudioBalanceOutput(QString::fromUtf8(result.errorOutput), thresholds);
    if (m)
        m->sampleOffsetSeconds = offset;
    co_return m;
}

QCoro::Task<std::optional<AudioBalanceMeasurement>> AudioBalanceMeter::measureFile(QString path,
                                                                                   AudioBalanceThresholds thresholds)
{
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg || ffmpeg->isEmpty())
        co_return std::nullopt;
    const QFileInfo info(path);
    // Size and time are read before measuring. A file that changes during the run keeps its
    // earlier stamp, so a later stalePaths check sees the difference.
    std::optional<qint64> size;
    std::optional<qint64> mtime;
    if (info.exists()) {
        size = info.size();
        mtime = info.lastModified().toMSecsSinceEpoch();
    }
    // Starts two minutes in. A file shorter than that, or silent there, yields no figures and is
    // tried again from its start. A timeout leads to the second try as well, so one file can use
    // up the time limit twice.
    std::optional<AudioBalanceMeasurement> m = co_await measureWindow(*ffmpeg, path, 120, thresholds);
    if (!m)
        m = co_await measureWindow(*ffmpeg, path, 0, thresholds);
    if (m) {
        m->sourceSize = size;
        m->sourceMtimeMs = mtime;
    }
    co_return m;
}

QCoro::Task<std::optional<db::AudioBalanceReport>> AudioBalanceReportRows::findByPath(QString path)
{
    const auto row = co_await db::audioBalanceReportByPath(m_db, path);
    co_return row;
}

QCoro::Task<QHash<QString, db::AudioBalanceReport>> AudioBalanceReportRows::reportsByPath(QStringList paths)
{
    QHash<QString, db::AudioBalanceReport> out;
    // Each query gets at most 400 paths: 1000 paths become 400, 400 and 200. Paths without a row
    // are simply absent from the result.
    for (qsizetype start = 0; start < paths.size(); start += 400) {
        const QStringList chunk = paths.mid(start, 400);
        const QList<db::AudioBalanceReport> rows = co_await db::audioBalanceReportsAt(m_db, chunk);
        for (const db::AudioBalanceReport& r : rows)
            out.insert(r.audioPath, r);
    }
    co_return out;
}

QCoro::Task<> AudioBalanceReportRows::upsert(QString path, AudioBalanceMeasurement m)
{
    const std::optional<db::AudioBalanceReport> existing = co_await findByPath(path);
    db::AudioBalanceReportsCompanion row;
    row.reportJson = m.toJsonText();
    // Severity and time repeat what the JSON holds, so the three must come from the same
    // measurement.
    row.severity = enumName(m.severity);
    row.measuredAt = m.measuredAt;
    if (!existing) {
        // Path and item are set only for a new row; an update carries just the report, severity
        // and time.
        row.audioPath = path;
        row.mediaItemId = nullptr;
        co_await m_db.insertCompanion(row, db::InsertMode::Plain);
    } else {
        co_await m_db.updateCompanionById(row, existing->id);
    }
}

}  // namespace pel
