// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/DashboardSections.h"

#include "views/dashboard/FfprobeInstallStatus.h"

#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "database/state/DatabaseProviders.h"
#include "jobs/maintenance/ScheduledJobsTexts.h"
#include "jobs/scheduler/ScheduledJobsNotifier.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/StatusTones.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel::dashboard {

namespace {

// Builds the dashboard's section widgets: next steps, issues and compliance, naming details,
// quality analysis, the maintenance card and library stats. A builder reads a StatsDashboardView
// (state, links, compliance report, theme) and usually a DashboardFigures snapshot, then returns a
// finished widget tree; the figures are not kept. Clicks go back to the view through a QPointer,
// so a widget that outlives the view does nothing. Actions that need a link the view lacks are
// left out. Collapsible sections get their header first and stop there when folded.
// MaintenanceCard differs: it holds state and rebuilds its own content when its notifier changes.
QLabel* sectionIcon(const QString& name, const QColor& colour, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(kitIconPixmap(name, colour, size, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

// Gives a section an empty column with no margins or spacing, so the gaps between blocks come from
// explicit addSpacing calls. Without a parent the caller gets a free widget and must place it in a
// layout or delete it.
QWidget* sectionColumn(QWidget* parent = nullptr)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return box;
}

// The cast is unchecked, so the box must carry a QVBoxLayout, as boxes from sectionColumn and
// collapsibleSection do. A box with a horizontal layout, such as the one from cardPairRow, must
// not be passed here.
QVBoxLayout* sectionLayout(QWidget* box)
{
    return static_cast<QVBoxLayout*>(box->layout());
}

// The row of two cards side by side; the cards are made inside it, since
// moving a styled card in afterwards restyles it.
QWidget* cardPairRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    return box;
}

// Second half of cardPairRow: the box must come from there, since its layout is cast to
// QHBoxLayout unchecked, and both cards should already have the box as parent. Equal stretch of 1
// shares the width evenly; align decides how cards of unequal height sit.
QWidget* placeCardPair(QWidget* box, QWidget* a, QWidget* b, Qt::Alignment align)
{
    auto* row = static_cast<QHBoxLayout*>(box->layout());
    row->addWidget(a, 1, align);
    row->addWidget(b, 1, align);
    return box;
}

// None leaves the switch and takes the muted colour, so a missing grade does not look like a good
// or bad result. There is no default case, which lets the compiler warn when a new grade is added
// without a colour.
ColorF gradeColour(ComplianceGrade grade, const AppPalette& pal)
{
    switch (grade) {
        case ComplianceGrade::Critical: return statusCriticalColor(pal.brightness());
        case ComplianceGrade::Warning: return statusWarningColor(pal.brightness());
        case ComplianceGrade::Healthy: return statusGoodColor(pal.brightness());
        case ComplianceGrade::None: break;
    }
    return pal.mutedTextColor();
}

// Expects a value already on the 0 to 100 scale, not a fraction: percentText(93.46, 1) gives
// "93.5%". QString::number ignores the locale, so the decimal mark is a point everywhere.
QString percentText(double pct, int decimals)
{
    return QString::number(pct, 'f', decimals) + QLatin1Char('%');
}

// Shared by the buttons on both compliance cards and the details header, so the wording changes
// from first run to repeat run in the same way in all three places.
QString complianceButtonLabel(const std::optional<ComplianceReport>& report)
{
    return report ? QStringLiteral("Re-check") : QStringLiteral("Run compliance check");
}

// Warning, critical and accent follow the palette, while the last two tones carry their own pair
// of colours: a pale one for dark themes and a deep one for light themes, so the icon stands out
// from the card. The return after the switch covers a value outside the enum.
QColor stepToneColour(NextStepTone tone, const AppPalette& pal)
{
    const bool dark = pal.brightness() == Brightness::Dark;
    switch (tone) {
        case NextStepTone::Warning: return toQColor(statusWarningColor(pal.brightness()));
        case NextStepTone::Critical: return toQColor(statusCriticalColor(pal.brightness()));
        case NextStepTone::Accent: return toQColor(pal.accentColor());
        case NextStepTone::UnsureMatch: return dark ? QColor(0xFC, 0xD3, 0x4D) : QColor(0x92, 0x40, 0x0E);
        case NextStepTone::LargeFiles: return dark ? QColor(0x5E, 0xEA, 0xD4) : QColor(0x11, 0x5E, 0x59);
    }
    return toQColor(pal.accentColor());
}

// Maps the action stored on a step to a call on the view. The tab names are plain strings that
// have to match what selectVestibraTab knows, so renaming a tab means changing it here too. None
// does nothing; nextStepsSection gives such a step no button.
void runNextStep(StatsDashboardView& view, NextStepAction action)
{
    switch (action) {
        case NextStepAction::SendNonCompliant: view.sendNonCompliantToSortbay(); break;
        case NextStepAction::OpenFileIntegrity: view.openCleanupUnreadableFiles(); break;
        case NextStepAction::AddSubtitles:
            // The Subtitle Manager takes the request once it is shown and starts generation.
            if (db::DatabaseProviders* providers = view.links().providers)
                providers->pendingSubtitlesIntent = QStringLiteral("generate");
            // The request is stored before the tab is switched; in the reverse order the page
            // could be shown with no request waiting. Without providers the tab still opens, just
            // with no generation request.
            view.selectVestibraTab(QStringLiteral("Subtitles"));
            break;
        case NextStepAction::OpenMatchChecker: view.selectVestibraTab(QStringLiteral("Match Checker")); break;
        case NextStepAction::OpenTvShows: view.selectVestibraTab(QStringLiteral("TV Shows")); break;
        case NextStepAction::OpenMovies: view.selectVestibraTab(QStringLiteral("Movies")); break;
        case NextStepAction::OpenShrinkConvert: view.selectVestibraTab(QStringLiteral("Shrink & Convert")); break;
        case NextStepAction::InstallFfprobe: view.installFfprobe(); break;
        case NextStepAction::ReadFileData: view.readMissingFileData(); break;
        case NextStepAction::None: break;
    }
}

// Adds the sizes of the two derived lists, so the count follows the same size threshold as the
// lists themselves. With 3 oversized episodes and 2 oversized movies it returns 5.
qint64 oversizedFileCount(StatsDashboardView& view)
{
    return oversizedEpisodes(view).size() + oversizedMovies(view).size();
}

}  // namespace

// Makes the common frame of a foldable section. Without a box it creates one under the view's
// section host; a box passed in must have no layout yet, because Qt refuses a second layout and
// the later cast would then act on the old one. The caller must test section.collapsed and return
// early, since a folded section holds just its header.
SectionColumn collapsibleSection(StatsDashboardView& view, const QString& id, SectionHeading heading, QWidget* box)
{
    SectionColumn section;
    if (box) {
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        section.box = box;
    } else {
        section.box = sectionColumn(view.sectionHost());
    }
    section.box->setObjectName(QStringLiteral("section-") + id);
    section.column = sectionLayout(section.box);
    // The fold state is read once, while building. The same value goes to the header and back to
    // the caller, so the chevron and the presence of the body cannot disagree.
    section.collapsed = view.isSectionCollapsed(id);
    // The header's callback may run long after this function returns, so it holds a QPointer,
    // which turns null when the view is destroyed, and its own copy of the id.
    QPointer<StatsDashboardView> guarded(&view);
    section.column->addWidget(new CollapsibleSectionHeader(
        heading.icon, section.collapsed, heading.subtitle, heading.title,
        [guarded, id] {
            if (guarded)
                guarded->toggleSection(id);
        },
        heading.prominent, std::move(heading.trailing), section.box));
    return section;
}

// Filters the episode rows by size through the view's derivedFromRows, under a key that differs
// from the other keys used here. Keep keys distinct when adding a computation, because the results
// have different types.
QList<db::LibraryEpisode> oversizedEpisodes(StatsDashboardView& view)
{
    const std::function<QList<db::LibraryEpisode>(const DashboardRowLists&)> compute =
        [](const DashboardRowLists& rows) {
            QList<db::LibraryEpisode> out;
            // A file with no recorded size counts as 0 bytes and so is left out. The comparison is
            // strict: a file of exactly kOversizedBytes does not count as oversized.
            for (const db::LibraryEpisode& e : rows.episodes)
                if (e.fileSize.value_or(0) > kOversizedBytes)
                    out << e;
            return out;
        };
    return view.derivedFromRows(QStringLiteral("oversizedEps"), compute);
}

// Movie counterpart of oversizedEpisodes, with the same threshold and the same treatment of
// unknown sizes. A change to the rule has to be made in both, or oversizedFileCount will add up
// two different meanings.
QList<db::LibraryMovie> oversizedMovies(StatsDashboardView& view)
{
    const std::function<QList<db::LibraryMovie>(const DashboardRowLists&)> compute = [](const DashboardRowLists& rows) {
        QList<db::LibraryMovie> out;
        for (const db::LibraryMovie& m : rows.movies)
            if (m.fileSize.value_or(0) > kOversizedBytes)
                out << m;
        return out;
    };
    return view.derivedFromRows(QStringLiteral("oversizedMovies"), compute);
}

// Works in three stages: gather the inputs from the view and the figures, let nextSteps decide
// which steps apply, then draw what remains after unwired actions are removed. The rules about
// what needs doing belong in nextSteps; this function handles availability and looks.
QWidget* nextStepsSection(StatsDashboardView& view, const DashboardFigures& f)
{
    const AppPalette& pal = KitTheme::of(&view);
    NextStepInputs in;
    in.ffprobePresent = view.state().ffprobePresent;
    // The busy flag and phase come from the shared ffprobeInstallStatus object and not from the
    // view's state, so they describe an installation whichever part of the program started it.
    in.ffprobeInstallBusy = ffprobeInstallStatus().state().busy;
    in.ffprobeInstallPhase = ffprobeInstallStatus().state().phase;
    in.fileDataPending = view.state().fileDataPending;
    in.report = view.complianceReport();
    in.integrityFlagged = f.integrityFlagged;
    in.filesWithoutSubtitles = f.filesWithoutSubtitles;
    in.openMatchIssues = f.openMatchIssues;
    const std::function<UnsureMatches(const DashboardRowLists&)> unsure = [](const DashboardRowLists& rows) {
        return countUnsureMatches(rows.episodes, rows.movies);
    };
    in.unsure = view.derivedFromRows(QStringLiteral("unsureMatches"), unsure);
    in.oversizedFiles = oversizedFileCount(view);
    // The removals below work on this list before it is tested for emptiness and counted, so the
    // "actions" figure in the header matches the rows drawn.
    QList<NextStepItem> steps = nextSteps(in);
    // Steps whose service this build has not wired would offer a dead button.
    if (!view.links().sendToSortbay)
        steps.removeIf([](const NextStepItem& s) { return s.action == NextStepAction::SendNonCompliant; });
    if (!view.links().installFfprobe)
        steps.removeIf([](const NextStepItem& s) { return s.action == NextStepAction::InstallFfprobe; });
    if (!view.links().readMissingFileData)
        steps.removeIf([](const NextStepItem& s) { return s.action == NextStepAction::ReadFileData; });

    auto* card = new QFrame(view.sectionHost());
    // The object name is what the style rules below select on. QLabel derives from QFrame, so a
    // rule for plain QFrame would also put the border and background on the labels inside the
    // card; keep the name and the selector in step.
    card->setObjectName(QStringLiteral("next-steps"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    if (steps.isEmpty()) {
        // The same green serves at three strengths: full for icon and text, 0.3 for the border and
        // 0.08 for the background. The translucent ones go through cssColor, because
        // QColor::name() by default writes #rrggbb and drops the alpha.
        const QColor good = toQColor(statusGoodColor(pal.brightness()));
        card->setStyleSheet(QStringLiteral("QFrame#next-steps { background: %1; border: 1px solid %2; border-radius: "
                                           "10px; }")
                                .arg(cssColor(withAlpha(good, 0.08)), cssColor(withAlpha(good, 0.3))));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(sectionIcon(QStringLiteral("success"), good, 18, card));
        row->addWidget(dashboardText(QStringLiteral("All clear — your library is in good shape"), good, 11, 600, card),
                       1);
        col->addLayout(row);
        return card;
    }
    card->setStyleSheet(QStringLiteral("QFrame#next-steps { background: %1; border: 1px solid %2; border-radius: "
                                       "10px; }")
                            .arg(toQColor(pal.cardBackgroundColor()).name(), toQColor(pal.strongBorderColor()).name()));
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(sectionIcon(QStringLiteral("check"), toQColor(pal.accentColor()), 15, card));
    head->addWidget(dashboardText(QStringLiteral("Next steps"), toQColor(pal.primaryTextColor()), 11, 700, card), 1);
    QLabel* count = dashboardText(filesText(steps.size(), QStringLiteral("action")), toQColor(pal.mutedTextColor()),
                                  8.5, 400, card);
    // Wrapping is turned off so the count stays on one line at the right, while the title, with
    // stretch 1, takes up the remaining width.
    count->setWordWrap(false);
    head->addWidget(count);
    col->addLayout(head);
    col->addSpacing(10);
    QPointer<StatsDashboardView> guarded(&view);
    for (const NextStepItem& s : steps) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 8);
        row->setSpacing(10);
        row->addWidget(sectionIcon(s.icon, stepToneColour(s.tone, pal), 14, card), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        text->addWidget(dashboardText(s.title, toQColor(pal.primaryTextColor()), 10, 600, card));
        text->addWidget(dashboardText(s.detail, toQColor(pal.mutedTextColor()), 8.5, 400, card));
        row->addLayout(text, 1);
        // A step without an action is purely informative: it keeps its icon, title and detail but
        // gets no button.
        if (s.action != NextStepAction::None) {
            auto* b =
                new KitButton(buttonText(s.actionLabel.value_or(QStringLiteral("Fix"))), KitButton::Kind::Accent, card);
            b->setObjectName(QStringLiteral("next-step-button"));
            // The action is copied out because s refers to an element of the local steps list,
            // which is gone by the time the button is clicked.
            const NextStepAction action = s.action;
            onClicked(b, [guarded, action] {
                if (guarded)
                    runNextStep(*guarded, action);
            });
            row->addSpacing(8);
            row->addWidget(b, 0, Qt::AlignVCenter);
        }
        col->addLayout(row);
    }
    return card;
}

namespace {

// A dashboard action that runs only while the view is there.
std::function<void()> dashboardAction(QPointer<StatsDashboardView> guarded,
                                      QCoro::Task<> (StatsDashboardView::*action)())
{
    // Binds a coroutine method of the view into a plain callback. The returned QCoro task is
    // dropped: such a task starts running at the call and carries on without its handle, so the
    // click does not wait for it. The pointer is tested at the moment of the click, not when the
    // button is made; it does not protect the coroutine after it has suspended.
    return [guarded, action] {
        if (guarded)
            ((*guarded).*action)();
    };
}

// The naming compliance card of the last check.
DashboardStatusCard* namingComplianceCard(StatsDashboardView& view, const std::optional<ComplianceReport>& report,
                                          QWidget* pair)
{
    const AppPalette& pal = KitTheme::of(&view);
    const DashboardState& st = view.state();
    const QDateTime now = view.now();
    QPointer<StatsDashboardView> guarded(&view);
    // Binds this view, so the code below names just the method to run.
    const auto run = [guarded](QCoro::Task<> (StatsDashboardView::*action)()) {
        return dashboardAction(guarded, action);
    };
    // Stays empty until a report exists. This keeps "not checked yet" apart from a real result of
    // 0 percent: the first shows a text and no progress, the second shows "0.0%" with progress at
    // 0.
    const std::optional<double> pct = report ? std::optional<double>(compliancePercentage(*report)) : std::nullopt;
    const ComplianceGrade grade = complianceGrade(pct);
    DashboardStatusCard::Options co;
    // The run button depends on the link being wired, while the card appears either way, so
    // results can still be read where a check cannot be started.
    if (view.links().runComplianceCheck)
        co.trailing = scanRunButton(view.canRunComplianceCheck(), st.lastComplianceCheckAt,
                                    run(&StatsDashboardView::runComplianceCheck), st.complianceRunning,
                                    complianceButtonLabel(report), now);
    // The card takes progress as a fraction while compliancePercentage gives a percentage: 94.2
    // becomes 0.942.
    if (pct)
        co.progress = *pct / 100;
    // The naming count opens the file-names check, where each file can be
    // renamed, ignored or sent to the Sortbay.
    if (report && !report->deviations.isEmpty())
        co.onClick = [guarded] {
            if (guarded)
                guarded->openCleanupFileNames();
        };
    // Value and caption are chosen separately, by pct and by report. They agree because pct is set
    // exactly when report is; keep that link if either condition changes.
    return new DashboardStatusCard(
        QStringLiteral("check"), toQColor(gradeColour(grade, pal)), QStringLiteral("Naming compliance"),
        pct ? percentText(*pct, 1) : QStringLiteral("Not checked"),
        report ? complianceGradeWord(grade) + QStringLiteral(" — ") +
                     filesText(report->deviatingFiles, QStringLiteral("deviation")) +
                     QStringLiteral(" out of %1 files").arg(report->totalFiles)
               : QStringLiteral("Run a compliance check to see how filenames match your naming rules"),
        co, pair);
}

// The file integrity card of the last scan.
DashboardStatusCard* fileIntegrityCard(StatsDashboardView& view, const DashboardFigures& f, QWidget* pair)
{
    const AppPalette& pal = KitTheme::of(&view);
    const Brightness b = pal.brightness();
    const DashboardState& st = view.state();
    const QDateTime now = view.now();
    QPointer<StatsDashboardView> guarded(&view);
    const auto run = [guarded](QCoro::Task<> (StatsDashboardView::*action)()) {
        return dashboardAction(guarded, action);
    };
    // Decides the whole card: without a checked file there is no share, no progress and no click,
    // and the texts invite a first scan. It also guards the division below against zero.
    const bool checked = f.integrityChecked >= 1;
    // The colour follows the number of flagged files, not the rounded percentage. With 1999 of
    // 2000 files healthy the share is 0.9995 and is shown as "100%", yet the one flagged file
    // still makes the card critical.
    const QColor integrityColour = toQColor(!checked                 ? pal.mutedTextColor()
                                            : f.integrityFlagged < 1 ? statusGoodColor(b)
                                                                     : statusCriticalColor(b));
    // The share is taken over checked files, not over the whole library: 190 healthy of 200
    // checked gives 0.95, however many files are still waiting for a scan.
    const double okShare = checked ? double(f.integrityOk) / double(f.integrityChecked) : 0;
    DashboardStatusCard::Options io;
    if (view.links().integrityScan)
        io.trailing = scanRunButton(view.canRunIntegrityScan(), st.lastIntegrityScanAt,
                                    run(&StatsDashboardView::runIntegrityScan), st.integrityRunning,
                                    checked ? QStringLiteral("Re-scan") : QStringLiteral("Run integrity scan"), now);
    if (checked) {
        io.progress = okShare;
        // Copied because f is a reference to the caller's figures, which may be gone when the card
        // is clicked. The dialog's title and choice of list therefore use the count from when the
        // card was built, while the filters are handed to the view at the click.
        const qint64 flagged = f.integrityFlagged;
        // With nothing flagged the click lists the files whose status is other than "Unknown",
        // which here stands for not yet verified. Otherwise it lists the flagged ones, using the
        // same isIntegrityFlagged test for episodes and movies.
        io.onClick = [guarded, flagged] {
            if (!guarded)
                return;
            if (flagged < 1)
                guarded->showFileListDialog(
                    QStringLiteral("All verified files"),
                    [](const db::LibraryEpisode& e) { return e.integrityStatus != QLatin1String("Unknown"); },
                    [](const db::LibraryMovie& m) { return m.integrityStatus != QLatin1String("Unknown"); });
            else
                guarded->showFileListDialog(
                    QStringLiteral("Files with integrity issues (%1)").arg(flagged),
                    [](const db::LibraryEpisode& e) { return isIntegrityFlagged(e.integrityStatus); },
                    [](const db::LibraryMovie& m) { return isIntegrityFlagged(m.integrityStatus); });
        };
    }
    return new DashboardStatusCard(
        QStringLiteral("success"), integrityColour, QStringLiteral("File integrity"),
        checked ? QString::number(std::llround(okShare * 100)) + QLatin1Char('%') : QStringLiteral("Not scanned"),
        checked ? QStringLiteral("%1 healthy · ").arg(f.integrityOk) +
                      filesText(f.integrityFlagged, QStringLiteral("issue"))
                : QStringLiteral("Run an integrity scan to verify file health"),
        io, pair);
}

// Verified, healthy and issue counts of a library that has been scanned.
QWidget* integrityMetricTiles(StatsDashboardView& view, const DashboardFigures& f, QWidget* box)
{
    // Needs at least one checked file, because the pass rate divides by integrityChecked with no
    // test of its own. issuesAndComplianceSection makes that test before calling; a new caller
    // must do the same.
    const Brightness b = KitTheme::of(&view).brightness();
    const double okShare = double(f.integrityOk) / double(f.integrityChecked);
    QPointer<StatsDashboardView> guarded(&view);
    const QColor good = toQColor(statusGoodColor(b));
    const QColor critical = toQColor(statusCriticalColor(b));
    auto* tiles = new QWidget(box);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The first tile shows coverage and the second the pass rate, with different bases. For 500
    // files, 200 checked and 190 healthy they read "200" with "500 total" and "190" with "95% pass
    // rate".
    DashboardMetricTile::Options verified;
    verified.accent = good;
    verified.onClick = [guarded] {
        if (guarded)
            guarded->showFileListDialog(
                QStringLiteral("All verified"),
                [](const db::LibraryEpisode& e) { return e.integrityStatus != QLatin1String("Unknown"); },
                [](const db::LibraryMovie& m) { return m.integrityStatus != QLatin1String("Unknown"); });
    };
    row->addWidget(new DashboardMetricTile(QStringLiteral("Verified"), QString::number(f.integrityChecked),
                                           QStringLiteral("%1 total").arg(f.totalFiles), verified, tiles));
    DashboardMetricTile::Options healthy;
    healthy.accent = good;
    // Picks files by field name and stored value instead of a predicate. Both strings must match
    // what showFilesWithValue understands, and "OK" has to stay the status that integrityOk
    // counts.
    healthy.onClick = [guarded] {
        if (guarded)
            guarded->showFilesWithValue(QStringLiteral("Healthy files"), QStringLiteral("integrityStatus"),
                                        QStringLiteral("OK"));
    };
    row->addWidget(new DashboardMetricTile(QStringLiteral("Healthy"), QString::number(f.integrityOk),
                                           QString::number(std::llround(okShare * 100)) + QStringLiteral("% pass rate"),
                                           healthy, tiles));
    // With no issues the tile turns green and gets no click handler, since there would be nothing
    // to open. Otherwise it leads to the unreadable files page, and its caption splits the total
    // by cause.
    DashboardMetricTile::Options issues;
    if (f.integrityFlagged < 1) {
        issues.accent = good;
        issues.icon = QStringLiteral("check");
    } else {
        issues.accent = critical;
        issues.icon = QStringLiteral("warning");
        issues.onClick = [guarded] {
            if (guarded)
                guarded->openCleanupUnreadableFiles();
        };
    }
    row->addWidget(new DashboardMetricTile(QStringLiteral("Issues"), QString::number(f.integrityFlagged),
                                           f.integrityFlagged < 1
                                               ? QStringLiteral("All files healthy")
                                               : QStringLiteral("%1 changed · %2 damaged · %3 missing")
                                                     .arg(f.integrityHashMismatch)
                                                     .arg(f.integrityStructuralError)
                                                     .arg(f.integrityFileNotFound),
                                           issues, tiles));
    return tiles;
}

// The row that offers what to do with flagged files, and its sentence.
void addFlaggedFilesRow(StatsDashboardView& view, const DashboardFigures& f, QWidget* box, QVBoxLayout* col)
{
    const AppPalette& pal = KitTheme::of(&view);
    const Brightness b = pal.brightness();
    QPointer<StatsDashboardView> guarded(&view);
    // Adds straight to the caller's column, including the gap above, so the caller has no spacing
    // to manage when the row is absent. The labels and buttons get box as parent; the nested row
    // layout merely arranges them. The caller makes sure something is flagged.
    col->addSpacing(16);
    const QColor critical = toQColor(statusCriticalColor(b));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(sectionIcon(QStringLiteral("warning"), critical, 14, box));
    row->addSpacing(6);
    QLabel* title = dashboardText(QStringLiteral("Flagged files"), toQColor(pal.primaryTextColor()), 10.5, 600, box);
    title->setWordWrap(false);
    row->addWidget(title);
    row->addSpacing(8);
    QLabel* pill = dashboardText(QString::number(f.integrityFlagged), critical, 8, 600, box);
    pill->setWordWrap(false);
    pill->setContentsMargins(8, 2, 8, 2);
    pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(cssColor(withAlpha(critical, 0.15))));
    row->addWidget(pill);
    row->addStretch(1);
    if (view.links().sendToSortbay) {
        auto* send = new KitButton(QStringLiteral("Send flagged to Sortbay"), KitButton::Kind::Standard, box);
        send->setObjectName(QStringLiteral("send-flagged"));
        // Episodes and movies are fetched from the view when the button is clicked, so the call
        // gets the rows held at that moment and not those from when the section was built.
        onClicked(send, [guarded] {
            if (guarded)
                guarded->sendFlaggedToSortbay(guarded->episodes(), guarded->movies());
        });
        row->addWidget(send);
        row->addSpacing(6);
    }
    auto* open = new KitButton(QStringLiteral("Open File integrity"), KitButton::Kind::Accent, box);
    onClicked(open, [guarded] {
        if (guarded)
            guarded->openCleanupUnreadableFiles();
    });
    row->addWidget(open);
    col->addLayout(row);
    col->addSpacing(4);
    col->addWidget(
        dashboardText(flaggedFilesSentence(f.integrityFlagged), toQColor(pal.secondaryTextColor()), 8.5, 400, box));
}

}  // namespace

// Assembles the health section from top to bottom: header, missing files strip, the pair of status
// cards, then the blocks that need results. Unlike the sections made by collapsibleSection it
// cannot be folded, so it builds its box and sets the section- object name itself.
QWidget* issuesAndComplianceSection(StatsDashboardView& view, const DashboardFigures& f)
{
    const AppPalette& pal = KitTheme::of(&view);
    const DashboardState& st = view.state();
    const QDateTime now = view.now();
    const std::optional<ComplianceReport> report = view.complianceReport();
    QPointer<StatsDashboardView> guarded(&view);
    const auto run = [guarded](QCoro::Task<> (StatsDashboardView::*action)()) {
        return dashboardAction(guarded, action);
    };

    QWidget* box = sectionColumn(view.sectionHost());
    box->setObjectName(QStringLiteral("section-library_health"));
    QVBoxLayout* col = sectionLayout(box);
    // Before the scan knows its total, integrityTotal is below 1 and "Scanning 0 / 0…" would say
    // nothing, so a starting text stands in. With 12 of 300 done it reads "Scanning 12 / 300…".
    const QString scanning = st.integrityTotal < 1
                                 ? QStringLiteral("Starting…")
                                 : QStringLiteral("Scanning %1 / %2…").arg(st.integrityDone).arg(st.integrityTotal);
    QList<QWidget*> trailing;
    if (view.links().integrityScan)
        trailing << scanHeaderControls(view.canRunIntegrityScan(), st.lastIntegrityScanAt,
                                       run(&StatsDashboardView::runIntegrityScan), st.integrityRunning, scanning,
                                       QStringLiteral("Run integrity scan"), now);
    col->addWidget(new DashboardSectionHeader(
        QStringLiteral("Issues & compliance"), QStringLiteral("warning"),
        QStringLiteral("Naming compliance, file integrity, and location tracking"), trailing, true, box));
    col->addSpacing(14);
    const std::function<MissingEntriesSummary(const DashboardRowLists&)> tally = [](const DashboardRowLists& rows) {
        return missingEntriesSummary(rows.episodes, rows.movies);
    };
    const MissingEntriesSummary missing = view.derivedFromRows(QStringLiteral("missingEntries"), tally);
    // An empty std::function tells the strip that purging is not available, in contrast to a
    // callback that does nothing. The strip is added even when no entry is missing; the gap after
    // it depends on the total, so an empty tally adds no extra space.
    auto* strip = new MissingFilesStrip(
        missing, st.smartPurgeRunning,
        view.links().smartPurge ? run(&StatsDashboardView::runSmartPurge) : std::function<void()>(), now, box);
    col->addWidget(strip);
    if (missing.total() > 0)
        col->addSpacing(12);

    // The order matters: the row is made first, both cards are created as its children, and only
    // then are they laid out.
    QWidget* pair = cardPairRow(box);
    DashboardStatusCard* compliance = namingComplianceCard(view, report, pair);
    DashboardStatusCard* integrity = fileIntegrityCard(view, f, pair);
    col->addWidget(placeCardPair(pair, compliance, integrity, Qt::AlignTop));

    // Guards integrityMetricTiles, which divides by the number of checked files.
    if (f.integrityChecked >= 1) {
        col->addSpacing(12);
        col->addWidget(integrityMetricTiles(view, f, box));
    }
    // Tests the list of deviations and not deviatingFiles, since the hint is worked out from the
    // report's entries. Without a report or without entries the hint and its gap are both left
    // out.
    if (report && !report->deviations.isEmpty()) {
        col->addSpacing(12);
        QLabel* hint = dashboardText(deviationHint(*report), toQColor(pal.mutedTextColor()), 8.5, 400, box);
        hint->setObjectName(QStringLiteral("deviation-hint"));
        col->addWidget(hint);
    }
    if (f.integrityFlagged >= 1)
        addFlaggedFilesRow(view, f, box, col);
    return box;
}

namespace {

// The deviations, painted: the current name struck through over the expected one.
class DeviationModel : public QAbstractListModel {
public:
    // Takes its own copy of the rows, so the list stays valid when the view replaces its report.
    // The rows do not change afterwards; new results need a new model.
    explicit DeviationModel(QList<ComplianceDeviation> rows, QObject* parent)
        : QAbstractListModel(parent), m_rows(std::move(rows))
    {}
    // A flat list has children under the invisible root alone, so a valid parent reports 0 rows,
    // as Qt's model contract asks.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    // The roles are the contract with the delegate and the context menu: display is the current
    // name, UserRole the expected name, UserRole + 1 the full path, which also serves as tooltip.
    // Changing a number here means changing paint() and the two menu actions too.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const ComplianceDeviation& d = m_rows[index.row()];
        if (role == Qt::DisplayRole)
            return d.currentFileName;
        if (role == Qt::UserRole)
            return d.expectedFileName;
        if (role == Qt::UserRole + 1 || role == Qt::ToolTipRole)
            return d.filePath;
        return {};
    }

private:
    QList<ComplianceDeviation> m_rows;
};

// Paints a row entirely by itself, without calling the base class, so what a row shows is decided
// here. sizeHint and paint share the same arithmetic on the font height and must be changed
// together.
class DeviationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Room for two text lines plus 14 pixels: paint() uses 8 for the top and bottom insets and
        // 2 between the lines, leaving 4 spare. With a font height of 16 the row is 46 high and
        // the drawing needs 42. The height does not depend on the row, which setUniformItemSizes
        // relies on.
        return {option.rect.width(), option.fontMetrics.height() * 2 + 14};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AppPalette& pal = KitTheme::current().palette();
        const QColor critical = toQColor(statusCriticalColor(pal.brightness()));
        const QColor good = toQColor(statusGoodColor(pal.brightness()));
        // The view uses one painter for many rows, so the pen and font set below must be undone by
        // the restore at the end, or they would carry over into the next row.
        p->save();
        const QRect r = option.rect.adjusted(8, 4, -8, -4);
        const int h = option.fontMetrics.height();
        QColor current = critical;
        current.setAlphaF(0.9f);
        p->setPen(current);
        // Elided in the middle because the start of a file name and its ending with the extension
        // tell the most. The shortened text is kept in a variable since its width is measured
        // next.
        const QString name = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, r.width());
        p->drawText(QRect(r.left(), r.top(), r.width(), h), Qt::AlignLeft | Qt::AlignVCenter, name);
        // The strike line is as long as the text really drawn, so a short name is not followed by
        // a line across the row. It sits half a font height below the top of the first line.
        const int struck = option.fontMetrics.horizontalAdvance(name);
        p->setPen(QPen(withAlpha(critical, 0.3), 1));
        p->drawLine(r.left(), r.top() + h / 2, r.left() + struck, r.top() + h / 2);
        QFont bold = option.font;
        bold.setWeight(QFont::Medium);
        p->setFont(bold);
        p->setPen(good);
        // The second line starts one font height plus 2 pixels lower. The name is elided to 20
        // pixels less than the row so that the arrow before it has room.
        p->drawText(QRect(r.left(), r.top() + h + 2, r.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("→ ") + option.fontMetrics.elidedText(index.data(Qt::UserRole).toString(),
                                                                         Qt::ElideMiddle, r.width() - 20));
        p->setPen(QPen(toQColor(pal.borderColor()), 0.5));
        p->drawLine(option.rect.left() + 8, option.rect.bottom(), option.rect.right() - 8, option.rect.bottom());
        p->restore();
    }
};

}  // namespace

