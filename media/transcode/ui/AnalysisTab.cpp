// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/AnalysisTab.h"

#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/TableWatch.h"
#include "library/metadata/MissingEpisodes.h"
#include "media/transcode/AnalysisTexts.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QFontDatabase>
#include <QFrame>
#include <QPainterPath>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Shows the state of a library analysis as one of five stacked pages and sends the user's clicks
// back through the callbacks in m_links. The constructor builds the pages once. After that,
// refresh() takes one snapshot from m_links.state(), chooses the page from it and fills the
// widgets of that page alone. The results page also needs notes counted over the whole list of
// estimates. m_notesWalk counts them and showNotes() draws them when they arrive, so m_notes can
// lag behind the snapshot for a while. The page order in m_stack must match the View enum, because
// indexes and enum values are cast into each other.
QLabel* tabLabel(const QString& text, QWidget* parent, double points = 10, TextTone tone = TextTone::Primary,
                 int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    styleLabel(label, points, tone, weight);
    return label;
}

// Text in the theme's success colour, following theme changes; a label marked "pelNoGain" (a saving that is a
// growth) takes the warning colour instead.
void paintSuccessInk(QLabel* label)
{
    // The growth colour is set as the label's style: the card's later palette changes then cannot paint it back.
    if (label->property("pelNoGain").toBool()) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(toneColor(TextTone::Warning).name()));
        return;
    }
    // Clearing the style matters when a label goes back from growth to saving: a colour left in
    // the style sheet would win over the palette colour set below.
    label->setStyleSheet(QString());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().successTextColor()));
    label->setPalette(pal);
}

// Paints the label now and again on each theme change. The paint function reads the "pelNoGain"
// property each time it runs, so a theme change keeps whichever of the two colours applies.
void successInk(QLabel* label)
{
    auto paint = [label] { paintSuccessInk(label); };
    paint();
    // The label is the context of the connection, so the connection ends with the label and the
    // captured pointer is not used after that.
    QObject::connect(&KitTheme::current(), &KitTheme::changed, label, paint);
}

// A framed card in the theme's card colour.
class SummaryFrame : public QFrame {
public:
    explicit SummaryFrame(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette& pal = KitTheme::current().palette();
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel outline on pixel centres. A frame 100 pixels wide
        // gets a path from 0.5 to 99.5, so the line stays sharp and is not cut off at the widget's
        // edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, toQColor(pal.cardBackgroundColor()));
        p.setPen(QPen(toQColor(pal.borderColor()), 1));
        p.drawPath(path);
    }
};

// In the middle of the tab, at most 560 pixels wide, so that wrapped texts
// take the width they are given rather than their shortest line's.
QWidget* centred(QWidget* content, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* col = new QVBoxLayout(page);
    // One part of the spare height goes above the content and two parts below, so it sits a little
    // over the middle: 300 spare pixels become 100 above and 200 below.
    col->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    content->setMaximumWidth(560);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The content gets 8 of 10 parts of the width until it reaches its maximum. On a page 600
    // pixels wide that is roughly 480; on a wide page it stops at 560 and the two side stretches
    // take the rest.
    row->addWidget(content, 8);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(2);
    return page;
}

}  // namespace

// Builds all pages before the first refresh(), which expects the stack, the list and the labels of
// each page to exist.
AnalysisTab::AnalysisTab(AnalysisTabLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("analysis-tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    m_stack = new QStackedWidget(this);
    // The pages must be added in the order of the View enum: analysing is index 0, error 1,
    // incomplete 2, notAnalysed 3 and results 4. A page inserted elsewhere would make refresh()
    // show the wrong one and view() report the wrong value.
    m_stack->addWidget(buildProgressView());
    m_stack->addWidget(buildErrorView());
    m_stack->addWidget(buildIncompleteView());
    m_stack->addWidget(buildNotAnalysedView());
    m_list = new ShrinkListView(m_links.list, this);
    // The picker, the summary card and the notes are the list's leading widget, not a page of
    // their own, so the results page is the list itself.
    m_list->setLeading(buildResultsHeader());
    m_stack->addWidget(m_list);
    column->addWidget(m_stack);
    refresh();
}

// Moves the kept estimates out to db::releaseOffInterfaceThread() instead of leaving them to the
// member's destructor, because this tab may be the last holder of a long list.
AnalysisTab::~AnalysisTab()
{
    if (m_notesFor)
        db::releaseOffInterfaceThread(std::move(*m_notesFor));
}

// Reads the view back from the stack, so there is no second copy of it to keep in step. The cast
// relies on the page order set in the constructor.
AnalysisTab::View AnalysisTab::view() const
{
    return View(m_stack->currentIndex());
}

// Shared by the rescan, scan and try-again buttons. It passes no target, which asks for the
// automatic choice per file whatever the picker shows at that moment.
void AnalysisTab::rescan()
{
    m_links.analyze(std::nullopt);
}

// The label starts empty; refresh() writes the count of scanned files into it each time it runs
// with this page chosen.
QWidget* AnalysisTab::buildProgressView()
{
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setSpacing(12);
    col->addWidget(new ProgressRing(box), 0, Qt::AlignHCenter);
    m_progressText = tabLabel(QString(), box, 11, TextTone::Secondary);
    m_progressText->setObjectName(QStringLiteral("analysis-progress"));
    m_progressText->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_progressText);
    return centred(box, this);
}

