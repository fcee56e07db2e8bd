// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/ui/VestibraSetupScreen.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "library/vestibra/VtbController.h"
#include "servers/health/ServerConnectionService.h"
#include "views/roots/ui/LibraryRootAdding.h"
#include "views/vestibra/ui/VestibraScreen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel {

namespace library_setup_screen {

QLabel* text(const QString& content, double points, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, points, tone, weight);
    return label;
}

QWidget* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once; deleted later, as it may be the sender of the change.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

bool darkTheme()
{
    return KitTheme::current().isDark();
}

QColor statusGreen()
{
    return darkTheme() ? QColor(102, 187, 106) : QColor(46, 125, 50);
}

QColor completedGreen()
{
    return darkTheme() ? QColor(134, 239, 172) : QColor(22, 101, 52);
}

// A boxed block of lines under a bold title.
QWidget* infoCard(const QString& title, const QStringList& lines)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("setupInfoCard"));
    box->setStyleSheet(QStringLiteral("#setupInfoCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                           .arg(toQColor(KitTheme::current().palette().controlFillColor()).name(QColor::HexArgb),
                                toQColor(KitTheme::current().palette().borderColor()).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(2);
    col->addWidget(text(title, 10, TextTone::Primary, QFont::DemiBold));
    for (const QString& line : lines)
        col->addWidget(text(line, 9, TextTone::Secondary));
    return box;
}

QWidget* apiKeyHelpBox(const QString& kind)
{
    const QString k = kind == QLatin1String("emby") ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
    return infoCard(
        QStringLiteral("How to get your %1 API key").arg(k),
        {QStringLiteral("1. Sign in to %1 as an administrator").arg(k),
         QStringLiteral("2. Go to Dashboard > Advanced > API Keys"),
         QStringLiteral("3. Click \"+\" to create a new key"), QStringLiteral("4. Name it \"Pelorin\" and click OK"),
         QStringLiteral("5. Copy the generated API key"), QString(),
         QStringLiteral("Important: The API key inherits permissions from the user who creates it. Use an "
                        "admin account for full reconciliation and match correction capabilities.")});
}

QWidget* adminAccessInfoBox()
{
    return infoCard(QStringLiteral("Why admin access?"),
                    {QStringLiteral("PEL can read your server library with any valid token, but correcting match "
                                    "issues requires admin privileges:"),
                     QString(), QStringLiteral("• Read library & metadata — any account"),
                     QStringLiteral("• View scan activity & progress — any account"),
                     QStringLiteral("• Fix incorrect matches (push TVDB/TMDB IDs) — admin only"),
                     QStringLiteral("• Trigger library refresh — admin only"), QString(),
                     QStringLiteral("PEL always tries to resolve matches from disk first (filename comparison) to "
                                    "minimize the need for server-side corrections.")});
}

QComboBox* selector(const QList<std::pair<QString, QString>>& items)
{
    auto* box = new ComboBox;
    for (const auto& [value, label] : items)
        box->addItem(label, value);
    return box;
}

// Shows the value's entry, or no entry when the value is not offered.
void showValue(QComboBox* box, const QVariant& value)
{
    box->setCurrentIndex(box->findData(value));
}

QString kindIcon(const QString& kind)
{
    if (kind == QLatin1String("All"))
        return QStringLiteral("menu");
    if (kind == QLatin1String("TV") || kind == QLatin1String("Movie"))
        return QStringLiteral("home");
    return QStringLiteral("folder");
}

// The number circle and label of one step.
class StepHeader : public QWidget {
public:
    StepHeader(int number, const QString& label, int state, QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* circle = new QLabel(state < 0 ? QStringLiteral("✓") : QString::number(number), this);
        circle->setObjectName(QStringLiteral("setupStepCircle"));
        circle->setFixedSize(28, 28);
        circle->setAlignment(Qt::AlignCenter);
        const QColor accent = toQColor(KitTheme::current().kitAccent());
        const QColor border = toQColor(KitTheme::current().palette().borderColor());
        const QString secondary = toneColor(TextTone::Secondary).name(QColor::HexArgb);
        QString style;
        if (state == 0)
            style = QStringLiteral("background: %1; color: white; border-radius: 14px;").arg(accent.name());
        else if (state < 0)
            style = QStringLiteral("background: %1; color: white; border-radius: 14px;").arg(completedGreen().name());
        else
            style = QStringLiteral("background: transparent; color: %1; border: 1px solid %2; border-radius: 14px;")
                        .arg(secondary, border.name(QColor::HexArgb));
        circle->setStyleSheet(style);
        row->addWidget(circle);
        QLabel* name = text(label, 10, state == 0 ? TextTone::Primary : TextTone::Secondary,
                            state == 0 ? QFont::Bold : QFont::Normal);
        name->setWordWrap(false);
        row->addWidget(name);
    }
};

}  // namespace library_setup_screen

