// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PathAccessGuard.h"

#include "core/log/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace pel {
namespace {

// Members are handed out as copies: QCoro moves from an lvalue given to co_return.
class FakeRootsSource : public AllowedRootsSource {
public:
    std::optional<QString> appData;
    bool appDataThrows = false;
    std::optional<QString> documents;
    std::optional<QString> temporary;
    std::optional<QString> backupFolder;
    QStringList libraryRoots, tiers, sources;
    QList<WatchFolder> watch;
    QList<PipelineTrigger> triggers;
    QStringList templateSteps;
    bool libraryReadFails = false;
    int loads = 0;

    QCoro::Task<std::optional<QString>> appDataDirectory() override
    {
        ++loads;
        if (appDataThrows)
            throw std::runtime_error("no app data");
        co_return std::optional<QString>(appData);
    }
    QCoro::Task<std::optional<QString>> backupFolderSetting() override
    {
        co_return std::optional<QString>(backupFolder);
    }
    QCoro::Task<QStringList> libraryRootPaths() override
    {
        if (libraryReadFails)
            throw std::runtime_error("database is locked");
        co_return QStringList(libraryRoots);
    }
    QCoro::Task<QStringList> storageTierMountPaths() override { co_return QStringList(tiers); }
    QCoro::Task<QStringList> storageSourceMountPaths() override { co_return QStringList(sources); }
    QCoro::Task<QList<WatchFolder>> watchFolders() override { co_return QList<WatchFolder>(watch); }
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override { co_return QList<PipelineTrigger>(triggers); }
    QCoro::Task<QStringList> pipelineTemplateStepsJson() override { co_return QStringList(templateSteps); }
    std::optional<QString> documentsFolder() override { return documents; }
    std::optional<QString> temporaryFolder() override { return temporary; }
};

// The load's failure text, or nothing when it completed.
QCoro::Task<std::optional<QString>> loadFailure(PathAccessGuard* guard)
{
    try {
        co_await guard->loadAllowedRoots();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

const QString kDenied = QString::fromUtf8("Access denied — \"");

class PathAccessGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = std::make_shared<FakeRootsSource>();
        guard.setRootsSource(source);
    }
    void load() { ASSERT_EQ(QCoro::waitFor(loadFailure(&guard)), std::nullopt); }

    std::shared_ptr<FakeRootsSource> source;
    PathAccessGuard guard;
};

TEST_F(PathAccessGuardTest, RefusesEverythingUntilTheFirstLoadThenAnswersFromRoots)
{
    source->libraryRoots = {"/media/films"};
    EXPECT_FALSE(guard.isLoaded());
    EXPECT_EQ(guard.denialReason(""), QString("Empty path"));
    EXPECT_EQ(source->loads, 0);  // the empty path starts nothing

    const auto first = guard.denialReason("/media/films/a.mkv");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, kDenied +
                          "/media/films/a.mkv\" is outside all configured library, storage, and backup "
                          "directories. Add it as a library root or storage mount in Settings to grant access.");
    EXPECT_EQ(source->loads, 1);  // the refusal started a load
    EXPECT_TRUE(guard.protectedSystemPathReason("/etc/fstab").has_value());

    // The fake answers at once, so the started load has completed.
    EXPECT_TRUE(guard.isLoaded());
    EXPECT_TRUE(!guard.denialReason("/media/films/a.mkv").has_value());
    EXPECT_EQ(guard.denialReason(""), QString("Empty path"));
}

TEST_F(PathAccessGuardTest, NoSourceMeansNoLoadAndEveryPathRefused)
{
    PathAccessGuard lonely;
    EXPECT_TRUE(lonely.denialReason("/tmp/x"));
    EXPECT_FALSE(lonely.isLoaded());
    EXPECT_TRUE(QCoro::waitFor(loadFailure(&lonely)));
}

struct PathCase {
    const char* path;
    bool allowed;
};

