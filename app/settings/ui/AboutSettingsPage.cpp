// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/AboutSettingsPage.h"

#include "app/startup/ShellServices.h"
#include "app/settings/SettingsCatalog.h"
#include "app/work/StartedWork.h"
#include "app/work/ui/DiagnosticsNotice.h"
#include "app/settings/ui/OssLicensesPage.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "app/settings/ui/WhatsNewDialog.h"
#include "core/settings/OnlineMode.h"
#include "core/ui/FlowLayout.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "media/encoding/GpuCapabilities.h"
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

// Builds the About page as a column of sections and runs the background work behind it. What the
// page knows is gathered in m_facts: the constructor and the first part of loadStats() fill in
// what is at hand, and started work adds counts, encoders and latency later. The constructor's
// order matters, because the loaders use widgets made before them and diagnosticsSection() shows
// facts that loadStats() has just set. Long actions follow one pattern: a busy flag is set, a
// coroutine holds the page through a QPointer, and a finish method clears the flag and shows a
// notice.
QWidget* infoRow(const QString& label, const QString& value, bool monospace = false, QLabel** valueLabel = nullptr)
{
    auto* text = new QLabel(value);
    // Hands the label back to a caller that changes the value later, as the GPU encoders row does.
    if (valueLabel)
        *valueLabel = text;
    // A value such as a file path may hold characters that QLabel's automatic format detection
    // would take for markup, so it is shown literally.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    // Long values take the row's width instead of wrapping in a narrow column.
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    styleLabel(text, 12, TextTone::Primary);
    // The font is copied from the label after styling, so only the family and its style hint
    // change here.
    if (monospace) {
        QFont font = text->font();
        font.setFamily(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        text->setFont(font);
    }
    return new SettingsLabeledRow(label, text, 140);
}

// One of the page's counts: none when it cannot be read.
QCoro::Task<std::optional<qint64>> countAboutRows(std::shared_ptr<db::AppDatabase> database, db::CountedRows which)
{
    // The shared pointer is a by-value parameter and so lives in the coroutine frame, which keeps
    // the database object alive while the count is suspended. Every exception ends here as a log
    // line and an empty result, so one failing count does not stop the counts after it. An empty
    // table gives 0, which is different from no value.
    try {
        const qint64 n = co_await db::countRows(*database, which);
        co_return n;
    } catch (...) {
        logLine(QStringLiteral("AboutPanel"), QStringLiteral("could not count ") + db::countedRowsText(which) +
                                                  QStringLiteral(": ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, 12, TextTone::Secondary);
    return label;
}

void openWhatsNewOver(QWidget* page)
{
    // The task runs on by itself; the dialog deletes itself on closing.
    showWhatsNewDialog(page);
}

void openLicensesOver(QWidget* page)
{
    // open() returns at once, so no caller is left to delete the dialog; WA_DeleteOnClose does it.
    // The page's window is the parent, so the dialog belongs to the whole window and not to the
    // page inside it.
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

QString AboutSettingsPage::sourceAddress()
{
    return QStringLiteral("https://pelorin.app/source/");
}

// The community section appends "/new?template=…" to this, so it must not end in a slash or carry
// a query of its own.
QString AboutSettingsPage::issuesAddress()
{
    return QStringLiteral("https://github.com/pelorin/pelorin/issues");
}

QString AboutSettingsPage::communityAddress()
{
    return QStringLiteral("https://www.reddit.com/r/pelorin/");
}

// The footer puts this into plain text, so the address has to be readable as it stands.
QString AboutSettingsPage::termsAddress()
{
    return QStringLiteral("https://pelorin.app/terms");
}

// Fills in default actions first, then builds the sections from top to bottom. Sections for
// updates, bundled tools and the self-test are left out when their dependency is missing, so the
// matching member pointers are not set here in that case.
AboutSettingsPage::AboutSettingsPage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("aboutPage"));
    // From here on openWhatsNew, openLicenses and openLink are called without a check, so each
    // needs a callable. openSupport gets no default; its button is left out instead.
    if (!m_deps.openWhatsNew)
        m_deps.openWhatsNew = openWhatsNewOver;
    if (!m_deps.openLicenses)
        m_deps.openLicenses = openLicensesOver;
    if (!m_deps.openLink)
        m_deps.openLink = [](QWidget* page, const QString& address) { return openAllowedLink(page, address, false); };

    // The default lookup answers that nothing was skipped, so the card stays hidden.
    if (!m_deps.skippedVersion)
        m_deps.skippedVersion = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::about);
    auto* page = new SettingsPageColumn(new SettingsPageHeader(heading.title, heading.description,
                                                               settingsCategoryInfo(SettingsCategory::about).iconName));
    outer->addWidget(page);

    auto* build = new SettingsSection(QStringLiteral("Build"));
    const QString name = QCoreApplication::applicationName();
    m_facts.applicationName = name;
    // An empty version becomes no value, which is what loadSkippedVersion() tests before it asks
    // for a skipped version.
    m_facts.version = QCoreApplication::applicationVersion().isEmpty()
                          ? std::nullopt
                          : std::optional<QString>(QCoreApplication::applicationVersion());
    m_facts.buildNumber = m_deps.buildNumber;
    build->addWidget(infoRow(QStringLiteral("Application"), aboutApplicationName(m_facts), true));
    build->addWidget(infoRow(QStringLiteral("Version"),
                             m_facts.version ? aboutVersionText(m_facts) : QStringLiteral("Loading…"), true));
    build->addWidget(infoRow(QStringLiteral("Platform"), QStringLiteral("Linux"), true));
    page->addSection(build);
    if (m_deps.updates)
        page->addSection(updatesSection());
    if (m_deps.bundledTools) {
        auto* tools = new SettingsSection(QStringLiteral("Bundled tools"));
        BundledToolsPanel::Deps panel;
        // The panel gets a plain pointer; m_deps goes on holding the tools.
        panel.tools = m_deps.bundledTools.get();
        panel.audit = m_deps.auditToolSwitch;
        m_toolsPanel = new BundledToolsPanel(std::move(panel));
        tools->addWidget(m_toolsPanel);
        page->addSection(tools);
    }
    // The host is placed now and kept hidden, so a card that arrives later appears at this spot in
    // the column and takes no room until then. It must exist before loadSkippedVersion() is
    // called, because showSkippedVersion() uses it without a check.
    m_skippedHost = new QWidget;
    auto* skippedColumn = new QVBoxLayout(m_skippedHost);
    skippedColumn->setContentsMargins(0, 0, 0, 0);
    m_skippedHost->setVisible(false);
    page->addSection(m_skippedHost);
    if (m_deps.selfTestChecks) {
        auto* selfTest = new SettingsSection;
        m_selfTest = new ConnectivitySelfTestPanel(m_deps.selfTestChecks);
        selfTest->addWidget(m_selfTest);
        page->addSection(selfTest);
    }
    auto* online = new SettingsSection(QStringLiteral("Online services"));
    m_health = new ServiceHealthLine(m_deps.serviceHost);
    online->addWidget(m_health);
    page->addSection(online);
    // Created here although it is placed further down: with no database, encoder or diagnostics
    // source, loadStats() calls showLatency() directly, and that needs both this panel and
    // m_health.
    m_latencyPanel = new ApiLatencyPanel;
    loadSkippedVersion();
    // Has to run after updatesSection(), so that m_previous can receive the schema version, and
    // before diagnosticsSection(), which reads the OS version and database path that this call
    // sets.
    loadStats();

    page->addSection(diagnosticsSection());
    auto* latency = new SettingsSection(QStringLiteral("API latency"));
    latency->addWidget(m_latencyPanel);
    page->addSection(latency);

    page->addSection(attributionSection());
    page->addSection(componentsSection());
    page->addSection(linksSection());
    page->addSection(communitySection());
    page->column()->addWidget(footerLabel());
    // The stretch takes up spare height below the footer, so the sections stay together at the
    // top.
    page->column()->addStretch(1);
}

// The facts a bug report needs, with copying and the diagnostics file.
SettingsSection* AboutSettingsPage::diagnosticsSection()
{
    auto* diagnostics = new SettingsSection(QStringLiteral("Diagnostics"));
    diagnostics->addWidget(
        infoRow(QStringLiteral("OS version"), m_facts.osVersion.value_or(QStringLiteral("Loading…")), true));
    diagnostics->addWidget(
        infoRow(QStringLiteral("DB schema"), QStringLiteral("v%1").arg(kCurrentSchemaVersion), true));
    diagnostics->addWidget(
        infoRow(QStringLiteral("DB file"), m_facts.databasePath.value_or(QStringLiteral("Loading…")), true));
    // Unlike the rows above, this one hands out its label, because the encoder list may arrive
    // after the page is built. If the facts already hold the list, it is shown straight away.
    diagnostics->addWidget(infoRow(QStringLiteral("GPU encoders"),
                                   m_facts.gpuEncoders.value_or(QStringLiteral("Loading…")), false, &m_gpuValue));
    m_gpuValue->setObjectName(QStringLiteral("aboutGpuEncoders"));
    auto* copy = new KitButton(QStringLiteral("Copy to clipboard"), KitButton::Kind::Standard);
    copy->setObjectName(QStringLiteral("aboutCopyDiagnostics"));
    // The report is put together on the click and not when the button is made, so it includes
    // whatever has loaded by then.
    connect(copy, &QPushButton::clicked, this,
            [this] { copyToClipboardWithNotice(this, diagnosticsReport(), QStringLiteral("diagnostics")); });
    auto* copyRow = new QWidget;
    auto* copyFlow = new FlowLayout(copyRow, 8);
    copyFlow->addWidget(copy);
    // Without a collector neither the button nor the ring is made. collectDiagnostics() and
    // finishCollecting() therefore test both pointers before using them.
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

    return diagnostics;
}

// Where show and film details come from.
SettingsSection* AboutSettingsPage::attributionSection()
{
    auto* attribution = new SettingsSection(QStringLiteral("Metadata attribution"));
    auto* credit =
        new QLabel(QStringLiteral("Show and film details come from <a href=\"https://thetvdb.com\">TheTVDB</a>, "
                                  "through PEL's lookup service. Please consider adding missing "
                                  "information there."));
    credit->setObjectName(QStringLiteral("aboutAttribution"));
    credit->setTextFormat(Qt::RichText);
    credit->setWordWrap(true);
    // With external opening off, QLabel emits linkActivated instead of opening the address itself,
    // so the link goes through openLink like the page's buttons do.
    credit->setOpenExternalLinks(false);
    styleLabel(credit, 12, TextTone::Secondary);
    connect(credit, &QLabel::linkActivated, this, [this](const QString& link) { m_deps.openLink(this, link); });
    attribution->addWidget(credit);

    return attribution;
}

// The bundled native libraries and their licences.
SettingsSection* AboutSettingsPage::componentsSection()
{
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
    // The table holds narrow strings with non-ASCII characters such as the dash, so they are
    // decoded explicitly as UTF-8.
    for (const auto& [label, value] : bundled)
        components->addWidget(infoRow(QString::fromUtf8(label), QString::fromUtf8(value)));
    auto* componentRow = new QWidget;
    auto* componentFlow = new FlowLayout(componentRow, 8);
    const std::pair<QString, std::function<void()>> componentLinks[] = {
        {QStringLiteral("Source for GPL/LGPL components"), [this] { m_deps.openLink(this, sourceAddress()); }},
        {QStringLiteral("Open-source licenses"), [this] { m_deps.openLicenses(this); }},
    };
    // The connection keeps its own copy of each action, so the local table may go away when this
    // method returns. The separate object name keeps these buttons out of linkButton(), which
    // matters because "Open-source licenses" also appears in the Links section.
    for (const auto& [text, action] : componentLinks) {
        auto* button = new KitButton(text, KitButton::Kind::Standard, componentRow);
        button->setObjectName(QStringLiteral("aboutComponentLink"));
        connect(button, &QPushButton::clicked, this, action);
        componentFlow->addWidget(button);
    }
    components->addWidget(componentRow);

    return components;
}

// What's new, licences, website, status and changelog.
SettingsSection* AboutSettingsPage::linksSection()
{
    auto* links = new SettingsSection(QStringLiteral("Links"));
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 8);
    // The object name is what linkButton() searches for, and communitySection() uses the same one.
    // Texts should therefore stay distinct across both sections, or the later button cannot be
    // found by its text.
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

    return links;
}

// Bug reports, feature requests, issues, support and the community.
SettingsSection* AboutSettingsPage::communitySection()
{
    auto* community = new SettingsSection(QStringLiteral("Support + community"));
    auto* supportRow = new QWidget;
    auto* supportFlow = new FlowLayout(supportRow, 8);
    auto addSupport = [this, supportFlow, supportRow](const QString& text, std::function<void()> action) {
        auto* button = new KitButton(text, KitButton::Kind::Standard, supportRow);
        button->setObjectName(QStringLiteral("aboutLink"));
        connect(button, &QPushButton::clicked, this, std::move(action));
        supportFlow->addWidget(button);
    };
    addSupport(QStringLiteral("Report a bug"),
               [this] { m_deps.openLink(this, issuesAddress() + QStringLiteral("/new?template=bug_report.yml")); });
    addSupport(QStringLiteral("Request a feature"), [this] {
        m_deps.openLink(this, issuesAddress() + QStringLiteral("/new?template=feature_request.yml"));
    });
    addSupport(QStringLiteral("Browse issues"), [this] { m_deps.openLink(this, issuesAddress()); });
    // Shown only when the caller supplied a handler, because the constructor sets no default for
    // it and calling an empty std::function throws.
    if (m_deps.openSupport)
        addSupport(QStringLiteral("Support"), [this] { m_deps.openSupport(this); });
    addSupport(QStringLiteral("Community"), [this] { m_deps.openLink(this, communityAddress()); });
    community->addWidget(supportRow);

    return community;
}

// Who publishes the program and where its terms are.
QLabel* AboutSettingsPage::footerLabel()
{
    auto* footer = new QLabel(QStringLiteral("Pelorin is published by the Pelorin project. The end-user terms are "
                                             "published at ") +
                              termsAddress() +
                              QStringLiteral("; see the documentation section \u201cLiability & Terms\u201d for "
                                             "the full disclosure."));
    footer->setObjectName(QStringLiteral("aboutFooter"));
    // Plain text means the address is shown but is not a link.
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    styleLabel(footer, 10, TextTone::Muted);
    return footer;
}

// Call only when m_deps.updates is set: it is dereferenced here without a test, and the
// constructor checks it first. m_previous stays unset unless there is a source of downgrade
// offers.
QWidget* AboutSettingsPage::updatesSection()
{
    auto* section = new SettingsSection(QStringLiteral("Updates"));
    section->addWidget(infoRow(QStringLiteral("Auto-update"),
                               QStringLiteral("Signed updates checked at launch; verified against the embedded "
                                              "Ed25519 key.")));
    m_updatePanel = new UpdateChannelPanel(*m_deps.updates, m_deps.preferences);
    section->addWidget(m_updatePanel);
    if (m_deps.fetchDowngradeOffer) {
        PreviousVersionRow::Deps row;
        row.fetchOffer = m_deps.fetchDowngradeOffer;
        PreferencesAccess* preferences = m_deps.preferences;
        // An injected check takes precedence. Otherwise the APPIMAGE environment variable decides,
        // which the AppImage runtime sets for the program it starts.
        const std::function<bool()> appImage =
            m_deps.isAppImage ? m_deps.isAppImage : [] { return !qEnvironmentVariable("APPIMAGE").isEmpty(); };
        // Evaluated each time the row asks, so a change of the online mode counts without
        // rebuilding the page. Without preferences, online mode is taken as on. Example: an
        // AppImage with online mode off gives false, and so does an online program that is not an
        // AppImage.
        row.mayOffer = [appImage, preferences] {
            const bool online = !preferences || onlineModeOn(*preferences);
            return online && appImage();
        };
        app::UpdateService* updates = m_deps.updates;
        // The row gets its download as a function, so it needs to know nothing of the update
        // service. The lambdas capture the service and preferences pointers instead of the page.
        m_previous = new PreviousVersionRow(
            std::move(row), [updates](QString url, std::optional<QString> signature, QString version) {
                return updates->downloadAndVerify(std::move(url), std::move(signature), std::move(version));
            });
        section->addWidget(m_previous);
    }
    section->addWidget(
        note(QStringLiteral("FFmpeg and the AI engines update on their own when a fix is published, so "
                            "a security patch never waits for an app release.")));
    return section;
}

// Both widgets get the same snapshot, so the health line and the table agree. With no snapshot
// they receive an empty optional, not an empty map.
void AboutSettingsPage::showLatency()
{
    m_latencyPanel->setStats(m_facts.latency);
    m_health->setStats(m_facts.latency, DiagnosticsService::systemNow());
}

// Works in two steps. Facts that need no waiting are set before this returns, and the constructor
// relies on that; the rest is loaded by started work into a separate AboutFacts and copied over at
// the end.
void AboutSettingsPage::loadStats()
{
    m_facts.osVersion = QSysInfo::prettyProductName();
    m_facts.schemaVersion = kCurrentSchemaVersion;
    if (m_previous)
        m_previous->setSchemaVersion(m_facts.schemaVersion);
    if (!m_deps.databasePath.isEmpty()) {
        m_facts.databasePath = m_deps.databasePath;
        const QFileInfo file(m_deps.databasePath);
        // A path whose file does not exist is still shown, but its size stays unknown and is not
        // given as 0.
        if (file.exists())
            m_facts.databaseFileSize = file.size();
    }
    // With nothing to load, the stats count as loaded at once and the latency widgets are set to
    // their state without data.
    if (!m_deps.database && !m_deps.verifiedEncoders && !m_deps.diagnostics) {
        m_statsLoaded = true;
        showLatency();
        return;
    }
    QPointer<AboutSettingsPage> self(this);
    // The sources are copied into the work, so it can go on without reading m_deps from a page
    // that may be deleted meanwhile.
    app::startWork([self, database = m_deps.database, encoders = m_deps.verifiedEncoders,
                    diagnostics = m_deps.diagnostics]() -> QCoro::Task<> {
        // Each value loads on its own: one that fails stays unknown.
        AboutFacts loaded;
        if (database) {
            loaded.sortbayItems = co_await countAboutRows(database, db::CountedRows::sortbayItems);
            loaded.libraryEpisodes = co_await countAboutRows(database, db::CountedRows::libraryEpisodes);
            loaded.libraryMovies = co_await countAboutRows(database, db::CountedRows::libraryMovies);
            loaded.trackRecordEntries = co_await countAboutRows(database, db::CountedRows::trackRecordEntries);
            // This tests whether the count is known, not whether it is above zero: with 0 entries
            // the reverted ones are still counted, and only after a failed read is the second
            // query skipped.
            if (loaded.trackRecordEntries)
                loaded.trackRecordReverted = co_await countAboutRows(database, db::CountedRows::trackRecordReverted);
            loaded.transcodeQueueRows = co_await countAboutRows(database, db::CountedRows::transcodeQueueRows);
            loaded.auditLogRows = co_await countAboutRows(database, db::CountedRows::auditLogRows);
        }
        // The encoder and latency sources belong to the program around the page and can be gone with it.
        if (!self)
            co_return;
        if (encoders) {
            try {
                QStringList names = co_await encoders();
                // Only hardware encoders are kept, and sorting makes the text independent of the
                // order they came in. If none remain the text is "none verified", while a failed
                // lookup leaves the value unset, so the two cases stay apart.
                names.removeIf([](const QString& name) { return !isHardwareEncoder(name); });
                names.sort();
                loaded.gpuEncoders =
                    names.isEmpty() ? QStringLiteral("none verified") : names.join(QStringLiteral(", "));
            } catch (...) {
                logLine(QStringLiteral("AboutPanel"),
                        QStringLiteral("GPU encoders unknown: ") + errorText(std::current_exception()));
            }
        }
        if (!self)
            co_return;
        if (diagnostics) {
            try {
                loaded.latency = co_await diagnostics->snapshot();
            } catch (...) {
                logLine(QStringLiteral("AboutPanel"),
                        QStringLiteral("API latency unknown: ") + errorText(std::current_exception()));
            }
        }
        // The page may have been deleted during the last wait, so it is tested once more before
        // its members are touched.
        if (!self)
            co_return;
        // The fields are copied one by one because m_facts also holds the name, version, OS and
        // database path, which the loaded set lacks; assigning the whole struct would wipe them. A
        // new loaded value needs its own line here.
        AboutFacts& facts = self->m_facts;
        facts.sortbayItems = loaded.sortbayItems;
        facts.libraryEpisodes = loaded.libraryEpisodes;
        facts.libraryMovies = loaded.libraryMovies;
        facts.trackRecordEntries = loaded.trackRecordEntries;
        facts.trackRecordReverted = loaded.trackRecordReverted;
        facts.transcodeQueueRows = loaded.transcodeQueueRows;
        facts.auditLogRows = loaded.auditLogRows;
        facts.gpuEncoders = loaded.gpuEncoders;
        facts.latency = loaded.latency;
        // The label is made by diagnosticsSection(), after loadStats() was called. Were it not
        // there yet, nothing would be lost, since that section reads the value from m_facts
        // itself.
        if (self->m_gpuValue)
            self->m_gpuValue->setText(facts.gpuEncoders.value_or(QStringLiteral("Loading…")));
        self->m_statsLoaded = true;
        self->showLatency();
    });
}

// Asks which version was skipped, passing the running version, and leaves the display to
// showSkippedVersion(). Without a known running version there is nothing to pass, so no lookup is
// made.
void AboutSettingsPage::loadSkippedVersion()
{
    if (!m_deps.skippedVersion || !m_facts.version)
        return;
    QPointer<AboutSettingsPage> self(this);
    const auto lookup = m_deps.skippedVersion;
    const QString running = *m_facts.version;
    app::startWork(
        [self, lookup, running]() -> QCoro::Task<> {
            const std::optional<QString> skipped = co_await lookup(running);
            if (!self)
                co_return;
            self->m_skippedVersion = skipped;
            self->showSkippedVersion();
        },
        [](const QString& error) { logLine(QStringLiteral("AboutPanel"), error); });
}

// Brings the card in line with m_skippedVersion, m_skippedDismissed and m_recoveryBusy. It can be
// called after any change to them, and repeated calls with the same state keep the same card.
void AboutSettingsPage::showSkippedVersion()
{
    const bool shown = m_skippedVersion && !m_skippedDismissed;
    // A card is dropped when it should no longer show or names another version. Example: a card
    // titled "Version 2.1 is available" stays while the skipped version is 2.1 and is replaced
    // when it becomes 2.2. The text must match the title SkippedVersionCard sets, or the card
    // would be rebuilt on every call.
    if (m_skippedCard && (!shown || m_skippedCard->title()->text() != QStringLiteral("Version ") + *m_skippedVersion +
                                                                          QStringLiteral(" is available"))) {
        m_skippedCard->hide();
        // This can run inside the card's own dismissRequested signal, so deletion waits for the
        // event loop; deleting it directly would destroy the sender while it is still emitting.
        m_skippedCard->deleteLater();
        m_skippedCard = nullptr;
    }
    if (shown && !m_skippedCard) {
        m_skippedCard = new SkippedVersionCard(*m_skippedVersion, m_skippedHost);
        m_skippedHost->layout()->addWidget(m_skippedCard);
        connect(m_skippedCard, &SkippedVersionCard::installRequested, this, &AboutSettingsPage::recoverSkippedUpdate);
        connect(m_skippedCard, &SkippedVersionCard::dismissRequested, this, [this] {
            // The dismissal is kept in this page object, so a lookup result that arrives later
            // does not bring the card back here.
            m_skippedDismissed = true;
            showSkippedVersion();
        });
    }
    if (m_skippedCard)
        m_skippedCard->setBusy(m_recoveryBusy);
    m_skippedHost->setVisible(shown);
}

// Runs an update check for the skipped version. The busy flag turns away a second request until
// finishRecovery() clears it, and showSkippedVersion() passes it on to the card.
void AboutSettingsPage::recoverSkippedUpdate()
{
    if (!m_skippedVersion || m_recoveryBusy || !m_deps.updates)
        return;
    m_recoveryBusy = true;
    showSkippedVersion();
    QPointer<AboutSettingsPage> self(this);
    // The service is watched as well as the page, since either can be deleted before the work gets
    // to use it.
    QPointer<app::UpdateService> updates(m_deps.updates);
    app::startWork(
        [self, updates]() -> QCoro::Task<> {
            bool failed = false;
            try {
                // The updater keeps no skipped version to forget: checking again is the whole recovery.
                if (updates)
                    co_await updates->checkForUpdates();
            } catch (...) {
                logLine(QStringLiteral("AboutPanel"),
                        QStringLiteral("skipped-update recovery failed: ") + errorText(std::current_exception()));
                failed = true;
            }
            if (self)
                self->finishRecovery(failed);
        },
        [](const QString& error) { logLine(QStringLiteral("AboutPanel"), error); });
}

// Ends the busy state on success and on failure alike. After a failure the skipped version is
// kept, so the card stays and can be used again; after a success it is cleared and the card goes
// away.
void AboutSettingsPage::finishRecovery(bool failed)
{
    // Copied first, because the reset below empties the value that the success notice still names.
    const QString version = m_skippedVersion.value_or(QString());
    m_recoveryBusy = false;
    if (!failed)
        m_skippedVersion.reset();
    showSkippedVersion();
    // A hidden page shows no notice. The bar is created only once an overlay is found, so none is
    // left without an owner.
    NoticeOverlay* overlay = isVisible() ? NoticeOverlay::of(this) : nullptr;
    if (!overlay)
        return;
    auto* bar = failed ? new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Could not check for the update"),
                                       QStringLiteral("Try again in a moment, or download it from the website."))
                       : new NoticeBar(NoticeSeverity::Success, QStringLiteral("Checking for version ") + version,
                                       QStringLiteral("The updater will offer it again in a moment. Follow its "
                                                      "prompts to install."));
    overlay->showBar(bar, 8000);
}

