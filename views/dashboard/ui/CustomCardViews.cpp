// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/CustomCardViews.h"

#include "core/theme/ColorF.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitTheme.h"
#include "views/dashboard/CustomCards.h"
#include "views/dashboard/StatusTones.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/StatsDashboardView.h"
#include "views/charts/ui/BarChartCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace pel::dashboard {

namespace {

// Turns a card's tone into a colour for the view's brightness. Bad takes the critical tone, not
// the error one. Accent leaves the switch for the last return, which also catches a value outside
// the enum; with no default label, a compiler can warn when a new tone is not handled.
QColor toneColour(CardTone tone, const AppPalette& pal)
{
    switch (tone) {
        case CardTone::Good: return toQColor(statusGoodColor(pal.brightness()));
        case CardTone::Warning: return toQColor(statusWarningColor(pal.brightness()));
        case CardTone::Bad: return toQColor(statusCriticalColor(pal.brightness()));
        case CardTone::Muted: return toQColor(pal.mutedTextColor());
        case CardTone::Accent: break;
    }
    return toQColor(pal.accentColor());
}

// Builds a label that stays on one line, for the names and details of a top list.
QLabel* oneLine(const QString& text, const QColor& colour, double points, QWidget* parent)
{
    QLabel* l = dashboardText(text, colour, points, 400, parent);
    l->setWordWrap(false);
    // An explicit minimum of 1 overrides the label's own minimum size hint, so a long name can be
    // squeezed by the layout instead of forcing the card wider.
    l->setMinimumWidth(1);
    l->setToolTip(text);
    // The metrics are read after dashboardText has set the point size, so the cut at 520 pixels is
    // measured in the font that is drawn. The cut is made once and does not follow a later resize.
    const QFontMetrics fm(l->font());
    // Cut with an ellipsis at the width first given; the tooltip keeps the whole text.
    l->setText(fm.elidedText(text, Qt::ElideRight, 520));
    return l;
}

// Shows one figure with its caption beside it. The card's choice key selects the figure, and
// statCardFigure settles its value, tone and caption.
QWidget* statCard(const DashboardCard& card, const DashboardFigures& f, const std::optional<ComplianceReport>& report,
                  const AppPalette& pal)
{
    const QString kind = customCardChoiceKey(card);
    const QString label = customCardChoiceLabel(card.cardType, kind);
    // The total goes first and the compliant count second; both are ints, so a swap would still
    // compile. Without a report the pair stays empty and is passed on that way.
    std::optional<QPair<int, int>> compliance;
    if (report)
        compliance = QPair<int, int>(report->totalFiles, report->compliantFiles);
    const StatCardFigure fig = statCardFigure(kind, f, compliance);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* value = dashboardText(fig.value, toneColour(fig.tone, pal), 24, 700, body);
    value->setObjectName(QStringLiteral("custom-stat-value"));
    value->setWordWrap(false);
    row->addWidget(value);
    // The stretch of 1 gives the caption the rest of the row, and the bottom alignment sets it
    // near the foot of the much larger value.
    row->addWidget(dashboardText(fig.caption, toQColor(pal.mutedTextColor()), 9, 400, body), 1, Qt::AlignBottom);
    const QString title = customCardTitle(card);
    // With a title of its own, the card moves the choice's label down to the subtitle. Without
    // one, the label is the heading and the figure's caption fills the subtitle, so it appears
    // there as well as beside the value.
    return title.isEmpty() ? new DashboardCardFrame(label, fig.caption, body)
                           : new DashboardCardFrame(title, label, body);
}

// Lists the first n rows of the chosen source, two lines to a row. The rows come through the view,
// which supplies the lists that the lambda works on.
QWidget* topNCard(const DashboardCard& card, StatsDashboardView& view, const AppPalette& pal)
{
    const QString source = customCardChoiceKey(card);
    const int n = customCardRowCount(card);
    const QString label = customCardChoiceLabel(card.cardType, source);
    // Source and n are captured by value, so the lambda does not depend on this function's locals.
    const auto compute = [source, n](const DashboardRowLists& lists) {
        return topNRows(source, n, lists.episodes, lists.movies, lists.now);
    };
    // The name carries both source and n because the result depends on both: a top 5 and a top 10
    // of one source must not go under the same name.
    const QList<TopNRow> rows =
        view.derivedFromRows<QList<TopNRow>>(QStringLiteral("topN:%1:%2").arg(source).arg(n), compute);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    if (rows.isEmpty())
        col->addWidget(
            dashboardText(QStringLiteral("No data available"), toQColor(pal.mutedTextColor()), 9, 400, body));
    for (const TopNRow& r : rows) {
        col->addWidget(oneLine(r.name, toQColor(pal.primaryTextColor()), 10, body));
        col->addWidget(oneLine(r.detail, toQColor(pal.mutedTextColor()), 8.5, body));
    }
    const QString title = customCardTitle(card);
    // The subtitle states the number asked for, not the number found: it says "Top 10" even when
    // fewer rows came back.
    return new DashboardCardFrame(title.isEmpty() ? label : title, QStringLiteral("Top %1 · %2").arg(n).arg(label),
                                  body);
}

// Draws the ranked counts of the chosen source as bars. It needs no palette, since it sets no
// colours itself.
QWidget* chartCard(const DashboardCard& card, const DashboardFigures& f)
{
    const QString source = customCardChoiceKey(card);
    const QString label = customCardChoiceLabel(card.cardType, source);
    const QList<QPair<QString, qint64>> kept = rankedEntries(customCardSourceMap(source, f), 12);
    QList<BarChartItem> bars;
    // Starting at 0 leaves a defined peak when there are no entries.
    double peak = 0;
    for (const auto& [key, count] : kept) {
        bars.append({key, double(count), std::nullopt});
        peak = std::max(peak, double(count));
    }
    // The last argument lies a tenth above the tallest bar, rounded up to a whole number: a peak
    // of 47 gives 51.7 and so 52, and no entries give 0.
    auto* chart = new BarChartCard(bars, 12, std::ceil(peak * 1.1));
    chart->setObjectName(QStringLiteral("custom-chart"));
    const QString title = customCardTitle(card);
    return new DashboardCardFrame(title.isEmpty() ? label : title, QStringLiteral("Bar chart · ") + label, chart);
}

// Draws each ranked entry as a chip whose font size and background opacity depend on its count
// relative to the largest.
QWidget* chipCloudCard(const DashboardCard& card, const DashboardFigures& f, const AppPalette& pal)
{
    const QString source = customCardChoiceKey(card);
    const QString label = customCardChoiceLabel(card.cardType, source);
    const QList<QPair<QString, qint64>> kept = rankedEntries(customCardSourceMap(source, f), std::nullopt);
    auto* body = new QWidget;
    if (kept.isEmpty()) {
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(dashboardText(QStringLiteral("No data yet"), toQColor(pal.mutedTextColor()), 9, 400, body));
    } else {
        auto* flow = new FlowLayout(body, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        // Relies on rankedEntries putting the highest count first. The empty case has to be
        // handled before this, because first() must not be called on an empty list.
        const qint64 max = kept.first().second;
        const QColor accent = toQColor(pal.accentColor());
        for (const auto& [key, count] : kept) {
            const ChipLook look = chipLook(count, max);
            QLabel* chip = dashboardText(QStringLiteral("%1 · %2").arg(key).arg(count),
                                         toQColor(pal.primaryTextColor()), look.fontPoints, 500, body);
            chip->setObjectName(QStringLiteral("custom-chip"));
            chip->setWordWrap(false);
            // The colour goes through cssColor because QColor::name() would drop the opacity. The
            // id in the selector keeps the chip's background off other widgets, such as a tooltip.
            chip->setStyleSheet(QStringLiteral("QLabel#custom-chip { background: %1; border-radius: 10px; padding: "
                                               "3px 10px; }")
                                    .arg(cssColor(withAlpha(accent, look.opacity))));
            flow->addWidget(chip);
        }
    }
    const QString title = customCardTitle(card);
    return new DashboardCardFrame(title.isEmpty() ? label : title, QStringLiteral("Chip cloud · ") + label, body);
}

}  // namespace

// Colours are read once, here, so a frame does not follow a later palette change by itself. The
// frame takes over the body; a null body leaves just the headings.
DashboardCardFrame::DashboardCardFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent)
    : QFrame(parent)
{
    const AppPalette& pal = KitTheme::of(this);
    setObjectName(QStringLiteral("dashboard-card-frame"));
    // The id in the selector matters: QLabel derives from QFrame, so a plain QFrame rule would
    // also draw this border and background around the labels inside.
    setStyleSheet(QStringLiteral("QFrame#dashboard-card-frame { background: %1; border: 1px solid %2; border-radius: "
                                 "10px; }")
                      .arg(toQColor(pal.cardBackgroundColor()).name(), toQColor(pal.borderColor()).name()));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 14);
    col->setSpacing(4);
    if (!title.isEmpty()) {
        QLabel* t = dashboardText(title, toQColor(pal.primaryTextColor()), 11, 700, this);
        t->setObjectName(QStringLiteral("card-frame-title"));
        col->addWidget(t);
    }
    if (!subtitle.isEmpty()) {
        QLabel* s = dashboardText(subtitle, toQColor(pal.mutedTextColor()), 9, 400, this);
        s->setObjectName(QStringLiteral("card-frame-subtitle"));
        col->addWidget(s);
    }
    if (body) {
        body->setParent(this);
        col->addSpacing(6);
        col->addWidget(body);
    }
}

