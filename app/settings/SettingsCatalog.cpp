// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsCatalog.h"

#include <QHash>

namespace pel {

namespace {

// Holds the fixed list of settings categories and answers the questions a settings screen asks of
// it: which categories match a search, which stays selected, and which page and heading belong to
// each. Two tables, the catalogue and the search keywords, are built on first use and then shared
// by reference. A search runs from visibleSettingsCategories through settingsCategoryMatches to
// both tables, and its result feeds selectionAfterSearch. The reserved flag in the catalogue hides
// a category from the list and sends it to the coming-soon page. Nothing here changes after it is
// built.
QList<SettingsCategoryInfo> buildCatalogue()
{
    using C = SettingsCategory;
    // An open category: not reserved, and with an empty note.
    auto listed = [](C c, const char* title, const char* icon, const QString& description) {
        return SettingsCategoryInfo{c, QString::fromUtf8(title), QString::fromUtf8(icon), description, false, {}};
    };
    // A category without a page yet. The note is its own coming-soon text, while the description
    // still takes part in matching.
    auto reserved = [](C c, const char* title, const char* icon, const QString& description, const QString& note) {
        return SettingsCategoryInfo{c, QString::fromUtf8(title), QString::fromUtf8(icon), description, true, note};
    };
    // The order is a rule, not just a matter of display: settingsCategoryInfo uses the enum index
    // as the position in this list. Naming stands at position 2, so its enum index must be 2 as
    // well. A new category has to go in at the same place in both, or every later one gets its
    // neighbor's entry. The list on screen follows this order too.
    return {
        listed(C::general, "General", "settings", QStringLiteral("Appearance, language, feature tips, reset")),
        listed(C::library, "Library", "folder", QStringLiteral("Library roots, scan behavior, watchfolders")),
        listed(C::naming, "Naming", "copy", QStringLiteral("Naming preset, custom templates, organize pattern")),
        listed(C::rulesProfiles, "Rules & Profiles", "menu",
               QStringLiteral("Rename rules editor, profile import/export, regex sandboxing")),
        listed(C::workflow, "Workflow", "refresh",
               QStringLiteral("Pipeline lanes, parallel work limits, automation rules")),
        listed(C::serverIntegrations, "Server Integrations", "server",
               QStringLiteral("Plex, Jellyfin, Emby, Tautulli endpoints")),
        listed(C::aiModels, "AI Models", "add",
               QStringLiteral("Speech models for subtitles: download, remove, pick the default")),
        listed(C::patternAssist, "Pattern Assist", "search",
               QStringLiteral("Regex suggestions, optional AI service, agent instructions")),
        listed(C::tessaly, "Tessaly", "keyboard",
               QStringLiteral("Subtitle generation defaults, engine, per-language preferences")),
        reserved(C::audioQuality, "Audio Quality", "info",
                 QStringLiteral("Loudness target presets, retention, defaults"),
                 QStringLiteral("Coming in a future update \u2014 loudness target presets (broadcast / streaming / "
                                "podcast) and custom speech-boost tuning will live here. The basic sensitivity + "
                                "auto-scan toggle already lives under Library \u2192 Audio Quality.")),
        reserved(C::computeProfiles, "Compute Profiles", "info",
                 QStringLiteral("CPU / GPU limits, quiet hours, work priority"),
                 QStringLiteral("Coming in a future update \u2014 compute profiles let you cap CPU / GPU usage and "
                                "define quiet hours so transcodes and scans don't fight your games or work. "
                                "Roadmap \u00a70.8.4.")),
        listed(C::reportsNotifications, "Reports & Notifications", "warning",
               QStringLiteral("Endpoints, event subscriptions, scheduled summary")),
        reserved(C::backgroundMode, "Background Mode", "info", QStringLiteral("Startup, tray, auto-start"),
                 QStringLiteral("Coming in a future update \u2014 system-tray, auto-start, and headless "
                                "background-mode controls. Today PEL only runs while the window is open.")),
        listed(C::storageBackups, "Storage & Backups", "trash",
               QStringLiteral("Cloud backup config, original file retention, library backups")),
        listed(C::privacyTelemetry, "Security & Privacy", "shield",
               QStringLiteral("PIN, stored credentials, opt-in crash reports and usage stats")),
        listed(C::documentation, "Documentation", "info",
               QStringLiteral("In-app docs, Liability & Terms, OSS licenses, model attribution")),
        listed(C::about, "About", "success", QStringLiteral("Version, updates, release channel, diagnostics")),
    };
}

// Keywords must be lower case, because settingsCategoryMatches lowers the typed text but compares
// the keywords as they stand; one with a capital letter in it could not be found by that letter.
// The same word may serve several categories: "plex" finds both Naming and Server Integrations.
QHash<SettingsCategory, QStringList> buildKeywords()
{
    using C = SettingsCategory;
    // Reserved categories have keywords as well, but visibleSettingsCategories leaves those
    // categories out. That is why the audio words also stand under Library: "lufs" leads there,
    // while "compand", listed only under Audio Quality, finds nothing until that category is
    // opened.
    return {
        {C::general,
         {"theme", "dark", "light", "accent", "palette", "language", "locale", "translation", "ui scale", "zoom",
          "accessibility", "feature tips", "coach", "tooltips", "hints", "first run"}},
        {C::library,
         {"roots", "folder", "scan", "rescan", "watchfolder", "auto-scan", "media root", "directory", "library path",
          "audio quality", "audio balance", "speech boost", "sensitivity", "loudness", "dialogue", "lufs", "ebur128"}},
        {C::naming,
         {"naming preset", "plex", "jellyfin", "kodi", "template", "placeholder", "organize", "season folder",
          "episode", "movie title", "year", "edition", "tag"}},
        {C::rulesProfiles,
         {"rename rule", "profile", "regex", "replacement", "case", "capitalization", "sandbox", "redos",
          "import profile", "export profile", "json"}},
        {C::workflow,
         {"workflow", "automation", "rule", "trigger", "action", "condition", "engine", "no-code", "pipeline",
          "parallel", "concurrency", "files at once", "transcodes at once", "subtitle generations"}},
        {C::serverIntegrations,
         {"plex", "jellyfin", "emby", "tautulli", "server token", "x-plex-token", "api token", "media server", "imds",
          "local network"}},
        {C::aiModels,
         {"whisper", "voxtral", "speech model", "model download", "default model", "huggingface", "gguf", "ggml",
          "inference engine"}},
        {C::patternAssist,
         {"agent", "agent instructions", "llm", "ollama", "lm studio", "openai", "api key", "endpoint",
          "regex suggestion", "pattern assist", "multi-turn", "test connection"}},
        {C::tessaly, {"subtitle", "srt", "tessaly", "whisper", "transcription", "review queue"}},
        {C::audioQuality,
         {"audio", "loudness", "lufs", "lra", "speech boost", "compand", "dynaudnorm", "loudnorm", "audio balance",
          "dialogue", "retention"}},
        {C::computeProfiles,
         {"compute", "gpu", "cuda", "vulkan", "directml", "cpu", "concurrency", "priority", "background only",
          "away mode", "resource limits"}},
        {C::reportsNotifications,
         {"webhook", "smtp", "email", "ntfy", "notification endpoint", "event subscription", "crash report",
          "usage snapshot", "reports", "send filenames", "redact"}},
        {C::backgroundMode, {"tray", "startup", "auto-start", "autostart", "minimize", "headless", "run at login"}},
        {C::storageBackups,
         {"backup", "restore", "cloud backup", "retention", "original files", "preserved originals", "space used",
          "cleanup", "recovery key", "backup schedule", "export library"}},
        {C::privacyTelemetry,
         {"pin", "password", "lock", "biometric", "credentials", "audit log", "privacy", "telemetry", "crash reports",
          "usage stats", "factory reset", "security"}},
        {C::documentation,
         {"docs", "help", "guide", "manual", "liability", "terms", "eula", "licenses", "open source", "attribution"}},
        {C::about,
         {"version", "update", "release channel", "changelog", "what's new", "diagnostics", "self-test",
          "support bundle", "build"}},
    };
}

}  // namespace

const QList<SettingsCategoryInfo>& settingsCategoryCatalogue()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold
    // references to its entries. C++ makes this first initialization thread-safe.
    static const QList<SettingsCategoryInfo> catalogue = buildCatalogue();
    return catalogue;
}

