// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/TrackSurgeonTab.h"

#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "media/player/ui/PlayerWidgets.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/ui/KeptLanguagePicker.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel {

namespace {

// Fixes the muted colour as a style sheet when the label is made, so the label keeps that colour
// until someone sets another sheet. The default is unmuted, which leaves the label with no sheet
// of its own.
QLabel* surgeonLabel(const QString& text, QWidget* parent, bool muted = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (muted)
        l->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().mutedTextColor()).name()));
    return l;
}

// The second line of a row. The cases are tried in a fixed order: no plan gives an empty string,
// which data() takes as the sign to show the name alone; a refusal gives its reason; then come the
// unchanged case and the summary with its estimate.
QString surgeonPlanText(const TrackSurgeryCandidate& c)
{
    if (!c.plan)
        return {};
    if (c.plan->refusedReason)
        return *c.plan->refusedReason;
    // Tested after the refusal, so a refused file shows why it was refused even if its plan would
    // also count as changing nothing.
    if (isNothingToChange(*c.plan))
        return QStringLiteral("Nothing to change");
    return trackPlanSummaryText(*c.plan, c.estimate());
}

}  // namespace

// --- list model -------------------------------------------------------------

TrackSurgeryListModel::TrackSurgeryListModel(TrackSurgeonState* state, QObject* parent)
    : QAbstractListModel(parent), m_state(state)
{}

// m_rows holds positions in m_state->candidates, not copies of the files, so this has to run after
// the candidates, filter or sort change. The reset makes the view forget its current row; the
// tab's rebuild() notes the current path beforehand and looks it up again afterwards.
void TrackSurgeryListModel::rebuild()
{
    beginResetModel();
    m_rows = m_state->visibleCandidates();
    endResetModel();
}

int TrackSurgeryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Goes from a shown row to a file in two steps. With m_rows = {4, 0}, row 0 gives candidates[4],
// row 1 gives candidates[0] and row 2 gives null. The pointer leads into the state's own list, so
// don't keep it once the candidates may be replaced.
const TrackSurgeryCandidate* TrackSurgeryListModel::candidateAt(int row) const
{
    // The last test covers the time between new candidates arriving and the next rebuild(), when a
    // row may still hold a position past the end of a shorter list.
    if (row < 0 || row >= m_rows.size() || m_rows[row] >= m_state->candidates.size())
        return nullptr;
    return &m_state->candidates[m_rows[row]];
}

QVariant TrackSurgeryListModel::data(const QModelIndex& index, int role) const
{
    const TrackSurgeryCandidate* c = index.isValid() ? candidateAt(index.row()) : nullptr;
    if (!c)
        return {};
    switch (role) {
        case Qt::DisplayRole: {
            // The name and the plan share one string, split by a line break, so a file with
            // nothing to do reads as its name with "Nothing to change" below it. Without a plan
            // there is no break and no blank second line.
            const QString plan = surgeonPlanText(*c);
            return plan.isEmpty() ? c->shownName() : c->shownName() + u'\n' + plan;
        }
        case Qt::ToolTipRole: return c->path;
        // Ticks live in the state as a set of paths, not in the model, so a tick stays with its
        // file when sorting or filtering moves the rows.
        case Qt::CheckStateRole: return m_state->selection.contains(c->path) ? Qt::Checked : Qt::Unchecked;
        // Only refused files get a colour; the empty value leaves the others in the view's normal
        // text colour.
        case Qt::ForegroundRole:
            if (c->plan && c->plan->refusedReason)
                return toQColor(KitTheme::current().palette().errorForeground());
            return {};
        case PathRole: return c->path;
        case RefusedRole: return c->plan && c->plan->refusedReason.has_value();
        default: return {};
    }
}

