// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library browser's first-run setup without its widgets: the four steps'
// state, the server form's cleaning and address rules, the connection test's
// messages and the Finish sequence.

#include "servers/discovery/ServerDiscoveryService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PreferencesAccess;

namespace servers {
struct ServerConnectionForm;
}  // namespace servers

// One chosen folder and what it holds ("TV", "Movie", "Home", "Media", "All").
struct SetupFolderEntry {
    QString path;
    QString type;
    bool operator==(const SetupFolderEntry&) const = default;
};

// The server step's form, as typed.
struct SetupServerFields {
    QString host, port, token, serverName, pathPrefix;
    QString kind = QStringLiteral("plex");  // "plex", "jellyfin" or "emby"
    bool runsLocally = false;
    bool ssl = false;
    bool verified = false;  // the last test of this very form succeeded
    std::optional<QString> testMessage;
};

struct LibrarySetupState {
    int step = 0;
    QList<SetupFolderEntry> folders;
    SetupServerFields server;
    QString subtitleLanguage = QStringLiteral("en");
    QString namingTarget = QStringLiteral("plex");
    QString backupFolder;
    std::optional<int> backupIntervalHours = 168;  // none: manual backups only
};

inline constexpr int kLibrarySetupStepCount = 4;
QString librarySetupStepLabel(int step);

// The offered choices, (value, label) in order.
QList<std::pair<QString, QString>> setupSubtitleLanguages();
QList<std::pair<QString, QString>> setupNamingTargets();
QList<std::optional<int>> setupBackupFrequencies();  // the hours; none is "Manual only"
// The kinds a listed folder's selector offers.
QStringList setupFolderKinds();

// Fills the loadable fields from the stored settings; `appDataFolder` empty
// when it cannot be determined.
void loadLibrarySetupSettings(LibrarySetupState& state, const PreferencesAccess& preferences,
                              const QString& appDataFolder);

// Appends the folder unless its exact path is listed; false when it was.
bool addSetupFolder(QList<SetupFolderEntry>& folders, const SetupFolderEntry& entry);
bool setupFolderListed(const QList<SetupFolderEntry>& folders, const QString& path);

// --- the server form ---------------------------------------------------------

QString defaultServerPort(const QString& kind);
// A host name or address cleaned of invisible characters, blanks and emoji;
// none when what is left is not a plausible host.
std::optional<QString> sanitizeServerHost(const QString& text);
// Drops a scheme, a path and a trailing port (moved into an empty port field).
void normalizeServerHostField(SetupServerFields& fields);
QString serverUrlFromFields(const SetupServerFields& fields);
// Typing in host, port or token, switching SSL or choosing a kind drops the
// last test's verdict.
void editServerField(SetupServerFields& fields, const std::function<void(SetupServerFields&)>& edit);
void chooseServerKind(SetupServerFields& fields, const QString& kind);
void applyDiscoveredServer(SetupServerFields& fields, const servers::DiscoveredServer& server);

// The pieces of a dotted IPv4 address name a private LAN range.
bool isPrivateLanPrefix(const QStringList& pieces);

// The message of a test that cannot start: no host or no token.
std::optional<QString> setupServerMissingInput(const SetupServerFields& fields);
// "You already have 2 servers configured".
QString setupSavedServersLine(int count);

// The connection that Finish saves; none when the form is not to be saved.
std::optional<servers::ServerConnectionForm> setupServerToSave(const SetupServerFields& fields);

// --- Finish --------------------------------------------------------------------

struct LibrarySetupFinishLinks {
    // Adds a library root; a refusal text when it was not added.
    std::function<QCoro::Task<std::optional<QString>>(QString path, QString kind)> addLibraryRoot;
    // Saves the server connection; throws when it cannot.
    std::function<QCoro::Task<>(servers::ServerConnectionForm form)> addServer;
    PreferencesAccess* preferences = nullptr;
    // Stores the automatic backups' interval; none: manual backups only.
    std::function<QCoro::Task<>(std::optional<int> hours)> saveBackupSchedule;
    // Called with the refusal lines, before the server is saved.
    std::function<void(QStringList failures)> reportRefusals;
};
// The notice title of refused folders.
QString setupRefusedTitle(int count);
// Every folder, then the server, then the settings. A failure of the server
// or of a setting stops there and reaches the caller.
QCoro::Task<> finishLibrarySetup(LibrarySetupState state, LibrarySetupFinishLinks links);

}  // namespace pel