using library_setup_screen::text;

VestibraSetupScreen::VestibraSetupScreen(VestibraSetupLinks links, PreferencesAccess& preferences,
                                         VestibraSetupPeers peers, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_preferences(preferences), m_peers(std::move(peers))
{
    setObjectName(QStringLiteral("vestibraSetupScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(12);
    m_stepRow = new QWidget(this);
    new QHBoxLayout(m_stepRow);
    outer->addWidget(m_stepRow);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(library_setup_screen::scrolling(foldersPage()));
    m_pages->addWidget(library_setup_screen::scrolling(serverPage()));
    m_pages->addWidget(library_setup_screen::scrolling(subtitlesPage()));
    m_pages->addWidget(library_setup_screen::scrolling(backupsPage()));
    outer->addWidget(m_pages, 1);
    auto* footer = new QHBoxLayout;
    m_back = new KitButton(QStringLiteral("Back"), KitButton::Kind::Standard, this);
    m_back->setObjectName(QStringLiteral("librarySetupBack"));
    m_next = new KitButton(QStringLiteral("Next"), KitButton::Kind::Accent, this);
    m_next->setObjectName(QStringLiteral("librarySetupNext"));
    m_next->setMinimumWidth(96);
    m_nextRing = new ProgressRing(16, 2, m_next);
    m_nextRing->hide();
    footer->addWidget(m_back);
    footer->addStretch(1);
    footer->addWidget(m_next);
    outer->addLayout(footer);
    connect(m_back, &QPushButton::clicked, this, [this] { goBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { goNext(); });
    load();
    refreshFrame();
}

void VestibraSetupScreen::load()
{
    loadLibrarySetupSettings(m_state, m_preferences, m_links.appDataFolder);
    m_filling = true;
    library_setup_screen::showValue(m_language, m_state.subtitleLanguage);
    library_setup_screen::showValue(m_target, m_state.namingTarget);
    m_backupFolder->setText(m_state.backupFolder);
    const int at =
        m_state.backupIntervalHours ? m_frequency->findData(*m_state.backupIntervalHours) : m_frequency->findData(-1);
    m_frequency->setCurrentIndex(at);
    m_filling = false;
}

void VestibraSetupScreen::refreshFrame()
{
    auto* row = static_cast<QHBoxLayout*>(m_stepRow->layout());
    library_setup_screen::clearLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    for (int i = 0; i < kLibrarySetupStepCount; ++i) {
        const int state = i < m_state.step ? -1 : i == m_state.step ? 0 : 1;
        row->addWidget(new library_setup_screen::StepHeader(i + 1, librarySetupStepLabel(i), state, m_stepRow));
        if (i + 1 < kLibrarySetupStepCount) {
            auto* divider = new Divider(Qt::Horizontal, m_stepRow);
            divider->setFixedWidth(32);
            row->addWidget(divider);
        }
    }
    row->addStretch(1);
    m_pages->setCurrentIndex(m_state.step);
    m_back->setVisible(m_state.step >= 1);
    const bool last = m_state.step == kLibrarySetupStepCount - 1;
    m_next->setEnabled(!m_busy);
    m_next->setText(m_busy ? QString() : last ? QStringLiteral("Finish") : QStringLiteral("Next"));
    m_nextRing->setVisible(m_busy);
    if (m_busy)
        m_nextRing->move((m_next->width() - 16) / 2, (m_next->height() - 16) / 2);
}

void VestibraSetupScreen::goNext()
{
    if (m_state.step >= kLibrarySetupStepCount - 1) {
        finish();
        return;
    }
    ++m_state.step;
    refreshFrame();
    emit changed();
}

void VestibraSetupScreen::goBack()
{
    if (m_state.step <= 0)
        return;
    --m_state.step;
    refreshFrame();
    emit changed();
}

// --- step 1: media folders ---------------------------------------------------

QWidget* VestibraSetupScreen::foldersPage()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setSpacing(10);
    col->addWidget(text(QStringLiteral("Add your media folders"), 16, TextTone::Primary, QFont::Bold));
    col->addWidget(text(QStringLiteral("Add one folder per kind of media: your TV shows, your movies, your own photos "
                                       "and videos. PEL asks what each folder holds, because it matches every file "
                                       "against that kind of title. A folder with everything mixed together means "
                                       "guesses, and guesses mean corrections later."),
                        10, TextTone::Secondary));
    auto* add = new KitButton(QStringLiteral("Add folder"), KitButton::Kind::Accent, page);
    add->setObjectName(QStringLiteral("librarySetupAddFolder"));
    add->setIcon(kitIcon(QStringLiteral("folder"), Qt::white, 16));
    connect(add, &QPushButton::clicked, this, [this] { addFolder(); });
    col->addWidget(add, 0, Qt::AlignLeft);
    m_foldersEmpty =
        new EmptyStateView(QStringLiteral("folder"), QStringLiteral("No folders added yet"),
                           QStringLiteral("Click \"Add folder\" to browse for your media directories."), nullptr, page);
    col->addWidget(m_foldersEmpty);
    m_folderList = new QVBoxLayout;
    m_folderList->setSpacing(6);
    col->addLayout(m_folderList);
    col->addStretch(1);
    rebuildFolders();
    return page;
}

void VestibraSetupScreen::rebuildFolders()
{
    library_setup_screen::clearLayout(m_folderList);
    m_foldersEmpty->setVisible(m_state.folders.isEmpty());
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    for (int i = 0; i < m_state.folders.size(); ++i) {
        const SetupFolderEntry entry = m_state.folders[i];
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("librarySetupFolderRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        auto* icon = new QLabel(row);
        icon->setPixmap(kitIconPixmap(library_setup_screen::kindIcon(entry.type), accent, 20));
        line->addWidget(icon);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        QLabel* base = text(QFileInfo(entry.path).fileName(), 10, TextTone::Primary, QFont::Bold);
        QLabel* full = text(entry.path, 8, TextTone::Secondary);
        for (QLabel* l : {base, full}) {
            l->setWordWrap(false);
            l->setMinimumWidth(40);
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setToolTip(entry.path);
        }
        names->addWidget(base);
        names->addWidget(full);
        line->addLayout(names, 1);
        auto* kind = new ComboBox(row);
        kind->setObjectName(QStringLiteral("librarySetupFolderKind"));
        for (const QString& k : setupFolderKinds())
            kind->addItem(k, k);
        kind->setCurrentIndex(kind->findData(entry.type));
        connect(kind, &QComboBox::activated, this,
                [this, i, kind](int index) { setFolderKind(i, kind->itemData(index).toString()); });
        line->addWidget(kind);
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove"), row);
        remove->setIcon(kitIcon(QStringLiteral("trash"), errorTextColor(KitTheme::current().isDark()), 16));
        remove->setObjectName(QStringLiteral("librarySetupRemoveFolder"));
        connect(remove, &QToolButton::clicked, this, [this, i] {
            if (i < m_state.folders.size()) {
                m_state.folders.removeAt(i);
                rebuildFolders();
                emit changed();
            }
        });
        line->addWidget(remove);
        m_folderList->addWidget(row);
    }
}

void VestibraSetupScreen::setFolderKind(int row, const QString& kind)
{
    if (row >= m_state.folders.size() || m_state.folders[row].type == kind)
        return;
    m_state.folders[row] = SetupFolderEntry{m_state.folders[row].path, kind};
    rebuildFolders();
    emit changed();
}

QCoro::Task<> VestibraSetupScreen::addFolder()
{
    QPointer<VestibraSetupScreen> self(this);
    const FolderChooser choose = m_links.chooseFolder ? m_links.chooseFolder : desktopFolderChooser();
    const std::optional<QString> chosen = co_await choose(this, QStringLiteral("Select media folder"));
    if (!self || !chosen || chosen->isEmpty() || setupFolderListed(m_state.folders, *chosen))
        co_return;
    const QString path = *chosen;
    std::optional<QString> kind;
    if (m_links.pickKind)
        kind = co_await m_links.pickKind(this, path);
    else
        kind = co_await pickLibraryRootKind(this, path);
    if (!self || !kind)
        co_return;
    addSetupFolder(m_state.folders, SetupFolderEntry{path, *kind});
    rebuildFolders();
    emit changed();
}

// --- step 2: media server ------------------------------------------------------

QWidget* VestibraSetupScreen::serverPage()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setSpacing(8);
    col->addWidget(text(QStringLiteral("Connect media server (optional)"), 16, TextTone::Primary, QFont::Bold));
    col->addWidget(text(QStringLiteral("Connect to Plex, Jellyfin, or Emby so PEL can read server metadata, detect "
                                       "match issues, and push corrections. An admin account is recommended for full "
                                       "functionality."),
                        10, TextTone::Secondary));
    m_savedSlot = new QVBoxLayout;
    col->addLayout(m_savedSlot);
    if (m_links.followSavedServers) {
        QPointer<VestibraSetupScreen> self(this);
        m_links.followSavedServers(this, [self](QStringList lines) {
            if (self)
                self->setSavedServers(lines);
        });
    }
    auto* discoverRow = new QHBoxLayout;
    m_discover = new KitButton(QStringLiteral("Auto-discover servers"), KitButton::Kind::Standard, page);
    m_discover->setObjectName(QStringLiteral("librarySetupDiscover"));
    m_discover->setIcon(kitIcon(QStringLiteral("search"), toneColor(TextTone::Primary), 16));
    connect(m_discover, &QPushButton::clicked, this, [this] { discoverServers(); });
    m_discoveryLabel = text(QString(), 9, TextTone::Secondary);
    discoverRow->addWidget(m_discover);
    discoverRow->addWidget(m_discoveryLabel, 1);
    col->addLayout(discoverRow);
    m_discoveredList = new QVBoxLayout;
    col->addLayout(m_discoveredList);

    auto* kindRow = new QHBoxLayout;
    m_kind = library_setup_screen::selector({{QStringLiteral("plex"), QStringLiteral("Plex")},
                                             {QStringLiteral("jellyfin"), QStringLiteral("Jellyfin")},
                                             {QStringLiteral("emby"), QStringLiteral("Emby")}});
    m_kind->setObjectName(QStringLiteral("librarySetupServerKind"));
    m_name = new TextBox(QStringLiteral("Server name (auto-filled on test)"), page);
    m_name->setObjectName(QStringLiteral("librarySetupServerName"));
    kindRow->addWidget(m_kind);
    kindRow->addWidget(m_name, 1);
    col->addLayout(kindRow);
    auto* hostRow = new QHBoxLayout;
    m_host = new TextBox(QStringLiteral("Hostname or IP (e.g. 192.168.1.10)"), page);
    m_host->setObjectName(QStringLiteral("librarySetupServerHost"));
    m_port = new TextBox(QStringLiteral("32400"), page);
    m_port->setObjectName(QStringLiteral("librarySetupServerPort"));
    m_port->setFixedWidth(80);
    m_ssl = new QCheckBox(QStringLiteral("SSL"), page);
    m_ssl->setObjectName(QStringLiteral("librarySetupServerSsl"));
    hostRow->addWidget(m_host, 1);
    hostRow->addWidget(m_port);
    hostRow->addWidget(m_ssl);
    col->addLayout(hostRow);
    col->addWidget(text(QStringLiteral("Enter just the hostname or IP address and port — no http:// prefix or paths "
                                       "needed."),
                        9, TextTone::Muted));
    m_token = new TextBox(QStringLiteral("Plex token"), page);
    m_token->setObjectName(QStringLiteral("librarySetupServerToken"));
    m_token->setEchoMode(QLineEdit::Password);
    col->addWidget(m_token);
    m_prefix = new TextBox(QStringLiteral("Media path prefix (e.g. /mnt/media or \\\\NAS\\media)"), page);
    m_prefix->setObjectName(QStringLiteral("librarySetupServerPrefix"));
    col->addWidget(m_prefix);
    col->addWidget(text(QStringLiteral("If your server sees files at a different path than this machine, enter the "
                                       "server's base path here. PEL will translate paths during reconciliation so it "
                                       "can match files correctly."),
                        9, TextTone::Muted));
    m_local = new QCheckBox(QStringLiteral("Server runs on this machine"), page);
    m_local->setObjectName(QStringLiteral("librarySetupServerLocal"));
    col->addWidget(m_local);
    auto* testRow = new QHBoxLayout;
    m_test = new KitButton(QStringLiteral("Test connection && check admin"), KitButton::Kind::Accent, page);
    m_test->setObjectName(QStringLiteral("librarySetupTest"));
    connect(m_test, &QPushButton::clicked, this, [this] { testServer(); });
    m_testHint = text(QString(), 9, TextTone::Secondary);
    m_testHint->setObjectName(QStringLiteral("librarySetupTestHint"));
    testRow->addWidget(m_test);
    testRow->addWidget(m_testHint, 1);
    col->addLayout(testRow);
    m_message = text(QString(), 9);
    m_message->setObjectName(QStringLiteral("librarySetupTestMessage"));
    m_message->setContentsMargins(10, 8, 10, 8);
    col->addWidget(m_message);
    m_helpSlot = new QVBoxLayout;
    col->addLayout(m_helpSlot);
    col->addWidget(library_setup_screen::adminAccessInfoBox());
    col->addStretch(1);

    auto edited = [this](std::function<void(SetupServerFields&)> edit) {
        if (m_filling)
            return;
        editServerField(m_state.server, edit);
        rebuildServerParts();
        emit changed();
    };
    connect(m_host, &QLineEdit::textEdited, this,
            [edited](const QString& t) { edited([t](SetupServerFields& f) { f.host = t; }); });
    connect(m_port, &QLineEdit::textEdited, this,
            [edited](const QString& t) { edited([t](SetupServerFields& f) { f.port = t; }); });
    connect(m_token, &QLineEdit::textEdited, this,
            [edited](const QString& t) { edited([t](SetupServerFields& f) { f.token = t; }); });
    connect(m_ssl, &QCheckBox::toggled, this,
            [edited](bool on) { edited([on](SetupServerFields& f) { f.ssl = on; }); });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { m_state.server.serverName = t; });
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString& t) { m_state.server.pathPrefix = t; });
    connect(m_local, &QCheckBox::toggled, this, [this](bool on) { m_state.server.runsLocally = on; });
    connect(m_kind, &QComboBox::activated, this, [this](int index) {
        chooseServerKind(m_state.server, m_kind->itemData(index).toString());
        showServerFields();
        emit changed();
    });
    showServerFields();
    return page;
}

