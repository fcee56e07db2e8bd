// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ConvertPhotosChoices.h"

#include <cmath>

namespace pel::home {

// Holds the dialog's state as an index into the preset list plus public fields for the Custom
// controls and the destination. Picking a preset, format or folder adjusts the destination along
// with it. currentSpec then parses the text fields afresh and gives a spec or nothing, while
// blockingMessage runs the same parsers to find the sentence to show. A folder destination with no
// folder chosen is caught by blockingMessage alone, so ask it before using the spec. The free
// functions at the end word the dialog's title, button and summary.
ConvertPhotosChoices::ConvertPhotosChoices() : m_presets(photoConvertPresets())
{
    for (int i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].id == QLatin1String("web"))
            m_selected = i;
}

bool ConvertPhotosChoices::canReplaceOriginals() const
{
    // Goes by the effective format, so customFormat counts only while Custom is selected.
    const PhotoFormat f = effectiveFormat();
    return f == PhotoFormat::jpeg || f == PhotoFormat::png || f == PhotoFormat::webp || f == PhotoFormat::avif;
}

void ConvertPhotosChoices::selectPreset(const QString& id)
{
    // Stays -1 for an unknown id, which then leaves every choice as it was.
    int next = -1;
    for (int i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].id == id)
            next = i;
    if (next < 0)
        return;
    // Taken before m_selected moves, because selected() follows that index.
    const PhotoConvertSpec previous = selected();
    // Entering Custom from another preset copies that preset into the controls as a starting
    // point. Picking Custom again skips this, so what the user typed stays.
    if (id == QLatin1String("custom") && previous.id != QLatin1String("custom")) {
        customFormat = previous.format;
        sizeChoice = previous.sizeRule == PhotoSizeRule::original   ? SizeChoice::keep
                     : previous.sizeRule == PhotoSizeRule::longEdge ? SizeChoice::longEdge
                                                                    : SizeChoice::exact;
        if (previous.longEdge)
            longEdgeField = QString::number(*previous.longEdge);
        quality = double(previous.quality);
        details = previous.metadata;
        crop = previous.cropToFill;
        limitOn = previous.maxBytes.has_value();
        if (previous.maxBytes) {
            // Whole megabytes are shown as MB, the rest as KB: 2097152 bytes becomes "2" MB,
            // 1572864 becomes "1536" KB.
            if (*previous.maxBytes % 1048576 == 0) {
                limitUnit = SizeUnit::mb;
                limitField = QString::number(*previous.maxBytes / 1048576);
            } else {
                limitUnit = SizeUnit::kb;
                limitField = QString::number(*previous.maxBytes / 1024);
            }
        }
    }
    m_selected = next;
    // Needs the new m_selected, since both tests look at the preset just chosen.
    if (selected().replaceOriginal)
        where = Where::inPlace;
    else if (where == Where::inPlace && !canReplaceOriginals())
        where = Where::beside;
}

void ConvertPhotosChoices::setCustomFormat(PhotoFormat format)
{
    customFormat = format;
    // Going back to a photo format later does not restore the in-place destination.
    if (isIconFormat(format) && where == Where::inPlace)
        where = Where::beside;
}

void ConvertPhotosChoices::chooseFolder(const QString& chosen)
{
    folder = chosen;
    where = Where::folder;
}

std::optional<qint64> ConvertPhotosChoices::parsePixels(const QString& field)
{
    bool ok = false;
    const qint64 v = field.trimmed().toLongLong(&ok, 10);
    // Both bounds are allowed. Empty text, "12.5" and "1920px" already fail the conversion.
    if (!ok || v < 8 || v > 20000)
        return std::nullopt;
    return v;
}

