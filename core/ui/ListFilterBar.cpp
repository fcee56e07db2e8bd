// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ListFilterBar.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

// Shows a search box and a Filters button above a list, and passes what the user types or picks to
// callbacks of the screen. The bar works on its own copy of the filters and does not change their
// values itself. A pick calls the filter's onChanged, and the new value shows on the button once
// the screen returns it through setFilters. That call redraws the button and, if the flyout is
// open, rebuilds its contents. The free functions here derive the button's text, its tooltip and
// the captions from the same list.
QString listFiltersButtonText(const QList<ListFilter>& filters)
{
    int active = 0;
    for (const ListFilter& f : filters)
        active += f.isActive() ? 1 : 0;
    return active == 0 ? QStringLiteral("Filters") : QStringLiteral("Filters (%1)").arg(active);
}

QString listFiltersToolTip(const QList<ListFilter>& filters)
{
    QStringList labels;
    for (const ListFilter& f : filters)
        if (f.isActive())
            labels.append(f.label);
    return labels.isEmpty() ? QStringLiteral("Narrow what the list shows")
                            : QStringLiteral("Filtering by ") + labels.join(QStringLiteral(", "));
}

// Only the first letter changes, the rest stays as written: "due date" becomes "Due date" and "ID"
// stays "ID".
QString listFilterCaption(const QString& label)
{
    if (label.isEmpty() || label == label.toUpper())
        return label;
    return label.left(1).toUpper() + label.mid(1);
}

// The extra controls become children of the bar when they are added to its layout, so the bar then
// owns them.
ListFilterBar::ListFilterBar(const QString& placeholder, std::function<void(const QString&)> onSearch,
                             QList<ListFilter> filters, QList<QWidget*> extraControls, QWidget* parent)
    : QWidget(parent), m_onSearch(std::move(onSearch)), m_filters(std::move(filters))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_search = new TextBox(placeholder, this);
    enableClearButton(m_search);
    row->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The signal also fires for text set by code; the flag keeps setSearchText from starting a
        // search. The callback may be empty.
        if (!m_settingText && m_onSearch)
            m_onSearch(text);
    });
    m_button = new QToolButton(this);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setAutoRaise(true);
    connect(m_button, &QToolButton::clicked, this, &ListFilterBar::openFlyout);
    row->addWidget(m_button);
    for (QWidget* w : extraControls)
        row->addWidget(w);
    row->addStretch(1);
    watchUiScale(this, [this](const UiScale& s) { m_search->setFixedWidth(qRound(s.dimension(180))); });
    connect(&KitTheme::current(), &KitTheme::changed, this, &ListFilterBar::refreshButton);
    refreshButton();
}

void ListFilterBar::setPlaceholder(const QString& text)
{
    m_search->setPlaceholderText(text);
}

void ListFilterBar::setSearchText(const QString& text)
{
    // Setting equal text again would move the cursor to the end, which would disturb typing when a
    // screen hands the typed text back.
    if (m_search->text() == text)
        return;
    m_settingText = true;
    m_search->setText(text);
    m_settingText = false;
}

void ListFilterBar::setFilters(QList<ListFilter> filters)
{
    m_filters = std::move(filters);
    refreshButton();
    if (m_flyout)
        fillFlyout();
}

void ListFilterBar::refreshButton()
{
    m_button->setVisible(!m_filters.isEmpty());
    // Compares with the text listFiltersButtonText gives for no active filter, so the two literals
    // must stay the same.
    const bool active = listFiltersButtonText(m_filters) != QLatin1String("Filters");
    const KitTheme& kit = KitTheme::current();
    const QColor ink = toQColor(active ? kit.palette().accentColor() : kit.palette().primaryTextColor());
    m_button->setText(listFiltersButtonText(m_filters) + QStringLiteral(" \u25BE"));
    m_button->setToolTip(listFiltersToolTip(m_filters));
    m_button->setIcon(kitIcon(QStringLiteral("menu"), ink, 16));
    QFont f = m_button->font();
    f.setBold(active);
    m_button->setFont(f);
    m_button->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(ink.name()));
}

void ListFilterBar::openFlyout()
{
    // One flyout at a time. The pointer is a QPointer and turns null by itself once the closed
    // flyout is deleted.
    if (m_flyout)
        return;
    auto* flyout = new QFrame(this, Qt::Popup);
    flyout->setAttribute(Qt::WA_DeleteOnClose);
    flyout->setFrameShape(QFrame::StyledPanel);
    flyout->setObjectName(QStringLiteral("listFilterFlyout"));
    // The member and the layout must both be set before fillFlyout, which reaches the layout
    // through m_flyout.
    m_flyout = flyout;
    new QVBoxLayout(flyout);
    fillFlyout();
    flyout->setFixedWidth(qRound(uiScaleOf(this).dimension(260)));
    flyout->move(m_button->mapToGlobal(QPoint(0, m_button->height())));
    flyout->show();
}

// Rebuilds the contents from m_filters, for a new flyout as well as an open one. Needs m_flyout to
// be set.
void ListFilterBar::fillFlyout()
{
    auto* layout = static_cast<QVBoxLayout*>(m_flyout->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deletion waits for the event loop because the call can come from one of these very
        // widgets: a pick in a drop-down runs onChanged, the screen calls setFilters, and that
        // leads here. The layout item does not own its widget, so it is deleted separately.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    bool anyActive = false;
    for (const ListFilter& f : m_filters) {
        anyActive = anyActive || f.isActive();
        layout->addWidget(new KitLabel(listFilterCaption(f.label), KitLabel::Role::Muted, 9));
        auto* box = new ComboBox;
        box->setObjectName(QStringLiteral("filter-") + f.label);
        box->addItems(f.options);
        box->setCurrentText(f.value);
        const QString label = f.label;
        // textActivated fires only for a user's pick, so setCurrentText above does not call back.
        // The filter is found again by its label, so labels should be unique: filters sharing one
        // would all be told.
        connect(box, &QComboBox::textActivated, this, [this, label](const QString& option) {
            for (const ListFilter& g : m_filters)
                if (g.label == label && g.onChanged)
                    g.onChanged(option);
        });
        layout->addWidget(box);
    }
    auto* clear = new KitButton(QStringLiteral("Clear filters"));
    clear->setEnabled(anyActive);
    connect(clear, &QPushButton::clicked, this, &ListFilterBar::clearFilters);
    layout->addWidget(clear);
}

void ListFilterBar::clearFilters()
{
    // Works on a copy, because onChanged may lead to setFilters, which replaces m_filters while
    // the loop runs.
    const QList<ListFilter> filters = m_filters;
    for (const ListFilter& f : filters)
        if (f.isActive() && f.onChanged)
            f.onChanged(f.allValue);
}

}  // namespace pel
