// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ColorF.h"
#include "core/ui/KitTheme.h"
#include "views/dashboard/ContentTimeline.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/StatsDashboardView.h"
#include "views/charts/ui/BarChartCard.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::dashboard {

namespace {

// Builds the library growth section: files by month, films by release year and, once there are two
// snapshots, line charts of file count and storage. libraryGrowthSection sorts the snapshots by
// date and turns them into parallel lists, one date label and one value per line for each row. A
// Line carries one such list with its colour into lineChart, where the index in the list is the
// position on the horizontal axis. The two bar charts don't use the snapshots, so they come first
// and appear even when there are none.
struct Line {
    QList<double> values;
    QColor colour;
};

// Lines over the snapshot positions, each with its area filled faintly.
QWidget* lineChart(const QList<Line>& lines, const QStringList& dates, bool storage, const QString& name,
                   const QWidget* context)
{
    const AppPalette& pal = KitTheme::of(context);
    QChart* chart = dashboardChart();
    // The number of dates rules every loop here. A line with fewer values reads as 0 at the
    // missing positions, since value(i) doesn't fail past the end.
    const int n = int(dates.size());
    double peak = 0;
    for (int i = 0; i < n; ++i) {
        // The axis is sized for the lines added together at one position, not for the highest
        // single line: 100 and 40 give a peak of 140.
        double sum = 0;
        for (const Line& l : lines)
            sum += l.values.value(i);
        peak = std::max(peak, sum);
    }
    auto* positions = new QCategoryAxis;
    // Puts each label at its snapshot's position; by default the axis would centre it in the range
    // before that position.
    positions->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The range stays at least 1 wide, as a single date would otherwise give an axis from 0 to 0.
    positions->setRange(0, std::max(n - 1, 1));
    // Thins the labels on long histories: 12 dates give a step of 2 and labels at 0, 2, 4, 6, 8
    // and 10. Below 5 dates the division gives 0, and a step of 0 would never end the loop, hence
    // the lower bound of 1.
    const int every = std::max(n / 5, 1);
    for (int i = 0; i < n; i += every)
        positions->append(dates[i], i);
    positions->setGridLineVisible(false);
    positions->setLabelsColor(toQColor(pal.mutedTextColor()));
    QCategoryAxis* values = valueAxis(peak, storage, pal);
    chart->addAxis(positions, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    for (const Line& l : lines) {
        // An area series does not own its line; the chart does.
        auto* upper = new QLineSeries(chart);
        // Points are spaced by position, not by time, so a long gap between two snapshots looks no
        // wider than a short one.
        for (int i = 0; i < n; ++i)
            upper->append(i, l.values.value(i));
        auto* area = new QAreaSeries(upper);
        QColor fill = l.colour;
        fill.setAlphaF(0.10);
        area->setBrush(fill);
        QPen pen(l.colour);
        pen.setWidthF(2);
        area->setPen(pen);
        chart->addSeries(area);
        // attachAxis works only when the series and the axis are both in the chart already, so the
        // axes are added before the loop and the series just above.
        area->attachAxis(positions);
        area->attachAxis(values);
    }
    // The view takes ownership of the chart, and with it the series and axes. The view itself has
    // no parent until the caller puts it in a layout.
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(180);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    return view;
}

// Tells three states apart: no value in months means the dates are still being read, a value that
// yields no points means there are none yet, and otherwise the chart is drawn.
QWidget* fileDateChart(const std::optional<QMap<QString, qint64>>& months, const AppPalette& pal, QWidget* parent)
{
    const QList<CumulativeCountPoint> points = months ? buildFileMonthPoints(*months) : QList<CumulativeCountPoint>();
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (points.isEmpty()) {
        col->addWidget(
            dashboardText(months ? QStringLiteral("No file dates yet — they are filled in as the library is indexed.")
                                 : QStringLiteral("Reading file dates…"),
                          toQColor(pal.secondaryTextColor()), 9.5, 400, box));
        return box;
    }
    // The last running total stands for the whole count, so the points have to arrive in month
    // order.
    col->addWidget(dashboardText(QStringLiteral("By file date — %1 files").arg(points.last().runningTotal),
                                 toQColor(pal.primaryTextColor()), 11, 600, box));
    col->addWidget(dashboardText(QStringLiteral("How much of the library existed by each month, from the date each "
                                                "file was created on disk."),
                                 toQColor(pal.secondaryTextColor()), 9, 400, box));
    col->addSpacing(8);
    QList<BarChartItem> bars;
    // These bars show the running total up to each month, unlike the release year bars, which show
    // each year's own count. The empty last field leaves the bar without a colour of its own.
    for (const CumulativeCountPoint& p : points)
        bars << BarChartItem{p.label, double(p.runningTotal), std::nullopt};
    auto* chart = new BarChartCard(bars, 18, std::nullopt, QStringLiteral("Files"), box);
    // refreshInPlace compares object names, so this one has to stay the same from one redraw to
    // the next.
    chart->setObjectName(QStringLiteral("growth-file-dates"));
    col->addWidget(chart);
    return box;
}

QWidget* releaseYearChart(const QMap<int, qint64>& years, int currentYear, const AppPalette& pal, QWidget* parent)
{
    const QList<CumulativeCountPoint> points = buildReleaseYearPoints(years, currentYear);
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (points.isEmpty()) {
        // The caller gets a widget to lay out in either case, and this one takes no room. When
        // years turn up later, the differing maximum size makes refreshInPlace refuse, so the
        // section is rebuilt with the chart.
        box->setFixedSize(0, 0);
        return box;
    }
    col->addWidget(
        dashboardText(QStringLiteral("Movies by release year — %1–%2").arg(points.first().label, points.last().label),
                      toQColor(pal.primaryTextColor()), 11, 600, box));
    col->addWidget(dashboardText(QStringLiteral("Films whose year PEL knows. Years it could not read are left out."),
                                 toQColor(pal.secondaryTextColor()), 9, 400, box));
    col->addSpacing(8);
    QList<BarChartItem> bars;
    for (const CumulativeCountPoint& p : points)
        bars << BarChartItem{p.label, double(p.count), std::nullopt};
    auto* chart = new BarChartCard(bars, 24, std::nullopt, QStringLiteral("Movies"), box);
    chart->setObjectName(QStringLiteral("growth-release-years"));
    col->addWidget(chart);
    return box;
}

}  // namespace

QWidget* libraryGrowthSection(StatsDashboardView& view, const QList<db::StatsSnapshotRow>& snapshotRows,
                              const std::optional<QMap<QString, qint64>>& months, const QMap<int, qint64>& years)
{
    const AppPalette& pal = KitTheme::of(&view);
    // Sorted in a copy because the caller's list is const. The charts place rows by index, so date
    // order matters; rows with equal dates keep the order they came in.
    QList<db::StatsSnapshotRow> rows = snapshotRows;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const db::StatsSnapshotRow& a, const db::StatsSnapshotRow& b) { return a.date < b.date; });
    auto* box = new QWidget(view.sectionHost());
    box->setObjectName(QStringLiteral("section-library_growth"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const int n = int(rows.size());
    const QString subtitle =
        n >= 2   ? QStringLiteral("File count and storage over time (%1 snapshots)").arg(n)
        : n == 1 ? QStringLiteral("Built from when your files were created. One more snapshot adds the storage view.")
                 : QStringLiteral(
                       "Built from when your files were created. Snapshots add storage over time once two have "
                       "been recorded.");
    col->addWidget(new DashboardSectionHeader(QStringLiteral("Library growth"), QStringLiteral("folder"), subtitle, {},
                                              true, box));
    col->addSpacing(n >= 2 ? 16 : 12);
    col->addWidget(fileDateChart(months, pal, box));
    col->addSpacing(20);
    // The year comes from the view's clock, not the system's, so it agrees with the rest of the
    // dashboard.
    col->addWidget(releaseYearChart(years, view.now().date().year(), pal, box));
    // One snapshot is a single point and draws no line, so the section ends here with the same
    // bottom spacing as the full one.
    if (n < 2) {
        col->addSpacing(24);
        return box;
    }
    col->addSpacing(20);
    // The indexes 0 to 2 below are not checked, so at least three colours have to come back.
    const QList<QColor> colours = chartSeriesColors(&view);
    QStringList dates;
    Line tv{{}, colours[0]}, films{{}, colours[1]}, bytes{{}, colours[2]};
    for (const db::StatsSnapshotRow& r : rows) {
        // Month and day without padding or year: 5 March becomes "3/5".
        dates << QStringLiteral("%1/%2").arg(r.date.date().month()).arg(r.date.date().day());
        // Each row adds exactly one value to all three lines, which keeps them in step with dates.
        tv.values << double(r.tvFileCount);
        films.values << double(r.movieFileCount);
        bytes.values << double(r.tvTotalSizeBytes + r.movieTotalSizeBytes);
    }
    col->addWidget(dashboardText(QStringLiteral("File count"), toQColor(pal.primaryTextColor()), 11, 600, box));
    col->addSpacing(8);
    col->addWidget(lineChart({tv, films}, dates, false, QStringLiteral("growth-file-count"), &view));
    col->addSpacing(6);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    // The colours repeat the indexes given to the tv and films lines above; change them together
    // or the legend names the wrong line.
    legend->addWidget(new ChartLegendEntry(colours[0], QStringLiteral("TV episodes"), box));
    legend->addWidget(new ChartLegendEntry(colours[1], QStringLiteral("Movies"), box));
    legend->addStretch();
    col->addLayout(legend);
    col->addSpacing(16);
    col->addWidget(dashboardText(QStringLiteral("Storage"), toQColor(pal.primaryTextColor()), 11, 600, box));
    col->addSpacing(8);
    // Drawn apart from the file counts because bytes would flatten them on a shared axis; the true
    // here tells valueAxis that the values are storage.
    col->addWidget(lineChart({bytes}, dates, true, QStringLiteral("growth-storage"), &view));
    col->addSpacing(24);
    return box;
}

}  // namespace pel::dashboard
