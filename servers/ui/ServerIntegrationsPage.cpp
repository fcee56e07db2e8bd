// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "servers/ui/ServerIntegrationsPage.h"
#include "servers/ui/ServerTypeTexts.h"

#include "core/log/Log.h"
#include "core/text/TextSanitizer.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "servers/clients/CertificatePins.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/health/ServerConnectionsStream.h"
#include "servers/ui/ServerEditDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace pel::servers {

namespace {
// Builds a scrolling settings page in three parts: the saved servers, a form for adding one, and
// the playlist auto-sync schedule. Rows arrive from ServerConnectionsStream through
// setConnections, and rebuildConnections redraws the whole server area from m_rows, m_loadError,
// the rescan flags and the health failures. User actions run as coroutines that record their state
// in members, redraw, await the work and then report a notice. Because the page can be destroyed
// during an await, those that touch it afterwards first check the shared m_alive flag.
constexpr BoolPreference kAutoSyncEnabled{"playlist_auto_sync_enabled"};
// Counted in whole hours. The constructor reads it with a fallback of 24, and
// setPlaylistAutoSyncIntervalHours writes it.
constexpr IntPreference kAutoSyncHours{"playlist_auto_sync_interval_hours"};

// The comparison is exact and case-sensitive, so "plex" gets its own example while "Plex" would
// get the generic last line. The types "emby" and "tautulli" are not offered by the form's type
// box, but setFormType accepts any string, so they are answered here too.
QString urlExample(const QString& type)
{
    if (type == QLatin1String("plex"))
        return QStringLiteral("Example: http://192.168.1.20:32400 (no trailing slash)");
    if (type == QLatin1String("jellyfin") || type == QLatin1String("emby"))
        return QStringLiteral("Example: http://192.168.1.20:8096 (or https with a reverse proxy)");
    if (type == QLatin1String("tautulli"))
        return QStringLiteral("Example: http://192.168.1.20:8181");
    return QStringLiteral("Example: http://<host>:<port>");
}

// Placeholder for the token field, matched on the same exact type strings as urlExample. An
// unknown type still gets a usable generic text instead of an empty field.
QString tokenHint(const QString& type)
{
    if (type == QLatin1String("plex"))
        return QStringLiteral("X-Plex-Token (24-char alphanumeric)");
    if (type == QLatin1String("jellyfin") || type == QLatin1String("emby"))
        return QStringLiteral("API key from Dashboard → API Keys");
    if (type == QLatin1String("tautulli"))
        return QStringLiteral("API key from Settings → Web Interface → API");
    return QStringLiteral("API key");
}

// Labels wrap by default so that long explanations follow the page width. A caller that needs a
// single line has to switch wrapping off again, as the URL line in rebuildConnections does.
QLabel* pageText(const QString& text, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, points, tone, weight);
    return label;
}

// A control of a fixed width is aligned: unaligned, it capped the column's
// width and the row spread its spare room around the label and the control.
QWidget* formRow(const QString& label, QWidget* control, QWidget* parent, QLabel* below = nullptr,
                 Qt::Alignment controlAlignment = {})
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = pageText(label, 10, TextTone::Secondary, row);
    // The same fixed title width in each row lines the controls up in one column across separate
    // rows, which share no common grid.
    title->setFixedWidth(140);
    line->addWidget(title, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(control, 0, controlAlignment);
    if (below)
        column->addWidget(below);
    // The inner column has no parent widget until this call. Joining it to the row's layout is
    // what makes the control and the text below it children of the row, so they are destroyed with
    // it whatever parent they were created with.
    line->addLayout(column, 1);
    return row;
}
// A failed read counts as none: the hint then still says how to get there.
QCoro::Task<bool> anyLibraryRoot(db::AppDatabase& database)
{
    try {
        const QStringList roots = co_await db::libraryRootPaths(database);
        // Only whether the list is empty matters: one library root is enough to drop the hint from
        // the "Server saved." notice.
        co_return !roots.isEmpty();
    } catch (...) {
        logLine(QStringLiteral("ServerIntegrationsPage"), errorText(std::current_exception()));
    }
    co_return false;
}

}  // namespace

