// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Sortbay screen reaches of other screens and services, each behind
// a narrow door. The composition root hands the real ones in.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace pel::sortbay {

// One side of a comparison or preview.
struct ComparedFile {
    QString path;
    QString displayName;
    std::optional<db::MediaItem> item;
    std::optional<qint64> size;
    bool isQueueItem = false;
};
ComparedFile compareSideOfItem(const db::MediaItem& item);
ComparedFile compareSideOfFile(const QString& path);

// The player's dialogs: the A/B comparison ("delete_a", "delete_b" or
// nothing) and the single-file preview.
class SortbayPlayer {
public:
    virtual ~SortbayPlayer() = default;
    virtual QCoro::Task<std::optional<QString>> compare(QWidget* context, ComparedFile a, ComparedFile b,
                                                        bool offerDelete) = 0;
    virtual QCoro::Task<> preview(QWidget* context, ComparedFile side) = 0;
};

// The app lock's check before a deletion: true when it may go ahead.
class DeletionAuthorizer {
public:
    virtual ~DeletionAuthorizer() = default;
    virtual QCoro::Task<bool> authorizeDeletion(QWidget* context, QString prompt) = 0;
};

struct EpisodePick {
    qint64 season = 0;
    qint64 episode = 0;
    QString title;
    QString overview;
};

}  // namespace pel::sortbay
