// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/MaintenancePage.h"

#include "core/theme/UiScale.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "jobs/ui/LibraryDiffPanel.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace pel::jobs {

namespace {

// Draws the list of scheduled jobs, turns clicks on a row's painted button into run requests, and
// wraps the list in a page with a summary line and an optional card. Size, painting, clicks and
// tooltips take their rectangles from the same layout helpers, so the clickable area follows what
// is drawn. A click makes the delegate emit runRequested, the page hands the id to its callback,
// and the factory's callback passes it to the scheduler while that still exists. Model resets and
// data changes come back through refreshSummary, which also picks between the list and the empty
// text.
constexpr int kWrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// Measuring and painting must use the same set of fonts; a size changed in only one of them would
// make text overflow or underfill its box.
struct RowFonts {
    QFont title, text, small;
};

RowFonts rowFonts(const QFont& base, const UiScale& s)
{
    RowFonts f{base, base, base};
    f.title.setPointSizeF(s.fontSize(10.5));
    f.title.setWeight(QFont::DemiBold);
    f.text.setPointSizeF(s.fontSize(9.5));
    f.small.setPointSizeF(s.fontSize(8.5));
    return f;
}

// Boxes are in the coordinates of the rectangle given to layoutRow. A text that is empty leaves
// its box as a null QRect, and paint relies on that for the error line.
struct RowLayout {
    QRect icon, title, description, status, error, next, button;
    int height = 0;
};

// A job that never ran shares the success icon, so only the colour chosen in paint can set the two
// apart. With no default label, compilers that check switches can point out a newly added state.
QString iconName(JobRowState state)
{
    switch (state) {
        case JobRowState::running: return QStringLiteral("refresh");
        case JobRowState::failed: return QStringLiteral("error");
        case JobRowState::succeeded:
        case JobRowState::neverRun: break;
    }
    return QStringLiteral("success");
}

// The 4000 is only room to wrap in, not a row limit. Zero for empty text is the signal on which
// layoutRow drops both the box and the gap after it.
int wrappedHeight(const QFont& font, int width, const QString& text)
{
    return text.isEmpty() ? 0 : QFontMetrics(font).boundingRect(QRect(0, 0, width, 4000), kWrap, text).height();
}

// Works from the right: the button first, then the next-run column, and the texts get what
// remains. With unscaled sizes, a row 800 wide at x 0 and a button 100 wide, the button starts at
// 799 - 12 - 100 = 687, the next-run column at 687 - 12 - 160 = 515, and the texts span 515 - 12 -
// 42 = 461 from x 42.
RowLayout layoutRow(const QModelIndex& index, const QRect& r, const QFont& base, const UiScale& s)
{
    const RowFonts f = rowFonts(base, s);
    RowLayout l;
    const int pad = int(s.space(12)), gap = int(s.space(4)), icon = int(s.iconSize(18));
    l.button =
        ScheduledJobsDelegate::runButtonRect(r, index.data(ScheduledJobsModel::RunLabelRole).toString(), f.text, s);
    // A fifth of the row, kept within limits: unscaled, a row of 500 gets 110 instead of 100, and
    // one of 1200 gets 200 instead of 240.
    const int nextWidth = std::clamp(r.width() / 5, int(s.dimension(110)), int(s.dimension(200)));
    const int nextLeft = l.button.left() - pad - nextWidth;
    const int left = r.left() + pad + icon + pad;
    // The floor keeps the wrapping width positive when a narrow row leaves nothing between the
    // icon and the next-run column.
    const int width = std::max(60, nextLeft - pad - left);
    int y = r.top() + pad;
    l.icon = QRect(r.left() + pad, y + 1, icon, icon);
    // Stacks a text under the previous one and moves y only when there is something to show, so a
    // job without an error leaves no blank line. The order of the calls below is the order on
    // screen.
    const auto place = [&](QRect& box, const QFont& font, const QString& text) {
        const int h = wrappedHeight(font, width, text);
        if (h == 0)
            return;
        box = QRect(left, y, width, h);
        y += h + gap;
    };
    place(l.title, f.title, index.data().toString());
    place(l.description, f.text, index.data(ScheduledJobsModel::DescriptionRole).toString());
    place(l.status, f.text, index.data(ScheduledJobsModel::StatusTextRole).toString());
    place(l.error, f.small, index.data(ScheduledJobsModel::ErrorRole).toString());
    const int nextHeight = wrappedHeight(f.text, nextWidth, index.data(ScheduledJobsModel::NextRunRole).toString());
    l.next = QRect(nextLeft, r.top() + pad, nextWidth, nextHeight);
    // The last placed text left a gap behind it, which is taken off here. QRect::bottom() is the
    // last pixel inside, hence the + 1: a button 30 high at y 12 has bottom() 41 and ends at 42,
    // giving a row of at least 54 with 12 of padding.
    const int bottom = std::max({y - gap, l.next.bottom() + 1, l.button.bottom() + 1, l.icon.bottom() + 1});
    l.height = bottom - r.top() + pad;
    return l;
}

}  // namespace

