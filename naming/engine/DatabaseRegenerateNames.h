// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/state/ProviderErrors.h"
#include "naming/engine/RegenerateNames.h"

namespace pel {

namespace db {
class AppDatabase;
struct MediaItem;
struct MediaItemsCompanion;
}  // namespace db

class DatabaseChosenNames;

// Regenerating names over the media_items table, the library's file-name parser
// and the cached chosen names, with the organise step's part handed in.
class DatabaseRegenerateNamesServices : public RegenerateNamesServices {
public:
    DatabaseRegenerateNamesServices(db::AppDatabase& database, DatabaseChosenNames& chosenNames,
                                    const OrganiseNamingPlanner& planner)
        : m_database(database), m_chosenNames(chosenNames), m_planner(planner)
    {}

    // Every queue item, by id.
    QCoro::Task<QList<QueueNamingItem>> loadQueueItems() override;
    QCoro::Task<std::optional<ChosenNames>> readChosenNames(QString label) override;
    ParsedEpisodeName parseEpisodeName(const QString& fileName, const QString& originalPath) const override;
    bool hasEpisodeMarker(const QString& episodeTitle, const QString& showName) const override;
    QString tvDestinationFolder(const QString& showName, const QString& format, const QString& layoutsKey,
                                std::optional<int> season) const override;
    QString movieDestinationFolder(const QString& title, const QString& format, const QString& layoutsKey,
                                   const std::optional<QString>& folderYear, const std::optional<QString>& filmYear,
                                   const std::optional<QString>& genre) const override;
    bool regenerateName(QueueNamingItem& item, const ChosenNames& chosen, const NameFormatOptions& options,
                        bool force) const override;
    bool isInTargetFolder(const QueueNamingItem& item, const QString& layoutsKey) const override;
    // Saves the whole row of an id above 0 with the item's columns laid over
    // the stored ones (a row that went stays gone), else inserts a new row; the
    // answer is the item's id.
    QCoro::Task<qint64> putMediaItem(QueueNamingItem item) override;

    static QueueNamingItem fromRecord(const db::MediaItem& record);
    static db::MediaItemsCompanion toCompanion(const QueueNamingItem& item);
    static void applyItem(db::MediaItem& record, const QueueNamingItem& item);

private:
    db::AppDatabase& m_database;
    DatabaseChosenNames& m_chosenNames;
    const OrganiseNamingPlanner& m_planner;
};

}  // namespace pel
