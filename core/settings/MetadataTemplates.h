// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pel {

// Groups five texts with their preference keys and built-in defaults, so a default-constructed
// value is already complete. load() lays the stored texts over those defaults, save() cleans and
// writes them, and reset() saves a default-constructed value. Equality and qHash() cover the same
// five texts, so a value can serve as a hash key.
class PreferencesAccess;

// The five templates of metadata written into files, each from its setting.
struct MetadataTemplates {
    static constexpr TextPreference kEpisodeTitleKey{"metadata_template_episode_title"};
    static constexpr TextPreference kEpisodeDescriptionKey{"metadata_template_episode_description"};
    static constexpr TextPreference kMovieTitleKey{"metadata_template_movie_title"};
    static constexpr TextPreference kMovieDescriptionKey{"metadata_template_movie_description"};
    static constexpr TextPreference kShowDescriptionKey{"metadata_template_show_description"};
    static const QString kDefaultEpisodeTitle, kDefaultEpisodeDescription, kDefaultMovieTitle, kDefaultMovieDescription,
        kDefaultShowDescription;
    // Counts code points, whereas QString::size() counts UTF-16 units: 4096 characters outside the
    // basic plane are within the limit with a size() of 8192.
    static constexpr qsizetype kMaxCodePoints = 4096;

    QString episodeTitle = kDefaultEpisodeTitle;
    QString episodeDescription = kDefaultEpisodeDescription;
    QString movieTitle = kDefaultMovieTitle;
    QString movieDescription = kDefaultMovieDescription;
    QString showDescription = kDefaultShowDescription;

    static QCoro::Task<MetadataTemplates> load(PreferencesAccess& prefs);
    // Writes all five, each sanitised (4096 code points, not trimmed).
    QCoro::Task<> save(PreferencesAccess& prefs) const;
    static QCoro::Task<> reset(PreferencesAccess& prefs);
    friend bool operator==(const MetadataTemplates&, const MetadataTemplates&) = default;
};
size_t qHash(const MetadataTemplates& v, size_t seed = 0);

}  // namespace pel
