// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/ui/AboutPieces.h"
#include "app/settings/ui/BundledToolsPanel.h"
#include "core/diag/AboutReport.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace pel {

class DiagnosticsService;
class KitButton;
class SettingsSection;
class PreferencesAccess;

namespace db {
class AppDatabase;
}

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
    // This build's number, shown after the version; none: 0.
    std::optional<QString> buildNumber;
    QString databasePath;
    // Where the report's counts come from; none: they stay unknown.
    std::shared_ptr<db::AppDatabase> database;
    // The encoder names the last capability detection verified, without a new
    // detection; none: the GPU row stays unknown.
    std::function<QCoro::Task<QStringList>()> verifiedEncoders;
    // The host whose health the report judges.
    QString serviceHost;
    // The update channel and online mode; none: Release, online.
    PreferencesAccess* preferences = nullptr;
    // An older signed release to go back to; none: no such row.
    std::function<QCoro::Task<std::optional<DowngradeOffer>>()> fetchDowngradeOffer;
    // Running as an AppImage; none: $APPIMAGE is set.
    std::function<bool()> isAppImage;
    // The connectivity self-test's checks; none: no self-test.
    ConnectivitySelfTestPanel::BuildChecks selfTestChecks;
    // The packaged tools' versions; none: no "Bundled tools" section.
    std::shared_ptr<BundledTools> bundledTools;
    // Audits a switch of a packaged tool's version.
    std::function<QCoro::Task<>(Json details)> auditToolSwitch;
    // Opens the support screen over the window; none: no button.
    std::function<void(QWidget* page)> openSupport;
    // The version of this build's update the user chose to skip; none: the
    // updater's, which records no skipped version and so always answers none.
    std::function<QCoro::Task<std::optional<QString>>(QString runningVersion)> skippedVersion;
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
    static QString sourceAddress();
    static QString issuesAddress();
    static QString communityAddress();
    static QString termsAddress();

    UpdateChannelPanel* updatePanel() const { return m_updatePanel; }
    PreviousVersionRow* previousVersionRow() const { return m_previous; }
    ConnectivitySelfTestPanel* selfTestPanel() const { return m_selfTest; }
    QLabel* gpuEncodersValue() const { return m_gpuValue; }
    // True once the loads of the page's opening have answered.
    bool statsLoaded() const { return m_statsLoaded; }
    ApiLatencyPanel* latencyPanel() const { return m_latencyPanel; }
    ServiceHealthLine* healthLine() const { return m_health; }
    BundledToolsPanel* bundledToolsPanel() const { return m_toolsPanel; }
    // Shown while a skipped version is known and the card was not dismissed.
    SkippedVersionCard* skippedVersionCard() const { return m_skippedCard; }
    // The card's "Install": forgets the skip and checks for updates again.
    void recoverSkippedUpdate();

private:
    QWidget* updatesSection();
    SettingsSection* diagnosticsSection();
    SettingsSection* attributionSection();
    SettingsSection* componentsSection();
    SettingsSection* linksSection();
    SettingsSection* communitySection();
    QLabel* footerLabel();
    void showLatency();
    void loadStats();
    void finishCollecting(bool failed, const std::optional<QString>& path);
    void loadSkippedVersion();
    void showSkippedVersion();
    void finishRecovery(bool failed);

    Deps m_deps;
    AboutFacts m_facts;
    UpdateChannelPanel* m_updatePanel = nullptr;
    PreviousVersionRow* m_previous = nullptr;
    ConnectivitySelfTestPanel* m_selfTest = nullptr;
    ApiLatencyPanel* m_latencyPanel = nullptr;
    ServiceHealthLine* m_health = nullptr;
    BundledToolsPanel* m_toolsPanel = nullptr;
    std::optional<QString> m_skippedVersion;
    bool m_skippedDismissed = false;
    bool m_recoveryBusy = false;
    QWidget* m_skippedHost = nullptr;
    SkippedVersionCard* m_skippedCard = nullptr;
    QLabel* m_gpuValue = nullptr;
    bool m_statsLoaded = false;
    KitButton* m_collectButton = nullptr;
    QWidget* m_collectRing = nullptr;
    bool m_collecting = false;
};

}  // namespace pel
