// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drawing of the cards a user adds to a page, each in the shared card
// frame; a type this build does not know draws a placeholder and is kept.

#include "naming/engine/ComplianceReport.h"
#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/DashboardPages.h"

#include <QFrame>

#include <optional>

namespace pel::dashboard {

class StatsDashboardView;

// A rounded card surface with a hairline border: the title and the subtitle
// when not empty, then the body.
class DashboardCardFrame : public QFrame {
    Q_OBJECT
public:
    DashboardCardFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent = nullptr);
};

QWidget* buildCustomCard(const DashboardCard& card, const DashboardFigures& f,
                         const std::optional<ComplianceReport>& report, StatsDashboardView& view);

}  // namespace pel::dashboard
