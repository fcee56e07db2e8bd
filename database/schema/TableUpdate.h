// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/Tables.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace pel::db {

enum class UpdateKind : std::uint8_t { Insert, Update, Delete };

// One change notice: a table and the kind of change; no kind stands for any.
struct TableUpdate {
    TableUpdate() = default;
    TableUpdate(Table changed, std::optional<UpdateKind> changeKind) : table(changed.name()), kind(changeKind) {}
    // The database's own statements name their table by its SQL text.
    TableUpdate(QString tableName, std::optional<UpdateKind> changeKind) : table(std::move(tableName)), kind(changeKind)
    {}

    QString table;
    std::optional<UpdateKind> kind;

    bool operator==(const TableUpdate&) const = default;
    // Whether this notice matches a listener of `tableName` (and `wanted`, when given).
    bool matches(const QString& tableName, std::optional<UpdateKind> wanted) const;
};

size_t qHash(const TableUpdate& update, size_t seed = 0);
QString updateKindName(UpdateKind kind);

// When a change of `onKind` is announced for `onTable`, a change of `thenKind`
// is also announced for `thenTable`: the database carries deletes along the
// foreign keys, and these rules tell the watchers of the referencing tables.
struct TableUpdateRule {
    const char* onTable;
    UpdateKind onKind;
    const char* thenTable;
    UpdateKind thenKind;
};

std::span<const TableUpdateRule> tableUpdateRules();

// The given notices and everything the rules lead to, each once. The order
// is the order of discovery (the given notices are handled last-first).
QList<TableUpdate> applyTableUpdateRules(const QList<TableUpdate>& notices);

}  // namespace pel::db
