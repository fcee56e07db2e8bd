// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/TableUpdate.h"

#include <QHashFunctions>

namespace pel::db {

namespace {

// Mirrors the six foreign keys of the schema, in this order.
constexpr TableUpdateRule kTableUpdateRules[] = {
    {"pipeline_runs", UpdateKind::Delete, "pipeline_pending_items", UpdateKind::Delete},
    {"media_items", UpdateKind::Delete, "media_relations", UpdateKind::Delete},  // parent_item_id
    {"media_items", UpdateKind::Delete, "media_relations", UpdateKind::Delete},  // child_item_id
    {"pipeline_runs", UpdateKind::Delete, "media_relations", UpdateKind::Update},
    {"pipeline_runs", UpdateKind::Delete, "smart_rename_queue_items", UpdateKind::Update},
    {"pipeline_pending_items", UpdateKind::Delete, "smart_rename_queue_items", UpdateKind::Update},
};

}  // namespace

bool TableUpdate::matches(const QString& tableName, std::optional<UpdateKind> wanted) const
{
    if (table != tableName)
        return false;
    // A missing kind on either side matches everything, so a notice without a kind reaches
    // listeners of each kind; only two different given kinds fail.
    return !wanted || !kind || *kind == *wanted;
}

size_t qHash(const TableUpdate& update, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, update.table);
    // -1 lies outside the enum's values 0 to 2, which keeps a notice without a kind apart from an
    // insert.
    return combine(seed, update.kind ? int(*update.kind) : -1);
}

QString updateKindName(UpdateKind kind)
{
    switch (kind) {
        case UpdateKind::Insert: return QStringLiteral("insert");
        case UpdateKind::Update: return QStringLiteral("update");
        case UpdateKind::Delete: return QStringLiteral("delete");
    }
    return {};
}

std::span<const TableUpdateRule> tableUpdateRules()
{
    return kTableUpdateRules;
}

QList<TableUpdate> applyTableUpdateRules(const QList<TableUpdate>& notices)
{
    QList<TableUpdate> pending = notices;
    QList<TableUpdate> result;
    while (!pending.isEmpty()) {
        const TableUpdate notice = pending.takeLast();
        // A notice can be queued twice before it is recorded: a delete on media_items meets two
        // equal rules and queues the media_relations delete both times.
        if (!result.contains(notice))
            result.append(notice);
        for (const TableUpdateRule& rule : kTableUpdateRules) {
            if (notice.table != QLatin1String(rule.onTable))
                continue;
            // A notice without a kind may have been a delete, so it sets off each rule of its
            // table.
            if (notice.kind && *notice.kind != rule.onKind)
                continue;
            const TableUpdate next{QString::fromUtf8(rule.thenTable), rule.thenKind};
            // Skipping recorded notices also ends the loop should rules form a circle. A
            // pipeline_runs delete yields itself, then updates of smart_rename_queue_items and
            // media_relations, then the pipeline_pending_items delete, whose own follow-up is
            // already recorded.
            if (!result.contains(next))
                pending.append(next);
        }
    }
    return result;
}

}  // namespace pel::db
