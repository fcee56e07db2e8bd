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

#include <optional>
#include <tuple>

namespace pel::dashboard {

namespace {

// Draws the media quality part of the dashboard as one long-lived widget that is filled again and
// again. The constructor has build() lay out the fixed widgets once and showFigures() fill them;
// later figures come in through takeFigures() and go down the same showFigures() path. Storage and
// candidate rows sit in pools that grow on demand and are hidden when spare. The quality block is
// the exception: it is built afresh when its figures change, then either poured into the shown
// block or put in its place. A collapsed section builds nothing, so takeFigures() refuses figures
// once the collapsed state has changed.
QLabel* qualityHeading(const QString& text, const AppPalette& pal, double points, QWidget* parent)
{
    return dashboardText(text, toQColor(pal.primaryTextColor()), points, 600, parent);
}

// A part of the section that comes and goes with its figures, the gaps
// around it included.
QWidget* sectionPart(QWidget* parent, const QString& name = QString())
{
    // The layout installed here has no margins or spacing of its own, so the part is exactly as
    // tall as what is put in it. Gaps belong in this layout rather than the outer column, since a
    // spacer in the outer column would stay when the part is hidden.
    auto* part = new QWidget(parent);
    if (!name.isEmpty())
        part->setObjectName(name);
    auto* col = new QVBoxLayout(part);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return part;
}

QVBoxLayout* partColumn(QWidget* part)
{
    // The cast is unchecked: pass only widgets from sectionPart(), which installs a QVBoxLayout.
    return static_cast<QVBoxLayout*>(part->layout());
}

void setShown(QWidget* w, bool shown)
{
    // A child that was never shown or hidden by a call can still appear together with its parent,
    // whatever isHidden() says at the moment. The attribute test lets the first call through to
    // setVisible() even when the state seems right already, so a part hidden from the start stays
    // hidden when the section is shown.
    if (w->isHidden() == shown || !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
        w->setVisible(shown);
}

void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// The quality block's figures: it is drawn again only when one of them changed.
bool sameQualityFigures(const DashboardFigures& a, const DashboardFigures& b)
{
    // These six figures decide whether the quality block is rebuilt. If the block comes to draw
    // another one, it has to be compared here as well, or a change in that figure alone would
    // leave the old drawing on screen.
    return a.qualityGood == b.qualityGood && a.qualityOverCompressed == b.qualityOverCompressed &&
           a.qualityLargerThanNeeded == b.qualityLargerThanNeeded && a.qualityUnknown == b.qualityUnknown &&
           a.qualityRated == b.qualityRated && a.avgQualityByResolution == b.avgQualityByResolution;
}

// One file of the transcode candidates, as shown.
struct Candidate {
    QString name, path;
    std::optional<qint64> size;
    bool operator==(const Candidate&) const = default;
};

// Resolutions, storage, codecs, audio and HDR, the quality verdicts and the
// files worth converting. Its widgets are made once and take each new set of
// figures: texts and values are set, a part without figures is hidden, and
// rows and chips beyond those needed are hidden and kept for later ones.
class MediaQualityView : public QWidget, public LiveSection {
public:
    // The palette is copied and its colours go into the labels as they are made, so a refresh
    // changes figures but never colours.
    MediaQualityView(StatsDashboardView& view, const DashboardFigures& f)
        : QWidget(view.sectionHost()), m_view(&view), m_pal(KitTheme::of(&view))
    {
        const QString id = QStringLiteral("media_quality");
        SectionHeading heading;
        heading.icon = QStringLiteral("success");
        heading.title = QStringLiteral("Media quality");
        heading.subtitle = QStringLiteral("Resolution, codec, and encoding analysis");
        const SectionColumn section = collapsibleSection(view, id, std::move(heading), this);
        setObjectName(QStringLiteral("section-") + id);
        m_collapsed = section.collapsed;
        // From here on a collapsed section keeps its widget pointers null. takeFigures() checks
        // m_collapsed before it calls showFigures() for that reason.
        if (m_collapsed)
            return;
        build(section.column);
        showFigures(f);
    }

    // Answers false, with nothing touched, when the view is gone or the section has been folded or
    // unfolded since construction, as the widgets were built for the other state. A section that
    // is still collapsed answers true without drawing anything.
    bool takeFigures(const DashboardFigures& f) override
    {
        if (!m_view || m_view->isSectionCollapsed(QStringLiteral("media_quality")) != m_collapsed)
            return false;
        if (!m_collapsed)
            showFigures(f);
        return true;
    }

private:
    // Runs once, before the first showFigures(), which relies on the widgets made here. The order
    // of the calls on `col` is the order on screen.
    void build(QVBoxLayout* col)
    {
        const QColor muted = toQColor(m_pal.mutedTextColor());
        col->addSpacing(14);
        if (QWidget* panel = m_view->fileDataPanel()) {
            // Adding the panel to the column makes it a child of this widget. A widget that
            // changes its parent becomes invisible, hence the explicit show().
            col->addWidget(panel);
            panel->show();
            col->addSpacing(16);
        }
        m_resolutions = new BreakdownChipRow(this);
        col->addWidget(m_resolutions);
        col->addSpacing(16);

        // Left empty here: showQuality() adds the block and its gap once there are rated files.
        m_quality = sectionPart(this);
        col->addWidget(m_quality);

        m_storage = sectionPart(this);
        QVBoxLayout* storage = partColumn(m_storage);
        storage->addWidget(qualityHeading(QStringLiteral("Storage by resolution"), m_pal, 11, m_storage));
        storage->addSpacing(3);
        storage->addWidget(dashboardText(QStringLiteral("Disk space per resolution tier"), muted, 9, 400, m_storage));
        storage->addSpacing(10);
        m_storageRows = new QWidget(m_storage);
        auto* rows = new QVBoxLayout(m_storageRows);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        storage->addWidget(m_storageRows);
        // The gap is inside the part, so it goes away with the storage rows when there is no
        // storage to show.
        storage->addSpacing(16);
        col->addWidget(m_storage);

        col->addWidget(qualityHeading(QStringLiteral("Codecs"), m_pal, 11, this));
        col->addSpacing(8);
        m_codecs = new BreakdownChipRow(this);
        col->addWidget(m_codecs);
        m_hdr = sectionPart(this);
        partColumn(m_hdr)->addSpacing(6);
        m_hdrText = dashboardText(QString(), toQColor(m_pal.secondaryTextColor()), 9.5, 400, m_hdr);
        partColumn(m_hdr)->addWidget(m_hdrText);
        col->addWidget(m_hdr);
        col->addSpacing(16);

        m_audio = sectionPart(this);
        auto* toggle =
            new KitButton(buttonText(QStringLiteral("Audio & HDR details")), KitButton::Kind::Standard, m_audio);
        toggle->setObjectName(QStringLiteral("media-audio-hdr"));
        toggle->setCheckable(true);
        partColumn(m_audio)->addWidget(toggle, 0, Qt::AlignLeft);
        auto* details = new QWidget(m_audio);
        details->setObjectName(QStringLiteral("media-audio-hdr-body"));
        auto* dcol = new QVBoxLayout(details);
        dcol->setContentsMargins(16, 16, 16, 16);
        dcol->setSpacing(0);
        // Makes one titled chip group in the details and hands back both the part, to be shown or
        // hidden, and its chip row, to be filled. The last group takes no gap after it, since the
        // body's own margin of 16 follows.
        const auto part = [&](const QString& title, bool gapAfter) {
            QWidget* p = sectionPart(details);
            partColumn(p)->addWidget(qualityHeading(title, m_pal, 10, p));
            partColumn(p)->addSpacing(8);
            auto* chips = new BreakdownChipRow(p);
            partColumn(p)->addWidget(chips);
            if (gapAfter)
                partColumn(p)->addSpacing(14);
            dcol->addWidget(p);
            return std::pair{p, chips};
        };
        std::tie(m_audioCodecs, m_audioCodecChips) = part(QStringLiteral("Audio codecs"), true);
        std::tie(m_channels, m_channelChips) = part(QStringLiteral("Channel layouts"), true);
        std::tie(m_hdrFormats, m_hdrFormatChips) = part(QStringLiteral("HDR formats"), false);
        // Hidden by an explicit call to match the unchecked toggle; otherwise the body would
        // appear with the section. Both widgets outlive refreshes, so details the user has opened
        // stay open when new figures arrive.
        details->hide();
        QObject::connect(toggle, &QPushButton::toggled, details, &QWidget::setVisible);
        partColumn(m_audio)->addWidget(details);
        col->addWidget(m_audio);

        m_candidates = sectionPart(this);
        QVBoxLayout* cand = partColumn(m_candidates);
        cand->addSpacing(16);
        cand->addWidget(qualityHeading(QStringLiteral("Transcode candidates"), m_pal, 11, m_candidates));
        cand->addSpacing(3);
        m_candidateCount = dashboardText(QString(), muted, 9, 400, m_candidates);
        cand->addWidget(m_candidateCount);
        cand->addSpacing(8);
        col->addWidget(m_candidates);
    }

    // What a chip of `field` opens: the files with its value.
    std::function<std::function<void()>(const QString&)> opens(const QString& titlePrefix, const QString& field) const
    {
        // Two steps: the outer function takes a chip's value and returns the click handler for
        // that chip. With the prefix "Codec: " and the value "hevc", the click asks for the title
        // "Codec: hevc" and the files whose videoCodec is "hevc". The handlers hold a guarded
        // pointer to the view and nothing of this section, so a click after the view is gone does
        // nothing.
        return [guarded = m_view, titlePrefix, field](const QString& value) -> std::function<void()> {
            return [guarded, titlePrefix, field, value] {
                if (guarded)
                    guarded->showFilesWithValue(titlePrefix + value, field, value);
            };
        };
    }

    // Fills the widgets from build() and can be repeated any number of times. Parts without
    // figures are hidden rather than removed, so their place in the column is kept.
    void showFigures(const DashboardFigures& f)
    {
        m_resolutions->showEntries(f.resolutionBreakdown,
                                   opens(QStringLiteral("Resolution: "), QStringLiteral("resolution")));
        showQuality(f);
        setShown(m_storage, !f.storageByResolution.isEmpty());
        // An empty map still goes on as an empty list, because that call is what hides the rows of
        // the previous figures.
        showStorageRows(f.storageByResolution.isEmpty() ? QList<StorageShareRow>()
                                                        : storageShareRows(f.storageByResolution, f.totalBytes));
        m_codecs->showEntries(f.codecBreakdown, opens(QStringLiteral("Codec: "), QStringLiteral("videoCodec")));
        setShown(m_hdr, f.hdrCount > 0);
        if (f.hdrCount > 0)
            setText(m_hdrText, QString::number(f.hdrCount) + QStringLiteral(" HDR files"));
        const auto chipPart = [this](QWidget* part, BreakdownChipRow* chips, const db::CountBreakdown& map,
                                     const QString& prefix, const QString& field) {
            setShown(part, !map.isEmpty());
            chips->showEntries(map, opens(prefix, field));
        };
        chipPart(m_audioCodecs, m_audioCodecChips, f.audioCodecBreakdown, QStringLiteral("Audio: "),
                 QStringLiteral("audioCodec"));
        chipPart(m_channels, m_channelChips, f.audioChannelBreakdown, QStringLiteral("Audio: "),
                 QStringLiteral("audioChannels"));
        chipPart(m_hdrFormats, m_hdrFormatChips, f.hdrFormatBreakdown, QStringLiteral("HDR: "),
                 QStringLiteral("hdrFormat"));
        // The toggle is hidden only when all three groups are empty, as it would then open onto an
        // empty body.
        setShown(m_audio, !f.audioCodecBreakdown.isEmpty() || !f.audioChannelBreakdown.isEmpty() ||
                              !f.hdrFormatBreakdown.isEmpty());
        // Takes no figures: the candidates are read from the view, so the view's own lists have to
        // be up to date before takeFigures() is called.
        showCandidates();
    }

    void showQuality(const DashboardFigures& f)
    {
        // m_shownQuality is empty on the first call, so the first figures always get through.
        if (m_shownQuality && sameQualityFigures(*m_shownQuality, f))
            return;
        m_shownQuality = f;
        QVBoxLayout* col = partColumn(m_quality);
        // Without rated files there is no fresh block, and the branch below then takes away the
        // one shown.
        QWidget* fresh = f.qualityRated > 0 ? qualityAnalysisBlock(*m_view, f) : nullptr;
        // On success the shown block has taken over the fresh one's content and the fresh tree can
        // go at once, never having been on screen. On failure the shown block is unchanged and is
        // swapped for the fresh one.
        if (fresh && m_qualityBlock && refreshInPlace(*m_qualityBlock, *fresh)) {
            delete fresh;
        } else {
            if (m_qualityBlock) {
                // Taken out of the layout with its gap; deleted later, as a click in it may have led here.
                while (QLayoutItem* item = col->takeAt(0))
                    delete item;
                // Deleting the layout items leaves the widget itself alive until the event loop
                // runs, so it is hidden now, or it would stay painted beside its successor. The
                // pointer is cleared so that no later refresh works on a block about to be
                // deleted.
                m_qualityBlock->hide();
                m_qualityBlock->deleteLater();
                m_qualityBlock = nullptr;
            }
            if (fresh) {
                fresh->setParent(m_quality);
                col->addWidget(fresh);
                col->addSpacing(16);
                m_qualityBlock = fresh;
            }
        }
        setShown(m_quality, m_qualityBlock != nullptr);
    }

    void showStorageRows(const QList<StorageShareRow>& rows)
    {
        auto* col = static_cast<QVBoxLayout*>(m_storageRows->layout());
        const QColor muted = toQColor(m_pal.mutedTextColor());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // `i` rises by one and the pool never shrinks, so at most one row is made per step and
            // its index is always `i`.
            if (i == m_storageRowWidgets.size()) {
                StorageRow made;
                made.row = new QWidget(m_storageRows);
                auto* line = new QHBoxLayout(made.row);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(6);
                made.resolution = dashboardText(QString(), toQColor(m_pal.primaryTextColor()), 10, 400, made.row);
                // Each row has a layout of its own, so only the fixed widths line the columns up
                // from row to row; the bar takes the width left over.
                made.resolution->setFixedWidth(80);
                line->addWidget(made.resolution);
                made.bar = new QProgressBar(made.row);
                // Tenths of a percent, since the bar holds whole numbers: a share of 12.5 percent
                // sets 125 of 1000, while the label beside it is rounded to "13%".
                made.bar->setRange(0, 1000);
                made.bar->setTextVisible(false);
                made.bar->setFixedHeight(5);
                line->addWidget(made.bar, 1);
                line->addSpacing(12);
                made.size = dashboardText(QString(), muted, 9, 400, made.row);
                made.size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                made.size->setFixedWidth(80);
                line->addWidget(made.size);
                line->addSpacing(8);
                made.share = dashboardText(QString(), muted, 9, 400, made.row);
                made.share->setObjectName(QStringLiteral("storage-share"));
                made.share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                made.share->setFixedWidth(40);
                line->addWidget(made.share);
                col->addWidget(made.row);
                m_storageRowWidgets << made;
            }
            const StorageShareRow& r = rows[i];
            // Taken after a possible append, which may move the list's elements and would leave an
            // earlier reference dangling.
            const StorageRow& w = m_storageRowWidgets[i];
            setText(w.resolution, r.resolution);
            if (w.bar->value() != int(r.percent * 10))
                w.bar->setValue(int(r.percent * 10));
            setText(w.size, formatStorageSize(r.bytes));
            setText(w.share, QString::number(qRound(r.percent)) + QLatin1Char('%'));
            setShown(w.row, true);
        }
        // Spare rows keep their widgets for later. With five rows made and three needed, those at
        // index 3 and 4 are hidden.
        for (qsizetype i = rows.size(); i < m_storageRowWidgets.size(); ++i)
            setShown(m_storageRowWidgets[i].row, false);
    }

    void showCandidates()
    {
        const QList<db::LibraryEpisode> bigEpisodes = oversizedEpisodes(*m_view);
        const QList<db::LibraryMovie> bigMovies = oversizedMovies(*m_view);
        QList<Candidate> shown;
        // Up to ten episodes come first, then up to ten movies, so at most 20 rows show, while the
        // total counts every file. With 14 episodes and 3 movies there are 13 rows under a text
        // that says 17 files.
        for (const db::LibraryEpisode& e : bigEpisodes.mid(0, 10))
            shown << Candidate{e.fileName, e.filePath, e.fileSize};
        for (const db::LibraryMovie& m : bigMovies.mid(0, 10))
            shown << Candidate{m.fileName, m.filePath, m.fileSize};
        const qsizetype total = bigEpisodes.size() + bigMovies.size();
        setShown(m_candidates, total > 0);
        // The rows keep their old texts here, unseen because the part around them is hidden.
        if (total == 0)
            return;
        setText(m_candidateCount,
                QString::number(total) + QStringLiteral(" files over 10 GB — could save space with AV1/HEVC"));
        QVBoxLayout* col = partColumn(m_candidates);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (i == m_candidateRows.size()) {
                CandidateRow made;
                made.row = new QWidget(m_candidates);
                made.row->setObjectName(QStringLiteral("transcode-candidate"));
                auto* line = new QHBoxLayout(made.row);
                line->setContentsMargins(0, 2, 0, 2);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(0);
                made.name = dashboardText(QString(), toQColor(m_pal.primaryTextColor()), 10, 400, made.row);
                texts->addWidget(made.name);
                made.size = dashboardText(QString(), toQColor(m_pal.mutedTextColor()), 8.5, 400, made.row);
                texts->addWidget(made.size);
                line->addLayout(texts, 1);
                auto* ignore = new KitButton(QStringLiteral("Ignore"), KitButton::Kind::Standard, made.row);
                ignore->setObjectName(QStringLiteral("transcode-ignore"));
                // Called with no handler just to have an action kept under the button. The real
                // handler is set below on each pass, before the row is shown, because a row may
                // stand for a different file after every refresh.
                onClicked(ignore, {});
                made.ignore = pel::dashboard::dashboardAction(ignore);
                line->addWidget(ignore);
                col->addWidget(made.row);
                m_candidateRows << made;
            }
            const Candidate& c = shown[i];
            const CandidateRow& w = m_candidateRows[i];
            setText(w.name, c.name);
            setText(w.size, formatStorageSize(c.size));
            // Path and name are copied into the handler, as the list they come from ends with this
            // call. Replacing the handler is allowed even while it runs, so a refresh set off by
            // its own click does no harm.
            w.ignore->reset([guarded = m_view, path = c.path, name = c.name](int) {
                if (guarded)
                    guarded->ignoreOversized(path, name);
            });
            setShown(w.row, true);
        }
        for (qsizetype i = shown.size(); i < m_candidateRows.size(); ++i)
            setShown(m_candidateRows[i].row, false);
    }

