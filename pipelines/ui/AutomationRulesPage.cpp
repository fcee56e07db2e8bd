// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/AutomationRulesPage.h"

#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/model/RunLimits.h"
#include "pipelines/rules/WorkflowRules.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "database/access/AppDatabase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace automation_page {

// Builds a settings page from three parts: a card counting pipelines and actions, a card of run
// limits, and one card per stored workflow rule. WorkflowRuleList reads the rules in a coroutine
// and emits changed(), on which the page throws its rule widgets away and builds them anew. The
// two upper cards work the same way from PipelineList and PipelineLanes, and a chosen limit is
// saved through PipelineRunLimits before the boxes are redrawn. The page and cards hold these
// sources by pointer or reference, so the sources must outlive them.
QLabel* pageText(const QString& text, double points, TextTone tone, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, points, tone, weight);
    return l;
}

// The text cut after two lines with an ellipsis, for the width given.
QString twoLines(const QString& text, const QFontMetrics& metrics, int width)
{
    // Line breaks become spaces so that the whole text can be measured and cut as a single run.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Two lines are treated as one line of double width: with a width of 240, text up to 480 wide
    // comes back whole.
    if (metrics.horizontalAdvance(flat) <= width * 2)
        return flat;
    // The width of one ellipsis is held back from the double width. With a width of 240 and an
    // ellipsis of 10, the text is cut to fit 470.
    return metrics.elidedText(flat, Qt::ElideRight, width * 2 - metrics.horizontalAdvance(QStringLiteral("…")));
}

// One limit's row. The key is the box's object name, the key for choice() and the selector in
// saveRunLimit(); the choices run from 1 to max.
struct RunRow {
    const char* key;
    const char* label;
    int max;
    const char* explanation;
};

// The keys are repeated as literals in redraw() and saveRunLimit(). A key changed only here would
// no longer be found by redraw(), and its number would be saved as the subtitle limit, the final
// else there.
const RunRow kRunRows[] = {
    {"files-at-once", "Files at once", 8,
     "How many queued files go through a pipeline together. The rest wait their turn."},
    {"transcodes-at-once", "Transcodes at once", 4,
     "How many videos convert at the same time, in pipelines and in Shrink & Convert."},
    {"subtitle-generations-at-once", "Subtitle generations at once", 2,
     "How many files a pipeline makes subtitles for at the same time. Each one keeps the speech model busy."},
};

}  // namespace automation_page

using namespace automation_page;

// Sorts templates by their number of steps: exactly one makes an action, anything else, even none,
// a pipeline. The sign and size of the id then tell the origin, so a one-step template with id -3
// is a built-in action, one with id -1000 comes from a regex profile, and one with id 12 is
// neither.
QString pipelineCountsSentence(const QList<PipelineTemplate>& templates)
{
    int pipelines = 0, builtInPipelines = 0, actions = 0, builtInActions = 0, fromProfiles = 0;
    for (const PipelineTemplate& t : templates) {
        if (t.steps().size() == 1) {
            ++actions;
            // This test has to come before the one for negative ids, which would also match. The
            // id -999 itself still counts as built-in.
            if (t.id < -999)
                ++fromProfiles;
            else if (t.id < 0)
                ++builtInActions;
        } else {
            ++pipelines;
            if (t.id < 0)
                ++builtInPipelines;
        }
    }
    // The totals include the built-in and profile ones given in the brackets. Only a count of 1
    // drops the plural s, so 0 reads "0 pipelines".
    QString s = QStringLiteral("You have ") + QString::number(pipelines) + QStringLiteral(" pipeline") +
                (pipelines == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" (") +
                QString::number(builtInPipelines) + QStringLiteral(" built-in) and ") + QString::number(actions) +
                QStringLiteral(" action") + (actions == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" (") +
                QString::number(builtInActions) + QStringLiteral(" built-in");
    if (fromProfiles >= 1)
        s += QStringLiteral(", ") + QString::number(fromProfiles) + QStringLiteral(" from your regex profiles");
    return s + QStringLiteral(").");
}

// --- the rules list ---------------------------------------------------------

WorkflowRuleList::WorkflowRuleList(std::shared_ptr<db::AppDatabase> database, QObject* parent)
    : QObject(parent), m_database(std::move(database))
{
    // The watch is set before the first read, so a change made while that read is under way starts
    // another one instead of being missed.
    m_watch = m_database->onTableChanges(this, db::tables::workflowRules, std::nullopt, [this] { read(); });
    read();
}

