// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library browser's Dashboard: the page the user chose among the
// dashboard pages, its section cards drawn from figures the database worker
// computed. This thread only lays them out.

#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/DashboardPages.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pel {
class PreferencesAccess;
namespace db {
class DatabaseProviders;
}
}  // namespace pel

namespace pel::dashboard {

struct DashboardLinks {
    db::DatabaseProviders* providers = nullptr;  // the summary and the snapshots
    db::AppDatabase* database = nullptr;         // the growth counts; none: not drawn
    PreferencesAccess* preferences = nullptr;    // the pages; none: the built-in pages, nothing kept
    // The forced file-date backfill of the timeline; none: no button.
    std::function<QCoro::Task<int>()> backfillFileDates;
};

// A line over labelled points, painted; for the growth and timeline charts.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QList<QPair<QString, double>> points, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPair<QString, double>> m_points;
};

class StatsDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit StatsDashboardView(DashboardLinks links, QWidget* parent = nullptr);
    ~StatsDashboardView() override;

    // Whether the first load has answered (a value or an error).
    bool loaded() const { return m_loaded; }
    QString activePageId() const { return m_activePageId; }
    void selectPage(const QString& id);
    QCoro::Task<> reload();
    QCoro::Task<> backfillFileDates();
    // What the last backfill reported; empty before one ran.
    QString backfillResult() const { return m_backfillResult; }

signals:
    void rebuilt();

private:
    struct Data;
    void rebuild();
    QWidget* buildSection(const QString& sectionId, const DashboardFigures& f);
    QWidget* card(const QString& title, QWidget* body);
    QWidget* captioned(const QString& caption, QWidget* chart);
    QWidget* tiles(const QList<QPair<QString, QString>>& items);

    DashboardLinks m_links;
    std::unique_ptr<Data> m_data;
    QList<DashboardPage> m_pages;
    QString m_activePageId;
    bool m_loaded = false;
    QString m_backfillResult;
    QVBoxLayout* m_root = nullptr;
    QWidget* m_content = nullptr;
};

}  // namespace pel::dashboard
