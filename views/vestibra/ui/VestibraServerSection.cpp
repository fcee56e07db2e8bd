// SPDX-License-Identifier: GPL-3.0-or-later
// The media server section of the Vestibra settings page: the form that saves
// a Plex or Jellyfin connection, its help cards, and the saved connections.
#include "views/vestibra/ui/VestibraScreen.h"
#include "views/roots/ui/VestibraLook.h"

#include "core/log/Log.h"
#include "core/settings/VestibraSettings.h"
#include "core/state/ui/ProgressDialogRunner.h"
#include "core/settings/PreferencesAccess.h"
#include "core/text/TextSanitizer.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "library/probe/ScanExclusions.h"
#include "library/scan/ScanSupport.h"
#include "servers/health/ServerConnectionService.h"
#include "views/library/LibraryTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

// The form of a new connection and the list of saved ones.
void VestibraScreen::addServerSection(QWidget* box, QVBoxLayout* column)
{
    // These first lines, and the rest of the form, go into the caller's column from top to bottom.
    // The labels are made without a parent and get one from the layout that takes them; the
    // controls name `box` as theirs.
    column->addWidget(vestibraLabel(QStringLiteral("Media server"), 18, TextTone::Primary, true));
    column->addWidget(vestibraLabel(QStringLiteral("Connect to Plex or Jellyfin for metadata and artwork."), 13,
                                    TextTone::Secondary));
    auto* serverLine = new QHBoxLayout;
    // The values "plex" and "jellyfin" are more than labels: serverTypeChosen compares against
    // "plex", saveServerFromForm puts the value into the form, and rebuildServers picks a row's
    // icon by it. The box starts on m_serverType, so a type set before the section was made is
    // kept.
    m_serverTypeBox = new ChoiceBox(
        {{QStringLiteral("plex"), QStringLiteral("Plex"), {}, true},
         {QStringLiteral("jellyfin"), QStringLiteral("Jellyfin"), {}, true}},
        m_serverType, [this](QVariant v) { serverTypeChosen(v.toString()); }, PelComboWidth::compact, {}, box);
    m_serverTypeBox->setObjectName(QStringLiteral("serverTypeBox"));
    m_serverTypeBox->setAccessibleName(QStringLiteral("Server type"));
    serverLine->addWidget(m_serverTypeBox);
    m_serverName = new TextBox(QStringLiteral("Server name"), box);
    m_serverName->setObjectName(QStringLiteral("serverNameBox"));
    serverLine->addWidget(m_serverName, 1);
    column->addLayout(serverLine);
    m_serverUrl = new TextBox(QStringLiteral("http://192.168.1.10:32400"), box);
    m_serverUrl->setObjectName(QStringLiteral("serverUrlBox"));
    m_serverUrl->setAccessibleName(QStringLiteral("Server URL"));
    column->addWidget(m_serverUrl);
    // Made without a placeholder, because its wording depends on the server type; serverTypeChosen
    // fills it in further down.
    m_serverToken = new TextBox(QString(), box);
    m_serverToken->setObjectName(QStringLiteral("serverTokenBox"));
    // The typed token is masked on screen; text() still gives the real characters to the save.
    m_serverToken->setEchoMode(QLineEdit::Password);
    column->addWidget(m_serverToken);
    m_sameMachineBox = new QCheckBox(QStringLiteral("Same machine as server"), box);
    m_sameMachineBox->setObjectName(QStringLiteral("sameMachineBox"));
    // Set before toggled is connected below, so restoring the stored state does not run the
    // handler.
    m_sameMachineBox->setChecked(m_sameMachine);
    watchUiScale(m_sameMachineBox, [check = m_sameMachineBox](const UiScale& s) {
        QFont f = check->font();
        f.setPointSizeF(s.fontSize(10));
        check->setFont(f);
    });
    // The save reads m_sameMachine and not the box, so this connection is what carries the tick
    // into the form.
    connect(m_sameMachineBox, &QCheckBox::toggled, this, [this](bool on) { m_sameMachine = on; });
    column->addWidget(m_sameMachineBox);
    m_saveServer = new KitButton(QStringLiteral("Save server"), KitButton::Kind::Accent, box);
    m_saveServer->setObjectName(QStringLiteral("saveServerButton"));
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The true or false result is of use to callers that await it, not to the click.
    connect(m_saveServer, &QPushButton::clicked, this, [this] { saveServerFromForm(); });
    column->addWidget(m_saveServer, 0, Qt::AlignLeft);
    m_plexTokenCard = plexTokenHelpCard(box);
    column->addWidget(m_plexTokenCard);
    // Has to come after the token box and the help card are made: it skips widgets that are still
    // null, so an earlier call would leave the token box without its placeholder and show the Plex
    // card for Jellyfin too.
    serverTypeChosen(m_serverType);
    m_savedServersHeading = vestibraLabel(QStringLiteral("Saved connections"), 13, TextTone::Primary);
    QFont semi = m_savedServersHeading->font();
    semi.setWeight(QFont::DemiBold);
    m_savedServersHeading->setFont(semi);
    column->addWidget(m_savedServersHeading);
    // A non-null m_serverList is the sign for rebuildServers that the section exists. No rows are
    // made here; rebuildServers adds them and decides whether the heading above shows.
    m_serverList = new QVBoxLayout;
    column->addLayout(m_serverList);
    column->addWidget(new Divider(Qt::Horizontal, box));
}