void VestibraSetupScreen::setSavedServers(const QStringList& lines)
{
    library_setup_screen::clearLayout(m_savedSlot);
    if (lines.isEmpty())
        return;
    QStringList body{QStringLiteral("Skip this step to keep using them, or add another connection below.")};
    body += lines;
    QWidget* box = library_setup_screen::infoCard(setupSavedServersLine(int(lines.size())), body);
    box->setObjectName(QStringLiteral("librarySetupSavedServers"));
    m_savedSlot->addWidget(box);
}

void VestibraSetupScreen::showServerFields()
{
    const SetupServerFields& f = m_state.server;
    m_filling = true;
    library_setup_screen::showValue(m_kind, f.kind);
    if (m_name->text() != f.serverName)
        m_name->setText(f.serverName);
    if (m_host->text() != f.host)
        m_host->setText(f.host);
    if (m_port->text() != f.port)
        m_port->setText(f.port);
    if (m_token->text() != f.token)
        m_token->setText(f.token);
    m_ssl->setChecked(f.ssl);
    m_local->setChecked(f.runsLocally);
    m_filling = false;
    const bool plex = f.kind == QLatin1String("plex");
    m_port->setPlaceholderText(plex ? QStringLiteral("32400") : QStringLiteral("8096"));
    m_token->setPlaceholderText(plex ? QStringLiteral("Plex token") : QStringLiteral("API key"));
    library_setup_screen::clearLayout(m_helpSlot);
    m_helpSlot->addWidget(plex ? plexTokenHelpCard() : library_setup_screen::apiKeyHelpBox(f.kind));
    rebuildServerParts();
}

