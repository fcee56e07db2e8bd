// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/ProcessingPanel.h"

#include "core/theme/UiScale.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/BackgroundJobGate.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace pel {

namespace {

// Draws the rows of the processing list, fits the panel's height to them, and opens the panel as a
// popup below another widget. The delegate works by row kind: a task row uses one layout helper
// for its height and its painting, while the other kinds measure their text or font directly. Two
// caches held by the delegate, one for cut texts and one for task heights, spare repeated
// measuring. The model's contentChanged signal leads to refreshFooter, which updates the pause
// button and the list height, and that button flips the gate's paused state.
struct Fonts {
    QFont title, small, heading;
};

Fonts fontsFor(const QFont& base, const UiScale& s)
{
    Fonts f{base, base, base};
    f.title.setPointSizeF(s.fontSize(10));
    f.title.setWeight(QFont::DemiBold);
    f.small.setPointSizeF(s.fontSize(8.5));
    f.heading.setPointSizeF(s.fontSize(8));
    f.heading.setWeight(QFont::DemiBold);
    // Capitalises only while drawing, so the model's heading text stays as written.
    f.heading.setCapitalization(QFont::AllUppercase);
    f.heading.setLetterSpacing(QFont::AbsoluteSpacing, s.space(0.8));
    return f;
}

// Where the pieces of one task row stand for a width; shared by the size and
// the painting so the two never disagree.
struct TaskLayout {
    // The bar and the step stay null rectangles when a row has none, and paint checks that instead
    // of asking the model again.
    QRect title, status, bar, step;
    int height = 0;
};

constexpr int kTitleFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// Fills lines greedily from the front. With room for 7 equal characters and 2 lines, "aaa bbb ccc
// ddd eee" is cut back word by word to "aaa bbb"; the rest, "ccc ddd eee", does not fit the last
// line and is elided to about "ccc dd…". Empty text gives an empty string.
QString elidedLines(const QString& text, const QFontMetrics& fm, int width, int maxLines)
{
    // Cut to whole lines and end the last with an ellipsis.
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < maxLines) {
        int take = int(rest.size());
        // Steps back to the previous space, or by one character when a single word is too wide. A
        // space at index 0 does not count, and the cut stops at one character, so each round
        // consumes text and the outer loop ends even at a tiny width.
        while (take > 1 && fm.horizontalAdvance(rest.left(take)) > width) {
            const int space = int(rest.left(take).lastIndexOf(QLatin1Char(' ')));
            take = space > 0 ? space : take - 1;
        }
        if (lines.size() == maxLines - 1 && take < rest.size()) {
            // Takes the whole remainder and not the part already cut, since elidedText adds the
            // ellipsis only when its text is too wide.
            lines << fm.elidedText(rest, Qt::ElideRight, width);
            rest.clear();
            break;
        }
        lines << rest.left(take);
        rest = rest.mid(take).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

// Cutting a text to its lines measures it word by word; the rows of a long
// list repeat their texts on every redraw, so each cut is kept.
QString elidedCached(QHash<QString, QString>& cache, const QString& text, const QFont& font, const QFontMetrics& fm,
                     int width, int maxLines)
{
    // The separator keeps neighbouring fields apart: without it, width 12 with 3 lines and width 1
    // with 23 lines would both end in "123". A new input that alters the cut must join the key.
    const QChar cut(0x1f);
    const QString key = text + cut + font.family() + cut + QString::number(font.pointSizeF()) + cut +
                        QString::number(int(font.weight())) + cut + QString::number(width) + cut +
                        QString::number(maxLines);
    if (const auto known = cache.constFind(key); known != cache.constEnd())
        return *known;
    // Each new width makes new keys, so resizing could grow the cache without end. Emptying it
    // costs only measuring the texts again.
    if (cache.size() >= 4096)
        cache.clear();
    const QString shown = elidedLines(text, fm, width, maxLines);
    cache.insert(key, shown);
    return shown;
}

// The title and the status share the first line. With unscaled sizes, a box 396 wide at x 0 leaves
// 380 inside the padding; a status text of 60 takes 68 with its spacing, the title gets 312, and
// the status starts at 8 + 312 = 320.
TaskLayout layoutTask(const QModelIndex& index, const QRect& box, const Fonts& f, const UiScale& s,
                      QHash<QString, QString>& elided)
{
    TaskLayout l;
    const int pad = int(s.space(8)), gap = int(s.space(3));
    const int left = box.left() + pad, width = box.width() - 2 * pad;
    const QString status = index.data(ProcessingPanelModel::StatusRole).toString();
    const QFontMetrics tm(f.title), sm(f.small);
    const int statusWidth = status.isEmpty() ? 0 : sm.horizontalAdvance(status) + int(s.space(8));
    const int titleWidth = std::max(40, width - statusWidth);
    // Cut before measuring, so that the height covers at most the two lines shown. Paint asks for
    // the same width and line count and so finds this entry in the cache.
    const QString title = elidedCached(elided, index.data().toString(), f.title, tm, titleWidth, 2);
    const QRect titleBox = tm.boundingRect(QRect(0, 0, titleWidth, 1000), kTitleFlags, title);
    int y = box.top() + pad;
    l.title = QRect(left, y, titleWidth, titleBox.height());
    // One title line high, which keeps the status level with the first line when the title wraps
    // to two.
    l.status = QRect(left + width - statusWidth, y, statusWidth, tm.height());
    y += titleBox.height() + gap;
    if (index.data(ProcessingPanelModel::StateRole).toInt() == int(ProcessingState::running)) {
        l.bar = QRect(left, y + gap, width, std::max(3, int(s.space(4))));
        // Covers the bar and the gap on both sides of it: with a gap of 3 and a bar of 4, y moves
        // on by 10.
        y += l.bar.height() + 2 * gap;
    }
    const QString step = index.data(ProcessingPanelModel::StepRole).toString();
    if (!step.isEmpty()) {
        const QString shown = elidedCached(elided, step, f.small, sm, width, 4);
        const QRect stepBox = sm.boundingRect(QRect(0, 0, width, 1000), kTitleFlags, shown);
        l.step = QRect(left, y, width, stepBox.height());
        y += stepBox.height() + gap;
    }
    // Each part leaves a gap after it, so the last one is taken off. A title 16 high alone, with
    // padding 8 and gap 3, brings y to 27 and the height to 27 + 8 - 3 = 32, which is the title
    // plus padding on both sides.
    l.height = y - box.top() + pad - gap;
    return l;
}

QRect textBox(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 4000), kTitleFlags, text);
}

}  // namespace

