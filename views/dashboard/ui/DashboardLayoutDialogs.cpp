// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/DashboardLayoutDialogs.h"

#include "core/theme/ColorF.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "views/dashboard/CustomCards.h"
#include "views/dashboard/StatusTones.h"
#include "views/dashboard/ui/DashboardBlocks.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pel::dashboard {

namespace {

// Only the weight differs from the label's default font; size and family are left alone.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

// The families are tried in order: Consolas where it is installed, otherwise whatever the system
// offers as "monospace".
QFont monospace()
{
    QFont mono;
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("monospace")});
    mono.setPointSizeF(10);
    return mono;
}

}  // namespace

// A choice runs in one direction: the type decides which entries are listed, and the entry picked
// there gives the key. Both are held in m_type and m_key and shown by refresh(), while the title
// and row count stay in their boxes until card() reads them.
AddCardDialog::AddCardDialog(QWidget* parent) : ContentDialog(QStringLiteral("Add card"), parent)
{
    setObjectName(QStringLiteral("add-card-dialog"));
    setMaximumSize(560, 560);
    const AppPalette& pal = KitTheme::of(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(heading(QStringLiteral("Card type"), body));
    auto* types = new QHBoxLayout;
    for (const CustomCardChoice& t : customCardTypeCatalogue()) {
        auto* b = new KitButton(t.label, KitButton::Kind::Standard, body);
        b->setObjectName(QStringLiteral("card-type-") + t.key);
        // refresh() compares this property with m_type to find the button to tint, so the label
        // can change freely.
        b->setProperty("cardType", t.key);
        // The lambda runs long after the loop has ended, so it captures its own copy of the key
        // and not the loop's reference.
        const QString key = t.key;
        connect(b, &QPushButton::clicked, this, [this, key] { chooseType(key); });
        types->addWidget(b);
        m_typeButtons << b;
    }
    types->addStretch();
    col->addLayout(types);
    m_typeDescription = dashboardText(QString(), toQColor(pal.mutedTextColor()), 9, 400, body);
    col->addWidget(m_typeDescription);
    col->addWidget(heading(QStringLiteral("What this card shows"), body));
    m_choices = new QListWidget(body);
    m_choices->setObjectName(QStringLiteral("card-choices"));
    m_choices->setFixedHeight(180);
    col->addWidget(m_choices);
    col->addWidget(heading(QStringLiteral("Custom title (optional)"), body));
    m_title = new TextBox(QStringLiteral("Leave blank to use the catalog label"), body);
    m_title->setObjectName(QStringLiteral("card-title"));
    col->addWidget(m_title);
    m_rowsHeading = heading(QStringLiteral("Number of rows (1–20)"), body);
    col->addWidget(m_rowsHeading);
    m_rows = new TextBox(QStringLiteral("5"), body);
    m_rows->setObjectName(QStringLiteral("card-rows"));
    // The first "5" is only the placeholder seen in an empty box; this one is real text, so a card
    // added without touching the box gets "5" and not an empty string.
    m_rows->setText(QStringLiteral("5"));
    m_rows->setFixedWidth(80);
    col->addWidget(m_rows);
    setContent(body);
    setCloseButtonText(QStringLiteral("Cancel"));
    setPrimaryButtonText(QStringLiteral("Add"));
    connect(m_choices, &QListWidget::currentRowChanged, this, [this](int row) {
        const QList<CustomCardChoice>& list = customCardChoices(m_type);
        // Filling the list also changes its current row, and m_filling keeps that from counting as
        // a choice. The range check covers -1, sent when no row is current.
        if (!m_filling && row >= 0 && row < list.size())
            chooseKey(list[row].key);
    });
    // Comes last because it ends in refresh(), which writes to the widgets made above. It also
    // gives m_type and m_key their first values.
    chooseType(QStringLiteral("stat"));
}

// Changing the type always moves the key to the first entry of the new list, since a key of the
// old type need not exist there. A type without entries gets an empty key. The title and the row
// count are kept.
void AddCardDialog::chooseType(const QString& type)
{
    m_type = type;
    const QList<CustomCardChoice>& list = customCardChoices(type);
    m_key = list.isEmpty() ? QString() : list.first().key;
    refresh();
}

void AddCardDialog::chooseKey(const QString& key)
{
    m_key = key;
    refresh();
}

// Builds a card from the present input at each call, so the dialog must still exist when it is
// called. The row text is passed for every type, though its box shows only for "topN";
// addCardConfig() is given the type along with it.
DashboardCard AddCardDialog::card() const
{
    return newCustomCard(m_type, addCardConfig(m_type, m_key, m_title->text(), m_rows->text()));
}

void AddCardDialog::refresh()
{
    // Guards the refill below: clear() and setCurrentItem() both report row changes, which would
    // otherwise lead through chooseKey() back into this method.
    m_filling = true;
    const AppPalette& pal = KitTheme::of(this);
    const QColor accent = toQColor(pal.accentColor());
    for (QWidget* b : m_typeButtons) {
        const bool chosen = b->property("cardType").toString() == m_type;
        // An empty sheet removes the tint from the button chosen before, which is why the loop
        // visits all buttons and not just the new one.
        b->setStyleSheet(chosen ? QStringLiteral("background: %1;").arg(cssColor(withAlpha(accent, 0.15))) : QString());
    }
    for (const CustomCardChoice& t : customCardTypeCatalogue())
        if (t.key == m_type)
            m_typeDescription->setText(t.description);
    m_choices->clear();
    const QList<CustomCardChoice>& list = customCardChoices(m_type);
    // Rows are added in the order of customCardChoices(), which the row handler relies on when it
    // turns a row number back into a key.
    for (const CustomCardChoice& c : list) {
        auto* item = new QListWidgetItem(c.label + QLatin1Char('\n') + c.description, m_choices);
        item->setData(Qt::UserRole, c.key);
        QFont f = item->font();
        f.setWeight(c.key == m_key ? QFont::DemiBold : QFont::Medium);
        item->setFont(f);
        if (c.key == m_key) {
            item->setBackground(withAlpha(accent, 0.10));
            m_choices->setCurrentItem(item);
        }
    }
    // The row count has a meaning on screen only for this type; hiding the box keeps its text, so
    // switching away and back does not lose it.
    const bool topN = m_type == QLatin1String("topN");
    m_rowsHeading->setVisible(topN);
    m_rows->setVisible(topN);
    m_filling = false;
}

// The dialog owns the page and the list it was given and builds the preview from them. An empty id
// in `current` stands for no selected page: "Active page only" is then disabled and the scope
// starts as "all".
LayoutExportDialog::LayoutExportDialog(DashboardPage current, QList<DashboardPage> pages, QWidget* parent)
    : ContentDialog(QStringLiteral("Export dashboard layout"), parent),
      m_current(std::move(current)),
      m_pages(std::move(pages))
{
    setObjectName(QStringLiteral("layout-export-dialog"));
    setMaximumSize(640, 560);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(heading(QStringLiteral("Scope"), body));
    auto* row = new QHBoxLayout;
    m_active = new QRadioButton(QStringLiteral("Active page only"), body);
    m_all = new QRadioButton(QStringLiteral("All pages"), body);
    auto* group = new QButtonGroup(body);
    group->addButton(m_active);
    group->addButton(m_all);
    row->addWidget(m_active);
    row->addWidget(m_all);
    row->addStretch();
    col->addLayout(row);
    col->addWidget(heading(QStringLiteral("Preview"), body));
    m_preview = new QPlainTextEdit(body);
    m_preview->setObjectName(QStringLiteral("layout-preview"));
    m_preview->setReadOnly(true);
    // Set after setReadOnly(), which replaces these flags with its own. The keyboard flag lets the
    // text be selected without a mouse.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFont(monospace());
    m_preview->setMinimumSize(560, 300);
    col->addWidget(m_preview, 1);
    setContent(body);
    setCloseButtonText(QStringLiteral("Close"));
    setPrimaryButtonText(QStringLiteral("Copy to clipboard"));
    const bool selected = !m_current.id.isEmpty();
    m_active->setEnabled(selected);
    m_scope = selected ? QStringLiteral("active") : QStringLiteral("all");
    // Switching between the two buttons emits toggled twice, once for the button going off and
    // once for the one going on. Only the second is acted on, so the preview is built once.
    connect(m_active, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setScope(QStringLiteral("active"));
    });
    connect(m_all, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setScope(QStringLiteral("all"));
    });
    refresh();
}

