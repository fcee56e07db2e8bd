// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryListControls.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "views/library/DetailsTexts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::views {

namespace {

// Escape inside the pane, wherever the focus is within it.
class EscapeFilter : public QObject {
public:
    // The pane is the filter's parent, so the filter is deleted with it and parent() can serve as
    // the timer's context below.
    EscapeFilter(QWidget* pane, std::function<void()> close) : QObject(pane), m_close(std::move(close)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the pane alone. Key events that a child leaves unaccepted travel up
        // to the pane and are caught here, while a child that accepts Escape keeps it. Accepting
        // the ShortcutOverride makes Qt deliver Escape as a normal key press instead of firing a
        // shortcut bound to it.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                event->accept();
                // One press can bring both event types, so only the KeyPress closes. The pane is
                // the timer's context: if it is deleted first, the call is dropped.
                if (event->type() == QEvent::KeyPress && m_close)
                    // The close may delete the pane: not inside its own event.
                    QTimer::singleShot(0, parent(), m_close);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_close;
};

bool isCurrentPage(const QWidget* pane)
{
    // Climbs to the window and checks each stack on the way, so nested stacks must all show the
    // branch holding the pane. A pane outside any stack counts as current.
    for (const QWidget* w = pane; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget()))
            if (stack->currentWidget() != w)
                return false;
    return true;
}

}  // namespace

FilterByComboBox::FilterByComboBox(QString noun, QString anyValue, QWidget* parent)
    : ComboBox(parent), m_noun(std::move(noun)), m_any(std::move(anyValue))
{
    // Replace works on a copy, so m_noun keeps its spaces: "file type" gives "choice-file-type".
    setObjectName(QStringLiteral("choice-") + QString(m_noun).replace(QLatin1Char(' '), QLatin1Char('-')));
    setToolTip(QStringLiteral("Filter by ") + m_noun);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires for the user's picks and not for setCurrentIndex; picking the value already
    // shown fires it too.
    connect(this, &QComboBox::activated, this, [this](int index) { emit valueChanged(itemData(index).toString()); });
}

void FilterByComboBox::setValues(const QStringList& values, const QString& current)
{
    // Clearing and refilling change the current index, which would otherwise signal listeners
    // during the refill.
    const QSignalBlocker quiet(this);
    clear();
    // The raw value is stored as item data, so value() and valueChanged give that and not the "Any
    // …" caption.
    for (const QString& v : values)
        addItem(v == m_any ? QStringLiteral("Any ") + m_noun : v, v);
    // A value not in the list has index -1, which max turns into 0, the first entry.
    setCurrentIndex(std::max(0, int(values.indexOf(current))));
}

QString FilterByComboBox::value() const
{
    // With no entries the data is invalid and the result is an empty string.
    return currentData().toString();
}

PanelCloseButton::PanelCloseButton(std::function<void()> onPressed, QWidget* parent)
    : IconButton(QStringLiteral("dismiss"), QStringLiteral("Close"), parent)
{
    setObjectName(QStringLiteral("panel-close"));
    connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void escapeClosesPane(QWidget* pane, std::function<void()> close)
{
    // A plain QWidget takes no focus by click or Tab; this policy allows both.
    pane->setFocusPolicy(Qt::StrongFocus);
    pane->installEventFilter(new EscapeFilter(pane, std::move(close)));
    QPointer<QWidget> guard(pane);
    // Waits for the event loop, as the pane may not be shown yet. By then it may also be hidden or
    // on another page, and it must not pull the focus away from what the user sees.
    QTimer::singleShot(0, pane, [guard] {
        if (guard && guard->isVisible() && isCurrentPage(guard))
            guard->setFocus(Qt::OtherFocusReason);
    });
}

LibraryChangeGroup::LibraryChangeGroup(QString label, QList<db::LibraryDiffEntry> entries, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("library-change-group"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    // An empty group stays hidden, and its header, body and line layout stay null, which
    // setExpanded and listedTexts check for.
    if (m_entries.isEmpty()) {
        hide();
        return;
    }
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("library-change-header"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setText(m_label + QStringLiteral("  \u00B7  ") + QString::number(m_entries.size()));
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    outer->addWidget(m_header);
    m_body = new QWidget(this);
    m_lines = new QVBoxLayout(m_body);
    m_lines->setContentsMargins(24, 0, 0, 4);
    m_lines->setSpacing(2);
    outer->addWidget(m_body);
    // m_expanded is false already; the call sets the first chevron and hides the body.
    setExpanded(false);
}

void LibraryChangeGroup::setExpanded(bool on)
{
    if (!m_header)
        return;
    m_expanded = on;
    const QColor ink = toQColor(KitTheme::current().palette().primaryTextColor());
    m_header->setIcon(kitIcon(on ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), ink, 12));
    // The lines are built anew on each opening and freed on closing, so a closed group holds no
    // labels. Deleting at once is possible because the click comes from the header, not from a
    // line.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_body->setVisible(on);
    if (!on)
        return;
    const int shown = std::min<int>(kShownLines, int(m_entries.size()));
    for (int i = 0; i < shown; ++i) {
        auto* line = new QLabel(libraryChangeLine(m_entries[i]), m_body);
        line->setObjectName(QStringLiteral("library-change-line"));
        line->setWordWrap(true);
        // Caps a wrapped line at two text rows plus 2 pixels.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
        m_lines->addWidget(line);
    }
    // With 34 entries, 20 lines are listed and then "+ 14 more"; with exactly 20 this line is
    // absent.
    if (m_entries.size() > kShownLines) {
        auto* more = new QLabel(
            QStringLiteral("+ ") + QString::number(m_entries.size() - kShownLines) + QStringLiteral(" more"), m_body);
        more->setObjectName(QStringLiteral("library-change-more"));
        more->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().mutedTextColor()).name()));
        m_lines->addWidget(more);
    }
}

QStringList LibraryChangeGroup::listedTexts() const
{
    QStringList out;
    // Empty while closed and for a group without entries, which has no line layout.
    if (!m_lines || !m_expanded)
        return out;
    for (int i = 0; i < m_lines->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_lines->itemAt(i)->widget()))
            out << label->text();
    return out;
}

}  // namespace pel::views
