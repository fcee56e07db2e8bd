// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The About page's live pieces: the update controls with the channel, the
// offer to go back to an older release, the network statistics with the
// online services' health, and the connectivity self-test.

#include "core/diag/ApiLatencyStat.h"
#include "core/diag/UpdateServiceLinux.h"
#include "support/diag/ConnectivitySelfTest.h"
#include "support/updates/PreviousVersion.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

class ChoiceBox;
class KitButton;
class PreferencesAccess;

namespace app {
class UpdateService;
}

QString updateStatusText(const UpdateState& state);
QString formatApiLatencyLine(const ApiLatencyStat& stat);
QString serviceHealthText(ServiceHealth health);

// "Check for updates", the install button when a package is ready, the
// status line and the channel selector.
class UpdateChannelPanel : public QWidget {
    Q_OBJECT
public:
    // `preferences` holds the channel; none: the selector shows Release and stores nothing.
    UpdateChannelPanel(app::UpdateService& updates, PreferencesAccess* preferences, QWidget* parent = nullptr);

    UpdateChannel shownChannel() const { return m_channel; }
    // The selector's change handler.
    void switchUpdateChannel(UpdateChannel channel);

    KitButton* checkButton() const { return m_check; }
    KitButton* installButton() const { return m_install; }
    QLabel* statusLabel() const { return m_status; }
    ChoiceBox* channelBox() const { return m_channelBox; }
    QLabel* betaNote() const { return m_betaNote; }

private:
    void refresh();

    app::UpdateService& m_updates;
    PreferencesAccess* m_preferences;
    UpdateChannel m_channel = UpdateChannel::stable;
    KitButton* m_check = nullptr;
    QWidget* m_checkRing = nullptr;
    KitButton* m_install = nullptr;
    QLabel* m_status = nullptr;
    ChoiceBox* m_channelBox = nullptr;
    QLabel* m_betaNote = nullptr;
};

// "Having trouble with this version?": an older signed release from the
// feed, with whether it can still open the library database.
class PreviousVersionRow : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        std::function<QCoro::Task<std::optional<DowngradeOffer>>()> fetchOffer;
        // Running as an AppImage with online mode on; none: never.
        std::function<bool()> mayOffer;
        // Asks before going back; none: the program's dialog.
        std::function<QCoro::Task<bool>(QWidget* row, QString title, QString text, QString accept)> confirm;
    };
    // `download` is the self-updater's, which prepares the chosen release.
    PreviousVersionRow(Deps deps, PackageDownload download, QWidget* parent = nullptr);

    // Looks for an offer when the schema version becomes known or changes.
    void setSchemaVersion(std::optional<qint64> version);
    void checkOffer();
    void goBack();

    const std::optional<DowngradeOffer>& offer() const { return m_offer; }
    bool busy() const { return m_busy; }
    QString sentence() const;
    KitButton* button() const { return m_button; }
    QString errorText() const;

private:
    void refresh();

    Deps m_deps;
    PackageDownload m_download;
    std::optional<qint64> m_schema;
    std::optional<DowngradeOffer> m_offer;
    bool m_busy = false;
    std::optional<QString> m_error;
    QLabel* m_sentence = nullptr;
    KitButton* m_button = nullptr;
    QWidget* m_ring = nullptr;
    QLabel* m_errorLabel = nullptr;
};

// Per-host network statistics, newest first.
class ApiLatencyPanel : public QWidget {
    Q_OBJECT
public:
    explicit ApiLatencyPanel(QWidget* parent = nullptr);
    void setStats(const std::optional<QMap<QString, ApiLatencyStat>>& stats);
    // "host  line" per shown line, for checks and copying.
    QStringList lines() const;

private:
    QVBoxLayout* m_rows;
    QStringList m_lines;
};

// One line on the online services' health, judged from their host's counters.
class ServiceHealthLine : public QWidget {
    Q_OBJECT
public:
    explicit ServiceHealthLine(QString host, QWidget* parent = nullptr);
    void setStats(const std::optional<QMap<QString, ApiLatencyStat>>& stats, UtcMicros now);
    ServiceHealth health() const { return m_health; }
    QString text() const;

private:
    QString m_host;
    ServiceHealth m_health = ServiceHealth::noRecentData;
    QLabel* m_icon;
    QLabel* m_text;
};

class ConnectivitySelfTestPanel : public QWidget {
    Q_OBJECT
public:
    using BuildChecks = std::function<QCoro::Task<SelfTestChecks>()>;
    explicit ConnectivitySelfTestPanel(BuildChecks build, QWidget* parent = nullptr);

    void run();
    bool running() const { return m_running; }
    const std::optional<QList<SelfTestRow>>& rows() const { return m_results; }
    KitButton* runButton() const { return m_button; }

signals:
    void finished();

private:
    void showRows();

    BuildChecks m_build;
    bool m_running = false;
    std::optional<QList<SelfTestRow>> m_results;
    KitButton* m_button;
    QWidget* m_ring;
    QVBoxLayout* m_rowsLayout;
    QWidget* m_rowsBox;
};

// The offer of a version the user chose to skip: "Install" checks for it
// again, "Not now" hides the card; both wait while the check runs.
class SkippedVersionCard : public QWidget {
    Q_OBJECT
public:
    explicit SkippedVersionCard(const QString& version, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    QLabel* title() const { return m_title; }
    KitButton* installButton() const { return m_install; }
    KitButton* dismissButton() const { return m_dismiss; }

signals:
    void installRequested();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    KitButton* m_install;
    KitButton* m_dismiss;
    QWidget* m_ring;
    bool m_busy = false;
};

}  // namespace pel
