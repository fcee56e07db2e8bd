// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library browser's page of the newest missing-episode scan: per series
// the episodes TheTVDB lists and the library lacks, by season, upcoming ones
// marked; series that could not be compared, with the reason; scan again,
// hide upcoming, refresh one series, copy an episode.

#include "core/theme/UiScale.h"
#include "library/metadata/MissingEpisodes.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace pel {

class BackgroundJobGate;
class IconButton;
class KitButton;
class PosterArtService;
class ProgressRing;
class ToggleSwitch;

struct MissingEpisodesPageServices {
    // The newest scan of the program; outlives the page (required).
    LastMissingEpisodeScan* last = nullptr;
    // A whole scan, already under the background gate.
    std::function<QCoro::Task<MissingEpisodeScanResult>()> scan;
    // The series fetched anew and compared again.
    std::function<QCoro::Task<QList<MissingEpisode>>(qint64 seriesId)> refreshSeries;
    // Display names by "tvdb:<id>"; none, or a failure: the scan's names stay.
    std::function<QCoro::Task<QHash<QString, QString>>()> displayNames;
    // The series' poster; a null pixmap keeps the placeholder.
    std::function<QCoro::Task<QPixmap>(QString name, qint64 seriesId)> poster;
    // The platform's URL launcher; none: the desktop's.
    std::function<void(const QUrl&)> openUrl;
    std::function<QDateTime()> now;  // none: the clock
    std::chrono::milliseconds redrawInterval{60000};
};

// The page's services over the real ones: scans under the gate's default
// label, refreshes through a forced fetch of the series, posters through the
// show poster lookup (none: the placeholder stays).
MissingEpisodesPageServices missingEpisodesPageServices(MissingEpisodeService& service, SeriesMetadataCache* cache,
                                                        BackgroundJobGate& gate, PosterArtService* art = nullptr);

// Texts of the page that the tests read back.
QString episodeDesignation(int season, int episode);
QString missingCountText(int missing, int upcoming);
QString uncheckedLineText(const QString& displayName, int localEpisodes);
QString uncheckedReasonText(const MissingEpisodesSummary& summary, bool offline);
QString copiedEpisodeText(const QString& displayName, const MissingEpisode& entry);

// The lines of an unfolded series: season headers and their episodes.
class MissingEpisodeLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsSeasonRole = Qt::UserRole + 1, SeasonRole, UpcomingRole, FoldedRole, AirDateRole, TitleRole };

    explicit MissingEpisodeLinesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    // `collapsed` holds "<series>|<season>" texts; shared with the page.
    void setEntries(const QString& seriesName, const QList<MissingEpisode>& entries, const QSet<QString>* collapsed);
    void relayout();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The entry of an episode line; none for a season header.
    std::optional<MissingEpisode> entryAt(int row) const;
    QString seasonKey(int row) const;

private:
    struct Line {
        int season = 0;
        int entry = -1;  // -1: the season header
    };
    QString m_series;
    QList<MissingEpisode> m_entries;
    const QSet<QString>* m_collapsed = nullptr;
    QList<Line> m_lines;
};

// Paints the lines at one fixed height and offers "Copy episode" on each episode.
class MissingEpisodeLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MissingEpisodeLineDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void setLineHeight(int px) { m_height = px; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QRect copyRect(const QRect& line) const;

signals:
    void copyRequested(int row);
    void seasonToggled(int row);

private:
    int m_height = 26;
};

