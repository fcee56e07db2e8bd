// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Library Explorer: every indexed episode and film file grouped by one
// property as a bar or pie chart with its legend, narrowed to TV or films and
// to names holding a text, with named views to come back to. It reads the
// library only.

#include "database/access/TableWatch.h"
#include "views/explorer/ExplorerBuckets.h"
#include "views/explorer/ExplorerViews.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace pel {
class BarChartCard;
class FlowLayout;
class IconButton;
class KitButton;
}  // namespace pel

namespace pel::views {

class ExplorerPieChart;
class FileTableDialog;

struct LibraryExplorerLinks {
    db::AppDatabase* database = nullptr;  // none: the rows are handed in (tests)
    std::function<bool()> isBusy;
    db::TableWatchWaits waits;
    QString appDataDirectory;  // where the saved views are kept
    // The name dialog (title, confirm label, initial text): the text, or none
    // when it was closed otherwise. None: the standard dialog.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString confirm, QString initial)>
        askName;
    // Whether the user confirms deleting the named view. None: the standard dialog.
    std::function<QCoro::Task<bool>(QWidget* parent, QString name)> confirmDelete;
};

// The 20 colours of the chart and its legend.
QColor explorerPaletteColour(int index);

class LibraryExplorerPanel : public QWidget {
    Q_OBJECT
public:
    explicit LibraryExplorerPanel(LibraryExplorerLinks links, QWidget* parent = nullptr);
    ~LibraryExplorerPanel() override;

    void setRows(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> films);

    const ExplorerQuery& query() const { return m_query; }
    QString chartType() const { return m_chartType; }
    void setGroupBy(const QString& key);
    void setMetric(const QString& key);
    void setChartType(const QString& key);
    void setContentFilter(const QString& key);
    void setSearchQuery(const QString& text);

    const QList<ExplorerView>& savedViews() const { return m_saved; }
    std::optional<QString> selectedViewName() const { return m_selected; }
    QCoro::Task<> chooseView(QString name);
    QCoro::Task<> saveView();
    QCoro::Task<> renameView();
    QCoro::Task<> deleteView();
    // Whether the saved views were read once.
    bool viewsRead() const { return m_viewsRead; }

    const QList<ExplorerBucket>& buckets() const { return m_buckets; }
    QLabel* totalLabel() const { return m_total; }
    QComboBox* savedViewsBox() const { return m_views; }
    KitButton* saveButton() const { return m_save; }
    IconButton* renameButton() const { return m_rename; }
    IconButton* deleteButton() const { return m_delete; }
    QLineEdit* filterBox() const { return m_filter; }
    QWidget* chartArea() const;
    BarChartCard* barChart() const { return m_bars; }
    QLabel* emptyLabel() const { return m_empty; }
    // The legend's lines: key and value text.
    QStringList legendTexts() const;
    // The file table of every file the chart counts, or of one bucket's.
    FileTableDialog* openFiles(std::optional<QString> bucket = std::nullopt);
    KitButton* showFilesButton() const { return m_showFiles; }

signals:
    void rebuilt();

private:
    void rebuild();
    void settingChanged();
    void showViews(QList<ExplorerView> views);
    void fillChoices();

    LibraryExplorerLinks m_links;
    QCoro::Task<> loadViews();

    // Shared with the store calls under way, which may end after the panel.
    std::shared_ptr<ExplorerViewsStore> m_store;
    std::unique_ptr<db::WatchedRows<db::LibraryEpisode>> m_watchedEpisodes;
    std::unique_ptr<db::WatchedRows<db::LibraryMovie>> m_watchedFilms;
    QList<db::LibraryEpisode> m_episodes;
    QList<db::LibraryMovie> m_films;
    ExplorerQuery m_query;
    QString m_chartType = QStringLiteral("bar");
    QList<ExplorerView> m_saved;
    std::optional<QString> m_selected;
    bool m_viewsRead = false;
    QList<ExplorerBucket> m_buckets;
    bool m_filling = false;

    QComboBox* m_views = nullptr;
    KitButton* m_save = nullptr;
    KitButton* m_showFiles = nullptr;
    IconButton* m_rename = nullptr;
    IconButton* m_delete = nullptr;
    QLabel* m_total = nullptr;
    QComboBox* m_groupBy = nullptr;
    QComboBox* m_metric = nullptr;
    QComboBox* m_chart = nullptr;
    QComboBox* m_content = nullptr;
    QLineEdit* m_filter = nullptr;
    QStackedWidget* m_chartStack = nullptr;
    BarChartCard* m_bars = nullptr;
    ExplorerPieChart* m_pie = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_legend = nullptr;
    FlowLayout* m_legendFlow = nullptr;
};

}  // namespace pel::views
