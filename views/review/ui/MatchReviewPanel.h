// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/review/ReviewQueue.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QVBoxLayout;

namespace pel::views {

// One queued item explained, with its actions.
class MatchReviewPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(DismissalOutcome)> decide;
        std::function<void(bool wholeShow)> fix;  // none: not offered
        std::function<void()> sendToSortbay;      // none: not offered
        std::function<void()> openFolder;
        std::function<void()> close;
    };
    MatchReviewPanel(const ReviewItem& item, const ReviewQueue& queue, Actions actions, QWidget* parent = nullptr);
    // Label and value of each fact, by section title.
    const QList<std::pair<QString, QString>>& facts() const { return m_facts; }
    QString path() const { return m_path; }

private:
    void addHeading(QVBoxLayout* col, const ReviewItem& item, std::function<void()> closePanel);
    void addFactSection(QVBoxLayout* bodyCol, const QString& name, const QList<std::pair<QString, QString>>& rows);
    void addReasons(QVBoxLayout* bodyCol, const ReviewItem& item);
    void addActionButtons(QVBoxLayout* col, const ReviewItem& item, const Actions& actions);

    QList<std::pair<QString, QString>> m_facts;
    QString m_path;
};

}  // namespace pel::views
