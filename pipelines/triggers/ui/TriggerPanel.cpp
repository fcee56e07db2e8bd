// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/ui/TriggerPanel.h"

#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/TriggerSchedule.h"
#include "pipelines/triggers/TriggerText.h"
#include "pipelines/triggers/ui/TriggerEditors.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/ToggleSwitch.h"
#include "database/access/AppDatabase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

namespace trigger_panel {

QLabel* panelText(const QString& text, double points, TextTone tone, int weight = QFont::Normal)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, points, tone, weight);
    return l;
}

// A line of the "what starts it" list: the title in bold, two spaces, the text.
QLabel* startRow(const QString& title, const QString& text)
{
    auto* l = new QLabel(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>&nbsp;&nbsp;") +
                         text.toHtmlEscaped());
    l->setWordWrap(true);
    l->setTextFormat(Qt::RichText);
    styleLabel(l, 10, TextTone::Secondary);
    return l;
}

void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace trigger_panel

using namespace trigger_panel;

QString formatTriggerTime(const QDateTime& t)
{
    const QDateTime local = t.toLocalTime();
    return QString::number(local.date().year()) + local.toString(QStringLiteral("-MM-dd HH:mm"));
}

QStringList triggerCardStatus(const PipelineTrigger& t, const QDateTime& now)
{
    QStringList out;
    if (!t.enabled)
        out << QStringLiteral(
            "Off: this trigger starts nothing until you switch it on. A trigger loaded from a file always starts off.");
    else if (const std::optional<QDateTime> next = triggerNextRun(t, now))
        out << QStringLiteral("Next run ") + formatTriggerTime(*next) + QLatin1Char('.');
    if (!t.lastFiredAt)
        out << QStringLiteral("Not run yet.");
    else
        out << QStringLiteral("Last ") + formatTriggerTime(*t.lastFiredAt) +
                   (t.lastResult ? QStringLiteral(": ") + *t.lastResult : QString());
    return out;
}

PipelineTriggerPanel::PipelineTriggerPanel(TriggerPanelLinks links, PipelineTemplate pipeline, QString noun,
                                           QWidget* parent)
    : SettingsSection(QStringLiteral("What starts this ") + noun, parent),
      m_links(std::move(links)),
      m_pipeline(std::move(pipeline)),
      m_noun(std::move(noun)),
      m_store(std::make_unique<PipelineTriggerStore>(m_links.database))
{
    addWidget(panelText(
        QStringLiteral("You can always run it by hand from the run card above. Add a trigger to have PEL start it on "
                       "its own: on a schedule, when new files arrive in a folder. Runs a trigger starts are listed "
                       "under Processing with \"Started by\" and the trigger."),
        10, TextTone::Secondary));
    addWidget(startRow(QStringLiteral("Manual"), QStringLiteral("Drop files or a folder on the run card. Always on.")));
    m_watchRows = new QVBoxLayout;
    body()->addLayout(m_watchRows);
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(8);
    body()->addLayout(m_cards);
    auto* addRow = new QHBoxLayout;
    m_add = new KitButton(QStringLiteral("Add trigger"));
    m_add->setObjectName(QStringLiteral("pipeline-add-trigger"));
    auto* menu = new QMenu(m_add);
    menu->addAction(QStringLiteral("On a schedule"), this, [this] { addSchedule(); });
    m_add->setMenu(menu);
    addRow->addWidget(m_add);
    m_full = panelText(QStringLiteral("A ") + m_noun + QStringLiteral(" can have ") + QString::number(kMaxTriggers) +
                           QStringLiteral(" triggers. Remove one to add another."),
                       9.5, TextTone::Muted);
    addRow->addWidget(m_full);
    addRow->addStretch(1);
    body()->addLayout(addRow);
    addWidget(panelText(
        QStringLiteral("Unattended runs stop at 20 files: a bigger batch is skipped, with the reason under the "
                       "trigger, so nothing renames a large set without you. Triggers are checked about every 15 "
                       "minutes while PEL is open, and \"new files\" also right after a library scan finds some."),
        9, TextTone::Muted));
    for (const db::Table table : {db::tables::pipelineTriggers, db::tables::watchfolderConfigs})
        m_watches << m_links.database->onTableChanges(this, table, std::nullopt, [this] { reload(); });
    redraw();
    reload();
}

PipelineTriggerPanel::~PipelineTriggerPanel()
{
    *m_alive = false;
    for (const auto& c : m_watches)
        QObject::disconnect(c);
}

QDateTime PipelineTriggerPanel::now() const
{
    return m_links.clock ? m_links.clock() : QDateTime::currentDateTime();
}

