// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Three sweeps over the subtitle files under the library roots: old ".bak"
// copies that an applied audio-sync offset leaves (deleted for good), orphans,
// subtitles no video belongs to any more, and subtitles in languages the user
// does not keep (both moved to the trash). Each scan only lists candidates;
// the removal step acts on a list. Every file removed gets an audit entry.
// Beside them, the clean-up of old video files in `_originals` folders.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class NotificationSink;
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

struct LanguageMismatchCandidate {
    QString path;
    QString detectedLanguage;
    qint64 sizeBytes = 0;
    QDateTime modifiedAt;
};

struct OriginalsRetentionSettings {
    bool enabled = false;
    int days = 30;
};

// A video file lying directly in an `_originals` folder.
struct OriginalsFolderFile {
    QString path;
    qint64 ageDays = 0;  // whole days from its modification to the walk's start
};

// One line per original that could not be removed: "<file name>: <failure>".
struct KeptOriginals {
    QStringList messages;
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

// The two-letter language a subtitle's name gives after the video's own
// name (the whole name without a stem), else the language folder it lies in
// inside a subtitle folder ("Subs/English/1.srt"); none when nothing names one.
std::optional<QString> detectSubtitleLanguage(const QString& subtitlePath, const std::optional<QString>& videoStem);
// The retained entries with their equivalent codes and two-letter forms:
// "eng" keeps eng and en, "English" keeps english and en.
QSet<QString> keptLanguageSet(const QStringList& retained);

// Blocking scans over the given roots; a listing failure inside a root throws.
QList<SubtitleBakCandidate> scanSubtitleBaks(const QStringList& roots, const QDateTime& now);
QList<OrphanSubtitleCandidate> scanOrphanSubtitles(const QStringList& roots);
QList<LanguageMismatchCandidate> scanLanguageMismatches(const QStringList& roots, const QSet<QString>& kept);
// The video files directly in every `_originals` folder under the roots.
// A folder that cannot be read inside a root throws; an `_originals` folder
// that cannot be read is logged and passed over.
QList<OriginalsFolderFile> walkOriginalsFolders(const QStringList& roots, const QDateTime& now);

class LibraryCleanupService {
public:
    LibraryCleanupService(db::AppDatabase& database, PreferencesAccess& preferences);

    QCoro::Task<QList<SubtitleBakCandidate>> findSubtitleBaks();
    QCoro::Task<QList<OrphanSubtitleCandidate>> findOrphanSubtitles();
    QCoro::Task<int> deleteSubtitleBaks(QList<SubtitleBakCandidate> candidates,
                                        QString reason = QStringLiteral("bak_age"));
    QCoro::Task<int> trashOrphanSubtitles(QList<OrphanSubtitleCandidate> candidates,
                                          QString reason = QStringLiteral("orphan"));
    // Nothing while no language is retained.
    QCoro::Task<QList<LanguageMismatchCandidate>> findLanguageMismatches();
    QCoro::Task<int> trashLanguageMismatches(QList<LanguageMismatchCandidate> candidates,
                                             QString reason = QStringLiteral("language_mismatch"));
    // The automatic clean-up's steps: nothing unless their switch is on.
    QCoro::Task<int> autoCleanSubtitleBaks();
    QCoro::Task<int> autoCleanOrphanSubtitles();
    QCoro::Task<int> autoCleanLanguageMismatches();

    // Old video files of `_originals` folders go to the trash (at most once a
    // day, only when switched on); registry rows whose file went are dropped.
    OriginalsRetentionSettings loadOriginalsRetentionSettings() const;
    QCoro::Task<int> cleanUpExpiredOriginals();
    QCoro::Task<int> removeExpiredOriginalFiles(int days, std::shared_ptr<KeptOriginals> kept);
    QCoro::Task<int> removeOriginalFiles(QStringList paths, std::shared_ptr<KeptOriginals> kept);
    // Stores the kept count; a notice only when it changed to a non-zero one.
    QCoro::Task<> reportKeptOriginals(KeptOriginals kept);

    std::function<QDateTime()> clock;           // none: the local time now
    NotificationSink* notifications = nullptr;  // none: the kept-originals notice is logged

private:
    QCoro::Task<QStringList> rootPaths();
    QDateTime now() const;

    db::AppDatabase& m_database;
    PreferencesAccess& m_preferences;
};

}  // namespace pel
