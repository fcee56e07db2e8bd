// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/patterns/ui/PatternsScreen.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "naming/patterns/PatternLibrary.h"
#include "naming/rules/ui/EditorLook.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pel {

namespace {

const PatternsTab kTabs[] = {PatternsTab::describe, PatternsTab::browse, PatternsTab::examples, PatternsTab::flatten,
                             PatternsTab::import};

QString tabLabel(PatternsTab t)
{
    switch (t) {
        case PatternsTab::describe: return QStringLiteral("Describe");
        case PatternsTab::browse: return QStringLiteral("Browse");
        case PatternsTab::examples: return QStringLiteral("Examples");
        case PatternsTab::flatten: return QStringLiteral("Flatten");
        case PatternsTab::import: return QStringLiteral("Import");
    }
    return {};
}

QString tabIcon(PatternsTab t)
{
    switch (t) {
        case PatternsTab::describe: return QStringLiteral("info");
        case PatternsTab::browse: return QStringLiteral("folder");
        case PatternsTab::examples: return QStringLiteral("copy");
        case PatternsTab::flatten: return QStringLiteral("refresh");
        case PatternsTab::import: return QStringLiteral("add");
    }
    return {};
}

QPlainTextEdit* patternTextArea(const QString& hint, int lines)
{
    auto* box = new QPlainTextEdit;
    box->setPlaceholderText(hint);
    box->setFixedHeight(box->fontMetrics().lineSpacing() * lines + 16);
    return box;
}

QLabel* cardBadge(const QString& text, const QColor& ink)
{
    QColor fill = ink;
    fill.setAlphaF(0.16);
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 6px; font-size: 9pt; "
                                    "font-weight: 600;")
                         .arg(cssColor(ink), cssColor(fill)));
    return l;
}

// Enter in the refine field runs the refinement; Shift+Enter breaks the line.
class EnterFilter : public QObject {
public:
    EnterFilter(std::function<void()> run, QObject* parent) : QObject(parent), m_run(std::move(run)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                m_run();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_run;
};

}  // namespace

QString confidenceText(double confidence)
{
    return QString::number(std::lround(confidence * 100)) + QLatin1Char('%');
}

QStringList suggestionLines(const PatternSuggestion& s)
{
    QStringList out;
    const QList<RenameRule> steps = s.steps();
    const bool multi = s.followingRules.has_value();
    for (int i = 0; i < steps.size(); ++i) {
        const QString lead = multi ? QStringLiteral("Step %1: ").arg(i + 1) : QString();
        const RenameRule& r = steps[i];
        if (!r.pattern.isEmpty())
            out.append(lead + QStringLiteral("Pattern: ") + r.pattern);
        if (!r.replacement.isEmpty())
            out.append(
                lead +
                (r.type == RenameRuleType::caseTransform ? QStringLiteral("Transform") : QStringLiteral("Template")) +
                QStringLiteral(": ") + r.replacement);
    }
    return out;
}

namespace {

// A mode whose input is one text box under its heading.
QWidget* patternTextBody(const QString& heading, QPlainTextEdit* box)
{
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(makeLabel(heading, 11, {}, 600));
    l->addWidget(box);
    return body;
}

}  // namespace

PatternsScreen::PatternsScreen(PatternsSession::Setup setup, std::function<void()> openAiSettings, QWidget* parent)
    : ContentDialog(QStringLiteral("Pattern Assist"), parent),
      m_session(new PatternsSession(setup, this)),
      m_openAiSettings(std::move(openAiSettings))
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(10);

    col->addLayout(buildTabRow());
    buildModeBodies();
    for (QWidget* b : m_bodies)
        col->addWidget(b);

    m_assistant = new QWidget;
    m_assistantHost = new QVBoxLayout(m_assistant);
    m_assistantHost->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_assistant);

    col->addWidget(buildButtonRow());
    m_message = new QLabel;
    m_message->setWordWrap(true);
    col->addWidget(m_message);

    col->addWidget(buildSuggestionsHead());
    m_cardHost = new QWidget;
    m_cardList = new QVBoxLayout(m_cardHost);
    m_cardList->setContentsMargins(0, 0, 0, 0);
    m_cardList->setSpacing(8);
    col->addWidget(m_cardHost);

    col->addWidget(buildRefineSection());
    col->addStretch();
    connectTextBoxes();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    setContent(scroll);
    setMaximumSize(720 + 48, 620 + 120);
    resize(720, 620);
    setCloseButtonText(QStringLiteral("Cancel"));

    connect(m_session, &PatternsSession::changed, this, &PatternsScreen::redraw);
    rebuildExamples();
    redraw();
    m_session->load();
}