ServerIntegrationsPage::ServerIntegrationsPage(ServerIntegrationsLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->addWidget(new SettingsPageHeader(
        QStringLiteral("Server Integrations"),
        QStringLiteral("Connect Plex or Jellyfin endpoints. Tokens are stored in OS-keychain-backed secure storage."),
        QStringLiteral("home"), body));

    // The server area is a widget of its own, so rebuildConnections can empty its column without
    // disturbing the form and the sync card further down the page.
    m_connections = new QWidget(body);
    m_connectionsColumn = new QVBoxLayout(m_connections);
    m_connectionsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_connections);

    auto* add = new SettingsSection(QStringLiteral("Add a server"), body);
    // Starts on m_type, which is "plex" until something changes it. A choice goes through
    // setFormType, so the hints, the help link and the type that gets saved all follow the same
    // member.
    m_typeBox = new ChoiceBox(
        {{QStringLiteral("plex"), QStringLiteral("Plex"), {}, true},
         {QStringLiteral("jellyfin"), QStringLiteral("Jellyfin"), {}, true}},
        m_type, [this](QVariant v) { setFormType(v.toString()); }, PelComboWidth::standard, {}, add);
    add->addWidget(formRow(QStringLiteral("Type"), m_typeBox, add, nullptr, Qt::AlignLeft));
    m_name = new TextBox(QString(), add);
    add->addWidget(formRow(QStringLiteral("Name"), m_name, add));
    m_url = new TextBox(QString(), add);
    m_urlExample = pageText(QString(), 9, TextTone::Muted, add);
    add->addWidget(formRow(QStringLiteral("URL"), m_url, add, m_urlExample));
    m_token = new TextBox(QString(), add);
    m_token->setEchoMode(QLineEdit::Password);
    auto* tokenColumn = new QWidget(add);
    auto* tokenLines = new QVBoxLayout(tokenColumn);
    tokenLines->setContentsMargins(0, 0, 0, 0);
    tokenLines->addWidget(m_token);
    m_tokenHelp = new QPushButton(tokenColumn);
    m_tokenHelp->setFlat(true);
    m_tokenHelp->setCursor(Qt::PointingHandCursor);
    // The type is read at the moment of the click, so one connection serves each form type. Plex
    // and Tautulli lead to a web page, Jellyfin and Emby to a dialog with steps, and any other
    // type does nothing.
    connect(m_tokenHelp, &QPushButton::clicked, this, [this] {
        if (m_type == QLatin1String("plex") || m_type == QLatin1String("tautulli")) {
            const QString address = m_type == QLatin1String("plex")
                                        ? QStringLiteral(
                                              "https://support.plex.tv/articles/"
                                              "204059436-finding-an-authentication-token-x-plex-token/")
                                        : QStringLiteral("https://docs.tautulli.com/");
            if (m_links.openUrl)
                m_links.openUrl(address);
            else
                QDesktopServices::openUrl(QUrl(address));
            return;
        }
        if (m_type != QLatin1String("jellyfin") && m_type != QLatin1String("emby"))
            return;
        auto* dialog =
            new ContentDialog(QStringLiteral("Create a ") + productName(m_type) + QStringLiteral(" API key"), this);
        dialog->setMaximumWidth(460);
        // The steps are written as rich text, which is why the angle brackets around the server
        // placeholder are entities; typed plainly they would be taken for a tag and vanish.
        dialog->setContentText(
            QStringLiteral("<b>1.</b> Open your server's web interface and sign in as an administrator.<br>"
                           "<b>2.</b> Open the Dashboard (hamburger menu → Administration → Dashboard).<br>"
                           "<b>3.</b> In the left menu, under Advanced, click API Keys.<br>"
                           "<b>4.</b> Click the + button, name the key (e.g. \"Pelorin\"), and click OK.<br>"
                           "<b>5.</b> Copy the generated key and paste it into the API key field here.<br><br>"
                           "Tip: the API Keys page is usually at &lt;your-server&gt;/web/#/dashboard/keys."));
        dialog->setCloseButtonText(QStringLiteral("Close"));
        // The result is not awaited because the dialog only informs. A QCoro task starts at once
        // and runs on after its Task object is dropped, and ask() disposes of the dialog when it
        // closes.
        ask(dialog);
    });
    tokenLines->addWidget(m_tokenHelp, 0, Qt::AlignLeft);
    add->addWidget(formRow(QStringLiteral("Token"), tokenColumn, add));
    m_local = new QCheckBox(QStringLiteral("Connection is on a private/local network"), add);
    add->addWidget(formRow(QStringLiteral("Local network"), m_local, add));
    m_metadata = new QCheckBox(QStringLiteral("Use server metadata for matching"), add);
    m_metadata->setChecked(true);
    add->addWidget(formRow(QStringLiteral("Server metadata"), m_metadata, add));
    m_prefix = new TextBox(QStringLiteral("e.g. /media/tv or Z:\\share"), add);
    add->addWidget(formRow(
        QStringLiteral("Media path prefix"), m_prefix, add,
        pageText(QStringLiteral("Maps the folder this server reports to the matching folder on this computer so the "
                                "Match Checker can line them up. Works for any folder — TV, movies, or mixed media. "
                                "Enter the leading part of the path as the server reports it; for example if the "
                                "server lists /media/tv/... but your files live in D:\\Library\\TV, enter /media/tv "
                                "here. Leave blank if the paths already match. You can also set this later from the "
                                "Match Checker."),
                 9, TextTone::Muted, add)));
    m_selfSigned = new QCheckBox(QStringLiteral("Allow self-signed / untrusted certificate"), add);
    m_selfSignedWarning =
        pageText(QStringLiteral("Skips certificate validation for this server. Only enable for a server you control — "
                                "it exposes the connection to interception on an untrusted network. Prefer a valid "
                                "certificate or reverse proxy where you can."),
                 9, TextTone::Warning, add);
    add->addWidget(formRow(QStringLiteral("Certificate"), m_selfSigned, add, m_selfSignedWarning));
    // Covers later clicks only. The state the warning starts in comes from rebuildForm at the end
    // of the constructor, which hides it while the box is unchecked.
    connect(m_selfSigned, &QCheckBox::toggled, this, [this](bool on) { m_selfSignedWarning->setVisible(on); });
    m_add = new KitButton(QStringLiteral("Add server"), KitButton::Kind::Accent, add);
    m_add->setObjectName(QStringLiteral("addServer"));
    // The returned task is dropped, so nobody receives an exception from it. That is why
    // saveNewServerConnection turns failures of the save into notices itself.
    connect(m_add, &QPushButton::clicked, this, [this] { saveNewServerConnection(); });
    add->addWidget(m_add);
    column->addWidget(add);

    auto* sync = new SettingsSection(QStringLiteral("Playlist Auto-Sync"), body);
    sync->addWidget(pageText(QStringLiteral("Automatically push playlists to their synced Plex/Jellyfin servers on a "
                                            "schedule."),
                             10, TextTone::Secondary, sync));
    m_autoSync = new QCheckBox(QStringLiteral("Enable automatic playlist sync"), sync);
    sync->addWidget(m_autoSync);
    sync->addWidget(pageText(QStringLiteral("On the schedule, each server playlist is pushed again to every server it "
                                            "is on, and a playlist that has a server but was never pushed is created "
                                            "there."),
                             9, TextTone::Muted, sync));
    // Without a preferences object, or with nothing stored yet, the page shows 24 hours and
    // auto-sync off. A stored 6 selects "Every 6 hours".
    const qint64 hours = m_links.preferences ? kAutoSyncHours.stored(*m_links.preferences).value_or(24) : qint64(24);
    const bool enabled = m_links.preferences && kAutoSyncEnabled.stored(*m_links.preferences).value_or(false);
    m_interval = new ChoiceBox(
        {{1, QStringLiteral("Every hour"), {}, true},
         {6, QStringLiteral("Every 6 hours"), {}, true},
         {12, QStringLiteral("Every 12 hours"), {}, true},
         {24, QStringLiteral("Daily (24 hours)"), {}, true},
         {168, QStringLiteral("Weekly"), {}, true}},
        int(hours), [this](QVariant v) { setPlaylistAutoSyncIntervalHours(v.toInt()); }, PelComboWidth::standard, {},
        sync);
    sync->addWidget(formRow(QStringLiteral("Sync interval:"), m_interval, sync, nullptr, Qt::AlignLeft));
    // Must come before the toggled connection below: setting a stored "on" after connecting would
    // fire the handler and write the value straight back to the preferences.
    m_autoSync->setChecked(enabled);
    m_autoSync->setEnabled(m_links.preferences != nullptr);
    // The interval can be changed only while auto-sync is on. With no preferences object, enabled
    // is false, so both controls are disabled.
    m_interval->setEnabled(enabled);
    connect(m_autoSync, &QCheckBox::toggled, this, [this](bool on) { setPlaylistAutoSyncEnabled(on); });
    column->addWidget(sync);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    // Placed after all widgets exist, because a change redraws the server area. Without a service
    // there is no stream, and the area stays at "Loading…" until setConnections is called.
    if (m_links.servers) {
        m_stream = std::make_unique<ServerConnectionsStream>(m_links.servers->database());
        connect(m_stream.get(), &ServerConnectionsStream::changed, this, [this] {
            // The error is taken over first, since both branches below redraw and
            // rebuildConnections reads it. When the stream has no rows to give, the previous
            // m_rows stay in place, so an earlier list remains visible under the error.
            m_loadError = m_stream->error();
            if (m_stream->connections())
                setConnections(*m_stream->connections());
            else
                rebuildConnections();
        });
        // Started only after the signal is connected, so that the first result cannot arrive
        // unheard.
        m_stream->start();
    }
    // Failure texts are part of the server lines, so a health change redraws the whole area rather
    // than patching single labels.
    if (m_links.health)
        connect(m_links.health, &MediaServerHealth::stateChanged, this, [this] { rebuildConnections(); });
    rebuildForm();
    rebuildConnections();
}