// Writes a tick into the shared state. Only the check state can be edited; for another role, a row
// that is out of range or a file that can't be ticked, it returns false and changes nothing.
bool TrackSurgeryListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const TrackSurgeryCandidate* c = index.isValid() ? candidateAt(index.row()) : nullptr;
    // The same test as in flags(), repeated because setData() can be called without going through
    // the view's checkbox.
    if (!c || role != Qt::CheckStateRole || !m_state->isTrackCandidateSelectable(*c))
        return false;
    // Anything other than Checked, a partial state included, takes the path out of the set.
    if (value.toInt() == Qt::Checked)
        m_state->selection.insert(c->path);
    else
        m_state->selection.remove(c->path);
    // Sent before selectionEdited, because the tab answers that signal by resetting this model.
    // After the second emit the index is stale and must not be used.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit selectionEdited();
    return true;
}

Qt::ItemFlags TrackSurgeryListModel::flags(const QModelIndex& index) const
{
    const TrackSurgeryCandidate* c = index.isValid() ? candidateAt(index.row()) : nullptr;
    if (!c)
        return Qt::NoItemFlags;
    // Files that can't be ticked stay enabled and selectable, so they can still be made current to
    // show their details; they only lose the checkbox. Selectable here means the view's
    // highlighted row, not the set of ticked files.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_state->isTrackCandidateSelectable(*c))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// --- tab --------------------------------------------------------------------

TrackSurgeonTab::TrackSurgeonTab(TrackSurgeonLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("track-surgeon-tab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The rules and the list together are taller than a small window: the tab scrolls.
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the scroll area, so the wrapped labels break anew as
    // the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 8, 0);
    column->setSpacing(8);
    column->addWidget(buildRulesCard(content));

    // 0 loading, 1 no inventories, 2 the files
    m_body = new QStackedWidget(content);
    // rebuild() picks these pages by number, so the three must be added in this order.
    m_body->addWidget(buildLoadingPage());
    m_body->addWidget(buildEmptyPage());
    m_body->addWidget(buildFilesPage());
    column->addWidget(m_body, 1);

    buildPickers();
    rebuild();
    // Started last, since a QCoro task begins running at the call and ends in rebuild(), which
    // needs the widgets built above. The returned task is dropped; the coroutine carries on
    // without it.
    reload();
}

// The rules every file is planned by: languages, the rule switches, and the
// default subtitle and original file choices.
QWidget* TrackSurgeonTab::buildRulesCard(QWidget* content)
{
    auto* card = new QGroupBox(content);
    auto* rules = new QVBoxLayout(card);
    auto* lead = surgeonLabel(QStringLiteral("Keep the languages you watch; drop the rest without re-encoding."), card);
    QFont strong = lead->font();
    strong.setBold(true);
    lead->setFont(strong);
    rules->addWidget(lead);
    rules->addWidget(
        surgeonLabel(QStringLiteral("Video is copied untouched. Originals follow the retention choice below, "
                                    "and every remux gets a Track Record row you can undo."),
                     card, true));
    // The pickers get a host and a layout to themselves, so buildPickers() can empty that layout
    // without touching the rest of the card.
    auto* pickersHost = new QWidget(card);
    m_pickers = new QVBoxLayout(pickersHost);
    m_pickers->setContentsMargins(0, 0, 0, 0);
    rules->addWidget(pickersHost);

    auto* ruleRow = new QHBoxLayout;
    ruleRow->addWidget(buildRuleChecks(card), 1);
    ruleRow->addLayout(buildRuleChoices(card), 1);
    rules->addLayout(ruleRow);
    return card;
}

QWidget* TrackSurgeonTab::buildRuleChecks(QWidget* card)
{
    auto* checks = new QGroupBox(QStringLiteral("Rules"), card);
    auto* checksColumn = new QVBoxLayout(checks);
    // Ties one checkbox to one rule. The store function is copied into the connection because it
    // is called long after this function has returned, and it runs before rulesChanged() so that
    // the new plans see the new value.
    auto addCheck = [&](const QString& text, bool on, std::function<void(bool)> store) {
        auto* box = new QCheckBox(text, checks);
        // Set before the signal is connected. The card is built before m_body exists, so a toggle
        // heard here would send rulesChanged() into rebuild() with no page stack to work on.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [this, store](bool v) {
            store(v);
            rulesChanged();
        });
        checksColumn->addWidget(box);
    };
    addCheck(QStringLiteral("Keep forced subtitles in any language"), m_state.keepForcedSubs,
             [this](bool v) { m_state.keepForcedSubs = v; });
    addCheck(QStringLiteral("Drop commentary tracks"), m_state.dropCommentary,
             [this](bool v) { m_state.dropCommentary = v; });
    addCheck(QStringLiteral("Keep audio and subtitles with no language tag"), m_state.keepUntagged,
             [this](bool v) { m_state.keepUntagged = v; });
    return checks;
}

