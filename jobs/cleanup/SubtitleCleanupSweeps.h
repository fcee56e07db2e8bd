// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Two sweeps over the subtitle files under the library roots: old ".bak"
// copies that an applied audio-sync offset leaves (deleted for good) and
// orphans, subtitles no video belongs to any more (moved to the trash). Each
// scan only lists candidates; the removal step acts on a list. Every file
// removed gets an audit entry.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

struct SubtitleBakCandidate {
    QString path;
    QString liveSubtitlePath;
    qint64 sizeBytes = 0;
    QDateTime modifiedAt;
    qint64 ageDays = 0;
};

struct OrphanSubtitleCandidate {
    QString path;
    std::optional<QString> language;
    qint64 sizeBytes = 0;
    QDateTime modifiedAt;
};

// Lists each folder's video stems at most once (blocking file access).
class SubtitleOrphanCheck {
public:
    // None when the folder does not exist or cannot be listed.
    std::optional<QStringList> videoStemsIn(const QString& folder);
    std::optional<QString> matchingVideoStem(const QString& subtitlePath);
    bool hasVideoBesideSubsFolder(const QString& subtitlePath);
    bool isOrphan(const QString& subtitlePath);

private:
    QHash<QString, std::optional<QStringList>> m_stems;
};

bool isSubtitleFilePath(const QString& path);
// "Film.en.srt.2.bak" -> "Film.en.srt"; none unless a subtitle was backed up.
std::optional<QString> liveSubtitleOfBackup(const QString& bakPath);

// Blocking scans over the given roots; a listing failure inside a root throws.
QList<SubtitleBakCandidate> scanSubtitleBaks(const QStringList& roots, const QDateTime& now);
QList<OrphanSubtitleCandidate> scanOrphanSubtitles(const QStringList& roots);

class LibraryCleanupService {
public:
    LibraryCleanupService(db::AppDatabase& database, PreferencesAccess& preferences);

    QCoro::Task<QList<SubtitleBakCandidate>> findSubtitleBaks();
    QCoro::Task<QList<OrphanSubtitleCandidate>> findOrphanSubtitles();
    QCoro::Task<int> deleteSubtitleBaks(QList<SubtitleBakCandidate> candidates,
                                        QString reason = QStringLiteral("bak_age"));
    QCoro::Task<int> trashOrphanSubtitles(QList<OrphanSubtitleCandidate> candidates,
                                          QString reason = QStringLiteral("orphan"));
    // The automatic clean-up's steps: nothing unless their switch is on.
    QCoro::Task<int> autoCleanSubtitleBaks();
    QCoro::Task<int> autoCleanOrphanSubtitles();

    std::function<QDateTime()> clock;  // none: the local time now

private:
    QCoro::Task<QStringList> rootPaths();
    QDateTime now() const;

    db::AppDatabase& m_database;
    PreferencesAccess& m_preferences;
};

}  // namespace pel
