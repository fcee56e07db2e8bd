// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/LibrarySetup.h"

#include "core/settings/VestibraSettings.h"
#include "core/text/TextSanitizer.h"
#include "core/settings/PreferencesAccess.h"
#include "servers/health/ServerConnectionService.h"

#include <QRegularExpression>

namespace pel {

// Holds the logic behind the library setup steps, apart from any widgets: the choices on offer,
// the stored settings loaded into the state, the rules of the server form and the final saving.
// Edits to the server form clear its verified mark, and setupServerToSave() yields a server only
// while that mark is set. finishLibrarySetup() then writes in order: folders, server, preferences
// and backup schedule.
QString librarySetupStepLabel(int step)
{
    switch (step) {
        case 0: return QStringLiteral("Media location");
        case 1: return QStringLiteral("Media Servers");
        case 2: return QStringLiteral("Subtitles");
        // Any step other than 0 to 2 lands here, so a number out of range is labelled as the
        // backup step too.
        default: return QStringLiteral("Backups");
    }
}

QList<std::pair<QString, QString>> setupSubtitleLanguages()
{
    auto p = [](const char* code, const char* label) {
        return std::pair{QString::fromLatin1(code), QString::fromLatin1(label)};
    };
    return {p("en", "English"),    p("es", "Spanish"), p("fr", "French"),   p("de", "German"),
            p("pt", "Portuguese"), p("it", "Italian"), p("ja", "Japanese"), p("ko", "Korean"),
            p("zh", "Chinese"),    p("ar", "Arabic"),  p("nl", "Dutch"),    p("sv", "Swedish")};
}

QList<std::pair<QString, QString>> setupNamingTargets()
{
    return {{QStringLiteral("plex"), QStringLiteral("Plex")},
            {QStringLiteral("jellyfin"), QStringLiteral("Jellyfin")},
            {QStringLiteral("generic"), QStringLiteral("Generic")}};
}

QList<std::optional<int>> setupBackupFrequencies()
{
    // Hours between backups: one day, two days, one week, two weeks and 30 days. The empty value
    // means no scheduled backup.
    return {24, 48, 168, 336, 720, std::nullopt};
}

QStringList setupFolderKinds()
{
    return {QStringLiteral("TV"), QStringLiteral("Movie"), QStringLiteral("Media"), QStringLiteral("All")};
}

void loadLibrarySetupSettings(LibrarySetupState& state, const PreferencesAccess& preferences,
                              const QString& appDataFolder)
{
    const QString stored = VestibraSettings::backupFolder.read(preferences);
    // A stored folder wins over the default below the app data folder. With neither, the state
    // keeps the folder it came with.
    if (!stored.isEmpty())
        state.backupFolder = stored;
    else if (!appDataFolder.isEmpty())
        state.backupFolder = appDataFolder + QStringLiteral("/backup");
    state.subtitleLanguage = VestibraSettings::subtitleLanguage.read(preferences);
    state.namingTarget = VestibraSettings::targetServer.read(preferences);
    // A switch that was never stored differs from one stored as off: the first leaves the state's
    // own interval in place, the second clears it.
    if (VestibraSettings::backupScheduleEnabled.isSet(preferences)) {
        if (VestibraSettings::backupScheduleEnabled.read(preferences)) {
            const qint64 hours = VestibraSettings::backupScheduleIntervalHours.read(preferences);
            // A stored interval below one hour is unusable and becomes a week: 0 gives 168, while
            // 24 stays 24.
            state.backupIntervalHours = int(hours < 1 ? 168 : hours);
        } else {
            state.backupIntervalHours = std::nullopt;
        }
    }
}

bool setupFolderListed(const QList<SetupFolderEntry>& folders, const QString& path)
{
    return std::any_of(folders.begin(), folders.end(), [&](const SetupFolderEntry& e) { return e.path == path; });
}

bool addSetupFolder(QList<SetupFolderEntry>& folders, const SetupFolderEntry& entry)
{
    // The path alone decides, compared as an exact string; the same path with another type still
    // counts as a duplicate and leaves the list unchanged.
    if (setupFolderListed(folders, entry.path))
        return false;
    folders.append(entry);
    return true;
}

// --- the server form ---------------------------------------------------------

QString defaultServerPort(const QString& kind)
{
    return kind == QLatin1String("plex") ? QStringLiteral("32400") : QStringLiteral("8096");
}

namespace {

// Control characters, invisible and text-direction marks, and emoji with their joining parts. They
// can ride along in pasted text, and a single one left in would make the allowed pattern refuse
// the whole host.
bool droppedFromHost(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 ||
           (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Removes whitespace inside the text as well, which trimmed() would leave: "my nas" becomes
// "mynas".
QString withoutBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

}  // namespace

std::optional<QString> sanitizeServerHost(const QString& text)
{
    QString spaced = text;
    spaced.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    QString kept;
    // Walks whole code points, because the emoji ranges lie above U+FFFF, where one character
    // takes up two QChars.
    for (const char32_t c : spaced.toUcs4())
        if (!droppedFromHost(c))
            kept.append(QString::fromUcs4(&c, 1));
    const QString s = withoutBlanks(kept).trimmed();
    // Brackets, colons and the percent sign are let through for IPv6 addresses such as
    // "[fe80::1%eth0]".
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._\\-\\[\\]:%]+$"));
    // Text like ".." or "-" passes the allowed pattern but names no host.
    static const QRegularExpression punctuationOnly(QStringLiteral("^[.:\\-]+$"));
    if (s.isEmpty() || s.size() > 255 || !allowed.match(s).hasMatch() || punctuationOnly.match(s).hasMatch())
        return std::nullopt;
    return s;
}

void normalizeServerHostField(SetupServerFields& fields)
{
    QString h = fields.host.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    h.remove(scheme);
    // The path has to go before the port is looked for, since that pattern matches only at the end
    // of the text.
    const qsizetype slash = h.indexOf(u'/');
    if (slash >= 0)
        h = h.left(slash);
    static const QRegularExpression trailingPort(QStringLiteral(":(\\d+)$"));
    const QRegularExpressionMatch port = trailingPort.match(h);
    if (port.hasMatch()) {
        // A port already in its own field wins over the pasted one. The suffix is cut from the
        // host either way, or serverUrlFromFields() would append a second port.
        if (fields.port.isEmpty())
            fields.port = port.captured(1);
        h.chop(port.capturedLength(0));
    }
    // When the host is refused, the field gets the text as singleLineText() and withoutBlanks()
    // leave it.
    const QString s = sanitizeServerHost(h).value_or(withoutBlanks(singleLineText(h, 255)));
    if (s != fields.host)
        fields.host = s;
}

QString serverUrlFromFields(const SetupServerFields& fields)
{
    const QString h = fields.host.trimmed();
    const QString p = fields.port.trimmed();
    if (h.isEmpty())
        return {};
    const QString scheme = fields.ssl ? QStringLiteral("https") : QStringLiteral("http");
    return p.isEmpty() ? scheme + QStringLiteral("://") + h : scheme + QStringLiteral("://") + h + u':' + p;
}

// Resets the test result after the edit has run, so a connection tested with the old values cannot
// be saved with the new ones.
void editServerField(SetupServerFields& fields, const std::function<void(SetupServerFields&)>& edit)
{
    edit(fields);
    fields.verified = false;
    fields.testMessage.reset();
}

void chooseServerKind(SetupServerFields& fields, const QString& kind)
{
    fields.kind = kind;
    fields.verified = false;
    fields.testMessage.reset();
    // Only an empty port gets the default, 32400 for plex and 8096 for other kinds; one already
    // filled in is kept.
    if (fields.port.isEmpty())
        fields.port = defaultServerPort(kind);
}

void applyDiscoveredServer(SetupServerFields& fields, const servers::DiscoveredServer& server)
{
    fields.host = server.host;
    fields.port = QString::number(server.port);
    fields.kind = server.serverType;
    // Whether to use https is inferred from the port alone: 8920 switches it on, any other port
    // switches it off.
    fields.ssl = server.port == 8920;
    fields.verified = false;
    fields.testMessage.reset();
}

bool isPrivateLanPrefix(const QStringList& pieces)
{
    auto piece = [&](int i) {
        // A missing or non-numeric piece becomes -1, which matches none of the ranges below.
        bool ok = false;
        const int v = i < pieces.size() ? pieces[i].toInt(&ok, 10) : -1;
        return ok ? v : -1;
    };
    const int a = piece(0);
    const int b = piece(1);
    // Pieces "172" and "20" match, "172" and "32" do not. For 10 the first piece is enough.
    return a == 10 || (a == 192 && b == 168) || (a == 172 && b >= 16 && b <= 31);
}

std::optional<QString> setupServerMissingInput(const SetupServerFields& fields)
{
    // Text made only of blanks counts as missing. One message covers both inputs, asking for a
    // token with plex and an API key otherwise.
    if (fields.host.trimmed().isEmpty() || fields.token.trimmed().isEmpty())
        return QStringLiteral("Enter server host and %1 first")
            .arg(fields.kind == QLatin1String("plex") ? QStringLiteral("token") : QStringLiteral("API key"));
    return std::nullopt;
}

QString setupSavedServersLine(int count)
{
    return QStringLiteral("You already have %1 server%2 configured")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

std::optional<servers::ServerConnectionForm> setupServerToSave(const SetupServerFields& fields)
{
    // The last gate before saving: without a host, a token and a passed test there is no form, and
    // finishLibrarySetup() skips the server.
    if (fields.host.isEmpty() || fields.token.isEmpty() || !fields.verified)
        return std::nullopt;
    servers::ServerConnectionForm form;
    form.serverType = fields.kind;
    form.name = singleLineText(fields.serverName, 100);
    // A blank name falls back to the kind in capitals, so "plex" becomes "PLEX Server".
    if (form.name.isEmpty())
        form.name = fields.kind.toUpper() + QStringLiteral(" Server");
    form.typedToken = fields.token;
    form.url = serverUrlFromFields(fields);
    const QString prefix = singleLineText(fields.pathPrefix, 200);
    if (!prefix.isEmpty())
        form.mediaPathPrefix = prefix;
    form.isLocal = fields.runsLocally;
    return form;
}

// --- Finish --------------------------------------------------------------------

QString setupRefusedTitle(int count)
{
    return count == 1 ? QStringLiteral("One folder was not added")
                      : QStringLiteral("%1 folders were not added").arg(count);
}

// State and links are taken by value so that they live in the coroutine's own frame across each
// co_await. Of the links, only reportRefusals may be left empty; the others are used without a
// check, and preferences has to stay valid until the end.
QCoro::Task<> finishLibrarySetup(LibrarySetupState state, LibrarySetupFinishLinks links)
{
    QStringList failures;
    for (const SetupFolderEntry& folder : state.folders) {
        // Folders are added one after another. An empty answer means the folder was added; a
        // refusal is noted and the loop goes on with the next.
        const std::optional<QString> refusal = co_await links.addLibraryRoot(folder.path, folder.type);
        if (refusal)
            failures.append(folder.path + QStringLiteral(" — ") + *refusal);
    }
    // All refusals are reported together, and the remaining settings are still saved afterwards.
    if (!failures.isEmpty() && links.reportRefusals)
        links.reportRefusals(failures);
    const std::optional<servers::ServerConnectionForm> server = setupServerToSave(state.server);
    if (server) {
        const servers::ServerConnectionForm form = *server;
        co_await links.addServer(form);
    }
    PreferencesAccess& prefs = *links.preferences;
    co_await VestibraSettings::subtitleLanguage.store(prefs, state.subtitleLanguage);
    co_await VestibraSettings::targetServer.store(prefs, state.namingTarget);
    co_await VestibraSettings::backupFolder.store(prefs, state.backupFolder);
    // An empty interval is passed on as it is, so choosing no schedule reaches
    // saveBackupSchedule() too.
    const std::optional<int> interval = state.backupIntervalHours;
    co_await links.saveBackupSchedule(interval);
}

}  // namespace pel
