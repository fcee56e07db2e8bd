// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/PipelinesPanel.h"

#include "core/settings/TrashSettings.h"
#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/run/PipelineGuide.h"
#include "pipelines/run/PipelineRuns.h"
#include "pipelines/run/RunTexts.h"
#include "pipelines/model/StepListRules.h"
#include "pipelines/steps/TranscodeStep.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/TriggerEditorServices.h"
#include "pipelines/triggers/ui/PortalFolderChooser.h"
#include "pipelines/triggers/RemovableDrives.h"
#include "pipelines/triggers/ui/DriveTriggerPicker.h"
#include "pipelines/triggers/ui/TriggerPanel.h"
#include "pipelines/ui/StepListEditor.h"
#include "pipelines/ui/TemplateDialogs.h"
#include "pipelines/ui/TranscodeStepEditor.h"

#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/rules/RenameProfile.h"
#include "naming/track_record/TrashCalls.h"
#include "subtitles/models/CuratedModels.h"

#include "core/guard/PathAccessGuard.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace pel {

namespace {

// The HexArgb form keeps the alpha channel, so a translucent palette colour stays translucent when
// the result is put into a style sheet.
QString colourName(const ColorF& c)
{
    return toQColor(c).name(QColor::HexArgb);
}

// A focused button that is hidden or switched off hands the focus to the
// next control, and the scrolling pane jumps to wherever that is: the run
// card's buttons give theirs up instead, so the pane stays where it was.
void showAndEnable(QWidget* button, bool shown, bool enabled)
{
    // Focus has to be given up before the two calls below, because hiding or disabling a focused
    // widget is what makes Qt pass the focus on.
    if ((!shown || !enabled) && button->hasFocus())
        button->clearFocus();
    button->setVisible(shown);
    button->setEnabled(enabled);
}

// The label has no parent at first; the layout it is added to gives it one. The muted colour is
// read from the theme once, here, and baked into the style sheet. pointDelta is added to the
// default font size, so -1 gives text one point smaller and 0 leaves the font alone.
QLabel* textLabel(const QString& text, bool muted = false, int pointDelta = 0)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (muted)
        l->setStyleSheet(QStringLiteral("color: %1;").arg(colourName(KitTheme::current().palette().mutedTextColor())));
    if (pointDelta != 0) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() + pointDelta);
        l->setFont(f);
    }
    return l;
}

// The success hook runs only while the panel that started the run is there.
QCoro::Task<> followedBy(QPointer<PipelinesPanel> panel, std::function<QCoro::Task<>(QWidget*, QString)> hook,
                         QString path)
{
    // The QPointer turns null when the panel is destroyed, so a file that finishes after that runs
    // no hook. The check covers only the start: the hook gets a plain pointer and has to watch the
    // panel's life itself across its own awaits.
    if (!panel)
        co_return;
    co_await hook(panel.data(), std::move(path));
}

// The database is taken by value so the coroutine's frame shares ownership while the read is
// suspended. A failed read is not caught here and reaches whoever awaits the list.
QCoro::Task<QList<ServerChoice>> savedServers(std::shared_ptr<db::AppDatabase> database)
{
    const QList<db::ServerConnectionRow> rows = co_await database->allServerConnections();
    QList<ServerChoice> out;
    for (const db::ServerConnectionRow& r : rows)
        out.push_back({r.id, r.serverType, r.name, r.url});
    co_return out;
}

}  // namespace

// --- panel ----------------------------------------------------------------------

PipelinesPanel::PipelinesPanel(PipelinesPanelLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    PipelineRunQueue& queue = m_links.runs->queue();
    // The model has to exist before addRunCard(), which hands it to the tree view. The connect
    // calls come after all the build calls for the same reason: they use the buttons, editor and
    // views those calls create.
    m_queueModel = std::make_unique<RunQueueModel>(queue);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_status = textLabel(QStringLiteral("Loading pipelines…"), true);
    m_status->setAlignment(Qt::AlignCenter);
    // Page 0 of m_stack is this loading or error text and page 1 is the body added at the end.
    // rebuild() switches by these numbers, so the order of the addWidget calls matters.
    m_stack->addWidget(m_status);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildRail());
    row->addWidget(new Divider(Qt::Vertical));

    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    paneLayout->addWidget(buildHeader());

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pipeline-pane-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    addStepsSection(col);
    col->addSpacing(20);

    addRunCard(col);
    // An empty slot in the column. showTriggers() puts the trigger panel of the shown pipeline
    // here and replaces it when another one is shown, so its place between the run card and the
    // stretch stays fixed.
    m_triggerHost = new QVBoxLayout;
    col->addSpacing(16);
    col->addLayout(m_triggerHost);
    col->addStretch(1);
    scroll->setWidget(content);
    paneLayout->addWidget(scroll, 1);
    // Page 0 is the pipeline pane and page 1 the empty notice; rebuild() picks between them by
    // index, depending on whether shown() finds a template.
    m_paneStack = new QStackedWidget;
    m_paneStack->addWidget(pane);
    m_paneStack->addWidget(buildEmptyPane());
    row->addWidget(m_paneStack, 1);
    m_stack->addWidget(body);

    connectRailAndSteps();
    connectRunCard(queue);

    // The saved id is taken without setting m_userChose, so rebuild() may still replace it when
    // the list no longer has that template.
    if (m_links.preferences)
        if (const std::optional<qint64> saved = kSelectedKey.stored(*m_links.preferences))
            m_selected = *saved;
    PipelineList* list = m_links.list;
    connect(list, &PipelineList::changed, this, &PipelinesPanel::rebuild);
    // A load error replaces the view only while no list has ever arrived. Once there is a value, a
    // later failed read leaves the pipelines on screen.
    connect(list, &PipelineList::failed, this, [this](const QString& error) {
        if (m_links.list->value())
            return;
        m_status->setText(QStringLiteral("Could not load pipelines: ") + error);
        m_stack->setCurrentIndex(0);
    });
    // Paired with removeListener() in the destructor. The direct rebuild() after it shows a list
    // that is already loaded without waiting for the next changed signal, and otherwise leaves the
    // loading page up.
    list->addListener();
    rebuild();
}

