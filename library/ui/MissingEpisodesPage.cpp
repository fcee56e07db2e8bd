// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/MissingEpisodesPage.h"

#include "library/metadata/ShowPoster.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/TableWatch.h"
#include "library/metadata/SeriesMetadataCache.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pel {

namespace {

// Shows the episodes missing from the library's series and lets the user scan, refresh one series,
// fold lists and copy an episode. A scan result goes through runScan() into the shared `last`
// record and the page's m_result. User actions and finished loads mostly change a field and call
// rebuild(), which makes the whole body anew from these fields. Folding a season instead relays
// the line model in place. Each coroutine tests a guarded pointer after its wait before it touches
// the page.
const QString kLog = QStringLiteral("MissingEpisodesPage");
const QUrl kTvdbHome(QStringLiteral("https://thetvdb.com/"));

QColor themeColor(const ColorF& c)
{
    return toQColor(c);
}

// Asked for at each use rather than stored, so colours follow the theme as soon as something is
// redrawn.
const AppPalette& pal()
{
    return KitTheme::current().palette();
}

// Amber for upcoming badges and the warnings, readable on both themes.
QColor amber()
{
    return KitTheme::current().isDark() ? QColor(0xf5, 0xb0, 0x3a) : QColor(0xb4, 0x5f, 0x06);
}

// Two is the least width, not the greatest: 3 becomes "03" and 120 stays "120".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The colour goes into the palette and not into a style sheet. A label made without a parent must
// be put in a layout or given one by the caller, who owns it until then.
QLabel* textLabel(const QString& text, const QColor& color, double points, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The icon is drawn upright and turned afterwards; at 0 degrees the transform is skipped.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, int rotate = 0)
{
    QPixmap pm = kitIconPixmap(name, color, size);
    if (rotate != 0)
        pm = pm.transformed(QTransform().rotate(rotate), Qt::SmoothTransformation);
    return pm;
}

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setPixmap(iconPixmap(name, color, size));
    label->setFixedSize(size, size);
    return label;
}

// A television drawn in the muted ink, standing in for a missing poster.
QPixmap posterPlaceholder(QSize size)
{
    QPixmap pm(size);
    // A new QPixmap has undefined contents, so it is cleared first; otherwise the corners outside
    // the rounded rectangle would show them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(themeColor(pal().subtleFillColor()));
    p.drawRoundedRect(QRectF(pm.rect()), 4, 4);
    const QColor ink = themeColor(pal().mutedTextColor());
    // For a poster of 32 by 48 the screen is 19.84 wide and 13.49 high, starting at 6.08 and
    // 15.25. The shift of 2 upwards makes room for the stand, a line half as wide as the screen, 4
    // below it.
    const double w = size.width() * 0.62;
    const double h = w * 0.68;
    const QRectF screen((size.width() - w) / 2, (size.height() - h) / 2 - 2, w, h);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(screen, 2, 2);
    p.drawLine(QPointF(screen.center().x() - w / 4, screen.bottom() + 4),
               QPointF(screen.center().x() + w / 4, screen.bottom() + 4));
    return pm;
}

// Keeps the order of the entries. With upcoming ones included, the same list is handed back, which
// Qt shares without copying the items.
QList<MissingEpisode> shownEntries(const QList<MissingEpisode>& all, bool includeUpcoming)
{
    if (includeUpcoming)
        return all;
    QList<MissingEpisode> kept;
    for (const MissingEpisode& e : all)
        if (!e.upcoming)
            kept.append(e);
    return kept;
}

// The pair is missing first, upcoming second: five entries with two upcoming give {3, 2}.
std::pair<int, int> countOf(const QList<MissingEpisode>& entries)
{
    int upcoming = 0;
    for (const MissingEpisode& e : entries)
        upcoming += e.upcoming ? 1 : 0;
    return {int(entries.size()) - upcoming, upcoming};
}

// Defined by what it is not, so a status added later counts as unchecked until it is listed here.
bool isUnchecked(const MissingEpisodesSummary& s)
{
    return s.status != SeriesCompareStatus::hasMissing && s.status != SeriesCompareStatus::allPresent;
}

// Runs a scan to its end even when the page goes: the newest result is the
// program's, the page only shows it.
QCoro::Task<> runScan(MissingEpisodesPageServices services, QPointer<MissingEpisodesPage> page,
                      std::function<void(std::optional<MissingEpisodeScanResult>)> done)
{
    std::optional<MissingEpisodeScanResult> result;
    try {
        // `services` is a by-value parameter and lives in the coroutine frame, so the callbacks
        // stay usable after the page is gone. The record behind `last` is a plain pointer and has
        // to outlive the scan.
        result = co_await services.scan();
        // The result is stored before the page is looked at, so a scan that outlives its page is
        // still there for the next page to open.
        if (services.last) {
            // The result it replaces holds a library's worth of series.
            db::releaseOffInterfaceThread(std::exchange(services.last->result, *result));
            // Pages recognise a newer result by this time, see takeNewerStoredResult().
            services.last->storedAt = services.now ? services.now() : QDateTime::currentDateTime();
        }
    } catch (...) {
        logLine(kLog, QStringLiteral("scan failed: ") + errorText(std::current_exception()));
        // An empty result tells the page that the scan failed, and it then keeps what it was
        // showing.
        result.reset();
    }
    // `done` runs after a failure too, as it is what takes the page out of its scanning state.
    if (page)
        done(std::move(result));
}

}  // namespace

