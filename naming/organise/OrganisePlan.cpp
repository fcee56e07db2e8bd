// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/OrganisePlan.h"

#include "core/fs/FileOperations.h"
#include "core/fs/LeasedMove.h"
#include "core/text/TitleText.h"
#include "core/work/PoolRun.h"
#include "library/parse/ShowFolder.h"
#include "library/scan/ScanSupport.h"
#include "naming/engine/NameSanitizer.h"
#include "naming/organise/OrganiseChoices.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace pel {

namespace {

// Works out where each film or episode would go under a layout and why it moves or stays; no file
// is moved here. planOrganise finds the folder each title already has, then places the items in
// list order through one OrganisePlanPass, so an earlier item's destination blocks later ones.
// Questions to the disk go through callbacks, which lets planOrganiseAsync repeat the same
// planning with known answers while the disk work runs in the pool. Paths are compared as text, so
// they must be canonical before the helpers compare them.
QString orgParentOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(u'/');
    if (at < 0)
        return QString();
    // A path directly below the root has the parent "/", and "/" itself has none. Loops that climb
    // upwards stop on that empty result.
    if (at == 0)
        return path.size() > 1 ? QStringLiteral("/") : QString();
    return path.left(at);
}

QString orgNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString orgJoinPath(const QString& folder, const QString& relative)
{
    if (relative.isEmpty())
        return folder;
    // The root already ends in a slash: "/" and "Drama" give "/Drama", not "//Drama".
    if (folder.endsWith(u'/'))
        return folder + relative;
    return folder + u'/' + relative;
}

// Strictly inside: a folder is not within itself.
bool orgWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || path.size() <= folder.size())
        return false;
    // The test below would look at the character after the slash, which is a letter in "/films",
    // so the root needs its own case.
    if (folder == QStringLiteral("/"))
        return path.startsWith(u'/');
    // The slash after the prefix keeps "/films2/a" out of "/films": the character at index 6 is
    // "2".
    return path.startsWith(folder) && path.at(folder.size()) == u'/';
}

bool orgEqualOrWithin(const QString& path, const QString& folder)
{
    return path == folder || orgWithin(path, folder);
}

QString orgCanon(const QString& path)
{
    return lexicalCanonicalPath(path);
}

// A bracketed part becomes a space, not nothing, so the words around it stay apart:
// "Heat(1995)Cut" becomes "Heat Cut".
QString orgBlankBrackets(const QString& name)
{
    static const QRegularExpression brackets(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]|\\{[^}]*\\}"));
    QString out = name;
    out.replace(brackets, QStringLiteral(" "));
    return out;
}

// Leaves bracketed years out of the key, so that folderMatchesTitle can compare the year on its
// own and accept a name without one.
QString orgGroupKeyOf(const QString& name)
{
    return normalizeTitleKey(orgBlankBrackets(name));
}