// The Pipelines heading with its buttons sits above the scroll area and so stays in place, while
// the Actions heading scrolls along with both tile lists. The counts, tiles and fold icons stay
// blank until fillRail() runs.
QWidget* PipelinesPanel::buildRail()
{
    auto* listColumn = new QWidget;
    listColumn->setFixedWidth(280);
    auto* listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(12, 12, 12, 12);
    if (m_links.leave) {
        auto* back = new KitButton(QStringLiteral("Back to Smart renaming"));
        connect(back, &QPushButton::clicked, this, [this] { m_links.leave(); });
        listLayout->addWidget(back);
    }
    auto [pipelinesHead, pipelinesLine] =
        railSectionHeader(QStringLiteral("pipelines"), QStringLiteral("Pipelines"), m_pipelineCount, m_foldPipelines);
    auto* walkthrough = new IconButton(QStringLiteral("info"), QStringLiteral("Open the Pipelines walkthrough"));
    walkthrough->setObjectName(QStringLiteral("pipelines-walkthrough"));
    // The button is built even without a walkthrough page and merely hidden, so
    // connectRailAndSteps() can connect it without a check.
    walkthrough->setVisible(bool(m_links.walkthroughPage));
    m_walkthrough = walkthrough;
    pipelinesLine->addWidget(walkthrough);
    auto* copyGuideButton =
        new IconButton(QStringLiteral("copy"), QStringLiteral("Copy an AI guide: paste it into Claude (or any AI) and "
                                                              "describe the flow you want. It replies with the steps "
                                                              "to add here."));
    copyGuideButton->setObjectName(QStringLiteral("pipelines-copy-guide"));
    m_copyGuide = copyGuideButton;
    pipelinesLine->addWidget(copyGuideButton);
    m_newPipeline = new IconButton(QStringLiteral("add"), QStringLiteral("Add a new pipeline"));
    m_newPipeline->setObjectName(QStringLiteral("pipelines-add-pipeline"));
    pipelinesLine->addWidget(m_newPipeline);
    listLayout->addWidget(pipelinesHead);

    auto* railScroll = new QScrollArea;
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* railContent = new QWidget;
    auto* railCol = new QVBoxLayout(railContent);
    railCol->setContentsMargins(0, 0, 0, 0);
    railCol->setSpacing(2);
    m_pipelineTiles = tileList(&m_pipelineModel, QStringLiteral("pipeline-tiles"));
    railCol->addWidget(m_pipelineTiles);
    auto [actionsHead, actionsLine] =
        railSectionHeader(QStringLiteral("actions"), QStringLiteral("Actions"), m_actionCount, m_foldActions);
    m_newAction = new IconButton(QStringLiteral("add"), QStringLiteral("Add a new action"));
    m_newAction->setObjectName(QStringLiteral("pipelines-add-action"));
    actionsLine->addWidget(m_newAction);
    railCol->addWidget(actionsHead);
    m_actionsHint = textLabel(QStringLiteral("One step each. Open one and choose \"Turn into pipeline\" to add more "
                                             "steps."),
                              true, -1);
    railCol->addWidget(m_actionsHint);
    m_actionTiles = tileList(&m_actionModel, QStringLiteral("action-tiles"));
    railCol->addWidget(m_actionTiles);
    railCol->addStretch(1);
    railScroll->setWidget(railContent);
    listLayout->addWidget(railScroll, 1);
    return listColumn;
}

// Hands back the heading and its line, so the caller can append its own buttons, and fills count
// and fold for fillRail() to update later. The section string is also the key in m_folded, so it
// must match the literals fillRail() looks up.
std::pair<QWidget*, QHBoxLayout*> PipelinesPanel::railSectionHeader(const QString& section, const QString& title,
                                                                    QLabel*& count, QAbstractButton*& fold)
{
    auto* head = new QWidget;
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(0, 4, 0, 4);
    auto* chevron = new QToolButton;
    chevron->setAutoRaise(true);
    chevron->setObjectName(QStringLiteral("rail-fold-") + section);
    fold = chevron;
    line->addWidget(chevron);
    auto* name = textLabel(title);
    QFont f = name->font();
    f.setWeight(QFont::Bold);
    name->setFont(f);
    line->addWidget(name);
    count = textLabel(QString(), true);
    line->addWidget(count, 1);
    connect(chevron, &QAbstractButton::clicked, this, [this, section] { toggleSection(section); });
    return std::make_pair(head, line);
}

QListView* PipelinesPanel::tileList(PipelineListModel* model, const QString& name)
{
    auto* view = new QListView;
    view->setObjectName(name);
    view->setModel(model);
    // All tiles share one height, which fillRail() relies on when it sizes the view to its row
    // count. With every row visible the view needs no scroll bars of its own; the rail around it
    // scrolls instead.
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt's own selection is off because two lists share one selected pipeline. The models are
    // given the selected id in fillRail(), so choosing a tile in one list also clears the mark in
    // the other.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setItemDelegate(new TemplateTileDelegate(view));
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // The \"Runs when\" mark belongs to the last save, so any click on a tile drops it before
        // the pane is filled again. Clicking the tile already shown clears it too.
        m_continueCleared.reset();
        selectPipeline(index.data(PipelineListModel::kIdRole).toLongLong());
    });
    return view;
}

QWidget* PipelinesPanel::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("pipeline-header"));
    // The id selector keeps the background on the header itself; a bare rule would also reach the
    // labels and buttons inside it.
    header->setStyleSheet(QStringLiteral("#pipeline-header { background: %1; }")
                              .arg(colourName(KitTheme::current().palette().insetBackgroundColor())));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    m_name = textLabel(QString(), false, 5);
    QFont bold = m_name->font();
    bold.setWeight(QFont::DemiBold);
    m_name->setFont(bold);
    m_description = textLabel(QString(), true);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_name, 1);
    m_turnInto = new KitButton(QStringLiteral("Turn into pipeline"));
    m_turnInto->setObjectName(QStringLiteral("pipeline-turn-into"));
    m_renameTemplate = new KitButton(QStringLiteral("Rename"));
    m_renameTemplate->setObjectName(QStringLiteral("pipeline-rename"));
    m_duplicate = new KitButton(QStringLiteral("Duplicate"));
    m_duplicate->setObjectName(QStringLiteral("pipeline-duplicate"));
    m_delete = new KitButton(QStringLiteral("Delete"));
    m_delete->setObjectName(QStringLiteral("pipeline-delete"));
    m_delete->setStyleSheet(
        QStringLiteral("color: %1;").arg(colourName(KitTheme::current().palette().errorForeground())));
    for (KitButton* b : {m_turnInto, m_renameTemplate, m_duplicate, m_delete})
        titleRow->addWidget(b, 0, Qt::AlignTop);
    headerLayout->addLayout(titleRow);
    headerLayout->addWidget(m_description);
    return header;
}

void PipelinesPanel::addStepsSection(QVBoxLayout* col)
{
    m_interrupted = textLabel(QString(), true);
    // Stays hidden until connectRunCard() is told of at least one interrupted run.
    m_interrupted->hide();
    col->addWidget(m_interrupted);
    auto* stepsHead = new QHBoxLayout;
    stepsHead->addWidget(textLabel(QStringLiteral("Steps"), false, 2), 1);
    m_addStep = new KitButton(QStringLiteral("Add step"));
    m_addStep->setObjectName(QStringLiteral("pipeline-add-step"));
    stepsHead->addWidget(m_addStep);
    col->addLayout(stepsHead);
    m_builtInNote = textLabel(QString(), true, -1);
    col->addWidget(m_builtInNote);
    m_noSteps = new QFrame;
    m_noSteps->setObjectName(QStringLiteral("pipeline-no-steps"));
    m_noSteps->setStyleSheet(QStringLiteral("#pipeline-no-steps { border: 1px solid %1; border-radius: 8px; }")
                                 .arg(colourName(KitTheme::current().palette().borderColor())));
    auto* noStepsCol = new QVBoxLayout(m_noSteps);
    m_noStepsText = textLabel(QString(), true);
    noStepsCol->addWidget(m_noStepsText);
    m_addFirstStep = new KitButton(QStringLiteral("Add first step"), KitButton::Kind::Accent);
    m_addFirstStep->setObjectName(QStringLiteral("pipeline-add-first-step"));
    noStepsCol->addWidget(m_addFirstStep, 0, Qt::AlignLeft);
    col->addWidget(m_noSteps);
    // The editor does not save anything itself: it hands over the whole new step list, and
    // saveSteps() decides whether it is stored. The returned task is dropped, since a QCoro task
    // starts at once and runs on unawaited, so a failure reaches the user through the notice
    // saveSteps() posts.
    m_editor =
        new StepListEditor([this](QList<PipelineStep> steps, std::optional<QPair<int, int>> cleared,
                                  QList<int> reported) { saveSteps(std::move(steps), cleared, std::move(reported)); });
    col->addWidget(m_editor);
}