QHBoxLayout* PatternsScreen::buildTabRow()
{
    auto* tabs = new QHBoxLayout;
    for (PatternsTab t : kTabs) {
        auto* b = new QPushButton(kitIcon(tabIcon(t), themePrimaryText()), tabLabel(t));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, t] { m_session->selectTab(t); });
        m_tabs.append(b);
        tabs->addWidget(b);
    }
    tabs->addStretch();
    return tabs;
}

// One body per tab, in the tabs' order; the shown one follows the session.
void PatternsScreen::buildModeBodies()
{
    m_describe = patternTextArea(QStringLiteral("e.g. \"Add a 3-digit number prefix to each file\""), 3);
    m_bodies[0] = patternTextBody(QStringLiteral("Describe how you want files renamed:"), m_describe);
    m_bodies[1] = buildBrowseBody();
    m_bodies[2] = buildExamplesBody();
    m_flatten = patternTextArea(QStringLiteral("e.g. (?<=\\d{4})[._-](.+?)(?=\\.\\w{3,4}$)"), 3);
    m_bodies[3] = patternTextBody(QStringLiteral("Paste a complex regex to simplify:"), m_flatten);
    m_import = patternTextArea(
        QStringLiteral("Find: (.*)\\.(\\w+)$  Replace: $1_backup.$2\n\nOr two lines: pattern then replacement. "
                       "Use $1, $2 or \\1, \\2 for capture groups."),
        4);
    m_bodies[4] = patternTextBody(
        QStringLiteral("Paste a pattern from another tool (Bulk Rename Utility, PowerRename, etc.):"), m_import);
}

QWidget* PatternsScreen::buildBrowseBody()
{
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(makeLabel(QStringLiteral("Browse built-in patterns by category:"), 11, {}, 600));
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 6);
    for (PatternCategory c : enumValues<PatternCategory>()) {
        auto* chip = new QPushButton(patternCategoryLabel(c));
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, c] {
            m_session->category = c;
            m_session->notify();
        });
        m_chips.append(chip);
        flow->addWidget(chip);
    }
    l->addWidget(chips);
    m_categoryText = makeLabel({}, 10, themeMuted());
    l->addWidget(m_categoryText);
    return body;
}

QWidget* PatternsScreen::buildExamplesBody()
{
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(makeLabel(QStringLiteral("Provide before/after examples:"), 11, {}, 600));
    m_exampleRows = new QWidget;
    m_exampleList = new QVBoxLayout(m_exampleRows);
    m_exampleList->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_exampleRows);
    m_addExample = new KitButton(QStringLiteral("Add example"));
    m_addExample->setIcon(kitIcon(QStringLiteral("add"), themePrimaryText()));
    connect(m_addExample, &QPushButton::clicked, this, [this] { m_session->addExample(); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_addExample);
    row->addStretch();
    l->addLayout(row);
    return body;
}

QWidget* PatternsScreen::buildButtonRow()
{
    m_buttonRow = new QWidget;
    auto* l = new QHBoxLayout(m_buttonRow);
    l->setContentsMargins(0, 0, 0, 0);
    m_main = new KitButton(QStringLiteral("Generate suggestions"), KitButton::Kind::Accent);
    m_startOver = new KitButton(QStringLiteral("Start over"));
    l->addWidget(m_main);
    l->addWidget(m_startOver);
    l->addStretch();
    connect(m_main, &QPushButton::clicked, this, [this] { m_session->generate(); });
    connect(m_startOver, &QPushButton::clicked, this, [this] {
        if (!m_session->busy)
            m_session->startOver();
    });
    return m_buttonRow;
}