QVBoxLayout* TrackSurgeonTab::buildRuleChoices(QWidget* card)
{
    auto* choices = new QVBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("Default subtitle"), card));
    auto* defaultSub = new ComboBox(card);
    defaultSub->setObjectName(QStringLiteral("default-subtitle"));
    for (DefaultSubtitlePolicy p :
         {DefaultSubtitlePolicy::forcedOnly, DefaultSubtitlePolicy::firstKept, DefaultSubtitlePolicy::none})
        defaultSub->addItem(defaultSubtitlePolicyLabel(p), int(p));
    // activated fires for a choice made by the user, not when code changes the current entry. The
    // policy is read from the entry's data rather than from its position, so entries can be
    // reordered without changing their meaning.
    connect(defaultSub, qOverload<int>(&QComboBox::activated), this, [this, defaultSub](int i) {
        m_state.defaultSubtitle = DefaultSubtitlePolicy(defaultSub->itemData(i).toInt());
        rulesChanged();
    });
    choices->addWidget(defaultSub);
    choices->addWidget(new QLabel(QStringLiteral("Original file"), card));
    auto* originals = new ComboBox(card);
    originals->setObjectName(QStringLiteral("original-file"));
    originals->addItem(QStringLiteral("Keep the original in the Originals folder (undo stays possible)"),
                       int(OriginalRetention::keepLocal));
    originals->addItem(QStringLiteral("Delete the original after a verified remux"), int(OriginalRetention::delete_));
    // No replanning here, unlike the other rules: the choice doesn't go into the plans and is read
    // by runSelected() when a run starts.
    connect(originals, qOverload<int>(&QComboBox::activated), this,
            [this, originals](int i) { m_state.originals = OriginalRetention(originals->itemData(i).toInt()); });
    choices->addWidget(originals);
    choices->addStretch(1);
    return choices;
}

QWidget* TrackSurgeonTab::buildLoadingPage()
{
    auto* ringHost = new QWidget(m_body);
    auto* ringRow = new QHBoxLayout(ringHost);
    // Equal stretches on both sides keep the ring in the middle.
    ringRow->addStretch(1);
    ringRow->addWidget(new ProgressRing(ringHost), 0, Qt::AlignTop);
    ringRow->addStretch(1);
    return ringHost;
}

QWidget* TrackSurgeonTab::buildEmptyPage()
{
    auto* empty = new QWidget(m_body);
    auto* emptyColumn = new QVBoxLayout(empty);
    auto* emptyText =
        surgeonLabel(QStringLiteral("No track inventories yet. New files get one when they are indexed; files "
                                    "already in the library are probed by the daily background check, up to "
                                    "300 a day."),
                     empty, true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    m_probe = new KitButton(QStringLiteral("Probe the library now"), KitButton::Kind::Standard, empty);
    m_probe->setObjectName(QStringLiteral("probe-library"));
    // Without a probe function the button stays hidden; probeLibraryNow() checks for the same
    // function again.
    m_probe->setVisible(bool(m_links.probeLibrary));
    connect(m_probe, &QPushButton::clicked, this, [this] { probeLibraryNow(); });
    emptyColumn->addWidget(m_probe, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    return empty;
}

QWidget* TrackSurgeonTab::buildFilesPage()
{
    auto* files = new QWidget(m_body);
    auto* filesColumn = new QVBoxLayout(files);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    m_warning = surgeonLabel(QString(), files);
    m_warning->setStyleSheet(
        QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().warningForeground()).name()));
    filesColumn->addWidget(m_warning);
    addSummaryRow(filesColumn, files);
    addFilterRow(filesColumn, files);
    addFileList(filesColumn, files);
    return files;
}

