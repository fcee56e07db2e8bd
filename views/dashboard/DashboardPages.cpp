// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/DashboardPages.h"

#include "core/settings/PreferenceKey.h"
#include "views/dashboard/DashboardSettings.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"

#include <algorithm>

namespace pel::dashboard {

// Named: coroutine frames hold it.
namespace dashboard_pages_detail {
// Converts dashboard pages between memory, the stored preferences and the layout document used for
// export and import, and upgrades stored pages on load. loadPages() tries the v2 text, then v1,
// then the built-in defaults; pages read from storage then pass through repairs and one-time
// changes, which are saved when they alter something. The JSON readers throw on malformed input:
// stored text is then rejected as a whole, while an import drops just the bad page. Pages and
// sections are matched by id, so renaming a built-in id would cut the link to stored layouts.
struct OneTimeAddition {
    const char* flag;
    const char* pageId;
    const char* sectionId;
};
}  // namespace dashboard_pages_detail
using dashboard_pages_detail::OneTimeAddition;

namespace {

constexpr TextPreference kPagesV2{"dashboard_pages_v2"};
// Only read and removed here, never written: pages migrated from it are saved under the v2 key.
constexpr TextPreference kPagesV1{"dashboard_pages_v1"};
constexpr auto kActivePage = DashboardSettings::activePageId;
constexpr BoolPreference kServerRelocated{"dashboard_server_relocated_v1"};
// Written by the export and compared by the import, so changing it would make earlier exports
// unreadable.
const char* const kSchema = "pel-dashboard-layout";

// Each row needs a flag of its own, because loadPages() skips a row whose flag is already set.
const OneTimeAddition kOneTimeAdditions[] = {
    {"dashboard_card_added_maintenance_v1", "overview", "maintenance"},
};

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString stringField(const Json& object, const char* key)
{
    // The contains() test must come first, since indexing a const Json object with a missing key
    // is undefined.
    if (!object.contains(key) || !object[key].is_string())
        fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(object[key].get<std::string>());
}

// Treats an explicit null like a missing field, so "cards": null reads as a page without cards and
// not as an error.
bool present(const Json& object, const char* key)
{
    return object.contains(key) && !object[key].is_null();
}

QString quoted(const Json& object, const char* key)
{
    if (!object.contains(key) || object[key].is_null())
        return QStringLiteral("\"null\"");
    const Json& v = object[key];
    // Strings are taken raw because dump() would add quotes of its own. The number 2 becomes "2"
    // and the string abc becomes "abc".
    const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    return QLatin1Char('"') + QString::fromStdString(text) + QLatin1Char('"');
}

// All or nothing: one malformed page discards the whole list, and the caller gets nullopt after
// the reason is logged. `firstForm` selects the v1 reader, which expects section ids in place of
// cards.
std::optional<QList<DashboardPage>> readPageArray(const QString& text, bool firstForm, const QString& logPrefix)
{
    try {
        // The bytes need a named variable because the parser reads through pointers into them.
        const QByteArray bytes = text.toUtf8();
        const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!root.is_array())
            fail(QStringLiteral("not an array"));
        QList<DashboardPage> pages;
        for (const Json& element : root)
            pages << (firstForm ? DashboardPage::fromV1Json(element) : DashboardPage::fromJson(element));
        return pages;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("DashboardPagesService"), logPrefix + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

}  // namespace

std::optional<QString> DashboardCard::sectionId() const
{
    if (cardType != QLatin1String("sectionWidget"))
        return std::nullopt;
    // The config is free-form JSON, so its shape is checked before the read. A malformed section
    // card yields nullopt and does not throw.
    if (!config.is_object() || !config.contains("sectionId") || !config["sectionId"].is_string())
        return std::nullopt;
    return QString::fromStdString(config["sectionId"].get<std::string>());
}

Json DashboardCard::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["cardType"] = cardType.toStdString();
    // Anything but an object is written as {}, since fromJson() would refuse a config such as an
    // array or a number.
    o["config"] = config.is_object() ? config : Json::object();
    return o;
}

DashboardCard DashboardCard::fromJson(const Json& o)
{
    if (!o.is_object())
        fail(QStringLiteral("a card is not an object"));
    DashboardCard c;
    c.id = stringField(o, "id");
    c.cardType = stringField(o, "cardType");
    if (present(o, "config")) {
        if (!o["config"].is_object())
            fail(QStringLiteral("\"config\" is not an object"));
        c.config = o["config"];
    }
    return c;
}

QStringList DashboardPage::sectionIds() const
{
    QStringList out;
    for (const DashboardCard& c : cards)
        if (const std::optional<QString> id = c.sectionId(); id && !id->isEmpty())
            out << *id;
    return out;
}

Json DashboardPage::toJson() const
{
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["name"] = name.toStdString();
    Json list = Json::array();
    for (const DashboardCard& c : cards)
        list.push_back(c.toJson());
    o["cards"] = list;
    o["builtIn"] = builtIn;
    return o;
}

DashboardPage DashboardPage::fromJson(const Json& o)
{
    if (!o.is_object())
        fail(QStringLiteral("a page is not an object"));
    DashboardPage p;
    p.id = stringField(o, "id");
    p.name = stringField(o, "name");
    if (present(o, "cards")) {
        if (!o["cards"].is_array())
            fail(QStringLiteral("\"cards\" is not an array"));
        for (const Json& c : o["cards"])
            p.cards << DashboardCard::fromJson(c);
    }
    if (present(o, "builtIn")) {
        if (!o["builtIn"].is_boolean())
            fail(QStringLiteral("\"builtIn\" is not a boolean"));
        p.builtIn = o["builtIn"].get<bool>();
    }
    return p;
}

DashboardPage DashboardPage::fromV1Json(const Json& o)
{
    if (!o.is_object())
        fail(QStringLiteral("a page is not an object"));
    DashboardPage p;
    p.id = stringField(o, "id");
    p.name = stringField(o, "name");
    if (present(o, "sectionIds")) {
        if (!o["sectionIds"].is_array())
            fail(QStringLiteral("\"sectionIds\" is not an array"));
        for (const Json& s : o["sectionIds"]) {
            if (!s.is_string())
                fail(QStringLiteral("a section id is not a string"));
            // Each v1 section id becomes a full card: "media_quality" turns into a sectionWidget
            // card with the id "section_media_quality". From here on the page has the same form as
            // one read from v2.
            p.cards << sectionCard(QString::fromStdString(s.get<std::string>()));
        }
    }
    if (present(o, "builtIn")) {
        if (!o["builtIn"].is_boolean())
            fail(QStringLiteral("\"builtIn\" is not a boolean"));
        p.builtIn = o["builtIn"].get<bool>();
    }
    return p;
}

DashboardCard sectionCard(const QString& sectionId)
{
    DashboardCard c;
    // The id depends on the section alone, so the same section has the same card id on every page.
    // It is unique within a page only while the section is placed there once.
    c.id = QStringLiteral("section_") + sectionId;
    c.cardType = QStringLiteral("sectionWidget");
    c.config = Json::object();
    c.config["sectionId"] = sectionId.toStdString();
    return c;
}

DashboardCard newCustomCard(const QString& cardType, Json config, const QDateTime& now)
{
    DashboardCard c;
    // Milliseconds are scaled to microsecond digits, so 5 ms after the epoch gives the suffix
    // _5000. Two cards of one type get different ids only if their times differ by at least a
    // millisecond.
    c.id = cardType + QLatin1Char('_') + QString::number(now.toMSecsSinceEpoch() * 1000);
    c.cardType = cardType;
    c.config = config.is_object() ? std::move(config) : Json::object();
    return c;
}

QList<DashboardPage> builtInDashboardPages()
{
    struct Row {
        const char* id;
        const char* name;
        QStringList sections;
    };
    // The order of the sections is more than the default layout: sectionInsertIndex() reads it to
    // place a section among the cards of a stored page.
    const Row rows[] = {
        {"overview", "Overview", {"next_actions", "maintenance", "library_stats", "library_health", "audio_issues"}},
        {"quality", "Media Quality", {"media_quality"}},
        {"activity", "Activity", {"file_activity", "library_growth", "content_timeline"}},
        {"explorer", "Explorer", {"library_explorer"}},
        {"servers", "Servers", {"metadata_servers"}},
    };
    QList<DashboardPage> pages;
    for (const Row& r : rows) {
        DashboardPage p;
        p.id = QString::fromLatin1(r.id);
        p.name = QString::fromLatin1(r.name);
        p.builtIn = true;
        for (const QString& s : r.sections)
            p.cards << sectionCard(s);
        pages << p;
    }
    return pages;
}

QString nextFreePageId(const QList<DashboardPage>& pages)
{
    // Takes the lowest free number, so gaps are reused: with page_1 and page_3 present the result
    // is page_2. The loop ends because a finite list cannot hold every number.
    for (int n = 1;; ++n) {
        const QString id = QStringLiteral("page_%1").arg(n);
        if (std::none_of(pages.begin(), pages.end(), [&id](const DashboardPage& p) { return p.id == id; }))
            return id;
    }
}

int sectionInsertIndex(const DashboardPage& page, const QString& sectionId)
{
    QStringList builtInSections;
    for (const DashboardPage& b : builtInDashboardPages())
        if (b.id == page.id)
            builtInSections = b.sectionIds();
    const qsizetype k = builtInSections.indexOf(sectionId);
    // A page that is not built in, or a section its defaults do not list, has no neighbours to go
    // by, so the card goes to the top.
    if (k < 0)
        return 0;
    // Walks back from the section's default place to the nearest predecessor still on the page.
    // For "maintenance" on an overview page that holds library_stats then next_actions, it finds
    // next_actions at 1 and returns 2. If no predecessor is left, the result is 0.
    for (qsizetype i = k - 1; i >= 0; --i)
        for (int c = 0; c < page.cards.size(); ++c)
            if (page.cards[c].sectionId() == builtInSections[i])
                return c + 1;
    return 0;
}

std::optional<QList<DashboardPage>> DashboardPagesService::decodePages(const QString& text)
{
    return readPageArray(text, false, QStringLiteral("DashboardPagesService: failed to decode v2 pages: "));
}

std::optional<QList<DashboardPage>> DashboardPagesService::migrateV1Pages(const QString& text)
{
    return readPageArray(text, true, QStringLiteral("DashboardPagesService: failed to migrate v1 pages: "));
}

QString DashboardPagesService::encodePages(const QList<DashboardPage>& pages)
{
    Json list = Json::array();
    for (const DashboardPage& p : pages)
        list.push_back(p.toJson());
    return QString::fromStdString(list.dump());
}

// Takes the list by value so that the coroutine frame owns it. A reference could dangle if the
// caller's list went away while the store is suspended.
QCoro::Task<> DashboardPagesService::savePages(QList<DashboardPage> pages)
{
    co_await kPagesV2.store(m_prefs, encodePages(pages));
}

QCoro::Task<> DashboardPagesService::saveActivePageId(QString id)
{
    co_await kActivePage.store(m_prefs, id);
}

QCoro::Task<> DashboardPagesService::resetToDefaults()
{
    co_await kPagesV2.remove(m_prefs);
    // The v1 text has to go as well, or the next loadPages() would find no v2 text and migrate the
    // old pages again.
    co_await kPagesV1.remove(m_prefs);
    co_await kActivePage.remove(m_prefs);
    co_await kServerRelocated.remove(m_prefs);
}

QCoro::Task<QList<DashboardPage>> DashboardPagesService::loadPages()
{
    QList<DashboardPage> pages;
    // Text that cannot be decoded and a valid but empty array both leave the list empty, which
    // leads on to v1 and then to the defaults.
    if (const QString v2 = kPagesV2.stored(m_prefs).value_or(QString()); !v2.isEmpty())
        pages = decodePages(v2).value_or(QList<DashboardPage>());
    if (pages.isEmpty()) {
        if (const QString v1 = kPagesV1.stored(m_prefs).value_or(QString()); !v1.isEmpty()) {
            pages = migrateV1Pages(v1).value_or(QList<DashboardPage>());
            // Saved under v2 at once, so the next load reads that and does not migrate again.
            if (!pages.isEmpty())
                co_await savePages(pages);
        }
    }
    if (pages.isEmpty()) {
        const QList<DashboardPage> defaults = builtInDashboardPages();
        co_await savePages(defaults);
        // Returns before the repairs and one-time changes, so their flags are not touched on this
        // load.
        co_return defaults;
    }

    bool changed = false;
    // Matches by id alone, whatever the page's builtIn flag or cards.
    if (pages.removeIf([](const DashboardPage& p) { return p.id == QLatin1String("compliance"); }) > 0)
        changed = true;
    for (const DashboardPage& b : builtInDashboardPages()) {
        // Missing built-in pages are appended at the end, so the order of the stored pages is
        // kept. A stored page with a built-in id counts as present even if its name or cards were
        // changed.
        if (std::none_of(pages.begin(), pages.end(), [&b](const DashboardPage& p) { return p.id == b.id; })) {
            pages << b;
            changed = true;
        }
    }
    if (changed)
        co_await savePages(pages);

    // Starts afresh because the repairs above are already saved. The second save then happens only
    // if a card was inserted.
    changed = false;
    for (const OneTimeAddition& row : kOneTimeAdditions) {
        const BoolPreference flag(row.flag);
        if (flag.stored(m_prefs).value_or(false))
            continue;
        const QString section = QString::fromLatin1(row.sectionId);
        for (DashboardPage& p : pages) {
            // A section already on the page is left where it is, so the addition cannot create a
            // duplicate.
            if (p.id != QLatin1String(row.pageId) || p.sectionIds().contains(section))
                continue;
            p.cards.insert(sectionInsertIndex(p, section), sectionCard(section));
            changed = true;
        }
        // The flag is set even when nothing was inserted. Without it, a section the user removes
        // later would come back on the next load.
        co_await flag.store(m_prefs, true);
    }
    if (changed)
        co_await savePages(pages);

    if (!kServerRelocated.stored(m_prefs).value_or(false)) {
        bool removed = false;
        for (DashboardPage& p : pages) {
            // The servers page is the one place where this section stays; it is removed from the
            // others.
            if (p.id == QLatin1String("servers"))
                continue;
            if (p.cards.removeIf(
                    [](const DashboardCard& c) { return c.sectionId() == QStringLiteral("metadata_servers"); }) > 0)
                removed = true;
        }
        if (removed)
            co_await savePages(pages);
        // Set after the page save, so if that save throws, the flag stays unset and the next load
        // repeats the removal. Once it is set, the section can be placed on other pages again and
        // stays there.
        co_await kServerRelocated.store(m_prefs, true);
    }
    co_return pages;
}

QString buildDashboardLayoutJson(const QList<DashboardPage>& pages, const QString& scope, const QDateTime& now)
{
    Json doc = Json::object();
    doc["schema"] = kSchema;
    doc["version"] = 1;
    // Times carry milliseconds only, so the microsecond digits never show.
    doc["exportedAt"] = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    doc["scope"] = scope.toStdString();
    Json list = Json::array();
    for (const DashboardPage& p : pages)
        list.push_back(p.toJson());
    doc["pages"] = list;
    return QString::fromStdString(doc.dump(2));
}

QList<DashboardPage> parseDashboardLayout(const QString& text)
{
    Json root;
    try {
        const QByteArray bytes = text.toUtf8();
        root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception&) {
        // Replaces the parser's exception with a LayoutFormatError, the type the other format
        // checks below throw too.
        throw LayoutFormatError(QStringLiteral("Not valid JSON."));
    }
    if (!root.is_object())
        throw LayoutFormatError(QStringLiteral("Expected a JSON object at the root."));
    if (!root.contains("schema") || !root["schema"].is_string() || root["schema"].get<std::string>() != kSchema)
        throw LayoutFormatError(
            QStringLiteral("Unknown schema %1. Expected \"%2\".").arg(quoted(root, "schema"), QLatin1String(kSchema)));
    // The type is tested before the value is read, since get() on a string would throw a JSON
    // exception instead of LayoutFormatError. Version 2 is refused as "2", and a missing version
    // is reported as "null".
    if (!root.contains("version") || !root["version"].is_number_integer() || root["version"].get<qint64>() > 1)
        throw LayoutFormatError(
            QStringLiteral("Unsupported export version %1. Max supported is 1.").arg(quoted(root, "version")));
    if (!root.contains("pages") || !root["pages"].is_array())
        throw LayoutFormatError(QStringLiteral("Missing or invalid \"pages\" array."));
    QList<DashboardPage> pages;
    for (const Json& element : root["pages"]) {
        // Elements that are not objects and pages that fail to parse are skipped, so the valid
        // pages of a partly damaged document still come through. The call fails only if none is
        // left.
        if (!element.is_object())
            continue;
        try {
            pages << DashboardPage::fromJson(element);
        } catch (const std::exception&) {
            continue;
        }
    }
    if (pages.isEmpty())
        throw LayoutFormatError(QStringLiteral("No valid pages found in the payload."));
    return pages;
}

void appendImportedPages(QList<DashboardPage>& working, const QList<DashboardPage>& imported)
{
    for (DashboardPage page : imported) {
        // Checked against the growing list, so ids repeated within the import are caught too. With
        // page_1 present, importing two pages that are both called page_1 yields page_2 and
        // page_3.
        if (std::any_of(working.begin(), working.end(), [&page](const DashboardPage& p) { return p.id == page.id; }))
            page.id = nextFreePageId(working);
        // Clears the flag so that the editor lets the user delete the imported page, even if it
        // was exported from a built-in one.
        page.builtIn = false;
        working << page;
    }
}

}  // namespace pel::dashboard