    // Plain pointers into one pooled row. The widgets belong to their Qt parents and live as long
    // as the section, so nothing here is deleted by hand.
    struct StorageRow {
        QWidget* row = nullptr;
        QLabel *resolution = nullptr, *size = nullptr, *share = nullptr;
        QProgressBar* bar = nullptr;
    };
    struct CandidateRow {
        QWidget* row = nullptr;
        QLabel *name = nullptr, *size = nullptr;
        DashboardAction* ignore = nullptr;
    };

    QPointer<StatsDashboardView> m_view;
    const AppPalette m_pal;
    // The state the widgets were built for, not necessarily the view's present one.
    bool m_collapsed = false;
    BreakdownChipRow* m_resolutions = nullptr;
    QWidget* m_quality = nullptr;
    // Null while no rated files are shown. It may point to a different widget after each
    // showQuality(), so don't keep a copy of it.
    QWidget* m_qualityBlock = nullptr;
    std::optional<DashboardFigures> m_shownQuality;
    QWidget* m_storage = nullptr;
    QWidget* m_storageRows = nullptr;
    QList<StorageRow> m_storageRowWidgets;
    BreakdownChipRow* m_codecs = nullptr;
    QWidget* m_hdr = nullptr;
    QLabel* m_hdrText = nullptr;
    QWidget* m_audio = nullptr;
    QWidget *m_audioCodecs = nullptr, *m_channels = nullptr, *m_hdrFormats = nullptr;
    BreakdownChipRow *m_audioCodecChips = nullptr, *m_channelChips = nullptr, *m_hdrFormatChips = nullptr;
    QWidget* m_candidates = nullptr;
    QLabel* m_candidateCount = nullptr;
    QList<CandidateRow> m_candidateRows;
};

}  // namespace

QWidget* mediaQualitySection(StatsDashboardView& view, const DashboardFigures& f)
{
    // The widget is a child of the view's section host from its construction on, and is also the
    // LiveSection that later figures are offered to.
    return new MediaQualityView(view, f);
}

}  // namespace pel::dashboard
