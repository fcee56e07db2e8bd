// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/NamingSettingsPage.h"

#include "app/settings/AppSettings.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/DropCharactersPanel.h"
#include "app/settings/ui/MetadataTemplatesPanel.h"
#include "app/settings/ui/SettingsBlocks.h"
#include "core/ui/SettingsPieces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace pel {

namespace {

QLabel* namingNote(const QString& text, const QString& key = {})
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!key.isEmpty())
        label->setObjectName(key);
    styleLabel(label, 11, TextTone::Secondary);
    return label;
}

// The order is a rule: entry n must belong to the n-th TvFolderLayout value. Both the choice list
// and the line under it pick their example by position, so a new layout needs its example at the
// same place.
const QStringList& tvExamples()
{
    static const QStringList examples = {
        QStringLiteral("Example Show - S01E01.mkv"),
        QStringLiteral("TV Shows / Example Show / Example Show - S01E01.mkv"),
        QStringLiteral("TV Shows / Example Show / Season 01 / Example Show - S01E01.mkv"),
    };
    return examples;
}

// The same rule as for the TV examples, for the seven film layouts: the order must follow
// MovieFolderLayout.
const QStringList& movieExamples()
{
    static const QStringList examples = {
        QStringLiteral("My Movie (2020).mkv"),
        QStringLiteral("Movies / My Movie (2020).mkv"),
        QStringLiteral("Movies / My Movie (2020) / My Movie (2020).mkv"),
        QStringLiteral("Movies / Genre / My Movie (2020).mkv"),
        QStringLiteral("Movies / Genre / My Movie (2020) / My Movie (2020).mkv"),
        QStringLiteral("Movies / Year / My Movie (2020).mkv"),
        QStringLiteral("Movies / Year / My Movie (2020) / My Movie (2020).mkv"),
    };
    return examples;
}

// Pairs each value of the enum with the example at the same position. The item carries the enum as
// an int, which the callbacks cast back and sync() uses to select it; the label joins the enum's
// name and the example, so the first TV entry ends in "Example Show - S01E01.mkv".
template <class E>
QList<ChoiceItem> layoutItems(const QStringList& examples)
{
    QList<ChoiceItem> items;
    const QList<E> values = enumValues<E>();
    // value(i) gives an empty string when the example list is shorter than the enum, where an
    // index past the end would not be allowed.
    for (int i = 0; i < values.size(); ++i)
        items.append(choiceItem(QVariant(int(values[i])),
                                enumLabel(values[i]) + QStringLiteral("  \u00b7  ") + examples.value(i)));
    return items;
}

}  // namespace

// The page's own controls all write through here, so their failures are handled in one way. The
// task is moved along because it cannot be copied.
void NamingSettingsPage::apply(QCoro::Task<> write)
{
    runSettingWrite(this, std::move(write));
}

// Builds every section first, then connects the change tick, then calls sync() once. That order is
// needed: sync() uses the controls without null checks, and they exist only after the section
// builders have run.
NamingSettingsPage::NamingSettingsPage(AppSettings* settings, QWidget* parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("namingSettingsPage"));
    // The callbacks below keep this plain pointer and test it for null only, so the settings must
    // outlive the page.
    AppSettings* s = settings;
    const SettingsPageHeading heading = settingsPageHeading(SettingsCategory::naming);
    auto* page = new SettingsPageColumn(new SettingsPageHeader(heading.title, heading.description,
                                                               settingsCategoryInfo(SettingsCategory::naming).iconName),
                                        16, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    auto* preset = new SettingsSection(QStringLiteral("Preset"));
    QList<ChoiceItem> presets;
    for (const NamingPreset& p : namingPresetCatalogue())
        presets.append(choiceItem(p.id, p.label));
    // Starts with no value; sync() selects the stored preset by its id, which is also what the
    // callback stores.
    m_preset = new ChoiceBox(presets, QVariant(), [this, s](QVariant v) {
        if (s)
            apply(s->setNamingPreset(v.toString()));
    });
    preset->addWidget(new ResponsiveLabeledRow(QStringLiteral("Naming preset"), m_preset));
    // Left empty here, as sync() fills in the text that belongs to the chosen preset.
    m_presetDescription = namingNote(QString(), QStringLiteral("naming-preset-description"));
    preset->addWidget(m_presetDescription);
    page->addSection(preset);

    // The sections appear on the page in the order of these calls.
    page->addSection(organizeSection());
    page->addSection(moviesSection());
    page->addSection(multiEpisodeSection());
    page->addSection(capitalizationSection());
    auto* drop = new SettingsSection(QStringLiteral("Characters to drop"));
    m_dropCharacters = new DropCharactersPanel(s);
    drop->addWidget(m_dropCharacters);
    page->addSection(drop);

    page->addSection(postRenameSection());

    auto* templates = new SettingsSection(QStringLiteral("Metadata templates"));
    // The templates panel works on the preferences store directly and not through apply(). Given
    // null, it shows the built-in templates and saves nothing.
    m_templates = new MetadataTemplatesPanel(s ? &s->store() : nullptr);
    templates->addWidget(m_templates);
    page->addSection(templates);

    // Any settings change, from this page or elsewhere, refreshes all the controls. Without
    // settings nothing is connected.
    if (s)
        connect(s, &AppSettings::changeTickChanged, this, &NamingSettingsPage::sync);
    sync();
}

