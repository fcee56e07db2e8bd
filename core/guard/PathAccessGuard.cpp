// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PathAccessGuard.h"

#include "core/fs/FileOperations.h"
#include "core/guard/PipelineTriggerFolder.h"

#include "core/log/Log.h"

#include "core/json/Json.h"

#include <QDir>

#include <stdexcept>
#include <algorithm>
#include <cstring>
#include <vector>

namespace pel {
namespace path_guard_detail {

QString accessDenied(const QString& path)
{
    return QString::fromUtf8("Access denied — \"") + path +
           QLatin1String(
               "\" is outside all configured library, storage, and backup directories. Add it as a library "
               "root or storage mount in Settings to grant access.");
}

// True when the text needs no folding: absolute, no empty, "." or ".."
// segments and no trailing separator.
bool alreadyCanonical(const QString& p)
{
    const qsizetype n = p.size();
    const char16_t* d = reinterpret_cast<const char16_t*>(p.constData());
    if (n == 0 || d[0] != u'/')
        return false;
    if (n == 1)
        return true;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != u'/')
            continue;
        // d[i] starts a segment: look at what follows the separator.
        const qsizetype s = i + 1;
        if (s == n || d[s] == u'/')
            return false;  // empty segment or trailing "/"
        if (d[s] == u'.') {
            if (s + 1 == n || d[s + 1] == u'/')
                return false;  // "."
            if (d[s + 1] == u'.' && (s + 2 == n || d[s + 2] == u'/'))
                return false;  // ".."
        }
    }
    return true;
}

bool isAbsoluteText(const Json& v)
{
    if (!v.is_string())
        return false;
    const auto& s = v.get_ref<const std::string&>();
    return !s.empty() && s.front() == '/';
}

// Counts a running load for as long as it lives.
struct RunningLoad {
    std::atomic<int>& count;
    ~RunningLoad() { --count; }
};

void addFolder(QStringList& found, const std::optional<QString>& dir)
{
    if (dir && !dir->isEmpty())
        found.append(*dir);
}

}  // namespace path_guard_detail
using namespace path_guard_detail;

// Roots grouped by length: a prefix of the path is compared only with the
// roots of exactly its length, which are few. Plain arrays and memcmp keep the
// hot path quick even in unoptimised builds.
struct PathAccessGuard::RootSet {
    QStringList list;  // owns the texts the pointers point into
    std::vector<std::vector<const char16_t*>> byLength;

    explicit RootSet(QStringList roots) : list(std::move(roots))
    {
        list.sort();
        for (const QString& r : list) {
            const size_t len = size_t(r.size());
            if (byLength.size() <= len)
                byLength.resize(len + 1);
            byLength[len].push_back(reinterpret_cast<const char16_t*>(r.constData()));
        }
    }

    bool isRoot(const char16_t* d, size_t len) const
    {
        if (len >= byLength.size())
            return false;
        const std::vector<const char16_t*>& candidates = byLength[len];
        for (size_t k = 0, n = candidates.size(); k < n; ++k)
            if (std::memcmp(candidates[k], d, len * sizeof(char16_t)) == 0)
                return true;
        return false;
    }

    // c equals a root, or begins with a root followed by "/".
    bool allows(const QString& c) const
    {
        const char16_t* d = reinterpret_cast<const char16_t*>(c.constData());
        const size_t n = size_t(c.size());
        if (isRoot(d, n))
            return true;
        for (size_t i = std::min(n, byLength.size()); i > 1; --i)
            if (d[i - 1] == u'/' && isRoot(d, i - 1))
                return true;
        return false;
    }
};

PathAccessGuard::PathAccessGuard() : m_roots(std::make_shared<RootSet>(QStringList{})) {}

PathAccessGuard::~PathAccessGuard() = default;

