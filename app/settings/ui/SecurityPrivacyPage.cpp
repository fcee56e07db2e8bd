// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/SecurityPrivacyPage.h"

#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/diag/TelemetryService.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds a page with two stacked views: an overview with PIN, crash report and usage sections, and
// a security view made on first use by a factory from the dependencies. A click on either switch
// runs storeOptIns(), which hands both choices to the telemetry service; the preview button runs
// showPreview(), which awaits a snapshot and shows its JSON in a dialog. Both are coroutines, and
// the page may be destroyed while they wait, so they hold a QPointer and test it before using the
// page again. A missing factory, telemetry service or preferences store disables the controls that
// need it.
QLabel* privacyText(const QString& t, double points = 12, TextTone tone = TextTone::Primary)
{
    auto* label = new QLabel(t);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, points, tone);
    return label;
}

// The button's icon in its text colour, kept through theme changes.
void withKitIcon(KitButton* button, const QString& name)
{
    // Captures by value because the connection outlives this call, and reads the palette afresh on
    // each run to pick up the new theme's colour. The button is the connection's context, so the
    // repainting ends with it.
    auto paint = [button, name] { button->setIcon(kitIcon(name, button->palette().color(QPalette::ButtonText))); };
    paint();
    QObject::connect(&KitTheme::current(), &KitTheme::changed, button, paint);
}

}  // namespace

SecurityPrivacyPage::SecurityPrivacyPage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("securityPrivacyPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::privacyTelemetry);
    auto* page = new SettingsPageColumn(
        new SettingsPageHeader(heading.title, heading.description,
                               settingsCategoryInfo(SettingsCategory::privacyTelemetry).iconName),
        24);
    // Kept so that closeSecuritySettings() can return to it. As the first widget added to the
    // stack it is also the one shown at the start.
    m_overview = page;
    m_stack->addWidget(page);

    auto* pin = new SettingsSection(QStringLiteral("PIN & credentials"));
    pin->addWidget(
        privacyText(QStringLiteral("Set a PIN to protect the app at launch, manage stored credentials, and review "
                                   "login activity. The PIN is stored as a secure hash \u2014 it cannot be "
                                   "recovered if forgotten.")));
    m_openSecurity = new KitButton(QStringLiteral("Open security settings"));
    withKitIcon(m_openSecurity, QStringLiteral("shield"));
    // Without a factory there is no view to open. openSecuritySettings() tests the same thing
    // again for calls that do not come from the button.
    m_openSecurity->setEnabled(bool(m_deps.makeSecuritySettings));
    connect(m_openSecurity, &QPushButton::clicked, this, &SecurityPrivacyPage::openSecuritySettings);
    pin->addWidget(m_openSecurity);
    // A layout can align only a widget it already holds, so this follows addWidget().
    pin->body()->setAlignment(m_openSecurity, Qt::AlignLeft);
    page->addSection(pin);

    TelemetryService* telemetry = m_deps.telemetry;
    auto* crash = new SettingsSection(QStringLiteral("Crash reporting"));
    m_crash = new ToggleSwitch;
    m_crash->setObjectName(QStringLiteral("crashReportsSwitch"));
    // Without a service the switch shows off. setChecked() does not emit clicked(), the signal
    // connected at the end, so filling in the stored state does not write it back.
    m_crash->setChecked(telemetry && telemetry->crashOptIn());
    crash->addWidget(settingsSwitchRow(m_crash, privacyText(QStringLiteral("Send anonymous crash reports"))));
    crash->addWidget(new SettingsHint(
        QStringLiteral("A crash report carries the stack trace, the operating-system family, the PEL version and an "
                       "anonymous device identifier that a factory reset resets \u2014 never file names, library "
                       "content or personal data.")));
    page->addSection(crash);

    auto* usage = new SettingsSection(QStringLiteral("Weekly usage stats"));
    m_usage = new ToggleSwitch;
    m_usage->setObjectName(QStringLiteral("usageStatsSwitch"));
    m_usage->setChecked(telemetry && telemetry->telemetryOptIn());
    usage->addWidget(
        settingsSwitchRow(m_usage, privacyText(QStringLiteral("Send weekly aggregate usage stats (off by default)"))));
    usage->addWidget(privacyText(QStringLiteral("If you opt in, your install sends a small weekly snapshot:"), 11,
                                 TextTone::Secondary));
    // These are narrow literals, so the dashes in them have to be decoded; fromUtf8() relies on
    // the compiler storing the literals as UTF-8.
    for (const char* bullet :
         {"Counts of files renamed in the last 7 days, by type (TV / Movie / Other / Unknown).",
          "Total files renamed since you opted in (lifetime counter).", "Naming preset (Plex / Jellyfin / Custom).",
          "PEL version + OS family (Windows / Linux only \u2014 no version, no kernel).",
          "Whether AI features are enabled (yes/no \u2014 never which model).",
          "A throwaway install ID that rotates on every major version bump."})
        usage->addWidget(new BulletRow(QString::fromUtf8(bullet)));
    usage->addWidget(
        privacyText(QStringLiteral("Nothing about which files. Nothing about your library. No filenames, no "
                                   "paths, no metadata lookups, no region or IP. The Cloudflare layer in front "
                                   "of the receiving endpoint strips IP before forwarding. Per-install snapshots "
                                   "are discarded after 7 days; only fleet-wide aggregates are kept."),
                    11, TextTone::Secondary));
    m_preview = new KitButton(QStringLiteral("Show me what would be sent"));
    withKitIcon(m_preview, QStringLiteral("eye"));
    m_preview->setEnabled(telemetry != nullptr);
    // The returned task is dropped on purpose here: a QCoro task starts when called and runs on
    // without its handle.
    connect(m_preview, &QPushButton::clicked, this, [this] { showPreview(); });
    usage->addWidget(m_preview);
    usage->body()->setAlignment(m_preview, Qt::AlignLeft);
    usage->addWidget(
        privacyText(QStringLiteral("Already-sent data is aggregated; your contributions can't be deleted from the "
                                   "totals, but no further data will be sent if you turn this off. Spec: "
                                   "docs/USAGE_STATS.md."),
                    11, TextTone::Muted));
    page->addSection(usage);

    // Showing the choices needs only the service, but storing them also needs the preferences, so
    // without those a switch shows its state and cannot be changed.
    m_crash->setEnabled(telemetry && m_deps.preferences);
    m_usage->setEnabled(telemetry && m_deps.preferences);
    connect(m_crash, &QAbstractButton::clicked, this, [this] { storeOptIns(); });
    connect(m_usage, &QAbstractButton::clicked, this, [this] { storeOptIns(); });
}