// Where renamed files are put: the TV and film folder layouts.
SettingsSection* NamingSettingsPage::organizeSection()
{
    AppSettings* s = m_settings;
    auto* organize = new SettingsSection(QStringLiteral("Organize"));
    organize->addWidget(
        namingNote(QStringLiteral("Where the Sortbay puts a file when it renames it. The folders are made "
                                  "inside the folder the file is in now. The Move to library step in a "
                                  "pipeline uses the same layout inside your library folder, without the "
                                  "\"TV Shows\" or \"Movies\" level when that folder is already for one "
                                  "kind.")));
    // The setter takes both layouts together, so this reads the stored pair at the time of the
    // choice and replaces just the half it was given. Choosing a TV layout while films are sorted
    // by genre therefore keeps the genre layout. The lambda is copied into both callbacks and
    // outlives this function.
    auto storeLayouts = [this, s](std::optional<TvFolderLayout> tv, std::optional<MovieFolderLayout> movie) {
        if (!s)
            return;
        FolderLayouts layouts = s->folderLayouts();
        if (tv)
            layouts.tv = *tv;
        if (movie)
            layouts.movie = *movie;
        apply(s->setFolderLayouts(layouts));
    };
    // The 0 is only a starting value; sync() selects the stored layout.
    m_tv = new ChoiceBox(
        layoutItems<TvFolderLayout>(tvExamples()), 0,
        [storeLayouts](QVariant v) { storeLayouts(TvFolderLayout(v.toInt()), std::nullopt); }, PelComboWidth::fill);
    m_tv->setObjectName(QStringLiteral("naming-folder-tv"));
    // The long examples must not widen a narrow page; the open list shows them whole.
    m_tv->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tv->setMinimumContentsLength(16);
    organize->addWidget(new ResponsiveLabeledRow(QStringLiteral("TV episodes"), m_tv));
    m_tvExample = namingNote(QString(), QStringLiteral("naming-folder-tv-example"));
    organize->addWidget(m_tvExample);
    m_movie = new ChoiceBox(
        layoutItems<MovieFolderLayout>(movieExamples()), 0,
        [storeLayouts](QVariant v) { storeLayouts(std::nullopt, MovieFolderLayout(v.toInt())); }, PelComboWidth::fill);
    m_movie->setObjectName(QStringLiteral("naming-folder-movie"));
    // Same limit as for the TV list: the box asks for about 16 characters instead of the width of
    // its longest example.
    m_movie->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_movie->setMinimumContentsLength(16);
    organize->addWidget(new ResponsiveLabeledRow(QStringLiteral("Movies"), m_movie));
    m_movieExample = namingNote(QString(), QStringLiteral("naming-folder-movie-example"));
    organize->addWidget(m_movieExample);
    // This note and the two after it are always created; sync() shows just those that fit the
    // chosen film layout.
    m_genreNote =
        namingNote(QStringLiteral("A film goes under the first genre its record lists. A film with no genre goes "
                                  "in \"Unsorted\"."));
    organize->addWidget(m_genreNote);
    m_yearNote =
        namingNote(QStringLiteral("The year is the film's release year, even when \"Include year in proposed movie "
                                  "names\" is off. A film with no known year goes in \"Unsorted\"."));
    organize->addWidget(m_yearNote);
    m_noFilmFolderNote =
        namingNote(QStringLiteral("Jellyfin expects a folder per film, and needs one for several versions "
                                  "of a film and for extras. Plex works either way."),
                   QStringLiteral("naming-no-film-folder-note"));
    organize->addWidget(m_noFilmFolderNote);
    return organize;
}