// The figures parameter is unnamed because the numbers here come from the compliance report alone.
// The function returns at several points: after the header when folded, after the two cards when
// no check has run, and after the confirmation when nothing deviates. The list is built just for a
// report with entries.
QWidget* complianceDetailsSection(StatsDashboardView& view, const DashboardFigures&)
{
    const AppPalette& pal = KitTheme::of(&view);
    const DashboardState& st = view.state();
    const QDateTime now = view.now();
    const std::optional<ComplianceReport> report = view.complianceReport();
    const std::optional<double> pct = report ? std::optional<double>(compliancePercentage(*report)) : std::nullopt;
    const ComplianceGrade grade = complianceGrade(pct);
    QPointer<StatsDashboardView> guarded(&view);
    const auto check = [guarded] {
        if (guarded)
            guarded->runComplianceCheck();
    };
    const QString id = QStringLiteral("compliance_detail");

    SectionHeading heading;
    heading.icon = QStringLiteral("check");
    heading.title = QStringLiteral("Naming compliance");
    heading.subtitle =
        pct ? QString::number(*pct, 'f', 1) + QStringLiteral("% compliant — ") + complianceGradeWord(grade)
            : QStringLiteral("Run a check to compare filenames against your naming rules");
    heading.prominent = true;
    // Added to the heading before the fold state is tested, so a check can be started and its
    // progress seen while the section is folded.
    if (view.links().runComplianceCheck)
        heading.trailing << scanHeaderControls(view.canRunComplianceCheck(), st.lastComplianceCheckAt, check,
                                               st.complianceRunning, QStringLiteral("Running…"),
                                               complianceButtonLabel(report), now);
    // The heading is moved and must not be read after this line; the title and subtitle now belong
    // to the header widget.
    const SectionColumn section = collapsibleSection(view, id, std::move(heading));
    QWidget* box = section.box;
    QVBoxLayout* col = section.column;
    if (section.collapsed)
        return box;
    col->addSpacing(14);
    DashboardStatusCard::Options co;
    if (view.links().runComplianceCheck)
        co.trailing = scanRunButton(view.canRunComplianceCheck(), st.lastComplianceCheckAt, check, st.complianceRunning,
                                    complianceButtonLabel(report), now);
    if (pct)
        co.progress = *pct / 100;
    QWidget* pair = cardPairRow(box);
    auto* compliance =
        new DashboardStatusCard(QStringLiteral("check"), toQColor(gradeColour(grade, pal)),
                                QStringLiteral("Compliance"), pct ? percentText(*pct, 1) : QStringLiteral("—"),
                                report ? QStringLiteral("%1 of %2 files match your naming rules")
                                             .arg(report->compliantFiles)
                                             .arg(report->totalFiles)
                                       : QStringLiteral("No check run yet"),
                                co, pair);
    const bool none = !report || report->deviatingFiles == 0;
    // Singular for exactly 1 and plural for the rest, including 0. Without a report the caption is
    // empty, so the word is not shown.
    const QString fileWord = report && report->deviatingFiles == 1 ? QStringLiteral("file") : QStringLiteral("files");
    auto* deviations = new DashboardStatusCard(
        QStringLiteral("warning"),
        toQColor(none ? statusGoodColor(pal.brightness()) : statusWarningColor(pal.brightness())),
        QStringLiteral("Deviations"), report ? QString::number(report->deviatingFiles) : QStringLiteral("—"),
        report ? fileWord + QStringLiteral(" don't match naming rules") : QString(), {}, pair);
    col->addWidget(placeCardPair(pair, compliance, deviations, Qt::AlignVCenter));
    // With no report there is nothing to list or confirm, and the code below reads report without
    // testing it again. Keep this return ahead of it.
    if (!report)
        return box;
    if (report->deviations.isEmpty()) {
        col->addSpacing(8);
        const QColor good = toQColor(statusGoodColor(pal.brightness()));
        auto* ok = new QFrame(box);
        // The name limits the style to this frame. The labels inside are QFrames as well and would
        // otherwise each get the tinted background.
        ok->setObjectName(QStringLiteral("all-compliant"));
        ok->setStyleSheet(QStringLiteral("QFrame#all-compliant { background: %1; border-radius: 6px; }")
                              .arg(cssColor(withAlpha(good, 0.08))));
        auto* row = new QHBoxLayout(ok);
        row->setContentsMargins(14, 10, 14, 10);
        row->addWidget(sectionIcon(QStringLiteral("check"), good, 14, ok));
        row->addWidget(dashboardText(QStringLiteral("All %1 files match your naming scheme").arg(report->totalFiles),
                                     good, 9, 400, ok),
                       1);
        col->addWidget(ok);
        return box;
    }
    if (view.links().sendToSortbay) {
        col->addSpacing(12);
        auto* send = new KitButton(QStringLiteral("Send all to Sortbay"), KitButton::Kind::Accent, box);
        send->setObjectName(QStringLiteral("send-all-to-sortbay"));
        send->setIcon(kitIcon(QStringLiteral("add"), QColor(Qt::white), 14));
        onClicked(send, [guarded] {
            if (guarded)
                guarded->sendNonCompliantToSortbay();
        });
        col->addWidget(send, 0, Qt::AlignLeft);
    }
    col->addSpacing(12);
    col->addWidget(dashboardText(QStringLiteral("Deviations — current name vs expected"),
                                 toQColor(pal.primaryTextColor()), 10, 600, box));
    col->addSpacing(6);
    auto* list = new QListView(box);
    list->setObjectName(QStringLiteral("deviation-list"));
    // Views do not take ownership of a model or a delegate. Giving both the list as parent frees
    // them together with it.
    list->setModel(new DeviationModel(report->deviations, list));
    list->setItemDelegate(new DeviationDelegate(list));
    // Lets the view measure one row and reuse the result, which keeps long lists quick to lay out.
    // This is correct only while DeviationDelegate gives the same height for each row.
    list->setUniformItemSizes(true);
    // A fixed height makes a long list scroll inside itself instead of stretching the section, so
    // the view has just the visible rows to paint.
    list->setFixedHeight(400);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Right-clicking shows the actions added to the list below, so no menu has to be built by
    // hand. Both actions work on the list's current row and do nothing when there is none.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy expected name"), list);
    // The list is also the context object of the connection, so Qt drops the connection when the
    // list is destroyed and the captured pointer is not used afterwards.
    QObject::connect(copy, &QAction::triggered, list, [list] {
        const QModelIndex i = list->currentIndex();
        if (i.isValid())
            copyToClipboardWithNotice(list, i.data(Qt::UserRole).toString(), QStringLiteral("expected name"));
    });
    auto* reveal = new QAction(QStringLiteral("Open in folder"), list);
    // Needs the view as well as a current row, since the view does the revealing; the guard is
    // separate from the list because either may go first. UserRole + 1 is the model's full path.
    QObject::connect(reveal, &QAction::triggered, list, [list, guarded] {
        const QModelIndex i = list->currentIndex();
        if (i.isValid() && guarded)
            guarded->revealFile(i.data(Qt::UserRole + 1).toString());
    });
    list->addAction(copy);
    list->addAction(reveal);
    col->addWidget(new HoverScrollRegion(list, box));
    return box;
}