// Looks up by position, not by comparing categories, so it relies on the catalogue having one
// entry per category in enum order. An index past the end is a programming error, which `at`
// asserts only in debug builds.
const SettingsCategoryInfo& settingsCategoryInfo(SettingsCategory category)
{
    return settingsCategoryCatalogue().at(enumIndex(category));
}

const QStringList& settingsCategoryKeywords(SettingsCategory category)
{
    static const QHash<SettingsCategory, QStringList> keywords = buildKeywords();
    // The function returns a reference, so the empty list for a category without keywords has to
    // be static as well; a local one would be gone on return.
    static const QStringList none;
    const auto it = keywords.constFind(category);
    return it == keywords.constEnd() ? none : *it;
}

// Finds the text as a substring of the title, the description or a single keyword, ignoring the
// case of what was typed. Words are not split, so "plex token" must occur in that exact form. For
// example, "ui" also finds Documentation through "guide" and About through "build", while "ui "
// leaves General with "ui scale". Reserved categories can match here; leaving them out is up to
// the caller.
bool settingsCategoryMatches(SettingsCategory category, const QString& searchText)
{
    if (searchText.isEmpty())
        return true;
    // Not trimmed: "ui " narrows further than "ui", as typed.
    const QString needle = searchText.toLower();
    const SettingsCategoryInfo& info = settingsCategoryInfo(category);
    if (info.title.toLower().contains(needle) || info.description.toLower().contains(needle))
        return true;
    for (const QString& keyword : settingsCategoryKeywords(category))
        if (keyword.contains(needle))
            return true;
    return false;
}

