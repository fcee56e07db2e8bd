// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "What starts this pipeline": manual runs, the watch folders that send
// their new files to it, and its own triggers, each a card with its switch,
// its editor, its remove button and when it last ran and runs next. The
// panel keeps no state; it redraws from the trigger and watch-folder rows.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/PipelineTrigger.h"
#include "pipelines/triggers/TriggerEditorServices.h"

#include "core/ui/SettingsPieces.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace pel {

class KitButton;
class PipelineTriggerStore;

// "2026-03-07 09:05" in local time.
QString formatTriggerTime(const QDateTime& t);
// The card's last lines: off note or next run, then the last run.
QStringList triggerCardStatus(const PipelineTrigger& t, const QDateTime& now);

struct TriggerPanelLinks {
    std::shared_ptr<db::AppDatabase> database;  // required
    TriggerFolderChooser* chooser = nullptr;    // required
    DrivePicker* picker = nullptr;              // required
    AttachedDrives* drives = nullptr;           // required
    LibraryRootsLive* roots = nullptr;          // required
    // After every change of a trigger: the allowed folders follow the enabled triggers.
    std::function<QCoro::Task<>()> afterChange;
    std::function<QDateTime()> clock;
};

class PipelineTriggerPanel : public SettingsSection {
    Q_OBJECT
public:
    static constexpr int kMaxTriggers = 8;

    PipelineTriggerPanel(TriggerPanelLinks links, PipelineTemplate pipeline, QString noun, QWidget* parent = nullptr);
    ~PipelineTriggerPanel() override;

    const std::optional<QList<PipelineTrigger>>& triggers() const { return m_triggers; }
    qint64 pipelineId() const { return m_pipeline.id; }
    const QString& noun() const { return m_noun; }
    KitButton* addButton() const { return m_add; }
    // "On a schedule": a new daily trigger at 03:00, switched on.
    QCoro::Task<> addSchedule();
    // Runs one change of the store, then the links' after-change; a failure shows a notice.
    QCoro::Task<> apply(std::function<QCoro::Task<>(PipelineTriggerStore&)> change);

private:
    QCoro::Task<> reload();
    void redraw();
    QWidget* card(const PipelineTrigger& t);
    QDateTime now() const;

    TriggerPanelLinks m_links;
    PipelineTemplate m_pipeline;
    QString m_noun;
    std::unique_ptr<PipelineTriggerStore> m_store;
    std::optional<QList<PipelineTrigger>> m_triggers;
    QList<db::WatchfolderConfig> m_watchfolders;
    QVBoxLayout* m_watchRows;
    QVBoxLayout* m_cards;
    KitButton* m_add;
    QLabel* m_full;
    int m_generation = 0;
    QList<QMetaObject::Connection> m_watches;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