namespace {

// The verdicts' shares in one rounded bar, each labelled when it is wide enough.
class VerdictBar : public QWidget, public FigureHolder {
public:
    struct Part {
        VerdictSegment segment;
        QColor fill, ink;
    };
    // Fixed in height and free in width: the segments are stored as fractions and turned into
    // pixels while painting, so resizing needs no new data.
    VerdictBar(QList<Part> parts, QWidget* parent) : QWidget(parent), m_parts(std::move(parts))
    {
        setObjectName(QStringLiteral("verdict-bar"));
        setFixedHeight(20);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Takes the figures of a newly built bar into the one on screen, which then just repaints
    // instead of being replaced. The cast is unchecked, so fresh must be a VerdictBar. Any further
    // field that affects painting has to be copied here too.
    void takeFigures(QWidget& fresh) override
    {
        m_parts = static_cast<const VerdictBar&>(fresh).m_parts;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        // The clip is set before the segments are filled, so the plain rectangles at both ends
        // take on the rounded corners and no segment needs to know whether it is first or last.
        p.setClipPath(clip);
        QFont f = font();
        f.setPointSizeF(8);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        double x = 0;
        for (const Part& part : m_parts) {
            // Segments follow each other, with x as the running left edge. In a bar 400 wide,
            // fractions of 0.75 and 0.25 fill 0 to 300 and 300 to 400. The fractions should add up
            // to 1, or part of the bar stays unpainted or runs past the end.
            const QRectF r(x, 0, width() * part.segment.fraction, height());
            p.fillRect(r, part.fill);
            if (part.segment.label) {
                p.setPen(part.ink);
                p.drawText(r, Qt::AlignCenter, *part.segment.label);
            }
            x += r.width();
        }
    }

private:
    QList<Part> m_parts;
};

// A dot in the series colour and its label.
QWidget* chartLegendEntry(const QColor& colour, const QString& label, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* dot = new QLabel(box);
    QPixmap pm(10, 10);
    // A new QPixmap has undefined content, so it is cleared to transparent before the dot is
    // drawn; otherwise the corners around the circle could show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(0, 0, 10, 10);
    // Painting is ended before the label takes the pixmap, because a pixmap should not be copied
    // while a painter is still active on it.
    p.end();
    dot->setPixmap(pm);
    row->addWidget(dot);
    QLabel* text = dashboardText(label, toQColor(KitTheme::current().palette().secondaryTextColor()), 8.5, 400, box);
    text->setWordWrap(false);
    row->addWidget(text);
    return box;
}

}  // namespace

// Returns nullptr when no file has been rated, so the caller must test the result before adding
// it; this also keeps the percentage below from dividing by zero. The box is made without a parent
// and belongs to the caller until it is placed in a layout.
QWidget* qualityAnalysisBlock(StatsDashboardView& view, const DashboardFigures& f)
{
    if (f.qualityRated < 1)
        return nullptr;
    const AppPalette& pal = KitTheme::of(&view);
    const Brightness b = pal.brightness();
    QPointer<StatsDashboardView> guarded(&view);
    QWidget* box = sectionColumn();
    box->setObjectName(QStringLiteral("quality-analysis"));
    QVBoxLayout* col = sectionLayout(box);
    col->addWidget(dashboardText(QStringLiteral("Quality analysis"), toQColor(pal.primaryTextColor()), 10.5, 600, box));
    col->addSpacing(3);
    col->addWidget(dashboardText(QStringLiteral("Codec efficiency based on bitrate per pixel"),
                                 toQColor(pal.mutedTextColor()), 8.5, 400, box));
    col->addSpacing(10);
    auto* tiles = new QWidget(box);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Makes one tile and its click. The outer lambda may capture by reference because it is used
    // within this function, but the click handler outlives it and therefore copies label and key.
    // The key is a value of qualityVerdict and has to match what showFilesWithValue filters on.
    const auto tile = [&](const QString& label, qint64 value, const QString& caption, const QString& key) {
        DashboardMetricTile::Options o;
        o.onClick = [guarded, label, key] {
            if (guarded)
                guarded->showFilesWithValue(label, QStringLiteral("qualityVerdict"), key);
        };
        row->addWidget(new DashboardMetricTile(label, QString::number(value), caption, o, tiles));
    };
    // The percentage is of rated files: 150 good out of 200 rated gives "75% of analyzed". Files
    // that are not yet rated are left out of it and reported in the line further down.
    tile(QStringLiteral("Good quality"), f.qualityGood,
         QString::number(std::llround(double(f.qualityGood) / double(f.qualityRated) * 100)) +
             QStringLiteral("% of analyzed"),
         QStringLiteral("good"));
    tile(QStringLiteral("Over-Compressed"), f.qualityOverCompressed,
         f.qualityOverCompressed < 1 ? QStringLiteral("None detected") : QStringLiteral("May have visible artifacts"),
         QStringLiteral("overCompressed"));
    tile(QStringLiteral("Larger than needed"), f.qualityLargerThanNeeded,
         f.qualityLargerThanNeeded < 1 ? QStringLiteral("None detected") : QStringLiteral("Transcode candidates"),
         QStringLiteral("largerThanNeeded"));
    col->addWidget(tiles);
    if (f.qualityUnknown > 0) {
        col->addSpacing(8);
        col->addWidget(dashboardText(
            QString::number(f.qualityUnknown) + QStringLiteral(" files not yet analyzed (missing codec data or FFprobe "
                                                               "unavailable)"),
            toQColor(pal.mutedTextColor()), 9, 400, box));
    }
    col->addSpacing(16);
    col->addWidget(
        dashboardText(QStringLiteral("Verdict distribution"), toQColor(pal.primaryTextColor()), 10.5, 600, box));
    col->addSpacing(8);
    // Pairs each segment with a fill and a text colour by its key. A key other than the first two
    // falls into the last branch, so a new verdict would appear in the accent colour until it gets
    // a branch of its own.
    QList<VerdictBar::Part> parts;
    // The strong success green fills, its pale partner writes on it.
    for (const VerdictSegment& s : verdictSegments(f.qualityGood, f.qualityOverCompressed, f.qualityLargerThanNeeded)) {
        if (s.key == QLatin1String("good"))
            parts << VerdictBar::Part{s, toQColor(pal.successBackground()), toQColor(pal.successForeground())};
        else if (s.key == QLatin1String("overCompressed"))
            parts << VerdictBar::Part{s, toQColor(pal.noticeHighlightColor()), toQColor(pal.warningForeground())};
        else
            parts << VerdictBar::Part{s, toQColor(pal.accentColor()), toQColor(pal.panelBackgroundColor())};
    }
    col->addWidget(new VerdictBar(parts, box));
    col->addSpacing(6);
    auto* legend = new QWidget(box);
    auto* lrow = new QHBoxLayout(legend);
    lrow->setContentsMargins(0, 0, 0, 0);
    lrow->setSpacing(16);
    lrow->addWidget(chartLegendEntry(toQColor(statusGoodColor(b)), QStringLiteral("Good"), legend));
    lrow->addWidget(chartLegendEntry(toQColor(statusWarningColor(b)), QStringLiteral("Over-compressed"), legend));
    lrow->addWidget(chartLegendEntry(toQColor(pal.accentColor()), QStringLiteral("Larger than needed"), legend));
    lrow->addStretch(1);
    col->addWidget(legend);
    // Without scores the heading and explanation are left out too, so no empty table appears.
    if (!f.avgQualityByResolution.isEmpty()) {
        col->addSpacing(16);
        col->addWidget(dashboardText(QStringLiteral("Average quality score by resolution"),
                                     toQColor(pal.primaryTextColor()), 10.5, 600, box));
        col->addSpacing(4);
        col->addWidget(dashboardText(
            QStringLiteral("Relative score — higher = better compression efficiency for the resolution. Not a "
                           "percentage; the bar normalizes against the highest-scoring resolution in your library. "
                           "Baseline weights: AV1 +30, HEVC +20, H.264 +10, HDR +5, plus height / 100."),
            toQColor(pal.mutedTextColor()), 8.5, 400, box));
        col->addSpacing(8);
        for (const ScoreRow& r : averageScoreRows(f.avgQualityByResolution.entries())) {
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 6);
            QLabel* res = dashboardText(r.resolution, toQColor(pal.primaryTextColor()), 10, 400, box);
            // The fixed widths of this label and of the score on the right make the bars start and
            // end at the same place in each row, although every row is a layout of its own.
            res->setFixedWidth(80);
            line->addWidget(res);
            auto* bar = new QProgressBar(box);
            bar->setRange(0, 100);
            // The progress bar takes whole numbers from 0 to 100, so r.bar is rounded: 66.7 fills
            // 67. The exact text comes from scoreText and is not derived from the bar.
            bar->setValue(int(std::lround(r.bar)));
            bar->setTextVisible(false);
            bar->setFixedHeight(5);
            line->addWidget(bar, 1);
            line->addSpacing(12);
            QLabel* score = dashboardText(r.scoreText, toQColor(pal.mutedTextColor()), 9, 400, box);
            score->setFixedWidth(80);
            score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            score->setToolTip(
                QStringLiteral("Relative score (AV1 +30, HEVC +20, H.264 +10, HDR +5, height/100). "
                               "Normalised per library — not a %."));
            line->addWidget(score);
            col->addLayout(line);
        }
    }
    return box;
}

