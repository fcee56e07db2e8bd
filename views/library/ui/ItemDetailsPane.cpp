// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/ItemDetailsPane.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/RowSelection.h"
#include "core/ui/UiScaleScope.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/library/DetailsTexts.h"
#include "views/library/ui/LibraryListControls.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pel::views {

// Builds the pane that shows one library file and refills it for each new one. The constructor
// lays out the lasting widgets once; setDetails stores an ItemDetails value and rewrites them from
// it. The back, close, Escape and copy handlers read that stored value when they fire, so they
// follow the latest item without being connected again. showDescription works from the stored text
// and the fold state, both after a refill and after a click on the fold button. Fact rows, track
// rows and the widgets made by the item's two factories are destroyed and built anew at each
// refill.
QString elidedLineText(const QString& text, const QFontMetrics& metrics, int width)
{
    // The clamp covers a caller whose box has no room left: a width of -6 is measured as 0.
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
}

namespace {
// One line that ends in an ellipsis when it does not fit; text() keeps the
// whole line.
class ElidedLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets a layout make the label narrower than its text. QLabel's own
    // minimum would keep a long title at full width and push the pane wider. The height stays
    // QLabel's.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting: the cut is made from the current width at each paint, so a
    // resize needs no new text and the stored text is never shortened.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect box = contentsRect();
        // Painting with foregroundRole() lets a WindowText colour set through setPalette, as the
        // constructor does for m_note, take effect here.
        style()->drawItemText(&p, box, int(Qt::AlignLeft | Qt::AlignVCenter), palette(), isEnabled(),
                              elidedLineText(text(), fontMetrics(), box.width()), foregroundRole());
    }
};

// Changes only the text colour and keeps the rest of the label's palette. The colour is read from
// the theme at the time of the call; the label holds it until its palette is set again.
void setMuted(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    label->setPalette(p);
}

QLabel* paneHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Builds an icon and a selectable text side by side. Both are QLabels, so the object name on the
// text is what lets trackTexts find the right one.
QWidget* trackRow(const QString& icon, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(kitIconPixmap(icon, toQColor(KitTheme::current().palette().secondaryTextColor()), 14,
                                   row->devicePixelRatioF()));
    line->addWidget(glyph);
    auto* label = new QLabel(text, row);
    label->setObjectName(QStringLiteral("details-track"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(label, 1);
    return row;
}

// Shown by showDescription when the description is absent or holds nothing but white space.
const QString kNoDescription = QStringLiteral(
    "No description yet. PEL fetches one in the background once this is matched; \"Fetch missing\" on the Movies or "
    "TV Shows page starts it now.");
}  // namespace

ItemDetailsPane::ItemDetailsPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("item-details"));
    const UiScale s = uiScaleOf(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 0);
    m_titleRow = new QHBoxLayout;
    m_back = new IconButton(QStringLiteral("chevron-left"), QString(), this);
    m_back->setObjectName(QStringLiteral("details-back"));
    // This close() is the pane's own method, which runs the item's back callback. The close button
    // and Escape take the same path.
    connect(m_back, &QToolButton::clicked, this, [this] { close(); });
    m_titleRow->addWidget(m_back, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    m_title = new ElidedLineLabel(this);
    m_title->setObjectName(QStringLiteral("details-title"));
    QFont f = m_title->font();
    f.setPointSizeF(15);
    f.setBold(true);
    m_title->setFont(f);
    titles->addWidget(m_title);
    m_note = new ElidedLineLabel(this);
    m_note->setObjectName(QStringLiteral("details-subtitle"));
    QPalette secondary = m_note->palette();
    secondary.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().secondaryTextColor()));
    m_note->setPalette(secondary);
    titles->addWidget(m_note);
    m_titleRow->addLayout(titles, 1);
    // The button starts in the title row; setDetails moves it to the end of the actions row while
    // an item has an action bar.
    m_close = new PanelCloseButton([this] { close(); }, this);
    m_titleRow->addWidget(m_close, 0, Qt::AlignTop);
    outer->addLayout(m_titleRow);
    m_actionsRow = new QHBoxLayout;
    m_actionsRow->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_actionsRow);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* content = new QVBoxLayout(body);
    auto* row = new QHBoxLayout;
    // Starts without a poster file; setDetails supplies the file, the fallback icon and the final
    // size.
    m_poster = new PosterTile(std::nullopt, {}, QStringLiteral("folder"), s.dimension(225), body);
    row->addWidget(m_poster, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("details-summary"));
    m_summary->setWordWrap(true);
    m_summary->setPalette(secondary);
    column->addWidget(m_summary);
    m_issues = new QLabel(body);
    m_issues->setObjectName(QStringLiteral("details-issues"));
    column->addWidget(m_issues);
    m_description = new QLabel(body);
    m_description->setObjectName(QStringLiteral("details-description"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_description);
    m_more = new QPushButton(body);
    m_more->setObjectName(QStringLiteral("details-show-more"));
    m_more->setFlat(true);
    m_more->setCursor(Qt::PointingHandCursor);
    // The click only flips the state; showDescription then derives text, height limit and button
    // caption from it again.
    connect(m_more, &QPushButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        showDescription();
    });
    column->addWidget(m_more, 0, Qt::AlignLeft);
    m_extraHost = new QVBoxLayout;
    m_extraHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_extraHost);
    column->addStretch(1);
    row->addLayout(column, 1);
    content->addLayout(row);

    content->addWidget(paneHeading(QStringLiteral("Details"), body));
    // Either this widget or m_noFacts is visible after setDetails, depending on whether the item
    // has facts.
    m_factsHost = new QWidget(body);
    m_factsHost->setObjectName(QStringLiteral("details-facts"));
    m_facts = new QFormLayout(m_factsHost);
    m_facts->setContentsMargins(0, 0, 0, 0);
    m_facts->setLabelAlignment(Qt::AlignLeft);
    content->addWidget(m_factsHost);
    m_noFacts = new QLabel(QStringLiteral("Nothing has been read from this file yet."), body);
    m_noFacts->setObjectName(QStringLiteral("details-no-facts"));
    setMuted(m_noFacts);
    content->addWidget(m_noFacts);

    content->addWidget(paneHeading(QStringLiteral("Audio and subtitle tracks"), body));
    m_tracks = new QVBoxLayout;
    m_tracks->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_tracks);

    content->addWidget(paneHeading(QStringLiteral("File"), body));
    auto* fileRow = new QHBoxLayout;
    m_path = new QLabel(body);
    m_path->setObjectName(QStringLiteral("details-path"));
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addWidget(m_path, 1);
    m_copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy the full path"), body);
    m_copy->setObjectName(QStringLiteral("details-copy-path"));
    // The path comes from m_details at the click, so the copied text is that of the item shown
    // then.
    connect(m_copy, &QToolButton::clicked, this,
            [this] { copyToClipboardWithNotice(this, m_details.filePath, QStringLiteral("path")); });
    fileRow->addWidget(m_copy, 0, Qt::AlignTop);
    content->addLayout(fileRow);
    content->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    m_poster->setFixedWidth(int(s.dimension(150)));
    escapeClosesPane(this, [this] { close(); });
}