void PipelinesPanel::addRunCard(QVBoxLayout* col)
{
    m_cardTitle = textLabel(QString(), false, 2);
    col->addWidget(m_cardTitle);
    m_counts = textLabel(QString());
    m_counts->setObjectName(QStringLiteral("run-card-counts"));
    col->addWidget(m_counts);
    m_hint = textLabel(QString(), true, -1);
    col->addWidget(m_hint);
    m_rows = new QTreeView;
    // setModel() does not take ownership; the panel keeps the model through m_queueModel.
    m_rows->setModel(m_queueModel.get());
    m_rows->setUniformRowHeights(true);
    // A single click already opens or closes a row in connectRunCard(), so the built-in
    // double-click toggle would work against it.
    m_rows->setExpandsOnDoubleClick(false);
    m_rows->setItemDelegate(new PreviewLineDelegate(m_rows));
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setMinimumHeight(140);
    m_rows->header()->setStretchLastSection(true);
    m_rows->setColumnWidth(0, 240);
    m_rows->setColumnWidth(1, 140);
    col->addWidget(m_rows);
    m_drop = new RunDropZone;
    col->addWidget(m_drop);
    auto* buttons = new QHBoxLayout;
    // The text is left empty because refreshRunCard() sets it from the state of the queue and the
    // noun for the shown template.
    m_run = new KitButton(QString(), KitButton::Kind::Accent);
    m_clear = new KitButton(QStringLiteral("Clear queue"));
    m_clear->setObjectName(QStringLiteral("run-card-clear"));
    m_stop = new KitButton(QStringLiteral("Stop"));
    m_stop->setObjectName(QStringLiteral("run-card-stop"));
    m_remove = new KitButton(QStringLiteral("Remove from queue"));
    m_remove->setObjectName(QStringLiteral("run-card-remove"));
    buttons->addWidget(m_run);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    m_review = new KitButton(QStringLiteral("Review in Smart tab"));
    m_review->setObjectName(QStringLiteral("run-review-smart"));
    buttons->addWidget(m_review);
    buttons->addWidget(m_remove);
    col->addLayout(buttons);
}

QWidget* PipelinesPanel::buildEmptyPane()
{
    auto* empty = new QWidget;
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    auto* bigIcon = new QLabel;
    // The pixmap is drawn for the panel's device pixel ratio at this moment, so the icon is sharp
    // on a scaled display.
    bigIcon->setPixmap(kitIconPixmap(QStringLiteral("menu"), toQColor(KitTheme::current().palette().mutedTextColor()),
                                     48, devicePixelRatioF()));
    bigIcon->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(bigIcon);
    auto* emptyText = textLabel(QStringLiteral("No pipelines yet. Click + to add one."), true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(emptyText);
    emptyCol->addStretch(1);
    return empty;
}

void PipelinesPanel::connectRailAndSteps()
{
    connect(m_newPipeline, &QAbstractButton::clicked, this, [this] { createPipeline(false); });
    connect(m_newAction, &QAbstractButton::clicked, this, [this] { createPipeline(true); });
    connect(m_walkthrough, &QAbstractButton::clicked, this, &PipelinesPanel::showPipelinesWalkthrough);
    // Both buttons lead into the editor, whose result comes back through the callback given to it
    // in addStepsSection(). The first-step button shows only for a template without steps, when
    // the editor itself is hidden.
    connect(m_addStep, &QPushButton::clicked, m_editor, &StepListEditor::addStep);
    connect(m_addFirstStep, &QPushButton::clicked, m_editor, &StepListEditor::addStep);
    connect(m_editor, &StepListEditor::editRequested, this, [this](int i) { editStepSettings(i); });
    // The list is read at the moment of the click, so the guide describes the pipelines as last
    // loaded.
    connect(m_copyGuide, &QAbstractButton::clicked, this, [this] { copyGuide(m_listModel.pipelines()); });
    connect(m_turnInto, &QPushButton::clicked, this, [this] { turnIntoPipeline(); });
    connect(m_renameTemplate, &QPushButton::clicked, this, [this] { renameTemplate(); });
    connect(m_duplicate, &QPushButton::clicked, this, [this] { duplicate(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteTemplate(); });
    connect(m_editor, &StepListEditor::refused, this, [this](const QString& text) {
        if (NoticeOverlay* overlay = NoticeOverlay::of(this))
            overlay->showBar(
                new NoticeBar(NoticeSeverity::Warning, QStringLiteral("That step cannot move there"), text));
    });
}

void PipelinesPanel::connectRunCard(PipelineRunQueue& queue)
{
    connect(m_drop, &RunDropZone::dropped, this,
            [this](const QStringList& paths) { m_links.runs->queue().addPaths(paths); });
    connect(m_drop, &RunDropZone::clicked, this, [this] { pick(); });
    connect(m_run, &QPushButton::clicked, this, [this] { runShown(); });
    connect(m_review, &QPushButton::clicked, this, [this] {
        if (m_links.leave)
            m_links.leave();
    });
    // With a pipeline shown, clearing is limited to what the queue shows for that template; the
    // whole queue is cleared only when none is shown.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (const std::optional<PipelineTemplate> t = shown())
            m_links.runs->queue().clearShownFor(t->id);
        else
            m_links.runs->queue().clear();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_links.runs->queue().stop(); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const QModelIndex current = m_rows->currentIndex();
        // Preview lines are children of a file's row and cannot be removed on their own, so only a
        // top-level row counts. The row is translated through the model because its number is not
        // taken to be the position in the queue.
        if (current.isValid() && !current.parent().isValid())
            m_links.runs->queue().removeAt(m_queueModel->entryIndexOf(current.row()));
    });
    // Whether Remove is enabled depends on the current row, so moving through the list has to
    // refresh the card even though the queue itself did not change.
    connect(m_rows->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { refreshRunCard(); });
    // Clicking a row opens or closes its preview; the open state lives in the entry.
    connect(m_rows, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // Expansion belongs to the index in column 0, so a click in any other column is moved
        // there first. Clicks on preview lines have a valid parent and are ignored.
        if (index.isValid() && !index.parent().isValid())
            m_rows->setExpanded(index.siblingAtColumn(0), !m_rows->isExpanded(index.siblingAtColumn(0)));
    });
    // Copies the view's open state into the queue entry, so it outlives a model reset. A row
    // inside a preview gives -1 and is skipped.
    const auto keepOpenState = [this](const QModelIndex& index, bool open) {
        PipelineRunQueue& q = m_links.runs->queue();
        const int entry = index.parent().isValid() ? -1 : m_queueModel->entryIndexOf(index.row());
        if (entry < 0)
            return;
        if (open)
            spanPreview(index.row());
        // toggleExpanded() flips the state, so it may be called only when the two differ. When
        // restoreOpenRows() opens a row, the entry already says open and nothing is flipped;
        // without this test, restoring a row would close its entry again.
        if (q.entries()[entry].expanded != open)
            q.toggleExpanded(entry);
    };
    connect(m_rows, &QTreeView::expanded, this, [keepOpenState](const QModelIndex& i) { keepOpenState(i, true); });
    connect(m_rows, &QTreeView::collapsed, this, [keepOpenState](const QModelIndex& i) { keepOpenState(i, false); });
    // A reset makes the tree view forget which rows were open, so they are opened again from the
    // queue entries.
    connect(m_queueModel.get(), &QAbstractItemModel::modelReset, this, &PipelinesPanel::restoreOpenRows);
    connect(&queue, &PipelineRunQueue::changed, this, &PipelinesPanel::refreshRunCard);
    const auto interrupted = [this](int count) {
        if (count < 1)
            return;
        m_interrupted->setText(count == 1 ? QStringLiteral("One run was interrupted when PEL last stopped; its file "
                                                           "is where its last finished step left it.")
                                          : QString::number(count) +
                                                QStringLiteral(" runs were interrupted when PEL last stopped; each "
                                                               "file is where its last finished step left it."));
        m_interrupted->show();
    };
    // The count may be known already or arrive later, so the same function is called once now and
    // then connected to the signal. A count below 1 leaves the label hidden.
    interrupted(m_links.runs->interruptedCount());
    connect(m_links.runs, &PipelineRuns::interruptedRunsFound, this, interrupted);
}

