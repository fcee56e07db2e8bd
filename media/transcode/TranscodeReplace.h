// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Putting a verified converted copy in the original's place. The original
// steps aside first (into "_originals", a folder of the user's, or a reserved
// name when it is to be deleted), the copy is renamed in, and the Track
// Record entries, the preserved-original row and the job's completion are
// written in one transaction. Each exchange is noted in the move journal
// first, so that a start after a crash either finishes it (copy in place:
// records written) or puts the original back (copy not in place).

#include "core/fs/MoveJournal.h"
#include "media/transcode/OriginalsTrash.h"
#include "media/transcode/TranscodeJob.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class PathLockRegistry;
class PreferencesAccess;
namespace db {
class AppDatabase;
}

inline const QString kTranscodeReplaceIntent = QStringLiteral("transcode_replace");

// Everything the records of one exchange need; also the journal's payload.
struct TranscodeExchange {
    QString original;  // the source, as the job had it
    QString temp;      // the verified copy, at the job's output path
    QString finalPath;
    QString kept;    // where the original goes (a reserved name for delete and trash)
    QString keptIn;  // "archive", "deleted", "trash", "aside", or empty when nothing was there
    std::optional<qint64> jobId;
    QString sourceLabel = QStringLiteral("Transcode");
    QString profileName;
    bool hdrLost = false;
    qint64 originalBytes = 0;
    std::optional<std::chrono::hours> retention;  // of the kept original

    Json toJson() const;
    static TranscodeExchange fromJson(const Json& json);
};

// Where the original goes under the policy: a free name in "_originals" beside
// it, in the custom folder (mirroring the last two folder names when asked),
// or a reserved ".pel_replaced" name for delete and trash. Reads the disk.
TranscodeExchange planExchange(const QString& original, const QString& temp, const QString& finalPath,
                               const OriginalsPolicy& policy, const std::optional<QString>& tierOrSourceMount);
// The base folder joined with the last two folder names of the original.
QString mirroredFolder(const QString& base, const QString& original);

using ExchangeStepHook = std::function<void(const QString& step)>;

// Runs the exchange; the caller holds the lease of the final path. Throws
// PelError with a finished sentence when the copy could not be put in place
// (the original is back where it was then). An original to be trashed goes
// to `trash` once the copy is in place; without one, or when the trash
// refuses it, it is kept in "_originals" instead.
QCoro::Task<OriginalOutcome> exchangeOriginal(db::AppDatabase& database, MoveJournal* journal,
                                              TranscodeExchange exchange, ExchangeStepHook step = {},
                                              OriginalsTrash trash = {});
// The trash step of an exchange whose copy is in place: the reserved original
// goes to the trash, or into "_originals" when the trash fails, or stays
// aside when that fails too. Gives the exchange with where it went.
QCoro::Task<TranscodeExchange> trashReservedOriginal(TranscodeExchange exchange, OriginalsTrash trash);

// The records of an exchange whose copy is in place: Track Record entries
// ("transcode-archive-original" or "transcode-delete-original", then
// "transcode-replace"), the preserved-original row and the job's row marked
// completed, in one transaction. Skipped when the replace entry exists.
QCoro::Task<> recordExchange(db::AppDatabase& database, TranscodeExchange exchange);

// The finisher of exchanges cut short by the last exit.
void installTranscodeReplaceRecovery(MoveJournal& journal, db::AppDatabase* database, OriginalsTrash trash = {});

}  // namespace pel