// Hides QWidget::close() within this class. The pane does not hide itself; leaving it is up to the
// callback.
void ItemDetailsPane::close()
{
    // Calling an empty std::function throws, so an item without a callback makes this do nothing.
    if (m_details.back)
        m_details.back();
}

// Ends in one of three states: the placeholder, the whole text, or a text folded to four lines.
// Each state sets the text and the height limit, because the label still carries those of the
// state before.
void ItemDetailsPane::showDescription()
{
    const QString text = m_details.description.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        m_description->setText(kNoDescription);
        // Lifts the limit a folded description may have left; otherwise the placeholder could be
        // clipped.
        m_description->setMaximumHeight(QWIDGETSIZE_MAX);
        setMuted(m_description);
        m_more->hide();
        return;
    }
    // Undoes the muted colour that the placeholder sets on the same label.
    m_description->setPalette(palette());
    // The button goes by character count alone: 240 characters do not show it, 241 do.
    const bool long_ = text.size() > kDescriptionFoldLength;
    m_more->setVisible(long_);
    m_more->setText(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show more"));
    if (m_expanded) {
        m_description->setText(text);
        m_description->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // At most four lines, the last one ending in an ellipsis.
    const QFontMetrics fm = m_description->fontMetrics();
    // Before its first layout the label has no meaningful width, so at least 200 is assumed for
    // measuring.
    const int width = std::max(200, m_description->width());
    QString shown = text;
    // The box is far taller than needed, so that only the width shapes the wrapped height being
    // measured.
    if (fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height() > fm.lineSpacing() * 4) {
        // Binary search for the longest prefix that fits together with its ellipsis. The middle is
        // rounded up so that the search ends: with lo 4 and hi 5 it tries 5, while rounding down
        // would try 4 again and, on a fit, change nothing.
        int lo = 0, hi = int(text.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            const QString attempt = text.left(mid) + QStringLiteral("…");
            if (fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, attempt).height() <= fm.lineSpacing() * 4)
                lo = mid;
            else
                hi = mid - 1;
        }
        // Trimming keeps the ellipsis from standing after a space.
        shown = text.left(lo).trimmed() + QStringLiteral("…");
    }
    m_description->setText(shown);
    // Four lines plus 4 spare pixels; a line spacing of 16 gives 68.
    m_description->setMaximumHeight(fm.lineSpacing() * 4 + 4);
}

