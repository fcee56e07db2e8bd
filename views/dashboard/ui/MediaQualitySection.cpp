// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ColorF.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "views/dashboard/DashboardRules.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/StatsDashboardView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel::dashboard {

namespace {

QWidget* chipRow(StatsDashboardView& view, const db::CountBreakdown& map, const QString& titlePrefix,
                 const QString& field, QWidget* parent)
{
    auto* box = new BreakdownChipRow(parent);
    QPointer<StatsDashboardView> guarded(&view);
    for (const auto& [key, count] : map.entries()) {
        const QString value = key;
        box->addChip(new BreakdownChip(key, count, [guarded, titlePrefix, field, value] {
            if (guarded)
                guarded->showFilesWithValue(titlePrefix + value, field, value);
        }));
    }
    return box;
}

QLabel* qualityHeading(const QString& text, const AppPalette& pal, double points, QWidget* parent)
{
    return dashboardText(text, toQColor(pal.primaryTextColor()), points, 600, parent);
}

QWidget* storageRows(const db::CountBreakdown& storage, qint64 total, const AppPalette& pal, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const QColor muted = toQColor(pal.mutedTextColor());
    for (const StorageShareRow& r : storageShareRows(storage, total)) {
        auto* row = new QHBoxLayout;
        QLabel* res = dashboardText(r.resolution, toQColor(pal.primaryTextColor()), 10, 400, box);
        res->setFixedWidth(80);
        row->addWidget(res);
        auto* bar = new QProgressBar(box);
        bar->setRange(0, 1000);
        bar->setValue(int(r.percent * 10));
        bar->setTextVisible(false);
        bar->setFixedHeight(5);
        row->addWidget(bar, 1);
        row->addSpacing(12);
        QLabel* size = dashboardText(formatStorageSize(r.bytes), muted, 9, 400, box);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        size->setFixedWidth(80);
        row->addWidget(size);
        row->addSpacing(8);
        QLabel* pct = dashboardText(QString::number(qRound(r.percent)) + QLatin1Char('%'), muted, 9, 400, box);
        pct->setObjectName(QStringLiteral("storage-share"));
        pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pct->setFixedWidth(40);
        row->addWidget(pct);
        col->addLayout(row);
    }
    return box;
}

QWidget* candidateRow(StatsDashboardView& view, const QString& name, const QString& path,
                      const std::optional<qint64>& size, const AppPalette& pal, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("transcode-candidate"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(dashboardText(name, toQColor(pal.primaryTextColor()), 10, 400, box));
    texts->addWidget(dashboardText(formatStorageSize(size), toQColor(pal.mutedTextColor()), 8.5, 400, box));
    row->addLayout(texts, 1);
    auto* ignore = new KitButton(QStringLiteral("Ignore"), KitButton::Kind::Standard, box);
    ignore->setObjectName(QStringLiteral("transcode-ignore"));
    QPointer<StatsDashboardView> guarded(&view);
    onClicked(ignore, [guarded, path, name] {
        if (guarded)
            guarded->ignoreOversized(path, name);
    });
    row->addWidget(ignore);
    return box;
}

}  // namespace

QWidget* mediaQualitySection(StatsDashboardView& view, const DashboardFigures& f)
{
    const AppPalette& pal = KitTheme::of(&view);
    const QString id = QStringLiteral("media_quality");
    SectionHeading heading;
    heading.icon = QStringLiteral("success");
    heading.title = QStringLiteral("Media quality");
    heading.subtitle = QStringLiteral("Resolution, codec, and encoding analysis");
    const SectionColumn section = collapsibleSection(view, id, std::move(heading));
    QWidget* box = section.box;
    QVBoxLayout* col = section.column;
    if (section.collapsed)
        return box;
    QPointer<StatsDashboardView> guarded(&view);
    col->addSpacing(14);
    if (QWidget* panel = view.fileDataPanel()) {
        col->addWidget(panel);
        panel->show();
        col->addSpacing(16);
    }
    col->addWidget(
        chipRow(view, f.resolutionBreakdown, QStringLiteral("Resolution: "), QStringLiteral("resolution"), box));
    col->addSpacing(16);
    if (f.qualityRated > 0) {
        if (QWidget* quality = qualityAnalysisBlock(view, f)) {
            quality->setParent(box);
            col->addWidget(quality);
            col->addSpacing(16);
        }
    }
    const QColor muted = toQColor(pal.mutedTextColor());
    if (!f.storageByResolution.isEmpty()) {
        col->addWidget(qualityHeading(QStringLiteral("Storage by resolution"), pal, 11, box));
        col->addSpacing(3);
        col->addWidget(dashboardText(QStringLiteral("Disk space per resolution tier"), muted, 9, 400, box));
        col->addSpacing(10);
        col->addWidget(storageRows(f.storageByResolution, f.totalBytes, pal, box));
        col->addSpacing(16);
    }
    col->addWidget(qualityHeading(QStringLiteral("Codecs"), pal, 11, box));
    col->addSpacing(8);
    col->addWidget(chipRow(view, f.codecBreakdown, QStringLiteral("Codec: "), QStringLiteral("videoCodec"), box));
    if (f.hdrCount > 0) {
        col->addSpacing(6);
        col->addWidget(dashboardText(QString::number(f.hdrCount) + QStringLiteral(" HDR files"),
                                     toQColor(pal.secondaryTextColor()), 9.5, 400, box));
    }
    col->addSpacing(16);
    if (!f.audioCodecBreakdown.isEmpty() || !f.audioChannelBreakdown.isEmpty() || !f.hdrFormatBreakdown.isEmpty()) {
        auto* toggle = new KitButton(buttonText(QStringLiteral("Audio & HDR details")), KitButton::Kind::Standard, box);
        toggle->setObjectName(QStringLiteral("media-audio-hdr"));
        toggle->setCheckable(true);
        col->addWidget(toggle, 0, Qt::AlignLeft);
        auto* details = new QWidget(box);
        details->setObjectName(QStringLiteral("media-audio-hdr-body"));
        auto* dcol = new QVBoxLayout(details);
        dcol->setContentsMargins(16, 16, 16, 16);
        dcol->setSpacing(0);
        const auto part = [&](const db::CountBreakdown& map, const QString& title, const QString& prefix,
                              const QString& field, bool gapAfter) {
            if (map.isEmpty())
                return;
            dcol->addWidget(qualityHeading(title, pal, 10, details));
            dcol->addSpacing(8);
            dcol->addWidget(chipRow(view, map, prefix, field, details));
            if (gapAfter)
                dcol->addSpacing(14);
        };
        part(f.audioCodecBreakdown, QStringLiteral("Audio codecs"), QStringLiteral("Audio: "),
             QStringLiteral("audioCodec"), true);
        part(f.audioChannelBreakdown, QStringLiteral("Channel layouts"), QStringLiteral("Audio: "),
             QStringLiteral("audioChannels"), true);
        part(f.hdrFormatBreakdown, QStringLiteral("HDR formats"), QStringLiteral("HDR: "), QStringLiteral("hdrFormat"),
             false);
        details->hide();
        QObject::connect(toggle, &QPushButton::toggled, details, &QWidget::setVisible);
        col->addWidget(details);
    }
    const QList<db::LibraryEpisode> bigEpisodes = oversizedEpisodes(view);
    const QList<db::LibraryMovie> bigMovies = oversizedMovies(view);
    if (!bigEpisodes.isEmpty() || !bigMovies.isEmpty()) {
        col->addSpacing(16);
        col->addWidget(qualityHeading(QStringLiteral("Transcode candidates"), pal, 11, box));
        col->addSpacing(3);
        col->addWidget(dashboardText(QString::number(bigEpisodes.size() + bigMovies.size()) +
                                         QStringLiteral(" files over 10 GB — could save space with AV1/HEVC"),
                                     muted, 9, 400, box));
        col->addSpacing(8);
        for (const db::LibraryEpisode& e : bigEpisodes.mid(0, 10))
            col->addWidget(candidateRow(view, e.fileName, e.filePath, e.fileSize, pal, box));
        for (const db::LibraryMovie& m : bigMovies.mid(0, 10))
            col->addWidget(candidateRow(view, m.fileName, m.filePath, m.fileSize, pal, box));
    }
    return box;
}

}  // namespace pel::dashboard