// Each suspended coroutine holds a shared copy of m_alive. Setting it to false first tells them,
// when they resume, to return before they touch a member of the panel that is gone.
PipelinesPanel::~PipelinesPanel()
{
    *m_alive = false;
    // Its editors hold the chooser and the drive picker, which go first.
    delete m_triggers;
    if (m_links.list)
        m_links.list->removeListener();
}

// Looks the selected id up in the list last given to m_listModel and returns a copy, which callers
// can keep across an await while the list changes. It is empty when nothing is selected or when
// the selected id is not in that list.
std::optional<PipelineTemplate> PipelinesPanel::shown() const
{
    if (!m_selected)
        return std::nullopt;
    for (const PipelineTemplate& t : m_listModel.pipelines())
        if (t.id == *m_selected)
            return t;
    return std::nullopt;
}

// Brings the rail, the pane and the run card in line with the current list. It runs on each list
// change and after each selection, and is the place where a missing selection is replaced.
void PipelinesPanel::rebuild()
{
    const std::optional<QList<PipelineTemplate>>& value = m_links.list->value();
    // No value means the list has not loaded, which keeps the loading page; an empty list is a
    // loaded one and leads to the empty pane instead.
    if (!value) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // This has to come before shown() is called below, since shown() searches this model and would
    // otherwise answer from the old list.
    m_listModel.setPipelines(*value);
    m_stack->setCurrentIndex(1);
    const auto has = [&](qint64 id) {
        for (const PipelineTemplate& t : *value)
            if (t.id == id)
                return true;
        return false;
    };
    // A choice the user made is kept even if the list lacks it; the empty pane then shows until it
    // turns up. Otherwise a missing id is replaced. With saved id 7 and a list of 3 and 5, a run
    // on 5 selects 5, and with no run the first entry, 3, is taken. An empty list clears the
    // selection.
    if (!m_selected || (!m_userChose && !has(*m_selected))) {
        const PipelineRunQueue& queue = m_links.runs->queue();
        if (value->isEmpty())
            m_selected.reset();
        else if (queue.isRunning() && queue.templateId() && has(*queue.templateId()))
            m_selected = queue.templateId();
        else if (m_selected && has(*m_selected))
            ;
        else
            m_selected = value->first().id;
    }
    fillRail(*value);
    if (const std::optional<PipelineTemplate> t = shown()) {
        m_paneStack->setCurrentIndex(0);
        showPipeline(*t);
    } else {
        m_paneStack->setCurrentIndex(1);
        // Without a template there is nothing to preview against, so the queue model drops its old
        // source rather than showing lines for a pipeline no longer on screen.
        m_queueModel->setPreviewSource(std::nullopt, m_loadedProfiles);
    }
    refreshRunCard();
}

void PipelinesPanel::selectPipeline(qint64 id)
{
    m_selected = id;
    // Set before rebuild(), which would otherwise be free to replace an id that the list does not
    // hold yet.
    m_userChose = true;
    rebuild();
    if (m_links.preferences)
        kSelectedKey.storeLater(*m_links.preferences, qint64(id));
}

// Sorts the templates into the two rail lists by step count: exactly one step makes an action, and
// anything else, including none, a pipeline. It touches only the rail, so folding a section can
// call it without rebuilding the pane.
void PipelinesPanel::fillRail(const QList<PipelineTemplate>& all)
{
    QList<PipelineTemplate> pipelines;
    QList<PipelineTemplate> actions;
    // The cache is keyed by the steps' JSON, so each edit leaves an old entry behind. With 10
    // templates the limit is 4 * 10 + 64 = 104, and the 105th entry makes the next call start
    // afresh. Clearing costs only a recount.
    if (m_stepCounts.size() > 4 * all.size() + 64)
        m_stepCounts.clear();
    for (const PipelineTemplate& t : all) {
        auto count = m_stepCounts.constFind(t.stepsJson);
        if (count == m_stepCounts.constEnd())
            count = m_stepCounts.insert(t.stepsJson, int(t.steps().size()));
        (*count == 1 ? actions : pipelines).push_back(t);
    }
    m_pipelineCount->setText(QString::number(pipelines.size()));
    m_actionCount->setText(QString::number(actions.size()));
    // The selected id goes in before the tiles. Both models get the same id, and only the one that
    // holds that template can mark a tile.
    m_pipelineModel.setSelectedId(m_selected);
    m_actionModel.setSelectedId(m_selected);
    m_pipelineModel.setPipelines(std::move(pipelines));
    m_actionModel.setPipelines(std::move(actions));
    const bool pipelinesOpen = !m_folded.contains(QStringLiteral("pipelines"));
    const bool actionsOpen = !m_folded.contains(QStringLiteral("actions"));
    const QColor ink = toQColor(KitTheme::current().palette().secondaryTextColor());
    m_foldPipelines->setIcon(
        kitIcon(pipelinesOpen ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), ink));
    m_foldActions->setIcon(
        kitIcon(actionsOpen ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), ink));
    m_foldPipelines->setToolTip(pipelinesOpen ? QStringLiteral("Fold Pipelines") : QStringLiteral("Unfold Pipelines"));
    m_foldActions->setToolTip(actionsOpen ? QStringLiteral("Fold Actions") : QStringLiteral("Unfold Actions"));
    m_actionsHint->setVisible(actionsOpen);
    // Gives the view the exact height of its tiles, as its scroll bars are off: 3 rows make 3 *
    // kTileHeight + 2 pixels. An empty list gets height 0 and is hidden even when its section is
    // open.
    const auto fit = [](QListView* view, bool open) {
        view->setVisible(open && view->model()->rowCount() > 0);
        const int rows = view->model()->rowCount();
        view->setFixedHeight(rows == 0 ? 0 : rows * TemplateTileDelegate::kTileHeight + 2);
    };
    fit(m_pipelineTiles, pipelinesOpen);
    fit(m_actionTiles, actionsOpen);
}

void PipelinesPanel::toggleSection(const QString& section)
{
    // remove() reports whether the section was folded, so one call both tests and unfolds; when
    // there was nothing to remove, the section is folded instead.
    if (!m_folded.remove(section))
        m_folded.insert(section);
    if (const std::optional<QList<PipelineTemplate>>& value = m_links.list->value())
        fillRail(*value);
}

