// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Space used by the app" card of the Storage & Backups page: the data
// folder's size in five kinds, and Clear on the two that can go.

#include "core/ui/SettingsPieces.h"
#include "jobs/cleanup/AppFootprint.h"
#include "jobs/cleanup/CleanupEnums.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>

class QVBoxLayout;

namespace pel {

class FootprintSection : public SettingsSection {
    Q_OBJECT
public:
    explicit FootprintSection(const AppFootprint* footprint, QWidget* parent = nullptr);

    // Measures again and redraws when done.
    QCoro::Task<> refresh();
    QCoro::Task<> clear(FootprintKind kind);
    const std::optional<FootprintReport>& report() const { return m_report; }

    // Tests answer "Delete debug reports?" here instead of the user.
    std::function<QCoro::Task<bool>(QString text)> answerDeleteReports;

private:
    void redraw();

    const AppFootprint* m_footprint;
    QVBoxLayout* m_rows = nullptr;
    bool m_measuring = false;
    std::optional<QString> m_error;
    std::optional<FootprintReport> m_report;
    std::optional<FootprintKind> m_clearing;
};

}  // namespace pel
