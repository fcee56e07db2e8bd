// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/RenameProfileEditor.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "naming/editor/ui/RuleCard.h"
#include "naming/rules/ui/EditorLook.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

namespace {

// Edits one rename profile through a draft, leaving the caller's profile alone. Signals of the
// fields copy each edit into the draft; adding or inserting a rule changes the draft first and
// then calls rebuildRules(), which makes the cards and insert points anew in the draft's order.
// ruleChanged() is the lighter path for one card whose place stays the same. edit() awaits the
// answer and builds the resulting profile from the draft when Save was chosen.
QWidget* editorField(const QString& label, QWidget* field)
{
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(makeLabel(label, 10, {}, 500));
    l->addWidget(field);
    return box;
}

// The line gets its colour from the sheet that rebuildRules() sets on the host, which finds it by
// object name. The stretches on both sides keep it centred.
QWidget* pipelineConnector()
{
    auto* line = new QFrame;
    line->setFixedSize(2, 10);
    line->setObjectName(QStringLiteral("connector"));
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch();
    l->addWidget(line);
    l->addStretch();
    return row;
}

}  // namespace

// The base class is initialised before m_draft, so the title is picked while the argument is still
// intact and only then is it moved from. Presence alone decides the title: an unsaved copy with id
// 0 is also headed "Edit profile".
RenameProfileEditor::RenameProfileEditor(std::optional<RenameProfile> profile, QWidget* parent)
    : ContentDialog(profile ? QStringLiteral("Edit profile") : QStringLiteral("New profile"), parent),
      m_draft(std::move(profile))
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(10);

    m_name = new TextBox(QStringLiteral("My Rename Profile"));
    m_name->setText(m_draft.name);
    col->addWidget(editorField(QStringLiteral("Name"), m_name));
    m_description = new QPlainTextEdit(m_draft.description);
    m_description->setPlaceholderText(QStringLiteral("What this profile does\u2026"));
    // Two lines of text plus 16 pixels, so a line spacing of 16 gives 48.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 16);
    col->addWidget(editorField(QStringLiteral("Description"), m_description));
    m_extensions = new TextBox(QStringLiteral(".txt, .doc, .pdf  or  *"));
    m_extensions->setText(m_draft.extensionFilterText);
    col->addWidget(editorField(QStringLiteral("Extension Filters (comma-separated, or * for all)"), m_extensions));
    m_autoApply = new QCheckBox(QStringLiteral("Auto-apply to matching files on import"));
    m_autoApply->setChecked(m_draft.autoApply);
    col->addWidget(m_autoApply);

    auto* heading = new QWidget;
    auto* hl = new QHBoxLayout(heading);
    hl->setContentsMargins(0, 8, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(kitIconPixmap(QStringLiteral("menu"), themePrimaryText(), 16));
    hl->addWidget(icon);
    hl->addWidget(makeLabel(QStringLiteral("Rule pipeline"), 11, {}, 600));
    hl->addStretch();
    m_addRule = new KitButton(QStringLiteral("Add rule"));
    m_addRule->setIcon(kitIcon(QStringLiteral("add"), themePrimaryText()));
    hl->addWidget(m_addRule);
    col->addWidget(heading);

    m_ruleHost = new QWidget;
    m_ruleList = new QVBoxLayout(m_ruleHost);
    m_ruleList->setContentsMargins(0, 0, 0, 0);
    m_ruleList->setSpacing(0);
    col->addWidget(m_ruleHost);

    m_test = new QPlainTextEdit;
    m_test->setPlaceholderText(QStringLiteral("example_file.txt\nanother (copy).doc"));
    m_test->setFixedHeight(m_test->fontMetrics().lineSpacing() * 3 + 16);
    col->addWidget(editorField(QStringLiteral("Test (paste sample filenames, one per line)"), m_test));
    m_testButton = new KitButton(QStringLiteral("Test"));
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_testButton);
    testRow->addStretch();
    col->addLayout(testRow);
    m_testOutput = new QLabel;
    m_testOutput->setFont(monoFont(12));
    m_testOutput->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_testOutput->setWordWrap(true);
    m_testOutput->setContentsMargins(10, 8, 10, 8);
    m_testOutput->setAutoFillBackground(true);
    m_testOutput->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(cssColor(themePanel())));
    m_testOutput->hide();
    col->addWidget(m_testOutput);
    col->addStretch();

    // A long pipeline scrolls inside this area instead of pushing the dialog past its maximum
    // size.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    setContent(scroll);
    setMaximumSize(780, 720);
    resize(720, 680);

    setPrimaryButtonText(QStringLiteral("Save"));
    setCloseButtonText(QStringLiteral("Cancel"));

    // Connected after the boxes were filled, so the start values are not written back. Of the
    // field handlers, only this one rechecks Save; a canSave() that came to depend on another
    // field would need updateSave() in that handler too.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_draft.name = t;
        updateSave();
    });
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_draft.description = m_description->toPlainText(); });
    connect(m_extensions, &QLineEdit::textChanged, this, [this](const QString& t) { m_draft.extensionFilterText = t; });
    connect(m_autoApply, &QCheckBox::toggled, this, [this](bool on) { m_draft.autoApply = on; });
    connect(m_test, &QPlainTextEdit::textChanged, this, [this] { m_draft.testText = m_test->toPlainText(); });
    connect(m_addRule, &QPushButton::clicked, this, [this] {
        m_draft.addRule();
        rebuildRules();
    });
    // The test text is already in the draft by now, copied there by the handler of its box on
    // every change.
    connect(m_testButton, &QPushButton::clicked, this, [this] {
        m_draft.runTest();
        showTestOutput();
    });
    // Called once by hand, since no signal has fired yet to draw the rules or to set the state of
    // Save.
    rebuildRules();
    updateSave();
}

