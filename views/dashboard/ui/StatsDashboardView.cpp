// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/StatsDashboardView.h"

#include "core/log/Log.h"
#include "core/types/PreferencesAccess.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "database/state/DatabaseProviders.h"
#include "views/dashboard/LibraryHistory.h"
#include "views/dashboard/StatusTones.h"
#include "views/settings/ui/BarChartCard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::dashboard {

namespace {

const QString kSource = QStringLiteral("StatsDashboardView");

QList<BarChartItem> barsOf(const db::CountBreakdown& b)
{
    QList<BarChartItem> out;
    for (const auto& [label, count] : b.entries())
        out << BarChartItem{label, double(count), std::nullopt};
    std::stable_sort(out.begin(), out.end(),
                     [](const BarChartItem& a, const BarChartItem& c) { return a.value > c.value; });
    return out;
}

QLabel* textLabel(const QString& text, const QColor& colour, double points, bool bold, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPointSizeF(points);
    font.setBold(bold);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

}  // namespace

struct StatsDashboardView::Data {
    db::StatsSummaryValue summary;
    std::optional<QString> error;
    QList<db::StatsSnapshotRow> snapshots;
    QMap<QString, qint64> months;
    QMap<int, qint64> years;
};

TrendChart::TrendChart(QList<QPair<QString, double>> points, QWidget* parent)
    : QWidget(parent), m_points(std::move(points))
{
    setMinimumHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TrendChart::sizeHint() const
{
    return {480, 160};
}

void TrendChart::paintEvent(QPaintEvent*)
{
    const AppPalette& palette = KitTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = toQColor(palette.mutedTextColor());
    const QRectF plot = QRectF(rect()).adjusted(36, 8, -12, -24);
    p.setPen(QPen(toQColor(palette.borderColor()), 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (m_points.isEmpty()) {
        p.setPen(muted);
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("No data yet"));
        return;
    }
    double top = 1;
    for (const auto& pt : m_points)
        top = std::max(top, pt.second);
    top *= 1.15;
    const auto at = [&](int i) {
        const double x =
            m_points.size() == 1 ? plot.center().x() : plot.left() + plot.width() * i / double(m_points.size() - 1);
        return QPointF(x, plot.bottom() - plot.height() * m_points[i].second / top);
    };
    QPainterPath line;
    QPainterPath area;
    area.moveTo(at(0).x(), plot.bottom());
    for (int i = 0; i < m_points.size(); ++i) {
        i == 0 ? line.moveTo(at(i)) : line.lineTo(at(i));
        area.lineTo(at(i));
    }
    area.lineTo(at(int(m_points.size()) - 1).x(), plot.bottom());
    QColor accent = toQColor(KitTheme::current().kitAccent());
    QColor fill = accent;
    fill.setAlphaF(0.18);
    p.fillPath(area, fill);
    p.setPen(QPen(accent, 2));
    p.drawPath(line);
    p.setPen(muted);
    QFont small = font();
    small.setPointSizeF(8);
    p.setFont(small);
    p.drawText(QRectF(0, plot.top() - 6, 32, 14), Qt::AlignRight, compactNumberLabel(top / 1.15));
    const int step = std::max(1, int(m_points.size()) / 6);
    for (int i = 0; i < m_points.size(); i += step)
        p.drawText(QRectF(at(i).x() - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter, m_points[i].first);
}

StatsDashboardView::StatsDashboardView(DashboardLinks links, QWidget* parent)
    : QWidget(parent), m_links(links), m_data(std::make_unique<Data>())
{
    setObjectName(QStringLiteral("stats-dashboard"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { rebuild(); });
    if (m_links.providers) {
        connect(&m_links.providers->statsSummary(), &FutureProviderBase::invalidated, this, [this] { reload(); });
        connect(&m_links.providers->statsSnapshots(), &FutureProviderBase::invalidated, this, [this] { reload(); });
    }
    rebuild();
    reload();
}

StatsDashboardView::~StatsDashboardView() = default;

QCoro::Task<> StatsDashboardView::reload()
{
    QPointer<StatsDashboardView> self(this);
    const DashboardLinks links = m_links;
    Data next;
    if (links.providers) {
        try {
            next.summary = co_await links.providers->statsSummary().read();
        } catch (const std::exception& e) {
            next.error = QString::fromUtf8(e.what());
        }
        try {
            next.snapshots = co_await links.providers->statsSnapshots().read();
        } catch (const std::exception&) {
            // The growth chart goes without; the rest of the page stands.
        }
    }
    if (links.database) {
        try {
            next.months = co_await countFilesByCreationMonth(*links.database);
            next.years = co_await countFilmsByReleaseYear(*links.database);
        } catch (const std::exception& e) {
            logLine(kSource,
                    QStringLiteral("StatsDashboardView: growth counts failed: ") + QString::fromUtf8(e.what()));
        }
    }
    QList<DashboardPage> pages = builtInDashboardPages();
    if (links.preferences) {
        DashboardPagesService service(*links.preferences);
        pages = co_await service.loadPages();
    }
    if (!self)
        co_return;
    const bool first = !m_loaded;
    *m_data = std::move(next);
    m_pages = pages;
    if (first)
        m_activePageId = QStringLiteral("overview");
    m_loaded = true;
    rebuild();
}

QCoro::Task<> StatsDashboardView::backfillFileDates()
{
    QPointer<StatsDashboardView> self(this);
    const std::function<QCoro::Task<int>()> run = m_links.backfillFileDates;
    int updated = 0;
    try {
        updated = co_await run();
    } catch (const std::exception& e) {
        // The pass failed as a whole: logged, no notice.
        logLine(kSource, QStringLiteral("StatsDashboardView: backfill failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self)
        co_return;
    m_backfillResult = updated == 0 ? QStringLiteral("All items already have file dates")
                                    : QStringLiteral("Updated %1 items with file dates").arg(updated);
    co_await reload();
}

void StatsDashboardView::selectPage(const QString& id)
{
    m_activePageId = id;
    if (m_links.preferences)
        m_links.preferences->setLater(QStringLiteral("dashboard_active_page_id"), id);
    rebuild();
}

QWidget* StatsDashboardView::card(const QString& title, QWidget* body)
{
    const AppPalette& pal = KitTheme::of(this);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("dashboard-card"));
    frame->setStyleSheet(QStringLiteral("QFrame#dashboard-card { background: %1; border: 1px solid %2; border-radius: "
                                        "10px; }")
                             .arg(toQColor(pal.cardBackgroundColor()).name(), toQColor(pal.borderColor()).name()));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(16, 12, 16, 14);
    col->setSpacing(8);
    col->addWidget(textLabel(title, toQColor(pal.primaryTextColor()), 12, true, frame));
    body->setParent(frame);
    col->addWidget(body);
    return frame;
}

QWidget* StatsDashboardView::tiles(const QList<QPair<QString, QString>>& items)
{
    const AppPalette& pal = KitTheme::of(this);
    auto* box = new QWidget;
    auto* flow = new FlowLayout(box);
    for (const auto& [label, value] : items) {
        auto* tile = new QFrame(box);
        tile->setObjectName(QStringLiteral("dashboard-tile"));
        tile->setStyleSheet(QStringLiteral("QFrame#dashboard-tile { background: %1; border-radius: 8px; }")
                                .arg(toQColor(pal.subtleFillColor()).name()));
        tile->setFixedWidth(150);
        auto* col = new QVBoxLayout(tile);
        col->setContentsMargins(12, 8, 12, 8);
        col->addWidget(textLabel(value, toQColor(pal.primaryTextColor()), 16, true, tile));
        col->addWidget(textLabel(label, toQColor(pal.mutedTextColor()), 9, false, tile));
        flow->addWidget(tile);
    }
    return box;
}

QWidget* StatsDashboardView::captioned(const QString& caption, QWidget* chart)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(textLabel(caption, toQColor(KitTheme::of(this).secondaryTextColor()), 9, true, box));
    chart->setParent(box);
    col->addWidget(chart);
    return box;
}

QWidget* StatsDashboardView::buildSection(const QString& id, const DashboardFigures& f)
{
    const auto bars = [](const db::CountBreakdown& b) { return new BarChartCard(barsOf(b), 8); };
    if (id == QLatin1String("library_stats")) {
        QList<QPair<QString, QString>> items{
            {QStringLiteral("Episodes"), QString::number(f.episodeCount)},
            {QStringLiteral("Films"), QString::number(f.movieCount)},
            {QStringLiteral("Home videos"), QString::number(f.homeVideoCount)},
            {QStringLiteral("Total size"), formatStorageSize(f.totalBytes)},
            {QStringLiteral("HDR files"), QString::number(f.hdrCount)},
            {QStringLiteral("Without subtitles"), QString::number(f.filesWithoutSubtitles)},
        };
        if (f.fileCountChange)
            items << QPair<QString, QString>{QStringLiteral("Files since last snapshot"), *f.fileCountChange};
        if (f.sizeChange)
            items << QPair<QString, QString>{QStringLiteral("Size since last snapshot"), *f.sizeChange};
        return card(QStringLiteral("Library stats"), tiles(items));
    }
    if (id == QLatin1String("library_health")) {
        return card(QStringLiteral("Library health"),
                    tiles({{QStringLiteral("Checked"), QString::number(f.integrityChecked)},
                           {QStringLiteral("OK"), QString::number(f.integrityOk)},
                           {QStringLiteral("Flagged"), QString::number(f.integrityFlagged)},
                           {QStringLiteral("Not found"), QString::number(f.integrityFileNotFound)}}));
    }
    if (id == QLatin1String("media_quality")) {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(tiles({{QStringLiteral("Good"), QString::number(f.qualityGood)},
                              {QStringLiteral("Over-compressed"), QString::number(f.qualityOverCompressed)},
                              {QStringLiteral("Larger than needed"), QString::number(f.qualityLargerThanNeeded)},
                              {QStringLiteral("Not rated"), QString::number(f.qualityUnknown)}}));
        auto* row = new QHBoxLayout;
        row->addWidget(captioned(QStringLiteral("Resolution"), bars(f.resolutionBreakdown)));
        row->addWidget(captioned(QStringLiteral("Video codec"), bars(f.codecBreakdown)));
        col->addLayout(row);
        return card(QStringLiteral("Media quality"), body);
    }
    if (id == QLatin1String("library_growth")) {
        QList<db::StatsSnapshotRow> rows = m_data->snapshots;
        std::stable_sort(rows.begin(), rows.end(),
                         [](const db::StatsSnapshotRow& a, const db::StatsSnapshotRow& b) { return a.date < b.date; });
        QList<QPair<QString, double>> points;
        for (const db::StatsSnapshotRow& r : rows)
            points << QPair<QString, double>{r.date.toString(QStringLiteral("d MMM")),
                                             double(r.tvFileCount + r.movieFileCount)};
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(captioned(QStringLiteral("Files at each snapshot"), new TrendChart(points)));
        db::CountBreakdown years;
        for (auto it = m_data->years.cbegin(); it != m_data->years.cend(); ++it)
            years.add(QString::number(it.key()), it.value());
        QList<BarChartItem> yearBars;
        for (const auto& [label, count] : years.entries())
            yearBars << BarChartItem{label, double(count), std::nullopt};
        col->addWidget(captioned(QStringLiteral("Films by release year"), new BarChartCard(yearBars, 12)));
        return card(QStringLiteral("Library growth"), body);
    }
    if (id == QLatin1String("content_timeline")) {
        QList<QPair<QString, double>> points;
        for (auto it = m_data->months.cbegin(); it != m_data->months.cend(); ++it)
            points << QPair<QString, double>{it.key(), double(it.value())};
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(captioned(QStringLiteral("Files by creation month"), new TrendChart(points)));
        if (m_links.backfillFileDates) {
            auto* row = new QHBoxLayout;
            auto* run = new KitButton(QStringLiteral("Backfill file dates"), KitButton::Kind::Standard, body);
            run->setObjectName(QStringLiteral("dashboard-backfill-dates"));
            run->setToolTip(QStringLiteral(
                "Populate file creation/modification dates for items indexed before this feature was added"));
            connect(run, &QPushButton::clicked, this, [this] { backfillFileDates(); });
            row->addWidget(run);
            if (!m_backfillResult.isEmpty())
                row->addWidget(
                    textLabel(m_backfillResult, toQColor(KitTheme::of(this).secondaryTextColor()), 10, false, body));
            row->addStretch();
            col->addLayout(row);
        }
        return card(QStringLiteral("Content timeline"), body);
    }
    if (id == QLatin1String("file_activity")) {
        return card(QStringLiteral("File activity"),
                    captioned(QStringLiteral("Watched in the last 30 days"), bars(f.recentWatchSummary)));
    }
    if (id == QLatin1String("metadata_servers")) {
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(tiles({{QStringLiteral("Open match issues"), QString::number(f.openMatchIssues)}}));
        col->addWidget(bars(f.matchStatusBreakdown));
        return card(QStringLiteral("Metadata and servers"), body);
    }
    return nullptr;
}

void StatsDashboardView::rebuild()
{
    if (m_content) {
        m_root->removeWidget(m_content);
        m_content->deleteLater();
    }
    const AppPalette& pal = KitTheme::of(this);
    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(12);
    m_root->addWidget(m_content);

    if (!m_loaded) {
        col->addWidget(
            textLabel(QStringLiteral("Stats Dashboard"), toQColor(pal.primaryTextColor()), 18, true, m_content));
        col->addStretch();
        col->addWidget(new ProgressRing(m_content), 0, Qt::AlignCenter);
        col->addStretch();
        emit rebuilt();
        return;
    }
    if (m_data->error) {
        col->addWidget(
            textLabel(QStringLiteral("Stats Dashboard"), toQColor(pal.primaryTextColor()), 18, true, m_content));
        col->addStretch();
        auto* icon = new QLabel(m_content);
        icon->setPixmap(kitIconPixmap(QStringLiteral("error"), toQColor(statusErrorColor(pal.brightness())), 40,
                                      devicePixelRatioF()));
        col->addWidget(icon, 0, Qt::AlignCenter);
        for (const QString& line : {QStringLiteral("Failed to load stats"),
                                    QStringLiteral("Select Retry to load them again."), *m_data->error}) {
            QLabel* l = textLabel(line, toQColor(pal.secondaryTextColor()), 10, false, m_content);
            l->setAlignment(Qt::AlignCenter);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            col->addWidget(l);
        }
        auto* retry = new KitButton(QStringLiteral("Retry"), KitButton::Kind::Accent, m_content);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_links.providers)
                m_links.providers->statsSummary().invalidate();
        });
        col->addWidget(retry, 0, Qt::AlignCenter);
        col->addStretch();
        emit rebuilt();
        return;
    }

    const DashboardFigures f = DashboardFigures::from(m_data->summary.get(), m_data->snapshots);
    col->addWidget(textLabel(QStringLiteral("Dashboard"), toQColor(pal.primaryTextColor()), 18, true, m_content));

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 8, 0);
    cards->setSpacing(28);
    scroll->setWidget(column);
    col->addWidget(scroll, 1);

    if (m_pages.size() >= 2) {
        auto* tabs = new QWidget(column);
        auto* row = new QHBoxLayout(tabs);
        row->setContentsMargins(0, 0, 0, 0);
        for (const DashboardPage& page : m_pages) {
            auto* tab = new KitButton(
                page.name, page.id == m_activePageId ? KitButton::Kind::Accent : KitButton::Kind::Standard, tabs);
            tab->setObjectName(QStringLiteral("dashboard-tab-") + page.id);
            const QString id = page.id;
            connect(tab, &QPushButton::clicked, this, [this, id] { selectPage(id); });
            row->addWidget(tab);
        }
        row->addStretch();
        cards->addWidget(tabs);
    }
    if (f.totalFiles == 0) {
        auto* notice = new QFrame(column);
        notice->setObjectName(QStringLiteral("dashboard-empty"));
        notice->setStyleSheet(QStringLiteral("QFrame#dashboard-empty { border: 1px solid %1; border-radius: 10px; }")
                                  .arg(toQColor(pal.accentColor()).name()));
        auto* ncol = new QVBoxLayout(notice);
        ncol->addWidget(
            textLabel(QStringLiteral("Your library is empty."), toQColor(pal.primaryTextColor()), 11, true, notice));
        ncol->addWidget(textLabel(
            QStringLiteral("Add a library root in Settings → Library and scan it. Connecting a media server doesn't "
                           "fill this dashboard on its own — the graphs read from your local scan, not from the "
                           "server."),
            toQColor(pal.secondaryTextColor()), 10, false, notice));
        cards->addWidget(notice);
    }

    DashboardPage active;
    for (const DashboardPage& p : m_pages)
        if (p.id == m_activePageId)
            active = p;
    if (active.id.isEmpty() && !m_pages.isEmpty())
        active = m_pages.first();
    for (const DashboardCard& c : active.cards) {
        QWidget* section = buildSection(c.sectionId().value_or(QString()), f);
        if (!section)
            continue;
        section->setParent(column);
        cards->addWidget(section);
    }
    cards->addStretch();
    emit rebuilt();
}

}  // namespace pel::dashboard