void VestibraSetupScreen::rebuildServerParts()
{
    const SetupServerFields& f = m_state.server;
    const QColor green = library_setup_screen::statusGreen();
    m_test->setEnabled(!m_testing);
    m_test->setIcon(m_testing ? kitIcon(QStringLiteral("refresh"), toneColor(TextTone::Primary), 16) : QIcon());
    m_testHint->setText(f.verified ? QStringLiteral("✓ Verified")
                                   : QStringLiteral("Connection must be tested before saving. Leave blank to skip."));
    m_testHint->setStyleSheet(QStringLiteral("color: %1;").arg(green.name()));
    m_message->setVisible(f.testMessage.has_value());
    if (f.testMessage) {
        const bool dark = library_setup_screen::darkTheme();
        QColor tone = !f.verified ? (dark ? QColor(255, 176, 166) : QColor(150, 18, 18))
                      : f.testMessage->contains(QLatin1String("Not admin"))
                          ? (dark ? QColor(255, 183, 77) : QColor(184, 91, 0))
                          : green;
        QColor background = tone;
        background.setAlphaF(0.10);
        m_message->setText(*f.testMessage);
        m_message->setStyleSheet(
            QStringLiteral("QLabel { background: %1; border-radius: 6px; }").arg(background.name(QColor::HexArgb)));
    }
    m_discover->setEnabled(!m_discovering);
    m_discoveryLabel->setText(m_discoveryStatus.value_or(QString()));
    library_setup_screen::clearLayout(m_discoveredList);
    for (const servers::DiscoveredServer& server : m_discovered) {
        auto* button = new KitButton(server.serverType.toUpper() + QStringLiteral(" — ") + server.baseUrl,
                                     KitButton::Kind::Standard);
        button->setObjectName(QStringLiteral("librarySetupDiscovered"));
        button->setIcon(kitIcon(QStringLiteral("home"), toneColor(TextTone::Primary), 16));
        connect(button, &QPushButton::clicked, this, [this, server] { useDiscoveredServer(server); });
        m_discoveredList->addWidget(button, 0, Qt::AlignLeft);
    }
}