// A read may still be suspended when the list goes away. It holds its own share of the flag, sees
// false on resuming and leaves without touching a member.
WorkflowRuleList::~WorkflowRuleList()
{
    *m_alive = false;
    QObject::disconnect(m_watch);
}

// Loads all the rules and publishes either the new list or an error. Reads may overlap, as each
// table change starts one; only the latest may publish.
QCoro::Task<> WorkflowRuleList::read()
{
    // Copied into the coroutine before the wait, since m_alive itself is gone once the list is
    // destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    // If a second read starts while the first waits, m_generation is 2; the first resumes holding
    // 1 and drops its result, so older rows can't replace newer ones.
    const int generation = ++m_generation;
    QList<db::WorkflowRule> rules;
    QString error;
    try {
        rules = co_await loadWorkflowRules(m_database);
    } catch (...) {
        error = errorText(std::current_exception());
    }
    // The flag is tested first because m_generation is a member and may be read only while the
    // list exists.
    if (!*alive || generation != m_generation)
        co_return;
    if (error.isEmpty()) {
        // An empty table gives an empty list here, not an absent one, which is how the page tells
        // "no rules" from "still loading".
        m_value = rules;
        m_error.clear();
    } else {
        // The earlier rules stay in m_value, so a failed repeat read doesn't empty the page.
        m_error = error;
    }
    emit changed();
}

// --- the counting card ------------------------------------------------------