std::optional<qint64> ConvertPhotosChoices::parseFileSizeLimit() const
{
    QString text = limitField.trimmed();
    // Accepts a decimal comma: "1,5" in MB gives 1.5 × 1048576 = 1572864 bytes.
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    const double bytes = std::round(v * (limitUnit == SizeUnit::kb ? 1024.0 : 1048576.0));
    // Checked in bytes, so the range is the same for both units: 9.9 KB rounds to 10138 and fails,
    // 1024 MB just passes. It also keeps huge numbers away from the integer cast below.
    if (bytes < 10240 || bytes > 1073741824.0)
        return std::nullopt;
    return qint64(bytes);
}

std::optional<PhotoConvertSpec> ConvertPhotosChoices::currentSpec() const
{
    PhotoConvertSpec spec = selected();
    if (isCustom()) {
        const std::optional<qint64> edge = parsePixels(longEdgeField);
        const std::optional<qint64> w = parsePixels(widthField);
        const std::optional<qint64> h = parsePixels(heightField);
        const bool icon = isIconFormat(customFormat);
        // Icon formats take no size limit, so whatever stands in the limit field cannot block
        // them.
        const std::optional<qint64> limit = limitOn && !icon ? parseFileSizeLimit() : std::nullopt;
        // An unreadable number falls back to the preset's own here. The checks after this reject
        // it only if the chosen size rule uses that field.
        spec = spec.withFormat(customFormat)
                   .withSizeRule(sizeChoice == SizeChoice::keep       ? PhotoSizeRule::original
                                 : sizeChoice == SizeChoice::longEdge ? PhotoSizeRule::longEdge
                                                                      : PhotoSizeRule::exact)
                   .withLongEdge(edge ? edge : spec.longEdge)
                   .withWidth(w ? w : spec.width)
                   .withHeight(h ? h : spec.height)
                   .withCropToFill(crop)
                   .withQuality(qint64(std::lround(quality)))
                   .withMetadata(details)
                   .withMaxBytes(limit);
        if (sizeChoice == SizeChoice::longEdge && !edge)
            return std::nullopt;
        if (limitOn && !icon && !limit)
            return std::nullopt;
        if (sizeChoice == SizeChoice::exact && (!w || !h))
            return std::nullopt;
    }
    // The destination overrides the preset's own flag, for fixed presets as well as Custom.
    spec = spec.withReplaceOriginal(where == Where::inPlace);
    if (where == Where::folder)
        spec = spec.withOutputFolder(folder);
    return spec;
}

std::optional<QString> ConvertPhotosChoices::blockingMessage() const
{
    if (where == Where::folder && !folder)
        return QStringLiteral("Choose the folder the copies go into.");
    if (isCustom() && sizeChoice == SizeChoice::longEdge && !parsePixels(longEdgeField))
        return QStringLiteral("Type a long edge between 8 and 20000 pixels.");
    if (isCustom() && sizeChoice == SizeChoice::exact && (!parsePixels(widthField) || !parsePixels(heightField)))
        return QStringLiteral("Type a width and height between 8 and 20000 pixels.");
    if (isCustom() && limitOn && !isIconFormat(customFormat) && !parseFileSizeLimit())
        return QStringLiteral("Type a file size between 10 KB and 1 GB.");
    return std::nullopt;
}

std::optional<QString> ConvertPhotosChoices::message(bool running) const
{
    if (std::optional<QString> blocking = blockingMessage())
        return blocking;
    if (running)
        return QStringLiteral(
            "Another photo conversion is running. Wait for it to finish (Processing, top right) "
            "before starting this one.");
    return std::nullopt;
}

QString convertDialogTitle(const QStringList& paths)
{
    if (paths.size() == 1)
        return QStringLiteral("Convert ") + paths.first().section(u'/', -1);
    return QStringLiteral("Convert %1 photos").arg(paths.size());
}

QString convertButtonText(int count)
{
    return count == 1 ? QStringLiteral("Convert") : QStringLiteral("Convert %1 photos").arg(count);
}

QString convertSummaryLine(int count, const PhotoConvertSpec& spec)
{
    // The summary goes in last, so a percent sign and digit inside it are not taken for a place
    // marker.
    return QStringLiteral("%1 %2 → %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
        .arg(spec.summary());
}

}  // namespace pel::home
