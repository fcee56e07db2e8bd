// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/AboutSettingsPage.h"

#include "app/composition/ShellServices.h"
#include "app/settings/SettingsCatalog.h"
#include "app/shell/StartedWork.h"
#include "app/settings/ui/OssLicensesPage.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "app/settings/ui/WhatsNewDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/diag/DiagnosticsService.h"
#include "core/diag/VersionNumbers.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "views/settings/ui/SettingsLinks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSysInfo>
#include <QVBoxLayout>

namespace pel {

namespace {

QWidget* infoRow(const QString& label, const QString& value, bool monospace = false)
{
    auto* text = new QLabel(value);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    // Long values take the row's width instead of wrapping in a narrow column.
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    styleLabel(text, 12, TextTone::Primary);
    if (monospace) {
        QFont font = text->font();
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        text->setFont(font);
    }
    return new SettingsLabeledRow(label, text, 140);
}

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, 12, TextTone::Secondary);
    return label;
}

QString updateStatusText(const app::UpdateService& updates)
{
    using Status = app::UpdateService::Status;
    switch (updates.status()) {
        case Status::idle: return QStringLiteral("Not checked yet.");
        case Status::checking: return QStringLiteral("Checking…");
        case Status::upToDate: return QStringLiteral("You're up to date.");
        case Status::downloading: return QStringLiteral("Downloading update…");
        case Status::readyToInstall: return QStringLiteral("Version %1 is ready to install.").arg(updates.version());
        case Status::error: break;
    }
    return QStringLiteral("The last update check failed.");
}

void openWhatsNewOver(QWidget* page)
{
    // The task runs on by itself; the dialog deletes itself on closing.
    showWhatsNewDialog(page);
}

void openLicensesOver(QWidget* page)
{
    auto* dialog = new OssLicensesPage({}, page->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->open();
}

}  // namespace

QString AboutSettingsPage::websiteAddress()
{
    return QStringLiteral("https://pelorin.app");
}

QString AboutSettingsPage::statusAddress()
{
    return QStringLiteral("https://status.pelorin.app");
}

QString AboutSettingsPage::changelogAddress()
{
    return QStringLiteral("https://pelorin.app/changelog");
}