// Placeholder that MaintenanceCard shows in its open state while the records are pending. It holds
// no state and does not replace itself; whoever shows it has to remove it when the records arrive.
JobRecordsLoadingRow::JobRecordsLoadingRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("job-records-loading"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* ring = new ProgressRing(14, 2, this);
    row->addWidget(ring, 0, Qt::AlignVCenter);
    row->addWidget(dashboardText(QStringLiteral("Reading the job records…"),
                                 toQColor(KitTheme::of(this).secondaryTextColor()), 9, 400, this),
                   1);
}

// Stores the callbacks, draws the frame and builds the first content. Any of the three callbacks
// may be empty, as they are tested before use. Records count as pending just when there is no
// notifier: with one present its state is shown, whatever recordsPending says. The notifier is not
// owned and must outlive the card, since rebuild() reads from it.
MaintenanceCard::MaintenanceCard(jobs::ScheduledJobsNotifier* notifier, bool recordsPending,
                                 std::function<void()> openMaintenance, std::function<void(const QString&)> runNow,
                                 bool expanded, std::function<void(bool)> onExpanded, QWidget* parent)
    : QFrame(parent),
      m_notifier(notifier),
      m_recordsPending(recordsPending && !notifier),
      m_openMaintenance(std::move(openMaintenance)),
      m_runNow(std::move(runNow)),
      m_onExpanded(std::move(onExpanded)),
      m_expanded(expanded)
{
    setObjectName(QStringLiteral("maintenance-card"));
    const AppPalette& pal = KitTheme::of(this);
    setStyleSheet(QStringLiteral("QFrame#maintenance-card { background: %1; border: 1px solid %2; border-radius: "
                                 "10px; }")
                      .arg(toQColor(pal.cardBackgroundColor()).name(), toQColor(pal.borderColor()).name()));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The card is the context object, so the connection ends with it. Each change rebuilds the
    // whole content instead of updating single labels, while the frame and the fold state stay.
    if (m_notifier)
        connect(m_notifier, &jobs::ScheduledJobsNotifier::changed, this, [this] { rebuild(); });
    rebuild();
}