QWidget* PatternsScreen::buildSuggestionsHead()
{
    m_suggestionsHead = new QWidget;
    auto* l = new QHBoxLayout(m_suggestionsHead);
    l->setContentsMargins(0, 4, 0, 0);
    l->addWidget(makeLabel(QStringLiteral("Suggestions"), 11, {}, 600));
    m_llmBadge = cardBadge(QStringLiteral("LLM"), themeAccent());
    l->addWidget(m_llmBadge);
    l->addStretch();
    return m_suggestionsHead;
}

// The refine box folds under its toggle; Enter in it refines as the button does.
QWidget* PatternsScreen::buildRefineSection()
{
    m_refineSection = new QWidget;
    auto* l = new QVBoxLayout(m_refineSection);
    l->setContentsMargins(0, 0, 0, 0);
    auto* toggle = new QToolButton;
    toggle->setText(QStringLiteral("Refine (tell the AI what to change)"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    l->addWidget(toggle);
    auto* inner = new QWidget;
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(16, 0, 0, 0);
    m_refine =
        patternTextArea(QStringLiteral("e.g. \"also add title case\" or \"use underscores instead of spaces\""), 2);
    il->addWidget(m_refine);
    m_refineButton = new KitButton(QStringLiteral("Refine"));
    auto* row = new QHBoxLayout;
    row->addWidget(m_refineButton);
    row->addStretch();
    il->addLayout(row);
    inner->hide();
    l->addWidget(inner);
    connect(toggle, &QToolButton::toggled, inner, [toggle, inner](bool on) {
        inner->setVisible(on);
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    const auto runRefine = [this] {
        if (!m_session->busy && !m_refine->toPlainText().trimmed().isEmpty())
            m_session->refine();
    };
    connect(m_refineButton, &QPushButton::clicked, this, runRefine);
    m_refine->installEventFilter(new EnterFilter(runRefine, m_refine));
    return m_refineSection;
}

// The text boxes write straight through to the session.
void PatternsScreen::connectTextBoxes()
{
    connect(m_describe, &QPlainTextEdit::textChanged, this,
            [this] { m_session->describeText = m_describe->toPlainText(); });
    connect(m_flatten, &QPlainTextEdit::textChanged, this,
            [this] { m_session->flattenText = m_flatten->toPlainText(); });
    connect(m_import, &QPlainTextEdit::textChanged, this, [this] { m_session->importText = m_import->toPlainText(); });
    connect(m_refine, &QPlainTextEdit::textChanged, this, [this] {
        m_session->refineText = m_refine->toPlainText();
        m_refineButton->setEnabled(!m_session->refineText.trimmed().isEmpty());
    });
}

QCoro::Task<std::optional<QList<RenameRule>>> PatternsScreen::pick(QWidget* parent, PatternsSession::Setup setup,
                                                                   std::function<void()> openAiSettings)
{
    ScopedDialog<PatternsScreen> dialog(new PatternsScreen(setup, std::move(openAiSettings), parent));
    co_await askAwaited(dialog.get());
    if (!dialog.get())
        co_return std::nullopt;
    const std::optional<QList<RenameRule>> rules = dialog->applied();
    co_return rules;
}

QPushButton* PatternsScreen::tabButton(PatternsTab tab) const
{
    return m_tabs.value(int(tab));
}

void PatternsScreen::applySuggestion(const PatternSuggestion& suggestion)
{
    m_applied = suggestion.steps();
    accept();
}

void PatternsScreen::rebuildExamples()
{
    while (QLayoutItem* item = m_exampleList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_before.clear();
    m_after.clear();
    m_remove.clear();
    for (int i = 0; i < m_session->examples.size(); ++i) {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        auto* before = new QLineEdit(m_session->examples[i].first);
        before->setPlaceholderText(QStringLiteral("Original filename"));
        auto* after = new QLineEdit(m_session->examples[i].second);
        after->setPlaceholderText(QStringLiteral("Desired filename"));
        auto* arrow = new QLabel(QStringLiteral("\u2192"));
        auto* remove = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Remove example"));
        remove->setEnabled(m_session->examples.size() > 1);
        connect(before, &QLineEdit::textChanged, this, [this, i](const QString& t) {
            if (i < m_session->examples.size())
                m_session->examples[i].first = t;
        });
        connect(after, &QLineEdit::textChanged, this, [this, i](const QString& t) {
            if (i < m_session->examples.size())
                m_session->examples[i].second = t;
        });
        connect(remove, &QToolButton::clicked, this, [this, i] { m_session->removeExample(i); });
        l->addWidget(before, 1);
        l->addWidget(arrow);
        l->addWidget(after, 1);
        l->addWidget(remove);
        m_before.append(before);
        m_after.append(after);
        m_remove.append(remove);
        m_exampleList->addWidget(row);
    }
}

void PatternsScreen::rebuildAssistant()
{
    while (QLayoutItem* item = m_assistantHost->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_session->onlineMode) {
        auto* bar =
            new NoticeBar(NoticeSeverity::Warning,
                          QStringLiteral("Offline mode \u2014 using built-in prediction engine only. Enable online "
                                         "mode in Settings to use LLM suggestions."),
                          QString());
        bar->setClosable(false);
        bar->setObjectName(QStringLiteral("offlineBox"));
        m_assistantHost->addWidget(bar);
        return;
    }
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("aiBox"));
    box->setStyleSheet(QStringLiteral("QFrame#aiBox { border: 1px solid %1; border-radius: 6px; background: %2; }")
                           .arg(cssColor(themeBorder()), cssColor(themePanel())));
    auto* l = new QVBoxLayout(box);
    auto* head = new QHBoxLayout;
    head->addWidget(makeLabel(QStringLiteral("AI enhancement"), 10, {}, 600));
    if (m_session->endpointConfigured)
        head->addWidget(cardBadge(QStringLiteral("Active"), successGreen()));
    else
        head->addWidget(makeLabel(QStringLiteral("(offline predictions active)"), 9, themeMuted()));
    head->addStretch();
    l->addLayout(head);
    if (m_session->endpointConfigured) {
        l->addWidget(
            makeLabel(QStringLiteral("Connected to LLM for enhanced suggestions. Offline predictions also active."), 9,
                      themeMuted()));
        auto* ep = makeLabel(QStringLiteral("Endpoint: ") + m_session->endpointText, 9, themeMuted());
        ep->setObjectName(QStringLiteral("endpointLine"));
        l->addWidget(ep);
    } else {
        auto* link =
            new QLabel(QStringLiteral("<a href=\"settings\">Set an LLM endpoint in Settings &gt; AI &amp; content "
                                      "analysis to enable cloud-enhanced suggestions. The built-in offline "
                                      "prediction engine works without any network.</a>"));
        link->setWordWrap(true);
        link->setObjectName(QStringLiteral("settingsLink"));
        connect(link, &QLabel::linkActivated, this, [this] {
            if (m_openAiSettings)
                m_openAiSettings();
        });
        l->addWidget(link);
    }
    m_assistantHost->addWidget(box);
}

QWidget* PatternsScreen::suggestionCard(const PatternSuggestion& s)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("suggestionCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#suggestionCard { border: 1px solid %1; border-radius: 8px; background: %2; }")
            .arg(cssColor(themeBorder()), cssColor(themeCard())));
    auto* l = new QVBoxLayout(card);
    auto* head = new QHBoxLayout;
    auto* label = makeLabel(s.label, 10, {}, 700);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("suggestionLabel"));
    head->addWidget(label, 1);
    head->addWidget(cardBadge(confidenceText(s.confidence), themeAccent()));
    if (s.source == QLatin1String("llm"))
        head->addWidget(cardBadge(QStringLiteral("LLM"), themeAccent()));
    l->addLayout(head);
    if (s.category)
        l->addWidget(makeLabel(patternCategoryLabel(*s.category), 9, themeMuted()));
    for (const QString& line : suggestionLines(s)) {
        auto* t = new QLabel(line);
        t->setFont(monoFont(9));
        t->setWordWrap(true);
        t->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(t);
    }
    const int steps = int(s.steps().size());
    auto* apply =
        new KitButton(s.followingRules ? QStringLiteral("Apply %1 steps").arg(steps) : QStringLiteral("Apply"),
                      KitButton::Kind::Accent);
    apply->setEnabled(s.confidence > 0);
    if (s.confidence <= 0)
        apply->setToolTip(
            QStringLiteral("This suggestion's confidence is too low to apply automatically. Edit the "
                           "examples above or add a rule manually."));
    connect(apply, &QPushButton::clicked, this, [this, s] { applySuggestion(s); });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(apply);
    l->addLayout(row);
    m_applyButtons.append(apply);
    return card;
}

void PatternsScreen::rebuildCards()
{
    for (QWidget* c : m_cards)
        delete c;
    m_cards.clear();
    m_applyButtons.clear();
    const bool browse = m_session->tab == PatternsTab::browse;
    const QList<PatternSuggestion> list =
        browse ? PatternLibrary::forCategory(m_session->category) : m_session->suggestions;
    if (browse && list.isEmpty()) {
        auto* none = makeLabel(QStringLiteral("No patterns in this category."), 10, themeMuted());
        m_cards.append(none);
        m_cardList->addWidget(none);
    }
    for (const PatternSuggestion& s : list) {
        QWidget* card = suggestionCard(s);
        m_cards.append(card);
        m_cardList->addWidget(card);
    }
}

void PatternsScreen::redraw()
{
    const PatternsSession& s = *m_session;
    const bool browse = s.tab == PatternsTab::browse;
    for (int i = 0; i < 5; ++i) {
        const bool active = kTabs[i] == s.tab;
        m_bodies[i]->setVisible(active);
        m_tabs[i]->setChecked(active);
        QFont f = m_tabs[i]->font();
        f.setWeight(active ? QFont::DemiBold : QFont::Normal);
        m_tabs[i]->setFont(f);
    }
    const QList<PatternCategory> cats = enumValues<PatternCategory>();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(cats[i] == s.category);
    m_categoryText->setText(patternCategoryDescription(s.category));
    if (m_before.size() != s.examples.size())
        rebuildExamples();
    rebuildAssistant();
    m_buttonRow->setVisible(!browse);
    m_main->setText(s.busy ? QStringLiteral("Generating\u2026")
                           : (s.hasGenerated ? QStringLiteral("Regenerate") : QStringLiteral("Generate suggestions")));
    m_main->setEnabled(!s.busy);
    m_startOver->setVisible(s.hasGenerated);
    m_startOver->setEnabled(!s.busy);
    m_message->setVisible(s.message.has_value());
    m_message->setText(s.message.value_or(QString()));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(errorRed())));
    bool anyLlm = false;
    for (const auto& x : s.suggestions)
        anyLlm = anyLlm || x.source == QLatin1String("llm");
    m_suggestionsHead->setVisible(!browse && !s.suggestions.isEmpty());
    m_llmBadge->setVisible(anyLlm);
    rebuildCards();
    m_refineSection->setVisible(s.tab == PatternsTab::describe && s.hasGenerated && s.endpointConfigured);
    m_refineButton->setEnabled(!s.refineText.trimmed().isEmpty());
    if (m_refine->toPlainText() != s.refineText)
        m_refine->setPlainText(s.refineText);
}

}  // namespace pel