QWidget* AnalysisTab::buildErrorView()
{
    auto* box = new QWidget(this);
    box->setMaximumWidth(560);
    auto* col = new QVBoxLayout(box);
    col->setSpacing(10);
    col->addWidget(tabLabel(QStringLiteral("Could not analyze your library for transcoding"), box, 13, TextTone::Error,
                            QFont::DemiBold));
    col->addWidget(tabLabel(QStringLiteral("Try again. If it keeps failing, copy the details below into a support "
                                           "message."),
                            box, 10, TextTone::Secondary));
    auto* frame = new SummaryFrame(box);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(12, 10, 12, 10);
    m_errorText = tabLabel(QString(), frame, 9.5);
    m_errorText->setObjectName(QStringLiteral("analysis-error"));
    // The text above asks the user to copy these details, so the label must allow selection by
    // mouse and by keyboard.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must come after tabLabel(), which styles the label first; the fixed-width font then takes
    // the place of the one chosen there.
    m_errorText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    inner->addWidget(m_errorText);
    col->addWidget(frame);
    auto* again = new KitButton(QStringLiteral("Try again"), KitButton::Kind::Accent, box);
    again->setObjectName(QStringLiteral("analysis-try-again"));
    connect(again, &QPushButton::clicked, this, &AnalysisTab::rescan);
    col->addWidget(again, 0, Qt::AlignLeft);
    return centred(box, this);
}

