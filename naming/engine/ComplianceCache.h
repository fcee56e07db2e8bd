// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/engine/ComplianceReport.h"

#include <QObject>

#include <optional>

namespace pel {

// The latest naming compliance report of the application (empty at start):
// filled by a check, trimmed by rename runs, emptied when names change.
// Read and written on the interface thread.
class ComplianceReportState : public QObject {
    Q_OBJECT
public:
    explicit ComplianceReportState(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<ComplianceReport>& value() const { return m_value; }
    void set(std::optional<ComplianceReport> report);

signals:
    void changed();

private:
    std::optional<ComplianceReport> m_value;
};

}  // namespace pel