// One series with shown entries; a click folds or unfolds it.
class MissingSeriesRow : public QFrame {
    Q_OBJECT
public:
    MissingSeriesRow(const QString& title, int missing, int upcoming, bool expanded, bool refreshing,
                     const UiScale& scale, QWidget* parent = nullptr);
    QString titleText() const;
    QString badgeText() const;
    QString lineText() const;
    bool isExpanded() const { return m_expanded; }
    IconButton* refreshButton() const { return m_refresh; }
    ProgressRing* refreshRing() const { return m_ring; }
    void setPoster(const QPixmap& poster);
    bool hasPoster() const { return m_hasPoster; }

signals:
    void clicked();
    void refreshClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_poster;
    QLabel* m_badge;
    QLabel* m_title;
    QLabel* m_line;
    IconButton* m_refresh = nullptr;
    ProgressRing* m_ring = nullptr;
    bool m_expanded;
    bool m_hasPoster = false;
};

class MissingEpisodesPage : public QWidget {
    Q_OBJECT
public:
    enum class Body { Scanning, Invitation, AllChecked, List };

    explicit MissingEpisodesPage(MissingEpisodesPageServices services, QWidget* parent = nullptr);
    ~MissingEpisodesPage() override;

    Body body() const { return m_body; }
    bool scanning() const { return m_scanning; }
    bool includeUpcoming() const { return m_includeUpcoming; }
    std::optional<QString> expandedSeries() const { return m_expanded; }
    std::optional<QString> refreshingSeries() const { return m_refreshing; }
    const QSet<QString>& collapsedSeasons() const { return m_collapsed; }
    const std::optional<MissingEpisodeScanResult>& result() const { return m_result; }

    KitButton* scanButton() const { return m_scanButton; }
    ToggleSwitch* upcomingSwitch() const { return m_upcoming; }
    QString lastScanText() const;
    QList<MissingSeriesRow*> seriesRows() const { return m_seriesRows; }
    // The list of the unfolded series; null when none is unfolded.
    QListView* episodeList() const { return m_episodeList; }
    MissingEpisodeLinesModel* episodeLines() const { return m_lines; }
    QWidget* bodyWidget() const { return m_bodyWidget; }

    void startScan();
    void toggleSeries(const QString& name);
    void refreshSeries(const QString& name, qint64 seriesId);
    void toggleSeason(int row);
    void copyEpisode(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows a scan stored since the page took its result (the background
    // scan after indexing, the scheduled one), unless the page's own scan runs.
    void takeNewerStoredResult();
    void buildHeader(QVBoxLayout* column);
    void updateHeader();
    void rebuild();
    QWidget* buildList(const QMap<QString, QList<MissingEpisode>>& shown,
                       const QList<MissingEpisodesSummary>& unchecked);
    QWidget* buildUnchecked(const QList<MissingEpisodesSummary>& unchecked, QWidget* parent);
    QWidget* buildFooter();
    QWidget* buildEpisodeList(const QString& name, const QList<MissingEpisode>& entries);
    void fitEpisodeList();
    QString displayName(const QString& name, std::optional<qint64> id) const;
    QDateTime now() const;
    QCoro::Task<> loadNames();
    QCoro::Task<> loadPoster(QPointer<MissingSeriesRow> row, QString name, qint64 id);

    MissingEpisodesPageServices m_services;
    std::optional<MissingEpisodeScanResult> m_result;
    std::optional<QDateTime> m_resultStoredAt;
    bool m_scanning = false;
    bool m_includeUpcoming = true;
    std::optional<QString> m_expanded;
    std::optional<QString> m_refreshing;
    QSet<QString> m_collapsed;
    QHash<QString, QString> m_names;
    QHash<QString, QPixmap> m_posters;
    Body m_body = Body::Invitation;

    QLabel* m_title = nullptr;
    QLabel* m_lastScan = nullptr;
    ToggleSwitch* m_upcoming = nullptr;
    KitButton* m_scanButton = nullptr;
    ProgressRing* m_scanRing = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_bodyWidget = nullptr;
    QList<MissingSeriesRow*> m_seriesRows;
    QListView* m_episodeList = nullptr;
    MissingEpisodeLinesModel* m_lines = nullptr;
    QString m_linesSeries;
    QTimer* m_redraw = nullptr;
    bool m_uncheckedOpen = false;
};

}  // namespace pel