// Uses only the top and right edges of the row, so it also works for the zero-height rectangle
// that sizeHint passes on. Callers must pass the text font of rowFonts, as layoutRow does, or the
// clickable area would drift from the painted one.
QRect ScheduledJobsDelegate::runButtonRect(const QRect& r, const QString& label, const QFont& font, const UiScale& s)
{
    const QFontMetrics fm(font);
    // Wide enough for the longest label, so the row does not shift when it changes.
    const int width = std::max({fm.horizontalAdvance(label), fm.horizontalAdvance(QStringLiteral("Running…")),
                                fm.horizontalAdvance(QStringLiteral("Run again"))}) +
                      int(s.space(24));
    const int height = int(s.dimension(30));
    const int pad = int(s.space(12));
    return QRect(r.right() - pad - width, r.top() + pad, width, height);
}

// Texts wrap, so the height depends on the width: the option's own if set, else the widget's, else
// 600. The rectangle can have no height because layoutRow reads only its left, right, top and
// width.
QSize ScheduledJobsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : (option.widget ? option.widget->width() : 600);
    return {width, layoutRow(index, QRect(0, 0, width, 0), option.font, uiScaleOf(option.widget)).height};
}

void ScheduledJobsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const UiScale s = uiScaleOf(option.widget);
    const RowFonts f = rowFonts(option.font, s);
    const RowLayout l = layoutRow(index, option.rect, option.font, s);
    const AppPalette& palette = KitTheme::current().palette();
    const bool dark = palette.isDark();
    const QColor primary = toQColor(palette.primaryTextColor()), muted = toQColor(palette.mutedTextColor());
    const auto state = JobRowState(index.data(ScheduledJobsModel::RowStateRole).toInt());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(toQColor(palette.borderColor()));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // Asking for the pixmap at the device's pixel ratio keeps the icon sharp on high-density
    // screens.
    p->drawPixmap(l.icon, kitIconPixmap(iconName(state), jobRowIconColor(state, dark).value_or(muted), l.icon.width(),
                                        p->device()->devicePixelRatioF()));
    p->setFont(f.title);
    p->setPen(primary);
    p->drawText(l.title, kWrap, index.data().toString());
    p->setFont(f.text);
    p->setPen(muted);
    p->drawText(l.description, kWrap, index.data(ScheduledJobsModel::DescriptionRole).toString());
    p->setPen(jobRowStatusColor(state, dark).value_or(state == JobRowState::neverRun ? muted : primary));
    p->drawText(l.status, kWrap, index.data(ScheduledJobsModel::StatusTextRole).toString());
    if (!l.error.isEmpty()) {
        p->setFont(f.small);
        // There is no fallback here, so jobRowIconColor must keep returning a colour for the
        // failed state in both light and dark palettes.
        p->setPen(*jobRowIconColor(JobRowState::failed, dark));
        p->drawText(l.error, kWrap, index.data(ScheduledJobsModel::ErrorRole).toString());
    }
    p->setFont(f.text);
    p->setPen(muted);
    p->drawText(l.next, kWrap, index.data(ScheduledJobsModel::NextRunRole).toString());
    const bool running = index.data(ScheduledJobsModel::RunningRole).toBool();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // State_MouseOver holds for the whole row, so the cursor is tested against the button as well.
    // It is mapped to the viewport because item rectangles are in viewport coordinates.
    const bool hover = option.state.testFlag(QStyle::State_MouseOver) && view &&
                       l.button.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
    const qreal radius = s.radius(6);
    p->setPen(toQColor(palette.borderColor()));
    // A running job gets no hover fill, matching editorEvent, which ignores a click on it.
    p->setBrush(toQColor(hover && !running ? palette.hoverFillColor() : palette.controlFillColor()));
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it crisp
    // under antialiasing and inside the button's rectangle.
    p->drawRoundedRect(QRectF(l.button).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p->setPen(running ? muted : primary);
    p->drawText(l.button, Qt::AlignCenter, index.data(ScheduledJobsModel::RunLabelRole).toString());
    p->restore();
}

