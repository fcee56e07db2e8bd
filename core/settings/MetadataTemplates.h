// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace pel {

class PreferencesAccess;

// The five templates of metadata written into files, each from its setting.
struct MetadataTemplates {
    static const QString kEpisodeTitleKey, kEpisodeDescriptionKey, kMovieTitleKey, kMovieDescriptionKey,
        kShowDescriptionKey;
    static const QString kDefaultEpisodeTitle, kDefaultEpisodeDescription, kDefaultMovieTitle, kDefaultMovieDescription,
        kDefaultShowDescription;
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
