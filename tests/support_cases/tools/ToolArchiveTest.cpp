// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/ToolArchive.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

using namespace pel;
using namespace pel::test;

namespace {

// Checks how tools are unpacked from a downloaded archive. Each archive is built in memory with
// libzip and handed to ToolArchive::extract with a request naming the wanted members, after which
// the returned result is compared with what lies in a temporary folder. The tests cover the
// reduction of member paths to bare names, the size limits, the keeping of replaced files and the
// refusal of bytes that are no archive. A Member carries its path exactly as it is stored, and for
// a link its data is the link target.
struct Member {
    QString path;
    QByteArray data;
    bool link = false;
};

QByteArray makeZip(const QList<Member>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer that libzip grows as it writes, so the archive never touches the disk.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its reference to the buffer. This extra one keeps the bytes
    // readable afterwards and is released by zip_source_free at the end.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const Member& m : members) {
        // The final 0 leaves the data with the caller. libzip reads it only in zip_close, so the
        // members must live until then, which the reference parameter ensures.
        zip_source_t* src = zip_source_buffer(archive, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, m.path.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        // Unix mode bits sit in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000.
        if (m.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written out here; the buffer's size is not meaningful before this call.
    zip_close(archive);
    zip_stat_t st;
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// A missing file and an empty one both give empty bytes, so the tests check absence with exists
// instead.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ToolArchive, MemberNamesAreTheLastPartOfAnyPath)
{
    // Backslashes separate parts just as slashes do, and a trailing slash is dropped, so "dir/"
    // gives "dir". A last part of "." or ".." gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"ffmpeg", "ffmpeg"},
        {"bin/ffmpeg", "ffmpeg"},
        {"a\\b\\ffprobe", "ffprobe"},
        {"../../etc/ffmpeg", "ffmpeg"},
        {"/usr/bin/ffmpeg", "ffmpeg"},
        {"bin/..", ""},
        {"./", ""},
        {"", ""},
        {"dir/", "dir"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ToolArchive::memberName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
    EXPECT_FALSE(ToolArchive::isAllowedMemberName(QStringLiteral("PEL-Binaries-Installed.json")));
    EXPECT_FALSE(ToolArchive::isAllowedMemberName(QStringLiteral("Pelorin")));
    // This is the name that memberName returns for paths such as "bin/..", so those members are
    // refused here.
    EXPECT_FALSE(ToolArchive::isAllowedMemberName(QString()));
    EXPECT_TRUE(ToolArchive::isAllowedMemberName(QStringLiteral("ffmpeg")));
}

TEST(ToolArchive, NoMemberEscapesTheToolFolder)
{
    TempDir root;
    const QString folder = root.filePath(QStringLiteral("tools/ffmpeg"));
    QDir().mkpath(folder);
    root.write(QStringLiteral("outside"), "keep me");
    const QByteArray zip = makeZip({
        {QStringLiteral("../outside"), "escaped"},
        {QStringLiteral("/tmp/pel-absolute-member-test"), "absolute"},
        {QStringLiteral("nested/../../ffprobe"), "probe"},
        {QStringLiteral("ffmpeg"), "/etc/passwd", true},
        {QStringLiteral("pelorin"), "not the app"},
    });
    ToolExtractRequest request;
    request.key = QStringLiteral("ffmpeg");
    request.folder = folder;
    // All five are requested by their bare names, so a member that is not written was refused and
    // not merely left out of the request.
    request.members = {QStringLiteral("outside"), QStringLiteral("pel-absolute-member-test"), QStringLiteral("ffprobe"),
                       QStringLiteral("ffmpeg"), QStringLiteral("pelorin")};
    const ToolExtractResult result = ToolArchive::extract(zip, request);
    EXPECT_EQ(result.written, (QStringList{"outside", "pel-absolute-member-test", "ffprobe"}));
    // Flattened into the folder, never beside it or at the absolute place.
    EXPECT_EQ(readAll(root.filePath(QStringLiteral("outside"))), "keep me");
    EXPECT_EQ(readAll(folder + QStringLiteral("/outside")), "escaped");
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/pel-absolute-member-test")));
    EXPECT_EQ(readAll(folder + QStringLiteral("/ffprobe")), "probe");
    // makeZip sets no mode on plain members, so the executable bit is put on by extract.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/ffprobe")).isExecutable());
    // The link member and the protected name are not written at all.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/ffmpeg")).exists());
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/pelorin")).exists());
    // The .new name is used while a file is being written; none may remain once it is in place.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ffprobe.new")));
}

TEST(ToolArchive, CapsCountInflatedBytesSoABombIsSkipped)
{
    TempDir root;
    const QByteArray bomb(4 * 1024 * 1024, '\0');  // deflates to a few kilobytes
    const QByteArray zip = makeZip({
        {QStringLiteral("bomb"), bomb},
        {QStringLiteral("exact"), QByteArray(1000, 'x')},
        {QStringLiteral("second"), QByteArray(600, 'y')},
        {QStringLiteral("third"), QByteArray(600, 'z')},
    });
    ASSERT_LT(zip.size(), 100 * 1024);
    ToolExtractRequest request;
    request.key = QStringLiteral("ffmpeg");
    request.folder = root.path();
    request.members = {QStringLiteral("bomb"), QStringLiteral("exact"), QStringLiteral("second"),
                       QStringLiteral("third")};
    // At most 1000 bytes for one file and 1600 in total. The 4 MiB member is skipped and uses up
    // none of the total; "exact" brings it to 1000, "second" to 1600, and "third" would make it
    // 2200.
    request.limits = {1000, 1600};
    const ToolExtractResult result = ToolArchive::extract(zip, request);
    // A file of exactly the cap is written; a total equal to the cap is allowed; past it, the rest is dropped.
    EXPECT_EQ(result.written, (QStringList{"exact", "second"}));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("bomb"))));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("third"))));
}

