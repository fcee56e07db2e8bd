// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The cards a user adds beside the built-in sections: one figure, a short
// list, a bar chart or a cloud of labels, their catalogues and the rules
// that turn the dashboard's figures into what each one shows.

#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/DashboardPages.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel::dashboard {

struct CustomCardChoice {
    QString key;
    QString label;
    QString description;
};

const QList<CustomCardChoice>& customCardTypeCatalogue();
// The choices of a card type; empty for a type without a catalogue.
const QList<CustomCardChoice>& customCardChoices(const QString& cardType);
// Empty for none; the catalogue's label; else the key itself.
QString customCardChoiceLabel(const QString& cardType, const std::optional<QString>& key);

// The config's "title", else empty.
QString customCardTitle(const DashboardCard& card);
// "statKind" of a stat card, "source" of the others, each with its default.
QString customCardChoiceKey(const DashboardCard& card);
// The rows of a top-N card: `n` cut toward zero and kept within 1..20; 5 without one.
int customCardRowCount(const DashboardCard& card);
// The rows text of the Add card dialog: a whole number kept within 1..20, else 5.
int rowCountFromText(const QString& text);
// The config the Add card dialog stores for its choices.
Json addCardConfig(const QString& cardType, const QString& key, const QString& title, const QString& rowsText);

enum class CardTone { Accent, Muted, Good, Warning, Bad };

struct StatCardFigure {
    QString value;
    QString caption;
    CardTone tone = CardTone::Accent;
};

// compliance: (total files, compliant files) of the latest naming report, none without one.
StatCardFigure statCardFigure(const QString& statKind, const DashboardFigures& f,
                              const std::optional<QPair<int, int>>& compliance);

struct TopNRow {
    QString name;
    QString detail;
};

// The whole list of a top-N source, first n rows kept.
QList<TopNRow> topNRows(const QString& source, int n, const QList<db::LibraryEpisode>& episodes,
                        const QList<db::LibraryMovie>& movies, const QDateTime& now);

// The map behind a chart or chip source; empty for an unknown source.
QList<QPair<QString, qint64>> customCardSourceMap(const QString& source, const DashboardFigures& f);
// Entries above 0, highest first; at most `limit` when given.
QList<QPair<QString, qint64>> rankedEntries(const QList<QPair<QString, qint64>>& entries, std::optional<int> limit);

struct ChipLook {
    double opacity = 0;
    double fontPoints = 10;
};
ChipLook chipLook(qint64 count, qint64 max);

}  // namespace pel::dashboard