// Coroutines started by the page can still be suspended when it is deleted. They hold their own
// copy of the m_alive pointer, so the flag outlives the page, and reading false after an await
// tells them to leave all members alone.
ServerIntegrationsPage::~ServerIntegrationsPage()
{
    *m_alive = false;
}

void ServerIntegrationsPage::showNotice(const QString& text, NoticeSeverity severity)
{
    ScreenNotices(this).notice(severity, text);
}

// Shows the dialog through the injected function if there is one, otherwise through the kit, and
// reduces the answer to yes or no. It takes over disposal of the dialog, so a caller must not use
// the pointer after awaiting this.
QCoro::Task<bool> ServerIntegrationsPage::ask(ContentDialog* dialog)
{
    bool yes = false;
    if (m_links.ask) {
        // Copied into the coroutine frame because m_links dies with the page, while the function
        // object has to last as long as the call it started.
        const auto confirm = m_links.ask;
        yes = co_await confirm(dialog);
    } else {
        const ContentDialog::Result answer = co_await askAwaited(dialog);
        // Only the primary button counts as yes. Closing the removal dialog with "Keep" therefore
        // gives false and nothing is deleted.
        yes = answer == ContentDialog::Result::Primary;
    }
    dialog->deleteLater();
    co_return yes;
}

