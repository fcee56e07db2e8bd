// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/FileNaming.h"

#include <QFileInfo>
#include <QSet>

#include "core/text/TextSanitizer.h"
#include "core/text/TitleText.h"

namespace pel {
namespace file_naming_detail {

// Decides what kind of file a path is and builds or reworks its file name. namingKindForFile rules
// out videos first and sorts the rest, and fileNamingOptionsFor collects the settings for such a
// kind. applyFileNamingRules then runs a name through the appended text and the profiles in turn,
// while formatCaptureDate makes a name from a date instead. Extensions are compared in lower case
// with their leading dot.
QString lowerExtensionOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a dot in first place (0): ".hidden" has no extension, while
    // "Trip.2024.JPG" gives ".jpg".
    if (dot <= 0)
        return QString();
    return name.mid(dot).toLower();
}

const QSet<QString>& pictureExtensions()
{
    static const QSet<QString> s{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                 QStringLiteral(".heic"), QStringLiteral(".heif"), QStringLiteral(".tiff"),
                                 QStringLiteral(".tif"),  QStringLiteral(".webp"), QStringLiteral(".gif"),
                                 QStringLiteral(".bmp")};
    return s;
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace file_naming_detail

// The indexable check comes first and wins, so the blocked list only limits the fallback by
// extension.
bool isVideoForNaming(const QString& path, const FileKindLookup& kinds)
{
    if (path.isEmpty())
        return false;
    if (kinds.isIndexableVideoPath(path))
        return true;
    const QString ext = file_naming_detail::lowerExtensionOf(path);
    if (kinds.isBlockedExtension(ext))
        return false;
    return kinds.mediaKindForExtension(ext) == QLatin1String("video");
}

// No value means the file is a video, not that its kind is unknown. The fixed picture list counts
// beside the lookup, so ".heic" is a photo even if the lookup doesn't call it an image. What fits
// nothing ends as other.
std::optional<FileParameterKind> namingKindForFile(const QString& path, const FileKindLookup& kinds)
{
    if (isVideoForNaming(path, kinds))
        return std::nullopt;
    const QString ext = file_naming_detail::lowerExtensionOf(path);
    const QString kind = kinds.mediaKindForExtension(ext);
    if (file_naming_detail::pictureExtensions().contains(ext) || kind == QLatin1String("image"))
        return FileParameterKind::photo;
    if (kind == QLatin1String("audio"))
        return FileParameterKind::audio;
    return FileParameterKind::other;
}

// Keeps ASCII letters and digits only, at most ten, and always returns a dot plus at least one
// character: "JPG" gives ".jpg", ".tar.gz" gives ".targz" and an empty text gives ".dat".
QString normalizeNamingExtension(const QString& extension)
{
    QString e = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    e = e.toLower();
    QString kept;
    for (QChar c : e) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            kept.append(c);
    }
    kept = kept.left(10);
    if (kept.isEmpty())
        kept = QStringLiteral("dat");
    return QLatin1Char('.') + kept;
}

// Each run of other characters becomes one hyphen, so "4032 x 3024" gives "4032-x-3024". A text
// without any ASCII letter or digit gives no slug, which lets callers leave out the separator too.
std::optional<QString> nameSlug(const QString& text)
{
    const QString lower = sanitizeDisplayText(text, 200, false).toLower();
    QString slug;
    bool dash = false;
    for (QChar c : lower) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            slug.append(c);
            dash = false;
        } else if (!dash) {
            slug.append(QLatin1Char('-'));
            dash = true;
        }
    }
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    // The cut can fall right behind a hyphen, so the end is trimmed a second time.
    if (slug.size() > 40) {
        slug = slug.left(40);
        while (slug.endsWith(QLatin1Char('-')))
            slug.chop(1);
    }
    if (slug.isEmpty())
        return std::nullopt;
    return slug;
}

// 5 March 2024, 14:07:09 as a jpg gives "2024-03-05_14-07-09.jpg" in iso, dots in place of the
// hyphens in dotted, and "2024-03-05.jpg" in dateOnly. Other formats use no separator:
// "20240305_140709.jpg".
QString formatCaptureDate(const CaptureDate& date, const QString& extension, CaptureDateFormat format,
                          const std::optional<QString>& dimensions)
{
    using namespace file_naming_detail;
    QString sep;
    if (format == CaptureDateFormat::iso || format == CaptureDateFormat::dateOnly)
        sep = QStringLiteral("-");
    else if (format == CaptureDateFormat::dotted)
        sep = QStringLiteral(".");
    const QDate d = date.dateTime.date();
    const QTime t = date.dateTime.time();
    QString name =
        QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + sep + two(d.month()) + sep + two(d.day());
    // A date without a known time gets no time part, so the name doesn't claim midnight.
    if (date.hasTime && format != CaptureDateFormat::dateOnly)
        name += QLatin1Char('_') + two(t.hour()) + sep + two(t.minute()) + sep + two(t.second());
    const QString ext = normalizeNamingExtension(extension);
    const auto slug = dimensions ? nameSlug(*dimensions) : std::nullopt;
    name = slug ? name + QLatin1Char('_') + *slug + ext : name + ext;
    return sanitizeFileName(name);
}

std::optional<QDateTime> readFileModifiedTime(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified;
}

FileNamingOptions fileNamingOptionsFor(const NamingSettingsReader& settings, FileParameterKind kind,
                                       const QList<RenameProfile>& storedProfiles)
{
    FileNamingOptions options;
    options.appendDimensions = settings.photoAppendDimensions();
    options.captureDateFormat = settings.captureDateFormat();
    options.appendText = settings.namingAppendText();
    // The outer loop runs over the ids in the settings, so profiles apply in that order and not in
    // stored order. An id without a stored profile is skipped.
    for (qint64 id : settings.namingRulesFor(kind))
        for (const RenameProfile& p : storedProfiles)
            if (p.id == id) {
                options.profiles.append(p);
                break;
            }
    return options;
}

// The appended text goes in before the profiles, so they see it as part of the name: "IMG_1.jpg"
// with "Rome" enters the loop as "IMG_1 Rome.jpg". Each profile works on the result of the one
// before.
QString applyFileNamingRules(const QString& fileName, const FileNamingOptions& options)
{
    QString current = fileName;
    const QString append = options.appendText.trimmed();
    if (!append.isEmpty()) {
        const auto [stem, ext] = splitFileExtension(current);
        current = sanitizeFileName(stem + QLatin1Char(' ') + append + ext);
    }
    for (const RenameProfile& profile : options.profiles) {
        const QString result = applyRenameProfile(profile, current, 1).trimmed();
        if (result.isEmpty())
            continue;
        const auto [currentStem, currentExt] = splitFileExtension(current);
        QString stem;
        // Cutting off the known extension exposes a result that is nothing else: for "a.jpg", a
        // result of ".jpg" leaves an empty stem.
        if (!currentExt.isEmpty() && result.toLower().endsWith(currentExt.toLower()))
            stem = result.left(result.size() - currentExt.size());
        else
            stem = splitFileExtension(result).first;
        stem = stem.trimmed();
        // A result without a stem is dropped and the previous name goes on to the next profile.
        // The stem serves only for this test; the whole result is taken over, including an
        // extension the profile changed.
        if (!stem.isEmpty())
            current = result;
    }
    return current;
}

}  // namespace pel