QCoro::Task<> SecurityPrivacyPage::storeOptIns()
{
    // Taken before the first wait, because `this` may no longer be valid afterwards and would give
    // no sign of it.
    QPointer<SecurityPrivacyPage> self(this);
    if (!m_deps.telemetry || !m_deps.preferences)
        co_return;
    try {
        // Both switches are read before the coroutine suspends and go out together, so a click on
        // one also passes the state of the other. Crash reports come first and usage stats last;
        // both are plain booleans, so swapping them would still compile.
        co_await m_deps.telemetry->setOptIns(m_crash->isChecked(), *m_deps.preferences, m_usage->isChecked());
    } catch (const std::exception& e) {
        // If the page went away during the wait there is nowhere to show the notice, and the
        // failure is dropped.
        if (self)
            ScreenNotices(self).notice(NoticeSeverity::Error, QStringLiteral("The choice was not saved"),
                                       QString::fromUtf8(e.what()) + QStringLiteral(" Try again."));
    }
}

void SecurityPrivacyPage::openSecuritySettings()
{
    if (!m_deps.makeSecuritySettings)
        return;
    // A later visit finds m_full set and shows the same widget, so the factory is not called again
    // and the view keeps its state.
    if (!m_full) {
        auto* holder = new QWidget;
        auto* col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        // A single ampersand in button text marks a shortcut key, so it is doubled to show one.
        auto* back = new KitButton(QStringLiteral("\u2190 Security && Privacy"));
        back->setObjectName(QStringLiteral("securityBack"));
        connect(back, &QPushButton::clicked, this, &SecurityPrivacyPage::closeSecuritySettings);
        col->addWidget(back, 0, Qt::AlignLeft);
        // Adding the view to the holder's layout makes the holder its parent, so it is destroyed
        // with the page. The stretch of 1 gives it the height the back button leaves over.
        col->addWidget(m_deps.makeSecuritySettings(), 1);
        m_full = holder;
        m_stack->addWidget(holder);
    }
    m_stack->setCurrentWidget(m_full);
}

void SecurityPrivacyPage::closeSecuritySettings()
{
    // Only changes which view is on top; the security view stays in the stack for the next visit.
    m_stack->setCurrentWidget(m_overview);
}

QCoro::Task<> SecurityPrivacyPage::showPreview()
{
    QPointer<SecurityPrivacyPage> self(this);
    if (!m_deps.telemetry)
        co_return;
    Json snapshot;
    // Without a callback the snapshot is built with a null string as the preset.
    const QString namingPreset = m_deps.namingPreset ? m_deps.namingPreset() : QString();
    try {
        // namingPreset lives in the coroutine frame, so it remains valid for the whole wait even
        // if it is taken by reference.
        snapshot = co_await m_deps.telemetry->buildSnapshot(namingPreset);
    } catch (const std::exception& e) {
        if (self)
            ScreenNotices(self).notice(NoticeSeverity::Error, QStringLiteral("The preview could not be built"),
                                       QString::fromUtf8(e.what()) + QStringLiteral(" Try again."));
        co_return;
    }
    // The snapshot may arrive after the page is gone, and the dialog below needs the page as its
    // parent.
    if (!self)
        co_return;
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("What would be sent right now"), self));
    dialog->setObjectName(QStringLiteral("usagePreviewDialog"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        privacyText(QStringLiteral("This is the exact JSON your install would post on the next weekly check, if "
                                   "usage stats are on. Pressing Close does NOT send it.")));
    // dump(2) puts each member on its own line, indented two spaces per level: {"a":1} takes three
    // lines.
    auto* json = new QPlainTextEdit(QString::fromStdString(snapshot.dump(2)));
    // Read-only text can still be selected and copied.
    json->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    json->setFont(mono);
    json->setMinimumHeight(260);
    col->addWidget(json);
    dialog->setContent(body);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    dialog->setMaximumSize(720, 600);
    // Waiting here keeps `dialog` in scope while it is open. No page member is used afterwards, so
    // `self` is not tested again.
    co_await askAwaited(dialog.get());
}

}  // namespace pel