QColor taskFailureColor(bool dark)
{
    return dark ? QColor(255, 176, 166) : QColor(150, 18, 18);
}

// No value means the state has no colour of its own, and the caller picks one; paint falls back to
// the muted text colour.
std::optional<QColor> taskStatusColor(ProcessingState state, bool dark, const QColor& primary)
{
    if (state == ProcessingState::failed)
        return taskFailureColor(dark);
    if (state == ProcessingState::running)
        return primary;
    return std::nullopt;
}

// Each case has to reserve the space that paint uses for the same kind, so change the two
// together. Texts wrap, so heights depend on the width, which is never taken below 120.
QSize ProcessingPanelDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const UiScale s = uiScaleOf(option.widget);
    const Fonts f = fontsFor(option.font, s);
    const int width =
        std::max(120, option.rect.width() > 0 ? option.rect.width() : (option.widget ? option.widget->width() : 400));
    const int pad = int(s.space(8));
    switch (PanelRowKind(index.data(ProcessingPanelModel::KindRole).toInt())) {
        case PanelRowKind::task: {
            const QChar cut(0x1f);
            // Belongs in the key because only a running task has a bar, which adds height. The
            // progress fraction stays out: it does not alter the height, so a progress update
            // still finds the cached value.
            const bool running = index.data(ProcessingPanelModel::StateRole).toInt() == int(ProcessingState::running);
            const QString key = index.data().toString() + cut +
                                index.data(ProcessingPanelModel::StatusRole).toString() + cut +
                                index.data(ProcessingPanelModel::StepRole).toString() + cut + (running ? u'r' : u'-') +
                                QString::number(width) + cut + option.font.family() + cut +
                                QString::number(f.title.pointSizeF()) + cut + QString::number(f.small.pointSizeF());
            if (const auto known = m_taskHeights.constFind(key); known != m_taskHeights.constEnd())
                return {width, *known};
            if (m_taskHeights.size() >= 4096)
                m_taskHeights.clear();
            const int height = layoutTask(index, QRect(0, 0, width, 0), f, s, m_elided).height;
            m_taskHeights.insert(key, height);
            return {width, height};
        }
        case PanelRowKind::heading: return {width, QFontMetrics(f.heading).height() + int(s.space(14))};
        case PanelRowKind::nothingRunning:
            return {width, textBox(index.data().toString(), option.font, width - 2 * pad).height() + 2 * pad};
        case PanelRowKind::note:
            return {width, textBox(index.data().toString(), f.small, width - 2 * pad).height() + int(s.space(4))};
        case PanelRowKind::closing:
            // Unscaled, paint puts 16 of these 20 above the closing text and leaves 4 below; a
            // note splits its 4 into 2 and 2.
            return {width, textBox(index.data().toString(), f.small, width - 2 * pad).height() + int(s.space(20))};
    }
    return {width, 0};
}

void ProcessingPanelDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const UiScale s = uiScaleOf(option.widget);
    const Fonts f = fontsFor(option.font, s);
    const AppPalette& palette = KitTheme::current().palette();
    const bool dark = palette.isDark();
    const QColor primary = toQColor(palette.primaryTextColor()), muted = toQColor(palette.mutedTextColor());
    const int pad = int(s.space(8));
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (PanelRowKind(index.data(ProcessingPanelModel::KindRole).toInt())) {
        case PanelRowKind::heading:
            p->setFont(f.heading);
            p->setPen(muted);
            // Bottom alignment puts most of the extra height from sizeHint above the heading,
            // which sets it off from the rows before it.
            p->drawText(r.adjusted(pad, 0, -pad, -int(s.space(3))), Qt::AlignLeft | Qt::AlignBottom,
                        index.data().toString());
            break;
        case PanelRowKind::nothingRunning:
            p->setFont(option.font);
            p->setPen(muted);
            p->drawText(r.adjusted(pad, pad, -pad, -pad), kTitleFlags, index.data().toString());
            break;
        case PanelRowKind::note:
        case PanelRowKind::closing: {
            p->setFont(f.small);
            p->setPen(muted);
            const int top = PanelRowKind(index.data(ProcessingPanelModel::KindRole).toInt()) == PanelRowKind::closing
                                ? int(s.space(16))
                                : int(s.space(2));
            p->drawText(r.adjusted(pad, top, -pad, 0), kTitleFlags, index.data().toString());
            break;
        }
        case PanelRowKind::task: {
            const TaskLayout l = layoutTask(index, r, f, s, m_elided);
            const auto state = ProcessingState(index.data(ProcessingPanelModel::StateRole).toInt());
            const QFontMetrics tm(f.title), sm(f.small);
            p->setFont(f.title);
            p->setPen(primary);
            p->drawText(l.title, kTitleFlags,
                        elidedCached(m_elided, index.data().toString(), f.title, tm, l.title.width(), 2));
            p->setFont(f.small);
            p->setPen(taskStatusColor(state, dark, primary).value_or(muted));
            p->drawText(l.status, Qt::AlignRight | Qt::AlignVCenter,
                        index.data(ProcessingPanelModel::StatusRole).toString());
            if (!l.bar.isEmpty()) {
                const qreal radius = l.bar.height() / 2.0;
                p->setPen(Qt::NoPen);
                p->setBrush(toQColor(palette.controlFillColor()));
                p->drawRoundedRect(l.bar, radius, radius);
                p->setBrush(toQColor(palette.accentColor()));
                // An invalid variant means the total is unknown, which is different from a valid
                // fraction of zero: that one shows an empty track.
                const QVariant fraction = index.data(ProcessingPanelModel::FractionRole);
                if (fraction.isValid()) {
                    QRect fill = l.bar;
                    // Expects a fraction from 0 to 1, as the width is not limited here. Truncation
                    // can give 0 at the very start, and then no fill is drawn.
                    fill.setWidth(int(l.bar.width() * fraction.toDouble()));
                    if (fill.width() > 0)
                        p->drawRoundedRect(fill, radius, radius);
                } else {
                    // No total: a still stripe marks work of unknown length.
                    QRect stripe = l.bar;
                    // The stripe is the middle third: a bar 380 wide gets a stripe of 126 that
                    // starts 126 from its left end.
                    stripe.setWidth(l.bar.width() / 3);
                    stripe.moveLeft(l.bar.left() + l.bar.width() / 3);
                    p->drawRoundedRect(stripe, radius, radius);
                }
            }
            if (!l.step.isEmpty()) {
                // The step has its own error flag, so its colour does not depend on the task's
                // state.
                const bool error = index.data(ProcessingPanelModel::StepIsErrorRole).toBool();
                p->setPen(error ? taskFailureColor(dark) : muted);
                p->drawText(l.step, kTitleFlags,
                            elidedCached(m_elided, index.data(ProcessingPanelModel::StepRole).toString(), f.small, sm,
                                         l.step.width(), 4));
            }
            break;
        }
    }
    p->restore();
}