// Changes only the type and the texts derived from it. Whatever has been typed into the fields
// stays.
void ServerIntegrationsPage::setFormType(const QString& type)
{
    m_type = type;
    rebuildForm();
}

// Derives the form's changeable texts and states from m_type, m_saving and the certificate box.
// Call it after changing m_type or m_saving; the input itself is not touched, so it can run at any
// time.
void ServerIntegrationsPage::rebuildForm()
{
    // The box shows only what the page sets: the form's type.
    m_typeBox->setSelectedValue(m_type);
    m_name->setPlaceholderText(QStringLiteral("Optional — defaults to \"") + m_type.toUpper() +
                               QStringLiteral(" Server\""));
    m_url->setPlaceholderText(urlHint(m_type));
    m_urlExample->setText(urlExample(m_type));
    m_token->setPlaceholderText(tokenHint(m_type));
    m_tokenHelp->setText(QStringLiteral("How to find your ") + productName(m_type) + QStringLiteral(" token →"));
    m_selfSignedWarning->setVisible(m_selfSigned->isChecked());
    m_add->setEnabled(!m_saving);
    m_add->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Add server"));
}

// Once rows have been set, m_rows is never emptied back to "no value". An empty list means that no
// servers are configured, while a missing value means that none have been loaded yet.
void ServerIntegrationsPage::setConnections(QList<db::ServerConnectionRow> rows)
{
    m_rows = std::move(rows);
    rebuildConnections();
}