QWidget* AnalysisTab::buildIncompleteView()
{
    auto* box = new QWidget(this);
    box->setMaximumWidth(560);
    auto* col = new QVBoxLayout(box);
    col->setSpacing(10);
    auto* icon = new QLabel(box);
    // The pixmap has its colour and pixel ratio drawn in, unlike text that follows a palette, so
    // it has to be made anew whenever the theme changes.
    auto paint = [icon] {
        icon->setPixmap(
            kitIconPixmap(QStringLiteral("warning"), toneColor(TextTone::Warning), 40, icon->devicePixelRatioF()));
    };
    paint();
    connect(&KitTheme::current(), &KitTheme::changed, icon, paint);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title =
        tabLabel(QStringLiteral("Files missing — scan incomplete"), box, 13, TextTone::Primary, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    m_incompleteText = tabLabel(QString(), box, 10, TextTone::Secondary);
    m_incompleteText->setAlignment(Qt::AlignHCenter);
    m_incompleteText->setObjectName(QStringLiteral("analysis-incomplete"));
    col->addWidget(m_incompleteText);
    // Kept as a member because refresh() disables it while an analysis is running, so a second one
    // cannot be asked for from here.
    m_rescanIncomplete = new KitButton(QStringLiteral("Rescan"), KitButton::Kind::Accent, box);
    m_rescanIncomplete->setObjectName(QStringLiteral("analysis-rescan-incomplete"));
    connect(m_rescanIncomplete, &QPushButton::clicked, this, &AnalysisTab::rescan);
    col->addWidget(m_rescanIncomplete, 0, Qt::AlignHCenter);
    return centred(box, this);
}

// The spinner and the button share one action row. refresh() reaches this page during an analysis
// just when estimates exist but no scan time does; it then shows the spinner beside a disabled
// button. With no estimates yet, the analysing page is shown instead.
QWidget* AnalysisTab::buildNotAnalysedView()
{
    auto* action = new QWidget(this);
    auto* row = new QHBoxLayout(action);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_scanning = new QWidget(action);
    auto* scanning = new QHBoxLayout(m_scanning);
    scanning->setContentsMargins(0, 0, 0, 0);
    scanning->setSpacing(6);
    scanning->addWidget(new ProgressRing(16, 2.0, m_scanning));
    scanning->addWidget(tabLabel(QStringLiteral("Scanning…"), m_scanning, 10, TextTone::Secondary));
    row->addWidget(m_scanning);
    m_scan = new KitButton(QStringLiteral("Scan library"), KitButton::Kind::Accent, action);
    m_scan->setObjectName(QStringLiteral("analysis-scan"));
    connect(m_scan, &QPushButton::clicked, this, &AnalysisTab::rescan);
    row->addWidget(m_scan);
    auto* empty = new EmptyStateView(QStringLiteral("search"),
                                     QStringLiteral("Scan your library to estimate how much space you could save"),
                                     QStringLiteral("by transcoding to modern codecs."), action, this);
    return centred(empty, this);
}

QWidget* AnalysisTab::buildResultsHeader()
{
    // Created without a parent; the constructor passes it to the list through setLeading().
    auto* header = new QWidget;
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    m_banner = new QWidget(header);
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(8);
    banner->addWidget(new ProgressRing(16, 2.0, m_banner), 0, Qt::AlignTop);
    m_bannerText = tabLabel(QString(), m_banner, 10, TextTone::Secondary);
    m_bannerText->setObjectName(QStringLiteral("analysis-rescan-banner"));
    banner->addWidget(m_bannerText, 1);
    col->addWidget(m_banner);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(8);
    auto* normalize = new QLabel(QStringLiteral("Normalize to:"), header);
    styleLabel(normalize, 10, TextTone::Primary, QFont::DemiBold);
    picker->addWidget(normalize);
    m_target = new ComboBox(header);
    m_target->setObjectName(QStringLiteral("analysis-target"));
    // Together with the minimum of 24 characters this keeps the picker's size hint independent of
    // its longest entry. The entry labels are rewritten with each refresh of the results and would
    // otherwise change the layout.
    m_target->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_target->setMinimumContentsLength(24);
    m_target->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The automatic entry must stay in row 0 with the codecs after it in the order of
    // targetCodecOptions(). refreshPicker() addresses codec i as row i + 1 and falls back to row
    // 0.
    m_target->addItem(QStringLiteral("Auto (best per file)"), QStringLiteral("auto"));
    for (const TargetCodecOption& o : targetCodecOptions())
        m_target->addItem(o.label, o.key);
    picker->addWidget(m_target, 1);
    col->addLayout(picker);
    m_description = tabLabel(QString(), header, 9.5, TextTone::Muted);
    m_description->setObjectName(QStringLiteral("analysis-target-description"));
    col->addWidget(m_description);
    m_warning = tabLabel(QString(), header, 9.5, TextTone::Warning);
    m_warning->setObjectName(QStringLiteral("analysis-target-warning"));
    col->addWidget(m_warning);
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so drawing the
    // state into the picker does not start another analysis.
    connect(m_target, &QComboBox::activated, this, [this](int i) {
        const QString key = m_target->itemData(i).toString();
        // "auto" is a key of this picker alone. It becomes an empty target here, as the analysis
        // expects no value for the automatic choice; other keys are passed on unchanged.
        m_links.analyze(key == QLatin1String("auto") ? std::nullopt : std::optional(key));
    });

    m_card = new SummaryFrame(header);
    m_card->setObjectName(QStringLiteral("savings-summary-card"));
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(16, 14, 16, 14);
    card->setSpacing(10);
    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(24);
    figures->setVerticalSpacing(2);
    // The order fixes the meaning of m_figures, which refreshCard() fills by index: 0 current
    // size, 1 size afterwards, 2 savings, 3 file counts. Caption and figure share a column, so
    // both must be changed together.
    const char* captions[] = {"Current size", "After transcode", "Potential savings", "Files to optimize"};
    for (int i = 0; i < 4; ++i) {
        m_figures[i] = tabLabel(QString(), m_card, 14, TextTone::Primary, QFont::Bold);
        m_figures[i]->setObjectName(QStringLiteral("summary-figure-%1").arg(i));
        // tabLabel() turns wrapping on; a figure such as "12 / 340" must stay on one line above
        // its caption.
        m_figures[i]->setWordWrap(false);
        figures->addWidget(m_figures[i], 0, i);
        figures->addWidget(tabLabel(QString::fromLatin1(captions[i]), m_card, 9, TextTone::Muted), 1, i);
    }
    // The four figures use columns 0 to 3. The empty column 4 takes the spare width and keeps the
    // figures together on the left.
    figures->setColumnStretch(4, 1);
    // Only the savings figure has this colour. refreshCard() marks it when nothing is gained and
    // has it repainted.
    successInk(m_figures[2]);
    card->addLayout(figures);
    auto* measureRow = new QHBoxLayout;
    measureRow->setSpacing(6);
    m_measureRing = new ProgressRing(16, 2.0, m_card);
    measureRow->addWidget(m_measureRing);
    m_measure = new KitButton(QStringLiteral("Measure savings"), KitButton::Kind::Standard, m_card);
    m_measure->setObjectName(QStringLiteral("analysis-measure"));
    m_measure->setToolTip(measureSavingsTip());
    measureRow->addWidget(m_measure);
    m_rescan = new IconButton(QStringLiteral("refresh"), QString(), m_card);
    m_rescan->setObjectName(QStringLiteral("shrink-rescan"));
    measureRow->addWidget(m_rescan);
    measureRow->addStretch(1);
    card->addLayout(measureRow);
    // The handler does not check whether measuring is possible; showNotes() decides that by
    // enabling or disabling the button.
    connect(m_measure, &QPushButton::clicked, this, [this] { m_links.measure(); });
    connect(m_rescan, &QToolButton::clicked, this, &AnalysisTab::rescan);

    m_chips = new QWidget(m_card);
    m_chips->setObjectName(QStringLiteral("summary-tier-chips"));
    // The layout installs itself on m_chips, and refreshCard() gets it back through layout() to
    // fill it.
    new FlowLayout(m_chips, 8);
    card->addWidget(m_chips);
    m_hardwareNote = tabLabel(QString(), m_card, 9.5, TextTone::Warning);
    m_hardwareNote->setObjectName(QStringLiteral("summary-hardware-note"));
    card->addWidget(m_hardwareNote);
    m_lastScan = tabLabel(QString(), m_card, 9, TextTone::Muted);
    m_lastScan->setObjectName(QStringLiteral("summary-last-scan"));
    card->addWidget(m_lastScan);
    col->addWidget(m_card);

    m_passthrough = tabLabel(QString(), header, 10, TextTone::Secondary);
    m_passthrough->setObjectName(QStringLiteral("analysis-passthrough"));
    col->addWidget(m_passthrough);
    return header;
}

// Draws everything from one snapshot, so the parts of the tab cannot disagree with each other even
// if the state moves on during the call.
void AnalysisTab::refresh()
{
    const TranscodeAnalysisSnapshot s = m_links.state();
    // This link may be left unset, unlike the others the tab calls. An unset link counts the same
    // as encoders that are not known yet.
    const std::optional<GpuCapabilities> caps =
        m_links.capabilities ? m_links.capabilities() : std::optional<GpuCapabilities>();
    // The order of the tests is their priority. A running analysis with no estimates hides an old
    // error, so "Try again" leads to the progress page. A running analysis with 500 estimates, a
    // scan time and neither error nor notice stays on the results, and the banner reports the
    // progress.
    View shown = View::results;
    if (s.isAnalyzing && s.estimates.isEmpty())
        shown = View::analysing;
    else if (s.error)
        shown = View::error;
    else if (s.blockedNotice)
        shown = View::incomplete;
    else if (!s.lastScanAt)
        shown = View::notAnalysed;
    // Must come before showNotes(), which asks view() whether the results are showing.
    m_stack->setCurrentIndex(int(shown));

    // The pages other than the results return here, so the results widgets and the counted notes
    // keep their last content until the results are shown again. Reading *s.error and
    // *s.blockedNotice relies on the choice above, which picks those pages only when the value
    // exists.
    switch (shown) {
        case View::analysing:
            m_progressText->setText(QStringLiteral("Analyzing library… %1 files scanned").arg(s.filesScanned));
            return;
        case View::error: m_errorText->setText(*s.error); return;
        case View::incomplete:
            m_incompleteText->setText(*s.blockedNotice);
            m_rescanIncomplete->setEnabled(!s.isAnalyzing);
            return;
        case View::notAnalysed:
            m_scan->setEnabled(!s.isAnalyzing);
            m_scanning->setVisible(s.isAnalyzing);
            return;
        case View::results: break;
    }

    m_banner->setVisible(s.isAnalyzing);
    if (s.isAnalyzing)
        m_bannerText->setText(rescanBannerText(s.lastScanAt.has_value(), s.filesScanned));
    refreshPicker(s, caps);
    m_card->setVisible(s.summary.has_value());
    if (s.summary)
        refreshCard(s);
    // Called even when no new count is needed, because the Measure button also depends on the
    // running flags in this snapshot. Until a new count arrives, it draws the notes of the
    // previous one.
    showNotes(s);
    // Asks whether both lists share the same data, not whether their contents are equal, so the
    // check costs the same for any length. A refresh that merely moves a progress counter starts
    // no new count. Holding m_notesFor keeps that data alive, so a later list cannot take its
    // place in memory and pass for the old one.
    if (!m_notesFor || !s.estimates.isSharedWith(*m_notesFor) || s.targetCodec != m_notesTarget) {
        if (m_notesFor)
            db::releaseOffInterfaceThread(std::move(*m_notesFor));
        m_notesFor = s.estimates;
        m_notesTarget = s.targetCodec;
        // The work captures its own shared copy of the list and the target, so a later change of
        // the members does not affect a count in progress.
        m_notesWalk.run(
            s.estimates.size(),
            [estimates = s.estimates, target = s.targetCodec] { return estimateNotes(estimates, target); },
            [this](EstimateNotes notes) {
                m_notes = std::move(notes);
                // The state is read again because it may have changed while the notes were
                // counted; the snapshot of the refresh that started the count could enable the
                // Measure button wrongly.
                showNotes(m_links.state());
            });
    }
    m_list->setAnalysing(s.isAnalyzing);
    m_list->setEstimates(s.estimates);
    // Needed even with unchanged estimates, since refresh() is also called when the queue changes.
    m_list->refreshStatuses();
}

void AnalysisTab::refreshPicker(const TranscodeAnalysisSnapshot& s, const std::optional<GpuCapabilities>& caps)
{
    // The combo box cannot disable single entries itself, but its default model can. With a model
    // of another type the entries would keep their labels updated and stay selectable.
    auto* items = qobject_cast<QStandardItemModel*>(m_target->model());
    for (int i = 0; i < targetCodecOptions().size(); ++i) {
        const TargetCodecOption& o = targetCodecOptions()[i];
        m_target->setItemText(i + 1, targetEntryLabel(o, caps));
        if (items)
            items->item(i + 1)->setEnabled(targetEntrySelectable(o.key, caps));
    }
    // A target known to the options is looked up by the option's own key, otherwise by the raw
    // text. If no row matches, findData() gives -1 and the picker falls back to row 0, the
    // automatic entry.
    const std::optional<TargetCodecOption> chosen = targetCodecOption(s.targetCodec);
    const int at = s.targetCodec ? m_target->findData(chosen ? chosen->key : *s.targetCodec) : 0;
    {
        const QSignalBlocker block(m_target);
        m_target->setCurrentIndex(std::max(0, at));
    }
    m_target->setEnabled(!s.isAnalyzing);
    // The namespace is needed: inside the class the plain name means the member that returns the
    // label.
    m_description->setText(pel::targetDescription(s.targetCodec, caps));
    const std::optional<QString> warning = unverifiedTargetWarning(s.targetCodec, caps);
    m_warning->setVisible(warning.has_value());
    m_warning->setText(warning.value_or(QString()));
}

// Requires s.summary to be set; refresh() checks that and hides the card otherwise.
void AnalysisTab::refreshCard(const TranscodeAnalysisSnapshot& s)
{
    const TranscodeSavingsSummary& sum = *s.summary;
    m_figures[0]->setText(formatBytes(sum.totalCurrentBytes));
    m_figures[1]->setText(formatBytes(sum.totalEstimatedBytes));
    m_figures[2]->setText(savingsPercentText(sum));
    // Zero counts as no gain too. Going from 10 GB to 12 GB gives savings of -2 GB, and the figure
    // takes the warning colour.
    const bool noGain = sum.totalSavingsBytes <= 0;
    // An unset property reads as false, so a first summary with savings keeps the colour painted
    // when the header was built. The label is repainted only when the sign flips.
    if (m_figures[2]->property("pelNoGain").toBool() != noGain) {
        m_figures[2]->setProperty("pelNoGain", noGain);
        paintSuccessInk(m_figures[2]);
    }
    m_figures[3]->setText(QStringLiteral("%1 / %2").arg(sum.worthwhileCount).arg(sum.fileCount));

    m_measureRing->setVisible(s.isMeasuring);
    if (s.isMeasuring) {
        m_measure->setIcon(QIcon());
        m_measure->setText(QStringLiteral("Measuring %1/%2…").arg(s.measuredCount).arg(s.measureTotal));
    } else {
        m_measure->setIcon(kitIcon(QStringLiteral("search"), toneColor(TextTone::Secondary)));
        m_measure->setText(QStringLiteral("Measure savings"));
    }
    m_rescan->setEnabled(!s.isAnalyzing);
    m_rescan->setToolTip(s.isAnalyzing ? QStringLiteral("Already checking your library")
                                       : QStringLiteral("Check your library again for files worth converting"));

    // This runs on each refresh of the card, for example while files are being measured, so the
    // chips are rebuilt only when the breakdown differs from the one they were made for.
    if (m_chipTiers != sum.resolutionBreakdown) {
        m_chipTiers = sum.resolutionBreakdown;
        QLayout* flow = m_chips->layout();
        // takeAt() gives up ownership of the item, and deleting a layout item does not delete its
        // widget, so both are deleted. Taking index 0 until nothing is left avoids skipping items
        // as the rest move up.
        while (QLayoutItem* item = flow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const TierSavings& tier : m_chipTiers) {
            auto* chip = new QWidget(m_chips);
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto* badge = new QLabel(tierChipBadge(tier), chip);
            badge->setObjectName(QStringLiteral("tier-badge"));
            const AppPalette& pal = KitTheme::current().palette();
            styleLabel(badge, 9.5, TextTone::Primary, QFont::DemiBold);
            // The fill may be translucent, so the colour is written as #AARRGGBB; the short form
            // of name() would drop the alpha part.
            badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 1px 6px; }")
                                     .arg(toQColor(pal.subtleFillColor()).name(QColor::HexArgb)));
            row->addWidget(badge);
            QLabel* text = tabLabel(tierChipText(tier), chip, 9.5, TextTone::Secondary);
            text->setWordWrap(false);
            row->addWidget(text);
            flow->addWidget(chip);
        }
    }
    m_chips->setVisible(!m_chipTiers.isEmpty());
    m_lastScan->setVisible(s.lastScanAt.has_value());
    // The relative time is worked out against the clock at this moment, so it moves on with the
    // next refresh and not by itself.
    if (s.lastScanAt)
        m_lastScan->setText(QStringLiteral("Last scan: ") +
                            relativeTimeText(*s.lastScanAt, QDateTime::currentDateTime()) +
                            QStringLiteral(" · estimates compare each file's current codec against the target at "
                                           "the file's own resolution."));
}

void AnalysisTab::showNotes(const TranscodeAnalysisSnapshot& s)
{
    // A finished count can arrive while another page is showing. The notes are then already in
    // m_notes, and the next refresh() that leads to the results draws them.
    if (view() != View::results)
        return;
    m_passthrough->setVisible(m_notes.passthrough.has_value());
    m_passthrough->setText(m_notes.passthrough.value_or(QString()));
    // Without a summary the card is hidden, so its button and hardware note need no update; the
    // passthrough line lies outside the card and was handled above.
    if (!s.summary)
        return;
    // Measuring needs an idle analysis, no measuring pass under way and at least a count that
    // found the estimates measurable.
    m_measure->setEnabled(!s.isAnalyzing && !s.isMeasuring && m_notes.measurable);
    m_hardwareNote->setVisible(m_notes.hardware.has_value());
    m_hardwareNote->setText(m_notes.hardware.value_or(QString()));
}

}  // namespace pel