// The disabled button stops a user, but not a direct call, from asking for the active page when
// there is none; such a call leaves scope and preview unchanged.
void LayoutExportDialog::setScope(const QString& scope)
{
    if (scope == QLatin1String("active") && m_current.id.isEmpty())
        return;
    m_scope = scope;
    refresh();
}

QString LayoutExportDialog::previewText() const
{
    return m_preview->toPlainText();
}

void LayoutExportDialog::refresh()
{
    const bool active = m_scope == QLatin1String("active");
    {
        // Setting the buttons from code would emit toggled and come back here through setScope(),
        // so their signals are held until the end of this block.
        const QSignalBlocker a(m_active), b(m_all);
        // An exclusive group ignores unchecking its checked button. Going from "active" to "all",
        // this line has no effect and the next one, by checking the other button, switches this
        // one off.
        m_active->setChecked(active);
        m_all->setChecked(!active);
    }
    // The active page is wrapped in a list of one, so both scopes go through the same builder,
    // which is also told the scope.
    m_preview->setPlainText(buildDashboardLayoutJson(active ? QList<DashboardPage>{m_current} : m_pages, m_scope));
}

// Importing happens inside the dialog: a text that cannot be read shows its error and leaves the
// dialog open for another try, and only a parsed one closes it through accept().
LayoutImportDialog::LayoutImportDialog(QWidget* parent)
    : ContentDialog(QStringLiteral("Import dashboard layout"), parent)
{
    setObjectName(QStringLiteral("layout-import-dialog"));
    setMaximumSize(640, 560);
    const AppPalette& pal = KitTheme::of(this);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(dashboardText(QStringLiteral("Paste a layout JSON exported from another install. Imported pages "
                                                "are appended with new ids if they collide with your existing pages."),
                                 toQColor(pal.mutedTextColor()), 9, 400, body));
    m_text = new QPlainTextEdit(body);
    m_text->setObjectName(QStringLiteral("layout-import-text"));
    m_text->setFont(monospace());
    m_text->setPlaceholderText(
        QStringLiteral("{\n  \"schema\": \"pel-dashboard-layout\",\n  \"version\": 1,\n  "
                       "\"pages\": [ … ]\n}"));
    m_text->setMinimumSize(560, 280);
    col->addWidget(m_text, 1);
    m_error = dashboardText(QString(), toQColor(statusCriticalColor(pal.brightness())), 9, 400, body);
    m_error->setObjectName(QStringLiteral("layout-import-error"));
    m_error->hide();
    col->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    auto* paste = new KitButton(QStringLiteral("Paste from clipboard"), KitButton::Kind::Standard, body);
    paste->setObjectName(QStringLiteral("layout-paste"));
    auto* cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, body);
    auto* import = new KitButton(QStringLiteral("Import"), KitButton::Kind::Accent, body);
    import->setObjectName(QStringLiteral("layout-import"));
    buttons->addStretch();
    buttons->addWidget(paste);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    col->addLayout(buttons);
    setContent(body);
    // The dialog's own buttons would close it on an unreadable text.
    setCloseButtonText(QString());
    setPrimaryButtonText(QString());
    setSecondaryButtonText(QString());
    connect(paste, &QPushButton::clicked, this, [this] { pasteFromClipboard(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(import, &QPushButton::clicked, this, [this] { tryImport(); });
}

QString LayoutImportDialog::errorText() const
{
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the dialog is not on screen and so lose a real message.
    return m_error->isHidden() ? QString() : m_error->text();
}

// Replaces whatever was in the box but does not import yet. A clipboard without text changes
// nothing, and an error from an earlier attempt is cleared because it was about the old text.
void LayoutImportDialog::pasteFromClipboard()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    m_text->setPlainText(text);
    setError(QString());
}

// Surrounding white space is dropped first, so a text of blanks and line breaks alone counts as
// empty and gets the plain request to paste something.
void LayoutImportDialog::tryImport()
{
    const QString text = m_text->toPlainText().trimmed();
    if (text.isEmpty()) {
        setError(QStringLiteral("Paste a JSON payload first."));
        return;
    }
    try {
        // If the parser throws, the assignment does not take place and m_result keeps its earlier
        // value.
        m_result = parseDashboardLayout(text);
    } catch (const LayoutFormatError& e) {
        setError(e.message());
        return;
    }
    accept();
}

// An empty message hides the label, which then takes no room in the layout and makes errorText()
// return an empty string.
void LayoutImportDialog::setError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

}  // namespace pel::dashboard