// Starts one collection at a time: m_collecting blocks further calls, and the disabled button and
// the ring show it. finishCollecting() undoes all three.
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
            // Failure is kept apart from the path, because the collector can also return no path
            // without throwing, and the outcome notice is given both.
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

// The button and ring are restored before the visibility test, so a page hidden during the
// collection is usable again when it is next shown.
void AboutSettingsPage::finishCollecting(bool failed, const std::optional<QString>& path)
{
    m_collecting = false;
    if (m_collectButton)
        m_collectButton->setEnabled(true);
    if (m_collectRing)
        m_collectRing->setVisible(false);
    NoticeOverlay* overlay = isVisible() ? NoticeOverlay::of(this) : nullptr;
    if (overlay)
        showDiagnosticsOutcome(*overlay, failed, path, QStringLiteral("a support ticket"));
}

// Uses the facts as they are at the moment of the call, so values still loading or failed are
// passed on as unset. The current time goes along with the service host and the latency counters.
QString AboutSettingsPage::diagnosticsReport() const
{
    return aboutDiagnosticsReport(m_facts, m_deps.serviceHost, DiagnosticsService::systemNow());
}

// Searches all descendants, so it covers the Links and the Support + community sections. The text
// must match exactly, as in "Website"; the result is null when no button has it, for example
// "Support" when no support handler was given.
KitButton* AboutSettingsPage::linkButton(const QString& text) const
{
    for (KitButton* button : findChildren<KitButton*>(QStringLiteral("aboutLink")))
        if (button->text() == text)
            return button;
    return nullptr;
}

}  // namespace pel