// The button is only painted, so its click is recognised here from the release position. Returning
// false leaves other events to the view.
bool ScheduledJobsDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect button = runButtonRect(option.rect, index.data(ScheduledJobsModel::RunLabelRole).toString(),
                                       rowFonts(option.font, uiScaleOf(option.widget)).text, uiScaleOf(option.widget));
    if (mouse->button() != Qt::LeftButton || !button.contains(mouse->position().toPoint()))
        return false;
    // A click on a running job is still consumed below, but it sends no second request.
    if (!index.data(ScheduledJobsModel::RunningRole).toBool())
        emit runRequested(index.data(ScheduledJobsModel::IdRole).toString());
    return true;
}

// Only the button has a tooltip. Returning true elsewhere, after hiding an open tip, keeps the
// base class from showing the same ToolTipRole text over the whole row.
bool ScheduledJobsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    const QRect button = runButtonRect(option.rect, index.data(ScheduledJobsModel::RunLabelRole).toString(),
                                       rowFonts(option.font, uiScaleOf(option.widget)).text, uiScaleOf(option.widget));
    if (event->type() == QEvent::ToolTip && button.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
        return true;
    }
    QToolTip::hideText();
    return true;
}

// The view does not take ownership of its model or delegate, so both are children of the page. The
// notifier stays the caller's.
MaintenancePage::MaintenancePage(ScheduledJobsNotifier& notifier, std::function<void(const QString&)> runNow,
                                 QWidget* parent)
    : QWidget(parent),
      m_model(new ScheduledJobsModel(notifier, {}, this)),
      m_delegate(new ScheduledJobsDelegate(this)),
      m_title(new QLabel(QStringLiteral("Maintenance"), this)),
      m_summary(new QLabel(this)),
      m_intro(new QLabel(QStringLiteral("The jobs PEL runs on its own: what each is for, what it last did and when, "
                                        "and when it runs next. Run now starts one straight away, and the Processing "
                                        "panel shows it while it runs. A job whose last run failed is listed first, "
                                        "with what went wrong."),
                         this)),
      m_empty(new QLabel(QStringLiteral("No scheduled jobs are registered on this build."), this)),
      m_list(new QListView(this)),
      m_body(new QStackedLayout)
{
    setObjectName(QStringLiteral("maintenancePage"));
    m_intro->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again on a resize, which they need because their wrapped heights depend on
    // the width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_summary);
    layout->addWidget(m_intro);
    auto* bodyHost = new QWidget(this);
    bodyHost->setLayout(m_body);
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    layout->addWidget(bodyHost, 1);
    connect(m_delegate, &ScheduledJobsDelegate::runRequested, this, [runNow = std::move(runNow)](const QString& id) {
        if (runNow)
            runNow(id);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &MaintenancePage::refreshSummary);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &MaintenancePage::refreshSummary);
    // The label colours are written into style sheets as fixed values, so a theme change has to
    // rebuild them.
    connect(&KitTheme::current(), &KitTheme::changed, this, &MaintenancePage::refreshSummary);
    watchUiScale(this, [this](const UiScale& s) { applyScale(s); });
    // The model may already hold jobs, and no signal would announce them to the connections made
    // above.
    refreshSummary();
}