// Stores the new state, reports it, then redraws, so a listener can remember the fold state for a
// card built later. The callback must not destroy the card, because rebuild() runs on it right
// after.
void MaintenanceCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    if (m_onExpanded)
        m_onExpanded(expanded);
    rebuild();
}

// Throws the content away and builds it again from the notifier's current state and m_expanded.
// The first call, from the constructor, finds nothing to remove. Widgets inside m_content must not
// be kept across calls.
void MaintenanceCard::rebuild()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        // Deletion is deferred because this can run from a click on the fold button, which is
        // itself part of the old content; deleting it at once would destroy the button while it is
        // still emitting. Hiding and detaching come first, so the old content is neither visible
        // nor found by object name beside the new one.
        m_content->deleteLater();
    }
    const AppPalette& pal = KitTheme::of(this);
    const Brightness b = pal.brightness();
    // Read once and passed to the texts below, so that relative times within one rebuild are
    // measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Without a notifier the state is empty; the code below then shows the info icon and leaves
    // out the summary line.
    const jobs::ScheduledJobsState state = m_notifier ? m_notifier->state() : jobs::ScheduledJobsState{};
    const jobs::ScheduledJobsState failed = jobs::failedJobs(state);
    const std::optional<jobs::ScheduledJobStatus> latest = latestRun(state);

    QString iconName = QStringLiteral("info");
    QColor colour = toQColor(pal.mutedTextColor());
    // The order sets the priority: a failed job wins over everything, then jobs that have no
    // latest run, then success. With ten jobs of which one failed, the card shows the error icon.
    // An empty state keeps the neutral icon and colour set above.
    if (!state.isEmpty() && !failed.isEmpty()) {
        iconName = QStringLiteral("error");
        colour = toQColor(statusErrorColor(b));
    } else if (!state.isEmpty() && !latest) {
        iconName = QStringLiteral("refresh");
    } else if (!state.isEmpty()) {
        iconName = QStringLiteral("success");
        colour = toQColor(statusGoodColor(b));
    }

    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(16, 8, 16, m_expanded ? 16 : 8);
    col->setSpacing(0);
    auto* header = new QWidget(m_content);
    header->setObjectName(QStringLiteral("maintenance-header"));
    header->setCursor(Qt::PointingHandCursor);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 0, 0, 0);
    hrow->setSpacing(10);
    hrow->addWidget(sectionIcon(iconName, colour, 16, header), 0, Qt::AlignTop);
    auto* htext = new QVBoxLayout;
    htext->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    QLabel* title = dashboardText(QStringLiteral("Maintenance"), toQColor(pal.primaryTextColor()), 10.5, 700, header);
    title->setWordWrap(false);
    line->addWidget(title);
    QLabel* status =
        dashboardText(m_recordsPending ? QStringLiteral("Reading the job records…") : jobs::maintenanceSummary(state),
                      colour, 10, 600, header);
    status->setObjectName(QStringLiteral("maintenance-status"));
    line->addWidget(status, 1);
    htext->addLayout(line);
    if (!state.isEmpty()) {
        // A different function from jobs::maintenanceSummary above: this one also takes the time
        // and fills the second, muted line, while the other gives the status beside the title.
        QLabel* summary =
            dashboardText(maintenanceSummary(state, now), toQColor(pal.mutedTextColor()), 8.5, 400, header);
        summary->setObjectName(QStringLiteral("maintenance-summary"));
        htext->addWidget(summary);
    }
    hrow->addLayout(htext, 1);
    auto* fold = new QPushButton(header);
    fold->setObjectName(QStringLiteral("maintenance-expand"));
    fold->setFlat(true);
    fold->setIcon(kitIcon(m_expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                          toQColor(pal.mutedTextColor()), 12));
    fold->setToolTip(m_expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    connect(fold, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    hrow->addWidget(fold, 0, Qt::AlignVCenter);
    col->addWidget(header);

    // Pending records replace the whole open part, including the button that leads to the
    // maintenance page.
    if (m_expanded && m_recordsPending) {
        col->addSpacing(12);
        col->addWidget(new JobRecordsLoadingRow(m_content));
    } else if (m_expanded) {
        col->addSpacing(12);
        // Adds one line of label and value to the open part. Captures by reference are fine here
        // because the lambda is used within this call alone; the fixed label width lines up the
        // values of separate rows.
        const auto labelRow = [&](const QString& label, const QString& value) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 4);
            QLabel* l = dashboardText(label, toQColor(pal.mutedTextColor()), 8.5, 400, m_content);
            l->setFixedWidth(90);
            row->addWidget(l, 0, Qt::AlignTop);
            row->addWidget(dashboardText(value, toQColor(pal.secondaryTextColor()), 8.5, 400, m_content), 1);
            col->addLayout(row);
        };
        // Failed jobs come first, ahead of the general lines. A job can be in this list and
        // running at the same time, when it is being tried again: it then gets the refresh icon in
        // the warning colour, its old error is hidden and its button is disabled.
        for (const jobs::ScheduledJobStatus& s : failed) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(
                sectionIcon(s.running ? QStringLiteral("refresh") : QStringLiteral("error"),
                            toQColor(s.running ? statusWarningColor(b) : statusErrorColor(b)), 13, m_content),
                0, Qt::AlignTop);
            auto* text = new QVBoxLayout;
            text->addWidget(dashboardText(s.spec.title + QStringLiteral(" · ") + jobs::scheduledJobStatusText(s, now),
                                          toQColor(pal.primaryTextColor()), 9, 600, m_content));
            // Two levels may be absent: there may be no last run, or a last run without an error.
            // Both end up as an empty string, so a single isEmpty test is enough below.
            const QString error = s.lastRun ? s.lastRun->error.value_or(QString()) : QString();
            if (!s.running && !error.isEmpty())
                text->addWidget(new CopyableErrorText(error, 8, 6, m_content));
            row->addLayout(text, 1);
            auto* again = new KitButton(jobs::runButtonLabel(s), KitButton::Kind::Standard, m_content);
            again->setEnabled(!s.running && bool(m_runNow));
            // The id is copied because s refers to the local list of failed jobs, which no longer
            // exists when the button is clicked.
            const QString id = s.spec.id;
            connect(again, &QPushButton::clicked, this, [this, id] {
                if (m_runNow)
                    m_runNow(id);
            });
            row->addWidget(again, 0, Qt::AlignTop);
            col->addLayout(row);
            col->addSpacing(10);
        }
        labelRow(QStringLiteral("Last run"),
                 latest ? latest->spec.title + QStringLiteral(" · ") + jobs::scheduledJobStatusText(*latest, now)
                        : QStringLiteral("Nothing has run yet"));
        // Collected from the full state and not from the failed list, so healthy jobs in progress
        // are named too. The line is left out when nothing is running.
        QStringList running;
        for (const jobs::ScheduledJobStatus& s : state)
            if (s.running)
                running << s.spec.title;
        if (!running.isEmpty())
            labelRow(QStringLiteral("Running now"), running.join(QStringLiteral(", ")));
        // Shown just when nextDueJob finds a job; there is no placeholder text for a schedule
        // without one.
        if (const std::optional<jobs::ScheduledJobStatus> next = nextDueJob(state))
            labelRow(QStringLiteral("Next"),
                     next->spec.title + QStringLiteral(" · ") + jobs::scheduledJobNextRunText(*next, now));
        col->addSpacing(12);
        auto* row = new QHBoxLayout;
        auto* open = new KitButton(QStringLiteral("Open Maintenance"), KitButton::Kind::Standard, m_content);
        open->setObjectName(QStringLiteral("open-maintenance"));
        open->setToolTip(QStringLiteral("The Maintenance section in the Vestibra rail"));
        open->setIcon(kitIcon(QStringLiteral("chevron-right"), toQColor(pal.mutedTextColor()), 10));
        // Reversing the direction puts the chevron after the text, as a button shows its icon at
        // the leading edge. It affects this button alone.
        open->setLayoutDirection(Qt::RightToLeft);
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_openMaintenance)
                m_openMaintenance();
        });
        row->addWidget(open);
        row->addSpacing(10);
        row->addWidget(dashboardText(QStringLiteral("All %1 jobs, what each last did, and Run now").arg(state.size()),
                                     toQColor(pal.mutedTextColor()), 8.5, 400, m_content),
                       1);
        col->addLayout(row);
    }
    m_column->addWidget(m_content);
}