// Binds the page's callbacks to the real services. The lambdas hold plain pointers, so the
// service, cache, gate and art must outlive each copy of the returned struct. The cache and the
// art may be null.
MissingEpisodesPageServices missingEpisodesPageServices(MissingEpisodeService& service, SeriesMetadataCache* cache,
                                                        BackgroundJobGate& gate, PosterArtService* art)
{
    MissingEpisodesPageServices s;
    s.last = &service.last();
    MissingEpisodeService* svc = &service;
    s.now = [svc] { return svc->now(); };
    BackgroundJobGate* g = &gate;
    s.scan = [svc, g]() -> QCoro::Task<MissingEpisodeScanResult> {
        // The job is a named local so that it lives in the coroutine frame until the gate has
        // finished with it.
        std::function<QCoro::Task<MissingEpisodeScanResult>()> job = [svc] { return svc->scan(); };
        const MissingEpisodeScanResult result = co_await g->run(job);
        co_return result;
    };
    s.refreshSeries = [svc, cache](qint64 id) -> QCoro::Task<QList<MissingEpisode>> {
        // Seeding is awaited before the comparison starts, so the two never overlap for this call.
        // Without a cache the comparison runs by itself.
        if (cache)
            co_await cache->seedSeries(id);
        const QList<MissingEpisode> fresh = co_await svc->compareSeries(id, true);
        co_return fresh;
    };
    // Without art the poster callback stays empty; buildList() tests for that and leaves the
    // placeholder.
    if (art) {
        s.poster = [art](QString name, qint64 id) -> QCoro::Task<QPixmap> {
            // An id of 0 stands for a series without a known id and is passed on as no id at all.
            const std::optional<qint64> tvdbId = id != 0 ? std::optional<qint64>(id) : std::nullopt;
            const std::optional<QString> file = co_await showPoster(*art, name, tvdbId, std::nullopt);
            // A null pixmap means there is no poster. loadPoster() does not store it and
            // setPoster() ignores it.
            co_return file ? QPixmap(*file) : QPixmap();
        };
    }
    return s;
}

// Season 1, episode 5 gives "S01E05"; season 12, episode 103 gives "S12E103".
QString episodeDesignation(int season, int episode)
{
    return QStringLiteral("S") + twoDigits(season) + QStringLiteral("E") + twoDigits(episode);
}

// 3 and 2 give "3 missing" and "2 upcoming" with a bullet between them; with none upcoming the
// second half is left out.
QString missingCountText(int missing, int upcoming)
{
    QString text = QString::number(missing) + QStringLiteral(" missing");
    if (upcoming > 0)
        text += QStringLiteral("  \u2022  ") + QString::number(upcoming) + QStringLiteral(" upcoming");
    return text;
}

// One episode takes the singular; other counts, 0 included, take the plural.
QString uncheckedLineText(const QString& displayName, int localEpisodes)
{
    return displayName + QStringLiteral("  \u00b7  ") + QString::number(localEpisodes) +
           QStringLiteral(" local episode") + (localEpisodes == 1 ? QString() : QStringLiteral("s"));
}

// Explains why a series was not compared. Statuses that are not handled here, such as a finished
// comparison, give an empty text.
QString uncheckedReasonText(const MissingEpisodesSummary& summary, bool offline)
{
    switch (summary.status) {
        case SeriesCompareStatus::noSeriesMatch:
            return QStringLiteral(
                "No series match found \u2014 no TVDB id on file and no local or online match for this show name. "
                "Check the show name, or open the show in the TV library and run an enrichment.");
        case SeriesCompareStatus::episodeListNotCached:
            return offline ? QStringLiteral("Episode list not cached \u2014 connect once while online to fetch it.")
                           : QStringLiteral(
                                 "No episode list is available for this series yet \u2014 try Scan again, "
                                 "or refresh the show from TVDB.");
        case SeriesCompareStatus::lookupFailed:
            // A failed lookup without a recorded kind is explained as a connection failure.
            switch (summary.errorKind.value_or(NetworkFailureKind::connection)) {
                case NetworkFailureKind::connection:
                    return QStringLiteral("Series lookup failed \u2014 check your connection and scan again.");
                case NetworkFailureKind::insecure:
                    return QStringLiteral(
                        "Series lookup failed: a secure connection to the metadata service could "
                        "not be confirmed. Contact support.");
                case NetworkFailureKind::serverError:
                    return QStringLiteral(
                        "Series lookup failed: the metadata service is having trouble right now. "
                        "Scan again later.");
                // This is the one kind whose raw error text is shown; "none" fills in when the
                // text is absent or empty.
                case NetworkFailureKind::unexpected:
                    return QStringLiteral(
                               "Series lookup failed. Scan again; if it keeps happening, copy this into a "
                               "support request. Details: ") +
                           (summary.errorText && !summary.errorText->isEmpty() ? *summary.errorText
                                                                               : QStringLiteral("none"));
            }
            // Reached when the kind matches none of the cases above, since each of those returns.
            return {};
        default: return {};
    }
}

QString copiedEpisodeText(const QString& displayName, const MissingEpisode& entry)
{
    QString text = displayName + QLatin1Char(' ') + episodeDesignation(entry.season, entry.episode);
    const QString title = entry.title.value_or(QString());
    if (!title.isEmpty())
        text += QStringLiteral(" \u2014 ") + title;
    return text;
}

// ---- lines of an unfolded series ----

void MissingEpisodeLinesModel::setEntries(const QString& seriesName, const QList<MissingEpisode>& entries,
                                          const QSet<QString>* collapsed)
{
    m_series = seriesName;
    m_entries = entries;
    // relayout() starts a heading whenever the season changes, so the entries of one season must
    // stand together. Unsorted input would give a season several headings.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const MissingEpisode& a, const MissingEpisode& b) {
        return std::pair(a.season, a.episode) < std::pair(b.season, b.episode);
    });
    // Just the pointer is kept, so the set must outlive the model and the owner can change it and
    // call relayout(). Null means nothing is folded.
    m_collapsed = collapsed;
    relayout();
}

// Turns the sorted entries into the flat list of visible lines. For S01E01, S01E02 and S02E01 with
// season 1 folded, the lines are heading 1, heading 2 and S02E01.
void MissingEpisodeLinesModel::relayout()
{
    beginResetModel();
    m_lines.clear();
    // Starts at a value that is no real season, so the first entry opens a heading even when it
    // belongs to season 0.
    int season = -1;
    bool folded = false;
    for (int i = 0; i < m_entries.size(); ++i) {
        const MissingEpisode& e = m_entries.at(i);
        if (e.season != season) {
            season = e.season;
            // An entry index of -1 marks the line as a heading; entryAt(), data() and the
            // delegate's roles rest on this.
            m_lines.append(Line{season, -1});
            // The key is the series name, a bar and the season number, the same form that
            // seasonKey() returns. If the two differed, folding would have no effect.
            folded = m_collapsed && m_collapsed->contains(m_series + QLatin1Char('|') + QString::number(season));
        }
        if (!folded)
            m_lines.append(Line{season, i});
    }
    endResetModel();
}

// The model is a flat list, so a valid parent has no children.
int MissingEpisodeLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

// Works for headings and episode lines alike. A row out of range gives an empty key, which
// toggleSeason() takes as nothing to do.
QString MissingEpisodeLinesModel::seasonKey(int row) const
{
    if (row < 0 || row >= m_lines.size())
        return {};
    return m_series + QLatin1Char('|') + QString::number(m_lines.at(row).season);
}