void PathAccessGuard::setRootsSource(std::shared_ptr<AllowedRootsSource> source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

std::shared_ptr<const PathAccessGuard::RootSet> PathAccessGuard::roots() const
{
    std::lock_guard lock(m_mutex);
    return m_roots;
}

QStringList PathAccessGuard::allowedRoots() const
{
    return roots()->list;
}

const QStringList& PathAccessGuard::protectedFolders()
{
    static const QStringList folders = {"/bin",          "/sbin",        "/usr/bin",     "/usr/sbin",
                                        "/usr/lib",      "/usr/lib64",   "/boot",        "/etc",
                                        "/sys",          "/proc",        "/dev",         "/run",
                                        "/lib",          "/lib64",       "/lib32",       "/snap",
                                        "/var/lib/dpkg", "/var/lib/apt", "/var/lib/rpm", "/var/lib/flatpak"};
    return folders;
}

std::optional<QString> PathAccessGuard::canonicalPath(const QString& path)
{
    if (alreadyCanonical(path))
        return path;
    // Without a working folder a relative path has no meaning: the caller refuses it.
    if (!path.startsWith(QLatin1Char('/')) && QDir::currentPath().isEmpty())
        return std::nullopt;
    return lexicalCanonicalPath(path.isEmpty() ? QStringLiteral(".") : path);
}

QCoro::Task<> PathAccessGuard::loadAllowedRoots()
{
    std::shared_ptr<AllowedRootsSource> source;
    {
        std::lock_guard lock(m_mutex);
        source = m_source;
    }
    if (!source)
        throw std::runtime_error("no source of allowed roots is set");

    ++m_loadsRunning;
    const RunningLoad running{m_loadsRunning};

    QStringList found;
    try {
        const std::optional<QString> appData = co_await source->appDataDirectory();
        addFolder(found, appData);
    } catch (...) {
    }
    try {
        addFolder(found, source->documentsFolder());
    } catch (...) {
    }
    try {
        addFolder(found, source->temporaryFolder());
    } catch (...) {
    }

    // A failed table read ends the load here; the old roots stay.
    const QStringList libraryRoots = co_await source->libraryRootPaths();
    const QStringList tiers = co_await source->storageTierMountPaths();
    const QStringList storageSources = co_await source->storageSourceMountPaths();
    const QList<AllowedRootsSource::WatchFolder> watchFolders = co_await source->watchFolders();
    // An empty stored path names no folder: made absolute it would allow the
    // working folder, so it is left out like the empty optional folders.
    for (const QString& p : libraryRoots)
        addFolder(found, p);
    for (const QString& p : tiers)
        addFolder(found, p);
    for (const QString& p : storageSources)
        addFolder(found, p);
    for (const auto& w : watchFolders) {
        addFolder(found, w.sourcePath);
        addFolder(found, w.destinationRootPath);
    }

    try {
        const std::optional<QString> backup = co_await source->backupFolderSetting();
        addFolder(found, backup);
    } catch (...) {
    }

    // Pipeline folders: a malformed trigger is skipped and logged; a failed
    // table read or a malformed template ends this step, keeping what was found.
    try {
        const QList<AllowedRootsSource::PipelineTrigger> triggers = co_await source->pipelineTriggers();
        for (const auto& t : triggers) {
            if (t.kind == QLatin1String("drive_attached"))
                continue;
            const std::optional<QString> folder =
                pipelineTriggerFolder(t.configJson, QStringLiteral("PathAccessGuard"));
            if (folder && folder->startsWith(u'/'))
                found.append(*folder);
        }
        const QStringList templates = co_await source->pipelineTemplateStepsJson();
        for (const QString& stepsJson : templates) {
            QString error;
            const std::optional<Json> parsed = parseJson(stepsJson, &error);
            if (!parsed)
                throw std::invalid_argument(error.toStdString());
            const Json& steps = *parsed;
            if (!steps.is_array())
                continue;
            for (const auto& step : steps) {
                if (!step.is_object())
                    continue;
                const auto kind = step.find("kind");
                const auto settings = step.find("settings");
                if (kind == step.end() || *kind != "move_to_library" || settings == step.end() ||
                    !settings->is_object())
                    continue;
                // A switched-off step (an imported move outside the roots
                // arrives off) adds no folder.
                const auto enabled = step.find("enabled");
                if (enabled != step.end() && enabled->is_boolean() && !enabled->get<bool>())
                    continue;
                const auto dest = settings->find("destinationDir");
                if (dest != settings->end() && isAbsoluteText(*dest))
                    found.append(QString::fromStdString(dest->get<std::string>()));
            }
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PathAccessGuard"),
                QLatin1String("pipeline folders not read: ") + QString::fromUtf8(e.what()));
    }

    QSet<QString> canonical;
    for (const QString& p : found)
        canonical.insert(canonicalPath(p).value_or(p));
    auto next = std::make_shared<const RootSet>(QStringList(canonical.begin(), canonical.end()));
    const qsizetype count = next->list.size();
    {
        std::lock_guard lock(m_mutex);
        m_roots = std::move(next);
    }
    m_loaded = true;
    logLine(QStringLiteral("PathAccessGuard"), QString::number(count) + QLatin1String(" allowed roots loaded"));
}

namespace path_guard_detail {
// Started without waiting; a failure is only logged, and the guard stays
// unloaded until a later load completes.
QCoro::Task<> loadInBackground(PathAccessGuard* guard)
{
    try {
        co_await guard->loadAllowedRoots();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PathAccessGuard"),
                QLatin1String("allowed roots not loaded: ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace path_guard_detail

void PathAccessGuard::startBackgroundLoad()
{
    if (m_loadsRunning.load() > 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_source)
            return;
    }
    loadInBackground(this);
}

std::optional<QString> PathAccessGuard::denialReason(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("Empty path");
    if (!m_loaded.load()) {
        startBackgroundLoad();
        return accessDenied(path);
    }
    const auto set = roots();
    if (set->allows(canonicalPath(path).value_or(path)))
        return std::nullopt;
    return accessDenied(path);
}

std::optional<QString> PathAccessGuard::protectedSystemPathReason(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    const auto c = canonicalPath(path);
    if (!c)
        throw std::runtime_error("the working folder could not be determined");
    QString p = *c;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    p = p.toLower();
    for (const QString& f : protectedFolders()) {
        if (p == f || (p.startsWith(f) && p.size() > f.size() && p.at(f.size()) == QLatin1Char('/')))
            return QString::fromUtf8("Protected system path — files in \"") + f +
                   QLatin1String("\" cannot be imported or renamed");
    }
    return std::nullopt;
}

}  // namespace pel
