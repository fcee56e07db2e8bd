// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ColorF.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "views/dashboard/ContentTimeline.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QVBoxLayout>

#include <functional>

namespace pel::dashboard {

namespace {

// Builds one labelled drop-down. The entries show display labels, but `current` and the argument
// of `pick` are keys, so callers never handle the shown text.
QWidget* choiceBox(const QString& label, const QStringList& keys, const QString& current,
                   std::function<void(const QString&)> pick, const AppPalette& pal, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(dashboardText(label + QStringLiteral(": "), toQColor(pal.mutedTextColor()), 9.5, 400, box));
    auto* combo = new ComboBox(box);
    // The object name comes from the label: "Date source" becomes "timeline-date-source".
    // Rewording a label therefore also changes the name the box is found by.
    combo->setObjectName(QStringLiteral("timeline-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    for (const QString& k : keys)
        combo->addItem(timelineChoiceLabel(k), k);
    // A `current` that is not among the keys gives index -1, which is raised to 0, so the box
    // shows its first choice instead of standing blank. `pick` is not called for this, so the
    // stored choice stays as it was.
    combo->setCurrentIndex(std::max(0, int(keys.indexOf(current))));
    // By the keys, not the box: a refreshed section keeps its box and takes this handler.
    onActivated(combo, [keys, pick](int i) { pick(keys.value(i)); });
    row->addWidget(combo);
    return box;
}

// A stacked bar per bucket, episodes under films; the value axis labelled at every step.
QWidget* stackedChart(const ContentTimeline& t, bool storage, bool showTv, bool showMovies, int height,
                      const QWidget* context)
{
    const AppPalette& pal = KitTheme::of(context);
    // Index 0 is TV and index 1 is films, the same positions the section's legend reads, so the
    // two must change together.
    const QList<QColor> colours = chartSeriesColors(context);
    QChart* chart = dashboardChart();
    // Both sets start without an owner. Further down each one is either appended to the series,
    // which then owns it, or deleted because its kind is not shown.
    auto* tv = new QBarSet(QStringLiteral("TV"));
    auto* films = new QBarSet(QStringLiteral("Movies"));
    tv->setColor(colours[0]);
    tv->setBorderColor(colours[0]);
    films->setColor(colours[1]);
    films->setBorderColor(colours[1]);
    QStringList categories;
    const int n = int(t.buckets.size());
    // Each bucket adds one value to both sets and one category, so position i means the same
    // bucket in the bars, on the axis and in the hover handler.
    for (int i = 0; i < n; ++i) {
        const TimelineBucket& b = t.buckets[i];
        *tv << double(storage ? b.tvBytes : b.tvCount);
        *films << double(storage ? b.movieBytes : b.movieCount);
        // Category names must differ; an unlabelled position gets its own run of blanks.
        categories << (timelineLabelShown(i, n) ? b.key : QString(i + 1, QChar(0x200B)));
    }
    auto* series = new QStackedBarSeries;
    if (showTv)
        series->append(tv);
    else
        delete tv;
    if (showMovies)
        series->append(films);
    else
        delete films;
    series->setBarWidth(0.6);
    // The series and each axis must belong to the chart before `attachAxis` can join them, hence
    // the order of these calls.
    chart->addSeries(series);
    auto* buckets = new QBarCategoryAxis;
    buckets->append(categories);
    buckets->setGridLineVisible(false);
    buckets->setLabelsColor(toQColor(pal.mutedTextColor()));
    chart->addAxis(buckets, Qt::AlignBottom);
    series->attachAxis(buckets);

    // The scale comes from the timeline's own peak in the unit being drawn, bytes for storage and
    // a file count otherwise.
    QCategoryAxis* values = valueAxis(double(storage ? t.peakBytes : t.peakFiles), storage, pal);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);

    // The hover handler runs long after this function has returned, when the caller's timeline is
    // gone, so it keeps its own list. QList shares its data, so the copy is cheap.
    const QList<TimelineBucket> rows = t.buckets;
    QObject::connect(series, &QStackedBarSeries::hovered, chart, [rows, storage, chart](bool on, int index, QBarSet*) {
        // Leaving a bar clears the tooltip, as does an index outside the rows, so the text of an
        // earlier bucket does not linger.
        if (!on || index < 0 || index >= rows.size()) {
            chart->setToolTip(QString());
            return;
        }
        const TimelineBucket& b = rows[index];
        // The figure is the whole bucket's, whichever part of the bar is under the pointer: 3
        // episodes and 2 films read "5 files" over either colour.
        chart->setToolTip(b.key + QLatin1Char('\n') +
                          (storage ? formatStorageSize(b.tvBytes + b.movieBytes)
                                   : QString::number(b.tvCount + b.movieCount) + QStringLiteral(" files")));
    });
    // The view takes ownership of the chart, which in turn owns the series and axes, so deleting
    // the returned widget frees them all.
    auto* view = new QChartView(chart);
    view->setObjectName(storage ? QStringLiteral("timeline-storage-chart") : QStringLiteral("timeline-files-chart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(height);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    return view;
}

QWidget* statTile(const QString& label, const QString& value, const AppPalette& pal, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("timeline-stat"));
    // The rule names the tile because QLabel is itself a QFrame: a plain `QFrame` selector would
    // also draw a border and background around text labels inside it.
    tile->setStyleSheet(QStringLiteral("QFrame#timeline-stat { background: %1; border: 1px solid %2; border-radius: "
                                       "6px; }")
                            .arg(cssColor(toQColor(pal.cardBackgroundColor())), cssColor(toQColor(pal.borderColor()))));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(14, 10, 14, 10);
    col->setSpacing(2);
    col->addWidget(dashboardText(label, toQColor(pal.mutedTextColor()), 8.5, 400, tile));
    col->addWidget(dashboardText(value, toQColor(pal.primaryTextColor()), 10.5, 600, tile));
    return tile;
}

}  // namespace

// Draws the section from a timeline derived off this thread: header, drop-downs, then two charts
// and a row of figures. The drop-downs come before the check for an empty timeline, so a choice
// that yields nothing can still be undone.
QWidget* contentTimelineSection(StatsDashboardView& view)
{
    const AppPalette& pal = KitTheme::of(&view);
    const TimelineChoices choices = view.state().timeline;
    // This runs on a pool thread, so it captures the choices by value and must not touch the view
    // or any widget.
    const std::function<ContentTimeline(const DashboardRowLists&)> compute = [choices](const DashboardRowLists& rows) {
        return buildContentTimeline(rows.episodes, rows.movies, choices);
    };
    // The key holds all three choices, as in "timeline:indexed:all:month", so each combination is
    // a value of its own. One that is not made yet reads as an empty `ContentTimeline`, and the
    // section has to draw from that too.
    const ContentTimeline t = view.derivedFromRows(
        QStringLiteral("timeline:%1:%2:%3").arg(choices.dateSource, choices.content, choices.grouping), compute);
    const QString sourceLabel = timelineChoiceLabel(choices.dateSource);
    const bool indexed = choices.dateSource == QLatin1String("indexed");

    // The host is set only while the page's sections are being built; at other times it is null
    // and this box would start without a parent.
    auto* box = new QWidget(view.sectionHost());
    box->setObjectName(QStringLiteral("section-content_timeline"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Three cases: dated items give the bucket count, no indexed dates blames the content filter,
    // and no file dates points to the backfill button or back to the indexed date.
    QString subtitle;
    if (t.datedItems > 0)
        subtitle = QStringLiteral("Content distribution by %1 — %2 %3")
                       .arg(sourceLabel)
                       .arg(t.buckets.size())
                       .arg(timelineBucketNoun(choices.grouping));
    else if (indexed)
        subtitle = QStringLiteral("No indexed dates available for the current content filter");
    else
        subtitle = QStringLiteral("No ") + sourceLabel.toLower() +
                   QStringLiteral(" values yet — tap \"Backfill file dates\" below, or switch back to Date indexed");
    col->addWidget(new DashboardSectionHeader(QStringLiteral("Content timeline"), QStringLiteral("refresh"), subtitle,
                                              {}, true, box));
    col->addSpacing(12);

    auto* controls = new QWidget(box);
    auto* flow = new FlowLayout(controls, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    // The handlers below can fire after the view has gone, so they hold this guarded pointer and
    // not the reference.
    QPointer<StatsDashboardView> guarded(&view);
    // The rebuild deletes the drop-down that called; its signal finishes first.
    const auto choose = [guarded](TimelineChoices next) {
        QMetaObject::invokeMethod(
            guarded,
            [guarded, next] {
                if (guarded)
                    guarded->setTimelineChoices(next);
            },
            Qt::QueuedConnection);
    };
    // One drop-down per choice; a pick changes that choice alone.
    const auto choiceOf = [&](const QString& label, const QStringList& keys, QString TimelineChoices::*field) {
        // `field` says which member this box reads and writes. The inner handler outlives this
        // function, so it captures by value, unlike the lambda around it.
        return choiceBox(
            label, keys, choices.*field,
            [choose, choices, field](const QString& k) {
                // Starting from a copy keeps the other two choices: from indexed, all and month,
                // picking "year" under "Group by" gives indexed, all and year.
                TimelineChoices next = choices;
                next.*field = k;
                choose(next);
            },
            pal, controls);
    };
    flow->addWidget(
        choiceOf(QStringLiteral("Date source"), {"indexed", "created", "modified"}, &TimelineChoices::dateSource));
    flow->addWidget(choiceOf(QStringLiteral("Content"), {"all", "tv", "movies"}, &TimelineChoices::content));
    flow->addWidget(choiceOf(QStringLiteral("Group by"), {"month", "quarter", "year"}, &TimelineChoices::grouping));
    // The backfill is offered only for the created and modified dates, and only when the view was
    // given a way to run it.
    if (!indexed && view.links().backfillFileDates) {
        auto* run = new KitButton(QStringLiteral("Backfill file dates"), KitButton::Kind::Standard, controls);
        run->setObjectName(QStringLiteral("dashboard-backfill-dates"));
        run->setIcon(kitIcon(QStringLiteral("refresh"), toQColor(pal.primaryTextColor()), 12));
        run->setToolTip(QStringLiteral(
            "Populate file creation/modification dates for items indexed before this feature was added"));
        onClicked(run, [guarded] {
            if (guarded)
                guarded->backfillFileDates();
        });
        flow->addWidget(run);
    }
    col->addWidget(controls);
    // Everything below needs at least one bucket: the time range reads the first and last one,
    // which an empty list does not have.
    if (t.datedItems == 0) {
        col->addSpacing(24);
        return box;
    }
    // Each test excludes only the opposite filter, so "all" shows both kinds and at least one is
    // always shown; the charts never end up without a bar set.
    const bool showTv = choices.content != QLatin1String("movies");
    const bool showMovies = choices.content != QLatin1String("tv");
    const QList<QColor> colours = chartSeriesColors(&view);
    // Uses the same two flags as the charts, so a kind that is filtered out gets no legend entry.
    // The row has no parent until `addLayout` takes it.
    const auto legend = [&](const QString& tvLabel, const QString& movieLabel) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        if (showTv)
            row->addWidget(new ChartLegendEntry(colours[0], tvLabel, box));
        if (showMovies)
            row->addWidget(new ChartLegendEntry(colours[1], movieLabel, box));
        row->addStretch();
        return row;
    };
    const auto heading = [&](const QString& text) {
        return dashboardText(text, toQColor(pal.primaryTextColor()), 11, 600, box);
    };
    col->addSpacing(16);
    col->addWidget(heading(QStringLiteral("Files added")));
    col->addSpacing(8);
    // Both charts draw the same timeline; the second argument switches from file counts to bytes,
    // so their buckets line up one above the other.
    col->addWidget(stackedChart(t, false, showTv, showMovies, 200, &view));
    col->addSpacing(6);
    col->addLayout(legend(QStringLiteral("TV episodes"), QStringLiteral("Movies")));
    col->addSpacing(16);
    col->addWidget(heading(QStringLiteral("Storage added")));
    col->addSpacing(8);
    col->addWidget(stackedChart(t, true, showTv, showMovies, 180, &view));
    col->addSpacing(6);
    col->addLayout(legend(QStringLiteral("TV storage"), QStringLiteral("Movie storage")));
    col->addSpacing(24);

    auto* tiles = new QWidget(box);
    auto* tflow = new FlowLayout(tiles, 12);
    tflow->setContentsMargins(0, 0, 0, 0);
    const QString word = timelineBucketWord(choices.grouping);
    // This reads as a range only while the buckets are in time order. A single bucket shows its
    // key on both sides of the dash.
    tflow->addWidget(statTile(QStringLiteral("Time range"),
                              t.buckets.first().key + QStringLiteral(" — ") + t.buckets.last().key, pal, tiles));
    tflow->addWidget(statTile(QStringLiteral("Total files"), QString::number(t.datedItems), pal, tiles));
    tflow->addWidget(
        statTile(QStringLiteral("Peak ") + word, QString::number(t.peakFiles) + QStringLiteral(" files"), pal, tiles));
    // With one or two buckets the average is left out. The division is done in doubles to keep the
    // decimal: 10 files over 4 buckets read "2.5 files", where whole numbers would give 2.
    if (t.buckets.size() >= 3)
        tflow->addWidget(statTile(
            QStringLiteral("Avg / ") + word,
            QString::number(double(t.datedItems) / double(t.buckets.size()), 'f', 1) + QStringLiteral(" files"), pal,
            tiles));
    col->addWidget(tiles);
    col->addSpacing(28);
    return box;
}

}  // namespace pel::dashboard
