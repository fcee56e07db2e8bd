// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/HomeMediaViewSettings.h"

#include <QCoro/QCoroTask>

namespace pel::home {

// Turns the stored texts for each media kind into typed view choices, and writes changed ones
// back. Reads go to three preference-backed members and fall back to the kind's default grouping
// when nothing is stored. Each setter starts an asynchronous write, emits changed() and leaves the
// task to finish with an empty continuation.
HomeMediaGroup defaultGroupingOf(const QString& kind)
{
    if (kind == QLatin1String("HomeVideo"))
        return HomeMediaGroup::folder;
    if (kind == QLatin1String("Music"))
        return HomeMediaGroup::album;
    return HomeMediaGroup::none;
}

HomeMediaGroup groupingNamed(const QString& name)
{
    // The position in the table becomes the enum value, so the entries must stay in enumerator
    // order: "album" matches at index 2, which is HomeMediaGroup::album.
    for (const EnumEntry& e : EnumInfo<HomeMediaGroup>::entries)
        if (name == QLatin1String(e.name))
            return HomeMediaGroup(&e - EnumInfo<HomeMediaGroup>::entries);
    return HomeMediaGroup::none;
}

QString groupingName(HomeMediaGroup group)
{
    return QString::fromLatin1(EnumInfo<HomeMediaGroup>::entries[int(group)].name);
}

HomeMediaViewSettings::HomeMediaViewSettings(PreferencesAccess* preferences, QObject* parent)
    : QObject(parent), m_groups(preferences), m_views(preferences), m_folds(preferences)
{}

HomeMediaGroup HomeMediaViewSettings::grouping(const QString& kind) const
{
    const std::optional<QString> stored = m_groups.grouping(kind);
    // Only an absent choice takes the default. A stored "none" is kept, so music can be ungrouped
    // although its default is album.
    return stored ? groupingNamed(*stored) : defaultGroupingOf(kind);
}

bool HomeMediaViewSettings::gallery(const QString& kind) const
{
    return m_views.gallery(kind);
}

QSet<QString> HomeMediaViewSettings::folded(const QString& kind, HomeMediaGroup grouping) const
{
    return m_folds.folded(kind, groupingName(grouping));
}

// The change is announced first; the write follows and only logs a failure.
void HomeMediaViewSettings::setGrouping(const QString& kind, HomeMediaGroup grouping)
{
    const std::optional<QString> stored = m_groups.grouping(kind);
    // Compares with the stored text, not the effective grouping, so picking the default explicitly
    // still stores it.
    if (stored && *stored == groupingName(grouping))
        return;
    QCoro::Task<> write = m_groups.set(kind, groupingName(grouping));
    emit changed();
    QCoro::connect(std::move(write), this, [] {});
}

void HomeMediaViewSettings::setGallery(const QString& kind, bool gallery)
{
    QCoro::Task<> write = m_views.set(kind, gallery);
    emit changed();
    QCoro::connect(std::move(write), this, [] {});
}

void HomeMediaViewSettings::toggleFold(const QString& kind, HomeMediaGroup grouping, const QString& key)
{
    QSet<QString> keys = folded(kind, grouping);
    // remove() returns false when the key was not folded, and then it is added.
    if (!keys.remove(key))
        keys.insert(key);
    setFolded(kind, grouping, std::move(keys));
}

void HomeMediaViewSettings::setFolded(const QString& kind, HomeMediaGroup grouping, QSet<QString> keys)
{
    QCoro::Task<> write = m_folds.set(kind, groupingName(grouping), std::move(keys));
    emit changed();
    QCoro::connect(std::move(write), this, [] {});
}

}  // namespace pel::home
