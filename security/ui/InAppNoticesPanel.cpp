// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/ui/InAppNoticesPanel.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationEndpoints.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel::security {

// Lets the user turn in-app notices on or off, all at once or per event. The constructor builds
// the controls hidden behind a progress ring, and load then reads the stored values and shows them
// through redraw. A click updates the in-memory state first and then hands the value to the
// preferences with storeLater. m_master and m_events are what redraw draws from, so any new
// control should change them rather than only its widget.
InAppNoticesPanel::InAppNoticesPanel(PreferencesAccess& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("inAppNoticesPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("In-app notices"), this);
    styleLabel(heading, 14, TextTone::Primary, QFont::DemiBold);
    column->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("A small notice in the corner of the window when background work finishes "
                                           "— a model download, subtitle generation, a transcode, a library scan. It "
                                           "stays about five seconds; hovering keeps it."),
                            this);
    text->setWordWrap(true);
    styleLabel(text, 10, TextTone::Secondary);
    column->addWidget(text);
    m_ring = new ProgressRing(this);
    column->addWidget(m_ring, 0, Qt::AlignLeft);

    m_controls = new QWidget(this);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_masterSwitch = new ToggleSwitch(QStringLiteral("Show in-app notices"), m_controls);
    m_masterSwitch->setObjectName(QStringLiteral("inAppNoticesSwitch"));
    m_masterSwitch->setCheckable(true);
    // Listens to clicked, not toggled: redraw calls setChecked, which would emit toggled and store
    // a value the user never chose.
    connect(m_masterSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_master = on;
        redraw();
        kInAppNoticesEnabledKey.storeLater(m_preferences, on);
    });
    controls->addWidget(m_masterSwitch);
    auto* group = new QWidget(m_controls);
    auto* flow = new FlowLayout(group, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (NotificationEvent event : enumValues<NotificationEvent>()) {
        auto* box = new QCheckBox(notificationEventLabel(event), group);
        box->setObjectName(QStringLiteral("notice_") + enumName(event));
        // No redraw is needed here, as the box already shows the new tick and no other control
        // depends on it.
        connect(box, &QCheckBox::clicked, this, [this, event](bool on) {
            m_events[event] = on;
            inAppNoticeSettingKey(event).storeLater(m_preferences, on);
        });
        flow->addWidget(box);
        m_boxes.insert(event, box);
    }
    controls->addWidget(group);
    column->addWidget(m_controls);
    redraw();
    load();
}

QCoro::Task<> InAppNoticesPanel::load()
{
    QPointer<InAppNoticesPanel> self(this);
    // The reference is taken before the first wait, so the reads below need no member of a panel
    // that may be closed meanwhile.
    PreferencesAccess& prefs = m_preferences;
    const bool master = co_await isInAppNoticesEnabled(prefs);
    QHash<NotificationEvent, bool> events;
    for (NotificationEvent event : enumValues<NotificationEvent>())
        events.insert(event, co_await isEventNoticeEnabled(prefs, event));
    if (!self)
        co_return;
    // Assigned together after the last read, so the controls appear with a full set of values.
    m_master = master;
    m_events = events;
    m_loading = false;
    redraw();
    emit loaded();
}

void InAppNoticesPanel::redraw()
{
    m_ring->setVisible(m_loading);
    m_controls->setVisible(!m_loading);
    m_masterSwitch->setChecked(m_master);
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        // An event with no entry counts as on. With the master off the boxes are disabled but keep
        // their ticks.
        it.value()->setChecked(m_events.value(it.key(), true));
        it.value()->setEnabled(m_master);
    }
}

}  // namespace pel::security