// How films are named.
SettingsSection* NamingSettingsPage::moviesSection()
{
    AppSettings* s = m_settings;
    auto* movies = new SettingsSection(QStringLiteral("Movies"));
    m_includeYear = new QCheckBox(QStringLiteral("Include year in proposed movie names"));
    // clicked is emitted for the user's clicks and not for setChecked(), so the refresh in sync()
    // does not write the value back. The same holds for the post-rename boxes.
    connect(m_includeYear, &QCheckBox::clicked, this, [this, s](bool on) {
        if (s)
            apply(s->setMoviesIncludeYear(on));
    });
    movies->addWidget(m_includeYear);
    movies->addWidget(
        namingNote(QStringLiteral("When on, movies render as \"Title (2014).mkv\" \u2014 the Plex / Jellyfin "
                                  "convention. When off, the year is omitted.")));
    return movies;
}

// How files holding several episodes are named.
SettingsSection* NamingSettingsPage::multiEpisodeSection()
{
    AppSettings* s = m_settings;
    auto* multi = new SettingsSection(QStringLiteral("Multi-episode files"));
    // The first string of each item is the value that is stored and the one sync() looks up; the
    // second is only shown. A label can be reworded freely, but a changed id would no longer match
    // settings already saved.
    m_titleMode = new ChoiceBox(
        {choiceItem(QStringLiteral("first"), QStringLiteral("First episode title only")),
         choiceItem(QStringLiteral("all"), QStringLiteral("All episode titles, joined by \" & \"")),
         choiceItem(QStringLiteral("none"), QStringLiteral("No episode title"))},
        QStringLiteral("first"),
        [this, s](QVariant v) {
            if (s)
                apply(s->setMultiEpisodeTitleMode(v.toString()));
        },
        PelComboWidth::wide);
    multi->addWidget(new ResponsiveLabeledRow(QStringLiteral("Title behavior"), m_titleMode));
    multi->addWidget(
        namingNote(QStringLiteral("Applies when one file contains multiple episodes (e.g. S01E01-E02). The "
                                  "chosen behavior controls how the rename engine names the combined file.")));
    return multi;
}

// How titles are capitalized.
SettingsSection* NamingSettingsPage::capitalizationSection()
{
    AppSettings* s = m_settings;
    auto* caps = new SettingsSection(QStringLiteral("Capitalization"));
    // As with the title mode, the ids are what is stored and matched, and the labels are for
    // display. "as_matched" is the starting value until sync() runs.
    m_capitalization = new ChoiceBox(
        {choiceItem(QStringLiteral("as_matched"), QStringLiteral("As matched (preserve source casing)")),
         choiceItem(QStringLiteral("title_case"), QStringLiteral("Title Case (capitalize each word)")),
         choiceItem(QStringLiteral("upper"), QStringLiteral("UPPERCASE")),
         choiceItem(QStringLiteral("lower"), QStringLiteral("lowercase"))},
        QStringLiteral("as_matched"),
        [this, s](QVariant v) {
            if (s)
                apply(s->setWordCapitalization(v.toString()));
        },
        PelComboWidth::wide);
    caps->addWidget(new ResponsiveLabeledRow(QStringLiteral("Word capitalization"), m_capitalization));
    caps->addWidget(
        namingNote(QStringLiteral("Casing applied to titles after the matched name is normalized. \"As matched\" "
                                  "is the safest default \u2014 it keeps the casing from the source filename.")));
    return caps;
}

