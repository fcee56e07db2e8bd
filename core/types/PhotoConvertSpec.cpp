// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/PhotoConvertSpec.h"

#include <QHashFunctions>
#include <QStringList>

#include <cmath>

namespace pel {
namespace photo_spec_detail {

QString numberOrUnknown(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("?");
}

QString sizeLimitText(qint64 bytes)
{
    if (bytes < 1048576)
        return QString::number(std::llround(double(bytes) / 1024.0)) + QLatin1String(" KB");
    const double mib = double(bytes) / 1048576.0;
    const double rounded = std::round(mib * 10.0) / 10.0;
    if (rounded == std::floor(rounded))
        return QString::number(qint64(rounded)) + QLatin1String(" MB");
    return QString::number(rounded, 'f', 1) + QLatin1String(" MB");
}

}  // namespace photo_spec_detail
using namespace photo_spec_detail;

#define PEL_WITH(Name, field, Type)                             \
    PhotoConvertSpec PhotoConvertSpec::with##Name(Type v) const \
    {                                                           \
        PhotoConvertSpec c = *this;                             \
        c.field = std::move(v);                                 \
        return c;                                               \
    }
PEL_WITH(Format, format, PhotoFormat)
PEL_WITH(SizeRule, sizeRule, PhotoSizeRule)
PEL_WITH(LongEdge, longEdge, std::optional<qint64>)
PEL_WITH(Width, width, std::optional<qint64>)
PEL_WITH(Height, height, std::optional<qint64>)
PEL_WITH(CropToFill, cropToFill, bool)
PEL_WITH(Quality, quality, qint64)
PEL_WITH(Metadata, metadata, PhotoMetadata)
PEL_WITH(ReplaceOriginal, replaceOriginal, bool)
PEL_WITH(OutputFolder, outputFolder, std::optional<QString>)
PEL_WITH(MaxBytes, maxBytes, std::optional<qint64>)
#undef PEL_WITH

QString PhotoConvertSpec::summary() const
{
    if (format == PhotoFormat::ico)
        return QStringLiteral("ICO with icons from 16 to 256 px, cropped square");
    if (format == PhotoFormat::pngIconSet)
        return QStringLiteral("PNG icons from 16 to 512 px in a folder, cropped square");

    QStringList parts{enumLabel(format)};
    switch (sizeRule) {
        case PhotoSizeRule::original: parts << QStringLiteral("same size"); break;
        case PhotoSizeRule::longEdge: parts << numberOrUnknown(longEdge) + QLatin1String(" px long edge"); break;
        case PhotoSizeRule::exact: {
            const QString wh = numberOrUnknown(width) + QString::fromUtf8(" × ") + numberOrUnknown(height);
            parts << (cropToFill ? wh + QLatin1String(" px, cropped to fill")
                                 : QLatin1String("fitted inside ") + wh + QLatin1String(" px"));
            break;
        }
    }
    if (format == PhotoFormat::jpeg || format == PhotoFormat::webp || format == PhotoFormat::avif)
        parts << QLatin1String("quality ") + QString::number(quality);
    if (maxBytes)
        parts << QLatin1String("at most ") + sizeLimitText(*maxBytes);
    if (format == PhotoFormat::avif) {
        parts << QStringLiteral("no details (AVIF cannot hold them)");
    } else {
        switch (metadata) {
            case PhotoMetadata::keepAll: parts << QStringLiteral("all details kept"); break;
            case PhotoMetadata::dateAndCamera: parts << QStringLiteral("location removed"); break;
            case PhotoMetadata::none: parts << QStringLiteral("no details"); break;
        }
    }
    if (replaceOriginal)
        parts << QStringLiteral("replaces the original");
    return parts.join(QLatin1String(", "));
}

QString PhotoConvertSpec::toString() const
{
    return QLatin1String("PhotoConvertSpec(") + id + QLatin1String(": ") + summary() + QLatin1Char(')');
}

size_t qHash(const PhotoConvertSpec& v, size_t seed)
{
    const auto o = [](const std::optional<qint64>& x) { return x ? *x : std::numeric_limits<qint64>::min(); };
    seed = qHashMulti(seed, v.id, v.title, v.description, int(v.format), int(v.sizeRule), o(v.longEdge), o(v.width),
                      o(v.height), v.cropToFill, v.quality);
    return qHashMulti(seed, int(v.metadata), v.replaceOriginal, v.outputFolder.value_or(QString()),
                      v.outputFolder.has_value(), v.nameSuffix, o(v.maxBytes));
}

}  // namespace pel