// Takes the first bracketed year from 1900 to 2099. A year without brackets is not taken, as it
// may belong to the title, and "(1080)" does not match.
std::optional<QString> orgBracketedYear(const QString& text)
{
    static const QRegularExpression year(QStringLiteral("[\\(\\[\\{]\\s*((?:19|20)\\d\\d)\\s*[\\)\\]\\}]"));
    const auto m = year.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// Cuts a season ending from a show folder's name: "Dark Season 2" and "Dark.S02" both give "Dark".
// A separator must come before the ending, so a folder named just "Season 2" keeps its name.
QString orgReducedShowFolderName(const QString& name)
{
    static const QRegularExpression suffix(QStringLiteral("[\\s._-]+(?:(?:season|series)[\\s._-]*\\d{1,3}|s\\d{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = name.trimmed();
    QString out = trimmed;
    out.remove(suffix);
    return out.trimmed().isEmpty() ? trimmed : out;
}

bool orgBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// An item without a season counts as season 1. Season 3 gives "Season 03", and numbers of two or
// more digits stay as they are.
QString orgSeasonFolderDefault(const NamedOrganiseItem& item)
{
    return QStringLiteral("Season ") + QString::number(item.season.value_or(1)).rightJustified(2, u'0');
}

bool orgIsFilm(const NamedOrganiseItem& item)
{
    return item.kind != OrganiseKind::episode;
}

// Without a title the file name serves, less its last extension: "Heat.1995.mkv" gives
// "Heat.1995". A name whose only dot comes first is kept whole.
QString orgTitleOf(const NamedOrganiseItem& item)
{
    const QString title = item.title.trimmed();
    if (!title.isEmpty())
        return title;
    const QString name = displayFileName(item);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Finds the folder that already belongs to the item's show or title. It has to lie strictly inside
// the root, so a library folder is not taken for a title folder even when its name matches.
std::optional<QString> orgExistingFolderOf(const NamedOrganiseItem& item, const std::optional<QString>& root)
{
    if (!root)
        return std::nullopt;
    const QString path = orgCanon(item.path);
    const QString fileFolder = orgParentOf(path);
    if (item.kind == OrganiseKind::episode) {
        const QString show = orgCanon(showFolderOf(path));
        if (show.isEmpty() || !orgWithin(show, *root))
            return std::nullopt;
        // A show folder other than the file's own folder is accepted without a name test. When the
        // file lies directly in it, its name must match the show, or else the name of the show
        // folder above it.
        if (show != fileFolder)
            return show;
        if (item.showName.trimmed().isEmpty())
            return std::nullopt;
        if (folderMatchesTitle(orgReducedShowFolderName(orgNameOf(show)), item.showName, std::nullopt))
            return show;
        const QString above = orgCanon(showFolderOf(show));
        if (!above.isEmpty() && orgWithin(above, *root) &&
            folderMatchesTitle(orgReducedShowFolderName(orgNameOf(above)), item.showName, std::nullopt))
            return above;
        return std::nullopt;
    }
    if (item.title.trimmed().isEmpty())
        return std::nullopt;
    if (orgWithin(fileFolder, *root) && folderMatchesTitle(orgNameOf(fileFolder), item.title, item.year))
        return fileFolder;
    // A film may lie one level down: "/films/Heat (1995)/CD1/a.mkv" still has "/films/Heat (1995)"
    // as its folder.
    const QString above = orgParentOf(fileFolder);
    if (orgWithin(above, *root) && folderMatchesTitle(orgNameOf(above), item.title, item.year))
        return above;
    return std::nullopt;
}

// Items with the same key share a folder in existingFoldersFor. The prefixes keep a show and a
// film of one name apart, and the year separates remakes. An item without a usable name is keyed
// by its path, so it does not join unrelated items.
QString orgExistingGroupKey(const NamedOrganiseItem& item)
{
    if (item.kind == OrganiseKind::episode) {
        const QString key = orgGroupKeyOf(item.showName);
        if (!key.isEmpty())
            return QStringLiteral("show|") + key;
    } else {
        const QString key = orgGroupKeyOf(item.title);
        if (!key.isEmpty())
            return QStringLiteral("title|") + key + u'|' + (item.year ? item.year->trimmed() : QString());
    }
    return QStringLiteral("path|") + item.path;
}

// The ordered root set: the plan's root, then the library folders, canonical
// and without repeats.
struct orgRootSet {
    QStringList roots;
    explicit orgRootSet(const QString& planRoot, const QStringList& libraryFolders)
    {
        auto add = [this](const QString& folder) {
            const QString c = orgCanon(folder);
            if (!c.isEmpty() && !roots.contains(c))
                roots.append(c);
        };
        if (!planRoot.isEmpty())
            add(planRoot);
        for (const QString& f : libraryFolders)
            add(f);
    }
    std::optional<QString> of(const QString& path) const
    {
        const QString c = orgCanon(path);
        // The first match wins, so the order of the roots matters: with "/media" before
        // "/media/films", a file in the latter belongs to "/media". A root also belongs to itself.
        for (const QString& r : roots)
            if (orgEqualOrWithin(c, r))
                return r;
        return std::nullopt;
    }
};

QSet<QString> orgItemGenreNames(const QList<NamedOrganiseItem>& items)
{
    QSet<QString> out;
    for (const auto& item : items)
        if (!orgBlank(item.genre))
            out.insert(sanitizeFileName(item.genre->trimmed()).toLower());
    return out;
}

// The folder the in-place mode starts from for one item, or none.
std::optional<QString> orgInPlaceBase(const NamedOrganiseItem& item, const std::optional<QString>& existing,
                                      OrganiseLayout layout, const std::optional<QString>& existingRoot,
                                      const std::optional<QString>& fileRoot, const QSet<QString>& genres)
{
    if (existing) {
        const QString parent = orgParentOf(*existing);
        // Steps over an old layout folder so that the new one replaces it and is not nested in it:
        // "/films/Drama/Heat (1995)" under the root "/films" gives "/films". The step is not taken
        // when the parent is the root itself, whatever its name, nor for showSeason, which leaves
        // such folders in place.
        if (layout != OrganiseLayout::showSeason && existingRoot && parent != *existingRoot &&
            isLayoutFolderName(orgNameOf(parent), genres))
            return orgParentOf(parent);
        return parent;
    }
    // A film lying loose in a layout folder is handled the same way: "/films/1995/heat.mkv" gives
    // "/films". Other items without a folder get no base here, and baseFolderFor then uses the
    // chosen destination.
    if (orgIsFilm(item) && fileRoot) {
        const QString fileFolder = orgParentOf(orgCanon(item.path));
        if (orgWithin(fileFolder, *fileRoot) && isLayoutFolderName(orgNameOf(fileFolder), genres))
            return orgParentOf(fileFolder);
    }
    return std::nullopt;
}

bool orgUsesGenreOrYear(OrganiseLayout layout)
{
    return layout == OrganiseLayout::genre || layout == OrganiseLayout::genreFiles || layout == OrganiseLayout::year ||
           layout == OrganiseLayout::yearFiles;
}

bool orgFilmWithoutFolder(OrganiseLayout layout)
{
    return layout == OrganiseLayout::noFolders || layout == OrganiseLayout::genreFiles ||
           layout == OrganiseLayout::yearFiles;
}

// Stands in for the real volume test during the listing rounds of planOrganiseAsync, which asks
// about volumes later, in the pool.
bool neverCrossesDrives(const QString&, const QString&)
{
    return false;
}

}  // namespace

int OrganisePlan::movedCount() const
{
    return countOf(OrganiseReason::ok);
}

int OrganisePlan::countOf(OrganiseReason reason) const
{
    int n = 0;
    for (const auto& e : entries)
        n += e.reason == reason ? 1 : 0;
    return n;
}

int OrganisePlan::crossDriveCount() const
{
    int n = 0;
    for (const auto& e : entries)
        n += e.reason == OrganiseReason::ok && e.crossDrive ? 1 : 0;
    return n;
}

// A file of unknown size adds nothing, so the total can be lower than what is really copied.
qint64 OrganisePlan::crossDriveBytes() const
{
    qint64 n = 0;
    for (const auto& e : entries)
        if (e.reason == OrganiseReason::ok && e.crossDrive)
            n += e.item.size.value_or(0);
    return n;
}

// The stored name is used only when it differs from the name in the path by case alone: "heat.mkv"
// stored as "Heat.mkv" shows as "Heat.mkv". A stored name that no longer fits the path is ignored.
QString displayFileName(const QString& path, const QString& storedName)
{
    const QString base = orgNameOf(path);
    if (!storedName.isEmpty() && storedName.compare(base, Qt::CaseInsensitive) == 0)
        return storedName;
    return base;
}

QString displayFileName(const NamedOrganiseItem& item)
{
    return displayFileName(item.path, item.fileName);
}

// Tells folders named by genre or year from title folders. The name is lowered before the lookup,
// so extraGenres has to hold lower-case names. "Unsorted" counts because organiseFolderFor uses it
// when the genre or year is unknown.
bool isLayoutFolderName(const QString& name, const QSet<QString>& extraGenres)
{
    static const QSet<QString> genres = {
        QStringLiteral("action"),
        QStringLiteral("action & adventure"),
        QStringLiteral("adventure"),
        QStringLiteral("animation"),
        QStringLiteral("anime"),
        QStringLiteral("children"),
        QStringLiteral("comedy"),
        QStringLiteral("crime"),
        QStringLiteral("documentary"),
        QStringLiteral("drama"),
        QStringLiteral("family"),
        QStringLiteral("fantasy"),
        QStringLiteral("food"),
        QStringLiteral("game show"),
        QStringLiteral("history"),
        QStringLiteral("home and garden"),
        QStringLiteral("horror"),
        QStringLiteral("indie"),
        QStringLiteral("kids"),
        QStringLiteral("martial arts"),
        QStringLiteral("mini-series"),
        QStringLiteral("music"),
        QStringLiteral("musical"),
        QStringLiteral("mystery"),
        QStringLiteral("news"),
        QStringLiteral("podcast"),
        QStringLiteral("reality"),
        QStringLiteral("romance"),
        QStringLiteral("sci-fi & fantasy"),
        QStringLiteral("science fiction"),
        QStringLiteral("soap"),
        QStringLiteral("sport"),
        QStringLiteral("suspense"),
        QStringLiteral("talk"),
        QStringLiteral("talk show"),
        QStringLiteral("thriller"),
        QStringLiteral("travel"),
        QStringLiteral("tv movie"),
        QStringLiteral("war"),
        QStringLiteral("war & politics"),
        QStringLiteral("western"),
    };
    static const QRegularExpression year(QStringLiteral("^(19|20)\\d\\d$"));
    const QString t = name.trimmed().toLower();
    if (t.isEmpty())
        return false;
    return t == QStringLiteral("unsorted") || year.match(t).hasMatch() || genres.contains(t) || extraGenres.contains(t);
}

// The title keys must be equal, and the years must agree only when both are known: "Heat (1995)"
// fits the title "Heat" without a year but not with 1986. A blank item year is replaced by one in
// the title's brackets. An empty key matches nothing, so two names without usable text are not
// taken as equal.
bool folderMatchesTitle(const QString& folderName, const QString& title, const std::optional<QString>& year)
{
    const QString a = orgGroupKeyOf(folderName);
    if (a.isEmpty() || a != orgGroupKeyOf(title))
        return false;
    const std::optional<QString> folderYear = orgBracketedYear(folderName);
    const std::optional<QString> titleYear = orgBlank(year) ? orgBracketedYear(title) : std::optional(year->trimmed());
    return !folderYear || !titleYear || *folderYear == *titleYear;
}

// The whole name must fit, so "Season 2 Extras" gives none. "Season 02", "Series 2" and "s2" all
// give 2, which lets differently written folders count as the same season, and "Specials" gives 0.
std::optional<int> seasonOfFolderName(const QString& name)
{
    static const QRegularExpression specials(QStringLiteral("^specials?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression season(QStringLiteral("^(?:season|series|s)[\\s._-]*(\\d{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (specials.match(name).hasMatch())
        return 0;
    const auto m = season.match(name);
    if (m.hasMatch())
        return m.captured(1).toInt();
    return std::nullopt;
}

// The result is relative to the base folder. None means an episode has no show name and cannot be
// placed; an empty text means the file goes straight into the base.
std::optional<QString> organiseFolderFor(const NamedOrganiseItem& item, OrganiseLayout layout)
{
    const QString genre = orgBlank(item.genre) ? QStringLiteral("Unsorted") : sanitizeFileName(item.genre->trimmed());
    const QString year = orgBlank(item.year) ? QStringLiteral("Unsorted") : sanitizeFileName(item.year->trimmed());
    if (item.kind == OrganiseKind::episode) {
        const QString show = item.showName.trimmed();
        if (show.isEmpty())
            return std::nullopt;
        const QString showSeason = sanitizeFileName(show) + u'/' + orgSeasonFolderDefault(item);
        switch (layout) {
            case OrganiseLayout::flat: return sanitizeFileName(show);
            case OrganiseLayout::genre:
            case OrganiseLayout::genreFiles: return genre + u'/' + showSeason;
            case OrganiseLayout::year:
            case OrganiseLayout::yearFiles: return year + u'/' + showSeason;
            // showSeason and noFolders both end here, so an episode keeps its show and season
            // folders even in the layout without folders.
            default: return showSeason;
        }
    }
    QString titleFolder = sanitizeFileName(orgTitleOf(item));
    // Title "Heat" and year 1995 give "Heat (1995)", or "Drama/Heat (1995)" in the genre layout.
    if (!orgBlank(item.year))
        titleFolder += QStringLiteral(" (") + item.year->trimmed() + u')';
    switch (layout) {
        case OrganiseLayout::noFolders: return QString();
        case OrganiseLayout::genre: return genre + u'/' + titleFolder;
        case OrganiseLayout::genreFiles: return genre;
        case OrganiseLayout::year: return year + u'/' + titleFolder;
        case OrganiseLayout::yearFiles: return year;
        default: return titleFolder;
    }
}

// Prefers a name already on disk: first the season folder the file is in, then a child folder for
// that season, and only then a new name. A show with "Season 2" therefore gets no second folder
// called "Season 02".
QString seasonFolderName(const NamedOrganiseItem& item, const QString& showFolder, const QStringList& childNames)
{
    const int season = item.season.value_or(1);
    const QString fileFolder = orgParentOf(orgCanon(item.path));
    if (orgParentOf(fileFolder) == orgCanon(showFolder) && seasonOfFolderName(orgNameOf(fileFolder)) == season)
        return orgNameOf(fileFolder);
    for (const QString& child : childNames)
        if (seasonOfFolderName(child.trimmed()) == season)
            return child;
    return orgSeasonFolderDefault(item);
}

// Gives one answer per item, in the same order. An item without a folder of its own takes the
// first one found for its group, so a loose episode joins the show folder that another selected
// episode is in.
QList<std::optional<QString>> existingFoldersFor(const QList<NamedOrganiseItem>& items, const RootOf& rootOf)
{
    QList<std::optional<QString>> out;
    out.reserve(items.size());
    QHash<QString, QString> firstOfGroup;
    QStringList keys;
    keys.reserve(items.size());
    for (const auto& item : items) {
        const std::optional<QString> found = orgExistingFolderOf(item, rootOf(item.path));
        const QString key = orgExistingGroupKey(item);
        keys.append(key);
        if (found && !firstOfGroup.contains(key))
            firstOfGroup.insert(key, *found);
        out.append(found);
    }
    // Runs after the first loop has ended, so an item can also take a folder found by one later in
    // the list. Items with a folder of their own keep it.
    for (qsizetype i = 0; i < out.size(); ++i)
        if (!out[i] && firstOfGroup.contains(keys[i]))
            out[i] = firstOfGroup.value(keys[i]);
    return out;
}

QStringList existingBaseFolders(const QList<NamedOrganiseItem>& items, OrganiseLayout layout,
                                const QStringList& libraryFolders)
{
    const orgRootSet roots(QString(), libraryFolders);
    const RootOf rootOf = [&roots](const QString& p) { return roots.of(p); };
    const QList<std::optional<QString>> existing = existingFoldersFor(items, rootOf);
    const QSet<QString> genres = orgItemGenreNames(items);
    QStringList out;
    QSet<QString> seen;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The folder can come from another item of the group, under a different root than this
        // file, so its root is looked up separately.
        const std::optional<QString> eRoot = existing[i] ? roots.of(*existing[i]) : std::nullopt;
        const std::optional<QString> base =
            orgInPlaceBase(items[i], existing[i], layout, eRoot, roots.of(items[i].path), genres);
        if (base && !seen.contains(orgCanon(*base))) {
            seen.insert(orgCanon(*base));
            out.append(*base);
        }
    }
    return out;
}

QStringList listChildFolderNames(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link is listed whatever it points to. The System filter makes the iterator return
        // broken links too, so their names also count as taken.
        if (info.isSymLink() || info.isDir())
            out.append(info.fileName());
    }
    return out;
}

// The destination does not exist yet, so the device of its nearest existing parent is compared:
// for "/b/films/Drama/a.mkv" with only "/b/films" present, that is "/b/films". The answer is false
// when the file or every parent cannot be read.
bool crossesVolume(const QString& file, const QString& destination)
{
    struct stat a {};
    if (::stat(QFile::encodeName(file).constData(), &a) != 0)
        return false;
    QString folder = orgParentOf(orgCanon(destination));
    struct stat b {};
    while (!folder.isEmpty()) {
        if (::stat(QFile::encodeName(folder).constData(), &b) == 0)
            return a.st_dev != b.st_dev;
        folder = orgParentOf(folder);
    }
    return false;
}

namespace {

// One planning pass over a list of items: the folder listings and sibling
// answers it has gathered and the destinations it has handed out, so items
// of one show share a folder and no two land on one path.
class OrganisePlanPass {
public:
    // A callback that is not given is replaced by one that asks the disk directly. The genres come
    // from the whole selection, so one item's folder can be recognised by another item's genre.
    OrganisePlanPass(const QList<NamedOrganiseItem>& items, OrganiseLayout layout, const QString& root,
                     const QString& destination, const QStringList& libraryFolders, const PlanCallbacks& callbacks,
                     bool inPlace)
        : m_exists(callbacks.exists ? callbacks.exists : [](const QString& p) { return QFileInfo::exists(p); }),
          m_lister(callbacks.listChildFolders ? callbacks.listChildFolders : listChildFolderNames),
          m_crossDrive(callbacks.crossDrive ? callbacks.crossDrive : crossesVolume),
          m_layout(layout),
          m_root(root),
          m_inPlace(inPlace),
          m_genres(orgItemGenreNames(items)),
          m_roots(root, libraryFolders),
          m_canonicalDestination(orgCanon(destination))
    {
        // Kept apart from m_roots, which also holds the plan's root: place asks whether a file
        // lies in a library folder, and the root alone does not count for that.
        for (const QString& f : libraryFolders)
            m_canonicalLibrary.append(orgCanon(f));
    }

    QList<std::optional<QString>> existingFolders(const QList<NamedOrganiseItem>& items) const
    {
        const RootOf rootOf = [this](const QString& p) { return m_roots.of(p); };
        return existingFoldersFor(items, rootOf);
    }

    // Fills in where the move goes and returns why it may or may not.
    OrganiseReason place(OrganiseMove& move, const std::optional<QString>& existing);

private:
    const QStringList& children(const QString& folder);
    QString reuseSibling(const QString& folder, const std::optional<QString>& year);
    QString baseFolderFor(const NamedOrganiseItem& item, const std::optional<QString>& existing,
                          const QString& path) const;
    std::optional<QString> titleFolderFor(const NamedOrganiseItem& item, const std::optional<QString>& existing,
                                          const QString& base, const std::optional<QString>& baseRoot, QString folder);
    OrganiseReason claim(OrganiseMove& move, const QString& path, const QString& baseRoot);

    const std::function<bool(const QString&)> m_exists;
    const std::function<QStringList(const QString&)> m_lister;
    const std::function<bool(const QString&, const QString&)> m_crossDrive;
    const OrganiseLayout m_layout;
    const QString m_root;
    const bool m_inPlace;
    const QSet<QString> m_genres;
    const orgRootSet m_roots;
    const QString m_canonicalDestination;
    QStringList m_canonicalLibrary;
    // Listings and sibling answers are kept for the whole pass and not refreshed, so items planned
    // later see the same folders as earlier ones.
    QHash<QString, QStringList> m_listings;
    QHash<QString, QString> m_siblingAnswers;
    QSet<QString> m_planned;
};

// Asks the lister once per folder. The reference points into m_listings, so it has to be used
// before another call, which may insert an entry and move it.
const QStringList& OrganisePlanPass::children(const QString& folder)
{
    const QString key = orgCanon(folder);
    auto it = m_listings.find(key);
    if (it == m_listings.end())
        it = m_listings.insert(key, m_lister(key));
    return *it;
}

// The one sibling folder that names the same title stands in for a new one.
QString OrganisePlanPass::reuseSibling(const QString& folder, const std::optional<QString>& year)
{
    const QString parent = orgParentOf(folder);
    const QString name = orgNameOf(folder);
    // The year is part of the memo because it can decide which sibling matches. The separator
    // character keeps the three parts from running together.
    const QString memo = parent + u'\x1f' + name + u'\x1f' + year.value_or(QString());
    auto hit = m_siblingAnswers.constFind(memo);
    if (hit != m_siblingAnswers.constEnd())
        return orgJoinPath(parent, *hit);
    const QStringList& kids = children(parent);
    QString answer = name;
    // A folder with exactly the planned name wins without a search. Otherwise just one match is
    // accepted: with "Heat [A]" and "Heat [B]" both fitting "Heat", neither is chosen and the new
    // name stays.
    if (!kids.contains(name)) {
        QString only;
        int matches = 0;
        for (const QString& kid : kids)
            if (folderMatchesTitle(kid, name, year)) {
                ++matches;
                only = kid;
            }
        if (matches == 1)
            answer = only;
    }
    m_siblingAnswers.insert(memo, answer);
    return orgJoinPath(parent, answer);
}

QString OrganisePlanPass::baseFolderFor(const NamedOrganiseItem& item, const std::optional<QString>& existing,
                                        const QString& path) const
{
    if (m_inPlace) {
        // An existing folder outside the known roots is measured against the plan's root instead,
        // so the step over a layout folder still has a root to compare with.
        const std::optional<QString> eRoot =
            existing ? std::optional<QString>(m_roots.of(*existing).value_or(orgCanon(m_root))) : std::nullopt;
        const std::optional<QString> b = orgInPlaceBase(item, existing, m_layout, eRoot, m_roots.of(path), m_genres);
        if (b)
            return orgCanon(*b);
    }
    return m_canonicalDestination;
}

// The folder an episode, or a film that has a folder of its own, goes in: the
// one it already has when that sits beside the planned one, else a sibling
// naming the same title, with an episode's season folder below. Nothing when
// the item has a folder elsewhere under the same root that the base is not in.
std::optional<QString> OrganisePlanPass::titleFolderFor(const NamedOrganiseItem& item,
                                                        const std::optional<QString>& existing, const QString& base,
                                                        const std::optional<QString>& baseRoot, QString folder)
{
    const bool episode = item.kind == OrganiseKind::episode;
    const bool seasonBelow = episode && m_layout != OrganiseLayout::flat;
    // The season folder comes off first, so "Dark/Season 01" is compared as "Dark" with the
    // existing show folder. It is added again at the end, under the name the disk already uses.
    if (seasonBelow)
        folder = orgParentOf(folder);
    if (existing && folder != *existing) {
        // In the same parent the existing name is kept, so "/films/Heat" is not given a twin
        // called "/films/Heat (1995)".
        if (orgParentOf(folder) == orgParentOf(*existing)) {
            folder = *existing;
        } else if (m_roots.of(*existing) == baseRoot) {
            const QString eParent = orgParentOf(*existing);
            const QString home = isLayoutFolderName(orgNameOf(eParent), m_genres) ? orgParentOf(eParent) : eParent;
            const bool inHome = orgEqualOrWithin(base, home) && !orgEqualOrWithin(base, *existing);
            if (!inHome)
                return std::nullopt;
        }
    }
    // A film passes its year so that a remake's folder is not taken for its own. For a show only a
    // year written in the folder name counts.
    if (!existing || folder != *existing)
        folder = reuseSibling(folder, episode ? std::nullopt : item.year);
    if (seasonBelow)
        folder = orgJoinPath(folder, seasonFolderName(item, folder, children(folder)));
    return folder;
}

// Takes the move's destination unless it leaves the root, is where the file
// already is, or is taken on disk or by an earlier move.
OrganiseReason OrganisePlanPass::claim(OrganiseMove& move, const QString& path, const QString& baseRoot)
{
    const QString& d = move.destination;
    if (!orgWithin(d, baseRoot))
        return OrganiseReason::outsideRoot;
    // Must come before the test for existing files, because the file itself is on disk at its own
    // path and would be reported as a collision.
    if (d == path) {
        // A file that stays claims its path as well, so a later item cannot be sent there.
        m_planned.insert(d);
        return OrganiseReason::alreadyThere;
    }
    // A path counts as taken while a file lies there, even when that file would move away in the
    // same plan.
    if (m_planned.contains(d) || m_exists(d)) {
        m_planned.insert(d);
        return OrganiseReason::collision;
    }
    m_planned.insert(d);
    // Asked only once the destination is accepted, so items that stay cost no volume check.
    move.crossDrive = m_crossDrive(path, d);
    return OrganiseReason::ok;
}

OrganiseReason OrganisePlanPass::place(OrganiseMove& move, const std::optional<QString>& existing)
{
    const NamedOrganiseItem& item = move.item;
    const QString path = orgCanon(item.path);
    // Without library folders this test is skipped, and any file may be planned.
    if (!m_canonicalLibrary.isEmpty() && std::none_of(m_canonicalLibrary.begin(), m_canonicalLibrary.end(),
                                                      [&path](const QString& f) { return orgEqualOrWithin(path, f); }))
        return OrganiseReason::outsideRoot;
    const std::optional<QString> layoutFolder = organiseFolderFor(item, m_layout);
    if (!layoutFolder)
        return OrganiseReason::noFacts;
    const QString base = baseFolderFor(item, existing, path);
    move.baseFolder = base;
    // The base has to belong to the plan's root or to a library folder; v is also the limit that
    // claim holds the destination to.
    const std::optional<QString> v = m_roots.of(base);
    if (!v)
        return OrganiseReason::outsideRoot;
    const QString fileName = displayFileName(item);
    const QString planned = orgJoinPath(base, *layoutFolder);
    // The base is itself a genre or year folder, so the layout would nest a second one, as in
    // "/films/Drama/Crime". A base that is a root is exempt, whatever its name. The destination is
    // filled in but not claimed, so it blocks no later item.
    if (orgUsesGenreOrYear(m_layout) && base != *v && isLayoutFolderName(orgNameOf(base), m_genres)) {
        move.destination = orgJoinPath(planned, fileName);
        move.existingFolder = base;
        return OrganiseReason::layoutFolderTwice;
    }
    QString folder = planned;
    // Episodes pass through here in every layout. Films do so only when the layout gives them a
    // folder of their own; otherwise they go straight into the planned folder.
    if (item.kind == OrganiseKind::episode || !orgFilmWithoutFolder(m_layout)) {
        const std::optional<QString> chosen = titleFolderFor(item, existing, base, v, planned);
        if (!chosen) {
            move.destination = orgJoinPath(planned, fileName);
            // existing holds a value here, since titleFolderFor returns none only after comparing
            // with it.
            move.existingFolder = *existing;
            return OrganiseReason::secondFolder;
        }
        folder = *chosen;
    }
    move.destination = orgJoinPath(folder, fileName);
    return claim(move, path, *v);
}

}  // namespace

OrganisePlan planOrganise(const QList<NamedOrganiseItem>& items, OrganiseLayout layout, const QString& root,
                          const QString& destination, const QStringList& libraryFolders, const PlanCallbacks& callbacks,
                          bool inPlace)
{
    OrganisePlanPass pass(items, layout, root, destination, libraryFolders, callbacks, inPlace);
    const QList<std::optional<QString>> existing = pass.existingFolders(items);

    OrganisePlan plan;
    plan.layout = layout;
    plan.destination = destination;
    plan.root = root;
    plan.entries.reserve(items.size());
    // The order decides who gets a path: of two items with the same destination, the first moves
    // and the second becomes a collision.
    for (qsizetype i = 0; i < items.size(); ++i) {
        OrganiseMove move;
        move.item = items[i];
        move.reason = pass.place(move, existing[i]);
        plan.entries.append(move);
    }
    return plan;
}

QCoro::Task<OrganisePlan> planOrganiseAsync(QList<NamedOrganiseItem> items, OrganiseLayout layout, QString root,
                                            ChildFolderCache* childFolderCache, QString destination,
                                            QStringList libraryFolders, bool inPlace)
{
    ChildFolderCache localCache;
    // A caller's cache keeps its listings between calls and they are not read again. It is used
    // after each wait, so it must live until the task ends.
    ChildFolderCache* cache = childFolderCache ? childFolderCache : &localCache;
    QSet<QString> wanted;
    QStringList asked;
    OrganisePlan plan;
    // Each round plans with the listings known so far and notes the folders it lacked. More than
    // one round can be needed, because a listing may change which folder is chosen and so which
    // one is asked for next: first a parent, then the show folder found in it. The loop ends when
    // a round lacks nothing.
    for (;;) {
        wanted.clear();
        asked.clear();
        PlanCallbacks pass;
        pass.listChildFolders = [cache, &wanted](const QString& folder) {
            const QString key = orgCanon(folder);
            auto it = cache->constFind(key);
            if (it != cache->constEnd())
                return *it;
            wanted.insert(key);
            // The empty list serves this round only; its plan is replaced once the folder has been
            // listed.
            return QStringList();
        };
        // Answering false lets each path not yet claimed pass as a move, so the plan names all
        // candidates for the checks below. claim records a path even on a collision, so the real
        // answers later change reasons, not destinations.
        pass.exists = [&asked](const QString& p) {
            asked.append(p);
            return false;
        };
        pass.crossDrive = neverCrossesDrives;
        plan = planOrganise(items, layout, root, destination, libraryFolders, pass, inPlace);
        if (wanted.isEmpty())
            break;
        const QStringList folders(wanted.begin(), wanted.end());
        std::function<ChildFolderCache()> job = [folders] {
            ChildFolderCache out;
            // Each wanted folder gets an entry, even an empty one when it cannot be read, so it is
            // not asked for again and the loop can end.
            for (const QString& f : folders)
                out.insert(f, listChildFolderNames(f));
            return out;
        };
        // The worker fills a hash of its own; the shared cache is changed only after the wait, so
        // the two do not touch it at once.
        const ChildFolderCache listed = co_await runInPool(std::move(job));
        for (auto it = listed.constBegin(); it != listed.constEnd(); ++it)
            cache->insert(it.key(), it.value());
    }
    // One last pass with the disk's answers: existence in chunks and the
    // volume of each file that moves, both off the interface thread.
    QStringList moving;
    for (const auto& e : plan.entries)
        if (e.reason == OrganiseReason::ok)
            moving.append(orgCanon(e.item.path) + u'\x1f' + e.destination);
    QSet<QString> present;
    if (!asked.isEmpty()) {
        const ReachabilityCheck everyPath;
        present = co_await existingUnknownPaths(asked, everyPath);
    }
    std::function<QSet<QString>()> probe = [moving] {
        QSet<QString> crossing;
        for (const QString& pair : moving) {
            const QStringList parts = pair.split(u'\x1f');
            if (crossesVolume(parts[0], parts[1]))
                crossing.insert(pair);
        }
        return crossing;
    };
    const QSet<QString> crossing = co_await runInPool(std::move(probe));
    // Nothing was asked about and no move changes volume, so the answers assumed in the rounds
    // hold and the plan can stand.
    if (asked.isEmpty() && crossing.isEmpty())
        co_return plan;
    PlanCallbacks last;
    // Reads the cache without noting gaps, because the final round of the loop found each folder
    // it needed.
    last.listChildFolders = [cache](const QString& folder) { return cache->value(orgCanon(folder)); };
    last.exists = [present](const QString& p) { return present.contains(p); };
    last.crossDrive = [crossing](const QString& from, const QString& to) {
        return crossing.contains(from + u'\x1f' + to);
    };
    co_return planOrganise(items, layout, root, destination, libraryFolders, last, inPlace);
}

OrganisePlan applyIgnoredChoices(const OrganisePlan& plan, const OrganiseChoices& choices)
{
    if (choices.ignored.isEmpty())
        return plan;
    OrganisePlan out = plan;
    for (auto& e : out.entries) {
        // Looked up in canonical form, as the store saves it. Being ignored outranks the other
        // reasons, so a collision or an item that is already in place becomes ignored too.
        if (e.reason == OrganiseReason::ignored || !choices.ignored.contains(orgCanon(e.item.path)))
            continue;
        e.reason = OrganiseReason::ignored;
        // The destination and the details that went with it are cleared, so the entry no longer
        // describes a move.
        e.destination.clear();
        e.crossDrive = false;
        e.existingFolder.reset();
    }
    return out;
}

}  // namespace pel
