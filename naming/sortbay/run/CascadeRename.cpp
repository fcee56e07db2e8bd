// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/run/CascadeRename.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "database/queries/SortbayQueries.h"
#include "naming/track_record/TrackRecordEntry.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace pel {

namespace cascade_rename {

// Renames the files related to a video once the video has its new name. renameRelatedFilesAfterRun
// finds the queue item of the produced path and hands its id and new stem to cascadeAfterRename.
// The planner turns the following relations into proposed names, the confirmation picks relation
// ids, and applyCascade renames on disk, then updates the child's queue row, then writes a Track
// Record entry. Planned relations that were not picked are marked divergent. A child keeps its
// folder; only its file name changes.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // No slash gives an empty text; a file directly under the root, as "/a.srt" with its slash at
    // 0, gives "/".
    return slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash));
}

QString nameOf(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

Json tagsOf(const std::optional<QString>& text)
{
    // Missing, blank, unreadable or non-object text all become an empty object, so callers can
    // look up keys without further checks.
    if (!text || text->trimmed().isEmpty())
        return Json::object();
    const std::optional<Json> json = parseJson(*text);
    return json && json->is_object() ? *json : Json::object();
}

// A tag counts only as a string with something left after trimming. A number or a blank reads as
// absent, and the caller falls back on the file name.
std::optional<QString> textTag(const Json& tags, const char* key)
{
    const auto it = tags.find(key);
    if (it == tags.end() || !it->is_string())
        return std::nullopt;
    const QString value = fromJson(*it).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

}  // namespace cascade_rename

// Joins the parent's stem, the mark this kind of relation keeps and the child's own extension. A
// blank stem, an unknown kind and, except for nfo_for, a child without an extension give nothing,
// which leaves the child out of the plan.
std::optional<RelatedFileRename> plannedRelatedName(const QString& childPath, const QString& parentNewStem,
                                                    const db::MediaRelation& relation)
{
    using namespace cascade_rename;
    const QString p = parentNewStem.trimmed();
    if (p.isEmpty())
        return std::nullopt;
    const QString name = nameOf(childPath);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 starts the name and is no extension: ".srt" has none, while
    // "Film.en.srt" splits into "Film.en" and ".srt".
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString& kind = relation.relationKind;
    const Json tags = tagsOf(relation.variantTagsJson);
    RelatedFileRename out{childPath, QString(), kind, std::nullopt};
    if (kind == QLatin1String("nfo_for")) {
        out.newFileName = parentNewStem + QStringLiteral(".nfo");
        return out;
    }
    if (extension.isEmpty())
        return std::nullopt;
    if (kind == QLatin1String("subtitle_of")) {
        std::optional<QString> language = textTag(tags, "language");
        if (!language) {
            // The stored tag wins; otherwise the end of the stem is read, so "Film.EN.forced"
            // gives "en".
            static const QRegularExpression re(QStringLiteral("\\.([a-zA-Z]{2,3})(?:\\.forced)?$"));
            const QRegularExpressionMatch m = re.match(stem);
            if (m.hasMatch())
                language = m.captured(1).toLower();
        }
        // The type is tested before the value is taken, so a "forced" tag of another JSON type is
        // not read as a boolean.
        const auto forcedTag = tags.find("forced");
        const bool forced = (forcedTag != tags.end() && forcedTag->is_boolean() && forcedTag->get<bool>()) ||
                            childPath.toLower().contains(QStringLiteral(".forced"));
        // With the stem "New", language "en" and forced, "Old.srt" becomes "New.en.forced.srt" and
        // keptTag reads "language: en, forced".
        out.newFileName = parentNewStem + (language ? u'.' + *language : QString()) +
                          (forced ? QStringLiteral(".forced") : QString()) + extension;
        QStringList kept;
        if (language)
            kept.append(QStringLiteral("language: ") + *language);
        if (forced)
            kept.append(QStringLiteral("forced"));
        if (!kept.isEmpty())
            out.keptTag = kept.join(QStringLiteral(", "));
        return out;
    }
    if (kind == QLatin1String("transcode_of")) {
        std::optional<QString> resolution = textTag(tags, "resolution");
        if (!resolution) {
            // Only the last dotted part of the stem is tried: "Film.1080p" gives "1080p" and
            // "Film.HDR" gives "hdr".
            static const QRegularExpression re(QStringLiteral("\\.(\\d{3,4}p|4k|2160p|hdr|sdr|dv|dolbyvision)$"),
                                               QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = re.match(stem);
            if (m.hasMatch())
                resolution = m.captured(1).toLower();
        }
        out.newFileName = parentNewStem + (resolution ? u'.' + *resolution : QString()) + extension;
        // Stays empty without a tag or a match; the name is then just the stem and the extension.
        out.keptTag = resolution;
        return out;
    }
    if (kind == QLatin1String("poster_for")) {
        out.newFileName = parentNewStem + QStringLiteral("-poster") + extension;
        out.keptTag = QStringLiteral("poster");
        return out;
    }
    if (kind == QLatin1String("thumbnail_for")) {
        out.newFileName = parentNewStem + QStringLiteral("-thumb") + extension;
        out.keptTag = QStringLiteral("thumb");
        return out;
    }
    if (kind == QLatin1String("screenshot_for")) {
        // The number is carried over to keep several pictures apart: "Film-screenshot03.jpg"
        // becomes "New-thumb03.jpg".
        static const QRegularExpression re(QStringLiteral("-(thumb|screenshot)(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(stem);
        const QString number = m.hasMatch() ? m.captured(2) : QString();
        out.newFileName = parentNewStem + QStringLiteral("-thumb") + number + extension;
        out.keptTag = QStringLiteral("thumb") + number;
        return out;
    }
    return std::nullopt;
}

QCoro::Task<QList<db::MediaRelation>> MediaRelationsService::followingRelationsOf(qint64 parentItemId)
{
    QList<db::MediaRelation> rows = co_await db::followingMediaRelations(m_database, parentItemId);
    co_return rows;
}

QCoro::Task<> MediaRelationsService::markDivergent(qint64 relationId)
{
    co_await db::markMediaRelationDivergent(m_database, relationId);
}

// Makes one plan item for each following relation whose child is found in the queue, has a path
// and can be named. Nothing is renamed here.
QCoro::Task<QList<CascadeRenamePlanItem>> CascadeRenamePlanner::plan(qint64 parentItemId, QString parentNewStem)
{
    const QList<db::MediaRelation> relations = co_await m_relations.followingRelationsOf(parentItemId);
    QList<CascadeRenamePlanItem> items;
    for (const db::MediaRelation& relation : relations) {
        const std::optional<db::MediaItem> child = co_await db::renameQueueItemById(m_database, relation.childItemId);
        if (!child)
            continue;
        // A child with a destination is taken to be there, otherwise at its original path.
        // applyCascade picks the field to update by the same test, so the two must stay alike.
        const QString current = child->destinationPath && !child->destinationPath->isEmpty() ? *child->destinationPath
                                                                                             : child->originalPath;
        if (current.isEmpty())
            continue;
        const std::optional<RelatedFileRename> planned = plannedRelatedName(current, parentNewStem, relation);
        if (!planned)
            continue;
        items.append(CascadeRenamePlanItem{relation.id, relation.childItemId, *planned});
    }
    // Sorting by kind, then relation id, fixes the order in which the user sees the items and in
    // which they are renamed.
    std::stable_sort(items.begin(), items.end(), [](const CascadeRenamePlanItem& a, const CascadeRenamePlanItem& b) {
        if (a.rename.relationKind != b.rename.relationKind)
            return a.rename.relationKind < b.rename.relationKind;
        return a.relationId < b.relationId;
    });
    co_return items;
}

// Records the child's rename as an entry of its own, with the parent, child and relation ids in
// its JSON details.
QCoro::Task<> WorkflowTrackRecorder::recordCascadeRename(qint64 parentItemId, CascadeRenamePlanItem item,
                                                         QString oldPath, QString newPath)
{
    Json details = Json::object();
    details["parentItemId"] = parentItemId;
    details["childItemId"] = item.childItemId;
    details["relationId"] = item.relationId;
    details["relationKind"] = toJsonString(item.rename.relationKind);
    details["triggeringRenameTrackRecordId"] = 0;
    details["schemaVersion"] = 1;
    TrackRecordEntry entry = makeTrackRecordEntry(oldPath, newPath, change_type::workflowCascadeRename,
                                                  QStringLiteral("Workflow"), QString::fromUtf8(dumpJson(details, -1)));
    entry.sourceDirectory = cascade_rename::folderOf(newPath);
    co_await m_database.upsertTrackRecordEntry(entry);
}

QCoro::Task<QList<CascadeRenameResult>> CascadeRenameService::cascadeAfterRename(CascadeConfirmation confirm,
                                                                                 qint64 parentItemId,
                                                                                 QString parentNewStem)
{
    const QList<CascadeRenamePlanItem> plan = co_await m_planner.plan(parentItemId, parentNewStem);
    if (plan.isEmpty())
        co_return QList<CascadeRenameResult>();
    // The last argument flags a long plan: 20 items give false, 21 give true.
    const std::optional<QSet<qint64>> chosen = co_await confirm(plan, parentNewStem, plan.size() > 20);
    // Cancelling renames nothing and marks nothing. An empty set is a different answer:
    // applyCascade then marks all planned relations as divergent.
    if (!chosen)
        co_return QList<CascadeRenameResult>();
    QList<CascadeRenameResult> results = co_await applyCascade(*chosen, parentItemId, plan);
    co_return results;
}

// Works through the plan one item at a time. A failed disk rename becomes a result with its reason
// and the loop goes on; a database error outside the Track Record write is thrown to the caller
// and ends it.
QCoro::Task<QList<CascadeRenameResult>> CascadeRenameService::applyCascade(QSet<qint64> chosen, qint64 parentItemId,
                                                                           QList<CascadeRenamePlanItem> plan)
{
    QList<CascadeRenameResult> results;
    for (const CascadeRenamePlanItem& item : plan) {
        if (!chosen.contains(item.relationId)) {
            co_await m_relations.markDivergent(item.relationId);
            continue;
        }
        const QString current = item.rename.currentPath;
        const QString target = cascade_rename::folderOf(current) + u'/' + item.rename.newFileName;
        // A child that already has its planned name is passed over and gets no result.
        if (target == current)
            continue;
        PathLockRegistry* locks = &m_locks;
        std::function<std::optional<QString>()> job = [locks, current, target]() -> std::optional<QString> {
            // The lease lives to the end of the job, so it spans both the check and the rename.
            std::optional<PathLease> lease = locks->tryAcquire(target);
            if (!lease || pathExists(target))
                return QStringLiteral("Target file already exists");
            if (!QFileInfo::exists(current))
                return QStringLiteral("Source file no longer exists");
            const FsResult renamed = renameNoReplace(current, target);
            // Another program can still create the target between the check and the rename; the
            // user then gets the same reason as from the check.
            if (renamed.error == EEXIST)
                return QStringLiteral("Target file already exists");
            if (!renamed.ok())
                return QStringLiteral("Filesystem rename failed: ") + renamed.message();
            return std::nullopt;
        };
        const std::optional<QString> failure = co_await runInPool(std::move(job));
        if (failure) {
            results.append(CascadeRenameResult{current, false, failure});
            continue;
        }
        // Read anew instead of taken from the plan, because the row may have changed while the
        // user was choosing. A child that has left the queue is still recorded below.
        std::optional<db::MediaItem> child = co_await db::renameQueueItemById(m_database, item.childItemId);
        if (child) {
            if (child->destinationPath && !child->destinationPath->isEmpty()) {
                child->destinationPath = target;
            } else {
                // Without a destination the original path is where the file lies, so it and the
                // file name follow the rename.
                child->originalPath = target;
                child->fileName = item.rename.newFileName;
            }
            co_await m_database.putMediaItem(*child);
        }
        // The file already has its new name here, so a failed entry is only logged and the result
        // still says renamed.
        try {
            co_await m_recorder.recordCascadeRename(parentItemId, item, current, target);
        } catch (const std::exception& error) {
            logLine(QStringLiteral("CascadeRename"), QStringLiteral("Track Record write failed for ") + current +
                                                         QStringLiteral(": ") + errorText(error));
        }
        results.append(CascadeRenameResult{current, true, std::nullopt});
    }
    co_return results;
}

// Looks up the produced file and lets its children follow, telling the user when some files or the
// whole step failed. A std::exception ends in a notice instead of reaching the caller, as the main
// rename is already done.
QCoro::Task<> renameRelatedFilesAfterRun(db::AppDatabase& database, MediaRelationsService& relations,
                                         CascadeRenameService& cascade, CascadeScreen screen, QString producedPath)
{
    if (producedPath.isEmpty())
        co_return;
    const QString next = QStringLiteral(
        "The main rename already went through. Rename the related files by hand, or undo the rename in Track Record.");
    std::optional<QString> failure;
    try {
        const std::optional<db::MediaItem> item = co_await database.latestMediaItemForPath(producedPath);
        if (!item)
            co_return;
        // Checked first so that a file without relations, or a screen no longer shown, does not
        // lead to a confirmation.
        const QList<db::MediaRelation> following = co_await relations.followingRelationsOf(item->id);
        if (following.isEmpty() || !screen.shown())
            co_return;
        const QString name = cascade_rename::nameOf(producedPath);
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QList<CascadeRenameResult> results = co_await cascade.cascadeAfterRename(screen.confirm, item->id, stem);
        QStringList lines;
        for (const CascadeRenameResult& r : results)
            if (!r.renamed)
                lines.append(cascade_rename::nameOf(r.path) + QStringLiteral(": ") + r.reason.value_or(QString()));
        // Asked again because the screen may have closed while the files were being renamed.
        if (!lines.isEmpty() && screen.shown())
            screen.showNotice(lines.size() == 1 ? QStringLiteral("A related file could not be renamed to match")
                                                : QString::number(lines.size()) +
                                                      QStringLiteral(" related files could not be renamed to match"),
                              lines.join(u'\n'),
                              QStringLiteral("The main rename already went through. Rename the files listed in the "
                                             "details by hand, or undo the rename in Track Record."));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (failure && screen.shown())
        screen.showNotice(QStringLiteral("Could not rename the related files to match"), *failure, next);
}

}  // namespace pel
