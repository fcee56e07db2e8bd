// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/DocsTexts.h"

namespace pel::docs_texts {

namespace {

// Holds the documentation text of the sections as typed blocks, as written, before sectionBlocks
// edits it for this release. written picks the function for a section, and that function builds
// its list anew with the small helpers at the top. Most texts that the release edits look for come
// from shared functions, so both sides compare the same words. The other edits search for a
// heading or the start of an item typed out here, and those words must change in both files. Order
// matters, because a block belongs to a heading only by coming after it.
DocBlock H(const char* text, int level = 3)
{
    // The default of 3 differs from the 2 in DocHeading, so section titles and main parts pass 2
    // and a bare call makes a sub-heading. The level decides which headings filterBlocksForQuery
    // drops as empty.
    return DocHeading{QString::fromUtf8(text), level};
}
// Each call makes one block, and the filter keeps or drops blocks whole. Two sentences that should
// be found apart need two calls.
DocBlock P(const char* text)
{
    return DocParagraph{QString::fromUtf8(text)};
}
// Takes plain literals, the usual case. The items are decoded into strings of their own, so
// nothing refers to the initializer list after the call.
DocBlock B(std::initializer_list<const char*> items)
{
    DocBulletList list;
    for (const char* item : items)
        list.items.append(QString::fromUtf8(item));
    return list;
}
// Used when at least one item comes from a shared function and is already a QString. The other
// items of such a list are wrapped in T, so that the braces hold one type and form a QStringList.
DocBlock B(const QStringList& items)
{
    return DocBulletList{items};
}
// The kind comes first in the call, though DocCallout stores the text first. The fields are filled
// by position, so the swap below is needed.
DocBlock C(DocCalloutKind kind, const char* text)
{
    return DocCallout{QString::fromUtf8(text), kind};
}
// Only the label is found by a search, as blockSearchText leaves the address out. Words a reader
// may look for belong in the label.
DocBlock L(const char* label, const char* url)
{
    return DocLink{QString::fromUtf8(label), QString::fromUtf8(url)};
}
// The category is the value name of a settings category, such as "storageBackups", not the wording
// on the page. The label is free text and is what the search reads.
DocBlock S(const char* label, const char* category)
{
    return DocSettingsLink{QString::fromUtf8(label), QString::fromUtf8(category)};
}
QString T(const char* text)
{
    // The literals hold arrows, dashes and ellipses outside ASCII, so they must be decoded as
    // UTF-8 here and in the block helpers, and this source must be saved as UTF-8.
    return QString::fromUtf8(text);
}

// Short names for the callout kinds, which keep the calls to C in the long lists below readable.
constexpr auto info = DocCalloutKind::info;
constexpr auto warning = DocCalloutKind::warning;
constexpr auto success = DocCalloutKind::success;

// Two release edits work on this section. The item from watchedFoldersItem is replaced by the one
// from hourlyRescanItem, in the same place in its list. The part "Telling us what you think" is
// removed as the heading and exactly one block after it, so a second block added there would stay
// behind and appear under "Copying text" or whichever heading then comes before it.
QList<DocBlock> gettingStarted()
{
    return {
        H("Getting started", 2),
        P("Pelorin keeps your media library in order: it indexes your folders, works out what each file is, proposes "
          "clean names and folder layouts, and changes nothing on disk until you approve it. Everything it learns "
          "stays in an encrypted database on your computer."),
        H("Three pillars"),
        B({"Sortbay — new files wait here with the name PEL proposes; you approve and apply.",
           "Vestibra — your collection: shows, films, home media, matches, subtitles, servers, storage and cleanup.",
           "Track Record — every rename, move and delete PEL made, each with its undo."}),
        C(info,
          "A library folder on a network share is read in full on the first scan, so that scan takes a while. "
          "Later scans read only the files that changed."),
        H("First-run wizard"),
        P("The wizard you saw at the first start asks how you work: online or offline, how files should be named, how "
          "PEL looks, whether deleted files go to the trash first and which updates you get. Every choice can be "
          "changed later in Settings."),
        H("Set up your folders by kind"),
        B({T("Add one library folder per kind of media: TV shows, Movies, Home media, or Mixed for a folder that "
             "holds a bit of everything."),
           T("The kind tells PEL what to match each file against, so a TV folder is never searched for films."),
           watchedFoldersItem()}),
        H("Copying text"),
        B({"You can select and copy text anywhere in the interface: drag over it with the mouse, then right-click and "
           "choose Copy.",
           "Ctrl+C copies what you selected; lists have their own copy actions in their menus."}),
        H("Running on Linux"),
        B({"PEL keeps its secrets in your desktop's keyring (Secret Service); a keyring must be running and unlocked.",
           "Folder choosers come from your desktop's file-chooser portal.",
           "FFmpeg and ffprobe come packaged with PEL; the system's copies are used when the packaged ones are "
           "missing."}),
        H("Telling us what you think"),
        B({"A short, optional feedback questionnaire is reached from Settings → About."}),
        H("Keeping PEL up to date"),
        B({"PEL checks for a new version each time it starts and tells you when one is ready; you choose when to "
           "install it.",
           "The update channel (Release or Beta) is set in Settings → About.",
           "The packaged tools (FFmpeg and the speech libraries) update on their own schedule and take effect at the "
           "next start."}),
        S("Open Settings → About →", "about"),
    };
}

// No release edit finds its text in this section, so it is shown as written.
QList<DocBlock> thisInstall()
{
    // DocInstallFolders marks the place for the folder list and carries no data. The paths are not
    // part of this text, and a search reaches the block through the fixed words in
    // blockSearchText.
    return {
        H("This install", 2),
        P("These are the folders this installation of PEL uses on your computer. Nothing here leaves your computer "
          "unless you send it yourself."),
        DocInstallFolders{},
        H("What each folder holds"),
        B({"App data — your settings, small store files, logs and the default backup folder.",
           "Database — the encrypted library database with everything PEL knows about your files.",
           "AI models — the speech models you downloaded for subtitles.",
           "Bundled tools — the packaged FFmpeg, ffprobe and speech libraries."}),
        H("Backups"),
        B({"Backups copy the library database, compressed, into your backup folder; the default is inside the app "
           "data folder.",
           "Automatic backups run on the schedule you choose; older ones are pruned.",
           "A backup can be encrypted with a recovery key; without that key it cannot be opened.",
           "Restoring makes an undo backup first, then puts the backup back in one step."}),
        S("Open Settings → Storage & Backups", "storageBackups"),
        H("Uninstalling"),
        B({"Uninstalling asks whether to keep the downloaded AI models; they are large and can be reused.",
           "It also asks whether to keep the app data with your database; keep it to pick up where you left off."}),
    };
}

// The part "Custom rename" is removed by its heading text and level 2, up to "File details". A
// sub-heading added inside it would end the removal early and leave the text below that
// sub-heading in the shown section.
QList<DocBlock> sortbay()
{
    // The parts "Smart renaming or a pipeline?" and "Smart renaming" have similar headings but
    // different levels. The first is a sub-heading of the section title, the second starts a main
    // part.
    return {
        H("Sortbay", 2),
        P("The Sortbay is where new files wait before they join your collection. Drop files or folders in, and each "
          "one shows the name PEL proposes."),
        C(success, "Every rename is recorded in Track Record, one row per file, and can be undone from there."),
        P("Items are classified first, then named by your active naming settings; anything PEL is unsure about waits "
          "for you in Review."),
        H("Smart renaming or a pipeline?"),
        P("Smart renaming names files and moves them into your folder layout. A pipeline does more steps in a row, "
          "such as converting or making subtitles, and can end with a rename."),
        H("Smart renaming", 2),
        B({"Ready items are renamed when you press Rename; nothing changes before that.",
           "A clash between two items marks both as Conflict; an existing file is never replaced.",
           "Subtitles and other files that belong to a video follow it."}),
        H("Photos, music and everything that is not a video", 2),
        P("Files that are not videos are named by what they carry rather than by a title lookup."),
        B({"Photos are named by the date they were taken, read from their own data.",
           "Music keeps its tags; files are named from artist, album and track.",
           "Other files keep their names and are only moved when you ask."}),
        P("You can always edit a proposed name by hand before applying it."),
        H("Custom rename", 2),
        P("Custom rename builds a name out of pieces you choose."),
        B({"Pick text, counters, dates and parts of the old name, and see the result for every selected file."}),
        H("File details", 2),
        B({"Select an item to see its details: what PEL matched, how sure it is and why.",
           "Click the proposed name to edit it; Apply custom name keeps your version."}),
        H("Pipelines", 2),
        B({"Choose a pipeline from the toolbar to run it on the selected items.",
           "Progress shows in the processing panel; the queue stays usable meanwhile."}),
        P("Pipelines are built in Settings → Workflow; see the Pipelines section of these docs."),
    };
}

// The longest section, with four release edits. It loses the item that begins "Match my library",
// the item from tvdbReportItem, the part "Organization" and the item from fileNamesCleanupItem.
// Each of the three lists concerned keeps other items, so none is left empty: the cleanup list,
// for example, goes from four items to three.
QList<DocBlock> vestibra()
{
    // The query "shrink" shows how levels work in the filter. Only the paragraph under "Shrink &
    // Convert" matches. That heading has level 3 and follows "Home media" with level 2, so the
    // result is these two headings and the paragraph. "TV Shows & Movies" outlasts the first pass
    // because sub-headings follow it, and goes in the second once they are gone.
    QList<DocBlock> library = {
        H("Vestibra", 2),
        P("Vestibra is your library browser: everything that works on the collection you already have lives here."),
        H("TV Shows & Movies", 2),
        B({"The TV Shows and Movies tabs list what PEL found, with posters, seasons and episodes.",
           "Select a show or film to see its details, files and matches."}),
        H("Duplicates in the library"),
        B({"Files that are the same title twice are marked; the Duplicates page lets you keep the best copy."}),
        H("Which screen fixes what"),
        P("Several screens can correct what PEL knows; pick the one that fits the problem."),
        B({"A wrong title or episode: Fix match.", "A file in the wrong kind: reclassify it.",
           "A name you prefer: choose the name a show goes by."}),
        P("Fixes change PEL's database; files are only renamed when you apply names."),
        P("Server-side matches are corrected from the Match Checker."),
        H("Removing or deleting"),
        B({"Removing takes an entry out of the library and leaves the file alone.",
           "Deleting moves the file to the trash folder of its library, from where Track Record can restore it."}),
        H("Working on several shows at once"),
        B({"Select several shows to merge, reclassify or fix them in one go.",
           "Match my library, the first choice when you organize films, matches every film at once.",
           "Bulk actions ask once and report how many items changed."}),
        H("Why your shows are grouped the way they are"),
        P("Episodes are grouped by the show their names point to."),
        B({"Folder names help when a file name has no show title.",
           "A show that appears twice can be merged into one."}),
        H("Needs review"),
        P("Items PEL is not sure about wait in Needs review."),
        B({"Confirm a match, pick another, or mark the item as not a show or not a film."}),
        H("Fixing a wrong match"),
        B({T("Open Fix match on the item and search for the right title."),
           T("Pick an episode when the show is right but the episode is not."), tvdbReportItem()}),
        H("A film that is really an episode"),
        B({"Use This is a TV episode on a film to turn it into an episode of a show."}),
        H("Titles in other languages and scripts"),
        B({"Titles keep their own script; searching matches accents and case loosely."}),
        H("Choosing the name a show or film goes by"),
        B({"Name… sets the title PEL uses for a show or film; the Sortbay follows it."}),
        H("Home media", 2),
        B({"Photos, home videos and music are listed by folder and date."}),
        H("Shrink & Convert"),
        P("Shrink & Convert finds files that would save space when converted and converts them on your computer."),
        H("What gets checked", 2),
        B({"Codec, bit rate and size are compared with what a conversion would give."}),
        H("Convert photos", 2),
        B({"Photos can be re-saved in a smaller format; the originals are kept until you remove them."}),
        H("Transcode", 2),
        B({"Transcodes run one at a time at low priority, so they do not slow your computer down."}),
        H("Tracks", 2),
        B({"Keep or drop audio and subtitle tracks without converting the video."}),
        H("Processing", 2),
        B({"The processing panel lists running, queued and finished background work."}),
        H("Dashboard", 2),
        B({"The dashboard shows your library's figures on pages you can arrange."}),
        H("Library Explorer"),
        B({"The explorer filters every file by its technical data and saves views."}),
        H("File data", 2),
        B({"Each file's technical data comes from ffprobe and is kept in the database."}),
        H("Writing metadata into files", 2),
        B({"PEL can write .nfo files and embedded tags when you ask."}),
        H("Servers", 2),
        B({"Connected media servers are listed with their libraries and health."}),
        H("Maintenance", 2),
        B({"Vestibra → Maintenance shows the background jobs, when they last ran and when they run next."}),
        H("Playlists", 2),
        B({"Playlists are kept in step with your media servers."}),
        H("Duplicates", 2),
        B({"The Duplicates page groups copies of a title and deletes the ones you pick."}),
        H("Organization", 2),
        B({"The organisation page moves files into your folder layout."}),
        H("Match Checker", 2),
        P("The Match Checker compares what PEL matched with what each media server believes."),
        P("Differences are listed per server with the reason."),
        P("Fixes can be applied automatically or staged for you to approve."),
        B({"Path mappings translate server paths into local ones."}),
        C(info, "Fixing a match on a server needs an admin account on that server."),
        H("Scanning"),
        B({"A check reads every matched item from the server; large servers take a while."}),
        H("Reading a row"),
        B({"Each row shows the local match, the server's match and what would change."}),
        H("Missing Episodes", 2),
        B({"Shows list the episodes the metadata service knows and your library lacks."}),
        H("Storage Intelligence", 2),
        B({"Storage figures show where your space goes, by drive and by kind."}),
        H("Smart Purge", 2),
        B({"Smart Purge suggests files you may not need, such as watched copies of duplicates."}),
        H("Cleanup", 2),
        B({T("Missing entries lists library rows whose files are gone."),
           T("Preserved originals lists the originals kept after conversions."), fileNamesCleanupItem(),
           T("Trash lists deleted files that can still be restored.")}),
        P("Nothing is removed for good without your confirmation."),
    };
    // Kept as a list of its own and joined at the end. It opens with a level 2 heading, so its
    // blocks do not fall under "Cleanup", the last part of the list before it.
    const QList<DocBlock> away = {
        H("When a drive or share goes away", 2),
        P("When a library folder cannot be reached, PEL says so in a banner and keeps everything it knows about it."),
        H("What the reasons mean"),
        B({"Not mounted — the drive or share is not connected.", "No access — the folder's permissions changed.",
           "Timed out — the share did not answer in time."}),
        H("Nothing is removed while a folder is away"),
        P("Entries of an unreachable folder are never marked missing."),
        B({"Scans skip the folder until it is back.", "Cleanup waits until the folder is reachable again."}),
        S("Open Settings → Library →", "library"),
    };
    // Joining makes a new list with the library parts first. The order here is the order on the
    // page.
    return library + away;
}

// Three items here are removed for this release: one step kind and two triggers. The step list
// goes from four items to three and the trigger list from five to three, so both headings keep
// their content.
QList<DocBlock> pipelines()
{
    // Paragraphs under one heading are still filtered one by one. The query "fallback" keeps the
    // section title, the heading about a step that runs when another fails, and the second
    // paragraph below it, but not the first.
    return {
        H("Pipelines", 2),
        P("A pipeline is a list of steps that runs on files: rename, convert, make subtitles and more."),
        H("Pipelines and actions"),
        B({"A pipeline has several steps; an action is a pipeline of one step."}),
        H("Built-in pipelines"),
        B({"PEL comes with pipelines for common jobs; you can copy and change them."}),
        H("Switching a step off"),
        B({"Switch a step off to skip it without removing it."}),
        H("Step kinds"),
        B({T("Rename — name the file by your naming settings."), T("Transcode — convert the video."),
           T("Generate subtitles — make subtitles from the audio."), translateStepItem()}),
        P("Each step says what it needs and what it gives to the next one."),
        H("Runs when: a step for when another fails"),
        P("A step can run only when the step before it failed."),
        P("Use it for a fallback, such as a simpler conversion."),
        B({"Runs when: always, on success, or on failure."}),
        H("What happens to the original after a transcode"),
        B({"The original is kept in an _originals folder until its retention ends, or removed at once if you chose "
           "so."}),
        H("Running a pipeline"),
        B({"Run a pipeline from the Sortbay, a library list, or its editor."}),
        H("Triggers: what starts a pipeline"),
        B({T("By hand — you start it."), T("On a schedule — at the times you set."), newFilesTriggerItem(),
           driveAttachedTriggerItem(), T("From a watch folder — files that arrive there.")}),
        H("Several files at once"),
        B({"Several files run in parallel up to the slot limits of each lane."}),
        C(warning, "Runs started by a trigger refuse batches of more than 20 files."),
        H("Building a pipeline with AI"),
        P("Describe what you want and the assistant proposes steps for you to check."),
        H("Built-in pipelines and sharing"),
        B({"Export a pipeline as a template file and import it on another computer."}),
    };
}

// This block and the three after it are each defined once and used twice, in a section and in
// translationBlocks. sectionBlocks removes them by equality, so a copy typed into a section would
// stop matching as soon as either wording changed.
const DocBlock& translatingHeading()
{
    // A local static is built on the first call, which C++ makes safe across threads, and lives
    // until the program ends. The reference returned can therefore be kept, and the section lists
    // copy from it.
    static const DocBlock b = H("Translating");
    return b;
}
// The whole list is compared as one block, so an item added here is removed with it. An item added
// to a separate list in the section would not be.
const DocBlock& translatingList()
{
    static const DocBlock b = B({"Translate a subtitle track into another language on your computer."});
    return b;
}
// Used by the AI Models section, while translatingHeading is used by Subtitles. Both have level 3
// from the default of H, and the level is part of the comparison.
const DocBlock& translationModelHeading()
{
    static const DocBlock b = H("The translation model");
    return b;
}
// Goes together with its heading. If only one of the two were in translationBlocks, the page would
// show a heading without text, or this text under the heading before it.
const DocBlock& translationModelList()
{
    static const DocBlock b = B({"The translation model is downloaded separately and runs on your computer."});
    return b;
}

// The section is called tessaly in the code and Subtitles on the page, both in this first heading
// and in docsSectionTitle. The two translation blocks stand between "Timing tools" and "Cleaning
// up subtitle files", and once they are removed those two parts follow each other directly.
QList<DocBlock> tessaly()
{
    // Several callouts and lists stand after a paragraph under the same heading. They have no link
    // to that paragraph, so a query that matches only the callout shows it under the heading
    // without the paragraph.
    QList<DocBlock> main = {
        H("Subtitles", 2),
        P("PEL makes subtitles from a file's audio on your computer; nothing is sent anywhere."),
        H("Generate from the audio"),
        P("Pick a file and Generate with AI; choose the languages and a job starts."),
        H("A subtitle you already have"),
        P("Existing subtitle files beside a video are found and listed."),
        P("They can be checked, shifted and cleaned without making new ones."),
        C(info, "Embedded subtitle tracks are listed too; they stay inside the file."),
        H("Generating"),
        B({"Jobs run in the background; the processing panel shows them."}),
        H("How many at a time"),
        P("Generation runs one file at a time per backend so your computer stays responsive."),
        H("When the GPU is switched off"),
        P("When the graphics card cannot be used, PEL falls back to the processor."),
        B({"A backend that crashed is blocked until you reset it."}),
        H("Reviewing"),
        P("Open a generated subtitle to read and correct it."),
        B({"Each cue shows its time and text; edit either."}),
        H("What gets cleaned up for you"),
        P("Generated text is cleaned before it is written."),
        B({"Repeated lines are merged.", "Lines that are only noise are dropped."}),
        P("The clean-up never moves cue times."),
        C(info, "A steady offset is fixed with the alignment offset, not by the clean-up."),
        B({"Set the offset once for the whole file."}),
        H("How long a line stays up"),
        P("Each line stays on screen long enough to read."),
        B({"Short lines stay at least a second; long ones longer."}),
        H("Timing tools"),
        B({"Shift, stretch or sync a subtitle to the audio."}),
        translatingHeading(),
        translatingList(),
        H("Cleaning up subtitle files"),
        B({"Remove duplicates and broken subtitle files beside your videos."}),
        C(info, "Removed subtitle files go to the trash like any other file."),
    };
    // The debug report has a level 3 heading like the parts before it, so it counts as one more
    // sub-part of Subtitles although it is built in its own list.
    const QList<DocBlock> debug = {
        H("Subtitle sync debug report"),
        P("A sync run can write a report of what it matched."),
        P("Attach it to a support case when a sync goes wrong; it holds no file names."),
    };
    // The debug part comes last, after the clean-up of subtitle files.
    return main + debug;
}

// This section is left out of listedSections, so it is not in the section list and a search does
// not return it. Its text is still built when sectionBlocks is asked for it directly, and
// docsSectionTitle has its title.
QList<DocBlock> audioQuality()
{
    return {
        H("Audio Quality", 2),
        P("Audio Quality finds files whose dialogue is buried in the mix."),
        H("Where to find it"),
        P("It is a page of the library browser."),
        H("Which files it shows you"),
        B({"Files whose speech is much quieter than the rest of the sound."}),
        H("Ignoring a file, and bringing it back"),
        P("Ignore a file to hide it; the ignored filter brings it back."),
        H("Scanning"),
        B({"Scans measure loudness in the background."}),
        H("Tuning a file yourself"),
        P("Adjust the speech boost and listen to the result."),
        B({"Changes are written to a new file; the original is kept."}),
        H("Fixing a flagged file"),
        P("The one-click fix applies the suggested boost."),
        P("It runs like any other conversion."),
        C(info, "Fixing needs FFmpeg, which comes packaged with PEL."),
        S("Open Settings → Library →", "library"),
    };
}

// The two bullet lists in a row are separate blocks on purpose of the filter's rule that a list is
// kept whole. The query "csv" matches the second list only and shows both of its items, including
// the one on undo, while the first list is dropped.
QList<DocBlock> trackRecord()
{
    return {
        H("Track Record", 2),
        P("Track Record is the history of every rename, move and delete PEL made."),
        B({"Select rows with click, Shift-click and Ctrl-click.", "Related rows are grouped under one entry."}),
        B({"Export the history as CSV or JSON.", "Undo puts a file back where it was."}),
        P("Each kind of change is undone its own way: renames and moves go back, deletions come back from the trash."),
        C(info,
          "Undoing a match on a media server puts back PEL's record; the server keeps its own until it is "
          "checked again."),
        P("Rows older than your retention are cleared automatically when that setting is on."),
    };
}

// A title and one paragraph. A query that matches the paragraph keeps both, since the heading then
// has content after it.
QList<DocBlock> comparisonTool()
{
    return {
        H("Comparison Tool", 2),
        P("The comparison tool plays two encodes side by side so you can judge a conversion before keeping it."),
    };
}

// The three notification paths are items of one list, so the query "webhook" shows the e-mail and
// ntfy items too. The callout on online mode is a block of its own and appears only if the query
// matches its words.
QList<DocBlock> reportsNotifications()
{
    return {
        H("Reports & Notifications", 2),
        P("PEL can tell you when work finishes or something needs you, through three paths."),
        B({"Webhook — a JSON message to an address you choose, optionally signed.",
           "SMTP — an e-mail through your mail server.", "ntfy — a push message to your ntfy topic."}),
        C(info, "Notifications are sent only while online mode is on."),
        H("Service status"),
        P("PEL shows a notice when an online service it uses has trouble."),
        B({"Notices disappear when the service is back.", "You can dismiss a notice you have read."}),
    };
}

// The one section without a heading. Its title appears only in docsSectionTitle, and the single
// callout is all that the search can read in its text.
QList<DocBlock> apiAndMcp()
{
    return {C(info, "This section is reserved for an upcoming feature.")};
}

// Two of the shared translation blocks stand here before the settings link. After their removal
// the link follows the list under "Downloading and removing" and so belongs to that heading.
QList<DocBlock> aiModels()
{
    // With the query "open settings" only the link matches. "Choosing a model" is dropped because
    // another heading of the same level follows it, and the result is the section title,
    // "Downloading and removing" and the link.
    return {
        H("AI Models", 2),
        P("The speech models turn audio into subtitles on your computer."),
        H("Choosing a model"),
        B({"Smaller models are faster; larger ones are more accurate.", "The recommended model fits most computers."}),
        H("Downloading and removing"),
        B({"Models are downloaded once and checked before use.", "Remove a model to free its space."}),
        translationModelHeading(),
        translationModelList(),
        S("Open Settings → AI Models →", "aiModels"),
    };
}

// The heading is shorter than the title in docsSectionTitle, "Pattern Assist & Rule Import". The
// query "rule import" finds this section through that title, as the two words do not stand
// together in the text below.
QList<DocBlock> patternAssist()
{
    return {
        H("Pattern Assist", 2),
        P("Pattern Assist suggests rename rules from example file names."),
        H("Importing rules from another source"),
        P("Rule profiles can be imported from a file."),
        B({"Every imported rule is checked before it is used.", "Rules that could hang or fail are refused."}),
        C(info, "Imported rules never run code; they only match and replace text."),
    };
}

// The two policy links are also in liabilityTerms, typed out a second time. A new label or address
// has to be changed in both places.
QList<DocBlock> privacyDataFlow()
{
    // The link addresses show what the search leaves out: both contain the word "legal", yet that
    // query does not find this section, because neither the title nor the text has it.
    return {
        H("Privacy & Data Flow", 2),
        P("PEL works on your computer; this is what it sends, and when."),
        H("What PEL sends, when"),
        B({"Title lookups to the metadata service, while online mode is on.", "Requests to your own media servers.",
           "Update checks at start-up.", "Crash reports and usage snapshots, only if you turned them on."}),
        C(success, "Offline mode turns off lookups, server sync, discovery and notifications."),
        H("What PEL never sends"),
        B({"File names and folder paths.", "Your media content.", "Your keys, tokens or passwords."}),
        H("Data flow per AI feature"),
        P("Subtitles and the offline prediction engine run on your computer; Pattern Assist sends example names only "
          "to the endpoint you configured."),
        C(info, "Pattern Assist is off until you configure an endpoint."),
        H("The published policy"),
        P("The full policy is published on our website."),
        L("Privacy Policy", "https://pelorin.app/legal/privacy"),
        L("Sub-Processors and Third-Party Services", "https://pelorin.app/legal/subprocessors"),
    };
}

// The last callout concerns reporting a vulnerability, but by position it belongs to "Reading the
// audit log". The query "vulnerability" therefore shows the section title, that heading and the
// callout.
QList<DocBlock> security()
{
    return {
        H("Security", 2),
        P("PEL protects your library database and the actions that cannot be undone."),
        H("Threats considered"),
        B({"Someone else using your computer.", "A stolen disk.", "Hostile file names and imported files."}),
        H("PIN, password and wrong attempts"),
        B({"A PIN or password protects destructive actions.", "Wrong attempts lock the app for a while.",
           "You can choose to erase PEL's data after too many wrong attempts; your media files are never touched."}),
        H("Reading the audit log"),
        B({"The audit log lists sensitive actions with their time.", "Export it as JSON."}),
        C(warning, "Report a vulnerability through the support screen; we answer within three working days."),
    };
}

// Short statements stand in paragraphs of their own, so the filter can pick them singly. The query
// "tvdb" keeps the title, "Metadata providers", the first paragraph there and the link, and leaves
// out the paragraph between them.
QList<DocBlock> licensesAttribution()
{
    return {
        H("Licenses & Attribution", 2),
        P("PEL is free software under the GPL, version 3 or later, and is built on open-source components."),
        B({"The open-source notices are listed in Settings → About → Open-source licenses.",
           "Each component keeps its own licence."}),
        C(success, "You may study, change and share PEL under its licence."),
        H("License compatibility policy"),
        B({"Only licences compatible with the GPL are accepted."}),
        H("Bundled components"),
        P("PEL uses these native components:"),
        B({"FFmpeg — LGPL or GPL.", "The video player library — LGPL.", "The speech and translation engines — MIT.",
           "SQLCipher — BSD."}),
        P("You can replace each of them with your own build of the same version."),
        P("Their source is published with each release."),
        L("Source downloads", "https://download.pelorin.app/source/"),
        H("Metadata providers"),
        P("TV metadata is provided by TheTVDB."),
        P("Please consider adding missing information to their database."),
        L("TheTVDB", "https://thetvdb.com"),
    };
}

// This is the last section of the enumeration, and kDocsSectionCount is worked out from its value.
// A section added after it would be missed by listedSections until that constant is changed.
QList<DocBlock> liabilityTerms()
{
    // The links come straight after the opening paragraph without a heading of their own, so they
    // belong to the section title. Each link is one block, and a query for "cookie" keeps only
    // that link and the title.
    return {
        H("Liability & Terms", 2),
        P("Using PEL is subject to these published terms and policies."),
        L("Terms of Service (includes the acceptable-use rules)", "https://pelorin.app/legal/terms"),
        L("Privacy Policy", "https://pelorin.app/legal/privacy"),
        L("Cookie Policy", "https://pelorin.app/legal/cookies"),
        L("Sub-Processors and Third-Party Services", "https://pelorin.app/legal/subprocessors"),
        L("Data deletion requests", "https://pelorin.app/legal/data-deletion"),
        P("PEL is published by the Pelorin project; send questions about these policies through the support screen."),
        H("Open-source components"),
        P("The open-source components keep their own licences, listed in the open-source notices."),
        H("Disclaimers about AI output"),
        P("AI suggestions and generated subtitles can be wrong; check them before you rely on them."),
        C(success, "You keep full ownership of everything you import, generate or modify with PEL."),
    };
}

}  // namespace

// The text is needed in two places: gettingStarted writes it and sectionBlocks compares each list
// item with it. Strings are compared in full, so both have to call this function rather than
// repeat the words.
QString watchedFoldersItem()
{
    // The adjacent literals are joined into one string, so each piece but the last must end with
    // its own space.
    return T(
        "You never need to press Scan for new files: PEL watches each library folder, and a file appears about "
        "10 seconds after its copy finishes. Network shares are not watched; the hourly Library rescan job is "
        "the backstop.");
}

QString hourlyRescanItem()
{
    return T(
        "While PEL is open, the Library rescan job goes over every library folder each hour, skips any it cannot "
        "reach and reports how many new items it found. Scan on a folder picks up a file at once. "
        "Vestibra → Maintenance shows when the rescan last ran and when it runs next.");
}

// Written under "Fixing a wrong match" in the library section. The list there keeps its two other
// items when this one is removed.
QString tvdbReportItem()
{
    return T("Build a report for TheTVDB about a title it lacks, ready to paste into their site.");
}

// One of two triggers removed from the pipelines section. The item on watch folders in the same
// list is a different trigger and stays.
QString newFilesTriggerItem()
{
    return T("When new files are found — after a scan adds files to a library folder.");
}

// Removed by the same edit as newFilesTriggerItem, but compared on its own, so either trigger can
// be brought back by taking out one line in sectionBlocks.
QString driveAttachedTriggerItem()
{
    return T("When a drive is attached — when a removable drive is connected.");
}

// Belongs to the "Cleanup" part of the library section and stands third of four items, between the
// preserved originals and the trash.
QString fileNamesCleanupItem()
{
    return T("File names lists names that break your naming rules.");
}

// A single item in the list of step kinds, so it cannot be removed through translationBlocks,
// which works on whole blocks. sectionBlocks takes it out of the list in a separate step.
QString translateStepItem()
{
    return T("Translate subtitles — translate an existing or just-generated subtitle track.");
}

// Names the blocks that sectionBlocks takes out wherever they occur. A further translation block
// has to be added both to its section and to this list, or it stays on the page.
QList<DocBlock> translationBlocks()
{
    // The order has no effect on the removal, which only asks whether a block is contained in this
    // list.
    return {translatingHeading(), translatingList(), translationModelHeading(), translationModelList()};
}

// Gives the text before the release edits; the page text comes from sectionBlocks. Each call
// builds the list again, so the caller can change the result freely, but a search that goes
// through the sections builds their texts anew for each query.
QList<DocBlock> written(DocsSection section)
{
    // With no default label, compilers can warn when a section added to the enumeration has no
    // text here.
    switch (section) {
        case DocsSection::gettingStarted: return gettingStarted();
        case DocsSection::thisInstall: return thisInstall();
        case DocsSection::sortbay: return sortbay();
        case DocsSection::vestibra: return vestibra();
        case DocsSection::pipelines: return pipelines();
        case DocsSection::tessaly: return tessaly();
        case DocsSection::audioQuality: return audioQuality();
        case DocsSection::trackRecord: return trackRecord();
        case DocsSection::comparisonTool: return comparisonTool();
        case DocsSection::reportsNotifications: return reportsNotifications();
        case DocsSection::apiAndMcp: return apiAndMcp();
        case DocsSection::aiModels: return aiModels();
        case DocsSection::patternAssist: return patternAssist();
        case DocsSection::privacyDataFlow: return privacyDataFlow();
        case DocsSection::security: return security();
        case DocsSection::licensesAttribution: return licensesAttribution();
        case DocsSection::liabilityTerms: return liabilityTerms();
    }
    // Reached only by a value outside the enumeration, which gives an empty list. The release
    // edits accept that, as their loops then have nothing to visit.
    return {};
}

}  // namespace pel::docs_texts
