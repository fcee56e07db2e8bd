// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/FirstFrameStartup.h"
#include "app/shell/ui/StartGate.h"

#include <QWidget>

#include <optional>

namespace pel {
class PageStack;
class UiScaleController;
class UiScaleScope;
}  // namespace pel

namespace pel::app {

// The application inside the main window: the start gate under the
// interface scale, and the start-up work that waits for the first frame.
class AppRootView : public QWidget {
    Q_OBJECT
public:
    // `movedFrom`: where the library was carried forward from (the moved-install
    // notice shows above the gate), nothing when it was not.
    AppRootView(StartGate* gate, UiScaleController& scale, FirstFrameStartup& firstFrame,
                std::optional<QString> movedFrom = std::nullopt, QWidget* parent = nullptr);

    StartGate* gate() const { return m_gate; }
    // The window's page stack; the gate is inside its first page.
    PageStack* pages() const { return m_pages; }
    bool firstFrameSeen() const { return m_firstFrameSeen; }

protected:
    bool event(QEvent* event) override;

private:
    StartGate* m_gate;
    PageStack* m_pages = nullptr;
    FirstFrameStartup& m_firstFrame;
    bool m_firstFrameSeen = false;
};

}  // namespace pel::app
