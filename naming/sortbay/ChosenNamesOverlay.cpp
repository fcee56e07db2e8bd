// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ChosenNamesOverlay.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "naming/sortbay/QueueStatus.h"

namespace pel {

namespace {

// Rebuilds the names of settled queue proposals through the planner and writes back those it
// regenerated. The proposals are read once, turned by column position into planner items, and
// collected as changes that carry both the new values and the name and status that were read, so
// that a row altered in between can be recognised. The writes go out in slices, each awaited
// before the next begins. An exception after some slices still yields 0, so that result does not
// prove that no row was written.
constexpr int kSliceSize = 200;

// A null or non-text column gives no value, which keeps a missing name distinct from an empty one.
std::optional<QString> optionalText(const db::Value& value)
{
    if (value.isText())
        return value.text();
    return std::nullopt;
}

std::optional<int> optionalInt(const db::Value& value)
{
    if (value.isInteger())
        return int(value.integer());
    return std::nullopt;
}

// Ids keep their full 64 bits, while optionalInt narrows to int for season, episode and part
// numbers.
std::optional<qint64> optionalId(const db::Value& value)
{
    if (value.isInteger())
        return value.integer();
    return std::nullopt;
}

}  // namespace

// The list is taken by value so that the coroutine owns it while suspended; the database is only
// referenced and must outlive the task.
QCoro::Task<qint64> applyChosenNamesBatch(db::AppDatabase& database, QList<ChosenNameChange> changes)
{
    const qint64 changed = co_await db::applyChosenNameChanges(database, std::move(changes));
    co_return changed;
}

// The database and planner are held by reference across every suspension, so both must live until
// the task ends.
QCoro::Task<int> applyChosenNamesToQueue(db::AppDatabase& database, ChosenNamesSource chosenNames,
                                         const OrganiseNamingPlanner& planner, NamingSettings settings)
{
    try {
        // Without chosen names the run ends here, before the proposals are read.
        const std::optional<ChosenNames> chosen = co_await chosenNames(QStringLiteral("Sortbay"));
        if (!chosen)
            co_return 0;
        // The indices 0 to 16 used below follow the column order of this query, so the two must
        // change together.
        const db::QueryResult read = co_await db::proposalsForChosenNames(database);
        const NameFormatOptions options{settings.format, settings.platform, settings.layoutsKey,
                                        settings.wordCapitalization, settings.multiEpTitleMode};
        QList<ChosenNameChange> changes;
        for (const db::Values& row : read.rows) {
            const QString status = row[2].isText() ? row[2].text() : QString();
            const std::optional<QString> readName = optionalText(row[3]);
            // Unfinished rows and placeholder names are left out. A row with no name at all passes
            // this test and may still receive one.
            if (status == queue_status::pending || status == queue_status::processing ||
                (readName && queue_status::isPlaceholderName(*readName)))
                continue;
            QueueNamingItem item;
            item.id = row[0].integer();
            item.type = row[1].isText() ? row[1].text() : QString();
            item.status = status;
            item.newName = readName;
            item.destinationPath = optionalText(row[4]);
            item.namePartsJson = optionalText(row[5]).value_or(QString());
            item.candidatesJson = optionalText(row[6]).value_or(QString());
            item.originalPath = optionalText(row[7]).value_or(QString());
            item.fileName = optionalText(row[8]).value_or(QString());
            item.extension = optionalText(row[9]).value_or(QString());
            item.tvdbId = optionalId(row[10]);
            item.tmdbId = optionalId(row[11]);
            item.season = optionalInt(row[12]);
            item.episode = optionalInt(row[13]);
            item.episodeEnd = optionalInt(row[14]);
            item.part = optionalInt(row[15]);
            item.episodeTitle = optionalText(row[16]);
            item.customNameApplied = false;
            // The planner rewrites the item in place; false means there is nothing to store for
            // this row.
            if (!planner.regenerateName(item, *chosen, options, false))
                continue;
            // Tested after the rebuild, so it judges the new destination. A noAction row whose new
            // folder differs from its present one becomes ready, and a ready row already in place
            // becomes noAction; other statuses stay.
            const bool inPlace = planner.isInTargetFolder(item, settings.layoutsKey);
            if (status == queue_status::noAction && !inPlace)
                item.status = QString(queue_status::ready);
            else if (status == queue_status::ready && inPlace)
                item.status = QString(queue_status::noAction);
            ChosenNameChange change;
            change.id = item.id;
            change.newName = item.newName;
            change.destinationPath = item.destinationPath;
            // Missing parts were turned into an empty string for the planner. Falling back to the
            // column as read keeps a null from being stored as empty text.
            change.namePartsJson =
                item.namePartsJson.isEmpty() ? optionalText(row[5]) : std::optional<QString>(item.namePartsJson);
            change.status = item.status;
            // The name and status as read, not as recomputed, since the guarded update compares
            // against them.
            change.readName = readName;
            change.readStatus = status;
            changes.append(change);
        }
        qint64 total = 0;
        // With 450 changes the slices start at 0, 200 and 400, and the last holds 50. An empty
        // list makes no pass.
        for (qsizetype start = 0; start < changes.size(); start += kSliceSize) {
            const auto more = co_await applyChosenNamesBatch(database, changes.mid(start, kSliceSize));
            total += more;
        }
        co_return int(total);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("Sortbay"),
                QStringLiteral("chosen names could not be laid over the proposals: ") + errorText(error));
    }
    co_return 0;
}

}  // namespace pel
