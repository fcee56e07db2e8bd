// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/HomeMediaChoices.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"

#include <algorithm>

namespace pel {

namespace {

// Each notifier here keeps one kind of choice as a single JSON object in the preferences. The
// constructor reads the stored object once into a hash, the getters answer from that hash, and set
// changes the hash first and then writes the whole object again. Entries of the wrong JSON type
// are skipped on reading, so the next set leaves them out of the stored text. The view state
// methods and the free functions store nothing and return new values.
constexpr TextPreference kOrgViews{"home_media_view_modes"};
constexpr TextPreference kOrgGroups{"home_media_group_modes"};
constexpr TextPreference kOrgFolded{"home_media_folded"};

// Absent preferences, no stored text, text that does not parse and JSON that is not an object all
// give an empty object, so the constructors can loop over the result without checks.
Json orgReadObject(PreferencesAccess* preferences, const TextPreference& key)
{
    if (!preferences)
        return Json::object();
    const std::optional<QString> text = key.stored(*preferences);
    if (!text)
        return Json::object();
    const std::optional<Json> doc = parseJson(*text);
    return doc && doc->is_object() ? *doc : Json::object();
}

// The key, document and owner are taken by value because the coroutine can be suspended in the
// store call after the caller's own arguments are gone.
QCoro::Task<> orgWriteObject(PreferencesAccess* preferences, TextPreference key, Json doc, QString owner)
{
    if (!preferences)
        co_return;
    try {
        co_await key.store(*preferences, QString::fromUtf8(dumpJson(doc, -1)));
    } catch (const std::exception& error) {
        logLine(owner, QStringLiteral("persist failed: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace

HomeMediaViewNotifier::HomeMediaViewNotifier(PreferencesAccess* preferences) : m_preferences(preferences)
{
    const Json doc = orgReadObject(preferences, kOrgViews);
    for (const auto& [kind, value] : doc.items())
        if (value.is_boolean())
            m_views.insert(fromJsonString(kind), value.get<bool>());
}

bool HomeMediaViewNotifier::gallery(const QString& kind) const
{
    // The comparison gives the default and counts only when the kind has no entry, so a stored
    // false for "Image" still wins.
    return m_views.value(kind, kind == QStringLiteral("Image"));
}

QCoro::Task<> HomeMediaViewNotifier::set(QString kind, bool gallery)
{
    // Changed before the write is awaited, so gallery answers with the new value whether or not
    // the write succeeds.
    m_views.insert(kind, gallery);
    Json doc = Json::object();
    for (auto it = m_views.constBegin(); it != m_views.constEnd(); ++it)
        doc[toJsonString(it.key())] = it.value();
    co_await orgWriteObject(m_preferences, kOrgViews, doc, QStringLiteral("HomeMediaViewNotifier"));
}

HomeMediaGroupNotifier::HomeMediaGroupNotifier(PreferencesAccess* preferences) : m_preferences(preferences)
{
    const Json doc = orgReadObject(preferences, kOrgGroups);
    for (const auto& [kind, value] : doc.items())
        if (value.is_string())
            m_groups.insert(fromJsonString(kind), pel::fromJson(value));
}

std::optional<QString> HomeMediaGroupNotifier::grouping(const QString& kind) const
{
    auto it = m_groups.constFind(kind);
    if (it == m_groups.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<> HomeMediaGroupNotifier::set(QString kind, QString grouping)
{
    // value gives an empty string for an unknown kind, so contains is needed too: without it, a
    // first choice of "" would look unchanged and would not be stored.
    if (m_groups.value(kind) == grouping && m_groups.contains(kind))
        co_return;
    m_groups.insert(kind, grouping);
    Json doc = Json::object();
    for (auto it = m_groups.constBegin(); it != m_groups.constEnd(); ++it)
        doc[toJsonString(it.key())] = it.value();
    co_await orgWriteObject(m_preferences, kOrgGroups, doc, QStringLiteral("HomeMediaGroupNotifier"));
}

HomeMediaFoldNotifier::HomeMediaFoldNotifier(PreferencesAccess* preferences) : m_preferences(preferences)
{
    const Json doc = orgReadObject(preferences, kOrgFolded);
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_array())
            continue;
        QSet<QString> keys;
        for (const auto& k : value)
            if (k.is_string())
                keys.insert(pel::fromJson(k));
        m_folded.insert(fromJsonString(key), keys);
    }
}

QSet<QString> HomeMediaFoldNotifier::folded(const QString& kind, const QString& grouping) const
{
    // Each grouping has its own set: kind "Music" and grouping "artist" look up "Music/artist". An
    // unknown pair gives an empty set, so nothing is folded.
    return m_folded.value(kind + u'/' + grouping);
}

QCoro::Task<> HomeMediaFoldNotifier::set(QString kind, QString grouping, QSet<QString> keys)
{
    m_folded.insert(kind + u'/' + grouping, keys);
    Json doc = Json::object();
    for (auto it = m_folded.constBegin(); it != m_folded.constEnd(); ++it) {
        // An empty set is not written, because folded gives the same empty answer for a missing
        // key after a reload.
        if (it.value().isEmpty())
            continue;
        QStringList sorted(it.value().begin(), it.value().end());
        // A QSet has no fixed order; sorting makes the same set give the same stored text.
        sorted.sort();
        doc[toJsonString(it.key())] = sorted;
    }
    co_await orgWriteObject(m_preferences, kOrgFolded, doc, QStringLiteral("HomeMediaFoldNotifier"));
}

// Search and sort carry over to the new kind, while the focused entry and the missing filter are
// dropped.
HomeMediaViewState HomeMediaViewState::withKind(const QString& k) const
{
    HomeMediaViewState s = *this;
    s.kind = k;
    s.focused.reset();
    s.missingOnly = false;
    return s;
}

// Focus is cleared whichever way the filter goes, since the focused entry need not be in the
// resulting list.
HomeMediaViewState HomeMediaViewState::withMissingOnly(bool on) const
{
    HomeMediaViewState s = *this;
    s.missingOnly = on;
    s.focused.reset();
    return s;
}

// Counts of {"2020": 3, "2021": 0} give only "2020".
QSet<QString> groupsToCollapse(const QHash<QString, int>& entriesPerGroup)
{
    QSet<QString> out;
    for (auto it = entriesPerGroup.constBegin(); it != entriesPerGroup.constEnd(); ++it)
        if (it.value() > 0)
            out.insert(it.key());
    return out;
}

// Walking the shown list, not the set, gives the order and drops selected paths that are not
// shown: shown a, b, c with c, a, x selected gives a, c.
QStringList selectedInListOrder(const QStringList& shownPaths, const QSet<QString>& selection)
{
    QStringList out;
    for (const QString& p : shownPaths)
        if (selection.contains(p))
            out << p;
    return out;
}

}  // namespace pel
