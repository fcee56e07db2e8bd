// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one writer of timing offsets into subtitle files beside videos. Every
// change first copies the file to a numbered backup no earlier change still
// relies on, enters the change in the Track Record with what undoing it needs,
// and only then replaces the file through a temporary file and a rename, so
// the file is always either the old one or the new one.

#include "core/json/Json.h"
#include "core/types/SubtitleEnums.h"
#include "subtitles/timing/TimingEnums.h"
#include "core/types/ValueTypes.h"
#include "database/access/AppDatabase.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;

struct SubtitleBackup {
    QString path;
    QString sha256;
    qint64 size = 0;
};

// Writes one audit entry (operation, target, details); failures pass on.
using SubtitleAuditHook = std::function<QCoro::Task<>(QString operation, QString target, Json details)>;

// P.bak, then P.2.bak ... P.9999.bak.
QString subtitleBackupCandidate(const QString& subtitlePath, int n);
// Blocking; throws PelError. The target holds its old bytes or the new ones.
void replaceFileAtomicallySync(const QString& path, const QByteArray& bytes);
QCoro::Task<> replaceFileAtomically(QString path, QByteArray bytes);

class SubtitleTrackRecordService {
public:
    explicit SubtitleTrackRecordService(db::AppDatabase& database) : m_db(database) {}
    QCoro::Task<QSet<QString>> reservedBackupPaths(QString subtitlePath);
    QCoro::Task<SubtitleBackup> makeBackup(QString subtitlePath);
    QCoro::Task<qint64> recordOffsetChange(SubtitleBackup backup, std::optional<QString> batchId, qint64 matchedPairs,
                                           double confidence, double offset, QString source, QString subtitlePath,
                                           qint64 totalCues);

private:
    db::AppDatabase& m_db;
};

struct SubtitleOffsetRequest {
    AudioSyncResult result;  // offset, paths and the figures recorded
    QString source = QStringLiteral("automatic");
    std::optional<QString> batchId;
    std::optional<double> from;   // seconds: only cues starting at or after
    std::optional<double> until;  // and before this (with `from` only)
};

QCoro::Task<SubtitleOffsetOutcome> applySubtitleOffset(db::AppDatabase& database, PreferencesAccess* preferences,
                                                       SubtitleAuditHook audit, SubtitleOffsetRequest request);
// Drops the stored timing result of the pair.
QCoro::Task<> forgetSyncResult(PreferencesAccess& preferences, QString subtitlePath, QString videoPath);

}  // namespace pel
