// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/LibraryDiffPanel.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::jobs {

namespace {

// Shows how the library differs from the last scan as a panel with a summary, coloured chips and
// sections that fold open. reload() empties the state, draws the panel and starts load(), which
// waits for the loader, stores a diff or an error and draws again. rebuild() is the single place
// that turns the state into widgets, replacing the whole body each time. A generation number ties
// each load to the reload that started it, so a late answer can't overwrite a newer one.
QLabel* textLabel(const QString& text, const QColor& colour, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;%2").arg(colour.name(), bold ? " font-weight: 600;" : ""));
    return label;
}

QLabel* diffIconLabel(const QString& name, const QColor& colour, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(kitIconPixmap(name, colour, 16, parent->devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    return icon;
}

// Changes its own copy, so a caller can use one colour at full strength and in fainter shades.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

LibraryDiffPanel::LibraryDiffPanel(Loader load, QWidget* parent)
    : QFrame(parent), m_load(std::move(load)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("libraryDiffPanel"));
    const AppPalette& palette = KitTheme::current().palette();
    // The selector limits the border and background to this panel; without it, the child widgets
    // would take them on too.
    setStyleSheet(QStringLiteral("#libraryDiffPanel { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(toQColor(palette.panelBackgroundColor()).name(), toQColor(palette.borderColor()).name()));
    watchUiScale(this, [this](const UiScale& s) {
        QFont f = font();
        f.setPointSizeF(s.fontSize(9.5));
        setFont(f);
    });
    reload();
}

// Drops the old diff and error before drawing, so results of the previous load don't stay visible
// during the new one. Sections the user opened stay in m_open and are open again afterwards.
void LibraryDiffPanel::reload()
{
    m_diff.reset();
    m_error.clear();
    rebuild();
    // The number is raised before the load starts. If loads 4 and 5 overlap, the answer to 4 finds
    // m_generation at 5 and is dropped, whichever finishes first.
    load(++m_generation);
}

QCoro::Task<> LibraryDiffPanel::load(int generation)
{
    QPointer<LibraryDiffPanel> self(this);
    std::optional<db::LibraryDiff> diff;
    QString error;
    try {
        if (!m_load)
            throw std::runtime_error("no library is open");
        diff = co_await m_load();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // self is tested first, because reading m_generation needs a living panel. A superseded load
    // also emits no shown().
    if (!self || generation != self->m_generation)
        co_return;
    self->m_diff = diff;
    // rebuild() recognises a failure by a non-empty m_error, so an exception with an empty message
    // needs a text of its own.
    self->m_error = error.isEmpty() && !diff ? QStringLiteral("unknown error") : error;
    self->rebuild();
    emit self->shown();
}

void LibraryDiffPanel::toggleSection(const QString& title)
{
    // removeOne() returns true if the title was in the list, which closes the section; otherwise
    // the title is added and the section opens. Titles are the keys, so they must differ between
    // sections.
    if (!m_open.removeOne(title))
        m_open << title;
    rebuild();
}

void LibraryDiffPanel::rebuild()
{
    const bool failed = !m_error.isEmpty();
    m_view = libraryDiffView(m_diff, failed);
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(this);
    m_column->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(4, 4, 4, 4);
    const AppPalette& palette = KitTheme::current().palette();
    const bool dark = palette.isDark();
    const QColor accent = toQColor(palette.accentColor()), muted = toQColor(palette.mutedTextColor()),
                 primary = toQColor(palette.primaryTextColor());
    // An empty diff stands in when none is loaded, so the text can be made for the other views
    // too.
    const db::LibraryDiff diff = m_diff.value_or(db::LibraryDiff{});
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = libraryDiffViewText(m_view, diff, m_error, now);
    auto* top = new QHBoxLayout;
    column->addLayout(top);
    // Each view but changes fills only the top row and returns; the chips and sections below
    // belong to changes alone.
    switch (m_view) {
        case LibraryDiffView::loading:
            top->addWidget(new ProgressRing(16, 2.0, m_body));
            top->addWidget(textLabel(text, muted, m_body), 1);
            return;
        case LibraryDiffView::failed: {
            const QColor red = dark ? QColor(252, 165, 165) : QColor(153, 27, 27);
            // Aligned to the top so that the icon stays beside the first line when the message
            // wraps.
            top->addWidget(diffIconLabel(QStringLiteral("error"), red, m_body), 0, Qt::AlignTop);
            top->addWidget(textLabel(text, red, m_body), 1);
            return;
        }
        case LibraryDiffView::notYet:
            top->addWidget(diffIconLabel(QStringLiteral("info"), accent, m_body), 0, Qt::AlignTop);
            top->addWidget(textLabel(text, primary, m_body), 1);
            return;
        case LibraryDiffView::noChanges: {
            const QColor green = diffChipColor(DiffChip::added, dark);
            top->addWidget(diffIconLabel(QStringLiteral("success"), green, m_body), 0, Qt::AlignTop);
            top->addWidget(textLabel(text, green, m_body), 1);
            return;
        }
        case LibraryDiffView::changes: break;
    }
    top->addWidget(diffIconLabel(QStringLiteral("refresh"), accent, m_body), 0, Qt::AlignTop);
    auto* heading = new QVBoxLayout;
    heading->addWidget(textLabel(QStringLiteral("Library changes since last scan"), primary, m_body, true));
    heading->addWidget(textLabel(text, muted, m_body));
    top->addLayout(heading, 1);

    auto* chipsHost = new QWidget(m_body);
    auto* chips = new FlowLayout(chipsHost, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const DiffChipLabel& chip : libraryDiffChips(diff)) {
        const QColor colour = diffChipColor(chip.chip, dark);
        // The text normally has the chip's own colour; these two kinds take a foreground colour
        // from the palette, while fill and border keep the chip colour.
        QColor ink = colour;
        if (chip.chip == DiffChip::reclassified)
            ink = toQColor(palette.accentForeground());
        else if (chip.chip == DiffChip::metadata)
            ink = toQColor(palette.warningForeground());
        auto* label = new QLabel(chip.text, chipsHost);
        // HexArgb is needed because plain name() leaves out the alpha, which would turn the 0.12
        // fill and 0.35 border solid.
        label->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 9px; "
                                            "padding: 1px 8px;")
                                 .arg(ink.name(), withAlpha(colour, 0.12).name(QColor::HexArgb),
                                      withAlpha(colour, 0.35).name(QColor::HexArgb)));
        chips->addWidget(label);
    }
    column->addWidget(chipsHost);

    for (const DiffSection& section : libraryDiffSections(diff)) {
        const bool open = m_open.contains(section.title);
        auto* header = new QToolButton(m_body);
        header->setAutoRaise(true);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setText(section.header);
        header->setIcon(kitIcon(open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), primary));
        // The title is captured by value, since section is gone by the time of a click.
        connect(header, &QToolButton::clicked, this, [this, title = section.title] { toggleSection(title); });
        column->addWidget(header, 0, Qt::AlignLeft);
        // A closed section gets its header only; its names are created by the rebuild that follows
        // opening it.
        if (!open)
            continue;
        for (const QString& name : section.shown)
            column->addWidget(textLabel(QStringLiteral("    ") + name, muted, m_body));
        if (!section.more.isEmpty())
            column->addWidget(textLabel(QStringLiteral("    ") + section.more, muted, m_body));
    }
}

}  // namespace pel::jobs