// The texts are left empty here: rebuild() writes the summary and the run button's count, and
// decides which buttons are enabled.
void TrackSurgeonTab::addSummaryRow(QVBoxLayout* filesColumn, QWidget* files)
{
    auto* summaryRow = new QHBoxLayout;
    m_summary = surgeonLabel(QString(), files);
    m_summary->setObjectName(QStringLiteral("track-summary"));
    summaryRow->addWidget(m_summary, 1);
    m_selectAll = new KitButton(QStringLiteral("Select all that change"), KitButton::Kind::Standard, files);
    // This changes the ticks in the state directly, not through the model's setData(), so
    // selectionEdited is not emitted and the rebuild has to be asked for here.
    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        m_state.toggleSelectAllThatChange();
        rebuild();
    });
    summaryRow->addWidget(m_selectAll);
    m_run = new KitButton(QString(), KitButton::Kind::Accent, files);
    m_run->setObjectName(QStringLiteral("run-track-surgery"));
    connect(m_run, &QPushButton::clicked, this, [this] { runSelected(); });
    summaryRow->addWidget(m_run);
    filesColumn->addLayout(summaryRow);
}

void TrackSurgeonTab::addFilterRow(QVBoxLayout* filesColumn, QWidget* files)
{
    auto* filterRow = new QHBoxLayout;
    m_filter = new TextBox(QStringLiteral("Filter by name or folder"), files);
    m_filter->addAction(kitIcon(QStringLiteral("search"), toQColor(KitTheme::current().palette().mutedTextColor())),
                        QLineEdit::LeadingPosition);
    // Runs on each edit of the text. Filter and sort only decide which rows are shown and in what
    // order, so rebuild() is enough and the plans are left alone.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_state.filterText = t;
        rebuild();
    });
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(new QLabel(QStringLiteral("Sort by"), files));
    m_sort = new ComboBox(files);
    for (TrackSurgeonSort s : {TrackSurgeonSort::saving, TrackSurgeonSort::dropped, TrackSurgeonSort::name})
        m_sort->addItem(trackSurgeonSortLabel(s), int(s));
    connect(m_sort, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        m_state.sort = TrackSurgeonSort(m_sort->itemData(i).toInt());
        rebuild();
    });
    filterRow->addWidget(m_sort);
    // Made without a text: rebuild() writes the label with its count and hides the box while the
    // count is zero. The same goes for the box after it.
    m_showFlagOnly = new QCheckBox(files);
    m_showFlagOnly->setToolTip(
        QStringLiteral("Files where nothing would be removed and only the default or forced "
                       "flags would change. Each one is rewritten in full and gets no smaller."));
    connect(m_showFlagOnly, &QCheckBox::toggled, this, [this](bool v) {
        m_state.setShowFlagOnlyFixes(v);
        rebuild();
    });
    filterRow->addWidget(m_showFlagOnly);
    m_showNothing = new QCheckBox(files);
    connect(m_showNothing, &QCheckBox::toggled, this, [this](bool v) {
        m_state.showNothingToChange = v;
        rebuild();
    });
    filterRow->addWidget(m_showNothing);
    filesColumn->addLayout(filterRow);
}