PipelineTemplatesCard::PipelineTemplatesCard(PipelineList& list, std::function<void()> openPipelines, QWidget* parent)
    : SettingsSection({}, parent), m_list(list)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(kitIconPixmap(QStringLiteral("refresh"), toneColor(TextTone::Accent), 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(pageText(QStringLiteral("Pipeline templates"), 12, TextTone::Primary, QFont::DemiBold));
    m_count = pageText(QString(), 10, TextTone::Secondary);
    m_count->setObjectName(QStringLiteral("pipeline-counts"));
    texts->addWidget(m_count);
    row->addLayout(texts, 1);
    m_manage = new KitButton(QStringLiteral("Manage in Pipelines"));
    m_manage->setObjectName(QStringLiteral("manage-pipelines"));
    // The callback is moved into the connection, which then owns it. With no callback given, a
    // click does nothing.
    connect(m_manage, &QPushButton::clicked, this, [open = std::move(openPipelines)] {
        if (open)
            open();
    });
    row->addWidget(m_manage, 0, Qt::AlignVCenter);
    body()->addLayout(row);
    // A fresh change of the list ends an earlier failure, so the count replaces the "unavailable"
    // text.
    connect(&m_list, &PipelineList::changed, this, [this] {
        m_error.clear();
        redraw();
    });
    connect(&m_list, &PipelineList::failed, this, [this](const QString& e) {
        m_error = e;
        redraw();
    });
    // Registered after both signals are connected, so whatever the list emits from here on reaches
    // the card. The destructor undoes it.
    m_list.addListener();
    redraw();
}

PipelineTemplatesCard::~PipelineTemplatesCard()
{
    // Pairs with addListener() in the constructor, one call for each.
    m_list.removeListener();
}

QString PipelineTemplatesCard::countText() const
{
    return m_count->text();
}

void PipelineTemplatesCard::redraw()
{
    // An error wins over a list that is still held, so an old count is never shown as current
    // after a failure.
    if (!m_error.isEmpty())
        m_count->setText(QStringLiteral("Pipeline count unavailable."));
    else if (!m_list.value())
        m_count->setText(QStringLiteral("Counting your pipelines…"));
    else
        m_count->setText(pipelineCountsSentence(*m_list.value()));
}

// --- the run limits ---------------------------------------------------------

PipelineRunsCard::PipelineRunsCard(PipelineLanes& lanes, PreferencesAccess& preferences, QWidget* parent)
    : SettingsSection(QStringLiteral("Pipeline runs"), parent), m_lanes(lanes), m_preferences(preferences)
{
    addWidget(pageText(
        QStringLiteral("How much happens at the same time. Files at once is how many files a run you start on the "
                       "Pipelines page works on together. The transcode and subtitle slots are shared by those runs, "
                       "watch folders and schedules, and Shrink & Convert runs as many conversions at once as the "
                       "transcode limit."),
        10, TextTone::Secondary));
    for (const RunRow& r : kRunRows) {
        const QString key = QString::fromLatin1(r.key);
        QList<ChoiceItem> items;
        // A max of 4 offers 1, 2, 3 and 4; there is no zero, so no limit can be switched off here.
        for (int n = 1; n <= r.max; ++n)
            items.push_back({n, QString::number(n), {}});
        // The box's callback holds a guarded pointer, which turns null when the card is destroyed,
        // rather than a bare this.
        QPointer<PipelineRunsCard> self(this);
        // The 1 is only a starting selection; redraw() at the end of the constructor puts in the
        // real limits.
        auto* box = new ChoiceBox(
            items, 1,
            [self, key](QVariant v) {
                // The save is started without waiting for it, and saveRunLimit() catches its own
                // failures.
                if (self)
                    self->saveRunLimit(key, v.toInt());
            },
            PelComboWidth::compact);
        box->setObjectName(key);
        m_choices.push_back({key, box});
        addWidget(new SettingsLabeledRow(QString::fromLatin1(r.label), box, 260));
        addWidget(new SettingsHint(QString::fromLatin1(r.explanation)));
    }
    connect(&m_lanes, &PipelineLanes::changed, this, &PipelineRunsCard::redraw);
    redraw();
}

// Searches the rows in order and gives null for an unknown key, which callers have to test for.
ChoiceBox* PipelineRunsCard::choice(const QString& key) const
{
    for (const auto& [k, box] : m_choices)
        if (k == key)
            return box;
    return nullptr;
}

// Reads the limits from the lanes, not from the preferences, so the boxes show what the lanes
// currently hold.
void PipelineRunsCard::redraw()
{
    if (ChoiceBox* b = choice(QStringLiteral("files-at-once")))
        b->setSelectedValue(m_lanes.filesAtOnce());
    if (ChoiceBox* b = choice(QStringLiteral("transcodes-at-once")))
        b->setSelectedValue(m_lanes.limitOf(QStringLiteral("transcode")));
    if (ChoiceBox* b = choice(QStringLiteral("subtitle-generations-at-once")))
        b->setSelectedValue(m_lanes.limitOf(QStringLiteral("subtitle_generate")));
}

// Stores one limit, then brings the boxes in line with the lanes. The key is taken by value
// because the coroutine goes on after the caller's string may be gone. Any key other than the two
// tested for sets the subtitle limit.
QCoro::Task<> PipelineRunsCard::saveRunLimit(QString key, int n)
{
    // The card can be closed while the save waits, so it is checked through this pointer before
    // any member is used again.
    QPointer<PipelineRunsCard> self(this);
    PipelineRunLimits limits(m_preferences, m_lanes);
    QString failure;
    try {
        if (key == QLatin1String("files-at-once"))
            co_await limits.setFilesAtOnce(n);
        else if (key == QLatin1String("transcodes-at-once"))
            co_await limits.setTranscodesAtOnce(n);
        else
            co_await limits.setSubtitleGenerationsAtOnce(n);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Runs after a failure too, so the box returns from the number just picked to the one the
    // lanes hold.
    redraw();
    if (!failure.isEmpty())
        postAppNotice(this, QStringLiteral("Could not save the pipeline run limit"),
                      QStringLiteral("The previous number still applies. Try again."), failure);
}

// --- the page ---------------------------------------------------------------

AutomationRulesPage::AutomationRulesPage(AutomationRulesLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(14);
    if (!m_links.headerTitle.isEmpty()) {
        col->addWidget(new SettingsPageHeader(m_links.headerTitle, m_links.headerText, m_links.headerIcon));
        col->addSpacing(6);
    }
    // The links' pipelines, lanes, preferences and rules are dereferenced without a test, so the
    // caller must set all four before building the page.
    m_templates = new PipelineTemplatesCard(*m_links.pipelines, m_links.openPipelines);
    col->addWidget(m_templates);
    m_runs = new PipelineRunsCard(*m_links.lanes, *m_links.preferences);
    col->addWidget(m_runs);
    col->addSpacing(6);
    col->addWidget(pageText(QStringLiteral("Automation Rules"), 14, TextTone::Primary, QFont::DemiBold));
    col->addWidget(pageText(
        QStringLiteral("Triggered actions that fire on events — not the same as Pipelines (Pipelines run a chain of "
                       "steps against the files you queue up; rules react to things that happen, like "
                       "auto-approving a subtitle that scored above a threshold). Built-in rules cover subtitle "
                       "auto-approve; custom rules and the visual builder land in a follow-up."),
        10, TextTone::Secondary));
    // The rules get a layout of their own, which redrawRules() can empty without disturbing the
    // cards and texts above it.
    m_rules = new QVBoxLayout;
    m_rules->setSpacing(10);
    col->addLayout(m_rules);
    col->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Later changes arrive by signal; the direct call after it draws whatever the list already
    // holds.
    connect(m_links.rules, &WorkflowRuleList::changed, this, &AutomationRulesPage::redrawRules);
    redrawRules();
}

QList<QWidget*> AutomationRulesPage::ruleCards() const
{
    QList<QWidget*> out;
    // Picks the cards by their name, which leaves out the ring and the state texts. The switches'
    // names also begin with "rule-", but they sit inside the cards and are not items of this
    // layout.
    for (int i = 0; i < m_rules->count(); ++i)
        if (QWidget* w = m_rules->itemAt(i)->widget(); w && w->objectName().startsWith(QLatin1String("rule-")))
            out << w;
    return out;
}

QString AutomationRulesPage::rulesStateText() const
{
    return m_state;
}

// Empties the rules layout, then draws exactly one of four outcomes: load error, loading, no
// rules, or the cards. The first three also leave their text in m_state, which stays empty when
// cards are shown.
void AutomationRulesPage::redrawRules()
{
    while (QLayoutItem* item = m_rules->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once; deleted later, as a control of the row may be the sender.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the item to the caller, and deleting it does not delete its widget, hence
        // the separate handling above.
        delete item;
    }
    m_state.clear();
    WorkflowRuleList& list = *m_links.rules;
    // The error is shown only when no rules were ever read. After a failed repeat read the last
    // good rules are drawn instead.
    if (!list.error().isEmpty() && !list.value()) {
        m_state = QStringLiteral("Could not load your rules: ") + list.error();
        m_rules->addWidget(pageText(m_state, 10, TextTone::Error));
        return;
    }
    if (!list.value()) {
        m_state = QStringLiteral("Loading");
        auto* ring = new ProgressRing;
        m_rules->addWidget(ring, 0, Qt::AlignLeft);
        return;
    }
    if (list.value()->isEmpty()) {
        m_state = QStringLiteral("No workflow rules yet.");
        m_rules->addWidget(new EmptyStateView(
            QStringLiteral("info"), m_state,
            QStringLiteral("The built-in rules ship with first launch — if you see this message, the database may "
                           "not have been seeded yet. Restart the app to re-seed. Custom rule editing is on the "
                           "roadmap; for now you can import a pel-workflow-rule JSON file via Settings → Import.")));
        return;
    }
    // Each switch's handler keeps a share of the database, so it stays open for as long as a card
    // can still use it.
    const std::shared_ptr<db::AppDatabase> database = list.database();
    for (const db::WorkflowRule& rule : *list.value()) {
        auto* card = new SettingsSection;
        card->setObjectName(QStringLiteral("rule-") + QString::number(rule.id));
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(pageText(rule.name, 11, TextTone::Primary, QFont::DemiBold));
        if (rule.isBuiltIn) {
            QLabel* badge = pageText(QStringLiteral("Built-in"), 8.5, TextTone::Accent, QFont::DemiBold);
            badge->setWordWrap(false);
            head->addWidget(badge, 0, Qt::AlignVCenter);
        }
        head->addStretch(1);
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QStringLiteral("rule-switch-") + QString::number(rule.id));
        // Set before the signal is connected; otherwise drawing an enabled rule would itself count
        // as a toggle and be written back.
        toggle->setChecked(rule.enabled);
        // The rule is captured by copy, as the list may be replaced while the card exists. The
        // card is the context object, so the connection ends with it.
        connect(toggle, &QAbstractButton::toggled, card,
                [database, rule](bool on) { setWorkflowRuleEnabled(database, rule, on); });
        head->addWidget(toggle, 0, Qt::AlignVCenter);
        card->body()->addLayout(head);
        card->addWidget(pageText(QStringLiteral("Trigger: ") + rule.trigger, 9.5, TextTone::Secondary));
        const QFontMetrics metrics(font());
        // The width is taken at the time of drawing: a page 900 wide gives 780, and one 300 wide
        // gives the floor of 240 instead of 180.
        const int width = std::max(240, this->width() - 120);
        card->addWidget(pageText(QStringLiteral("Conditions: ") + twoLines(rule.conditionsJson, metrics, width), 9.5,
                                 TextTone::Secondary));
        card->addWidget(pageText(QStringLiteral("Actions: ") + twoLines(rule.actionsJson, metrics, width), 9.5,
                                 TextTone::Secondary));
        m_rules->addWidget(card);
    }
}

}  // namespace pel