TEST_F(PathAccessGuardTest, RootMatchingIsExactCaseSensitiveAndByWholeSegment)
{
    source->libraryRoots = {"/media/films/"};  // stored with a trailing separator; compared canonical
    source->tiers = {"/mnt/tier1"};
    source->sources = {"/srv/nas/../share"};
    source->watch = {{"/watch/in", QString("/watch/out")}, {"/watch/two", QString("")}};
    load();
    const PathCase cases[] = {
        {"/media/films", true},
        {"/media/films/A/b.mkv", true},
        {"/media/films/./A//b.mkv/", true},
        {"/media/filmsX/b.mkv", false},
        {"/media/films/../music/a.mp3", false},
        {"/Media/Films/a.mkv", false},
        {"/media", false},
        {"/mnt/tier1/x", true},
        {"/srv/share/x", true},
        {"/srv/nas/x", false},
        {"/watch/in/a", true},
        {"/watch/out/a", true},
        {"/watch/two", true},
        // A backslash is an ordinary file-name character here: no folding.
        {"/media/films\\x.mkv", false},
        {"/media\\films/a.mkv", false},
        {"/media/films/sub\\dir/a.mkv", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!guard.denialReason(c.path).has_value(), c.allowed) << c.path;
    EXPECT_EQ(guard.allowedRoots(),
              (QStringList{"/media/films", "/mnt/tier1", "/srv/share", "/watch/in", "/watch/out", "/watch/two"}));
}

TEST_F(PathAccessGuardTest, EmptyStoredPathDoesNotAllowTheWorkingFolder)
{
    source->libraryRoots = {""};
    source->tiers = {""};
    source->watch = {{"", std::nullopt}};
    load();
    EXPECT_TRUE(guard.isLoaded());
    EXPECT_TRUE(guard.allowedRoots().isEmpty());
    EXPECT_FALSE(!guard.denialReason(QDir::currentPath() + "/a.mkv").has_value());
}

TEST_F(PathAccessGuardTest, RefusalQuotesThePathAsGiven)
{
    source->libraryRoots = {"/media/films"};
    load();
    const auto reason = guard.denialReason("/media/films/../music//a.mp3");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->startsWith(kDenied + "/media/films/../music//a.mp3\" is outside")) << reason->toStdString();
}

TEST_F(PathAccessGuardTest, RelativePathsAndLinksAreJudgedByText)
{
    QTemporaryDir root, elsewhere;
    ASSERT_TRUE(root.isValid() && elsewhere.isValid());
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.filePath("link")));
    source->libraryRoots = {root.path()};
    load();
    EXPECT_TRUE(
        !guard.denialReason(root.filePath("link/inside.mkv")).has_value());  // the link's target is not looked at
    EXPECT_FALSE(!guard.denialReason(elsewhere.filePath("inside.mkv")).has_value());

    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    EXPECT_TRUE(!guard.denialReason("sub/a.mkv").has_value());
    EXPECT_TRUE(!guard.denialReason(".").has_value());
    EXPECT_FALSE(!guard.denialReason("../a.mkv").has_value());
    QDir::setCurrent(before);
}

TEST_F(PathAccessGuardTest, OptionalFoldersAndTheirFailures)
{
    source->appDataThrows = true;
    source->documents = QString("/home/ana/Documents");
    source->temporary = QString("/var/tmp/");
    source->backupFolder = QString("");
    load();
    EXPECT_EQ(guard.allowedRoots(), (QStringList{"/home/ana/Documents", "/var/tmp"}));
    source->appDataThrows = false;
    source->appData = QString("/home/ana/.local/share/pelorin");
    source->backupFolder = QString("/backups");
    source->documents.reset();
    load();
    EXPECT_EQ(guard.allowedRoots(), (QStringList{"/backups", "/home/ana/.local/share/pelorin", "/var/tmp"}));
}

TEST_F(PathAccessGuardTest, PipelineFolders)
{
    source->triggers = {
        {"new_files", R"({"folder":"/in/new"})"},
        {"drive_attached", R"({"folder":"/in/drive"})"},
        {"schedule", R"({"folder":"relative/x"})"},
        {"schedule", R"({"folder":""})"},
        {"schedule", R"(["/in/list"])"},
    };
    source->templateSteps = {
        R"([{"kind":"move_to_library","settings":{"destinationDir":"/lib/dest"}},)"
        R"({"kind":"move_to_library","settings":{"destinationDir":"lib/relative"}},)"
        R"({"kind":"move_to_library","settings":{"destinationDir":"/lib/off"},"enabled":false},)"
        R"({"kind":"transcode","settings":{"destinationDir":"/lib/other"}},)"
        R"({"kind":"move_to_library","settings":"x"}, 7])",
        R"({"kind":"move_to_library"})",
    };
    load();
    EXPECT_EQ(guard.allowedRoots(), (QStringList{"/in/new", "/lib/dest"}));
}

