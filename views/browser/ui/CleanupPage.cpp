// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/browser/ui/CleanupPage.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/UiScaleScope.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace pel {

// Shows a strip of tab buttons above a divider, with one content page below that is built on
// demand. A button click does not switch the page itself: it passes the tab to the shared state,
// which emits a signal when the value really changes, and that signal makes the widget mark the
// matching button and replace the page. Pages come from factories keyed by tab, with a plain
// message standing in where none is supplied.
const QList<int>& CleanupTabState::tabs()
{
    static const QList<int> strip = {PreservedOriginals, MissingFiles, Trash,
                                     UnreadableFiles,    FolderNames,  TmdbMapping};
    return strip;
}

// Holds one view more than the strip: FileNames has no button, yet the state accepts it. When it
// is shown, no button matches and the whole strip is unselected.
const QList<int>& CleanupTabState::views()
{
    static const QList<int> all = {PreservedOriginals, MissingFiles, Trash,      UnreadableFiles,
                                   FolderNames,        FileNames,    TmdbMapping};
    return all;
}

QString CleanupTabState::label(int tab)
{
    switch (tab) {
        case PreservedOriginals: return QStringLiteral("Preserved originals");
        case MissingFiles: return QStringLiteral("Missing files");
        case Trash: return QStringLiteral("Trash");
        case UnreadableFiles: return QStringLiteral("Unreadable files");
        case FolderNames: return QStringLiteral("Folder names");
        case FileNames: return QStringLiteral("File names");
        case TmdbMapping: return QStringLiteral("TMDB mapping");
        default: return {};
    }
}

void CleanupTabState::set(int tab)
{
    // An index that names no view shows the folder-names view.
    if (!views().contains(tab))
        tab = FolderNames;
    // Setting the current tab again emits nothing, so clicking the selected button keeps its page
    // and whatever the user has done there.
    if (tab == m_value)
        return;
    m_value = tab;
    emit changed(tab);
}

QString CleanupPage::emptyStateText()
{
    return QStringLiteral("Nothing to show here yet.");
}

CleanupPage::CleanupPage(CleanupTabState* state, CleanupPageFactories factories, QWidget* parent)
    : QWidget(parent), m_state(state), m_factories(std::move(factories))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_strip = new QWidget(this);
    m_flow = new FlowLayout(m_strip);
    for (int tab : CleanupTabState::tabs()) {
        auto* b = new KitButton(CleanupTabState::label(tab), KitButton::Kind::Standard, m_strip);
        b->setProperty("pelKind", QStringLiteral("segment"));
        b->setProperty("pelTab", tab);
        b->setDesignFontSize(11);
        connect(b, &QPushButton::clicked, this, [this, tab] {
            if (m_state)
                m_state->set(tab);
        });
        m_flow->addWidget(b);
        m_buttons << b;
    }
    m_divider = new Divider(Qt::Horizontal, this);
    m_column->addWidget(m_strip);
    m_column->addSpacing(8);
    m_column->addWidget(m_divider);
    watchUiScale(this, [this](const UiScale& s) { applyScale(s); });
    if (m_state)
        connect(m_state, &CleanupTabState::changed, this, &CleanupPage::showTab);
    // The signal reports later changes only, so the first page must be shown directly.
    showTab(m_state ? m_state->value() : int(CleanupTabState::PreservedOriginals));
}

void CleanupPage::applyScale(const UiScale& s)
{
    m_insets = {s.space(16), s.space(12), s.space(16), 0};
    m_gap = s.space(8);
    m_strip->setContentsMargins(qRound(m_insets.left), qRound(m_insets.top), qRound(m_insets.right), 0);
    m_flow->setSpacing(qRound(s.space(8)));
    // Index 1 is the spacer because the constructor adds the strip, the spacing and the divider in
    // that order. Inserting anything before it would make this lookup miss the gap.
    if (auto* gap = m_column->itemAt(1)->spacerItem()) {
        gap->changeSize(0, qRound(m_gap), QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_column->invalidate();
    }
}

void CleanupPage::showTab(int tab)
{
    for (KitButton* b : m_buttons) {
        const bool selected = b->property("pelTab").toInt() == tab;
        b->setProperty("pelSelected", selected ? QStringLiteral("true") : QStringLiteral("false"));
        // Qt does not reapply style sheet rules when a dynamic property changes, so the button is
        // repolished to pick up pelSelected.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    // A tab's page starts afresh each time its tab is chosen.
    if (m_page) {
        // Leaving the layout at once frees the slot for the new page, while deferred deletion lets
        // any handler still running in the old page finish.
        m_column->removeWidget(m_page);
        m_page->deleteLater();
    }
    // A tab without an entry yields an empty factory, which leads to the same message page as a
    // factory that returns null.
    const CleanupPageFactory factory = m_factories.value(tab);
    QWidget* page = factory ? factory() : nullptr;
    if (!page) {
        page = new QWidget;
        auto* l = new QVBoxLayout(page);
        auto* text = new KitLabel(emptyStateText(), KitLabel::Role::Muted, 11, page);
        if (auto* label = text->findChild<QLabel*>())
            label->setAlignment(Qt::AlignCenter);
        l->addStretch(1);
        l->addWidget(text);
        l->addStretch(1);
        page->setObjectName(QStringLiteral("pelCleanupEmptyState"));
    }
    page->setParent(this);
    m_page = page;
    m_column->addWidget(page, 1);
    // Reparenting hides a widget, so the page needs an explicit show.
    page->show();
}

}  // namespace pel