// Keeps the catalogue order. An empty search gives the 14 categories that are not reserved, out of
// 17.
QList<SettingsCategory> visibleSettingsCategories(const QString& searchText)
{
    QList<SettingsCategory> out;
    for (const SettingsCategoryInfo& info : settingsCategoryCatalogue())
        if (!info.reserved && settingsCategoryMatches(info.category, searchText))
            out.append(info.category);
    return out;
}

// Moves the selection only when the search hides it and something else is left to show. With About
// selected, "plex" leaves Naming and Server Integrations, so Naming is chosen. When nothing
// matches, the old selection stays, so the open page does not change while the user corrects the
// text.
SettingsCategory selectionAfterSearch(SettingsCategory selected, const QList<SettingsCategory>& visible)
{
    if (visible.isEmpty() || visible.contains(selected))
        return selected;
    return visible.first();
}

// The order of the tests decides: the two pages named first win over the reserved flag, and the
// flag wins over the switch.
SettingsPageKind settingsPageFor(SettingsCategory category)
{
    using C = SettingsCategory;
    using K = SettingsPageKind;
    if (category == C::aiModels)
        return K::aiModels;
    if (category == C::tessaly)
        return K::tessaly;
    // Comes before the switch, so flagging a category as reserved is enough to replace its page,
    // even if it has a case below.
    if (settingsCategoryInfo(category).reserved)
        return K::comingSoon;
    switch (category) {
        case C::general: return K::general;
        case C::library: return K::library;
        case C::naming: return K::naming;
        case C::rulesProfiles: return K::rulesProfiles;
        case C::workflow: return K::workflow;
        case C::serverIntegrations: return K::serverIntegrations;
        case C::patternAssist: return K::patternAssist;
        case C::reportsNotifications: return K::reportsNotifications;
        case C::storageBackups: return K::storageBackups;
        // The category and its page have different names here; both stand for what the user sees
        // as Security & Privacy.
        case C::privacyTelemetry: return K::securityPrivacy;
        case C::documentation: return K::documentation;
        case C::about: return K::about;
        // Audio Quality, Compute Profiles and Background Mode have no case. Clearing their
        // reserved flag would list them but still open the coming-soon page until a case is added.
        default: return K::comingSoon;
    }
}