// The list of files, or the line that says why it is empty, and the chosen file's details.
void TrackSurgeonTab::addFileList(QVBoxLayout* filesColumn, QWidget* files)
{
    m_listOrEmpty = new QStackedWidget(files);
    m_model = new TrackSurgeryListModel(&m_state, this);
    // A tick also changes the run button, the select-all button and the summary, so the whole page
    // is brought up to date, not just the row.
    connect(m_model, &TrackSurgeryListModel::selectionEdited, this, [this] { rebuild(); });
    m_list = new QListView(m_listOrEmpty);
    m_list->setObjectName(QStringLiteral("track-surgery-list"));
    m_list->setModel(m_model);
    // The view may measure one row and use that size for the rest, which keeps a long list quick
    // to lay out.
    m_list->setUniformItemSizes(true);
    m_list->setMinimumHeight(220);
    m_list->setWordWrap(true);
    m_list->setTextElideMode(Qt::ElideRight);
    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showDetails(current); });
    m_listOrEmpty->addWidget(m_list);
    m_listEmpty = surgeonLabel(QString(), m_listOrEmpty, true);
    m_listEmpty->setAlignment(Qt::AlignCenter);
    m_listOrEmpty->addWidget(m_listEmpty);
    filesColumn->addWidget(m_listOrEmpty, 1);
    m_details = new QWidget(files);
    // Constructing the layout with a parent installs it there. showDetails() gets it back through
    // m_details->layout().
    new QVBoxLayout(m_details);
    m_details->layout()->setContentsMargins(0, 0, 0, 0);
    filesColumn->addWidget(m_details);
}

TrackSurgeonTab::~TrackSurgeonTab()
{
    *m_alive = false;
}

// Throws the pickers away and makes new ones from the state, so the chosen languages and the
// options on offer match the current files and rules. It can be called again at any time once the
// rules card exists.
void TrackSurgeonTab::buildPickers()
{
    while (QLayoutItem* item = m_pickers->takeAt(0)) {
        // Deleted later, not at once: a picker's own callback leads here through rulesChanged(),
        // so the picker being removed may still be running. The layout item is a separate object
        // that takeAt() hands over, hence the delete below.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto* audio = new KeptLanguagePicker(
        QStringLiteral("Keep audio in"),
        QStringLiteral("The first language becomes the default track. Audio in other languages is dropped."),
        QStringLiteral("audio"), m_state.keepAudioLanguages, m_state.trackLanguageOptions(QStringLiteral("audio")),
        [this](QStringList next) {
            // Stored first, since rulesChanged() plans from the state and then replaces the picker
            // that made this call.
            m_state.keepAudioLanguages = std::move(next);
            rulesChanged();
        });
    audio->setObjectName(QStringLiteral("keep-audio"));
    m_pickers->addWidget(audio);
    auto* subs = new KeptLanguagePicker(
        QStringLiteral("Keep subtitles in"),
        QStringLiteral(
            "Subtitles in other languages are dropped, unless they are forced and the rule below keeps them."),
        QStringLiteral("subtitle"), m_state.keepSubtitleLanguages,
        m_state.trackLanguageOptions(QStringLiteral("subtitle")), [this](QStringList next) {
            m_state.keepSubtitleLanguages = std::move(next);
            rulesChanged();
        });
    subs->setObjectName(QStringLiteral("keep-subtitles"));
    m_pickers->addWidget(subs);
}

// The path for a changed rule. The plans come first because rebuild() takes its rows, counts and
// warning from the state; rebuilding before that would show the results of the old rules.
void TrackSurgeonTab::rulesChanged()
{
    m_state.recomputeTrackPlans();
    buildPickers();
    rebuild();
}