void VestibraSetupScreen::useDiscoveredServer(const servers::DiscoveredServer& server)
{
    applyDiscoveredServer(m_state.server, server);
    showServerFields();
    emit changed();
}

QCoro::Task<> VestibraSetupScreen::testServer()
{
    QPointer<VestibraSetupScreen> self(this);
    normalizeServerHostField(m_state.server);
    showServerFields();
    if (const std::optional<QString> missing = setupServerMissingInput(m_state.server)) {
        m_state.server.testMessage = *missing;
        rebuildServerParts();
        emit changed();
        co_return;
    }
    const QString address = serverUrlFromFields(m_state.server);
    const QString token = m_state.server.token.trimmed();
    const QString kind = m_state.server.kind;
    m_testing = true;
    m_state.server.testMessage.reset();
    rebuildServerParts();
    const QString host = m_state.server.host;
    servers::SetupServerTest result;
    if (m_links.testConnection)
        result = co_await m_links.testConnection(kind, host, address, token);
    else
        result = co_await servers::testSetupServerConnection(kind, host, address, token);
    if (!self)
        co_return;
    m_testing = false;
    m_state.server.verified = result.ok;
    m_state.server.testMessage = result.message;
    if (result.serverName && m_state.server.serverName.isEmpty())
        m_state.server.serverName = *result.serverName;
    showServerFields();
    emit changed();
}

