// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ColorF.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/StatusTones.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::dashboard {

namespace {

// Builds the metadata and servers section from scratch on each call and returns it as one box.
// Chips for match states come first, then a tile for open issues, the server cards and the watch
// activity, and blocks other than the servers panel are left out when they have no figures. The
// figures come from two sources: match and watch totals from the passed figures, servers and their
// health from the view. Nothing is kept between calls; only click handlers outlive them, so these
// hold copies or guarded pointers.
QFrame* watchTile(int width, const AppPalette& pal, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("watch-tile"));
    tile->setFixedWidth(width);
    tile->setStyleSheet(
        QStringLiteral("QFrame#watch-tile { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(cssColor(toQColor(pal.cardBackgroundColor())), cssColor(toQColor(pal.borderColor()))));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(0);
    return tile;
}

void fillWatchTile(QFrame* tile, const QString& label, const QString& value, const QString& caption,
                   const AppPalette& pal)
{
    // Relies on the vertical layout from watchTile() and appends to it, so it is meant to run once
    // per tile; a second call would put another three labels below the first.
    auto* col = static_cast<QVBoxLayout*>(tile->layout());
    col->addWidget(dashboardText(label, toQColor(pal.mutedTextColor()), 9, 400, tile));
    col->addSpacing(4);
    col->addWidget(dashboardText(value, toQColor(pal.primaryTextColor()), 18, 700, tile));
    col->addSpacing(2);
    col->addWidget(dashboardText(caption, toQColor(pal.secondaryTextColor()), 9, 400, tile));
}

QFrame* panelCard(const QString& name, int width, const AppPalette& pal, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    // A width of 0 leaves the size to the surrounding layout, as for the card shown when there are
    // no servers.
    if (width > 0)
        card->setFixedWidth(width);
    // The name serves as object name and as style selector, so the two can't drift apart. The
    // selector is needed because QLabel is itself a QFrame: a rule for plain QFrame would draw the
    // border around each label in the card too. Choose names that are valid in a style sheet
    // selector, without spaces.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
            .arg(name, cssColor(toQColor(pal.cardBackgroundColor())), cssColor(toQColor(pal.borderColor()))));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(0);
    return card;
}

// The small coloured label of a server card.
QLabel* statusPill(const QString& text, const QColor& colour, QWidget* parent)
{
    QLabel* pill = dashboardText(text, colour, 8, 600, parent);
    pill->setObjectName(QStringLiteral("status-pill"));
    pill->setWordWrap(false);
    // The background is the text colour at 12 percent opacity, so one colour sets the whole look
    // of a pill and it suits both light and dark cards.
    pill->setStyleSheet(QStringLiteral("QLabel#status-pill { background: %1; border-radius: 10px; padding: 3px 8px; }")
                            .arg(cssColor(withAlpha(colour, 0.12))));
    return pill;
}

// Puts one server's connection, last health check and watch figures on a card. It only reads its
// arguments and starts no check itself.
QWidget* serverCard(const ServerWatchEntry& entry, const ServerHealthView& health, const QDateTime& now,
                    const AppPalette& pal, QWidget* parent)
{
    const Brightness b = pal.brightness();
    const db::ServerConnectionRow& c = entry.connection;
    QFrame* card = panelCard(QStringLiteral("server-card"), 320, pal, parent);
    auto* col = static_cast<QVBoxLayout*>(card->layout());
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new QLabel(card);
    // Only the exact type "plex" gets the plug; any other type falls back to the settings icon.
    // The pixmap is drawn for the card's pixel ratio to stay sharp on scaled screens.
    icon->setPixmap(
        kitIconPixmap(c.serverType == QLatin1String("plex") ? QStringLiteral("plug") : QStringLiteral("settings"),
                      toQColor(pal.secondaryTextColor()), 14, card->devicePixelRatioF()));
    head->addWidget(icon);
    QLabel* name = dashboardText(c.name, toQColor(pal.primaryTextColor()), 10, 600, card);
    name->setWordWrap(false);
    head->addWidget(name, 1);
    // Health is looked up by server name. A missing entry means that no check has reported yet,
    // which has to be told apart from a failed one: value() alone gives false for both and would
    // mark an unchecked server as unreachable.
    const bool checked = health.reachable.contains(c.name);
    const bool reachable = checked && health.reachable.value(c.name);
    // The order matters: a local folder gets its own label whatever the health data holds, and the
    // reachable state is looked at only once a check is known.
    if (c.isLocal)
        head->addWidget(statusPill(QStringLiteral("Local folder"), toQColor(pal.mutedTextColor()), card));
    else if (!checked)
        head->addWidget(statusPill(QStringLiteral("Not checked"), toQColor(pal.mutedTextColor()), card));
    else if (reachable)
        head->addWidget(statusPill(QStringLiteral("Reachable"), toQColor(statusGoodColor(b)), card));
    else
        head->addWidget(statusPill(QStringLiteral("Unreachable"), toQColor(statusErrorColor(b)), card));
    col->addLayout(head);
    col->addSpacing(4);
    // A local entry shows its type alone; for others the address follows the type.
    QLabel* kind = dashboardText(c.isLocal ? c.serverType : c.serverType + QStringLiteral(" - ") + c.url,
                                 toQColor(pal.mutedTextColor()), 8.5, 400, card);
    kind->setWordWrap(false);
    col->addWidget(kind);
    // The error text needs a failed check as well as an entry, so a message still held for a
    // server that answers again is not shown.
    if (checked && !reachable && health.errors.contains(c.name)) {
        col->addSpacing(6);
        col->addWidget(dashboardText(health.errors.value(c.name), toQColor(statusErrorColor(b)), 8.5, 400, card));
    }
    col->addSpacing(8);
    auto* pills = new QWidget(card);
    auto* flow = new FlowLayout(pills, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // A local folder without plays gets neither pill, since missing history is only worth telling
    // for a real server.
    if (entry.watch.plays > 0)
        flow->addWidget(statusPill(QString::number(entry.watch.plays) + QStringLiteral(" plays / 30d"),
                                   toQColor(statusGoodColor(b)), pills));
    else if (!c.isLocal)
        flow->addWidget(statusPill(QStringLiteral("No watch history"), toQColor(pal.mutedTextColor()), pills));
    if (c.useServerMetadata)
        flow->addWidget(statusPill(QStringLiteral("Supplies metadata"), toQColor(pal.mutedTextColor()), pills));
    // A prefix that is unset and one made of blanks count the same: both are empty after
    // value_or() and trimmed().
    if (!c.isLocal && c.mediaPathPrefix.value_or(QString()).trimmed().isEmpty())
        flow->addWidget(statusPill(QStringLiteral("No path mapping"), toQColor(statusWarningColor(b)), pills));
    if (c.allowSelfSignedCert)
        flow->addWidget(statusPill(QStringLiteral("Self-signed cert trusted"), toQColor(statusWarningColor(b)), pills));
    if (c.pendingCertSha256)
        flow->addWidget(statusPill(QStringLiteral("Certificate changed"), toQColor(statusErrorColor(b)), pills));
    col->addWidget(pills);
    // The last play is optional; without one, the line and its gap are both left out.
    if (entry.watch.lastPlay) {
        col->addSpacing(6);
        col->addWidget(dashboardText(QStringLiteral("Last play ") + formatRelativeAge(*entry.watch.lastPlay, now),
                                     toQColor(pal.secondaryTextColor()), 8.5, 400, card));
    }
    return card;
}

// Builds the heading, the check button and either the cards or a hint on how to connect a server.
// It always returns a panel, even with no servers.
QWidget* serversPanel(StatsDashboardView& view, const AppPalette& pal, QWidget* parent)
{
    const QList<ServerWatchEntry>& servers = view.serverWatch();
    const ServerHealthView health = view.serverHealth();
    // Read once and handed to each card, so all ages on the panel are measured from the same
    // moment.
    const QDateTime now = view.now();
    // False for an empty list too, so the button and the "Checked" text appear only when there is
    // at least one server that isn't local.
    const bool anyRemote =
        std::any_of(servers.begin(), servers.end(), [](const ServerWatchEntry& e) { return !e.connection.isLocal; });
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("servers-panel"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 16, 0, 0);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(dashboardText(QStringLiteral("Servers"), toQColor(pal.primaryTextColor()), 11, 600, panel));
    titles->addWidget(dashboardText(health.lastChecked && anyRemote
                                        ? QStringLiteral("Checked ") + formatRelativeAge(*health.lastChecked, now)
                                        : QStringLiteral("Media servers this library is connected to"),
                                    toQColor(pal.mutedTextColor()), 8.5, 400, panel));
    head->addLayout(titles, 1);
    if (anyRemote) {
        auto* check = new KitButton(health.checking ? QStringLiteral("Checking...") : QStringLiteral("Check now"),
                                    KitButton::Kind::Standard, panel);
        check->setObjectName(QStringLiteral("servers-check"));
        // Disabled while a check is running and also when the view has no function to start one.
        check->setEnabled(!health.checking && bool(view.links().checkServers));
        // The handler keeps its own copy of the function, so a click doesn't reach back into the
        // view for it. The copy may be empty, hence the test inside the handler.
        const std::function<void()> run = view.links().checkServers;
        onClicked(check, [run] {
            if (run)
                run();
        });
        head->addWidget(check, 0, Qt::AlignVCenter);
    }
    col->addLayout(head);
    col->addSpacing(10);
    if (servers.isEmpty()) {
        QFrame* none = panelCard(QStringLiteral("no-servers"), 0, pal, panel);
        auto* ncol = static_cast<QVBoxLayout*>(none->layout());
        // Replaces the margins set by panelCard(): 14 instead of 12 above and below.
        ncol->setContentsMargins(16, 14, 16, 14);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(none);
        icon->setPixmap(
            kitIconPixmap(QStringLiteral("plug"), toQColor(pal.mutedTextColor()), 14, none->devicePixelRatioF()));
        row->addWidget(icon);
        row->addWidget(dashboardText(QStringLiteral("No media servers connected"), toQColor(pal.primaryTextColor()), 10,
                                     600, none),
                       1);
        ncol->addLayout(row);
        ncol->addSpacing(6);
        ncol->addWidget(dashboardText(QStringLiteral("Connect a media server to pull watch history and compare its "
                                                     "library against this one. Add one in Settings, under Server "
                                                     "Integrations."),
                                      toQColor(pal.secondaryTextColor()), 8.5, 400, none));
        col->addWidget(none);
        // Leaves before the card grid is made, so the hint and the grid never appear together.
        return panel;
    }
    auto* cards = new QWidget(panel);
    auto* flow = new FlowLayout(cards, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const ServerWatchEntry& e : servers)
        flow->addWidget(serverCard(e, health, now, pal, cards));
    col->addWidget(cards);
    return panel;
}

}  // namespace

// Returns the box in either state; the caller can't tell a collapsed section from an open one by a
// null result.
QWidget* metadataServersSection(StatsDashboardView& view, const DashboardFigures& f)
{
    const AppPalette& pal = KitTheme::of(&view);
    const QString id = QStringLiteral("metadata_servers");
    SectionHeading heading;
    heading.icon = QStringLiteral("server");
    heading.title = QStringLiteral("Metadata & servers");
    heading.subtitle = QStringLiteral("Match status, server coverage, and activity");
    const SectionColumn section = collapsibleSection(view, id, std::move(heading));
    QWidget* box = section.box;
    QVBoxLayout* col = section.column;
    // A collapsed section consists of its heading alone, so none of the blocks below are built for
    // it.
    if (section.collapsed)
        return box;
    // The chip handlers run long after this function has returned, so they check this pointer
    // rather than hold the reference to the view.
    QPointer<StatsDashboardView> guarded(&view);
    col->addSpacing(14);
    if (!f.matchStatusBreakdown.isEmpty()) {
        // A status seen for the first time adds its chip to the shown row.
        auto* chips = new BreakdownChipRow(box);
        for (const auto& [status, count] : f.matchStatusBreakdown.entries()) {
            // The comparison is exact: "Matched" is drawn in the good tone, "Mismatch" in the
            // warning tone, and any other status, known or new, in the muted one.
            const QColor colour = status == QLatin1String("Matched")    ? toQColor(statusGoodColor(pal.brightness()))
                                  : status == QLatin1String("Mismatch") ? toQColor(statusWarningColor(pal.brightness()))
                                                                        : toQColor(pal.mutedTextColor());
            // A copy for the handler to keep, since the loop's own names end with each pass.
            const QString value = status;
            chips->addChip(new BreakdownChip(
                status, count,
                [guarded, value] {
                    if (guarded)
                        guarded->showFilesWithValue(QStringLiteral("Match: ") + value, QStringLiteral("matchStatus"),
                                                    value);
                },
                colour));
        }
        col->addWidget(chips);
        col->addSpacing(14);
    }
    if (f.openMatchIssues > 0) {
        DashboardMetricTile::Options o;
        o.icon = QStringLiteral("warning");
        o.accent = toQColor(statusWarningColor(pal.brightness()));
        col->addWidget(new DashboardMetricTile(QStringLiteral("Open match issues"), QString::number(f.openMatchIssues),
                                               QStringLiteral("Use Match Checker to review and fix"), o, box));
        col->addSpacing(14);
    }
    // Added without a condition, as the panel has something to say even when no server is
    // connected.
    col->addWidget(serversPanel(view, pal, box));
    // Either figure is enough for the heading. Total time alone gives a single tile, and sessions
    // alone give one tile per kind without the time tile.
    if (!f.recentWatchSummary.isEmpty() || f.totalWatchTimeSeconds > 0) {
        col->addSpacing(16);
        col->addWidget(dashboardText(QStringLiteral("Watch activity"), toQColor(pal.primaryTextColor()), 11, 600, box));
        col->addSpacing(3);
        col->addWidget(dashboardText(QStringLiteral("Last 30 days"), toQColor(pal.mutedTextColor()), 9, 400, box));
        col->addSpacing(10);
        auto* tiles = new QWidget(box);
        auto* flow = new FlowLayout(tiles, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        // The time tile is wider than the session tiles, 200 against 160. With a total time and
        // two kinds of sessions, three tiles are made, and the flow layout wraps them when the box
        // is too narrow.
        if (f.totalWatchTimeSeconds > 0) {
            QFrame* t = watchTile(200, pal, tiles);
            fillWatchTile(t, QStringLiteral("Watch time"), formatWatchTime(f.totalWatchTimeSeconds),
                          QStringLiteral("Total play time"), pal);
            flow->addWidget(t);
        }
        for (const auto& [kind, sessions] : f.recentWatchSummary.entries()) {
            QFrame* t = watchTile(160, pal, tiles);
            fillWatchTile(t, kind, QString::number(sessions), QStringLiteral("sessions"), pal);
            flow->addWidget(t);
        }
        col->addWidget(tiles);
    }
    return box;
}

}  // namespace pel::dashboard