// Throws the area away and builds it anew on each call. Widgets here keep no state of their own:
// anything that must survive a redraw, such as a running rescan, has to live in a member.
void ServerIntegrationsPage::rebuildConnections()
{
    // Deleting a layout item does not delete its widget, so the widget goes first. takeAt returns
    // null once the column is empty, which ends the loop.
    while (QLayoutItem* item = m_connectionsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_loadError) {
        m_connectionsColumn->addWidget(pageText(QStringLiteral("Could not load your servers: ") + *m_loadError, 10,
                                                TextTone::Warning, m_connections));
        // With no earlier rows the error stands alone; going on would add "Loading…" beneath a
        // read that has already failed. With earlier rows, the list is still drawn below the
        // error.
        if (!m_rows)
            return;
    }
    if (!m_rows) {
        m_connectionsColumn->addWidget(pageText(QStringLiteral("Loading…"), 10, TextTone::Muted, m_connections));
        return;
    }
    // A first pass of its own, so the certificate warnings stand above the server list, one card
    // for each row with a pending fingerprint.
    for (const db::ServerConnectionRow& row : *m_rows) {
        if (!row.pendingCertSha256)
            continue;
        auto* warning = new SettingsSection(row.name + QStringLiteral(": certificate changed"), m_connections);
        warning->addWidget(pageText(
            QStringLiteral("This server is presenting a different certificate than the one you trusted. That can be a "
                           "routine renewal — or a sign someone is intercepting the connection. Only trust it if you "
                           "expected the change."),
            10, TextTone::Warning, warning));
        auto* buttons = new QHBoxLayout;
        auto* trust = new KitButton(QStringLiteral("Trust the new certificate"), KitButton::Kind::Accent, warning);
        auto* keep = new KitButton(QStringLiteral("Keep blocking"), KitButton::Kind::Standard, warning);
        // The id is captured by value because the buttons outlive this loop, and m_rows may be
        // replaced while they are on screen.
        const qint64 id = row.id;
        connect(trust, &QPushButton::clicked, this, [this, id] { trustPendingServerCertificate(id); });
        connect(keep, &QPushButton::clicked, this, [this, id] { keepBlockingServerCertificate(id); });
        buttons->addWidget(trust);
        buttons->addWidget(keep);
        buttons->addStretch(1);
        warning->body()->addLayout(buttons);
        m_connectionsColumn->addWidget(warning);
    }
    if (m_rows->isEmpty()) {
        auto* card = new SettingsSection(QStringLiteral("Connected servers"), m_connections);
        card->addWidget(pageText(QStringLiteral("No servers configured yet. Add one below to enable Match Checker and "
                                                "Server Reconciliation flows."),
                                 10, TextTone::Secondary, card));
        m_connectionsColumn->addWidget(card);
        return;
    }
    auto* card = new SettingsSection(QStringLiteral("Connected servers (%1)").arg(m_rows->size()), m_connections);
    // Label and enabled state both come from m_rescanningAll, since this button is recreated by
    // each redraw that happens during the run.
    auto* all = new KitButton(m_rescanningAll ? QStringLiteral("Rescanning…") : QStringLiteral("Rescan all"),
                              KitButton::Kind::Standard, card);
    all->setObjectName(QStringLiteral("rescanAll"));
    all->setToolTip(QStringLiteral("Ask every configured server to rescan its libraries"));
    all->setEnabled(!m_rescanningAll);
    connect(all, &QPushButton::clicked, this, [this] { rescanAll(); });
    card->addWidget(all);
    // Fetched once per redraw. The map is keyed by server name, not by id, so the lines below look
    // their failure up with row.name.
    const QMap<QString, ServerFailureDiagnosis> failures =
        m_links.health ? m_links.health->state().failures : QMap<QString, ServerFailureDiagnosis>();
    for (const db::ServerConnectionRow& row : *m_rows) {
        auto* line = new QWidget(card);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 4, 0, 4);
        auto* badge = pageText(row.serverType.toUpper(), 9, TextTone::Accent, line, QFont::DemiBold);
        badge->setFixedWidth(80);
        layout->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->addWidget(pageText(row.name, 10, TextTone::Primary, line, QFont::Medium));
        auto* url = pageText(row.url, 9, TextTone::Muted, line);
        url->setWordWrap(false);
        // The width is measured with the label's own font, so this has to follow the styling done
        // in pageText. An address wider than 320 pixels is cut at the right and ends in an
        // ellipsis; wrapping is off to keep it on one line.
        url->setText(QFontMetrics(url->font()).elidedText(row.url, Qt::ElideRight, 320));
        texts->addWidget(url);
        if (failures.contains(row.name))
            texts->addWidget(pageText(failures.value(row.name).message, 9, TextTone::Warning, line));
        layout->addLayout(texts, 1);
        if (row.isLocal)
            layout->addWidget(pageText(QStringLiteral("Local network only"), 9, TextTone::Muted, line));
        auto* rescan = new IconButton(QStringLiteral("refresh"),
                                      QStringLiteral("Ask this server to rescan its libraries now"), line);
        // Tracked per server id, so one running rescan blocks its own button and leaves those of
        // the other servers usable.
        rescan->setEnabled(!m_rescanning.contains(row.id));
        auto* edit = new IconButton(QStringLiteral("settings"), QStringLiteral("Edit this server's settings"), line);
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove this server"), line);
        // The id makes the name unique per row: the server with id 7 gets "server-remove-7".
        remove->setObjectName(QStringLiteral("server-remove-%1").arg(row.id));
        // The handlers keep the full row by value, as a reference into m_rows would dangle after
        // the next setConnections. They act on the row as it was when this line was drawn.
        const db::ServerConnectionRow copy = row;
        connect(rescan, &QToolButton::clicked, this, [this, copy] { requestServerRescan(copy); });
        connect(edit, &QToolButton::clicked, this, [this, copy] {
            if (m_links.servers && m_links.health)
                editMediaServerConnection(this, *m_links.servers, *m_links.health, m_links.servers->sideServices(),
                                          copy);
        });
        connect(remove, &QToolButton::clicked, this, [this, copy] { removeMediaServerConnection(copy); });
        layout->addWidget(rescan);
        layout->addWidget(edit);
        layout->addWidget(remove);
        card->addWidget(line);
    }
    m_connectionsColumn->addWidget(card);
}

