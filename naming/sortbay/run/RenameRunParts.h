// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state a rename run publishes and the narrow doors to what other parts
// of the program bring (audit log, tag and .nfo writers, media servers,
// usage counters).

#include "core/json/Json.h"
#include "database/schema/Records.h"
#include "naming/sortbay/run/SubtitlePlan.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

class PreferencesAccess;

struct RenameProgress {
    int done = 0;
    int total = 0;
    std::optional<QString> currentName;
    QString statusText;
    bool operator==(const RenameProgress&) const = default;
};

// The note of items refused because another item of the same run would get
// the same name; callers tell this conflict from the others by it.
inline const QString kRenameBatchClash = QStringLiteral(
    "Another file in this batch would get the same name, so neither was renamed. Change one of the names and rename "
    "again.");

// What the rename run shows its screens; written on the interface thread.
class RenameRunState : public QObject {
    Q_OBJECT
public:
    explicit RenameRunState(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QString>& renameRunMessage() const { return m_message; }
    bool renameRunning() const { return m_running; }
    const RenameProgress& renameProgress() const { return m_progress; }
    const QList<SidecarRenameOutcome>& subtitleRenameFailures() const { return m_subtitleFailures; }
    const QStringList& trackRecordWriteFailures() const { return m_trackRecordFailures; }
    // Why the run stopped before its last item (the disk filled up), if it did.
    const std::optional<QString>& renameStoppedMessage() const { return m_stopped; }

    void setRenameRunMessage(std::optional<QString> message);
    void setRenameRunning(bool running);
    void setRenameProgress(RenameProgress progress);
    void setSubtitleRenameFailures(QList<SidecarRenameOutcome> failures);
    void setTrackRecordWriteFailures(QStringList failures);
    void setRenameStoppedMessage(std::optional<QString> message);

signals:
    void changed();

private:
    std::optional<QString> m_message;
    bool m_running = false;
    RenameProgress m_progress;
    QList<SidecarRenameOutcome> m_subtitleFailures;
    QStringList m_trackRecordFailures;
    std::optional<QString> m_stopped;
};

// Audit entries of the renames ("rename" with the target and details).
class RenameAudit {
public:
    virtual ~RenameAudit() = default;
    virtual QCoro::Task<> record(QString operation, QString targetPath, Json details) = 0;
};

struct TagEmbedRequest {
    QString videoPath;
    std::optional<QString> description;
    std::optional<QString> title;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    std::optional<QString> show;
    std::optional<qint64> season;
    std::optional<qint64> episode;
};

struct EpisodeNfoRequest {
    QString videoPath;
    qint64 episode = 0;
    std::optional<QString> episodeTitle;
    qint64 season = 0;
    QString showName;
    std::optional<qint64> lastEpisode;
    std::optional<QString> plot;
};

struct MovieNfoRequest {
    QString videoPath;
    QString title;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    std::optional<QString> year;
    std::optional<QString> plot;
};

// Tags and .nfo files written after a rename when the user asked for them.
class RenameFileExtras {
public:
    virtual ~RenameFileExtras() = default;
    virtual QCoro::Task<bool> embedTags(TagEmbedRequest request) = 0;
    virtual QCoro::Task<> writeEpisodeNfo(EpisodeNfoRequest request) = 0;
    virtual QCoro::Task<> writeMovieNfo(MovieNfoRequest request) = 0;
};

// The rescan request of one saved media server: nothing when no client could
// be built for it (missing token, unknown type), else whether it accepted.
class MediaServerRescan {
public:
    virtual ~MediaServerRescan() = default;
    virtual QCoro::Task<std::optional<bool>> refreshLibrary(db::ServerConnectionRow row) = 0;
};

// The opt-in usage counters of renames; counts only once start-up has
// initialised it with the user's telemetry opt-in.
class RenameTelemetry {
public:
    bool initialised = false;
    bool telemetryOptIn = false;
    // "tv", "movie", "other" or "unknown" (anything else counts as "unknown").
    QCoro::Task<> countRename(PreferencesAccess& preferences, QString kind);
};

}  // namespace pel
