// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Update now" on the offer of newer packaged tools: installs them, clears
// the offer whatever happened, and says whether the update went through.

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

namespace pel {
class IconButton;
class KitButton;
class ProgressRing;
}  // namespace pel

namespace pel::sortbay {

// What the packaged-components updater offers the notice.
struct ComponentUpdater {
    // The names of the components it installed; empty when none was.
    std::function<QCoro::Task<QStringList>()> installComponentUpdates;
    std::function<void()> clearOfferedComponentUpdates;
};

// `setInstalling` shows the notice's progress state while the install runs;
// nothing more happens once the notice is gone.
QCoro::Task<> installOfferedComponentUpdates(QWidget* notice, ComponentUpdater updater,
                                             std::function<void(bool installing)> setInstalling);

// What the updater has to tell: the tools it updated ("FFmpeg") and the
// updates it offers ("FFmpeg 7.1"), by their display names.
struct ComponentUpdateOffer {
    QStringList updated;
    QStringList pending;
    bool isEmpty() const { return updated.isEmpty() && pending.isEmpty(); }
};

// The notice under the Sortbay's header while the updater has something to
// tell: tools updated for the next start, or a security update with "Update
// now". It takes no space while there is nothing.
class ComponentUpdateNotice : public QFrame {
    Q_OBJECT
public:
    explicit ComponentUpdateNotice(ComponentUpdater updater, QWidget* parent = nullptr);
    void setOffer(ComponentUpdateOffer offer);
    QLabel* textLabel() const { return m_text; }
    KitButton* updateButton() const { return m_update; }
    IconButton* dismissButton() const { return m_dismiss; }
    bool installing() const { return m_installing; }
    QCoro::Task<> updateNow();

private:
    void refresh();

    ComponentUpdater m_updater;
    ComponentUpdateOffer m_offer;
    bool m_installing = false;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    ProgressRing* m_ring = nullptr;
    KitButton* m_update = nullptr;
    IconButton* m_dismiss = nullptr;
};

}  // namespace pel::sortbay
