// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/FileDataCard.h"

#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {
// Shows how complete the library's file data is and lets the user start or stop a refresh of it.
// Counts arrive through reloadCounts() and the coroutine loadInto(), while the state of a run is
// read from the refresh service on demand. Both meet in rebuild(), which turns m_counts,
// m_loadFailed and that state into the shown texts, colours and button states. Signals from the
// service and the theme lead back to the same two methods. A generation number and a guarded
// pointer keep late answers from reaching the card.
QLabel* wrappingLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Works on a copy of the label's palette and changes just WindowText, the role a QLabel draws its
// text with, so the other colours stay as they were.
void setInk(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

void setInk(QLabel* label, const ColorF& color)
{
    setInk(label, toQColor(color));
}

// Started from a button; the refresh service owns the run and outlives it.
QCoro::Task<> runRefresh(QPointer<FileEnrichment> enrichment, bool onlyMissing)
{
    // The guarded pointer turns null once the service is destroyed; a start without a service ends
    // quietly here.
    if (!enrichment)
        co_return;
    // The caller drops this task, so an exception has to end here in the log; nobody awaits it
    // further up.
    try {
        co_await enrichment->run(onlyMissing);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("FileEnrichment"), QStringLiteral("run failed — ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace

QString FileDataCard::introText()
{
    return QStringLiteral(
        "Codec, bitrate, frame rate, HDR and the track list are read from each file when it is indexed and checked "
        "daily in the background. Update them here when you want the gaps filled now, or after replacing files in "
        "place.");
}

// The loader keeps a reference to the database and is called again for each reload, so the
// database must stay alive for as long as the card can load.
FileDataCard::FileDataCard(FileEnrichment* enrichment, db::AppDatabase& database, QWidget* parent)
    : FileDataCard(
          enrichment, [&database]() { return loadFileDataCounts(database); }, parent)
{}

// Creates all widgets first, then the connections, and loads last, because rebuild() writes to
// nearly all of these labels and buttons without testing them for null.
FileDataCard::FileDataCard(FileEnrichment* enrichment, CountsLoader loadCounts, QWidget* parent)
    : QFrame(parent), m_enrichment(enrichment), m_loader(std::move(loadCounts))
{
    setObjectName(QStringLiteral("fileDataCard"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_title = new QLabel(QStringLiteral("File data"), this);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_intro = wrappingLabel(this);
    m_intro->setText(introText());
    column->addWidget(m_intro);
    m_summary = wrappingLabel(this);
    column->addWidget(m_summary);
    m_unreadable = wrappingLabel(this);
    column->addWidget(m_unreadable);

    // The running and idle blocks take turns in the same place: rebuild() shows one and hides the
    // other by state.running.
    m_running = new QWidget(this);
    auto* runningColumn = new QVBoxLayout(m_running);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    auto* progressRow = new QHBoxLayout;
    m_progress = new QProgressBar(m_running);
    m_progress->setTextVisible(false);
    m_stop = new KitButton(QStringLiteral("Stop"), KitButton::Kind::Standard, m_running);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_stop);
    runningColumn->addLayout(progressRow);
    m_progressLine = wrappingLabel(m_running);
    runningColumn->addWidget(m_progressLine);
    column->addWidget(m_running);

    m_idle = new QWidget(this);
    auto* idleColumn = new QVBoxLayout(m_idle);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    // Both buttons start without a label; rebuild() sets text and enabled state together from the
    // same state.
    m_updateMissing = new KitButton(QString(), KitButton::Kind::Accent, m_idle);
    m_updateAll = new KitButton(QString(), KitButton::Kind::Standard, m_idle);
    buttons->addWidget(m_updateMissing);
    buttons->addWidget(m_updateAll);
    buttons->addStretch(1);
    idleColumn->addLayout(buttons);
    m_lastRun = wrappingLabel(m_idle);
    idleColumn->addWidget(m_lastRun);
    column->addWidget(m_idle);

    // The pointer is tested at the time of the click, as the service may have gone since the card
    // was built.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_enrichment)
            m_enrichment->stop();
    });
    connect(m_updateMissing, &QPushButton::clicked, this, [this] { startRun(true); });
    connect(m_updateAll, &QPushButton::clicked, this, [this] { startRun(false); });
    // A card without a service still loads and shows its counts; it just gets no signals and
    // treats the refresh as being in its default state.
    if (m_enrichment) {
        connect(m_enrichment, &FileEnrichment::stateChanged, this, &FileDataCard::rebuild);
        connect(m_enrichment, &FileEnrichment::countsNeedReload, this, &FileDataCard::reloadCounts);
    }
    connect(&KitTheme::current(), &KitTheme::changed, this, &FileDataCard::rebuild);
    watchUiScale(this, [this](const UiScale& s) {
        const int icon = int(std::lround(s.iconSize(18)));
        m_icon->setPixmap(kitIconPixmap(QStringLiteral("info"), toQColor(KitTheme::of(this).primaryTextColor()), icon));
        layout()->setSpacing(int(std::lround(s.space(8))));
        const int pad = int(std::lround(s.space(16)));
        layout()->setContentsMargins(pad, pad, pad, pad);
    });

    // Has to stay last: it calls rebuild() at once, before the first count has been read.
    reloadCounts();
}

// Forgets the old counts and any earlier failure before loading, so the card shows neither while
// the new answer is under way.
void FileDataCard::reloadCounts()
{
    m_counts.reset();
    m_loadFailed = false;
    m_loading = true;
    // Marks this load as the newest. With two reloads in a row numbered 1 and 2, the answer to 1
    // finds m_generation at 2 and is dropped, whichever finishes first.
    const int generation = ++m_generation;
    rebuild();
    loadInto(QPointer<FileDataCard>(this), m_loader, generation);
}

// Static, with its arguments by value, so the coroutine frame owns the loader and the guarded
// pointer and can finish after the card is gone.
QCoro::Task<> FileDataCard::loadInto(QPointer<FileDataCard> card, CountsLoader loader, int generation)
{
    std::optional<FileDataCounts> counts;
    try {
        // An empty loader is no exception; it leaves `counts` unset, which counts as a failed load
        // below.
        if (loader)
            counts = co_await loader();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("FileDataCard"),
                QStringLiteral("could not count the library rows — ") + QString::fromUtf8(e.what()));
    }
    // A newer load or a closed card makes this answer stale.
    if (!card || card->m_generation != generation)
        co_return;
    card->m_loading = false;
    card->m_counts = counts;
    card->m_loadFailed = !counts;
    // The labels are brought up to date before countsLoaded goes out, so a receiver that reads
    // them sees the new state.
    card->rebuild();
    emit card->countsLoaded();
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle. True comes from the "missing" button, false from the "all" button.
void FileDataCard::startRun(bool onlyMissing)
{
    runRefresh(m_enrichment, onlyMissing);
}

FileDataCardText FileDataCard::texts() const
{
    const FileDataRefreshState state = m_enrichment ? m_enrichment->state() : FileDataRefreshState{};
    return fileDataCardText(m_counts, m_loadFailed, state);
}

void FileDataCard::rebuild()
{
    const AppPalette& palette = KitTheme::of(this);
    const FileDataRefreshState state = m_enrichment ? m_enrichment->state() : FileDataRefreshState{};
    const FileDataCardText t = fileDataCardText(m_counts, m_loadFailed, state);

    setInk(m_intro, palette.secondaryTextColor());
    m_summary->setText(t.summary);
    // Success needs at least one counted file: 200 present with 0 pending is complete, while an
    // empty library with 0 and 0 keeps the plain colour. A failed load takes precedence over both.
    const bool complete = m_counts && !m_loadFailed && m_counts->present > 0 && m_counts->pending == 0;
    setInk(m_summary, m_loadFailed ? palette.errorForeground()
                      : complete   ? palette.successTextColor()
                                   : palette.primaryTextColor());
    m_unreadable->setText(t.unreadableNote);
    m_unreadable->setVisible(!t.unreadableNote.isEmpty());
    setInk(m_unreadable, warningTextColor(palette.isDark()));

    m_running->setVisible(state.running);
    m_idle->setVisible(!state.running);
    if (state.running) {
        // A range of 0 to 0 makes QProgressBar show its busy animation, and this branch also keeps
        // a zero total out of the division below.
        if (state.total <= 0) {
            m_progress->setRange(0, 0);
        } else {
            m_progress->setRange(0, 100);
            // 37 of 120 gives 30.8 and shows as 30, since the cast cuts the fraction off; 100
            // therefore appears no sooner than `done` reaches `total`. The clamp covers a `done`
            // that runs past the total.
            m_progress->setValue(std::clamp(int(double(state.done) / state.total * 100.0), 0, 100));
        }
        // The uncut text is kept, so that a later resize can shorten it afresh instead of
        // shortening an already cut line.
        m_progressText = t.progressLine;
        elideProgressLine();
    }
    m_updateMissing->setText(t.updateMissingLabel);
    m_updateMissing->setEnabled(t.updateMissingEnabled);
    m_updateAll->setText(t.updateAllLabel);
    m_updateAll->setEnabled(t.updateAllEnabled);
    m_lastRun->setText(t.lastRunLine);
    m_lastRun->setVisible(!t.lastRunLine.isEmpty());
    if (t.lastRunWarning)
        setInk(m_lastRun, warningTextColor(palette.isDark()));
    else
        setInk(m_lastRun, palette.secondaryTextColor());
}

void FileDataCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Moving the card to another parent repolishes it under the style sheet,
    // which puts back the labels' palettes from before their colours were set.
    if (event->type() == QEvent::StyleChange)
        rebuild();
}

void FileDataCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elideProgressLine();
}

void FileDataCard::elideProgressLine()
{
    // At most two lines: the text is cut with an ellipsis at twice the width.
    m_progressLine->setToolTip(m_progressText);
    // Before the label has a width there is nothing to measure against, so the full text goes in
    // and the next resize cuts it.
    const int width = m_progressLine->width();
    if (width <= 0) {
        m_progressLine->setText(m_progressText);
        return;
    }
    const QFontMetrics metrics(m_progressLine->font());
    // The limit is two label widths less two average characters, as word wrap rarely fills a line
    // to its edge. A label of 300 pixels with 7-pixel characters gets 600 - 14 = 586 pixels of
    // text.
    m_progressLine->setText(
        metrics.elidedText(m_progressText, Qt::ElideRight, 2 * width - metrics.averageCharWidth() * 2));
}

}  // namespace pel