QCoro::Task<std::optional<RenameProfile>> RenameProfileEditor::edit(QWidget* parent,
                                                                    std::optional<RenameProfile> profile)
{
    ScopedDialog<RenameProfileEditor> dialog(new RenameProfileEditor(std::move(profile), parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    // The dialog can be destroyed during the wait, for instance along with its parent, so the
    // pointer is checked before the draft is read.
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const RenameProfile built = dialog->buildProfile();
    co_return built;
}

void RenameProfileEditor::updateSave()
{
    setPrimaryEnabled(m_draft.canSave());
}

// Without output in the draft the label stays as it is, hidden at first or still showing an
// earlier result.
void RenameProfileEditor::showTestOutput()
{
    if (!m_draft.testOutput)
        return;
    m_testOutput->setText(*m_draft.testOutput);
    m_testOutput->show();
}

// Starts from scratch because cards and insert points keep the position they were made with. After
// an insertion at 1, the former rule 1 is rule 2, and its old card would still speak for 1.
void RenameProfileEditor::rebuildRules()
{
    m_ruleHost->setUpdatesEnabled(false);
    while (QLayoutItem* item = m_ruleList->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The click that led here can come from an insert button in this very list, whose
            // signal is still being delivered; deleting it at once would pull it away mid-call.
            // Hiding keeps the old row out of sight until the event loop removes it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Keeps ruleChanged() and the accessors from reaching widgets that await deletion.
    m_cards.clear();
    m_inserts.clear();
    // One style sheet for the whole list: a sheet per widget costs more than the widgets.
    const QString sheet = QStringLiteral(
                              "QFrame#connector { background: %1; } QToolButton#insertPoint { border: 1px solid %2; "
                              "border-radius: 11px; color: %2; } ")
                              .arg(cssColor(themeBorder()), cssColor(themeMuted())) +
                          RuleCard::listStyleSheet();
    // Setting a sheet makes Qt restyle the whole subtree, so an unchanged one is not set again.
    // New theme colours change the text and pass this test.
    if (m_ruleHost->styleSheet() != sheet)
        m_ruleHost->setStyleSheet(sheet);
    if (m_draft.rules.isEmpty()) {
        auto* empty = new QWidget;
        auto* l = new QVBoxLayout(empty);
        auto* icon = new QLabel;
        icon->setPixmap(kitIconPixmap(QStringLiteral("menu"), themeMuted(), 32));
        icon->setAlignment(Qt::AlignCenter);
        l->addWidget(icon);
        auto* text = makeLabel(QStringLiteral("No rules yet. Click \"Add rule\" to start building your pipeline."), 10,
                               themeMuted());
        text->setAlignment(Qt::AlignCenter);
        text->setObjectName(QStringLiteral("emptyRules"));
        l->addWidget(text);
        m_ruleList->addWidget(empty);
    } else {
        const auto insertPoint = [this](int position) {
            auto* row = new QWidget;
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            auto* b = new QToolButton;
            b->setText(QStringLiteral("+"));
            b->setToolTip(QStringLiteral("Insert rule here"));
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedSize(22, 22);
            b->setObjectName(QStringLiteral("insertPoint"));
            connect(b, &QToolButton::clicked, this, [this, position] {
                m_draft.insertRule(position);
                rebuildRules();
            });
            l->addStretch();
            l->addWidget(b);
            l->addStretch();
            m_inserts.append(b);
            m_ruleList->addWidget(row);
        };
        // One insert point more than there are rules: two rules give positions 0, 1 and 2, before,
        // between and after the cards.
        insertPoint(0);
        for (int i = 0; i < m_draft.rules.size(); ++i) {
            m_ruleList->addWidget(pipelineConnector());
            auto* card = new RuleCard(this, i);
            m_cards.append(card);
            m_ruleList->addWidget(card);
            m_ruleList->addWidget(pipelineConnector());
            insertPoint(i + 1);
        }
    }
    m_ruleHost->setUpdatesEnabled(true);
}

// Refreshes the existing card instead of rebuilding, so a box being typed in keeps its focus and
// cursor. An index outside the current cards is ignored.
void RenameProfileEditor::ruleChanged(int i)
{
    if (i >= 0 && i < m_cards.size())
        m_cards[i]->refresh();
}

}  // namespace pel