// Two rows of tiles: sizes and counts first, subtitle coverage second. Each tile opens a file list
// that matches its figure, built from one test for episodes and one for movies.
QWidget* libraryStatsSection(StatsDashboardView& view, const DashboardFigures& f)
{
    const QString id = QStringLiteral("library_stats");
    SectionHeading heading;
    heading.icon = QStringLiteral("folder");
    heading.title = QStringLiteral("Library stats");
    // Built before the fold test, so the total size and file count remain readable in the header
    // of a folded section.
    heading.subtitle = formatStorageSize(f.totalBytes) + QStringLiteral(" across ") + QString::number(f.totalFiles) +
                       QStringLiteral(" files");
    heading.prominent = true;
    const SectionColumn section = collapsibleSection(view, id, std::move(heading));
    QWidget* box = section.box;
    QVBoxLayout* col = section.column;
    if (section.collapsed)
        return box;
    QPointer<StatsDashboardView> guarded(&view);

    using EpisodeTest = std::function<bool(const db::LibraryEpisode&)>;
    using MovieTest = std::function<bool(const db::LibraryMovie&)>;
    // Returns a click handler with its own copies of the title and both tests, since it lives as
    // long as the tile and this function's locals do not. The dialog takes a test for each kind,
    // so a tile about one kind passes a test that rejects the whole other kind.
    const auto opens = [guarded](const QString& title, EpisodeTest episodes, MovieTest movies) {
        return [guarded, title, episodes, movies] {
            if (guarded)
                guarded->showFileListDialog(title, episodes, movies);
        };
    };
    const EpisodeTest allEpisodes = [](const db::LibraryEpisode&) { return true; };
    const EpisodeTest noEpisodes = [](const db::LibraryEpisode&) { return false; };
    const MovieTest allMovies = [](const db::LibraryMovie&) { return true; };
    const MovieTest noMovies = [](const db::LibraryMovie&) { return false; };
    const auto tile = [](const QString& icon, std::optional<QString> delta, std::function<void()> onClick) {
        DashboardMetricTile::Options o;
        o.icon = icon;
        o.delta = std::move(delta);
        o.onClick = std::move(onClick);
        return o;
    };
    // Returns the row widget together with its layout, because both are needed: tiles are created
    // with the widget as parent and then added to the layout.
    const auto tileRow = [box] {
        auto* row = new QWidget(box);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        return std::pair{row, line};
    };
    // With nothing to cover, the given text replaces the percentage and the division by zero is
    // avoided. Otherwise 45 of 60 gives "75% coverage", rounded to a whole number.
    const auto coverage = [](qint64 with, qint64 of, const QString& none) {
        if (of < 1)
            return none;
        return QString::number(std::llround(double(with) / double(of) * 100)) + QStringLiteral("% coverage");
    };

    col->addSpacing(14);
    auto [sizes, sizeLine] = tileRow();
    sizeLine->addWidget(new DashboardMetricTile(
        QStringLiteral("TV episodes"), QString::number(f.episodeCount), formatStorageSize(f.episodeBytes),
        tile(QStringLiteral("eye"), f.fileCountChange, opens(QStringLiteral("TV episodes"), allEpisodes, noMovies)),
        sizes));
    sizeLine->addWidget(new DashboardMetricTile(
        QStringLiteral("Movies"), QString::number(f.movieCount), formatStorageSize(f.movieBytes),
        tile(QStringLiteral("eye"), std::nullopt, opens(QStringLiteral("Movies"), noEpisodes, allMovies)), sizes));
    sizeLine->addWidget(new DashboardMetricTile(
        QStringLiteral("Total storage"), formatStorageSize(f.totalBytes),
        QString::number(f.totalFiles) + QStringLiteral(" files"),
        tile(QStringLiteral("folder"), f.sizeChange, opens(QStringLiteral("All files"), allEpisodes, allMovies)),
        sizes));
    col->addWidget(sizes);

    col->addSpacing(14);
    auto [subs, subLine] = tileRow();
    // Uses the same hasSubtitle flag for its list as the movie tile beside it. The count itself
    // comes ready-made from the figures, so a change to what counts as subtitled has to be made
    // there as well as in this test.
    subLine->addWidget(new DashboardMetricTile(
        QStringLiteral("TV with subs"),
        QString::number(f.episodeSubCount) + QStringLiteral(" / ") + QString::number(f.episodeCount),
        coverage(f.episodeSubCount, f.episodeCount, QStringLiteral("No episodes")),
        tile(QStringLiteral("check"), std::nullopt,
             opens(
                 QStringLiteral("TV with Subtitles"), [](const db::LibraryEpisode& e) { return e.hasSubtitle; },
                 noMovies)),
        subs));
    subLine->addWidget(new DashboardMetricTile(
        QStringLiteral("Movies with subs"),
        QString::number(f.movieSubCount) + QStringLiteral(" / ") + QString::number(f.movieCount),
        coverage(f.movieSubCount, f.movieCount, QStringLiteral("No movies")),
        tile(QStringLiteral("check"), std::nullopt,
             opens(QStringLiteral("Movies with Subtitles"), noEpisodes,
                   [](const db::LibraryMovie& m) { return m.hasSubtitle; })),
        subs));
    col->addWidget(subs);
    return box;
}

}  // namespace pel::dashboard
