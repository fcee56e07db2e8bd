// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The About page's "Bundled tools": each packaged tool's installed version,
// with the button that puts the kept version back or goes forward to it.

#include "core/json/Json.h"
#include "support/tools/BundledTools.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace pel {

class BundledToolsPanel : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        BundledTools* tools = nullptr;
        // Writes the switch's audit entry; none: not audited.
        std::function<QCoro::Task<>(Json details)> audit;
        // Asks before switching; none: the program's dialog.
        std::function<QCoro::Task<bool>(QWidget* panel, QString title, QString text, QString accept)> confirm;
    };
    explicit BundledToolsPanel(Deps deps, QWidget* parent = nullptr);

    void load();
    void switchVersion(const BundledToolRow& row);

    const std::optional<QList<BundledToolRow>>& rows() const { return m_rows; }
    bool loadFailed() const { return m_loadFailed; }
    const std::optional<QString>& switching() const { return m_switching; }
    // The texts shown, top to bottom, for checks.
    QStringList shownTexts() const;

signals:
    void loaded();
    void switched();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Deps m_deps;
    std::optional<QList<BundledToolRow>> m_rows;
    bool m_loadFailed = false;
    bool m_loadedOnce = false;
    std::optional<QString> m_switching;
    QVBoxLayout* m_body;
};

}  // namespace pel
