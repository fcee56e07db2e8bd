// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choices made on the Organise page that outlive one run, above all the
// files the user told Organize to leave alone ("organize_choices.json").

#include "core/json/Json.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

struct OrganiseChoices {
    QSet<QString> ignored;  // canonical paths
    QMap<QString, QString> genreOverrides;
    QStringList genreOrder;

    Json toJson(const QDateTime& now) const;
    static std::optional<OrganiseChoices> fromJson(const Json& document);
    bool operator==(const OrganiseChoices&) const = default;
};

// One per program, interface thread only. Loading and saving never fail: a
// file that cannot be read counts as empty and is set aside before the
// first save writes over it; a failed write is logged and the choices in
// memory stay the new ones.
class OrganiseChoicesStore {
public:
    explicit OrganiseChoicesStore(QString appDataDirectory);

    QString file() const;
    OrganiseChoices load();
    OrganiseChoices save(OrganiseChoices choices);
    OrganiseChoices ignore(const QStringList& paths);
    OrganiseChoices unignore(const QStringList& paths);
    // The genre a file goes under; a genre that cleans to nothing, or none,
    // hands the file back to the genre order.
    OrganiseChoices setGenreChoice(const QString& path, const std::optional<QString>& genre);
    OrganiseChoices setGenreOrder(const QStringList& genres);

    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

private:
    QString m_folder;
    std::optional<OrganiseChoices> m_choices;
    bool m_setAsideBeforeWrite = false;
};

}  // namespace pel
