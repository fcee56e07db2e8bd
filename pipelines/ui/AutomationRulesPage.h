// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Automation Rules settings page: the count of the user's pipelines and
// actions with the way to the Pipelines screen, the "Pipeline runs" card with
// the three run limits, and the event rules of `workflow_rules`, each with
// its switch. The page keeps no state; it redraws from the live lists.

#include "pipelines/model/PipelineTemplate.h"

#include "core/ui/SettingsPieces.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

namespace db {
class AppDatabase;
}
class ChoiceBox;
class KitButton;
class PipelineLanes;
class PipelineList;
class PreferencesAccess;

// "You have 4 pipelines (3 built-in) and 6 actions (4 built-in, 2 from your regex profiles)."
QString pipelineCountsSentence(const QList<PipelineTemplate>& templates);

// Every `workflow_rules` row in stored order, read again on every change of the table.
class WorkflowRuleList : public QObject {
    Q_OBJECT
public:
    explicit WorkflowRuleList(std::shared_ptr<db::AppDatabase> database, QObject* parent = nullptr);
    ~WorkflowRuleList() override;

    // Nothing until the first read answered.
    const std::optional<QList<db::WorkflowRule>>& value() const { return m_value; }
    const QString& error() const { return m_error; }
    std::shared_ptr<db::AppDatabase> database() const { return m_database; }

signals:
    void changed();

private:
    QCoro::Task<> read();
    std::shared_ptr<db::AppDatabase> m_database;
    std::optional<QList<db::WorkflowRule>> m_value;
    QString m_error;
    int m_generation = 0;
    QMetaObject::Connection m_watch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The card that counts pipelines and actions and leads to the Pipelines screen.
class PipelineTemplatesCard : public SettingsSection {
    Q_OBJECT
public:
    // The list outlives the card, which listens while it exists.
    PipelineTemplatesCard(PipelineList& list, std::function<void()> openPipelines, QWidget* parent = nullptr);
    ~PipelineTemplatesCard() override;
    QString countText() const;
    KitButton* manageButton() const { return m_manage; }

private:
    void redraw();
    PipelineList& m_list;
    QString m_error;
    QLabel* m_count;
    KitButton* m_manage;
};

// "Pipeline runs": files at once, transcodes at once, subtitle generations at once.
class PipelineRunsCard : public SettingsSection {
    Q_OBJECT
public:
    PipelineRunsCard(PipelineLanes& lanes, PreferencesAccess& preferences, QWidget* parent = nullptr);
    // By control key: "files-at-once", "transcodes-at-once", "subtitle-generations-at-once".
    ChoiceBox* choice(const QString& key) const;
    // The save of one row's number, with the failure notice while the card is shown.
    QCoro::Task<> saveRunLimit(QString key, int n);

private:
    void redraw();
    PipelineLanes& m_lanes;
    PreferencesAccess& m_preferences;
    QList<std::pair<QString, ChoiceBox*>> m_choices;
};

struct AutomationRulesLinks {
    PipelineList* pipelines = nullptr;         // required
    PipelineLanes* lanes = nullptr;            // required
    PreferencesAccess* preferences = nullptr;  // required
    WorkflowRuleList* rules = nullptr;         // required
    // Closes the settings and opens the Sortbay in its pipelines mode.
    std::function<void()> openPipelines;
    // The page's header as the settings window names the category; no title: none.
    QString headerTitle;
    QString headerText;
    QString headerIcon;
};

class AutomationRulesPage : public QWidget {
    Q_OBJECT
public:
    explicit AutomationRulesPage(AutomationRulesLinks links, QWidget* parent = nullptr);
    PipelineTemplatesCard* templatesCard() const { return m_templates; }
    PipelineRunsCard* runsCard() const { return m_runs; }
    // The rule cards now shown, in list order.
    QList<QWidget*> ruleCards() const;
    // The text shown in place of the rules (loading, failure, empty), or empty.
    QString rulesStateText() const;

private:
    void redrawRules();
    AutomationRulesLinks m_links;
    PipelineTemplatesCard* m_templates;
    PipelineRunsCard* m_runs;
    QVBoxLayout* m_rules;
    QString m_state;
};

}  // namespace pel