// Fills the whole pane from one template. Besides rebuild(), it is called when roots or profiles
// arrive, after a save and when a run starts or ends, so it must stay cheap to repeat and must not
// disturb a trigger panel that still fits.
void PipelinesPanel::showPipeline(const PipelineTemplate& t)
{
    // Creates m_roots and starts the profile reads that supply the names used in the step
    // summaries. Those reads call this method again when they finish.
    if (m_links.database)
        ensureEditorServices();
    m_name->setText(t.name);
    m_description->setText(t.description);
    m_description->setVisible(!t.description.isEmpty());
    const bool running = m_links.runs->queue().isRunning();
    StepListView view;
    view.templateId = t.id;
    view.steps = t.steps();
    view.builtIn = t.isBuiltIn;
    view.running = running;
    // The mark is passed on only to the template it was made for, since its numbers refer to that
    // template's steps.
    if (m_continueCleared && m_continueCleared->first == t.id)
        view.continueCleared = m_continueCleared->second;
    // The steps store ids; these tables let the editor show names instead. Profiles and roots are
    // read in the background, so a table may still be empty on the first pass and is filled on a
    // later one.
    for (const NamingPresetEntry& p : m_links.namingPresets)
        view.lookups.namingPresets.insert(p.id, p.name);
    for (auto it = m_renameProfiles.constBegin(); it != m_renameProfiles.constEnd(); ++it)
        view.lookups.renameProfiles.insert(it.key(), {it->first, it->second});
    if (m_roots && m_roots->rows())
        for (const db::LibraryRoot& r : *m_roots->rows())
            view.lookups.libraryRoots.insert(r.id, {r.path, r.type});
    view.lookups.transcodeProfiles = m_transcodeProfiles;
    view.editableKinds = editableStepKinds();
    m_editor->show(view);
    m_queueModel->setPreviewSource(t, m_loadedProfiles);
    m_addStep->setVisible(!t.isBuiltIn);
    m_addStep->setEnabled(!running);
    m_builtInNote->setVisible(t.isBuiltIn);
    // Ids of -1000 and below are the regex-profile actions, whose rules are edited elsewhere, so
    // they get their own wording. The text is set for a user's own template too, but the label is
    // hidden then.
    m_builtInNote->setText(
        t.id <= -1000
            ? QStringLiteral("This action runs your regex profile; change its rules in the Regex tab. Switch the step "
                             "off to skip it. Duplicate it to change the flow.")
            : QStringLiteral("Built-in: the steps, their order and when each one runs (\"Runs when\") are fixed. "
                             "Switch a step off to skip it, or change its settings with ✎. Duplicate it to change the "
                             "flow, or to run a step only when another fails."));
    // The editor and the placeholder frame take turns: with no steps the frame shows, and its
    // button starts the first step.
    const bool noSteps = view.steps.isEmpty();
    m_noSteps->setVisible(noSteps);
    m_editor->setVisible(!noSteps);
    m_noStepsText->setText(t.isBuiltIn
                               ? QStringLiteral("This built-in pipeline has no steps.")
                               : QStringLiteral("This pipeline has no steps yet — add one to start building it."));
    m_addFirstStep->setVisible(!t.isBuiltIn);
    m_addFirstStep->setEnabled(!running);
    const QString noun = templateNoun(int(view.steps.size()));
    m_turnInto->setVisible(view.steps.size() == 1);
    m_turnInto->setToolTip(running ? QStringLiteral("Stop the current run first")
                                   : QStringLiteral("Make an editable copy with a second step added, so this action "
                                                    "becomes a pipeline you can build on"));
    m_renameTemplate->setVisible(!t.isBuiltIn);
    m_renameTemplate->setToolTip(QStringLiteral("Rename this ") + noun);
    m_delete->setVisible(!t.isBuiltIn);
    m_delete->setToolTip(QStringLiteral("Delete this ") + noun);
    m_duplicate->setToolTip(
        t.isBuiltIn ? QStringLiteral("Built-in: the steps, their order and \"Runs when\" are fixed, but each step can "
                                     "be switched off, and its settings changed with its pencil. Duplicate to change "
                                     "the flow.")
                    : QStringLiteral("Duplicate this ") + noun);
    // Steps and templates are not to change while a run is using them, so the header buttons are
    // off for the whole run. refreshRunCard() calls this method again when the running state
    // changes.
    for (KitButton* b : {m_turnInto, m_renameTemplate, m_duplicate, m_delete})
        b->setEnabled(!running);
    showTriggers(t);
}

void PipelinesPanel::showTriggers(const PipelineTemplate& t)
{
    if (!m_links.database)
        return;
    const QString noun = templateNoun(int(t.steps().size()));
    // The panel is kept when both the template and the noun are the same, so the frequent
    // refreshes do not throw away what is open in it. The noun is compared because a step count
    // that passes through one turns \"action\" into \"pipeline\" and the other way round.
    if (m_triggers && m_triggers->pipelineId() == t.id && m_triggers->noun() == noun)
        return;
    if (m_triggers) {
        // The old panel is hidden and unparented at once, so it leaves the layout before its
        // replacement is added. Its deletion waits for the event loop, as this call may come from
        // a signal still being handled.
        m_triggers->hide();
        m_triggers->setParent(nullptr);
        m_triggers->deleteLater();
        m_triggers = nullptr;
    }
    // The regex-profile actions (-1000 and below) have no triggers; a template
    // not saved yet has none to show. The other built-ins keep theirs, among
    // them the schedules older releases saved for them.
    if (t.id <= -1000 || t.id == 0)
        return;
    ensureEditorServices();
    TriggerPanelLinks links;
    links.database = m_links.database;
    links.chooser = m_folderChooser.get();
    links.picker = m_drivePicker.get();
    links.drives = m_attached;
    links.roots = m_roots;
    // The allowed folders are read again after a trigger changes. The lambda holds a plain
    // pointer, so the guard has to outlive the trigger panel.
    if (PathAccessGuard* guard = m_links.guard)
        links.afterChange = [guard]() -> QCoro::Task<> { co_await guard->loadAllowedRoots(); };
    m_triggers = new PipelineTriggerPanel(std::move(links), t, noun);
    m_triggerHost->addWidget(m_triggers);
}

// Every change to the steps goes through here, from the list editor as well as the settings
// dialogs. It checks that no run is active, asks for consent if originals would be deleted, stores
// the steps and then tells the user. The result is true only when the steps were stored, which
// editTranscode() uses to decide whether to ask again.
QCoro::Task<bool> PipelinesPanel::saveSteps(QList<PipelineStep> steps, std::optional<QPair<int, int>> continueCleared,
                                            QList<int> reported)
{
    std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return false;
    // The flag is copied into the coroutine's frame before the first await, because m_alive cannot
    // be read once the panel is gone. It has to be tested after each await, before any member is
    // used.
    const std::shared_ptr<bool> alive = m_alive;
    const bool allowed = co_await deleteOriginalsGuard(t->steps(), steps);
    if (!*alive || !allowed)
        co_return false;
    // Only now, with the save allowed, is the old mark dropped; a refused save leaves the pane as
    // it was.
    m_continueCleared.reset();
    // Has to be read before setSteps() below overwrites the steps in t.
    const bool wasAction = t->steps().size() == 1;
    PipelineTemplateStore& store = m_links.runs->templates();
    QString failure;
    try {
        // A built-in keeps its own definition and has only the differences stored as overrides; a
        // user's template is written back whole.
        if (t->isBuiltIn) {
            co_await store.saveBuiltInOverrides(*t, steps);
        } else {
            t->setSteps(steps);
            co_await store.save(*t);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // With the panel gone the save may still have worked, so the caller gets the true outcome, but
    // no notice is shown, as that would need the panel.
    if (!*alive)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not save the pipeline"),
                      QStringLiteral("Nothing was changed. Try again."), failure);
        co_return false;
    }
    if (!reported.isEmpty())
        showInfo(QStringLiteral("\"Runs when\" changed"), runsWhenChangedText(reported));
    // The mark is set after the save, and the pane is then filled again to display it. The
    // template is looked up once more, so the steps shown are the list's latest.
    if (continueCleared) {
        m_continueCleared = std::make_pair(t->id, *continueCleared);
        // The list may have published the saved steps already.
        if (const std::optional<PipelineTemplate> now = shown())
            showPipeline(*now);
    }
    if (t->isBuiltIn) {
        // Built-ins ask the list to read again explicitly. The branch below speaks up only when
        // the template changes sections: going from 1 step to 2 or to 0 makes it a pipeline, 2 to
        // 1 an action, and 2 to 3 shows nothing. This has to follow the same one-step rule as
        // fillRail().
        m_links.list->refresh();
    } else if (wasAction != (steps.size() == 1)) {
        const QString quoted = QLatin1Char('"') + t->name + QLatin1Char('"');
        if (steps.size() == 1)
            showInfo(QStringLiteral("Now an action"),
                     quoted + QStringLiteral(" now has one step, so it is listed under Actions. It is still open "
                                             "here; the pencil in its header renames it if the name no longer fits."));
        else
            showInfo(QStringLiteral("Now a pipeline"),
                     quoted + QStringLiteral(" now has ") + QString::number(steps.size()) +
                         QStringLiteral(" steps, so it is listed under Pipelines. It is still open here; the pencil "
                                        "in its header renames it if the name no longer fits."));
    }
    co_return true;
}

