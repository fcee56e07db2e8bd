// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tools/ToolArchive.h"

#include "core/log/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace pel {

namespace {

// Unpacks chosen members of an in-memory zip into a tool folder. Control stays in the extract
// loop, which takes one entry at a time: its path is cut to a bare name and filtered, its bytes
// are inflated under a cap and written to a ".new" sibling, the old file may move to a kept
// folder, and a rename puts the new one in place. A rename or hashing failure sets a flag and the
// loop goes on, while an unreadable archive or unwritable file throws and leaves earlier swaps as
// they are.
void log(const QString& message)
{
    logTagged(QStringLiteral("BinaryUpdate"), message);
}

struct ZipClose {
    // Discarding closes the archive without writing anything back, and it also frees the zip
    // source the archive took over.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool isLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) < 0)
        return false;
    // Unix archivers keep the file mode in the upper 16 bits: a symlink with mode 0120777 is
    // stored as 0xA1FF there. Attributes from another system are not read as a mode.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// Inflates at most `cap + 1` bytes, so a member that lies about its size
// cannot make us hold more than the cap.
QByteArray readCapped(zip_t* archive, zip_uint64_t index, qint64 cap, bool* over)
{
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
    if (!file)
        throw std::runtime_error(std::string("archive member could not be opened: ") + zip_strerror(archive));
    QByteArray out;
    char chunk[65536];
    *over = false;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            throw std::runtime_error(std::string("archive member could not be read: ") + zip_file_strerror(file.get()));
        if (got == 0)
            break;
        // Tested before appending, so `out` never grows past the cap. With a cap of 100, exactly
        // 100 bytes pass and the 101st sets `over`.
        if (out.size() + got > cap) {
            *over = true;
            out.truncate(0);
            return out;
        }
        out.append(chunk, qsizetype(got));
    }
    return out;
}

QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("could not read " + path.toStdString());
    // The file is fed through the hash as a stream, so a large binary is not loaded whole.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw std::runtime_error("could not read " + path.toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

void writeFresh(const QString& path, const QByteArray& bytes)
{
    // A link planted at the ".new" name must not redirect the write.
    QFile::remove(path);
    QFile file(path);
    // NewOnly makes the open fail if the name exists again after the removal. A short write or
    // failed flush throws here, before the target has been touched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("could not write " + path.toStdString() + ": " + file.errorString().toStdString());
    file.close();
    // The mode stored in the zip is not carried over, so the execute bits are added here for a
    // tool that must be run.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// One rename that replaces what is there, so the target is never missing.
bool replaceFile(const QString& from, const QString& to)
{
    std::error_code error;
    // The error_code overload reports failure instead of throwing. On POSIX systems a rename
    // across file systems fails, so a kept folder has to share the tool folder's file system.
    std::filesystem::rename(from.toStdString(), to.toStdString(), error);
    return !error;
}

}  // namespace

const QSet<QString>& ToolArchive::protectedNames()
{
    static const QSet<QString> names{
        QStringLiteral("pelorin.exe"),
        QStringLiteral("pel.exe"),
        QStringLiteral("pelorin"),
        QStringLiteral("corvallo"),
        QStringLiteral("qt6core.dll"),
        QStringLiteral("libqt6core.so.6"),
        QStringLiteral("winsparkle.dll"),
        QStringLiteral("msvcp140.dll"),
        QStringLiteral("vcruntime140.dll"),
        QStringLiteral("vcruntime140_1.dll"),
        QStringLiteral("pel-binaries-installed.json"),
    };
    return names;
}

bool ToolArchive::isAllowedMemberName(const QString& name)
{
    // The set holds lower-case names, so the lookup must lower its argument: "Qt6Core.DLL" is
    // refused as "qt6core.dll". Folder parts are not stripped here; pass a bare name.
    return !name.isEmpty() && !protectedNames().contains(name.toLower());
}

QString ToolArchive::memberName(const QString& entryPath)
{
    QString path = entryPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Both separators count, so "bin\x64\tool.exe" gives "tool.exe". Skipping empty parts means a
    // folder entry "lib/" gives "lib", while "a/.." gives nothing.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.last() == QLatin1String(".") || parts.last() == QLatin1String(".."))
        return {};
    return parts.last();
}

ToolExtractResult ToolArchive::extract(const QByteArray& zipBytes, const ToolExtractRequest& request)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from zipBytes, which must
    // stay unchanged until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!raw) {
        const std::string why = zip_error_strerror(&error);
        // The archive owns the source only after a successful open, so a failed open has to free
        // it here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error("not a readable zip archive: " + why);
    }
    std::unique_ptr<zip_t, ZipClose> archive(raw);
    const QString folder = QDir::cleanPath(QFileInfo(request.folder).absoluteFilePath());
    ToolExtractResult result;
    QString keptFolder;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        const QString name = memberName(rawName ? QString::fromUtf8(rawName) : QString());
        if (name.isEmpty() || !request.members.contains(name))
            continue;
        if (protectedNames().contains(name.toLower())) {
            log(QStringLiteral("%1: refusing to write protected file %2").arg(request.key, name));
            continue;
        }
        if (isLinkEntry(archive.get(), index)) {
            log(QStringLiteral("%1: %2 is a link in the archive — skipping").arg(request.key, name));
            continue;
        }
        bool over = false;
        const QByteArray bytes = readCapped(archive.get(), index, request.limits.perFile, &over);
        if (over) {
            // The claimed size serves the log line alone. Since it may be understated, the larger
            // of it and cap + 1 is shown.
            zip_stat_t st;
            zip_stat_init(&st);
            zip_stat_index(archive.get(), index, 0, &st);
            log(QStringLiteral("%1: %2 is %3 bytes, over the per-file cap — skipping")
                    .arg(request.key, name)
                    .arg(std::max<qint64>(qint64(st.size), request.limits.perFile + 1)));
            continue;
        }
        total += bytes.size();
        // With the default limits, two members of 734003200 bytes make 1468006400, and a third of
        // 104857600 lands exactly on 1572864000 and is written. One byte more stops the loop;
        // files already swapped stay and are listed in `written`.
        if (total > request.limits.total) {
            log(QStringLiteral("%1: total extraction passed %2 bytes — abandoning the rest of the archive")
                    .arg(request.key)
                    .arg(request.limits.total));
            break;
        }
        const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);
        if (!target.startsWith(folder + QLatin1Char('/')))
            continue;
        const QString fresh = target + QStringLiteral(".new");
        // The new file is complete on disk before the old one moves, so a full disk throws with
        // the old tool still in place.
        writeFresh(fresh, bytes);
        QString kept;
        if ((!request.keptFolder.isEmpty() || request.prepareKeptFolder) && QFileInfo(target).exists()) {
            // Asked for at the first replacement and then reused, so the files replaced in one run
            // share a folder.
            if (keptFolder.isEmpty())
                keptFolder = request.prepareKeptFolder ? request.prepareKeptFolder() : request.keptFolder;
            const QString place = keptFolder + QLatin1Char('/') + name;
            QDir().mkpath(keptFolder);
            // From this rename until the next one the target name is empty, which is why a failed
            // swap below moves the kept file back.
            if (replaceFile(target, place)) {
                kept = place;
            } else {
                log(QStringLiteral("%1: could not keep the previous %2: rename failed").arg(request.key, name));
                result.failed = true;
            }
        }
        if (!replaceFile(fresh, target)) {
            if (!kept.isEmpty() && !replaceFile(kept, target))
                log(QStringLiteral("%1: could not put %2 back after a failed swap: rename failed")
                        .arg(request.key, name));
            result.failed = true;
            continue;
        }
        if (!kept.isEmpty()) {
            // By now the new file is in place, so a failed hash does not undo the swap: the name
            // still goes into `written`, but has no digest.
            try {
                result.keptHashes.insert(name, sha256Of(kept));
            } catch (...) {
                result.failed = true;
            }
        }
        result.written.append(name);
    }
    result.keptFolder = keptFolder;
    return result;
}

}  // namespace pel