// Headings and rows out of range give no entry, so a copy request on them does nothing.
std::optional<MissingEpisode> MissingEpisodeLinesModel::entryAt(int row) const
{
    if (row < 0 || row >= m_lines.size() || m_lines.at(row).entry < 0)
        return std::nullopt;
    return m_entries.at(m_lines.at(row).entry);
}

QVariant MissingEpisodeLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line& line = m_lines.at(index.row());
    const bool isSeason = line.entry < 0;
    // These roles are answered for both kinds of line, before the code splits into headings and
    // episodes.
    switch (role) {
        case IsSeasonRole: return isSeason;
        case SeasonRole: return line.season;
        case FoldedRole: return m_collapsed && m_collapsed->contains(seasonKey(index.row()));
        default: break;
    }
    if (isSeason) {
        if (role != Qt::DisplayRole)
            return {};
        // Counted over m_entries and not over the visible lines, so a folded season still shows
        // its full numbers.
        int missing = 0, upcoming = 0;
        for (const MissingEpisode& e : m_entries)
            if (e.season == line.season)
                (e.upcoming ? upcoming : missing) += 1;
        return QStringLiteral("Season ") + twoDigits(line.season) + QStringLiteral("  ") +
               missingCountText(missing, upcoming);
    }
    const MissingEpisode& e = m_entries.at(line.entry);
    switch (role) {
        case Qt::DisplayRole: return episodeDesignation(e.season, e.episode);
        case TitleRole: return e.title.value_or(QString());
        case AirDateRole: return e.airDate.value_or(QString());
        case UpcomingRole: return e.upcoming;
        default: return {};
    }
}

// The height is the same for each line. The list relies on that through its uniform item sizes,
// and so does fitEpisodeList(), which multiplies it by the row count.
QSize MissingEpisodeLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), m_height);
}

QRect MissingEpisodeLineDelegate::copyRect(const QRect& line) const
{
    const int side = std::min(line.height() - 4, 20);
    return QRect(line.right() - side - 6, line.top() + (line.height() - side) / 2, side, side);
}

void MissingEpisodeLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // The painter is shared by all lines of the view, so its state is put back on both ways out of
    // this method.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, themeColor(pal().hoverFillColor()));
    const QColor primary = themeColor(pal().primaryTextColor());
    const QColor secondary = themeColor(pal().secondaryTextColor());
    const QColor muted = themeColor(pal().mutedTextColor());
    const int pad = 10;
    QFont base = option.font;
    if (index.data(MissingEpisodeLinesModel::IsSeasonRole).toBool()) {
        const bool folded = index.data(MissingEpisodeLinesModel::FoldedRole).toBool();
        // Leaves 4 pixels above and below in a low line: 26 high gives the full 14, 20 high gives
        // 12.
        const int icon = std::min(14, r.height() - 8);
        const QPixmap chevron =
            kitIconPixmap(folded ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"), secondary, icon);
        painter->drawPixmap(r.left() + pad, r.top() + (r.height() - icon) / 2, chevron);
        QFont f = base;
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(secondary);
        // The text starts after padding, icon and gap: 10 + 14 + 6 = 30, which is also where the
        // episode designations below begin.
        const QRect text = r.adjusted(pad + icon + 6, 0, -pad, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    const bool upcoming = index.data(MissingEpisodeLinesModel::UpcomingRole).toBool();
    const QColor ink = upcoming ? muted : primary;
    int x = r.left() + pad + 20;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font that was sized in pixels reports a point size of -1, and then 10 points are used.
    mono.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : 10);
    painter->setFont(mono);
    painter->setPen(ink);
    const QString designation = index.data().toString();
    // With a fixed-width font, designations of equal length take equal room, so the titles after
    // them line up from line to line.
    const int designationWidth = QFontMetrics(mono).horizontalAdvance(designation);
    painter->drawText(QRect(x, r.top(), designationWidth + 2, r.height()), Qt::AlignVCenter, designation);
    x += designationWidth + 12;

    const QRect copy = copyRect(r);
    // `right` is the free edge and moves left as the badge and the air date are placed; the title,
    // drawn after them, gets what remains between x and this edge.
    int right = copy.left() - 8;
    QFont small = base;
    // Nine tenths of the list's font but no less than 7 points: 9.5 becomes 8.55.
    small.setPointSizeF(std::max(7.0, base.pointSizeF() * 0.9));
    if (upcoming) {
        const QString badge = QStringLiteral("Upcoming");
        const QFontMetrics fm(small);
        const int w = fm.horizontalAdvance(badge) + 12;
        // Keeps at least 3 pixels free above and below the badge. Half of this height as corner
        // radius makes the ends round.
        const int h = std::min(r.height() - 6, fm.height() + 4);
        const QRect box(right - w, r.top() + (r.height() - h) / 2, w, h);
        painter->setPen(Qt::NoPen);
        QColor fill = amber();
        // Just the background is made faint; the badge text takes a fresh, fully opaque amber.
        fill.setAlphaF(0.18f);
        painter->setBrush(fill);
        painter->drawRoundedRect(box, h / 2.0, h / 2.0);
        painter->setFont(small);
        painter->setPen(amber());
        painter->drawText(box, Qt::AlignCenter, badge);
        right = box.left() - 8;
    }
    const QString air = index.data(MissingEpisodeLinesModel::AirDateRole).toString();
    if (!air.isEmpty()) {
        painter->setFont(small);
        painter->setPen(muted);
        const int w = QFontMetrics(small).horizontalAdvance(air);
        painter->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignRight, air);
        right -= w + 12;
    }
    QFont titleFont = base;
    titleFont.setItalic(upcoming);
    painter->setFont(titleFont);
    painter->setPen(ink);
    // In a narrow list the badge and date can use up the whole line; the maximum keeps the title's
    // width from going negative.
    const QRect title(x, r.top(), std::max(0, right - x), r.height());
    painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(titleFont).elidedText(index.data(MissingEpisodeLinesModel::TitleRole).toString(),
                                                         Qt::ElideRight, title.width()));
    painter->drawPixmap(copy.topLeft() + QPoint((copy.width() - 14) / 2, (copy.height() - 14) / 2),
                        kitIconPixmap(QStringLiteral("copy"), secondary, 14));
    painter->restore();
}