QCoro::Task<> TrackSurgeonTab::reload()
{
    // The copy lives in the coroutine's own frame, so it can still be read after the tab is gone.
    // The destructor clears the shared flag, and the check after the wait returns before any
    // member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    QList<TrackSurgeryCandidate> loaded;
    try {
        loaded = co_await readTrackSurgeryCandidates(*m_links.database);
    } catch (const std::exception& e) {
        // Read as no inventories: the probe button below offers the way on.
        logLine(QStringLiteral("Tracks tab"),
                QStringLiteral("could not read the library's track inventories: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!*alive)
        co_return;
    // Also reached when the read failed, with an empty list, so the tab leaves the loading page
    // either way. From here until rebuild() the model's rows still refer to the old list, so
    // nothing should be awaited in between.
    m_state.setCandidates(std::move(loaded));
    m_loading = false;
    buildPickers();
    rebuild();
}

// Runs one probe at a time: m_probing turns away a second call until the first has ended. A failed
// probe is logged and then treated like a finished one, since part of the library may have been
// read by then.
QCoro::Task<> TrackSurgeonTab::probeLibraryNow()
{
    if (!m_links.probeLibrary || m_probing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_probing = true;
    // Shows the "Probing files…" text and disables the button before the wait begins.
    rebuild();
    // A copy: the tab, and its links, may go while the probe runs.
    const std::function<QCoro::Task<>()> probe = m_links.probeLibrary;
    try {
        co_await probe();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Tracks tab"),
                QStringLiteral("probing the library failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!*alive)
        co_return;
    // Cleared before reload(), whose closing rebuild() either shows the files or, if there are
    // still none, enables the button again.
    m_probing = false;
    co_await reload();
}

QCoro::Task<> TrackSurgeonTab::runSelected()
{
    // A copy of the files to run, so ticks changed during the waits below don't alter this run.
    const QList<TrackSurgeryCandidate> targets = m_state.runTargets();
    if (targets.isEmpty() || m_queueing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Read once, so the choice the user is asked to confirm is the one that gets queued, even if
    // the box is changed while the prompt is open.
    const OriginalRetention retention = m_state.originals;
    if (retention == OriginalRetention::delete_) {
        // Starts as refused: if no authorizeDeletion function was given, a run that deletes
        // originals ends here with nothing queued. Keeping the originals needs no prompt.
        bool allowed = false;
        const auto authorize = m_links.authorizeDeletion;
        if (authorize)
            allowed = co_await authorize(
                this,
                QStringLiteral("This deletes the original of each file once its new copy is checked. Enter your PIN or "
                               "password to go ahead."),
                QStringLiteral("Nothing was queued"),
                QStringLiteral("To go ahead without it, keep the originals in the Originals folder instead."));
        if (!allowed || !*alive)
            co_return;
    }
    m_queueing = true;
    rebuild();
    // The label and the policy are worked out once and shared by every file of the run.
    const QString label = trackSurgeonLabel(m_state.rules());
    OriginalsPolicy policy;
    policy.retention = retention;
    TranscodeQueueService* queue = m_links.queue;
    int queued = 0;
    QStringList failed;
    // Queues the files one after another, and a failure doesn't stop the rest. With five files of
    // which one throws, queued ends at 4, failed holds one name and the notice is a warning.
    for (const TrackSurgeryCandidate& c : targets) {
        const TrackPlan plan = c.plan.value_or(TrackPlan{});
        try {
            co_await queue->enqueueTrackSurgery(c.path, label, plan, policy);
            ++queued;
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Tracks tab"),
                    QStringLiteral("could not queue %1: %2").arg(c.path, QString::fromUtf8(e.what())));
            failed << c.shownName();
        } catch (...) {
            failed << c.shownName();
        }
        // Checked after each wait, as the tab may close halfway. The loop then stops without a
        // notice or the onQueued call; files already queued are not taken back.
        if (!*alive)
            co_return;
    }
    m_queueing = false;
    // Every tick is cleared, those of failed files too; the notice names what failed. Flag and
    // ticks are both reset before rebuild(), so the run button comes back as "Run on 0 selected"
    // and disabled.
    m_state.selection.clear();
    rebuild();
    const std::optional<QString> failures = trackSurgeryFailuresText(failed);
    ScreenNotices(this).notice(failures ? NoticeSeverity::Warning : NoticeSeverity::Success,
                               trackSurgeryQueuedTitle(queued), failures.value_or(QString()));
    // Told the number that was queued, without the failures, and called even when that number is
    // 0.
    if (m_links.onQueued)
        m_links.onQueued(queued);
}

// Brings every widget in line with the state, and is called after each change to it. Loading comes
// before the empty case, so an unread library isn't reported as having no inventories; both return
// early because the files page is hidden then.
void TrackSurgeonTab::rebuild()
{
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_state.candidates.isEmpty()) {
        m_body->setCurrentIndex(1);
        m_probe->setText(m_probing ? QStringLiteral("Probing files…") : QStringLiteral("Probe the library now"));
        m_probe->setEnabled(!m_probing);
        return;
    }
    m_body->setCurrentIndex(2);
    const std::optional<QString> warning = m_state.lowSavingWarning();
    m_warning->setVisible(warning.has_value());
    m_warning->setText(warning.value_or(QString()));
    m_summary->setText(m_state.summaryLine());
    m_selectAll->setText(m_state.allThatChangeSelected() ? QStringLiteral("Clear selection")
                                                         : QStringLiteral("Select all that change"));
    m_selectAll->setEnabled(m_state.withRemovalsCount() > 0);
    // Counts the whole set of ticks, so files that the filter hides at the moment are included.
    m_run->setText(m_queueing ? QStringLiteral("Queueing…")
                              : QStringLiteral("Run on %1 selected").arg(m_state.selection.size()));
    m_run->setEnabled(!m_queueing && !m_state.selection.isEmpty());
    const int flagOnly = m_state.flagOnlyCount();
    // Hidden at zero, when there would be nothing to reveal. One file reads "Show 1 flag-only
    // fix", four read "Show 4 flag-only fixes".
    m_showFlagOnly->setVisible(flagOnly > 0);
    m_showFlagOnly->setText(flagOnly == 1 ? QStringLiteral("Show %1 flag-only fix").arg(flagOnly)
                                          : QStringLiteral("Show %1 flag-only fixes").arg(flagOnly));
    const int nothing = m_state.nothingToChangeCount();
    m_showNothing->setVisible(nothing > 0);
    m_showNothing->setText(QStringLiteral("Show %1 with nothing to change").arg(nothing));

    // Taken before the model resets, which drops the current index. The path is kept rather than
    // the row number, since sorting or filtering can move the file. With no current row this is an
    // empty string.
    const QString current = m_list->currentIndex().data(TrackSurgeryListModel::PathRole).toString();
    m_model->rebuild();
    if (m_model->rowCount() == 0) {
        // A filter of only spaces counts as no filter when choosing the message.
        m_listEmpty->setText(m_state.filterText.trimmed().isEmpty()
                                 ? QStringLiteral("Nothing to remove with these rules. Every file already matches.")
                                 : QStringLiteral("No files match the filter."));
        m_listOrEmpty->setCurrentWidget(m_listEmpty);
    } else {
        m_listOrEmpty->setCurrentWidget(m_list);
    }
    QModelIndex again;
    // Finds the remembered file among the new rows: if it was row 3 and a new sort puts it first,
    // the index for row 0 is kept. An empty path ends the loop before its first pass, and a file
    // that is no longer shown leaves the index invalid.
    for (int r = 0; r < m_model->rowCount() && !current.isEmpty(); ++r)
        if (m_model->index(r).data(TrackSurgeryListModel::PathRole).toString() == current)
            again = m_model->index(r);
    if (again.isValid())
        m_list->setCurrentIndex(again);
    // Called directly because a model reset drops the current row without emitting currentChanged.
    // With an invalid index this clears the details of a file that has left the list.
    showDetails(again);
}

void TrackSurgeonTab::showDetails(const QModelIndex& index)
{
    QLayout* layout = m_details->layout();
    // Empties the layout but keeps it for the next file. The old widgets go once control is back
    // in the event loop, so handlers still running on them can finish.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // No current row gives null, which hides the panel and ends here with nothing added.
    const TrackSurgeryCandidate* c = index.isValid() ? m_model->candidateAt(index.row()) : nullptr;
    m_details->setVisible(c != nullptr);
    if (!c)
        return;
    auto* path = surgeonLabel(c->path, m_details, true);
    QFont small = path->font();
    // Nine tenths of the label's own size: 10 points become 9.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    path->setFont(small);
    layout->addWidget(path);
    // The plan is passed along as the optional it is, so a file without one still gets its track
    // list. m_details is the parent and owns the new widget.
    layout->addWidget(new player::TrackKeepDropList(c->inventory, c->plan, m_details));
}

}  // namespace pel