QCoro::Task<> VestibraSetupScreen::discoverServers()
{
    QPointer<VestibraSetupScreen> self(this);
    m_discovering = true;
    m_discovered.clear();
    m_discoveryStatus = QStringLiteral("Scanning local network...");
    rebuildServerParts();
    const std::function<void(QString)> status = [self](QString text) {
        if (!self)
            return;
        self->m_discoveryStatus = text;
        self->m_discoveryLabel->setText(text);
    };
    const servers::SetupDiscovery found = co_await m_peers.discover(status);
    if (!self)
        co_return;
    m_discovered = found.servers;
    m_discoveryStatus = found.message;
    m_discovering = false;
    rebuildServerParts();
    emit changed();
}

// --- steps 3 and 4 -------------------------------------------------------------

QWidget* VestibraSetupScreen::subtitlesPage()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setSpacing(10);
    col->addWidget(text(QStringLiteral("Subtitle settings"), 16, TextTone::Primary, QFont::Bold));
    col->addWidget(text(QStringLiteral("Set the language Tessaly generates subtitles in and the server naming "
                                       "convention used for sidecar files."),
                        10, TextTone::Secondary));
    m_language = library_setup_screen::selector(setupSubtitleLanguages());
    m_language->setObjectName(QStringLiteral("librarySetupLanguage"));
    m_target = library_setup_screen::selector(setupNamingTargets());
    m_target->setObjectName(QStringLiteral("librarySetupTarget"));
    for (auto [label, box] : {std::pair{QStringLiteral("Preferred language: "), m_language},
                              std::pair{QStringLiteral("Target server for naming: "), m_target}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(text(label, 10));
        row->addWidget(box);
        row->addStretch(1);
        col->addLayout(row);
    }
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_state.subtitleLanguage = m_language->itemData(index).toString();
        emit changed();
    });
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        m_state.namingTarget = m_target->itemData(index).toString();
        emit changed();
    });
    col->addWidget(plexSubtitlesHelpCard(page));
    col->addStretch(1);
    return page;
}

