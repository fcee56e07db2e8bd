// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The decisions on subtitles waiting in the review queue. Approving writes
// the subtitle beside its video under the media server's naming and links it
// to the library row, backing up (with a Track Record entry) a generated file
// it replaces; rejecting moves the generated file to the trash and links the
// video to another subtitle beside it, if there is one.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pel {

struct SubtitleApprovalResult {
    QString path;
    std::optional<QString> backupPath;
    bool keptChangedFile = false;      // edited beside the video since, and nothing changed in review
    bool replacedChangedFile = false;  // edited beside the video since, and replaced by the reviewed text
};

struct SubtitleRejectionResult {
    std::optional<QString> path;
    std::optional<QString> trashPath;
};

// "plex_standard", "jellyfin", "emby" or "kodi" from the target server setting.
QString subtitleNamingConvention(const QString& targetServer);
// The file a generated item was written to, beside its video; none for a downloaded one.
std::optional<QString> generatedSubtitlePath(const db::SubtitleReviewItem& item);
std::optional<QString> generatedSubtitleSha256(const std::optional<QString>& providerKey);
// Trimmed and lower-cased; empty, "unknown" and "auto" give none.
std::optional<QString> normalizeReviewLanguage(const QString& language);
// The sidecar file name: stem, copy number from 2, language, "forced", extension.
QString subtitleSidecarName(int copy, bool forced, const QString& extension, const QString& language,
                            const QString& convention, const QString& videoPath);
// The first candidate (1..999) not taken by other text or a folder; throws
// PelError when all are. Blocking.
QString findFreeSubtitleName(const QString& text, const std::function<QString(int)>& candidate);

struct SubtitleReviewLinks {
    db::AppDatabase* database = nullptr;
    // Moves a file into the trash with its Track Record entry (the item's id in
    // its details); the path in the trash, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString path, qint64 itemId)> moveToTrash;
};

class SubtitleReviewService {
public:
    explicit SubtitleReviewService(SubtitleReviewLinks links) : m_links(std::move(links)) {}
    QCoro::Task<std::optional<db::SubtitleReviewItem>> loadItem(qint64 id);
    QCoro::Task<std::optional<SubtitleApprovalResult>> approve(qint64 id, QString convention);
    QCoro::Task<SubtitleRejectionResult> reject(qint64 id);
    QCoro::Task<SubtitleApprovalResult> writeApproved(db::SubtitleReviewItem item, QString text, QString convention);

private:
    QCoro::Task<> linkApproved(QString videoPath, std::optional<QString> language, QString subtitlePath);
    QCoro::Task<> relinkAfterReject(QString videoPath, QString removedPath);
    SubtitleReviewLinks m_links;
};

}  // namespace pel