TEST_F(PathAccessGuardTest, MalformedTriggerIsSkippedAndLogged)
{
    source->libraryRoots = {"/media/films"};
    source->backupFolder = QString("/backups");
    source->triggers = {
        {"new_files", R"({"folder":"/in/first"})"},
        {"new_files", R"({"folder":)"},
        {"new_files", R"({"folder":"/in/later"})"},
    };
    source->templateSteps = {R"([{"kind":"move_to_library","settings":{"destinationDir":"/lib/dest"}}])"};
    LogCapture log;
    load();
    EXPECT_TRUE(guard.isLoaded());
    EXPECT_EQ(guard.allowedRoots(), (QStringList{"/backups", "/in/first", "/in/later", "/lib/dest", "/media/films"}));
    EXPECT_TRUE(log.contains("PathAccessGuard: pipeline trigger skipped: "));
    EXPECT_FALSE(log.contains("PathAccessGuard: pipeline folders not read: "));
    EXPECT_TRUE(log.contains("PathAccessGuard: 5 allowed roots loaded"));
}

TEST_F(PathAccessGuardTest, MalformedTemplateEndsThePipelineStep)
{
    source->triggers = {{"new_files", R"({"folder":"/in/first"})"}};
    source->templateSteps = {R"([{"kind":)",
                             R"([{"kind":"move_to_library","settings":{"destinationDir":"/lib/dest"}}])"};
    LogCapture log;
    load();
    EXPECT_EQ(guard.allowedRoots(), (QStringList{"/in/first"}));
    EXPECT_TRUE(log.contains("PathAccessGuard: pipeline folders not read: "));
}

TEST_F(PathAccessGuardTest, FailedTableReadKeepsTheOldRoots)
{
    source->libraryRoots = {"/media/films"};
    load();
    source->libraryRoots = {"/media/other"};
    source->libraryReadFails = true;
    EXPECT_EQ(QCoro::waitFor(loadFailure(&guard)), QString("database is locked"));
    EXPECT_TRUE(!guard.denialReason("/media/films/a.mkv").has_value());
    EXPECT_FALSE(!guard.denialReason("/media/other/a.mkv").has_value());

    PathAccessGuard fresh;
    fresh.setRootsSource(source);
    EXPECT_TRUE(QCoro::waitFor(loadFailure(&fresh)));
    EXPECT_FALSE(fresh.isLoaded());
    EXPECT_TRUE(fresh.denialReason("/media/other/a.mkv"));  // still refusing; the retry failed as well
    EXPECT_FALSE(fresh.isLoaded());
}

struct ProtectedCase {
    const char* path;
    const char* folder;  // nullptr: not protected
};

TEST(PathAccessGuardProtectedTest, ProtectedFolders)
{
    PathAccessGuard guard;  // never loaded: the protected test needs no roots
    const ProtectedCase cases[] = {
        {"/etc/fstab", "/etc"},
        {"/ETC/x", "/etc"},
        {"/etc", "/etc"},
        {"/usr/lib/x", "/usr/lib"},
        {"/usr/library/x", nullptr},
        {"/usr/lib64/x", "/usr/lib64"},
        {"/var/lib/apt/lists", "/var/lib/apt"},
        {"/var/lib/docker", nullptr},
        {"/media/../proc/1", "/proc"},
        {"/home/ana/etc/x", nullptr},
        {"/usr\\bin\\ls", "/usr/bin"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto reason = guard.protectedSystemPathReason(c.path);
        if (!c.folder) {
            EXPECT_FALSE(reason) << c.path;
            continue;
        }
        ASSERT_TRUE(reason) << c.path;
        EXPECT_EQ(*reason, QString::fromUtf8("Protected system path — files in \"") + c.folder +
                               "\" cannot be imported or renamed");
    }
}

TEST(PathAccessGuardCanonicalTest, Cases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/a/b/", "/a/b"},
        {"/a/./b", "/a/b"},
        {"/a/../../b", "/b"},
        {"/..", "/"},
        {"/a//b///c", "/a/b/c"},
        {"/a/b/..", "/a"},
        {"/a/.hidden/..x", "/a/.hidden/..x"},
        {"/A/B", "/A/B"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PathAccessGuard::canonicalPath(in), QString(out)) << in;
}

}  // namespace
}  // namespace pel