QWidget* VestibraSetupScreen::backupsPage()
{
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setSpacing(10);
    col->addWidget(text(QStringLiteral("Backup settings"), 16, TextTone::Primary, QFont::Bold));
    col->addWidget(
        text(QStringLiteral("Configure automatic backups for your library database."), 10, TextTone::Secondary));
    auto* folderRow = new QHBoxLayout;
    m_backupFolder = new TextBox(QStringLiteral("Backup folder path"), page);
    m_backupFolder->setObjectName(QStringLiteral("librarySetupBackupFolder"));
    auto* browse = new IconButton(QStringLiteral("folder"), QStringLiteral("Browse"), page);
    browse->setObjectName(QStringLiteral("librarySetupBrowse"));
    folderRow->addWidget(m_backupFolder, 1);
    folderRow->addWidget(browse);
    col->addLayout(folderRow);
    connect(m_backupFolder, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_filling)
            m_state.backupFolder = t;
    });
    connect(browse, &QToolButton::clicked, this, [this] { browseBackupFolder(); });
    auto* frequencyRow = new QHBoxLayout;
    m_frequency = new ComboBox(page);
    m_frequency->setObjectName(QStringLiteral("librarySetupFrequency"));
    for (const std::optional<int>& hours : setupBackupFrequencies())
        m_frequency->addItem(backupScheduleLabel(hours), hours ? *hours : -1);
    frequencyRow->addWidget(text(QStringLiteral("Backup frequency: "), 10));
    frequencyRow->addWidget(m_frequency);
    frequencyRow->addStretch(1);
    col->addLayout(frequencyRow);
    connect(m_frequency, &QComboBox::activated, this, [this](int index) {
        const int hours = m_frequency->itemData(index).toInt();
        m_state.backupIntervalHours = hours < 0 ? std::nullopt : std::optional<int>(hours);
        emit changed();
    });
    col->addStretch(1);
    return page;
}

QCoro::Task<> VestibraSetupScreen::browseBackupFolder()
{
    QPointer<VestibraSetupScreen> self(this);
    const FolderChooser choose = m_links.chooseFolder ? m_links.chooseFolder : desktopFolderChooser();
    const std::optional<QString> chosen = co_await choose(this, QStringLiteral("Select folder"));
    if (self && chosen && !chosen->isEmpty())
        m_backupFolder->setText(*chosen);
}

// --- Finish ----------------------------------------------------------------------

QCoro::Task<> VestibraSetupScreen::finish()
{
    if (m_busy)
        co_return;
    m_busy = true;
    refreshFrame();
    QPointer<VestibraSetupScreen> self(this);
    LibrarySetupFinishLinks links;
    QPointer<VtbController> controller(m_links.controller);
    // The window stays when setup has gone on: a first scan that leaves out
    // names is said over it.
    const ScreenNotices afterSetup(window());
    links.addLibraryRoot = [controller, afterSetup](QString path, QString kind) -> QCoro::Task<std::optional<QString>> {
        if (!controller)
            co_return QStringLiteral("The library is not open");
        const std::optional<QString> refusal = co_await controller->addLibraryRoot(path, kind);
        if (!refusal && controller) {
            [[maybe_unused]] QCoro::Task<> told = tellAddedRootScan(afterSetup, controller.data(), path, true);
        }
        co_return refusal;
    };
    links.addServer = m_peers.addServer;
    PreferencesAccess* preferences = &m_preferences;
    links.preferences = preferences;
    links.saveBackupSchedule = [preferences](std::optional<int> hours) -> QCoro::Task<> {
        co_await saveBackupSchedule(*preferences, hours);
    };
    links.reportRefusals = [self](QStringList failures) {
        if (!self)
            return;
        ScreenNotices(self).notice(NoticeSeverity::Warning, setupRefusedTitle(int(failures.size())),
                                   failures.join(u'\n'));
    };
    const LibrarySetupState state = m_state;
    try {
        co_await finishLibrarySetup(state, links);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("VestibraSetupScreen"), QStringLiteral("finish failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    m_busy = false;
    refreshFrame();
    emit finished();
}

}  // namespace pel
