// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/diag/AboutReport.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace pel {

class DiagnosticsService;
class KitButton;

namespace app {
class UpdateService;
}

// What the About page works with.
struct AboutPageDeps {
    // Each opens its dialog over the page; none: the program's own.
    std::function<void(QWidget* page)> openWhatsNew;
    std::function<void(QWidget* page)> openLicenses;
    // Opens a web address of the project; none: the desktop's browser.
    std::function<bool(QWidget* page, const QString& address)> openLink;
    // None: no update controls.
    app::UpdateService* updates = nullptr;
    // None: no latency counters in the report.
    DiagnosticsService* diagnostics = nullptr;
    // Asks where and saves the diagnostics file: the path, or none when
    // cancelled; throws when it could not be written. None: no button.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* page)> collectDiagnostics;
    QString databasePath;
    // The host whose health the report judges.
    QString serviceHost;
};

// The About category: which build this is and on what, the self-updater's
// controls, a copyable diagnostics report, the bundled components, and the
// project's links, release notes and open-source licences.
class AboutSettingsPage : public QWidget {
    Q_OBJECT
public:
    using Deps = AboutPageDeps;
    explicit AboutSettingsPage(Deps deps = {}, QWidget* parent = nullptr);

    KitButton* linkButton(const QString& text) const;
    QString diagnosticsReport() const;
    void collectDiagnostics();
    bool collectingDiagnostics() const { return m_collecting; }
    const AboutFacts& facts() const { return m_facts; }

    static QString websiteAddress();
    static QString statusAddress();
    static QString changelogAddress();

private:
    QWidget* updatesSection();
    void showUpdateState();
    void loadStats();
    void finishCollecting(bool failed, const std::optional<QString>& path);

    Deps m_deps;
    AboutFacts m_facts;
    QLabel* m_updateStatus = nullptr;
    KitButton* m_checkButton = nullptr;
    KitButton* m_installButton = nullptr;
    KitButton* m_collectButton = nullptr;
    QWidget* m_collectRing = nullptr;
    bool m_collecting = false;
};

}  // namespace pel