// Chooses the builder by the stored type string and falls through to the placeholder when none
// matches. The view supplies the palette, and the rows for a top list. The widget comes back
// without a parent, so the caller has to place it or delete it.
QWidget* buildCustomCard(const DashboardCard& card, const DashboardFigures& f,
                         const std::optional<ComplianceReport>& report, StatsDashboardView& view)
{
    const AppPalette& pal = KitTheme::of(&view);
    if (card.cardType == QLatin1String("stat"))
        return statCard(card, f, report, pal);
    if (card.cardType == QLatin1String("topN"))
        return topNCard(card, view, pal);
    if (card.cardType == QLatin1String("chart"))
        return chartCard(card, f);
    if (card.cardType == QLatin1String("chipCloud"))
        return chipCloudCard(card, f, pal);
    // The label is made without a parent; the frame adopts it. The subtitle quotes the stored type
    // so the user can tell which card is meant.
    QLabel* body = dashboardText(QStringLiteral("This card type is not registered in this build. It will be preserved "
                                                "in your layout and may render after an upgrade."),
                                 toQColor(pal.mutedTextColor()), 9);
    return new DashboardCardFrame(customCardTitle(card),
                                  QStringLiteral("Unsupported card type \"%1\"").arg(card.cardType), body);
}

}  // namespace pel::dashboard