void ItemDetailsPane::setDetails(ItemDetails d)
{
    // Another item opens at its top; the same one, refreshed, stays where it was read.
    const bool anotherItem = d.filePath != m_details.filePath;
    // The path comparison has to come first, since this line overwrites the old path.
    m_details = std::move(d);
    if (anotherItem)
        m_scroll->verticalScrollBar()->setValue(0);
    // The fold closes at each refill, even when the same item is refreshed.
    m_expanded = false;
    m_back->setToolTip(m_details.backLabel);
    m_title->setText(m_details.title);
    m_title->setToolTip(m_details.title);
    m_title->setMinimumWidth(0);
    // With the Ignored policy the layout disregards the title's preferred width, so a long title
    // takes the room there is and is cut when painted.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString subtitle = m_details.note.value_or(QString());
    m_note->setVisible(!subtitle.isEmpty());
    m_note->setText(subtitle);
    m_summary->setText(m_details.summary);
    QStringList issues;
    if (m_details.issues.noSubtitles)
        issues << QStringLiteral("No subtitle");
    if (m_details.issues.unreadable)
        issues << QStringLiteral("Cannot be played");
    if (m_details.issues.audio)
        issues << QStringLiteral("Audio flagged");
    if (m_details.issues.compress)
        issues << QStringLiteral("Could be smaller");
    m_issues->setVisible(!issues.isEmpty());
    m_issues->setText(issues.join(QStringLiteral(" · ")));
    // The poster keeps a ratio of 2 to 3: a width of 150 gives a height of 225. The scale is read
    // again here, so a refill uses the current one.
    const int w = int(uiScaleOf(this).dimension(m_details.posterWidth));
    m_poster->setFixedSize(w, w * 3 / 2);
    m_poster->setTileHeight(w * 3 / 2);
    m_poster->setFallbackIcon(m_details.posterIcon);
    m_poster->setPoster(m_details.posterFile);
    showDescription();

    // removeRow also deletes the row's two labels, so nothing else has to free them.
    while (m_facts->rowCount() > 0)
        m_facts->removeRow(0);
    const QString line = toQColor(KitTheme::current().palette().borderColor()).name();
    for (const auto& [label, value] : m_details.facts) {
        auto* name = new QLabel(label, m_factsHost);
        name->setFixedWidth(int(uiScaleOf(this).dimension(120)));
        setMuted(name);
        auto* text = new QLabel(value, m_factsHost);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (QLabel* cell : {name, text})
            cell->setStyleSheet(QStringLiteral("border-bottom: 1px solid %1; padding-bottom: 3px;").arg(line));
        m_facts->addRow(name, text);
    }
    m_factsHost->setVisible(!m_details.facts.isEmpty());
    m_noFacts->setVisible(m_details.facts.isEmpty());

    // takeAt only detaches an item and returns null once the layout is empty. The widget and the
    // item are deleted separately, the widget first because it is reached through the item.
    while (QLayoutItem* item = m_tracks->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // This is the scrolled body, so the rows made below scroll with the rest of the content.
    QWidget* host = m_noFacts->parentWidget();
    if (m_details.tracks && !m_details.tracks->isEmpty()) {
        int ordinal = 0;
        for (const MediaTrack& t : m_details.tracks->audioTracks())
            m_tracks->addWidget(trackRow(QStringLiteral("info"), trackLabel(t, ++ordinal), host));
        const QList<MediaTrack> subtitles = m_details.tracks->subtitleTracks();
        // Subtitle tracks are numbered from 1 again, apart from the audio tracks.
        ordinal = 0;
        for (const MediaTrack& t : subtitles)
            m_tracks->addWidget(trackRow(QStringLiteral("menu"), trackLabel(t, ++ordinal), host));
        // Reached when the inventory holds tracks but no subtitles, so the absence is stated
        // instead of left blank.
        if (subtitles.isEmpty())
            m_tracks->addWidget(
                trackRow(QStringLiteral("menu"), QStringLiteral("No subtitle track inside the file"), host));
    } else {
        auto* none = new QLabel(QStringLiteral("No track list has been read for this file yet. The quality probe fills "
                                               "this in when it reaches the file."),
                                host);
        none->setObjectName(QStringLiteral("details-no-tracks"));
        none->setWordWrap(true);
        setMuted(none);
        m_tracks->addWidget(none);
    }

    m_path->setText(m_details.filePath);
    // Deleting the old widget also takes it out of its layout; at the first call the pointer is
    // null and nothing happens. The factory may be unset or return null, and both leave the slot
    // empty.
    delete m_extra;
    m_extra = m_details.extra ? m_details.extra(host) : nullptr;
    if (m_extra)
        m_extraHost->addWidget(m_extra);
    delete m_actions;
    m_actions = m_details.actions ? m_details.actions(this) : nullptr;
    // With header actions the close button ends their row instead.
    if (m_actions) {
        // Adding the close button moves it out of the row it was in. When it already stood in this
        // row, adding it again puts it behind the new bar.
        m_actionsRow->addWidget(m_actions, 1);
        m_actionsRow->addWidget(m_close, 0, Qt::AlignTop);
    } else {
        m_titleRow->addWidget(m_close, 0, Qt::AlignTop);
    }
}

// Reads the widgets, not m_details, so the result includes the placeholder texts that stand in for
// missing tracks.
QStringList ItemDetailsPane::trackTexts() const
{
    QStringList out;
    for (int i = 0; i < m_tracks->count(); ++i) {
        QWidget* w = m_tracks->itemAt(i)->widget();
        // The note for an unread track list is itself a label; a track row is a plain widget with
        // the named label inside.
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        else if (auto* inner = w ? w->findChild<QLabel*>(QStringLiteral("details-track")) : nullptr)
            out << inner->text();
    }
    return out;
}

}  // namespace pel::views
