// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/PipelineEnums.h"
#include "security/notify/NotificationEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

class QCheckBox;

namespace pel {
class PreferencesAccess;
class ProgressRing;
class ToggleSwitch;
}  // namespace pel

namespace pel::security {

// The switches of the in-app notices: all of them, and one per event. They
// are the values the notice center reads at every post.
class InAppNoticesPanel : public QWidget {
    Q_OBJECT
public:
    explicit InAppNoticesPanel(PreferencesAccess& preferences, QWidget* parent = nullptr);

    bool isLoaded() const { return !m_loading; }
    bool masterOn() const { return m_master; }
    ToggleSwitch* masterSwitch() const { return m_masterSwitch; }
    QCheckBox* eventBox(NotificationEvent event) const { return m_boxes.value(event); }

signals:
    void loaded();

private:
    QCoro::Task<> load();
    void redraw();
    PreferencesAccess& m_preferences;
    bool m_loading = true;
    bool m_master = true;
    QHash<NotificationEvent, bool> m_events;
    ProgressRing* m_ring;
    QWidget* m_controls;
    ToggleSwitch* m_masterSwitch;
    QHash<NotificationEvent, QCheckBox*> m_boxes;
};

}  // namespace pel::security