// The view passes mouse events on its items to this method. Returning true reports the event as
// handled, false leaves it to the view.
bool MissingEpisodeLineDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                             const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // A heading toggles wherever it is clicked; an episode line reacts on its copy icon alone.
    if (index.data(MissingEpisodeLinesModel::IsSeasonRole).toBool()) {
        emit seasonToggled(index.row());
        return true;
    }
    // The mouse position and option.rect are both in viewport coordinates, so they can be compared
    // without conversion.
    if (copyRect(option.rect).contains(mouse->position().toPoint())) {
        emit copyRequested(index.row());
        return true;
    }
    return false;
}

bool MissingEpisodeLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The tooltip belongs to the copy icon of an episode line; elsewhere the base class decides.
    if (event->type() == QEvent::ToolTip && !index.data(MissingEpisodeLinesModel::IsSeasonRole).toBool() &&
        copyRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Copy episode"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- series row ----

MissingSeriesRow::MissingSeriesRow(const QString& title, int missing, int upcoming, bool expanded, bool refreshing,
                                   const UiScale& s, QWidget* parent)
    : QFrame(parent), m_expanded(expanded)
{
    setObjectName(QStringLiteral("pelMissingSeriesRow"));
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, themeColor(pal().cardBackgroundColor()));
    setPalette(p);
    auto* row = new QHBoxLayout(this);
    const int pad = qRound(s.space(10));
    row->setContentsMargins(pad, qRound(s.space(8)), pad, qRound(s.space(8)));
    row->setSpacing(qRound(s.space(10)));

    const QSize posterSize(qRound(s.dimension(32)), qRound(s.dimension(48)));
    m_poster = new QLabel(this);
    m_poster->setFixedSize(posterSize);
    // Shown until setPoster() brings a real picture, and for good when there is none.
    m_poster->setPixmap(posterPlaceholder(posterSize));
    row->addWidget(m_poster);

    m_badge = textLabel(QString::number(missing), Qt::white, s.fontSize(9), this);
    m_badge->setAlignment(Qt::AlignCenter);
    QFont bf = m_badge->font();
    bf.setBold(true);
    m_badge->setFont(bf);
    const int badgeHeight = qRound(s.dimension(20));
    // The least width equals the height, so a single digit sits in a circle while longer numbers
    // widen it into a pill. A height of 20 gives a corner radius of 10.
    m_badge->setMinimumSize(badgeHeight, badgeHeight);
    m_badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; border-radius: %2px; padding: 0 %3px; }")
            .arg(QStringLiteral("#d23a3a"))
            .arg(badgeHeight / 2)
            .arg(qRound(s.space(5))));
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(qRound(s.space(2)));
    m_title = textLabel(title, themeColor(pal().primaryTextColor()), s.fontSize(11), this);
    QFont tf = m_title->font();
    tf.setBold(true);
    m_title->setFont(tf);
    m_title->setMinimumWidth(1);
    // With the Ignored policy a long title does not force the row's width. The page has no
    // horizontal scroll bar, so a row wider than the view could not be scrolled.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_line =
        textLabel(missingCountText(missing, upcoming), themeColor(pal().secondaryTextColor()), s.fontSize(9.5), this);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    row->addLayout(texts, 1);

    // An unfolded row alone offers the refresh. While one is running the ring takes the button's
    // place, so it cannot be started again from this row.
    if (expanded) {
        if (refreshing) {
            const int ring = qRound(s.iconSize(16));
            m_ring = new ProgressRing(ring, 2.0, this);
            row->addWidget(m_ring, 0, Qt::AlignVCenter);
        } else {
            m_refresh = new IconButton(QStringLiteral("refresh"), QStringLiteral("Refresh from TVDB"), this);
            connect(m_refresh, &QToolButton::clicked, this, &MissingSeriesRow::refreshClicked);
            row->addWidget(m_refresh, 0, Qt::AlignVCenter);
        }
    }
    const int chevron = qRound(s.iconSize(16));
    auto* fold = new QLabel(this);
    // Both directions use the same icon; half a turn makes it point up.
    fold->setPixmap(iconPixmap(QStringLiteral("chevron-down"), themeColor(pal().secondaryTextColor()), chevron,
                               expanded ? 180 : 0));
    // The name tells the two states apart from outside, since the pixmap itself cannot be read as
    // up or down.
    fold->setObjectName(expanded ? QStringLiteral("pelChevronUp") : QStringLiteral("pelChevronDown"));
    row->addWidget(fold, 0, Qt::AlignVCenter);
}

QString MissingSeriesRow::titleText() const
{
    return m_title->text();
}

QString MissingSeriesRow::badgeText() const
{
    return m_badge->text();
}

QString MissingSeriesRow::lineText() const
{
    return m_line->text();
}