// The gate pointer is copied before the model's initialiser moves the sources away. Members are
// initialised in the order the class declares them, so m_gate must stay declared ahead of m_model.
ProcessingPanel::ProcessingPanel(ProcessingPanelModel::Sources sources, QWidget* parent)
    : QFrame(parent),
      m_gate(sources.gate),
      m_model(new ProcessingPanelModel(std::move(sources), this)),
      m_title(new QLabel(QStringLiteral("Processing"), this)),
      m_list(new QListView(this)),
      m_pause(new KitButton(QStringLiteral("Pause background work"), KitButton::Kind::Standard, this))
{
    setObjectName(QStringLiteral("processingPanel"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_pause);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ProcessingPanelDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setAutoFillBackground(false);
    // Only the gate changes here; the button's label comes from the model's content in
    // refreshFooter. Without a gate a click does nothing.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (m_gate)
            m_gate->setPaused(!m_gate->paused());
    });
    connect(m_model, &ProcessingPanelModel::contentChanged, this, &ProcessingPanel::refreshFooter);
    watchUiScale(this, [this](const UiScale& s) { applyScale(s); });
    refreshFooter();
}

void ProcessingPanel::applyScale(const UiScale& s)
{
    QFont title = font();
    title.setPointSizeF(s.fontSize(12));
    title.setWeight(QFont::DemiBold);
    m_title->setFont(title);
    const int margin = int(s.space(12));
    layout()->setContentsMargins(margin, margin, margin, margin);
    setFixedWidth(int(s.dimension(420)));
    // The same 520 limits the list in refreshFooter and the placing in openProcessingFlyout, and
    // the 420 above recurs there too, so change them together.
    setMaximumHeight(int(s.dimension(520)));
    m_list->doItemsLayout();
}

void ProcessingPanel::refreshFooter()
{
    const ProcessingPanelContent& c = m_model->content();
    m_pause->setVisible(c.pauseButtonShown);
    m_pause->setText(c.pauseButtonLabel);
    // The list takes the height of its rows up to what the panel's cap leaves;
    // rows past the cap are not measured, so a long list costs no more than a full one.
    const UiScale s = uiScaleOf(this);
    // Everything in the panel except the list: the title, the button if shown, both margins and
    // the two spacings between three widgets. Unscaled, a title of 20, a button of 32 and a
    // spacing of 6 make 20 + 32 + 24 + 12 = 88, which leaves the list 432.
    const int chrome = m_title->sizeHint().height() + (c.pauseButtonShown ? m_pause->sizeHint().height() : 0) +
                       int(s.space(12)) * 2 + layout()->spacing() * 2;
    const int cap = int(s.dimension(520)) - chrome;
    int rows = 0;
    // With rows of 50 and a cap of 432, measuring stops after the ninth row, at 450, however many
    // follow. The height below is then held to 432.
    for (int i = 0; i < m_model->rowCount() && rows + 2 < cap; ++i)
        rows += m_list->sizeHintForRow(i);
    // The floor is applied last, so an empty list, or a cap smaller than the floor, still leaves a
    // visible strip.
    m_list->setFixedHeight(std::max(int(s.space(40)), std::min(rows + 2, cap)));
    // Only a panel that is its own window sizes itself; inside another widget, the size is left to
    // the parent's layout.
    if (isWindow())
        resize(width(), sizeHint().height());
}

// The anchor must not be null. The panel deletes itself when the popup closes, so a caller that
// keeps the returned pointer should hold it in a QPointer.
ProcessingPanel* openProcessingFlyout(QWidget* anchor, ProcessingPanelModel::Sources sources)
{
    auto* panel = new ProcessingPanel(std::move(sources), anchor);
    panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The popup is its own window: it takes the anchor's scale record, as a dialog does.
    const UiScale s = uiScaleOf(anchor);
    const int width = int(s.dimension(420)), height = int(s.dimension(520));
    panel->resize(width, std::min(height, panel->sizeHint().height()));
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + int(s.space(4))));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the panel on the anchor's screen: if the area ends at x 1919 and the panel is 420
        // wide, an anchor at 1700 gives 1499. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp requires, so on a very narrow screen the left edge
        // wins.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width)));
        // Reserves the full capped height and not the present one, so the panel can grow with its
        // rows without running off the bottom.
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height)));
    }
    panel->move(at);
    panel->show();
    return panel;
}

}  // namespace pel
