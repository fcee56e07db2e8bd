// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/MetadataTemplates.h"

#include "core/settings/PreferencesAccess.h"
#include "core/text/TextSanitizer.h"

#include <QHash>
#include <QHashFunctions>

namespace pel {

namespace metadata_templates_detail {

// As stored: sanitised, at most kMaxCodePoints code points, not trimmed.
QString cleanTemplate(const QString& s)
{
    return sanitizeDisplayText(s, MetadataTemplates::kMaxCodePoints, false);
}

}  // namespace metadata_templates_detail

const QString MetadataTemplates::kDefaultEpisodeTitle =
    QString::fromUtf8("S{season:02d}E{episode:02d} — {episode_title}");
const QString MetadataTemplates::kDefaultEpisodeDescription = QStringLiteral("{description}");
const QString MetadataTemplates::kDefaultMovieTitle = QStringLiteral("{movie_title}");
const QString MetadataTemplates::kDefaultMovieDescription =
    QStringLiteral("{description|\"No description available.\"}");
const QString MetadataTemplates::kDefaultShowDescription = QStringLiteral("{description}");

// Starts from the built-in defaults and replaces only the texts that are stored. Nothing is
// awaited, so the task is complete as soon as the call returns. Texts come back as stored, since
// cleaning happens in save().
QCoro::Task<MetadataTemplates> MetadataTemplates::load(PreferencesAccess& prefs)
{
    MetadataTemplates t;
    // Uses stored() rather than read(): these keys declare no default of their own, so read()
    // would give a null text for a missing key and hide the built-in template.
    const std::optional<QString> episodeTitle = kEpisodeTitleKey.stored(prefs);
    const std::optional<QString> episodeDescription = kEpisodeDescriptionKey.stored(prefs);
    const std::optional<QString> movieTitle = kMovieTitleKey.stored(prefs);
    const std::optional<QString> movieDescription = kMovieDescriptionKey.stored(prefs);
    const std::optional<QString> showDescription = kShowDescriptionKey.stored(prefs);
    // Tests whether a value is present, not whether it has text, so a template stored as an empty
    // string replaces the default.
    if (episodeTitle)
        t.episodeTitle = *episodeTitle;
    if (episodeDescription)
        t.episodeDescription = *episodeDescription;
    if (movieTitle)
        t.movieTitle = *movieTitle;
    if (movieDescription)
        t.movieDescription = *movieDescription;
    if (showDescription)
        t.showDescription = *showDescription;
    co_return t;
}

QCoro::Task<> MetadataTemplates::save(PreferencesAccess& prefs) const
{
    // Copied before the first wait: the caller's value may be gone by then.
    const QString episodeTitle = metadata_templates_detail::cleanTemplate(this->episodeTitle);
    const QString episodeDescription = metadata_templates_detail::cleanTemplate(this->episodeDescription);
    const QString movieTitle = metadata_templates_detail::cleanTemplate(this->movieTitle);
    const QString movieDescription = metadata_templates_detail::cleanTemplate(this->movieDescription);
    const QString showDescription = metadata_templates_detail::cleanTemplate(this->showDescription);
    // From here on only the local copies are used. The writes run one after another and the first
    // failure ends the sequence: if storing movieTitle throws, both episode templates have been
    // stored, while movieDescription and showDescription are not attempted.
    co_await kEpisodeTitleKey.store(prefs, episodeTitle);
    co_await kEpisodeDescriptionKey.store(prefs, episodeDescription);
    co_await kMovieTitleKey.store(prefs, movieTitle);
    co_await kMovieDescriptionKey.store(prefs, movieDescription);
    co_await kShowDescriptionKey.store(prefs, showDescription);
}

// Stores the defaults as ordinary values instead of removing the keys, so afterwards load() finds
// all five set and a later change to the built-in texts would not show through.
QCoro::Task<> MetadataTemplates::reset(PreferencesAccess& prefs)
{
    // Lives in this coroutine's frame, so it outlasts the awaited save().
    const MetadataTemplates defaults;
    co_await defaults.save(prefs);
}

// Covers the same fields as operator==. A new field joins the defaulted comparison by itself but
// has to be added here by hand; left out, equal values still hash alike, but values differing only
// in that field collide.
size_t qHash(const MetadataTemplates& v, size_t seed)
{
    return qHashMulti(seed, v.episodeTitle, v.episodeDescription, v.movieTitle, v.movieDescription, v.showDescription);
}

}  // namespace pel