QCoro::Task<> PipelineTriggerPanel::reload()
{
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = ++m_generation;
    // The panel may be gone by the time the first read answers.
    const std::shared_ptr<db::AppDatabase> database = m_links.database;
    QList<PipelineTrigger> triggers;
    QList<db::WatchfolderConfig> folders;
    try {
        triggers = co_await m_store->triggersOf(m_pipeline.id);
        if (!*alive)
            co_return;
        folders = co_await database->allWatchfolderConfigs();
    } catch (const std::exception& e) {
        if (*alive)
            postAppNotice(this, QStringLiteral("Could not read the triggers"), std::nullopt, e);
        co_return;
    }
    if (!*alive || generation != m_generation)
        co_return;
    m_triggers = triggers;
    m_watchfolders = folders;
    redraw();
}

void PipelineTriggerPanel::redraw()
{
    clearLayout(m_watchRows);
    for (const db::WatchfolderConfig& w : m_watchfolders)
        if (w.pipelineTemplateId && *w.pipelineTemplateId == m_pipeline.id)
            m_watchRows->addWidget(startRow(QStringLiteral("Watch folder ") + triggerFolderLabel(w.sourcePath),
                                            (w.enabled ? QStringLiteral("On") : QStringLiteral("Off")) +
                                                QStringLiteral(". New files in ") + w.sourcePath +
                                                QStringLiteral(" go through this ") + m_noun +
                                                QStringLiteral(". Change it in Settings → Library → Watchfolders.")));
    clearLayout(m_cards);
    if (!m_triggers) {
        m_cards->addWidget(new ProgressRing, 0, Qt::AlignLeft);
        m_add->setEnabled(false);
        m_full->hide();
        return;
    }
    for (const PipelineTrigger& t : *m_triggers)
        m_cards->addWidget(card(t));
    const bool full = m_triggers->size() >= kMaxTriggers;
    m_add->setEnabled(!full);
    m_full->setVisible(full);
}

QWidget* PipelineTriggerPanel::card(const PipelineTrigger& t)
{
    auto* card = new SettingsSection;
    card->setObjectName(QStringLiteral("trigger-") + QString::number(t.id));
    auto* head = new QHBoxLayout;
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QStringLiteral("trigger-switch-") + QString::number(t.id));
    toggle->setChecked(t.enabled);
    const qint64 id = t.id;
    connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) {
        const QDateTime at = now();
        apply([id, on, at](PipelineTriggerStore& store) { return store.setEnabled(id, on, at); });
    });
    head->addWidget(toggle);
    head->addWidget(
        panelText(describeTrigger(t), 10.5, t.enabled ? TextTone::Primary : TextTone::Muted, QFont::DemiBold), 1);
    auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove this trigger"));
    remove->setObjectName(QStringLiteral("trigger-delete-") + QString::number(t.id));
    connect(remove, &QToolButton::clicked, this,
            [this, id] { apply([id](PipelineTriggerStore& store) -> QCoro::Task<> { co_await store.remove(id); }); });
    head->addWidget(remove);
    card->body()->addLayout(head);
    QPointer<PipelineTriggerPanel> self(this);
    card->addWidget(makeTriggerEditor(
        t, m_noun,
        [self](const PipelineTrigger& next) {
            if (self)
                self->apply([next](PipelineTriggerStore& store) -> QCoro::Task<> { co_await store.save(next); });
        },
        *m_links.chooser, *m_links.picker, *m_links.drives, *m_links.roots));
    for (const QString& line : triggerCardStatus(t, now()))
        card->addWidget(panelText(line, 9, TextTone::Muted));
    return card;
}

namespace trigger_panel {

// The allowed folders follow the triggers; that reload is not waited for, and
// its failure changes nothing the user did.
QCoro::Task<> reloadIgnoringFailure(std::function<QCoro::Task<>()> reload)
{
    try {
        co_await reload();
    } catch (...) {
    }
}

}  // namespace trigger_panel

QCoro::Task<> PipelineTriggerPanel::apply(std::function<QCoro::Task<>(PipelineTriggerStore&)> change)
{
    const std::shared_ptr<bool> alive = m_alive;
    QString failure;
    try {
        co_await change(*m_store);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (*alive && m_links.afterChange)
        QCoro::connect(trigger_panel::reloadIgnoringFailure(m_links.afterChange), this, [] {});
    if (*alive && !failure.isEmpty())
        postAppNotice(this, QStringLiteral("Could not save the trigger"), std::nullopt, failure);
}

QCoro::Task<> PipelineTriggerPanel::addSchedule()
{
    PipelineTrigger t;
    t.templateId = m_pipeline.id;
    t.kind = PipelineTriggerKind::schedule;
    t.enabled = true;
    t.cadence = ScheduleCadence::dailyAt;
    t.dailyAtMinutes = 180;
    t.intervalHours = 24;
    t.createdAt = now();
    std::function<QCoro::Task<>(PipelineTriggerStore&)> insert = [t](PipelineTriggerStore& store) -> QCoro::Task<> {
        co_await store.save(t);
    };
    co_await apply(insert);
}

}  // namespace pel