namespace {

// Builds a titled box from a list of lines. Both help cards go through here, so they differ in
// wording alone.
QWidget* vestibraHelpCard(const QString& title, const QStringList& lines, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("helpCard"));
    const KitTheme& theme = KitTheme::current();
    // The selector names the object because a QLabel is itself a QFrame: a plain "QFrame" rule
    // would draw the border and background around the heading and the text as well. HexArgb keeps
    // the alpha of the theme colours, in the #AARRGGBB order that Qt style sheets read.
    card->setStyleSheet(QStringLiteral("QFrame#helpCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(toQColor(theme.palette().controlFillColor()).name(QColor::HexArgb),
                                 toQColor(theme.palette().borderColor()).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* heading = vestibraLabel(title, 12, TextTone::Primary);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    heading->setObjectName(QStringLiteral("helpCardTitle"));
    column->addWidget(heading);
    // One label holds the whole text, a line for each entry. An empty entry becomes a blank line,
    // which the cards use to set their last hint apart.
    auto* text = vestibraLabel(lines.join(QLatin1Char('\n')), 10.5, TextTone::Muted);
    text->setObjectName(QStringLiteral("helpCardText"));
    // Lets the user select and copy parts of the text, such as the address in the token card.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    return card;
}

}  // namespace

// addServerSection places this card under the form, and serverTypeChosen hides it while Jellyfin
// is selected.
QWidget* plexTokenHelpCard(QWidget* parent)
{
    return vestibraHelpCard(
        QStringLiteral("How to find your Plex token"),
        {QStringLiteral("1. Open Plex Web App in your browser and sign in"),
         QStringLiteral("2. Browse to any library item (movie, show, etc.)"),
         QStringLiteral("3. Click the \"...\" menu and select \"Get Info\""),
         QStringLiteral("4. Click \"View XML\" at the bottom left"),
         QStringLiteral("5. In the URL bar, look for \"X-Plex-Token=...\" at the end"),
         QStringLiteral("6. Copy everything after \"X-Plex-Token=\""), QString(),
         QStringLiteral("Or, while signed in, open https://app.plex.tv/desktop/#!/settings/devices/all "
                        "to see your devices and their tokens.")},
        parent);
}

// Unlike the token card it closes with a line for Jellyfin, so its text serves both server types.
QWidget* plexSubtitlesHelpCard(QWidget* parent)
{
    return vestibraHelpCard(QStringLiteral("Enable default subtitles in Plex"),
                            {QStringLiteral("To have Plex automatically show subtitles:"),
                             QStringLiteral("1. Go to Plex Settings > Account > Audio & Subtitle Settings"),
                             QStringLiteral("2. Enable \"Automatically Select Audio and Subtitle Tracks\""),
                             QStringLiteral("3. Set \"Preferred Subtitle Language\" to your language"),
                             QStringLiteral("4. Set \"Auto-Select Subtitle Mode\" to \"Always Enabled\""), QString(),
                             QStringLiteral("For Jellyfin: Dashboard > Users > [User] > Subtitle mode > Always")},
                            parent);
}

// Stores the rows before drawing them, so a list that arrives before the section is made is kept
// in m_servers for a later rebuildServers.
void VestibraScreen::setServers(QList<db::ServerConnectionRow> rows)
{
    m_servers = std::move(rows);
    rebuildServers();
}

void VestibraScreen::rebuildServers()
{
    if (!m_serverList)
        return;
    // The old rows are deleted from the event loop, not here, so a row whose button is still
    // handling an event is not destroyed under it. A deleted widget leaves its layout by itself.
    for (QWidget* row : std::as_const(m_serverRows))
        row->deleteLater();
    // Cleared after the loop that needs the pointers and before new rows are inserted, so
    // serverRow cannot hand out a row that is about to go.
    m_serverRows.clear();
    m_savedServersHeading->setVisible(!m_servers.isEmpty());
    const QColor accent = toQColor(KitTheme::current().palette().accentColor());
    for (const db::ServerConnectionRow& server : std::as_const(m_servers)) {
        auto* row = new QWidget(m_content);
        row->setObjectName(QStringLiteral("serverRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* icon = new QLabel(row);
        // "plex" gets its own icon and other types the general one. The pixel ratio of the page's
        // screen goes in so the pixmap can be drawn for that screen.
        icon->setPixmap(kitIconPixmap(
            server.serverType == QLatin1String("plex") ? QStringLiteral("server-plex") : QStringLiteral("server"),
            accent, 20, devicePixelRatioF()));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* name = vestibraLabel(server.name, 12, TextTone::Primary, false, row);
        QFont f = name->font();
        f.setWeight(QFont::DemiBold);
        name->setFont(f);
        name->setObjectName(QStringLiteral("serverName"));
        texts->addWidget(name);
        // The type is shown in capitals, so "plex" reads "PLEX" before the dash and the address.
        // The label is elided to one line, which keeps a long address from widening the page.
        auto* detail = new ElidedTextLabel(server.serverType.toUpper() + QStringLiteral(" — ") + server.url, 1, row);
        detail->setObjectName(QStringLiteral("serverDetail"));
        detail->setColor(toneColor(TextTone::Muted));
        watchUiScale(detail, [detail](const UiScale& s) {
            QFont small = detail->font();
            small.setPointSizeF(s.fontSize(10));
            detail->setFont(small);
        });
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove connection"), row);
        remove->setObjectName(QStringLiteral("removeServerButton"));
        remove->setColorOverride(vestibraErrorColor());
        // The handler owns a copy of the row: the loop's reference points into m_servers, which
        // the next setServers replaces while this button may still exist.
        const db::ServerConnectionRow copy = server;
        connect(remove, &QToolButton::clicked, this, [this, copy] { confirmRemoveServer(copy); });
        line->addWidget(remove);
        m_serverList->addWidget(row);
        m_serverRows.insert(server.id, row);
    }
}

// Two gates come before the removal: the lock's check through allowed(), then the dialog. The row
// is taken by value because the coroutine outlives the click that started it.
QCoro::Task<> VestibraScreen::confirmRemoveServer(db::ServerConnectionRow row)
{
    // The page can be closed during an await. The pointer then turns null, and the tests after the
    // awaits stop before a member is touched.
    QPointer<VestibraScreen> self(this);
    const bool ok = co_await allowed(QStringLiteral("remove the media server \"") + row.name + QLatin1Char('"'),
                                     QString::fromLatin1("Nothing was removed"), false);
    if (!self || !ok)
        co_return;
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Remove server?"), this));
    dialog->setObjectName(QStringLiteral("removeServerDialog"));
    dialog->setContentText(QStringLiteral("Remove \"") + row.name + QStringLiteral("\" (") + row.url +
                           QStringLiteral(")?"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setPrimaryButtonText(QStringLiteral("Remove"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Cancel, or closing the dialog another way, gives a result other than Primary and removes
    // nothing.
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    // The row is not taken off the page here; the list changes when setServers is called with the
    // new rows.
    co_await m_links.controller->removeServerConnection(row.id);
}

// Runs for a choice in the box and for a call from code. It therefore sets the box too, and tests
// each widget for null, since the type may be set before the section is made.
void VestibraScreen::serverTypeChosen(const QString& type)
{
    m_serverType = type;
    if (m_serverTypeBox)
        m_serverTypeBox->setSelectedValue(type);
    const bool plex = type == QLatin1String("plex");
    if (m_serverToken)
        m_serverToken->setPlaceholderText(plex ? QStringLiteral("Plex token") : QStringLiteral("Jellyfin API key"));
    // Copied from the placeholder just set, so a screen reader hears "Plex token" or "Jellyfin API
    // key" in step with the type.
    if (m_serverToken)
        m_serverToken->setAccessibleName(m_serverToken->placeholderText());
    if (m_plexTokenCard)
        m_plexTokenCard->setVisible(plex);
}

void VestibraScreen::serverNotice(NoticeSeverity severity, const QString& title, const QString& text)
{
    NoticeOverlay* overlay = m_notices.overlay();
    if (!overlay)
        return;
    // The bar needs its dismiss button when it is made, while the button's action needs the bar.
    // The shared holder breaks the circle: the action captures it empty, and it is filled once the
    // bar exists. The pointers inside turn null if the bar or the overlay goes first, and a click
    // then does nothing.
    auto shown = std::make_shared<QPointer<NoticeBar>>();
    IconButton* dismiss = dismissAction([overlay = QPointer<NoticeOverlay>(overlay), shown] {
        if (overlay && *shown)
            overlay->removeBar(*shown);
    });
    auto* bar = new NoticeBar(severity, title, text, dismiss);
    bar->setObjectName(QStringLiteral("serverNotice"));
    // "Dismiss" is its one way to close early.
    bar->setClosable(false);
    *shown = bar;
    overlay->showBar(bar, kAppNoticeDefaultMs);
}

QCoro::Task<bool> VestibraScreen::saveServerFromForm()
{
    // One save at a time: a second click while the test runs would store the
    // same server twice before either saw the other. The button stays enabled:
    // disabling it would hand the focus on and scroll the page away.
    if (m_savingServer || !m_serverUrl || !m_serverToken || !m_serverName)
        co_return false;
    // Taken before the await on the server, after which the page may be gone.
    QPointer<VestibraScreen> self(this);
    const QString url = m_serverUrl->text();
    const QString token = m_serverToken->text();
    if (url.isEmpty() || token.isEmpty()) {
        m_notices.notice(NoticeSeverity::Warning, QStringLiteral("URL and token are required"));
        co_return false;
    }
    // The type and the texts are copied before the await, so edits made while the server answers
    // do not change what is being saved.
    const QString type = m_serverType;
    // The name is optional. An empty one is built from the type: "plex" gives "PLEX Server",
    // "jellyfin" gives "JELLYFIN Server".
    QString name = singleLineText(m_serverName->text(), 100);
    if (name.isEmpty())
        name = type.toUpper() + QStringLiteral(" Server");
    servers::ServerConnectionForm form;
    form.serverType = type;
    form.name = name;
    form.url = url;
    form.typedToken = token;
    form.isLocal = m_sameMachine;
    // No await lies between the test at the top and this line, so two clicks cannot both get past
    // the test. Set after the early returns, which would otherwise leave it on and block later
    // saves.
    m_savingServer = true;
    // The handlers fill this in instead of showing a notice, as nothing of the page may be touched
    // until `self` has been tested. Empty means saved.
    std::optional<QPair<QString, QString>> failure;
    NoticeSeverity failureSeverity = NoticeSeverity::Error;
    try {
        co_await m_services.servers.addServerIntegration(form);
    } catch (const servers::ServerConnectionRefusal& refusal) {
        using Kind = servers::ServerConnectionRefusal::Kind;
        const QString message = QString::fromUtf8(refusal.what());
        // A duplicate is a warning, since the connection is already there; the other refusals keep
        // the error severity set above.
        if (refusal.kind() == Kind::duplicate) {
            failureSeverity = NoticeSeverity::Warning;
            failure = qMakePair(QStringLiteral("Already added"), message);
        } else if (refusal.kind() == Kind::invalidAddress || refusal.kind() == Kind::tokenMissing) {
            failure = qMakePair(QStringLiteral("Invalid server"),
                                message.isEmpty() ? QStringLiteral("Invalid URL or token") : message);
        } else {
            failure = qMakePair(QStringLiteral("Connection failed"), message);
        }
    } catch (const std::exception& e) {
        failure = qMakePair(QStringLiteral("Connection failed"), QString::fromUtf8(e.what()));
    }
    // With the page gone there is no flag to reset and no notice to show, but the caller still
    // learns whether the server was stored.
    if (!self)
        co_return !failure;
    // Reset for success and failure alike, before either returns, so the user can try again.
    m_savingServer = false;
    // After a failure the fields keep their texts, so a mistyped address can be corrected without
    // entering the token again.
    if (failure) {
        serverNotice(failureSeverity, failure->first, failure->second);
        co_return false;
    }
    // The three texts are cleared for the next server; the type and the "Same machine" tick stay
    // as chosen.
    m_serverUrl->clear();
    m_serverToken->clear();
    m_serverName->clear();
    serverNotice(NoticeSeverity::Success, QStringLiteral("Server saved"),
                 QStringLiteral("To see its content in the dashboard, add a library root pointing at the same media "
                                "folder and scan it."));
    co_return true;
}

}  // namespace pel