TEST(ToolArchive, ReplacedFilesAreKeptWithTheirHashesAndAPlantedLinkIsNotFollowed)
{
    TempDir root;
    const QString folder = root.filePath(QStringLiteral("ffmpeg"));
    root.write(QStringLiteral("ffmpeg/ffmpeg"), "old build");
    root.write(QStringLiteral("victim"), "untouched");
    // Placed on the name that extract writes to first. Writing through the link would change
    // victim, which is checked below.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("victim")), folder + QStringLiteral("/ffprobe.new")));
    ToolExtractRequest request;
    request.key = QStringLiteral("ffmpeg");
    request.folder = folder;
    request.members = {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")};
    request.keptFolder = folder + QStringLiteral("/.previous/v1");
    const ToolExtractResult result =
        ToolArchive::extract(makeZip({{"ffmpeg", "new build"}, {"ffprobe", "new probe"}}), request);
    EXPECT_EQ(result.written, (QStringList{"ffmpeg", "ffprobe"}));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(readAll(folder + QStringLiteral("/ffmpeg")), "new build");
    EXPECT_EQ(readAll(request.keptFolder + QStringLiteral("/ffmpeg")), "old build");
    // The digest is that of the old contents, which is what a later check of the kept copy needs.
    EXPECT_EQ(result.keptHashes.value(QStringLiteral("ffmpeg")),
              QString::fromLatin1(QCryptographicHash::hash("old build", QCryptographicHash::Sha256).toHex()));
    // ffprobe was not installed before, so there was nothing to keep for it.
    EXPECT_FALSE(result.keptHashes.contains(QStringLiteral("ffprobe")));
    EXPECT_EQ(readAll(root.filePath(QStringLiteral("victim"))), "untouched");
    EXPECT_EQ(readAll(folder + QStringLiteral("/ffprobe")), "new probe");
}

TEST(ToolArchive, BytesThatAreNoZipAreRefused)
{
    TempDir root;
    ToolExtractRequest request;
    request.folder = root.path();
    // The text begins like a zip entry, so the leading bytes alone are not enough. The failure is
    // an exception, not a result with its failed flag set.
    EXPECT_THROW(ToolArchive::extract("PK\x03\x04 not really", request), std::runtime_error);
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}

}  // namespace