void PipelinesPanel::ensureEditorServices()
{
    // m_folderChooser doubles as the mark that everything here is set up. It is assigned first, so
    // a showPipeline() call triggered by the reads below comes straight back instead of building a
    // second set.
    if (m_folderChooser)
        return;
    m_folderChooser = std::make_unique<PortalFolderChooser>(this);
    m_drivePicker = std::make_unique<DialogDrivePicker>(
        this, [] { return listRemovableDrives(); },
        [](QWidget* context, QString title, QString start) { return chooseFolder(context, title, start); });
    m_attached = new AttachedDrives(this);
    // Without a database the live list is given a fixed empty set of roots, so m_roots is never
    // null after this method and the library step editor can use it.
    m_roots = m_links.database ? new LibraryRootsLive(m_links.database, this)
                               : new LibraryRootsLive(std::optional<QStringList>(QStringList()), this);
    // The summaries name the roots once they are read.
    connect(m_roots, &LibraryRootsLive::changed, this, [this] {
        if (const std::optional<PipelineTemplate> t = shown())
            showPipeline(*t);
    });
    // Both tables are watched and also read once now, so the summaries follow a profile that is
    // renamed or removed elsewhere.
    if (m_links.database) {
        m_links.database->onTableChanges(this, db::tables::renameProfiles, std::nullopt,
                                         [this] { loadRenameProfiles(); });
        m_links.database->onTableChanges(this, db::tables::transcodeProfiles, std::nullopt,
                                         [this] { loadTranscodeProfiles(); });
        loadRenameProfiles();
        loadTranscodeProfiles();
    }
}

// A preview line is one piece of text, so each child row is stretched over all columns instead of
// being cut off at the width of the first.
void PipelinesPanel::spanPreview(int row)
{
    const QModelIndex parent = m_queueModel->index(row, 0);
    for (int i = 0, n = m_queueModel->rowCount(parent); i < n; ++i)
        m_rows->setFirstColumnSpanned(i, parent, true);
}

// Runs after a model reset, when the view has lost both its open rows and its spans. The spans are
// set first, so a row opens with its preview already laid out.
void PipelinesPanel::restoreOpenRows()
{
    const QList<RunQueueEntry>& entries = m_links.runs->queue().entries();
    for (int row = 0, n = m_queueModel->rowCount(); row < n; ++row)
        if (const int entry = m_queueModel->entryIndexOf(row); entry >= 0 && entries[entry].expanded) {
            spanPreview(row);
            m_rows->setExpanded(m_queueModel->index(row, 0), true);
        }
}