// The heading may differ from the catalogue entry, and the search reads only the catalogue. A word
// that stands only here, such as "Vestibra" in the Tessaly text, does not find its category; it
// would need a keyword.
SettingsPageHeading settingsPageHeading(SettingsCategory category)
{
    using C = SettingsCategory;
    switch (category) {
        case C::general:
            return {QStringLiteral("General"), QStringLiteral("Appearance, language, feature tips, and recovery.")};
        case C::library:
            return {QStringLiteral("Library"), QStringLiteral("Roots that PEL scans, plus auto-import watchfolders.")};
        case C::naming:
            return {QStringLiteral("Naming"), QStringLiteral("Preset + per-rename behavior for the Sortbay.")};
        case C::rulesProfiles:
            return {QStringLiteral("Rules & Profiles"),
                    QStringLiteral("Manage rename profiles and bulk-export them as JSON. Open the Sortbay's Pipelines "
                                   "view and edit a regex_rename step to access the full rule editor with live "
                                   "preview.")};
        case C::patternAssist:
            return {QStringLiteral("Pattern Assist"),
                    QStringLiteral("Configure an optional LLM endpoint for regex suggestions and multi-turn "
                                   "refinement. Offline pattern engines still work without any of this.")};
        // The page says "The Tessaly", while the category list shows the catalogue title
        // "Tessaly".
        case C::tessaly:
            return {
                QStringLiteral("The Tessaly"),
                QStringLiteral("On-device AI subtitle generation. Run it from Vestibra \u2192 Subtitle Manager; set "
                               "the defaults it starts with here.")};
        case C::serverIntegrations:
            return {QStringLiteral("Server Integrations"),
                    QStringLiteral("Connect Plex or Jellyfin endpoints. Tokens are stored in OS-keychain-backed secure "
                                   "storage.")};
        case C::reportsNotifications:
            return {QStringLiteral("Reports & Notifications"),
                    QStringLiteral("Webhook, SMTP, and ntfy endpoints for rename, integrity, scan, watchfolder, "
                                   "storage, and binge events.")};
        case C::storageBackups:
            return {QStringLiteral("Storage & Backups"),
                    QStringLiteral("Original-file retention, library backups, and cleanup.")};
        case C::privacyTelemetry:
            return {QStringLiteral("Security & Privacy"),
                    QStringLiteral("PIN and stored credentials, plus the opt-in flags for crash reporting and usage "
                                   "stats.")};
        case C::about:
            return {QStringLiteral("About"),
                    QStringLiteral("Build identity, updates, diagnostics, and project links.")};
        // Workflow, AI Models, Documentation and the three reserved categories have no text of
        // their own and use the catalogue title and description.
        default: break;
    }
    const SettingsCategoryInfo& info = settingsCategoryInfo(category);
    return {info.title, info.description};
}

QString noSettingsMatchText(const QString& searchText)
{
    // The text is shown as typed, including its case and any spaces. A "%1" inside it stays as it
    // is, since there is only one replacement.
    return QStringLiteral("No settings match \"%1\".").arg(searchText);
}

QString noSettingsMatchHint()
{
    // The advice holds because an empty search matches every category.
    return QStringLiteral("Try a broader keyword, or browse the full list with the search field cleared.");
}

QString noSettingsCategoriesText()
{
    return QStringLiteral("No settings categories available.");
}

// Each reserved entry in the catalogue has its own note, but `listed` leaves the note empty. A
// category that reaches the coming-soon page through the default of settingsPageFor would
// therefore have none.
QString comingSoonFallbackNote()
{
    return QStringLiteral(
        "This category is reserved for an upcoming feature. See docs/AI_AND_SUBTITLE_ROADMAP.md for "
        "the section that enables it.");
}

}  // namespace pel