// A null picture leaves the row as it is, so a failed or empty load does not wipe the placeholder.
void MissingSeriesRow::setPoster(const QPixmap& poster)
{
    if (poster.isNull())
        return;
    // The box is filled without distortion and the surplus is clipped: 300 by 400 scaled for 32 by
    // 48 becomes 36 by 48.
    m_poster->setPixmap(poster.scaled(m_poster->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    m_hasPoster = true;
}

void MissingSeriesRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The button must be released inside the row, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

// ---- the page ----

MissingEpisodesPage::MissingEpisodesPage(MissingEpisodesPageServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    // Starts with the last stored result, so a newly opened page has content without a new scan.
    // The time is kept with it to recognise a later result.
    if (m_services.last) {
        m_result = m_services.last->result;
        m_resultStoredAt = m_services.last->storedAt;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    column->addWidget(new Divider(Qt::Horizontal, this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    m_redraw = new QTimer(this);
    m_redraw->setInterval(int(m_services.redrawInterval.count()));
    // Each tick looks for a result stored elsewhere and renews the "Last scan" text, which ages
    // without any event. The body is not rebuilt for the text alone.
    connect(m_redraw, &QTimer::timeout, this, [this] {
        takeNewerStoredResult();
        if (m_services.last && m_services.last->storedAt)
            updateHeader();
    });
    m_redraw->start();
    connect(&KitTheme::current(), &KitTheme::changed, this, &MissingEpisodesPage::rebuild);
    // Connected after m_scroll exists, because rebuild() reads its scroll bar straight away.
    watchUiScale(this, [this](const UiScale&) { rebuild(); });
    loadNames();
}

MissingEpisodesPage::~MissingEpisodesPage() = default;

void MissingEpisodesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A result stored while the page was hidden is picked up on showing, without waiting for the
    // next tick.
    takeNewerStoredResult();
}

// Skipped during the page's own scan, whose callback sets result and time itself. An equal time
// means the stored result is the one already shown.
void MissingEpisodesPage::takeNewerStoredResult()
{
    if (m_scanning || !m_services.last || !m_services.last->storedAt || !m_services.last->result ||
        m_services.last->storedAt == m_resultStoredAt)
        return;
    m_result = m_services.last->result;
    m_resultStoredAt = m_services.last->storedAt;
    updateHeader();
    rebuild();
}

// The services may bring their own clock; the system's is used when they do not.
QDateTime MissingEpisodesPage::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

QString MissingEpisodesPage::lastScanText() const
{
    return m_lastScan->text();
}

QString MissingEpisodesPage::displayName(const QString& name, std::optional<qint64> id) const
{
    return seriesDisplayName(name, id, m_names);
}

QCoro::Task<> MissingEpisodesPage::loadNames()
{
    if (!m_services.displayNames)
        co_return;
    // The page may be destroyed during the wait, and `this` must not be used after it before this
    // pointer has been tested.
    QPointer<MissingEpisodesPage> self(this);
    // The callable is copied into the frame, because a coroutine lambda reads its captures from
    // the callable itself, and the member is destroyed with the page.
    auto load = m_services.displayNames;
    QHash<QString, QString> names;
    try {
        names = co_await load();
    } catch (...) {
        // A failure is logged and the page goes on with the names it has.
        logLine(kLog, QStringLiteral("display names: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    m_names = std::move(names);
    // The rows take their titles when they are built, so new names need a rebuild to show.
    rebuild();
}

QCoro::Task<> MissingEpisodesPage::loadPoster(QPointer<MissingSeriesRow> row, QString name, qint64 id)
{
    QPointer<MissingEpisodesPage> self(this);
    // Copied for the same reason as in loadNames(): it must outlast the page while the fetch
    // waits.
    auto fetch = m_services.poster;
    QPixmap poster;
    try {
        poster = co_await fetch(name, id);
    } catch (...) {
        // A missing poster is cosmetic, so the failure passes without a log line and the
        // placeholder stays.
        co_return;
    }
    if (!self)
        co_return;
    // Stored by series name, so the next rebuild sets the poster without a fetch. Empty answers
    // are not stored, and a later rebuild asks for them again.
    if (!poster.isNull())
        m_posters.insert(name, poster);
    // The page can outlive the row, as a rebuild in the meantime replaces all rows; the row is
    // therefore tested apart from the page.
    if (row)
        row->setPoster(poster);
}

void MissingEpisodesPage::buildHeader(QVBoxLayout* column)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pelMissingHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_title = new QLabel(QStringLiteral("Missing Episodes"), header);
    QFont tf = m_title->font();
    tf.setPointSizeF(16);
    tf.setBold(true);
    m_title->setFont(tf);
    row->addWidget(m_title);
    row->addStretch(1);
    m_lastScan = new QLabel(header);
    row->addWidget(m_lastScan);
    auto* label = new QLabel(QStringLiteral("Include upcoming"), header);
    label->setObjectName(QStringLiteral("pelIncludeUpcomingLabel"));
    row->addWidget(label);
    m_upcoming = new ToggleSwitch(QString(), header);
    m_upcoming->setCheckable(true);
    m_upcoming->setChecked(true);
    m_upcoming->setAccessibleName(QStringLiteral("Include upcoming"));
    // Connected after setChecked(true). The slot calls rebuild(), which needs m_scroll, and the
    // constructor creates that after this header.
    connect(m_upcoming, &QAbstractButton::toggled, this, [this](bool on) {
        m_includeUpcoming = on;
        rebuild();
    });
    row->addWidget(m_upcoming);
    m_scanButton = new KitButton(QStringLiteral("Scan"), KitButton::Kind::Standard, header);
    connect(m_scanButton, &QPushButton::clicked, this, &MissingEpisodesPage::startScan);
    // A child of the button but not in a layout; updateHeader() sizes and places it by hand.
    m_scanRing = new ProgressRing(14, 2.0, m_scanButton);
    m_scanRing->hide();
    row->addWidget(m_scanButton);
    column->addWidget(header);
    updateHeader();
}

// Brings fonts, colours, the scan time and the scan button in line with the current state. Sizes
// are set from their base values each time and not multiplied onto the last ones, so it can run as
// often as needed.
void MissingEpisodesPage::updateHeader()
{
    const UiScale s = uiScaleOf(this);
    QFont tf = m_title->font();
    tf.setPointSizeF(s.fontSize(16));
    m_title->setFont(tf);
    const QColor secondary = themeColor(pal().secondaryTextColor());
    {
        QLabel* label = m_lastScan;
        QFont f = label->font();
        f.setPointSizeF(s.fontSize(10));
        label->setFont(f);
    }
    // This label has no field of its own and is found by the object name set in buildHeader(); the
    // two names must match.
    if (auto* upcoming = findChild<QLabel*>(QStringLiteral("pelIncludeUpcomingLabel"))) {
        QFont f = upcoming->font();
        f.setPointSizeF(s.fontSize(10));
        upcoming->setFont(f);
    }
    QPalette p = m_lastScan->palette();
    p.setColor(QPalette::WindowText, secondary);
    m_lastScan->setPalette(p);
    if (m_services.last && m_services.last->storedAt) {
        m_lastScan->setText(QStringLiteral("Last scan: ") + relativeTimeText(*m_services.last->storedAt, now()));
        m_lastScan->show();
    } else {
        m_lastScan->clear();
        m_lastScan->hide();
    }
    const int icon = qRound(s.iconSize(14));
    m_scanButton->setEnabled(!m_scanning);
    m_scanButton->setIconSize(QSize(icon, icon));
    if (m_scanning) {
        // The ring takes the icon's place; a blank icon keeps the button's width.
        QPixmap blank(icon, icon);
        blank.fill(Qt::transparent);
        m_scanButton->setIcon(QIcon(blank));
        m_scanRing->setFixedSize(icon, icon);
        m_scanRing->show();
        m_scanRing->raise();
        // Put off to the next turn of the event loop, when the button has had a chance to take its
        // new size. The ring as context cancels the call if it is destroyed first.
        QTimer::singleShot(0, m_scanRing, [this, icon] {
            const QString text = m_scanButton->text();
            const int textWidth = m_scanButton->fontMetrics().horizontalAdvance(text);
            // Centres icon, a gap of 4 and text as one group: a button 100 wide with text of 30
            // and an icon of 14 gives 26. A tight button falls back to 2.
            const int left = (m_scanButton->width() - textWidth - icon - 4) / 2;
            m_scanRing->move(std::max(2, left), (m_scanButton->height() - icon) / 2);
        });
    } else {
        m_scanRing->hide();
        m_scanButton->setIcon(kitIcon(QStringLiteral("refresh"), themeColor(pal().primaryTextColor()), icon));
    }
}

void MissingEpisodesPage::startScan()
{
    // One scan at a time per page. The flag is set before the redraw below, which disables the
    // button and shows the ring.
    if (m_scanning || !m_services.scan)
        return;
    m_scanning = true;
    updateHeader();
    rebuild();
    QPointer<MissingEpisodesPage> self(this);
    runScan(m_services, self, [self](std::optional<MissingEpisodeScanResult> result) {
        if (!self)
            return;
        // Without a result the scan has failed: the former list stays and just the scanning state
        // ends.
        if (result) {
            self->m_result = std::move(result);
            // Taking over the stored time as well marks this result as known, so the next tick
            // does not load it a second time.
            if (self->m_services.last)
                self->m_resultStoredAt = self->m_services.last->storedAt;
        }
        self->m_scanning = false;
        self->updateHeader();
        self->rebuild();
    });
}

// At most one series is open: a click on the open one closes it, a click on another moves the
// unfolded list there.
void MissingEpisodesPage::toggleSeries(const QString& name)
{
    if (m_expanded == name)
        m_expanded.reset();
    else
        m_expanded = name;
    rebuild();
}

void MissingEpisodesPage::toggleSeason(int row)
{
    if (!m_lines)
        return;
    const QString key = m_lines->seasonKey(row);
    if (key.isEmpty())
        return;
    // remove() returns false when the key was not in the set, which means the season was open and
    // is now to be folded.
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    // The model reads m_collapsed through its pointer, so the set has to be changed before this.
    // The list widget stays, and just its height has to follow the new number of lines.
    m_lines->relayout();
    fitEpisodeList();
}

void MissingEpisodesPage::copyEpisode(int row)
{
    if (!m_lines)
        return;
    const std::optional<MissingEpisode> entry = m_lines->entryAt(row);
    if (!entry)
        return;
    // The model works with the library's series name, while the clipboard gets the display name,
    // looked up with the entry's own id.
    copyToClipboardWithNotice(this, copiedEpisodeText(displayName(m_linesSeries, entry->seriesId), *entry),
                              QStringLiteral("episode"));
}

void MissingEpisodesPage::refreshSeries(const QString& name, qint64 seriesId)
{
    if (!m_services.refreshSeries)
        return;
    // Marked before the rebuild, so the row comes back with a ring in place of its refresh button.
    m_refreshing = name;
    rebuild();
    QPointer<MissingEpisodesPage> self(this);
    auto refresh = m_services.refreshSeries;
    // The lambda captures nothing and takes everything as parameters. Its closure is gone at the
    // end of this statement, whereas parameters live in the coroutine frame across the wait.
    [](QPointer<MissingEpisodesPage> self, decltype(refresh) refresh, QString name, qint64 id) -> QCoro::Task<> {
        std::optional<QList<MissingEpisode>> fresh;
        try {
            fresh = co_await refresh(id);
        } catch (...) {
            logLine(kLog, QStringLiteral("refresh of ") + QString::number(id) + QStringLiteral(" failed: ") +
                              errorText(std::current_exception()));
        }
        // A refresh that ends after the page went is dropped.
        if (!self)
            co_return;
        // The fresh episodes are merged into the result the page holds now, which may be newer
        // than the one at the start of the refresh. After a failure the list stays as it was.
        if (fresh && self->m_result) {
            self->m_result = withRefreshedSeries(*self->m_result, name, id, *fresh);
            // The shared record gets the merged result too, but its time is left alone, so "Last
            // scan" still tells when the last full scan ended.
            if (self->m_services.last)
                db::releaseOffInterfaceThread(std::exchange(self->m_services.last->result, self->m_result));
        }
        // Cleared after success and failure alike; otherwise the ring would stay in the row.
        self->m_refreshing.reset();
        self->rebuild();
    }(self, refresh, name, seriesId);
}

QWidget* MissingEpisodesPage::buildFooter()
{
    const UiScale s = uiScaleOf(this);
    const QColor muted = themeColor(pal().mutedTextColor());
    const QColor link = themeColor(pal().accentColor());
    // Made without a parent; the layout that the caller adds it to gives it one.
    auto* footer = textLabel(QString(), muted, s.fontSize(9));
    footer->setObjectName(QStringLiteral("pelMissingFooter"));
    footer->setTextFormat(Qt::RichText);
    footer->setText(QStringLiteral("Metadata provided by <a href=\"%1\" style=\"color:%2\">TheTVDB</a>. Please "
                                   "consider adding missing information.")
                        .arg(kTvdbHome.toString(), link.name()));
    footer->setWordWrap(true);
    footer->setAlignment(Qt::AlignCenter);
    // The label reports the click instead of opening the address itself, which lets the services
    // replace the way links are opened.
    connect(footer, &QLabel::linkActivated, this, [this](const QString& url) {
        if (m_services.openUrl)
            m_services.openUrl(QUrl(url));
        else
            QDesktopServices::openUrl(QUrl(url));
    });
    return footer;
}

QWidget* MissingEpisodesPage::buildUnchecked(const QList<MissingEpisodesSummary>& unchecked, QWidget* parent)
{
    const UiScale s = uiScaleOf(this);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pelUncheckedRows"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(qRound(s.space(6)));
    // Being offline changes the explanation for a series without a cached episode list, see
    // uncheckedReasonText().
    const bool offline = m_result && m_result->offline;
    for (const MissingEpisodesSummary& summary : unchecked) {
        auto* row = new QFrame(box);
        row->setObjectName(QStringLiteral("pelUncheckedRow"));
        row->setAutoFillBackground(true);
        QPalette p = row->palette();
        p.setColor(QPalette::Window, themeColor(pal().cardBackgroundColor()));
        row->setPalette(p);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(qRound(s.space(10)), qRound(s.space(8)), qRound(s.space(10)), qRound(s.space(8)));
        h->setSpacing(qRound(s.space(10)));
        h->addWidget(iconLabel(QStringLiteral("warning"), amber(), qRound(s.iconSize(16)), row), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(qRound(s.space(2)));
        auto* line =
            textLabel(uncheckedLineText(displayName(summary.name, summary.seriesId), summary.localEpisodeCount),
                      themeColor(pal().primaryTextColor()), s.fontSize(10), row);
        line->setObjectName(QStringLiteral("pelUncheckedLine"));
        auto* reason = textLabel(uncheckedReasonText(summary, offline), themeColor(pal().secondaryTextColor()),
                                 s.fontSize(9), row);
        reason->setObjectName(QStringLiteral("pelUncheckedReason"));
        reason->setWordWrap(true);
        // This reason asks the user to copy its details, so its text can be selected; the other
        // reasons stay plain labels.
        if (summary.status == SeriesCompareStatus::lookupFailed && summary.errorKind == NetworkFailureKind::unexpected)
            reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texts->addWidget(line);
        texts->addWidget(reason);
        h->addLayout(texts, 1);
        col->addWidget(row);
    }
    return box;
}

QWidget* MissingEpisodesPage::buildEpisodeList(const QString& name, const QList<MissingEpisode>& entries)
{
    const UiScale s = uiScaleOf(this);
    // The model's parent is the page and not the list, so it does not go with the old body;
    // rebuild() deletes it separately.
    m_lines = new MissingEpisodeLinesModel(this);
    m_linesSeries = name;
    // The fold set belongs to the page and survives rebuilds, so seasons stay folded while the
    // model is made anew.
    m_lines->setEntries(name, entries, &m_collapsed);
    m_episodeList = new QListView;
    m_episodeList->setObjectName(QStringLiteral("pelMissingEpisodeLines"));
    m_episodeList->setModel(m_lines);
    m_episodeList->setUniformItemSizes(true);
    m_episodeList->setMouseTracking(true);
    m_episodeList->setSelectionMode(QAbstractItemView::NoSelection);
    m_episodeList->setFrameShape(QFrame::NoFrame);
    m_episodeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_episodeList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QFont f = m_episodeList->font();
    f.setPointSizeF(s.fontSize(9.5));
    m_episodeList->setFont(f);
    auto* delegate = new MissingEpisodeLineDelegate(m_episodeList);
    delegate->setLineHeight(qRound(s.dimension(26)));
    m_episodeList->setItemDelegate(delegate);
    // The scaled sizes travel with the widget, so fitEpisodeList() can use them later without
    // knowing the scale. The line height must equal the delegate's.
    m_episodeList->setProperty("pelLineHeight", qRound(s.dimension(26)));
    m_episodeList->setProperty("pelMaxHeight", qRound(s.dimension(360)));
    connect(delegate, &MissingEpisodeLineDelegate::seasonToggled, this, &MissingEpisodesPage::toggleSeason);
    connect(delegate, &MissingEpisodeLineDelegate::copyRequested, this, &MissingEpisodesPage::copyEpisode);
    fitEpisodeList();
    return m_episodeList;
}

// The list is as high as its lines up to a limit and scrolls beyond it. With lines of 26 and a
// limit of 360, 10 lines give 262 and 20 lines give 362, each with 2 spare pixels.
void MissingEpisodesPage::fitEpisodeList()
{
    if (!m_episodeList || !m_lines)
        return;
    const int line = m_episodeList->property("pelLineHeight").toInt();
    const int cap = m_episodeList->property("pelMaxHeight").toInt();
    m_episodeList->setFixedHeight(std::min(cap, line * m_lines->rowCount()) + 2);
}

QWidget* MissingEpisodesPage::buildList(const QMap<QString, QList<MissingEpisode>>& shown,
                                        const QList<MissingEpisodesSummary>& unchecked)
{
    const UiScale s = uiScaleOf(this);
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(qRound(s.space(8)));
    if (!unchecked.isEmpty()) {
        auto* expander = new QPushButton(box);
        expander->setObjectName(QStringLiteral("pelUncheckedExpander"));
        expander->setFlat(true);
        expander->setCursor(Qt::PointingHandCursor);
        expander->setText(QString::number(unchecked.size()) + QStringLiteral(" series could not be checked"));
        expander->setIcon(kitIcon(m_uncheckedOpen ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                  themeColor(pal().secondaryTextColor()), qRound(s.iconSize(14))));
        expander->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 4px 0; }"));
        QFont ef = expander->font();
        ef.setPointSizeF(s.fontSize(10));
        expander->setFont(ef);
        col->addWidget(expander);
        QWidget* rows = buildUnchecked(unchecked, box);
        // The rows are built even when closed and are then just hidden.
        rows->setVisible(m_uncheckedOpen);
        col->addWidget(rows);
        connect(expander, &QPushButton::clicked, this, [this] {
            // The open state is kept in the page, because the expander itself is replaced by the
            // rebuild that follows.
            m_uncheckedOpen = !m_uncheckedOpen;
            rebuild();
        });
    }
    struct Item {
        QString name;
        QList<MissingEpisode> entries;
    };
    QList<Item> items;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        items.append(Item{it.key(), it.value()});
    // The map delivers the series by name and the stable sort keeps that order among equals: A
    // with 2, B with 5 and C with 2 become B, A, C. Upcoming episodes count when they are shown.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.entries.size() > b.entries.size(); });
    for (const Item& item : items) {
        const auto [missing, upcoming] = countOf(item.entries);
        // front() needs a non-empty list; rebuild() leaves out series with nothing to show, so
        // each item here has an entry.
        const qint64 id = item.entries.front().seriesId;
        const bool expanded = m_expanded == item.name;
        auto* row = new MissingSeriesRow(displayName(item.name, id), missing, upcoming, expanded,
                                         m_refreshing == item.name, s, box);
        row->setProperty("pelSeriesName", item.name);
        // The click handlers outlive this loop and its items, so they capture their own copy of
        // the name.
        const QString name = item.name;
        connect(row, &MissingSeriesRow::clicked, this, [this, name] { toggleSeries(name); });
        connect(row, &MissingSeriesRow::refreshClicked, this, [this, name, id] { refreshSeries(name, id); });
        // Posters fetched earlier are set at once, so a rebuild does not make them flicker back to
        // the placeholder.
        if (m_posters.contains(name))
            row->setPoster(m_posters.value(name));
        else if (m_services.poster)
            loadPoster(QPointer<MissingSeriesRow>(row), name, id);
        m_seriesRows.append(row);
        col->addWidget(row);
        if (expanded)
            col->addWidget(buildEpisodeList(item.name, item.entries));
    }
    col->addStretch(1);
    return box;
}

void MissingEpisodesPage::rebuild()
{
    const UiScale s = uiScaleOf(this);
    // Replacing the body would lose the reading position, so it is noted here and set again at the
    // end.
    const int scrollValue = m_scroll->verticalScrollBar()->value();
    // The row and list pointers lead into the body about to be replaced, so they are dropped
    // before the new one is built.
    m_seriesRows.clear();
    m_episodeList = nullptr;
    if (m_lines) {
        // Deleted later and not at once, since the old list still uses the model until it is
        // replaced.
        m_lines->deleteLater();
        m_lines = nullptr;
    }
    updateHeader();

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("pelMissingBody"));
    auto* col = new QVBoxLayout(body);
    const int pad = qRound(s.space(16));
    col->setContentsMargins(pad, pad, pad, pad);
    col->setSpacing(qRound(s.space(10)));
    const QColor primary = themeColor(pal().primaryTextColor());
    const QColor secondary = themeColor(pal().secondaryTextColor());

    // Places an icon and lines in the middle, the first line in the stronger colour. It adds the
    // stretch above just once; the caller adds the one below, after anything else that belongs in
    // between.
    auto centred = [&](QWidget* icon, const QStringList& lines) {
        col->addStretch(1);
        if (icon)
            col->addWidget(icon, 0, Qt::AlignHCenter);
        for (const QString& text : lines) {
            auto* label = textLabel(text, text == lines.front() ? primary : secondary, s.fontSize(11), body);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            col->addWidget(label);
        }
    };

    // The full-page ring is for a first scan. When an older result exists, it stays visible during
    // a new scan and the header's ring shows the progress.
    if (!m_result && m_scanning) {
        m_body = Body::Scanning;
        col->addStretch(1);
        col->addWidget(new ProgressRing(body), 0, Qt::AlignHCenter);
        auto* label =
            textLabel(QStringLiteral("Scanning library against TVDB data\u2026"), secondary, s.fontSize(11), body);
        label->setAlignment(Qt::AlignCenter);
        col->addWidget(label);
        col->addStretch(1);
    } else if (!m_result) {
        m_body = Body::Invitation;
        centred(iconLabel(QStringLiteral("search"), secondary, qRound(s.iconSize(32)), body),
                {QStringLiteral("Missing episodes fill in automatically in the background."),
                 QStringLiteral("Press Scan to check right now.")});
        col->addStretch(1);
        col->addWidget(buildFooter());
    } else {
        const MissingEpisodeScanResult& result = *m_result;
        QMap<QString, QList<MissingEpisode>> shown;
        for (auto it = result.missingBySeries.cbegin(); it != result.missingBySeries.cend(); ++it) {
            // Filtered here and not in the stored result, so the switch can bring the upcoming
            // episodes back without a scan. A series left with nothing is not listed.
            const QList<MissingEpisode> kept = shownEntries(it.value(), m_includeUpcoming);
            if (!kept.isEmpty())
                shown.insert(it.key(), kept);
        }
        QList<MissingEpisodesSummary> unchecked;
        int allPresent = 0;
        for (const MissingEpisodesSummary& summary : result.summaries) {
            if (isUnchecked(summary))
                unchecked.append(summary);
            allPresent += summary.status == SeriesCompareStatus::allPresent ? 1 : 0;
        }
        if (result.offline) {
            auto* notice = textLabel(QStringLiteral("Online mode is off \u2014 comparisons use locally cached episode "
                                                    "lists only. Enable online mode in Settings to fetch missing "
                                                    "episode lists."),
                                     themeColor(pal().infoInkColor()), s.fontSize(10), body);
            notice->setObjectName(QStringLiteral("pelOfflineNotice"));
            notice->setWordWrap(true);
            notice->setAutoFillBackground(true);
            QPalette p = notice->palette();
            p.setColor(QPalette::Window, themeColor(pal().infoTintColor()));
            notice->setPalette(p);
            notice->setMargin(qRound(s.space(8)));
            col->addWidget(notice);
        }
        if (shown.isEmpty()) {
            m_body = Body::AllChecked;
            // Tells "nothing is missing" from "nothing was compared". The unfiltered map is used,
            // so a series with just hidden upcoming episodes still counts as compared.
            const bool nothingCompared = allPresent == 0 && result.missingBySeries.isEmpty();
            const int size = qRound(s.iconSize(40));
            QWidget* icon = nothingCompared
                                ? iconLabel(QStringLiteral("warning"), amber(), size, body)
                                : iconLabel(QStringLiteral("check"), themeColor(pal().successTextColor()), size, body);
            icon->setObjectName(nothingCompared ? QStringLiteral("pelWarningIcon") : QStringLiteral("pelCheckIcon"));
            // With 12 complete series and 3 whose entries are all hidden upcoming ones, the text
            // says that 15 series were checked.
            const QString line = nothingCompared ? QStringLiteral("No series could be compared yet.")
                                                 : QStringLiteral("Checked ") +
                                                       QString::number(allPresent + result.missingBySeries.size()) +
                                                       QStringLiteral(" series \u2014 all episodes accounted for.");
            centred(icon, {line});
            // There is no list to compete with here, so the unchecked series stand open under a
            // plain count instead of behind the expander.
            if (!unchecked.isEmpty()) {
                auto* count =
                    textLabel(QString::number(unchecked.size()) + QStringLiteral(" series could not be checked:"),
                              secondary, s.fontSize(10), body);
                count->setObjectName(QStringLiteral("pelUncheckedCount"));
                col->addSpacing(qRound(s.space(8)));
                col->addWidget(count);
                col->addWidget(buildUnchecked(unchecked, body));
            }
            col->addStretch(1);
            col->addWidget(buildFooter());
        } else {
            m_body = Body::List;
            QWidget* list = buildList(shown, unchecked);
            list->setParent(body);
            col->addWidget(list, 1);
            col->addWidget(buildFooter());
        }
    }
    // Taken out first, because setWidget() would delete the old body at once. A rebuild is often
    // started by a click on a widget inside that body, which must live until its event handler has
    // returned.
    QWidget* old = m_scroll->takeWidget();
    m_bodyWidget = body;
    m_scroll->setWidget(body);
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrollValue);
}

}  // namespace pel
