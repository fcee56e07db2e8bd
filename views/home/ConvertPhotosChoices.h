// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The choices of the Convert photos dialog and what they make: one
// conversion spec, or the sentence that says why the choices cannot start.

#include "core/types/PhotoConvertSpec.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel::home {

struct ConvertNote {
    QString text;
    bool jpegOnly = false;
};

class ConvertPhotosChoices {
public:
    enum class SizeChoice { keep, longEdge, exact };
    enum class SizeUnit { kb, mb };
    enum class Where { inPlace, beside, folder };

    ConvertPhotosChoices();

    const QList<PhotoConvertSpec>& presets() const { return m_presets; }
    const PhotoConvertSpec& selected() const { return m_presets[m_selected]; }
    bool isCustom() const { return selected().id == QLatin1String("custom"); }
    PhotoFormat effectiveFormat() const { return isCustom() ? customFormat : selected().format; }
    bool canReplaceOriginals() const;

    void selectPreset(const QString& id);
    void setCustomFormat(PhotoFormat format);
    void chooseFolder(const QString& folder);

    static std::optional<qint64> parsePixels(const QString& field);
    std::optional<qint64> parseFileSizeLimit() const;
    std::optional<PhotoConvertSpec> currentSpec() const;
    std::optional<QString> blockingMessage() const;
    // The blocking message, else the running conversion's.
    std::optional<QString> message(bool conversionRunning) const;

    // The Custom controls.
    PhotoFormat customFormat = PhotoFormat::jpeg;
    SizeChoice sizeChoice = SizeChoice::longEdge;
    QString longEdgeField = QStringLiteral("1920");
    QString widthField = QStringLiteral("1024");
    QString heightField = QStringLiteral("1024");
    bool crop = false;
    double quality = 82;
    PhotoMetadata details = PhotoMetadata::dateAndCamera;
    bool limitOn = false;
    QString limitField = QStringLiteral("1");
    SizeUnit limitUnit = SizeUnit::mb;
    Where where = Where::beside;
    std::optional<QString> folder;

private:
    QList<PhotoConvertSpec> m_presets;
    int m_selected = 0;
};

// "Convert 3 photos" / "Convert <file name>".
QString convertDialogTitle(const QStringList& paths);
QString convertButtonText(int count);
// "3 photos → <summary>".
QString convertSummaryLine(int count, const PhotoConvertSpec& spec);

}  // namespace pel::home