AboutSettingsPage::AboutSettingsPage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("aboutPage"));
    if (!m_deps.openWhatsNew)
        m_deps.openWhatsNew = openWhatsNewOver;
    if (!m_deps.openLicenses)
        m_deps.openLicenses = openLicensesOver;
    if (!m_deps.openLink)
        m_deps.openLink = [](QWidget* page, const QString& address) { return openAllowedLink(page, address, false); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::about);
    auto* page = new SettingsPageColumn(new SettingsPageHeader(heading.title, heading.description,
                                                               settingsCategoryInfo(SettingsCategory::about).iconName));
    outer->addWidget(page);

    auto* build = new SettingsSection(QStringLiteral("Build"));
    const QString name = QCoreApplication::applicationName();
    m_facts.applicationName = name;
    m_facts.version = QCoreApplication::applicationVersion().isEmpty()
                          ? std::nullopt
                          : std::optional<QString>(QCoreApplication::applicationVersion());
    build->addWidget(infoRow(QStringLiteral("Application"), aboutApplicationName(m_facts), true));
    build->addWidget(infoRow(QStringLiteral("Version"),
                             m_facts.version ? aboutVersionText(m_facts) : QStringLiteral("Loading…"), true));
    build->addWidget(infoRow(QStringLiteral("Platform"), QStringLiteral("Linux"), true));
    page->addSection(build);
    if (m_deps.updates)
        page->addSection(updatesSection());
    loadStats();

    auto* diagnostics = new SettingsSection(QStringLiteral("Diagnostics"));
    diagnostics->addWidget(
        infoRow(QStringLiteral("OS version"), m_facts.osVersion.value_or(QStringLiteral("Loading…")), true));
    diagnostics->addWidget(
        infoRow(QStringLiteral("DB schema"), QStringLiteral("v%1").arg(kCurrentSchemaVersion), true));
    diagnostics->addWidget(
        infoRow(QStringLiteral("DB file"), m_facts.databasePath.value_or(QStringLiteral("Loading…")), true));
    auto* copy = new KitButton(QStringLiteral("Copy to clipboard"), KitButton::Kind::Standard);
    copy->setObjectName(QStringLiteral("aboutCopyDiagnostics"));
    connect(copy, &QPushButton::clicked, this,
            [this] { copyToClipboardWithNotice(this, diagnosticsReport(), QStringLiteral("diagnostics")); });
    auto* copyRow = new QWidget;
    auto* copyFlow = new FlowLayout(copyRow, 8);
    copyFlow->addWidget(copy);
    if (m_deps.collectDiagnostics) {
        m_collectButton = new KitButton(QStringLiteral("Collect diagnostics file"), KitButton::Kind::Standard);
        m_collectButton->setObjectName(QStringLiteral("aboutCollectDiagnostics"));
        connect(m_collectButton, &QPushButton::clicked, this, &AboutSettingsPage::collectDiagnostics);
        copyFlow->addWidget(m_collectButton);
        m_collectRing = new ProgressRing(16, 2.0);
        m_collectRing->setVisible(false);
        copyFlow->addWidget(m_collectRing);
    }
    diagnostics->addWidget(copyRow);
    if (m_deps.collectDiagnostics)
        diagnostics->addWidget(
            settingsNote(QStringLiteral("Package recent errors and app info into a zip you can attach to "
                                        "a ticket — nothing is sent automatically.")));
    page->addSection(diagnostics);

    auto* components = new SettingsSection(QStringLiteral("Bundled components"));
    components->addWidget(
        note(QStringLiteral("Pelorin also bundles the native libraries below. Full license text for "
                            "each is in the Open-source licenses dialog.")));
    const std::pair<const char*, const char*> bundled[] = {
        {"FFmpeg",
         "LGPL — our own build of the ffmpeg and ffprobe programs, run as separate processes, plus the "
         "libraries inside the in-app player."},
        {"libmpv", "LGPL-2.1-or-later — the in-app video player, loaded as a separate shared library."},
        {"whisper.cpp", "MIT — on-device speech recognition for the Tessaly."},
        {"CTranslate2", "MIT — the on-device subtitle-translation engine."},
        {"SQLCipher / OpenSSL", "BSD-style / Apache-2.0 — encrypts the local library database."},
    };
    for (const auto& [label, value] : bundled)
        components->addWidget(infoRow(QString::fromUtf8(label), QString::fromUtf8(value)));
    page->addSection(components);

    auto* links = new SettingsSection(QStringLiteral("Links"));
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 8);
    auto add = [this, flow, row](const QString& text, std::function<void()> action) {
        auto* button = new KitButton(text, KitButton::Kind::Standard, row);
        button->setObjectName(QStringLiteral("aboutLink"));
        connect(button, &QPushButton::clicked, this, std::move(action));
        flow->addWidget(button);
    };
    add(QStringLiteral("What's new"), [this] { m_deps.openWhatsNew(this); });
    add(QStringLiteral("Open-source licenses"), [this] { m_deps.openLicenses(this); });
    add(QStringLiteral("Website"), [this] { m_deps.openLink(this, websiteAddress()); });
    add(QStringLiteral("Service status"), [this] { m_deps.openLink(this, statusAddress()); });
    add(QStringLiteral("Changelog"), [this] { m_deps.openLink(this, changelogAddress()); });
    links->addWidget(row);
    page->addSection(links);
    page->column()->addStretch(1);
}

QWidget* AboutSettingsPage::updatesSection()
{
    auto* section = new SettingsSection(QStringLiteral("Updates"));
    section->addWidget(infoRow(QStringLiteral("Auto-update"),
                               QStringLiteral("Signed updates checked at launch; verified against the embedded "
                                              "Ed25519 key.")));
    m_updateStatus = new QLabel;
    m_updateStatus->setObjectName(QStringLiteral("aboutUpdateStatus"));
    m_updateStatus->setTextFormat(Qt::PlainText);
    m_updateStatus->setWordWrap(true);
    m_updateStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    styleLabel(m_updateStatus, 12, TextTone::Primary);
    section->addWidget(new SettingsLabeledRow(QStringLiteral("Status"), m_updateStatus, 140));
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 8);
    m_checkButton = new KitButton(QStringLiteral("Check for updates"), KitButton::Kind::Standard, row);
    m_checkButton->setObjectName(QStringLiteral("aboutCheckUpdates"));
    m_installButton = new KitButton(QStringLiteral("Install and restart"), KitButton::Kind::Accent, row);
    m_installButton->setObjectName(QStringLiteral("aboutInstallUpdate"));
    flow->addWidget(m_checkButton);
    flow->addWidget(m_installButton);
    section->addWidget(row);
    section->addWidget(
        note(QStringLiteral("FFmpeg and the AI engines update on their own when a fix is published, so "
                            "a security patch never waits for an app release.")));
    app::UpdateService* updates = m_deps.updates;
    // The service outlives every settings page; the work runs to its end on its own.
    connect(m_checkButton, &QPushButton::clicked, this, [updates] {
        app::startWork([updates] { return updates->checkForUpdates(); },
                       [](const QString& error) { logLine(QStringLiteral("AboutPanel"), error); });
    });
    connect(m_installButton, &QPushButton::clicked, this, [updates] {
        app::startWork([updates] { return updates->installUpdate(); },
                       [](const QString& error) { logLine(QStringLiteral("AboutPanel"), error); });
    });
    connect(updates, &app::UpdateService::statusChanged, this, &AboutSettingsPage::showUpdateState);
    showUpdateState();
    return section;
}