// What runs after each rename: embedding, sidecars, subtitles and server rescans.
SettingsSection* NamingSettingsPage::postRenameSection()
{
    AppSettings* s = m_settings;
    auto* post = new SettingsSection(QStringLiteral("Post-rename actions"));
    // One checkbox with its note and its setter. The std::function lets four different lambdas sit
    // in one list, so a single loop can build and connect them all.
    struct PostBox {
        QString label, text;
        std::function<QCoro::Task<>(bool)> store;
    };
    // The order here must match the post array in sync(), which sets the boxes by position.
    // Swapping two entries in one place alone would show each one's state on the other. The
    // setters use s without a test; the click handler below does that first.
    const QList<PostBox> boxes = {
        {QStringLiteral("Auto-embed metadata into renamed files"),
         QStringLiteral("When on, the Sortbay runs the metadata writer (ffmpeg) immediately after each successful "
                        "rename so tags (title, show, season, episode) land in the file itself. Off by default \u2014 "
                        "embedding adds a few seconds per file and rewrites the container."),
         [s](bool on) { return s->setAutoEmbedAfterRename(on); }},
        {QStringLiteral("Auto-write Kodi / Jellyfin .nfo sidecar"),
         QStringLiteral("When on, the Sortbay generates a Kodi-style XML sidecar (`<file>.nfo`) next to each renamed "
                        "file. Media servers (Kodi, Jellyfin, Emby) pick it up for matching + display without scraping "
                        "the web. Independent of the embed option above \u2014 many libraries want both. Off by "
                        "default; safe to enable retroactively (the writer is append-only at the path level)."),
         [s](bool on) { return s->setAutoWriteNfoAfterRename(on); }},
        {QStringLiteral("Rename subtitle files with their video"),
         QStringLiteral(
             "When on, a subtitle beside a renamed video (or in a Subs folder under it) is renamed to match, "
             "as Example Show - S01E01.en.srt, and lands beside the video. Each one is its own Track Record "
             "row, so undo puts it back. A subtitle whose language is not in its name or its folder is left "
             "as it is and listed after the rename, never given a guessed language."),
         [s](bool on) { return s->setRenameSubtitlesWithVideo(on); }},
        {QStringLiteral("Ask media servers to rescan after each batch"),
         QStringLiteral("When on, every configured Plex / Jellyfin connection gets a rescan request once the batch "
                        "finishes. Useful when your server runs in scheduled-scan mode and you want renamed files to "
                        "appear immediately. Skipped silently when no server connections are configured."),
         [s](bool on) { return s->setAutoRescanServersAfterRename(on); }},
    };
    for (const PostBox& b : boxes) {
        auto* box = new QCheckBox(b.label);
        // The setter is copied into the handler because the list is local and is gone when the
        // function returns; a reference to b would dangle. The null test comes first, since
        // calling store without settings would use a null pointer.
        connect(box, &QCheckBox::clicked, this, [this, s, store = b.store](bool on) {
            if (s)
                apply(store(on));
        });
        // Kept in creation order, which is the position sync() goes by.
        m_postRename.append(box);
        post->addWidget(box);
        post->addWidget(namingNote(b.text));
    }
    return post;
}

// Brings every control in line with the settings, once at construction and again on each change
// tick. It reads everything afresh and keeps no state of its own, so it can run at any time after
// the controls exist. Without settings the controls keep what they were built with.
void NamingSettingsPage::sync()
{
    AppSettings* s = m_settings;
    if (!s)
        return;
    const QString presetId = s->namingPreset();
    m_preset->setSelectedValue(presetId);
    // A stored id may match no preset in the catalogue; the description then says so instead of
    // staying on the previous preset's text.
    const std::optional<NamingPreset> preset = namingPresetById(presetId);
    m_presetDescription->setText(preset ? preset->description : QStringLiteral("Unknown preset."));
    const FolderLayouts layouts = s->folderLayouts();
    // The items carry the enum as an int, so the value has to be converted the same way to be
    // found.
    m_tv->setSelectedValue(int(layouts.tv));
    m_movie->setSelectedValue(int(layouts.movie));
    // The example is picked by the layout's index: the second TV layout gives "Episodes go to: TV
    // Shows / Example Show / Example Show - S01E01.mkv". An index past the list would leave just
    // the opening words.
    m_tvExample->setText(QStringLiteral("Episodes go to: ") + tvExamples().value(enumIndex(layouts.tv)));
    m_movieExample->setText(QStringLiteral("Films go to: ") + movieExamples().value(enumIndex(layouts.movie)));
    using M = MovieFolderLayout;
    const M movie = layouts.movie;
    // The genre note concerns both genre layouts, with or without a folder per film; the year note
    // works the same way for the two year layouts.
    m_genreNote->setVisible(movie == M::genre || movie == M::genreTitle);
    m_yearNote->setVisible(movie == M::year || movie == M::yearTitle);
    // Shown for the layouts that have folders but none for the single film. M::year thus shows the
    // year note and this one, while M::yearTitle shows only the year note.
    m_noFilmFolderNote->setVisible(movie == M::moviesFolder || movie == M::genre || movie == M::year);
    m_includeYear->setChecked(s->moviesIncludeYear());
    m_titleMode->setSelectedValue(s->multiEpisodeTitleMode());
    m_capitalization->setSelectedValue(s->wordCapitalization());
    // Same order as the boxes in postRenameSection(): embed, sidecar, subtitles, rescan.
    const bool post[] = {s->autoEmbedAfterRename(), s->autoWriteNfoAfterRename(), s->renameSubtitlesWithVideo(),
                         s->autoRescanServersAfterRename()};
    // The loop runs over the boxes and indexes the array without a check, so a box added to the
    // section needs its value added to the array as well, or the read goes past its end.
    for (int i = 0; i < m_postRename.size(); ++i)
        m_postRename[i]->setChecked(post[i]);
}

}  // namespace pel