void MaintenancePage::applyScale(const UiScale& s)
{
    QFont title = font();
    title.setPointSizeF(s.fontSize(16));
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    QFont text = font();
    text.setPointSizeF(s.fontSize(9.5));
    m_intro->setFont(text);
    m_empty->setFont(text);
    const int margin = int(s.space(20));
    layout()->setContentsMargins(margin, margin, margin, margin);
    layout()->setSpacing(int(s.space(8)));
    // A new scale changes the row heights without any model signal, so the view has to be told to
    // measure again.
    m_list->doItemsLayout();
    refreshSummary();
}

// Must run after the introduction has its scaled font, because the summary copies that font and
// changes only its weight. With no jobs the summary is hidden and the empty text replaces the
// list.
void MaintenancePage::refreshSummary()
{
    const ScheduledJobsState& state = m_model->state();
    const bool anyFailed = !failedJobs(state).isEmpty();
    const AppPalette& palette = KitTheme::current().palette();
    m_summary->setVisible(!state.isEmpty());
    m_summary->setText(maintenanceSummary(state));
    QFont font = m_intro->font();
    font.setWeight(anyFailed ? QFont::DemiBold : QFont::Normal);
    m_summary->setFont(font);
    const QColor colour =
        anyFailed ? *jobRowIconColor(JobRowState::failed, palette.isDark()) : toQColor(palette.mutedTextColor());
    m_summary->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    m_intro->setStyleSheet(QStringLiteral("color: %1;").arg(toQColor(palette.secondaryTextColor()).name()));
    m_body->setCurrentWidget(state.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
}

void MaintenancePage::setTopCard(QWidget* card)
{
    // Index 3 comes after the title, summary and introduction added in the constructor; adding a
    // widget before them shifts it. A second card would land above the first.
    static_cast<QVBoxLayout*>(layout())->insertWidget(3, card);
}

// The returned host owns the notifier and the page, so deleting it ends both. Without a scheduler
// the result is a plain label.
QWidget* makeMaintenancePage(BackgroundMaintenanceScheduler* scheduler,
                             std::function<QCoro::Task<db::LibraryDiff>()> diff, QWidget* parent)
{
    if (!scheduler) {
        auto* none = new QLabel(QStringLiteral("No scheduled jobs are registered on this build."), parent);
        none->setAlignment(Qt::AlignCenter);
        return none;
    }
    // Becomes null when the scheduler is destroyed, which turns a later click on a run button into
    // a no-op.
    QPointer<BackgroundMaintenanceScheduler> guarded(scheduler);
    auto* host = new QWidget(parent);
    auto* notifier = new ScheduledJobsNotifier(*scheduler, std::chrono::seconds(5), host);
    auto* page = new MaintenancePage(
        *notifier,
        [guarded](const QString& id) {
            if (guarded)
                guarded->runJobNow(id);
        },
        host);
    if (diff)
        page->setTopCard(new LibraryDiffPanel(std::move(diff), page));
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    return host;
}

// The notifier is a child of the context and the connection is bound to it too, so the updates end
// with it. If an argument is missing, nothing is set up and onCount is not called.
void followFailedJobCount(BackgroundMaintenanceScheduler* scheduler, QObject* context,
                          std::function<void(int count)> onCount)
{
    if (!scheduler || !context || !onCount)
        return;
    auto* notifier = new ScheduledJobsNotifier(*scheduler, std::chrono::seconds(5), context);
    const auto tell = [notifier, onCount] { onCount(int(failedJobs(notifier->state()).size())); };
    QObject::connect(notifier, &ScheduledJobsNotifier::changed, context, tell);
    // Reports the current count at once; otherwise the caller would hear nothing until the first
    // change.
    tell();
}

}  // namespace pel::jobs