QCoro::Task<> ServerIntegrationsPage::saveNewServerConnection()
{
    // The m_saving test makes a second call during a running save return at once, whether it comes
    // from the button or from code.
    if (m_saving || !m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QString url = m_url->text().trimmed();
    const QString token = m_token->text().trimmed();
    // Checked after trimming, so blanks alone count as empty, and before m_saving is set, so this
    // early return cannot leave the button stuck on "Saving…".
    if (url.isEmpty() || token.isEmpty()) {
        showNotice(QStringLiteral("URL and token are required"), NoticeSeverity::Warning);
        co_return;
    }
    // The flag is set and the form input collected before the first await. Edits made while the
    // server is being contacted therefore do not change what is saved.
    m_saving = true;
    rebuildForm();
    ServerConnectionForm form;
    form.serverType = m_type;
    form.name = singleLineText(m_name->text(), 200);
    // Gives the name the placeholder promised: a blank name with type "plex" is saved as "PLEX
    // Server".
    if (form.name.isEmpty())
        form.name = m_type.toUpper() + QStringLiteral(" Server");
    const QString prefix = singleLineText(m_prefix->text());
    // A blank prefix leaves the field at its default instead of storing an empty text.
    if (!prefix.isEmpty())
        form.mediaPathPrefix = prefix;
    form.url = url;
    form.typedToken = token;
    form.allowSelfSignedCert = m_selfSigned->isChecked();
    form.isLocal = m_local->isChecked();
    form.useServerMetadata = m_metadata->isChecked();
    std::optional<std::pair<QString, NoticeSeverity>> outcome;
    try {
        co_await m_links.servers->addServerIntegration(form);
        bool rootExists = false;
        // The page may have gone during the save, and m_links with it, so the flag is checked
        // before the database is reached through it. The library check only picks the wording of
        // the notice.
        if (*alive)
            rootExists = co_await anyLibraryRoot(m_links.servers->database());
        outcome = {rootExists ? QStringLiteral("Server saved.")
                              : QStringLiteral("Server saved. To see its content in the dashboard, add a library root "
                                               "in Settings → Library and scan the same media folder."),
                   NoticeSeverity::Success};
        // Cleared only after a successful save; on a refusal the typed values stay for correction.
        // The type and the check boxes keep their state either way, ready for another server.
        if (*alive) {
            m_name->clear();
            m_url->clear();
            m_token->clear();
            m_prefix->clear();
        }
    } catch (const ServerConnectionRefusal& e) {
        using Kind = ServerConnectionRefusal::Kind;
        const QString message = e.toString();
        // A duplicate is only a warning. A failed test or keyring is reported in the refusal's own
        // words, and the remaining kinds fall back to "Invalid URL" when the refusal carries no
        // message.
        if (e.kind() == Kind::duplicate)
            outcome = {message, NoticeSeverity::Warning};
        else if (e.kind() == Kind::testFailed || e.kind() == Kind::keyring)
            outcome = {message, NoticeSeverity::Error};
        else
            outcome = {message.isEmpty() ? QStringLiteral("Invalid URL") : message, NoticeSeverity::Error};
    } catch (...) {
        outcome = {QStringLiteral("Failed to save: ") + errorText(std::current_exception()), NoticeSeverity::Error};
    }
    // Success and the caught failures all meet here, so the button is released after either
    // outcome.
    if (!*alive)
        co_return;
    m_saving = false;
    rebuildForm();
    if (outcome)
        showNotice(outcome->first, outcome->second);
}

// Takes the row by value so the coroutine has its own copy. The redraw below deletes the button,
// and with it the captured row, that started the call.
QCoro::Task<> ServerIntegrationsPage::requestServerRescan(db::ServerConnectionRow row)
{
    if (!m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Marked before the redraw, which reads the set to disable this server's button. The id is
    // removed again before the second redraw for the same reason.
    m_rescanning.insert(row.id);
    rebuildConnections();
    showNotice(QStringLiteral("Asking ") + row.name + QStringLiteral(" to rescan…"), NoticeSeverity::Info);
    const bool ok = co_await m_links.servers->refreshSingleServer(row);
    if (!*alive)
        co_return;
    m_rescanning.remove(row.id);
    rebuildConnections();
    if (ok)
        showNotice(row.name + QStringLiteral(" accepted the rescan request"), NoticeSeverity::Success);
    else
        showNotice(
            row.name + QStringLiteral(" rescan failed — check the server is online and the token is still valid"),
            NoticeSeverity::Error);
}

// Asks the servers one after another, each request finishing before the next begins. A server that
// refuses does not stop the run; requestServerRescan reports each result in its own notice.
QCoro::Task<> ServerIntegrationsPage::rescanAll()
{
    if (m_rescanningAll || !m_rows)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_rescanningAll = true;
    rebuildConnections();
    // A copy is needed because the stream can replace m_rows during any of the awaits, which would
    // invalidate the loop.
    const QList<db::ServerConnectionRow> rows = *m_rows;
    for (const db::ServerConnectionRow& row : rows) {
        // Checked before each server, as the page may have been closed while the previous one was
        // answering; calling a member function after that would use a deleted object.
        if (!*alive)
            co_return;
        co_await requestServerRescan(row);
    }
    if (!*alive)
        co_return;
    m_rescanningAll = false;
    rebuildConnections();
}

// Passes up to two gates before deleting: the PIN, if a hook for it is set, and then the
// confirmation. Neither m_rows nor the list is changed here; the line disappears when the stream
// delivers the new rows.
QCoro::Task<> ServerIntegrationsPage::removeMediaServerConnection(db::ServerConnectionRow row)
{
    if (!m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Held in a local so that the PIN hook lasts through its own await even if the page is closed
    // meanwhile.
    const ServerSideServices hooks = m_links.servers->sideServices();
    if (hooks.requirePinFor) {
        const QString action = QStringLiteral("remove the media server \"") + row.name + u'"';
        const QString refusal = QStringLiteral("Nothing was removed");
        const bool allowed = co_await hooks.requirePinFor(this, action, refusal);
        if (!allowed || !*alive)
            co_return;
    }
    auto* dialog = new ContentDialog(QStringLiteral("Remove server?"), this);
    dialog->setContentText(QStringLiteral("Remove \"") + row.name + QStringLiteral("\" (") + row.serverType.toUpper() +
                           QStringLiteral(")? This deletes the saved URL and removes the token from secure storage. "
                                          "Server-side data is untouched."));
    dialog->setPrimaryButtonText(QStringLiteral("Remove"));
    dialog->setCloseButtonText(QStringLiteral("Keep"));
    const bool yes = co_await ask(dialog);
    // The order matters: m_links belongs to the page and may be read only once the flag shows that
    // the page still exists.
    if (!yes || !*alive || !m_links.removeConnection)
        co_return;
    // Copied for the same reason as in ask(): the deletion may still be running when the page and
    // its m_links are destroyed.
    const auto remove = m_links.removeConnection;
    co_await remove(row.id);
    if (*alive)
        showNotice(QStringLiteral("Server removed"), NoticeSeverity::Success);
}

// Changes only the stored certificate state. The warning card is drawn from pendingCertSha256, so
// it goes when rows without that value arrive, not through a redraw here.
QCoro::Task<> ServerIntegrationsPage::trustPendingServerCertificate(qint64 connectionId)
{
    if (!m_links.servers)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    co_await promotePendingCertificate(m_links.servers->database(), connectionId);
    if (*alive)
        showNotice(QStringLiteral("Now trusting the server's new certificate."), NoticeSeverity::Success);
}

// Needs no m_alive check because nothing of the page is used after the await. It also shows no
// notice.
QCoro::Task<> ServerIntegrationsPage::keepBlockingServerCertificate(qint64 connectionId)
{
    if (m_links.servers)
        co_await keepBlockingCertificate(m_links.servers->database(), connectionId);
}

// Stores first and updates the controls afterwards. When the check box itself made the call,
// setChecked finds the value already set and emits nothing. Called from code with a different
// value, it emits toggled once, which stores the same value again and then settles.
QCoro::Task<> ServerIntegrationsPage::setPlaylistAutoSyncEnabled(bool on)
{
    if (!m_links.preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    co_await kAutoSyncEnabled.store(*m_links.preferences, on);
    if (!*alive)
        co_return;
    m_autoSync->setChecked(on);
    m_interval->setEnabled(on);
}

// The new interval is selected only after it has been stored, so a store that throws never reaches
// the selection.
QCoro::Task<> ServerIntegrationsPage::setPlaylistAutoSyncIntervalHours(int hours)
{
    if (!m_links.preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    co_await kAutoSyncHours.store(*m_links.preferences, qint64(hours));
    if (*alive)
        m_interval->setSelectedValue(hours);
}

}  // namespace pel::servers