QCoro::Task<> PipelinesPanel::loadRenameProfiles()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Two table changes close together start two reads. If the first, number 1, finishes after the
    // second has raised the counter to 2, it finds 1 != 2 and drops its older result.
    const int generation = ++m_profilesGeneration;
    const std::shared_ptr<db::AppDatabase> database = m_links.database;
    QHash<qint64, std::pair<QString, int>> profiles;
    QList<RenameProfile> loaded;
    try {
        // The repository works on a reference, so the local shared pointer above is what keeps the
        // database alive until the read ends. It is used without a null check;
        // ensureEditorServices() calls this method only with a database.
        DatabaseRenameProfileRepository repository(*database);
        const QList<RenameProfile> all = co_await repository.selectAll();
        loaded = all;
        for (const RenameProfile& p : all)
            profiles.insert(p.id, {p.name, int(p.rules().size())});
    } catch (...) {
        // A failed read is only logged, and the profiles from the last good read stay in use.
        // Nothing here touches a member, so it is fine for this to run after the panel is gone.
        logLine(QStringLiteral("PipelinesPanel"),
                QStringLiteral("could not read the rename profiles: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!*alive || generation != m_profilesGeneration)
        co_return;
    // The names and rule counts go to the step summaries and the full profiles to the queue's
    // preview; showPipeline() passes both on.
    m_renameProfiles = profiles;
    m_loadedProfiles = loaded;
    if (const std::optional<PipelineTemplate> t = shown())
        showPipeline(*t);
}

QCoro::Task<> PipelinesPanel::loadTranscodeProfiles()
{
    const std::shared_ptr<bool> alive = m_alive;
    // This read has a counter of its own; sharing one with the rename profiles would make each
    // kind of read cancel the other.
    const int generation = ++m_transcodeGeneration;
    QHash<qint64, QString> names;
    try {
        const QList<TranscodeProfile> all = co_await transcodeStepProfiles(m_links.database);
        for (const TranscodeProfile& p : all)
            names.insert(p.id, p.name);
    } catch (...) {
        logLine(QStringLiteral("PipelinesPanel"),
                QStringLiteral("could not read the transcode profiles: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!*alive || generation != m_transcodeGeneration)
        co_return;
    m_transcodeProfiles = names;
    if (const std::optional<PipelineTemplate> t = shown())
        showPipeline(*t);
}

// Lists the step kinds that get a settings button. It goes hand in hand with editStepSettings(): a
// kind added here without a branch there would give a button that does nothing. The last two kinds
// count only when the hook that edits them was supplied.
QStringList PipelinesPanel::editableStepKinds() const
{
    QStringList kinds{QStringLiteral("lookup"),
                      QStringLiteral("rename"),
                      QStringLiteral("move_to_library"),
                      QStringLiteral("notify_servers"),
                      QStringLiteral("subtitle_generate"),
                      QStringLiteral("subtitle_translate")};
    if (m_links.pickRenameProfile)
        kinds << QStringLiteral("regex_rename");
    if (m_links.editTranscodeStep)
        kinds << QStringLiteral("transcode");
    return kinds;
}

QCoro::Task<> PipelinesPanel::editStepSettings(int i)
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    const QList<PipelineStep> steps = t->steps();
    // The index comes from the editor's view, which may lag behind the list, so it is checked
    // against the steps as they are now.
    if (i < 0 || i >= steps.size())
        co_return;
    // A copy, as the step is still needed after the dialog closes and the list may have changed by
    // then. The template id and step count go along, so the later steps can tell whether it did.
    const PipelineStep current = steps[i];
    if (current.kind == QLatin1String("regex_rename")) {
        co_await editRegexProfile(i, current, t->id, steps.size());
        co_return;
    }
    if (current.kind == QLatin1String("transcode")) {
        co_await editTranscode(i, current, t->id, steps.size());
        co_return;
    }
    StepSettingsEditor* editor = nullptr;
    if (current.kind == QLatin1String("lookup"))
        editor = new LookupStepEditor(current.settings, m_links.namingPresets, this);
    else if (current.kind == QLatin1String("rename"))
        editor = new SmartRenameStepEditor(current.settings, m_links.namingPresets, this);
    else if (current.kind == QLatin1String("move_to_library")) {
        // The editor takes the roots by reference, and without a database showPipeline() has not
        // created them, so they must be set up here first.
        ensureEditorServices();
        editor = new MoveToLibraryStepEditor(current.settings, *m_roots, m_folderChooser.get(), this);
    } else if (current.kind == QLatin1String("subtitle_generate")) {
        QList<SpeechModelChoice> models;
        for (const ModelProfile& p : CuratedModels::asrProfiles())
            models.push_back({p.profileId, p.displayName});
        editor = new SubtitleGenerateStepEditor(current.settings, models, this);
    } else if (current.kind == QLatin1String("subtitle_translate")) {
        editor = new SubtitleTranslateStepEditor(current.settings, this);
    } else if (current.kind == QLatin1String("notify_servers")) {
        NotifyServersStepEditor::LoadServers load = m_links.loadServers;
        // The database is passed to savedServers() as an argument, so the coroutine owns its share
        // even after this lambda is destroyed. A loader supplied through the links takes
        // precedence.
        if (!load && m_links.database)
            load = [database = m_links.database] { return savedServers(database); };
        editor = new NotifyServersStepEditor(current.settings, std::move(load), this);
    }
    // A kind with no settings editor leaves the pointer null and nothing opens.
    if (!editor)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<Json> answer = co_await askStepEditor(editor);
    if (!*alive || !answer)
        co_return;
    co_await applyStepSettings(i, current, t->id, steps.size(), *answer);
}

// Turns the dialog's answer into a saved step. The answer is first run through
// PipelineStep::fromJson(), so settings it will not accept are never stored. Returns false for
// those, for a pipeline that changed meanwhile and for a refused save.
QCoro::Task<bool> PipelinesPanel::applyStepSettings(int i, PipelineStep current, qint64 templateId, qsizetype stepCount,
                                                    Json answer)
{
    Json object = Json::object();
    object["kind"] = current.kind;
    object["settings"] = answer;
    object["continueOnFailure"] = current.continueOnFailure;
    const std::optional<PipelineStep> checked = PipelineStep::fromJson(object);
    if (!checked)
        co_return false;
    // The list may have changed while the editor was open.
    const std::optional<PipelineTemplate> now = shown();
    // The answer is applied only if the same template is still shown with the same number of
    // steps. This also keeps i within range. With 3 steps when the dialog opened and 2 now, the
    // answer is dropped.
    if (!now || now->id != templateId || now->steps().size() != stepCount)
        co_return false;
    QList<PipelineStep> changed = now->steps();
    // Only the settings are replaced in a fresh copy of the steps, so a change made to their other
    // fields while the dialog was open is kept.
    changed[i].settings = checked->settings;
    const std::optional<QPair<int, int>> noContinueCleared;
    const bool saved = co_await saveSteps(changed, noContinueCleared);
    co_return saved;
}

QCoro::Task<> PipelinesPanel::editRegexProfile(int i, PipelineStep current, qint64 templateId, qsizetype stepCount)
{
    std::optional<qint64> profile;
    // JSON may hold the id as a whole number or as a floating one, so 12 and 12.0 both give 12. A
    // missing key or a value that is not a number means no profile is chosen yet.
    if (const auto it = current.settings.find("renameProfileId"); it != current.settings.end() && it->is_number())
        profile = it->is_number_integer() ? it->get<qint64>() : qint64(it->get<double>());
    const std::shared_ptr<bool> alive = m_alive;
    // The hook is copied so that it stays alive while its dialog is open, even if the panel is
    // destroyed. It must be set; editableStepKinds() offers this kind only when it is.
    const auto pick = m_links.pickRenameProfile;
    const std::optional<qint64> chosen = co_await pick(this, profile);
    // Picking the profile that is already set saves nothing. When none was set, any choice counts
    // as a change.
    if (!*alive || !chosen || chosen == profile)
        co_return;
    // The choice is the step's whole settings.
    const std::optional<PipelineTemplate> now = shown();
    if (!now || now->id != templateId || now->steps().size() != stepCount)
        co_return;
    QList<PipelineStep> changed = now->steps();
    changed[i].settings = Json{{"renameProfileId", *chosen}};
    const std::optional<QPair<int, int>> noContinueCleared;
    co_await saveSteps(changed, noContinueCleared);
}

QCoro::Task<> PipelinesPanel::editTranscode(int i, PipelineStep current, qint64 templateId, qsizetype stepCount)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto edit = m_links.editTranscodeStep;
    Json settings = current.settings;
    // A refused save (the trash confirmation or the app lock said no) opens
    // the editor again with what was just entered.
    for (;;) {
        const std::optional<Json> answer = co_await edit(this, settings);
        if (!*alive || !answer)
            co_return;
        const bool saved = co_await applyStepSettings(i, current, templateId, stepCount, *answer);
        // The loop ends on cancel, on success, when the panel is gone or, by the check below, when
        // another template or step count is shown. Only a save that failed for some other reason
        // goes round again.
        if (!*alive || saved)
            co_return;
        const std::optional<PipelineTemplate> now = shown();
        if (!now || now->id != templateId || now->steps().size() != stepCount)
            co_return;
        settings = *answer;
    }
}

// Decides whether a step list may be saved. A list that sends no originals to the trash passes at
// once. One that newly does so needs the user's confirmation and then the authorisation hook; one
// that already did skips the confirmation but still needs the hook. The lists are taken by value,
// as the caller's may change during the dialogs.
QCoro::Task<bool> PipelinesPanel::deleteOriginalsGuard(QList<PipelineStep> before, QList<PipelineStep> after)
{
    if (!sendsOriginalsToTrash(after))
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    if (!sendsOriginalsToTrash(before)) {
        // Used in the dialog's text when there are no preferences to read; otherwise the user's
        // own trash settings replace both values.
        bool trashOn = true;
        qint64 days = 30;
        if (PreferencesAccess* preferences = m_links.preferences) {
            trashOn = TrashSettings::enabled.read(*preferences);
            days = trashRetentionDays(*preferences);
        }
        const bool confirmed = co_await confirmDeleteOriginals(this, trashOn, days);
        if (!*alive || !confirmed)
            co_return false;
    }
    // Without a hook there is nothing further to ask, and the save goes ahead.
    if (!m_links.authorizeDeletion)
        co_return true;
    const bool authorised =
        co_await m_links.authorizeDeletion(this, QStringLiteral("Save a pipeline that deletes original files"),
                                           QStringLiteral("The pipeline was not saved"));
    co_return *alive&& authorised;
}

void PipelinesPanel::copyGuide(const QList<PipelineTemplate>& templates)
{
    QGuiApplication::clipboard()->setText(buildPipelineGuide(templates));
    // The clipboard is filled either way; only the notice depends on the panel being visible.
    if (!isVisible())
        return;
    if (NoticeOverlay* overlay = NoticeOverlay::of(this)) {
        auto* bar = new NoticeBar(NoticeSeverity::Success, QStringLiteral("AI pipeline guide copied"),
                                  QStringLiteral("Paste it into Claude (or any AI) and describe the flow you want. "
                                                 "Pipelines cannot load the file it replies with yet: make a new "
                                                 "pipeline and add its steps in the same order."));
        bar->setClosable(true);
        overlay->showBar(bar);
    }
}

void PipelinesPanel::showPipelinesWalkthrough()
{
    if (!m_links.walkthroughPage)
        return;
    auto* dialog = new ContentDialog(QStringLiteral("Pipelines — how it works"), this);
    // Each opening builds a new dialog and a new page, and closing destroys them, so no pointer is
    // kept. open() returns at once and does not block.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* page = m_links.walkthroughPage();
    // Fixed sizes: the documentation page lays itself out for this area.
    page->setFixedSize(920, 540);
    dialog->setContent(page);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    dialog->setMaximumSize(960, 700);
    dialog->open();
}

void PipelinesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Nothing is marked as checked while the preferences or the page are absent. Once it has been
    // checked, later show events, such as switching tabs, return here without reading the
    // preferences again.
    if (m_walkthroughChecked || !m_links.preferences || !m_links.walkthroughPage)
        return;
    m_walkthroughChecked = true;
    constexpr auto key = kWalkthroughSeenKey;
    if (key.stored(*m_links.preferences).value_or(false))
        return;
    // Recorded before the dialog opens, so the walkthrough offers itself once even if the panel is
    // hidden again before the timer fires. The button in the rail still opens it.
    key.storeLater(*m_links.preferences, true);
    // After the panel's first frame, and only while it is still shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            showPipelinesWalkthrough();
    });
}

