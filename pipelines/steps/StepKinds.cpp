// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/StepKinds.h"

#include "pipelines/model/StepOptions.h"
#include "pipelines/model/StepRules.h"
#include "pipelines/steps/AutoAccept.h"
#include "pipelines/steps/SubtitleStep.h"
#include "pipelines/steps/TranscodeStep.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/fs/SiblingPath.h"
#include "core/guard/PathAccessGuard.h"
#include "core/types/Failures.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"
#include "library/parse/CaptureDate.h"
#include "library/probe/FileRules.h"
#include "naming/engine/NamingSettings.h"
#include "naming/engine/PictureReaders.h"
#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/rules/RenameProfile.h"

#include <QDir>
#include <QFileInfo>

namespace pel {

namespace step_kinds {

// Disk checks in these helpers run on the pool, so a slow disk holds up a worker and not the
// caller of the step. The path is taken by value so the coroutine keeps its own copy across the
// wait. A folder at the path counts as no file, so the steps report it as a missing source.
QCoro::Task<bool> stepFileExists(QString path)
{
    std::function<bool()> check = [path] { return QFileInfo(path).isFile(); };
    const bool exists = co_await runInPool(std::move(check));
    co_return exists;
}

// Used by moveToFolder to see whether the target name is taken before it starts the move. It asks
// about the path itself and not about a regular file, as stepFileExists does.
QCoro::Task<bool> somethingAt(QString path)
{
    std::function<bool()> check = [path] { return pathExists(path); };
    const bool exists = co_await runInPool(std::move(check));
    co_return exists;
}

// Used where a name clash should lead to another name beside the first one instead of a failed
// step: home media moves and renames that allow a suffix.
QCoro::Task<QString> freeSiblingOf(QString path)
{
    std::function<QString()> find = [path] { return uniqueSiblingPath(path); };
    const QString free = co_await runInPool(std::move(find));
    co_return free;
}

// The result is handed back instead of thrown, so the caller has to test ok() and can put
// message() into its own failure text.
QCoro::Task<FsResult> makeFoldersOf(QString path)
{
    std::function<FsResult()> make = [path] { return makeFolders(path); };
    const FsResult made = co_await runInPool(std::move(make));
    co_return made;
}

// What the disk says about a move before it starts, read in one go.
struct MoveDestination {
    bool sourceThere = true;
    // Keeps its default value when prepareMoveDestination returns early. It says something about
    // the disk only if the source was there and a folder was asked for.
    FsResult made;
    bool occupied = false;
};

// The source is still there, the destination folder (none: nothing is made)
// is made, and the target is free unless it is the file itself: one
// hand-off instead of three.
QCoro::Task<MoveDestination> prepareMoveDestination(QString path, QString folder, QString target, bool sameFile)
{
    // Everything is captured by copy because the work runs on a pool thread. The order matters:
    // with the source gone, no folder is made for a move that cannot happen.
    std::function<MoveDestination()> check = [path, folder, target, sameFile] {
        MoveDestination out;
        out.sourceThere = QFileInfo(path).isFile();
        // An empty folder is the caller's way to ask only whether the source is there. The two
        // other fields then stay at their defaults.
        if (!out.sourceThere || folder.isEmpty())
            return out;
        out.made = makeFolders(folder);
        // The target is looked at only once its folder could be made. With sameFile set, the file
        // at the target is the source itself and must not count as an obstacle.
        out.occupied = out.made.ok() && !sameFile && pathExists(target);
        return out;
    };
    const MoveDestination found = co_await runInPool(std::move(check));
    co_return found;
}

// Gives the latest row stored for the path, or nothing if there is none. The steps call it again
// after long waits instead of relying on a row they read earlier.
QCoro::Task<std::optional<db::MediaItem>> stepQueueRowOf(db::AppDatabase& database, QString path)
{
    const std::optional<db::MediaItem> row = co_await database.latestMediaItemForPath(path);
    co_return row;
}

}  // namespace step_kinds

using namespace step_kinds;

namespace {

QString sourceMissingText(const QString& path)
{
    return QStringLiteral("Source file no longer exists: ") + path;
}

// A context without a token cannot be cancelled, so the null test has to come first.
bool runCancelled(const StepContext& c)
{
    return c.token && c.token->isCancelled();
}

// Paths go through here on both sides of a comparison, so that liesInside and the "already there"
// tests compare like with like.
QString stepNormalised(const QString& path)
{
    return lexicalCanonicalPath(path);
}

// Compares text and does not ask the disk, so it also works for a target that does not exist yet.
// The folder does not lie inside itself: "/media/tv" does not start with "/media/tv/".
bool liesInside(const QString& path, const QString& folder)
{
    const QString p = stepNormalised(path);
    QString f = stepNormalised(folder);
    // The closing slash keeps neighbours apart: without it "/media/tv2/a.mkv" would count as
    // inside "/media/tv". A folder that already ends in a slash, such as "/", must not get a
    // second one.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.startsWith(f);
}

// Without preferences the layouts are default-made, so a move can still work out its folder.
FolderLayouts stepFolderLayouts(PreferencesAccess* preferences)
{
    if (!preferences)
        return {};
    return storedFolderLayouts(*preferences);
}

}  // namespace

// When the file was taken: the photo's own date, the date in the name, the
// last change of the file.
std::optional<QDateTime> homeMediaTakenDate(const QString& path, HomeMediaKind kind)
{
    // A photo whose own date cannot be read falls through to the name and then to the file time.
    // Videos start at the name. The reading is done on the calling thread, which is why
    // moveHomeMedia runs this function on the pool.
    if (kind == HomeMediaKind::photo)
        if (const std::optional<QDateTime> taken = readPhotoTakenDateNow(path))
            return taken;
    // Only the last part of the path is searched, so a date in a folder name has no effect.
    if (const std::optional<FileNameDate> named = captureDateFromFileName(QFileInfo(path).fileName()))
        return named->dateTime;
    const QFileInfo info(path);
    // A missing file without a date in its name ends with no date at all, and moveHomeMedia then
    // skips it.
    if (info.exists())
        return info.lastModified();
    return std::nullopt;
}

// Joins the new name to the file's own folder and refuses a result outside it. QDir::filePath
// returns an absolute name unchanged, so for a file in "/in" the name "/other/a.mkv" stays
// "/other/a.mkv" and gives nothing. A name with a subfolder, such as "x/a.mkv", passes.
std::optional<QString> targetInFolder(const QString& path, const QString& newName)
{
    const QString folder = QFileInfo(path).path();
    const QString target = QDir(folder).filePath(newName);
    if (!liesInside(target, folder))
        return std::nullopt;
    return target;
}

// --- lookup -----------------------------------------------------------------

QCoro::Task<PipelineStepResult> LookupStepAdapter::run(StepContext context)
{
    const QString path = context.path;
    const Json settings = context.step.settings;
    // The tests that need only the path and the settings come before the first disk check and the
    // online lookup. With skipIfNotVideo off, a file that is not a video goes on to the next test.
    if (step_options::onUnlessFalse(settings, "skipIfNotVideo") && !isIndexableVideoPath(path))
        co_return PipelineStepResult::skipped(QStringLiteral("Not a video file — lookup skipped per §9.2"));
    if (homeMediaKindFor(path))
        co_return PipelineStepResult::skipped(
            QStringLiteral("Phone and camera recordings are named from the file and not looked up online."));
    if (!co_await stepFileExists(path))
        co_return PipelineStepResult::failed(sourceMissingText(path));
    db::AppDatabase& database = *m_services.database;
    const std::optional<db::MediaItem> stored = co_await stepQueueRowOf(database, path);
    // An approved name ends the step here, because the lookup below would store its own row for
    // this path over the approved one. The rename step makes the same test and then applies the
    // name.
    if (stored && stored->status == QLatin1String("Ready") && stored->newName && !stored->newName->isEmpty())
        co_return PipelineStepResult::skipped(QStringLiteral("Using the name you approved in the Smart tab"));
    db::MediaItem row;
    std::exception_ptr failure;
    try {
        // No type is demanded here, so the last argument is empty. The rename step passes the type
        // its accept policy requires.
        const PipelineEnrichedRow enriched =
            co_await m_enrichment.enrichForPipeline(path, stepNamingPresetId(settings), std::nullopt);
        row = enriched.row;
    } catch (...) {
        // Kept and turned into a failed result after the handler, so that nothing thrown by the
        // lookup leaves the step. The catch-all also takes exceptions that do not derive from
        // std::exception.
        failure = std::current_exception();
    }
    if (failure)
        co_return PipelineStepResult::failed(QStringLiteral("Lookup enrichment threw: ") + errorText(failure));
    // Tested after the long wait and before the first write, so a cancelled run leaves the queue
    // as it was.
    if (runCancelled(context))
        co_return PipelineStepResult::cancelled();
    // With the fallback on, a row of unknown type is stored like the others. With it off, the step
    // fails before anything is written.
    if (row.type == QLatin1String("Unknown") && !step_options::onUnlessFalse(settings, "fallbackToFilename"))
        co_return PipelineStepResult::failed(QStringLiteral("Lookup could not classify \"") +
                                             QFileInfo(path).fileName() +
                                             QStringLiteral("\" and fallbackToFilename is disabled"));
    // The row is read again because the one read before the lookup may be out of date by now. Its
    // id is taken over so that the write goes to the stored row, and 0 stands for a row that has
    // none yet.
    const std::optional<db::MediaItem> current = co_await stepQueueRowOf(database, row.originalPath);
    row.id = current ? current->id : 0;
    const qint64 id = co_await database.putMediaItem(row);
    // The id must be right before the clean-up below, since it names the one row that is kept for
    // the path.
    if (id >= 1)
        row.id = id;
    // With no row stored for the path just now there is none to remove.
    if (current)
        co_await db::removeOtherQueueRows(database, row.originalPath, row.id);
    co_return PipelineStepResult::succeeded();
}

// --- smart rename -----------------------------------------------------------

QCoro::Task<PipelineStepResult> RenameStepAdapter::run(StepContext context)
{
    const QString path = context.path;
    const Json settings = context.step.settings;
    QString preset = jsonText(settings, "namingPresetId");
    // The step's own preset wins. The default is asked for only when the step names none, and only
    // if the service supplies a function for it.
    if (preset.isEmpty() && m_services.defaultNamingPreset)
        preset = m_services.defaultNamingPreset();
    if (preset.isEmpty())
        co_return PipelineStepResult::failed(QStringLiteral(
            "Rename step has no naming preset and no default is set. Pick one in Settings → Naming, or edit this "
            "step in the Sortbay Pipelines mode and choose a preset for it."));
    // A step without an autoAccept block gets an empty object. The policy is used twice: its
    // required type goes into the lookup, and it later picks the route for the result.
    const AutoAcceptPolicy policy = AutoAcceptPolicy::fromSettings(settings.value("autoAccept", Json::object()));
    if (!co_await stepFileExists(path))
        co_return PipelineStepResult::failed(sourceMissingText(path));

    const std::optional<db::MediaItem> stored = co_await stepQueueRowOf(*m_services.database, path);
    // A name the user approved is applied at once, without a lookup and without the accept policy.
    if (stored && stored->status == QLatin1String("Ready") && stored->newName && !stored->newName->isEmpty()) {
        // For photos and home videos applyName may pick a free name when the wanted one is taken.
        // Two recordings can easily share a date and time.
        const bool home = stored->type == QLatin1String("Photo") || stored->type == QLatin1String("HomeVideo");
        const PipelineStepResult applied = co_await applyName(path, *stored, home);
        co_return applied;
    }
    db::MediaItem row;
    std::optional<double> confidence;
    QString failure;
    try {
        const PipelineEnrichedRow enriched = co_await m_enrichment.enrichForPipeline(path, preset, policy.requireType);
        row = enriched.row;
        confidence = enriched.confidence;
    } catch (const NameChoicesUnavailable& e) {
        // This handler must stand before the catch-all to be reached. It passes the exception's
        // own text on without the "Enrichment threw" prefix.
        failure = e.toString();
    } catch (...) {
        failure = QStringLiteral("Enrichment threw: ") + errorText(std::current_exception());
    }
    if (!failure.isEmpty())
        co_return PipelineStepResult::failed(failure);
    // The last point at which a cancelled run can stop with neither the file nor the queue changed
    // by this step.
    if (runCancelled(context))
        co_return PipelineStepResult::cancelled();

    // Home media does not go through confidence and candidates, so it never reaches the policy
    // below. An empty name or one equal to the present name ends as skipped.
    if (row.type == QLatin1String("Photo") || row.type == QLatin1String("HomeVideo")) {
        if (row.newName && !row.newName->isEmpty() && *row.newName != QFileInfo(path).fileName()) {
            const PipelineStepResult applied = co_await applyName(path, row, true);
            co_return applied;
        }
        co_return PipelineStepResult::skipped(QStringLiteral(
            "Nothing to rename: the file is already named by when it was taken, or that date could not be read."));
    }

    const double c = AutoAcceptPolicy::confidenceOf(row, confidence);
    const int n = candidateCount(row);
    // The row and its confidence decide between renaming now, leaving the file, failing, and two
    // ways of handing it to the user. Every case returns by itself, so none runs into the next.
    switch (policy.route(row, c)) {
        case RenameRoute::accept: {
            // The accepted name is used as it stands: with the last argument false, no free name
            // is searched for.
            const PipelineStepResult applied = co_await applyName(path, row, false);
            co_return applied;
        }
        case RenameRoute::skip: co_return PipelineStepResult::skipped(AutoAcceptPolicy::skipText(row, n, c));
        case RenameRoute::fail: co_return PipelineStepResult::failed(AutoAcceptPolicy::failText(row, n, c));
        case RenameRoute::review:
            // The row is written to the queue before the step reports a review, so the entry is
            // there when the user goes to look for it.
            co_await routeToQueue(row, QStringLiteral("Pending"));
            // With neither id and no candidates there is nothing to choose from, so the text says
            // that no match was found. Otherwise it gives the numbers: confidence 0.5 with 3
            // candidates reads "(confidence 0.50, 3 candidates)", and a single one drops the "s".
            if (!row.tmdbId && !row.tvdbId && n == 0)
                co_return PipelineStepResult::review(QString::fromUtf8(kNoMatchForReview));
            co_return PipelineStepResult::review(QStringLiteral("Routed to Sortbay for manual review (confidence ") +
                                                 QString::number(c, 'f', 2) + QStringLiteral(", ") +
                                                 QString::number(n) + QStringLiteral(" candidate") +
                                                 (n == 1 ? QString() : QStringLiteral("s")) + QLatin1Char(')'));
        case RenameRoute::manual:
            // Stored as "Unsure" and not as "Pending", which keeps these rows apart from those
            // that wait for a choice of match.
            co_await routeToQueue(row, QStringLiteral("Unsure"));
            co_return PipelineStepResult::review(QString::fromUtf8(kManualTypeForReview));
    }
    // Reached only if the policy returns a value outside the cases above. The coroutine must not
    // run off its end without a result.
    co_return PipelineStepResult::failed(QStringLiteral("unknown route"));
}

// Works on its own copy of the row, so the new status and id do not reach the caller. The order is
// to settle the id, write the row, and then remove the other rows for the same path.
QCoro::Task<> RenameStepAdapter::routeToQueue(db::MediaItem row, QString status)
{
    db::AppDatabase& database = *m_services.database;
    row.status = status;
    // A row without an id takes over the one already stored for its path, so that the write
    // updates that entry.
    if (row.id < 1 && !row.originalPath.isEmpty()) {
        const std::optional<db::MediaItem> stored = co_await stepQueueRowOf(database, row.originalPath);
        if (stored)
            row.id = stored->id;
    }
    const qint64 id = co_await database.putMediaItem(row);
    if (id >= 1)
        row.id = id;
    // The rows to remove are found by path, so a row without one is only written.
    if (!row.originalPath.isEmpty())
        co_await db::removeOtherQueueRows(database, row.originalPath, row.id);
}

// Shared end of the approved, home media and accepted branches. It checks the name, settles the
// target and only then touches the disk through renameFileInFolder.
QCoro::Task<PipelineStepResult> RenameStepAdapter::applyName(QString path, db::MediaItem row, bool allowUniqueSuffix)
{
    const QString newName = row.newName.value_or(QString());
    if (newName.isEmpty())
        co_return PipelineStepResult::failed(QStringLiteral("Enrichment accepted but produced no newName"));
    // The comparison is case-sensitive, so a change from "film.mkv" to "Film.mkv" is still carried
    // out.
    if (newName == QFileInfo(path).fileName())
        co_return PipelineStepResult::skipped(QStringLiteral("Enrichment produced the same filename"));
    const std::optional<QString> inFolder = targetInFolder(path, newName);
    if (!inFolder)
        co_return PipelineStepResult::failed(QStringLiteral("Proposed name would escape source directory"));
    QString target = *inFolder;
    // On a file system that ignores case, "Film.mkv" already seems to exist when the file is
    // "film.mkv". A search for a free name would then add a suffix because of the file itself, so
    // it is left out for such renames.
    const bool caseOnly = target != path && target.toLower() == path.toLower();
    if (allowUniqueSuffix && !caseOnly)
        target = co_await freeSiblingOf(target);
    const PipelineStepResult result = co_await renameFileInFolder(m_services, path, target);
    co_return result;
}

// --- regex rename -----------------------------------------------------------

QCoro::Task<PipelineStepResult> RegexRenameStepAdapter::run(StepContext context)
{
    const QString path = context.path;
    const auto id = context.step.settings.find("renameProfileId");
    // Only a JSON integer is taken: a missing key, the text "5" and the number 5.0 all lead to
    // this message.
    if (id == context.step.settings.end() || !id->is_number_integer())
        co_return PipelineStepResult::failed(QStringLiteral(
            "Regex Rename step is missing its rename profile. Open Settings → Pipelines, edit this step, and pick "
            "a rename profile from the dropdown. Save the pipeline and run again."));
    const qint64 profileId = id->get<qint64>();
    DatabaseRenameProfileRepository profiles(*m_services.database);
    const std::optional<RenameProfile> profile = co_await profiles.selectById(profileId);
    if (!profile)
        co_return PipelineStepResult::failed(QStringLiteral("Rename profile ") + QString::number(profileId) +
                                             QStringLiteral(" was not found (deleted?)"));
    // One trip to the pool answers two questions: an empty result means the source is gone, and
    // otherwise it holds the modification time the profile may use.
    std::function<std::optional<QDateTime>()> reading = [path]() -> std::optional<QDateTime> {
        const QFileInfo info(path);
        if (!info.isFile())
            return std::nullopt;
        return info.lastModified();
    };
    const std::optional<QDateTime> modified = co_await runInPool(std::move(reading));
    if (!modified)
        co_return PipelineStepResult::failed(sourceMissingText(path));
    const QString name = QFileInfo(path).fileName();
    const QString newName = applyRenameProfile(*profile, name, 1, path, modified);
    if (newName == name)
        co_return PipelineStepResult::skipped(QStringLiteral("Profile produced the same filename"));
    // The outcome of a profile gets the same folder check as a name from the lookup, before any
    // rename starts.
    const std::optional<QString> target = targetInFolder(path, newName);
    if (!target)
        co_return PipelineStepResult::failed(QStringLiteral("Proposed name would escape source directory"));
    const PipelineStepResult result = co_await renameFileInFolder(m_services, path, *target);
    co_return result;
}

// --- move to library --------------------------------------------------------

QCoro::Task<PipelineStepResult> MoveToLibraryStepAdapter::run(StepContext context)
{
    const QString path = context.path;
    const Json settings = context.step.settings;
    // Blanks alone count as not set. A real folder here takes precedence over libraryRootId and
    // over the type of the file, neither of which is then looked at.
    const QString dest = jsonText(settings, "destinationDir").trimmed();
    if (!dest.isEmpty()) {
        const PipelineStepResult moved = co_await moveToFolder(path, dest);
        co_return moved;
    }
    db::AppDatabase& database = *m_services.database;
    const std::optional<db::MediaItem> row = co_await stepQueueRowOf(database, path);
    // When the user has set the type to TV or Movie by hand, the guess from the file below must
    // not turn it into home media.
    const bool byHand =
        row && row->manualOverride && (row->type == QLatin1String("TV") || row->type == QLatin1String("Movie"));
    // The stored type is asked first. The file itself is judged only if that gives no home media
    // kind and the user has not decided otherwise.
    std::optional<HomeMediaKind> home = row ? homeMediaKindOf(row->type) : std::nullopt;
    if (!home && !byHand)
        home = homeMediaKindFor(path);
    const QList<db::LibraryRoot> roots = co_await database.allLibraryRoots();
    if (home) {
        const PipelineStepResult moved = co_await moveHomeMedia(path, *home, settings, roots);
        co_return moved;
    }

    std::optional<db::LibraryRoot> root;
    const auto idSetting = settings.find("libraryRootId");
    const std::optional<qint64> rootId =
        idSetting != settings.end() && idSetting->is_number_integer() ? jsonInteger(*idSetting) : std::nullopt;
    if (rootId) {
        for (const db::LibraryRoot& r : roots)
            if (r.id == *rootId)
                root = r;
        if (!root)
            co_return PipelineStepResult::failed(QStringLiteral("Library root ") + QString::number(*rootId) +
                                                 QStringLiteral(" was not found (deleted?)"));
    } else {
        const QString kind = row ? row->type : QString();
        QList<db::LibraryRoot> fits;
        // Without a root on the step, the stored type picks one. Other types, or no row at all,
        // leave the list empty and end in the skip below.
        if (kind == QLatin1String("TV") || kind == QLatin1String("Movie")) {
            for (const db::LibraryRoot& r : roots)
                if (!r.path.isEmpty() && isRootOfType(r, kind))
                    fits << r;
            // General "Media" roots are considered only when no root of the exact type exists.
            // With one TV root and one Media root, a TV file has a single fit, the TV root.
            if (fits.isEmpty())
                for (const db::LibraryRoot& r : roots)
                    if (!r.path.isEmpty() && isRootOfType(r, QStringLiteral("Media")))
                        fits << r;
        }
        // Several fits are not settled by guessing: with two TV roots a TV file stays where it is
        // and the user is asked to pick one.
        if (fits.size() > 1)
            co_return PipelineStepResult::skipped(
                QStringLiteral("No library root is set on this step and ") + QString::number(fits.size()) +
                QStringLiteral(" of your roots could take a ") + kind +
                QStringLiteral(" file — edit the step in the Sortbay Pipelines mode and pick one."));
        if (fits.isEmpty())
            co_return PipelineStepResult::skipped(
                QStringLiteral("No library root is set on this step and none of your library roots takes a ") +
                (kind.isEmpty() ? QStringLiteral("file of this") : kind) +
                QStringLiteral(" type — edit the step in the Sortbay Pipelines mode and pick the destination."));
        root = fits.first();
    }
    // Only a root picked by its id can arrive here with an empty path, since the search by type
    // leaves those out. Joining a folder to an empty path would give one relative to the working
    // directory.
    if (root->path.isEmpty())
        co_return PipelineStepResult::failed(QStringLiteral("Library root ") + QString::number(root->id) +
                                             QStringLiteral(" has an empty path"));

    // Read again after the wait for the roots, so the folder is built from the newest row. With no
    // row, a null pointer is passed on.
    const std::optional<db::MediaItem> fresh = co_await stepQueueRowOf(database, path);
    const FolderLayouts layouts = stepFolderLayouts(m_services.preferences);
    const std::optional<QString> layout = libraryRelativeFolder(fresh ? &*fresh : nullptr, &layouts, *root);
    // Without a layout, or with an empty one, the file goes straight into the root. With root
    // "/media/tv" and layout "Show/Season 1" the folder is "/media/tv/Show/Season 1".
    const QString folder = layout && !layout->isEmpty() ? QDir(root->path).filePath(*layout) : root->path;
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    const bool sameFile = stepNormalised(target) == stepNormalised(path);
    // An escaping target is refused before anything is made on the disk.
    const bool escapes = !liesInside(target, root->path);
    // The empty folder makes prepareMoveDestination stop after its source check, so a missing
    // source is still reported first.
    const QString folderToMake = escapes ? QString() : folder;
    const MoveDestination destination = co_await prepareMoveDestination(path, folderToMake, target, sameFile);
    if (!destination.sourceThere)
        co_return PipelineStepResult::failed(sourceMissingText(path));
    // Has to come before the test of the made folder: for an escaping target no folder was tried,
    // and that result holds only its default value.
    if (escapes)
        co_return PipelineStepResult::failed(QStringLiteral("Destination escapes the library root — refused."));
    if (!destination.made.ok())
        co_return PipelineStepResult::failed(QStringLiteral("Could not create the library folder: ") +
                                             destination.made.message());
    if (sameFile)
        co_return PipelineStepResult::skipped(QStringLiteral("File is already in the library root"));
    if (destination.occupied)
        co_return PipelineStepResult::failed(QStringLiteral("Destination already exists: ") + target);
    const PipelineStepResult moved = co_await moveFileWithRecords(m_services, path, target);
    co_return moved;
}

// Takes the move when the step names a folder of its own. No library root or layout is involved,
// and the file keeps its name.
QCoro::Task<PipelineStepResult> MoveToLibraryStepAdapter::moveToFolder(QString path, QString dest)
{
    // A relative folder would depend on the working directory of the program.
    if (!QDir::isAbsolutePath(dest))
        co_return PipelineStepResult::failed(QStringLiteral("The destination folder must be a full path: ") + dest);
    if (PathAccessGuard* guard = m_services.guard) {
        // A first refusal is not final. The allowed roots are loaded, the same folder is asked
        // about again, and only a second refusal fails the step. If the loading throws, the second
        // question still decides.
        if (guard->denialReason(dest)) {
            try {
                co_await guard->loadAllowedRoots();
            } catch (const std::exception&) {
            }
            if (const std::optional<QString> reason = guard->denialReason(dest))
                co_return PipelineStepResult::failed(*reason);
        }
    }
    if (!co_await stepFileExists(path))
        co_return PipelineStepResult::failed(sourceMissingText(path));
    const QString target = QDir(dest).filePath(QFileInfo(path).fileName());
    if (!liesInside(target, dest))
        co_return PipelineStepResult::failed(QStringLiteral("Destination escapes the chosen folder — refused."));
    // Tested before the folder check and the search for an occupied target, where the file would
    // otherwise be found in its own way.
    if (stepNormalised(target) == stepNormalised(path))
        co_return PipelineStepResult::skipped(QStringLiteral("File is already in the destination folder"));
    const FsResult made = co_await makeFoldersOf(dest);
    if (!made.ok())
        co_return PipelineStepResult::failed(QStringLiteral("Could not create the destination folder: ") +
                                             made.message());
    if (co_await somethingAt(target))
        co_return PipelineStepResult::failed(QStringLiteral("Destination already exists: ") + target);
    const PipelineStepResult moved = co_await moveFileWithRecords(m_services, path, target);
    co_return moved;
}

QCoro::Task<PipelineStepResult> MoveToLibraryStepAdapter::moveHomeMedia(QString path, HomeMediaKind kind, Json settings,
                                                                        QList<db::LibraryRoot> roots)
{
    const QString label =
        kind == HomeMediaKind::photo ? QStringLiteral("Photos") : QStringLiteral("Phone and camera videos");
    // Roots with an empty path are dropped first, so picking one of them by id ends as "not
    // found".
    QList<db::LibraryRoot> candidates;
    for (const db::LibraryRoot& r : roots)
        if (!r.path.isEmpty())
            candidates << r;
    std::optional<db::LibraryRoot> root;
    const auto idSetting = settings.find("libraryRootId");
    if (idSetting != settings.end() && idSetting->is_number_integer()) {
        const qint64 id = idSetting->get<qint64>();
        std::optional<db::LibraryRoot> named;
        for (const db::LibraryRoot& r : candidates)
            if (r.id == id)
                named = r;
        if (!named)
            co_return PipelineStepResult::failed(QStringLiteral("Library root ") + QString::number(id) +
                                                 QStringLiteral(" was not found (deleted?)"));
        // The picked root is used only if its type can hold home media. If the step names a TV
        // root, root stays empty and the search for a Home root below takes over, so one step can
        // serve both films and phone videos.
        if (named->type == QLatin1String("Home") || named->type == QLatin1String("Media") ||
            named->type == QLatin1String("All"))
            root = named;
    }
    if (!root) {
        QList<db::LibraryRoot> homes;
        for (const db::LibraryRoot& r : candidates)
            if (isHomeRoot(r))
                homes << r;
        // As with films and series, exactly one fitting root is needed. Two or more, or none,
        // leave the file in place with a hint on what to set.
        if (homes.size() > 1)
            co_return PipelineStepResult::skipped(label + QStringLiteral(" go to a Home media folder, and you have ") +
                                                  QString::number(homes.size()) +
                                                  QStringLiteral(" Home media folders. Pick one on this step in the "
                                                                 "Sortbay Pipelines mode."));
        if (homes.isEmpty())
            co_return PipelineStepResult::skipped(
                label + QStringLiteral(" go to a Home media folder, and none of your library roots is one. Add one "
                                       "in Vestibra → Library roots (kind: Home media), or pick a folder on this "
                                       "step in the Sortbay Pipelines mode."));
        root = homes.first();
    }
    if (!co_await stepFileExists(path))
        co_return PipelineStepResult::failed(sourceMissingText(path));
    // The date may have to be read from inside the photo, so this goes to the pool as well.
    std::function<std::optional<QDateTime>()> dating = [path, kind] { return homeMediaTakenDate(path, kind); };
    const std::optional<QDateTime> taken = co_await runInPool(std::move(dating));
    if (!taken)
        co_return PipelineStepResult::skipped(
            QStringLiteral("PEL could not read when this file was taken, so it was left where it is."));
    QString target = QDir(QDir(root->path).filePath(datedFolder(*taken))).filePath(QFileInfo(path).fileName());
    // Must come before the search for a free name. A file already in its dated folder would occupy
    // its own target and be given a new name on each run.
    if (stepNormalised(target) == stepNormalised(path))
        co_return PipelineStepResult::skipped(QStringLiteral("File is already in its Home media folder"));
    target = co_await freeSiblingOf(target);
    // Checked on the final path, after the free name has been chosen, because that is the path
    // handed to the move.
    if (!liesInside(target, root->path))
        co_return PipelineStepResult::failed(QStringLiteral("Destination escapes the library root — refused."));
    const PipelineStepResult moved = co_await moveFileWithRecords(m_services, path, target, true);
    co_return moved;
}

// --- notify servers ---------------------------------------------------------

QCoro::Task<PipelineStepResult> NotifyServersStepAdapter::run(StepContext context)
{
    const QList<db::ServerConnectionRow> all = co_await m_services.database->allServerConnections();
    if (all.isEmpty())
        co_return PipelineStepResult::skipped(QStringLiteral("No media servers configured"));
    QList<db::ServerConnectionRow> chosen = all;
    // No list, an empty list or a value that is not an array all mean every server.
    const Json ids = context.step.settings.value("serverIds", Json());
    if (ids.is_array() && !ids.empty()) {
        chosen.clear();
        // The servers form the outer loop, so each is chosen at most once and in stored order,
        // even if its id is listed twice. An entry that is no integer matches nothing.
        for (const db::ServerConnectionRow& s : all)
            for (const Json& id : ids)
                if (jsonInteger(id) == s.id) {
                    chosen << s;
                    break;
                }
        if (chosen.isEmpty())
            co_return PipelineStepResult::skipped(QStringLiteral("serverIds filter matched no configured servers"));
    }
    int succeeded = 0;
    int failed = 0;
    for (const db::ServerConnectionRow& server : chosen) {
        // Tested before each server. Those already told to rescan stay so, and the rest are left
        // out.
        if (runCancelled(context))
            co_return PipelineStepResult::cancelled();
        bool ok = false;
        // Without a refresh function ok stays false, so the server counts as failed.
        if (m_services.refreshSingleServer) {
            try {
                ok = co_await m_services.refreshSingleServer(server);
            } catch (const std::exception&) {
                // An error from one server counts against that server only, and the loop goes on
                // to the next.
                ok = false;
            }
        }
        ok ? ++succeeded : ++failed;
    }
    // One success is enough: with 1 of 3 servers reached the step succeeds, and with 0 of 3 it
    // fails with "All 3 rescan calls failed".
    if (succeeded > 0 || failed == 0)
        co_return PipelineStepResult::succeeded();
    co_return PipelineStepResult::failed(QStringLiteral("All ") + QString::number(failed) +
                                         QStringLiteral(" rescan calls failed"));
}

// --- the registry -----------------------------------------------------------

StepAdapterRegistry pipelineStepAdapters(const PipelineStepServices& services, PipelineEnrichment& enrichment,
                                         PipelineSubtitleJobs& subtitleJobs)
{
    // The keys are the step kinds by which an adapter is found. There is one shared adapter for
    // each kind, so what belongs to a single run travels in the StepContext and not in the
    // adapter.
    StepAdapterRegistry working;
    working[QStringLiteral("lookup")] = std::make_shared<LookupStepAdapter>(services, enrichment);
    working[QStringLiteral("rename")] = std::make_shared<RenameStepAdapter>(services, enrichment);
    working[QStringLiteral("regex_rename")] = std::make_shared<RegexRenameStepAdapter>(services);
    working[QStringLiteral("move_to_library")] = std::make_shared<MoveToLibraryStepAdapter>(services);
    working[QStringLiteral("notify_servers")] = std::make_shared<NotifyServersStepAdapter>(services);
    working[QStringLiteral("transcode")] = std::make_shared<TranscodeStepAdapter>(services, services.transcodeQueue);
    // Copied into a local so that the function below captures the pointer itself. The services
    // parameter is a reference and need not exist any more when that function is called. The
    // preferences must outlive the registry.
    PreferencesAccess* preferences = services.preferences;
    // The languages are passed as a function and not as a list, so the preferences are read when
    // it is called and later changes to them count.
    working[QStringLiteral("subtitle_generate")] =
        std::make_shared<SubtitleGenerateStepAdapter>(services, subtitleJobs, [preferences]() -> QStringList {
            // Without preferences the default is English alone.
            if (!preferences)
                return {QStringLiteral("en")};
            return defaultSubtitleLanguages(*preferences);
        });
    working[QStringLiteral("subtitle_translate")] = std::make_shared<SubtitleTranslateAdapter>();
    return working;
}

}  // namespace pel