void AboutSettingsPage::showUpdateState()
{
    const app::UpdateService& updates = *m_deps.updates;
    using Status = app::UpdateService::Status;
    m_updateStatus->setText(updateStatusText(updates));
    const bool busy = updates.status() == Status::checking || updates.status() == Status::downloading;
    m_checkButton->setEnabled(!busy);
    m_installButton->setVisible(updates.status() == Status::readyToInstall);
}

void AboutSettingsPage::loadStats()
{
    m_facts.osVersion = QSysInfo::prettyProductName();
    m_facts.schemaVersion = kCurrentSchemaVersion;
    if (!m_deps.databasePath.isEmpty()) {
        m_facts.databasePath = m_deps.databasePath;
        const QFileInfo file(m_deps.databasePath);
        if (file.exists())
            m_facts.databaseFileSize = file.size();
    }
    if (!m_deps.diagnostics)
        return;
    QPointer<AboutSettingsPage> self(this);
    DiagnosticsService* diagnostics = m_deps.diagnostics;
    app::startWork(
        [self, diagnostics]() -> QCoro::Task<> {
            const ApiLatencyMap latency = co_await diagnostics->snapshot();
            if (self)
                self->m_facts.latency = latency;
        },
        [](const QString& error) { logLine(QStringLiteral("AboutPanel"), error); });
}

void AboutSettingsPage::collectDiagnostics()
{
    if (!m_deps.collectDiagnostics || m_collecting)
        return;
    m_collecting = true;
    if (m_collectButton)
        m_collectButton->setEnabled(false);
    if (m_collectRing)
        m_collectRing->setVisible(true);
    QPointer<AboutSettingsPage> self(this);
    const auto collect = m_deps.collectDiagnostics;
    app::startWork(
        [self, collect]() -> QCoro::Task<> {
            std::optional<QString> path;
            bool failed = false;
            try {
                path = co_await collect(self.data());
            } catch (...) {
                logLine(QStringLiteral("AboutPanel"),
                        QStringLiteral("diagnostics collect failed: ") + errorText(std::current_exception()));
                failed = true;
            }
            if (self)
                self->finishCollecting(failed, path);
        },
        [](const QString& error) { logLine(QStringLiteral("AboutPanel"), error); });
}

void AboutSettingsPage::finishCollecting(bool failed, const std::optional<QString>& path)
{
    m_collecting = false;
    if (m_collectButton)
        m_collectButton->setEnabled(true);
    if (m_collectRing)
        m_collectRing->setVisible(false);
    NoticeOverlay* overlay = isVisible() ? NoticeOverlay::of(this) : nullptr;
    if (!overlay)
        return;
    if (failed)
        overlay->showBar(new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Could not save diagnostics"),
                                       QStringLiteral("The file could not be written. Try a different folder.")));
    else if (path)
        overlay->showBar(new NoticeBar(NoticeSeverity::Success, QStringLiteral("Diagnostics saved"),
                                       QStringLiteral("Saved to ") + *path +
                                           QStringLiteral(" — attach it to a support ticket or email.")),
                         8000);
}

QString AboutSettingsPage::diagnosticsReport() const
{
    return aboutDiagnosticsReport(m_facts, m_deps.serviceHost, DiagnosticsService::systemNow());
}

KitButton* AboutSettingsPage::linkButton(const QString& text) const
{
    for (KitButton* button : findChildren<KitButton*>(QStringLiteral("aboutLink")))
        if (button->text() == text)
            return button;
    return nullptr;
}

}  // namespace pel
