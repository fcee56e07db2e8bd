// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/track_record/ConversionUndoNote.h"

#include "core/fs/LeasedMove.h"
#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "database/access/SqlBuild.h"
#include "naming/track_record/PhotoUndo.h"
#include "naming/track_record/SubtitleUndo.h"
#include "naming/track_record/TranscodeUndo.h"

#include <QDateTime>
#include <QFileInfo>

namespace pel {

ConversionUndoNote ConversionUndoNote::fromIntent(const MoveIntent& intent)
{
    ConversionUndoNote note;
    const Json& p = intent.payload;
    note.undo = jsonText(p, "undo");
    note.from = intent.from;
    note.to = intent.to;
    if (p.contains("clearing") && p["clearing"].is_array())
        for (const Json& move : p["clearing"])
            if (move.is_array() && move.size() == 2 && move[0].is_string() && move[1].is_string())
                note.clearing.push_back(
                    {fromJsonString(move[0].get<std::string>()), fromJsonString(move[1].get<std::string>())});
    if (p.contains("entries") && p["entries"].is_array())
        for (const Json& id : p["entries"])
            if (id.is_number_integer())
                note.entries.push_back(id.get<qint64>());
    if (p.contains("extra") && p["extra"].is_object())
        note.extra = p["extra"];
    return note;
}

QString noteConversionUndo(MoveJournal* journal, const ConversionUndoNote& note)
{
    if (!journal)
        return {};
    MoveIntent intent;
    intent.kind = kConversionUndoKind;
    intent.from = note.from;
    intent.to = note.to;
    Json clearing = Json::array();
    for (const auto& [from, to] : note.clearing)
        clearing.push_back(Json::array({toJsonString(from), toJsonString(to)}));
    Json entries = Json::array();
    for (qint64 id : note.entries)
        entries.push_back(id);
    intent.payload["undo"] = toJsonString(note.undo);
    intent.payload["clearing"] = clearing;
    intent.payload["entries"] = entries;
    intent.payload["extra"] = note.extra;
    return journal->begin(intent);
}

void putBackClearingMoves(const QList<QPair<QString, QString>>& clearing)
{
    for (auto it = clearing.crbegin(); it != clearing.crend(); ++it) {
        const auto& [from, to] = *it;
        if (!pathExists(to) || pathExists(from))
            continue;
        makeFolders(QFileInfo(from).path());
        if (const FsResult back = renameNoReplace(to, from); !back.ok()) {
            logLine(QStringLiteral("TrackRecord"),
                    QStringLiteral("could not put back ") + to + QStringLiteral(": ") + back.message());
            continue;
        }
        const QString sidecar = to + QStringLiteral(".meta.json");
        if (QFileInfo(sidecar).isFile())
            removeFile(sidecar);
    }
}

QCoro::Task<> markEntriesUndone(db::AppDatabase& database, QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return;
    const qint64 now = db::dateTimeToStoredSeconds(QDateTime::currentDateTime());
    co_await db::markTrackRecordEntriesUndone(database, ids, now);
}

void registerConversionUndoRecovery(MoveJournal& journal, db::AppDatabase& database)
{
    db::AppDatabase* db = &database;
    journal.setFinisher(kConversionUndoKind, [db](MoveIntent intent, MoveOutcome outcome) -> QCoro::Task<> {
        const ConversionUndoNote note = ConversionUndoNote::fromIntent(intent);
        if (isSubtitleUndoNote(note)) {
            co_await finishInterruptedSubtitleUndo(*db, note, outcome);
            co_return;
        }
        if (outcome != MoveOutcome::moved) {
            // The original never arrived: the entry stays active, so what
            // was moved out of its way goes back.
            const QList<QPair<QString, QString>> clearing = note.clearing;
            std::function<bool()> putBack = [clearing] {
                putBackClearingMoves(clearing);
                return true;
            };
            co_await runInPool(std::move(putBack));
            co_return;
        }
        if (note.undo.startsWith(QStringLiteral("photo-")))
            co_await finishInterruptedPhotoUndo(*db, note);
        else
            co_await finishInterruptedTranscodeUndo(*db, note);
        co_await markEntriesUndone(*db, note.entries);
    });
}

}  // namespace pel