void PipelinesPanel::showInfo(const QString& title, const QString& text)
{
    // Without an overlay to hold it, the notice is silently left out.
    if (NoticeOverlay* overlay = NoticeOverlay::of(this))
        overlay->showBar(new NoticeBar(NoticeSeverity::Info, title, text));
}

// Sets every part of the run card from the queue and the shown template, keeping no state of its
// own, so it can be called at any time. It runs on each change of the queue, on each change of the
// current row and at the end of rebuild().
void PipelinesPanel::refreshRunCard()
{
    const PipelineRunQueue& queue = m_links.runs->queue();
    const std::optional<PipelineTemplate> t = shown();
    const QString noun = templateNoun(t ? int(t->steps().size()) : 0);
    m_cardTitle->setText(QStringLiteral("Run this ") + noun + QStringLiteral(" manually"));
    const std::optional<qint64> card = t ? std::optional<qint64>(t->id) : std::nullopt;
    const QString counts = runCountsText(queue, card);
    m_counts->setText(counts);
    m_counts->setVisible(!counts.isEmpty());
    m_hint->setText(
        noun == QLatin1String("action")
            ? QStringLiteral("Drop files or folders below to queue them. The action runs on several files at once, up "
                             "to \"Files at once\" in Settings → Workflow. A transcode or subtitle generation "
                             "waits for a free slot. Click a row to see the live preview before running.")
            : QStringLiteral("Drop files or folders below to queue them. Several files go through the pipeline at "
                             "once, up to \"Files at once\" in Settings → Workflow, and each takes the steps "
                             "in order. Transcodes and subtitle generations wait for a free slot. Click a row to see "
                             "the live preview before running."));
    const bool listed = m_queueModel->rowCount() > 0;
    m_rows->setVisible(listed);
    m_drop->setText(listed ? QStringLiteral("Drop more files, or click to pick")
                           : QStringLiteral("Drop files or a folder here, or click to pick"));
    const bool running = queue.isRunning();
    m_newPipeline->setEnabled(!running);
    m_newAction->setEnabled(!running);
    m_newPipeline->setToolTip(running ? QStringLiteral("Stop the current run before adding a new pipeline")
                                      : QStringLiteral("Add a new pipeline"));
    m_newAction->setToolTip(running ? QStringLiteral("Stop the current run before adding a new action")
                                    : QStringLiteral("Add a new action"));
    // The step editor and header buttons were set for the running state held in the editor's view.
    // When a run starts or ends that no longer matches, and the pane is filled once more; on other
    // queue changes this costlier step is skipped.
    if (t && m_editor->view().running != running)
        showPipeline(*t);
    m_drop->setEnabled(true);
    m_run->setText(runButtonText(queue, noun));
    // Starting needs a shown pipeline, at least one waiting file and no active run. Clear and Stop
    // below take turns: the first shows between runs and the second during one, switched off once
    // a stop has been requested.
    showAndEnable(m_run, true, !running && queue.pendingCount() > 0 && t.has_value());
    showAndEnable(m_clear, !running, listed);
    showAndEnable(m_stop, running, !queue.stopRequested());
    m_stop->setText(queue.stopRequested() ? QStringLiteral("Stopping…") : QStringLiteral("Stop"));
    m_stop->setToolTip(
        queue.stopRequested()
            ? QStringLiteral("Stop already requested — finishing the steps that are running, then halting")
            : QStringLiteral("Stop every file that is running and skip the ones still waiting"));
    const QModelIndex current = m_rows->currentIndex();
    // A preview line or no current row gives -1, which the test below treats as not removable. A
    // file being processed cannot be removed either; the run has to be stopped first.
    const int currentEntry =
        current.isValid() && !current.parent().isValid() ? m_queueModel->entryIndexOf(current.row()) : -1;
    const bool removable = currentEntry >= 0 && queue.entries()[currentEntry].state != QLatin1String("running");
    // Looks only at the rows listed in the card, so a file in review that the model does not list
    // does not bring up the button.
    bool review = false;
    for (int row = 0, n = m_queueModel->rowCount(); row < n; ++row) {
        const int entry = m_queueModel->entryIndexOf(row);
        review = review || (entry >= 0 && queue.entries()[entry].state == QLatin1String("review"));
    }
    // Files whose names need a look are fixed on the Smart view this panel sits beside.
    m_review->setVisible(review);
    m_review->setEnabled(bool(m_links.leave));
    showAndEnable(m_remove, listed, removable);
    m_remove->setToolTip(removable ? QStringLiteral("Remove from queue")
                                   : QStringLiteral("This file is being processed now — use Stop to halt the run"));
}

QCoro::Task<> PipelinesPanel::pick()
{
    const std::optional<PipelineTemplate> t = shown();
    // Does nothing without a file chooser, without a shown pipeline or during a run. The pipeline
    // is needed for the dialog's title only; the files are added to the shared queue.
    if (!m_links.pickFiles || !t || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QString title = QStringLiteral("Pick file(s) to queue against \"") + t->name + QLatin1Char('"');
    const QStringList picked = co_await m_links.pickFiles(this, title);
    if (!*alive || picked.isEmpty())
        co_return;
    m_links.runs->queue().addPaths(picked);
}

// The template is copied into the coroutine's frame, so the run keeps the steps it started with
// while the list changes. No member is used after the await, so no alive check is needed even if
// the panel closes during a run.
QCoro::Task<> PipelinesPanel::runShown()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t)
        co_return;
    PipelineRuns* runs = m_links.runs;
    if (m_links.afterFileSucceeded) {
        // The queue can outlive the panel, so it is given a QPointer and a copy of the hook
        // instead of this. Both are passed on as arguments, which puts them in the frame of
        // followedBy() and keeps them valid while it is suspended.
        runs->queue().setOnSucceeded([self = QPointer<PipelinesPanel>(this), hook = m_links.afterFileSucceeded](
                                         QString path) { return followedBy(self, hook, std::move(path)); });
    }
    co_await runs->queue().start(*t, &runs->executor());
}

}  // namespace pel
