// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/ui/PipelinesPanel.h"

#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/run/PipelineGuide.h"
#include "pipelines/run/PipelineRuns.h"
#include "pipelines/run/RunTexts.h"
#include "pipelines/model/StepListRules.h"
#include "pipelines/steps/TranscodeStep.h"
#include "pipelines/triggers/PipelineTriggerStore.h"
#include "pipelines/triggers/TriggerEditorServices.h"
#include "pipelines/triggers/ui/PortalFolderChooser.h"
#include "pipelines/triggers/ui/TriggerPanel.h"
#include "pipelines/ui/StepListEditor.h"
#include "pipelines/ui/TemplateDialogs.h"

#include "naming/rules/DatabaseRenameProfileRepository.h"
#include "naming/rules/RenameProfile.h"
#include "naming/track_record/TrashCalls.h"
#include "subtitles/models/CuratedModels.h"

#include "core/guard/PathAccessGuard.h"

#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"

#include "core/types/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace pel {

namespace {

QString colourName(const ColorF& c)
{
    return toQColor(c).name(QColor::HexArgb);
}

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

// Started without waiting; only a log line tells of a failure.
QCoro::Task<> removeSavedSelection(PreferencesAccess& preferences)
{
    try {
        co_await preferences.remove(QString::fromLatin1(PipelinesPanel::kSelectedKey));
    } catch (...) {
        logLine(QStringLiteral("PipelinesPanel"),
                QStringLiteral("could not clear the saved selection: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<QList<ServerChoice>> savedServers(std::shared_ptr<db::AppDatabase> database)
{
    const QList<db::ServerConnectionRow> rows = co_await database->allServerConnections();
    QList<ServerChoice> out;
    for (const db::ServerConnectionRow& r : rows)
        out.push_back({r.id, r.serverType, r.name, r.url});
    co_return out;
}

}  // namespace

// --- list model ---------------------------------------------------------------

void PipelineListModel::setPipelines(QList<PipelineTemplate> pipelines)
{
    beginResetModel();
    m_pipelines = std::move(pipelines);
    endResetModel();
}

int PipelineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_pipelines.size());
}

QVariant PipelineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_pipelines.size())
        return {};
    const PipelineTemplate& t = m_pipelines[index.row()];
    if (role == Qt::DisplayRole) {
        const int steps = int(t.steps().size());
        return t.name + QStringLiteral("\n") + (t.isBuiltIn ? QStringLiteral("Built-in ") : QString()) +
               templateNoun(steps) + QStringLiteral(" · ") + QString::number(steps) +
               (steps == 1 ? QStringLiteral(" step") : QStringLiteral(" steps"));
    }
    if (role == Qt::ToolTipRole)
        return t.description.isEmpty() ? t.name : t.description;
    if (role == Qt::UserRole)
        return t.id;
    return {};
}

// --- queue model ----------------------------------------------------------------

RunQueueModel::RunQueueModel(PipelineRunQueue& queue, QObject* parent) : QAbstractTableModel(parent), m_queue(queue)
{
    m_rows = int(queue.entries().size());
    connect(&queue, &PipelineRunQueue::changed, this, &RunQueueModel::refresh);
}

void RunQueueModel::refresh()
{
    const int rows = int(m_queue.entries().size());
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

int RunQueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RunQueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant RunQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* titles[] = {"File", "State", "Details"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

QVariant RunQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_queue.entries().size())
        return {};
    const RunQueueEntry& e = m_queue.entries()[index.row()];
    if (role == Qt::ToolTipRole)
        return e.path;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
        case 0: return QFileInfo(e.path).fileName();
        case 1: return queueStateChipText(e);
        default: break;
    }
    if (e.state == QLatin1String("running"))
        return e.waitingFor ? laneWaitText(*e.waitingFor, e.queuePosition) : runProgressText(e);
    if (e.state == QLatin1String("failed"))
        return e.message ? QStringLiteral("This file could not be processed. ") + *e.message : QString();
    if (e.state == QLatin1String("handled"))
        return queueFallbackNote(e.fallbacks) + (e.message ? QStringLiteral(" ") + *e.message : QString());
    if (e.state == QLatin1String("done"))
        return e.note.value_or(QString());
    if (e.state == QLatin1String("review"))
        return QStringLiteral("The name could not be confirmed") +
               (e.message ? QStringLiteral(" (") + *e.message + QLatin1Char(')') : QString()) +
               QStringLiteral(". Fix or approve it on the Smart tab, then drop the file here again.");
    return e.message.value_or(QString());
}

// --- drop zone ------------------------------------------------------------------

RunDropZone::RunDropZone(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("run-drop-zone"));
    setMinimumHeight(80);
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    m_label = new QLabel;
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    col->addWidget(m_label);
    restyle();
}

void RunDropZone::setText(const QString& text)
{
    m_label->setText(m_dragging ? QStringLiteral("Release to queue") : text);
    setProperty("idleText", text);
}

void RunDropZone::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    QColor accent = toQColor(KitTheme::current().kitAccent());
    QColor tint = accent;
    tint.setAlphaF(0.08);
    const QString frame = m_dragging ? accent.name() : colourName(p.strongBorderColor());
    const QString fill = m_dragging ? tint.name(QColor::HexArgb) : QStringLiteral("transparent");
    setStyleSheet(QStringLiteral("#run-drop-zone { border: 1px dashed %1; border-radius: 8px; background: %2; }")
                      .arg(frame, fill));
    m_label->setStyleSheet(
        QStringLiteral("color: %1;").arg(m_dragging ? accent.name() : colourName(p.mutedTextColor())));
    m_label->setText(m_dragging ? QStringLiteral("Release to queue") : property("idleText").toString());
}

void RunDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    m_dragging = true;
    restyle();
}

void RunDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dragging = false;
    restyle();
}

void RunDropZone::dropEvent(QDropEvent* event)
{
    m_dragging = false;
    restyle();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit dropped(paths);
}

void RunDropZone::mouseReleaseEvent(QMouseEvent*)
{
    if (isEnabled())
        emit clicked();
}

// --- panel ----------------------------------------------------------------------

PipelinesPanel::PipelinesPanel(PipelinesPanelLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    PipelineRunQueue& queue = m_links.runs->queue();
    m_queueModel = std::make_unique<RunQueueModel>(queue);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_status = textLabel(QStringLiteral("Loading pipelines…"), true);
    m_status->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_status);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* listColumn = new QWidget;
    listColumn->setFixedWidth(280);
    auto* listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(12, 12, 12, 12);
    if (m_links.leave) {
        auto* back = new KitButton(QStringLiteral("Back to Smart renaming"));
        connect(back, &QPushButton::clicked, this, [this] { m_links.leave(); });
        listLayout->addWidget(back);
    }
    auto* railHead = new QHBoxLayout;
    railHead->addWidget(textLabel(QStringLiteral("Pipelines and actions"), false, 1), 1);
    auto* copyGuideButton =
        new IconButton(QStringLiteral("copy"), QStringLiteral("Copy an AI guide: paste it into Claude (or any AI) and "
                                                              "describe the flow you want. It replies with the steps "
                                                              "to add here."));
    copyGuideButton->setObjectName(QStringLiteral("pipelines-copy-guide"));
    m_copyGuide = copyGuideButton;
    railHead->addWidget(copyGuideButton);
    listLayout->addLayout(railHead);
    m_listView = new QListView;
    m_listView->setModel(&m_listModel);
    m_listView->setUniformItemSizes(true);
    m_listView->setSpacing(3);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listLayout->addWidget(m_listView, 1);
    auto* create = new QHBoxLayout;
    m_newPipeline = new KitButton(QStringLiteral("New pipeline"));
    m_newPipeline->setObjectName(QStringLiteral("pipeline-new"));
    m_newAction = new KitButton(QStringLiteral("New action"));
    m_newAction->setObjectName(QStringLiteral("action-new"));
    create->addWidget(m_newPipeline);
    create->addWidget(m_newAction);
    listLayout->addLayout(create);
    row->addWidget(listColumn);
    row->addWidget(new Divider(Qt::Vertical));

    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("pipeline-header"));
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
    paneLayout->addWidget(header);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    m_interrupted = textLabel(QString(), true);
    m_interrupted->hide();
    col->addWidget(m_interrupted);
    col->addWidget(textLabel(QStringLiteral("Steps"), false, 2));
    m_editor = new StepListEditor([this](QList<PipelineStep> steps, std::optional<QPair<int, int>> cleared) {
        saveSteps(std::move(steps), cleared);
    });
    col->addWidget(m_editor);
    m_addStep = new KitButton(QStringLiteral("Add step"));
    m_addStep->setObjectName(QStringLiteral("pipeline-add-step"));
    col->addWidget(m_addStep, 0, Qt::AlignLeft);
    col->addSpacing(20);

    m_cardTitle = textLabel(QString(), false, 2);
    col->addWidget(m_cardTitle);
    m_counts = textLabel(QString());
    col->addWidget(m_counts);
    m_hint = textLabel(QString(), true, -1);
    col->addWidget(m_hint);
    m_rows = new QTreeView;
    m_rows->setModel(m_queueModel.get());
    m_rows->setRootIsDecorated(false);
    m_rows->setUniformRowHeights(true);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setMinimumHeight(140);
    m_rows->header()->setStretchLastSection(true);
    m_rows->setColumnWidth(0, 240);
    m_rows->setColumnWidth(1, 140);
    col->addWidget(m_rows);
    m_drop = new RunDropZone;
    col->addWidget(m_drop);
    auto* buttons = new QHBoxLayout;
    m_run = new KitButton(QString(), KitButton::Kind::Accent);
    m_clear = new KitButton(QStringLiteral("Clear queue"));
    m_stop = new KitButton(QStringLiteral("Stop"));
    m_remove = new KitButton(QStringLiteral("Remove from queue"));
    buttons->addWidget(m_run);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    buttons->addWidget(m_remove);
    col->addLayout(buttons);
    m_triggerHost = new QVBoxLayout;
    col->addSpacing(16);
    col->addLayout(m_triggerHost);
    col->addStretch(1);
    scroll->setWidget(content);
    paneLayout->addWidget(scroll, 1);
    row->addWidget(pane, 1);
    m_stack->addWidget(body);

    connect(m_listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                m_userChose = true;
                m_continueCleared.reset();
                select(current.data(Qt::UserRole).toLongLong());
            });
    connect(m_newPipeline, &QPushButton::clicked, this, [this] { createPipeline(false); });
    connect(m_newAction, &QPushButton::clicked, this, [this] { createPipeline(true); });
    connect(m_addStep, &QPushButton::clicked, m_editor, &StepListEditor::addStep);
    connect(m_editor, &StepListEditor::editRequested, this, [this](int i) { editStepSettings(i); });
    connect(m_copyGuide, &QAbstractButton::clicked, this, [this] { copyGuide(m_listModel.pipelines()); });
    connect(m_turnInto, &QPushButton::clicked, this, [this] { turnIntoPipeline(); });
    connect(m_renameTemplate, &QPushButton::clicked, this, [this] { renameTemplate(); });
    connect(m_duplicate, &QPushButton::clicked, this, [this] { duplicate(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteTemplate(); });
    connect(m_editor, &StepListEditor::refused, this,
            [this](const QString& text) { postAppNotice(this, QStringLiteral("The step was not moved"), text); });
    connect(m_drop, &RunDropZone::dropped, this,
            [this](const QStringList& paths) { m_links.runs->queue().addPaths(paths); });
    connect(m_drop, &RunDropZone::clicked, this, [this] { pick(); });
    connect(m_run, &QPushButton::clicked, this, [this] { runShown(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_links.runs->queue().clear(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_links.runs->queue().stop(); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const QModelIndex current = m_rows->currentIndex();
        if (current.isValid())
            m_links.runs->queue().removeAt(current.row());
    });
    connect(m_rows->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { refreshRunCard(); });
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
    interrupted(m_links.runs->interruptedCount());
    connect(m_links.runs, &PipelineRuns::interruptedRunsFound, this, interrupted);

    if (m_links.preferences)
        if (const std::optional<qint64> saved = m_links.preferences->getInt(QString::fromLatin1(kSelectedKey)))
            m_selected = *saved;
    PipelineList* list = m_links.list;
    connect(list, &PipelineList::changed, this, &PipelinesPanel::rebuild);
    connect(list, &PipelineList::failed, this, [this](const QString& error) {
        if (m_links.list->value())
            return;
        m_status->setText(QStringLiteral("Could not load pipelines: ") + error);
        m_stack->setCurrentIndex(0);
    });
    list->addListener();
    rebuild();
}

PipelinesPanel::~PipelinesPanel()
{
    *m_alive = false;
    // Its editors hold the chooser and the drive picker, which go first.
    delete m_triggers;
    if (m_links.list)
        m_links.list->removeListener();
}

std::optional<PipelineTemplate> PipelinesPanel::shown() const
{
    if (!m_selected)
        return std::nullopt;
    for (const PipelineTemplate& t : m_listModel.pipelines())
        if (t.id == *m_selected)
            return t;
    return std::nullopt;
}

void PipelinesPanel::rebuild()
{
    const std::optional<QList<PipelineTemplate>>& value = m_links.list->value();
    if (!value) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_listModel.setPipelines(*value);
    m_stack->setCurrentIndex(1);
    const auto has = [&](qint64 id) {
        for (const PipelineTemplate& t : *value)
            if (t.id == id)
                return true;
        return false;
    };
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
    if (const std::optional<PipelineTemplate> t = shown()) {
        for (int i = 0; i < value->size(); ++i)
            if ((*value)[i].id == t->id) {
                const QSignalBlocker block(m_listView->selectionModel());
                m_listView->setCurrentIndex(m_listModel.index(i));
                m_listView->selectionModel()->select(m_listModel.index(i), QItemSelectionModel::ClearAndSelect);
            }
        showPipeline(*t);
    }
    refreshRunCard();
}

void PipelinesPanel::select(qint64 id)
{
    m_selected = id;
    const QList<PipelineTemplate>& all = m_listModel.pipelines();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].id == id && m_listView->currentIndex().row() != i) {
            const QSignalBlocker block(m_listView->selectionModel());
            m_listView->setCurrentIndex(m_listModel.index(i));
            m_listView->selectionModel()->select(m_listModel.index(i), QItemSelectionModel::ClearAndSelect);
        }
    if (m_links.preferences)
        m_links.preferences->setLater(QString::fromLatin1(kSelectedKey), PreferenceValue(qint64(id)));
    if (const std::optional<PipelineTemplate> t = shown())
        showPipeline(*t);
    refreshRunCard();
}

void PipelinesPanel::showPipeline(const PipelineTemplate& t)
{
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
    if (m_continueCleared && m_continueCleared->first == t.id)
        view.continueCleared = m_continueCleared->second;
    for (const NamingPresetEntry& p : m_links.namingPresets)
        view.lookups.namingPresets.insert(p.id, p.name);
    for (auto it = m_renameProfiles.constBegin(); it != m_renameProfiles.constEnd(); ++it)
        view.lookups.renameProfiles.insert(it.key(), {it->first, it->second});
    if (m_roots && m_roots->rows())
        for (const db::LibraryRoot& r : *m_roots->rows())
            view.lookups.libraryRoots.insert(r.id, {r.path, r.type});
    view.editableKinds = editableStepKinds();
    m_editor->show(view);
    m_addStep->setVisible(!t.isBuiltIn);
    m_addStep->setEnabled(!running);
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
    for (KitButton* b : {m_turnInto, m_renameTemplate, m_duplicate, m_delete})
        b->setEnabled(!running);
    showTriggers(t);
}

void PipelinesPanel::showTriggers(const PipelineTemplate& t)
{
    if (!m_links.database)
        return;
    const QString noun = templateNoun(int(t.steps().size()));
    // Built-ins have no triggers of their own.
    if (m_triggers && m_triggers->pipelineId() == t.id && m_triggers->noun() == noun && !t.isBuiltIn)
        return;
    if (m_triggers) {
        m_triggers->hide();
        m_triggers->setParent(nullptr);
        m_triggers->deleteLater();
        m_triggers = nullptr;
    }
    if (t.isBuiltIn || t.id <= 0)
        return;
    ensureEditorServices();
    TriggerPanelLinks links;
    links.database = m_links.database;
    links.chooser = m_folderChooser.get();
    links.picker = m_drivePicker.get();
    links.drives = m_attached;
    links.roots = m_roots;
    if (PathAccessGuard* guard = m_links.guard)
        links.afterChange = [guard]() -> QCoro::Task<> { co_await guard->loadAllowedRoots(); };
    m_triggers = new PipelineTriggerPanel(std::move(links), t, noun);
    m_triggerHost->addWidget(m_triggers);
}

QCoro::Task<> PipelinesPanel::saveSteps(QList<PipelineStep> steps, std::optional<QPair<int, int>> continueCleared)
{
    std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool allowed = co_await deleteOriginalsGuard(t->steps(), steps);
    if (!*alive || !allowed)
        co_return;
    m_continueCleared.reset();
    const bool wasAction = t->steps().size() == 1;
    PipelineTemplateStore& store = m_links.runs->templates();
    QString failure;
    try {
        if (t->isBuiltIn) {
            co_await store.saveBuiltInOverrides(*t, steps);
        } else {
            t->setSteps(steps);
            co_await store.save(*t);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not save the pipeline"),
                      QStringLiteral("Nothing was changed. Try again."), failure);
        co_return;
    }
    if (continueCleared) {
        m_continueCleared = std::make_pair(t->id, *continueCleared);
        // The list may have published the saved steps already.
        if (const std::optional<PipelineTemplate> now = shown())
            showPipeline(*now);
    }
    if (t->isBuiltIn) {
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
}

void PipelinesPanel::ensureEditorServices()
{
    if (m_folderChooser)
        return;
    m_folderChooser = std::make_unique<PortalFolderChooser>(this);
    m_drivePicker = std::make_unique<NoDrivePicker>();
    m_attached = new AttachedDrives(this);
    m_roots = m_links.database ? new LibraryRootsLive(m_links.database, this)
                               : new LibraryRootsLive(std::optional<QStringList>(QStringList()), this);
    // The summaries name the roots once they are read.
    connect(m_roots, &LibraryRootsLive::changed, this, [this] {
        if (const std::optional<PipelineTemplate> t = shown())
            showPipeline(*t);
    });
    if (m_links.database) {
        m_links.database->onTableChanges(this, QStringLiteral("rename_profiles"), std::nullopt,
                                         [this] { loadRenameProfiles(); });
        loadRenameProfiles();
    }
}

QCoro::Task<> PipelinesPanel::loadRenameProfiles()
{
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = ++m_profilesGeneration;
    const std::shared_ptr<db::AppDatabase> database = m_links.database;
    QHash<qint64, std::pair<QString, int>> profiles;
    try {
        DatabaseRenameProfileRepository repository(*database);
        const QList<RenameProfile> all = co_await repository.selectAll();
        for (const RenameProfile& p : all)
            profiles.insert(p.id, {p.name, int(p.rules().size())});
    } catch (...) {
        logLine(QStringLiteral("PipelinesPanel"),
                QStringLiteral("could not read the rename profiles: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!*alive || generation != m_profilesGeneration)
        co_return;
    m_renameProfiles = profiles;
    if (const std::optional<PipelineTemplate> t = shown())
        showPipeline(*t);
}

QStringList PipelinesPanel::editableStepKinds()
{
    return {QStringLiteral("lookup"),
            QStringLiteral("rename"),
            QStringLiteral("move_to_library"),
            QStringLiteral("notify_servers"),
            QStringLiteral("subtitle_generate"),
            QStringLiteral("subtitle_translate")};
}

QCoro::Task<> PipelinesPanel::editStepSettings(int i)
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    const QList<PipelineStep> steps = t->steps();
    if (i < 0 || i >= steps.size())
        co_return;
    const PipelineStep current = steps[i];
    StepSettingsEditor* editor = nullptr;
    if (current.kind == QLatin1String("lookup"))
        editor = new LookupStepEditor(current.settings, m_links.namingPresets, this);
    else if (current.kind == QLatin1String("rename"))
        editor = new SmartRenameStepEditor(current.settings, m_links.namingPresets, this);
    else if (current.kind == QLatin1String("move_to_library")) {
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
        if (!load && m_links.database)
            load = [database = m_links.database] { return savedServers(database); };
        editor = new NotifyServersStepEditor(current.settings, std::move(load), this);
    }
    if (!editor)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<Json> answer = co_await askStepEditor(editor);
    if (!*alive || !answer)
        co_return;
    Json object = Json::object();
    object["kind"] = current.kind;
    object["settings"] = *answer;
    object["continueOnFailure"] = current.continueOnFailure;
    const std::optional<PipelineStep> checked = PipelineStep::fromJson(object);
    if (!checked)
        co_return;
    // The list may have changed while the editor was open.
    const std::optional<PipelineTemplate> now = shown();
    if (!now || now->id != t->id || now->steps().size() != steps.size())
        co_return;
    QList<PipelineStep> changed = now->steps();
    changed[i].settings = checked->settings;
    const std::optional<QPair<int, int>> noContinueCleared;
    co_await saveSteps(changed, noContinueCleared);
}

QCoro::Task<bool> PipelinesPanel::deleteOriginalsGuard(QList<PipelineStep> before, QList<PipelineStep> after)
{
    if (!sendsOriginalsToTrash(after))
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    if (!sendsOriginalsToTrash(before)) {
        bool trashOn = true;
        qint64 days = 30;
        if (PreferencesAccess* preferences = m_links.preferences) {
            trashOn = preferences->getBool(QStringLiteral("trash_enabled")).value_or(true);
            days = trashRetentionDays(*preferences);
        }
        const bool confirmed = co_await confirmDeleteOriginals(this, trashOn, days);
        if (!*alive || !confirmed)
            co_return false;
    }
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

void PipelinesPanel::showInfo(const QString& title, const QString& text)
{
    if (NoticeOverlay* overlay = NoticeOverlay::of(this))
        overlay->showBar(new NoticeBar(NoticeSeverity::Info, title, text));
}

QCoro::Task<> PipelinesPanel::saveCopy(PipelineTemplate from, QList<PipelineStep> steps)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QList<PipelineStep> none;
    const bool allowed = co_await deleteOriginalsGuard(none, steps);
    if (!*alive || !allowed)
        co_return;
    PipelineTemplate copy;
    copy.name = from.name + QStringLiteral(" (copy)");
    copy.description = from.description;
    copy.setSteps(steps);
    QString failure;
    PipelineTemplate saved;
    try {
        saved = co_await m_links.runs->templates().save(copy);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not copy the ") + templateNoun(int(from.steps().size())),
                      QStringLiteral("Try again."), failure);
        co_return;
    }
    m_userChose = true;
    m_continueCleared.reset();
    m_selected = saved.id;
    if (m_links.preferences)
        m_links.preferences->setLater(QString::fromLatin1(kSelectedKey), PreferenceValue(qint64(saved.id)));
    rebuild();
}

QCoro::Task<> PipelinesPanel::duplicate()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    co_await saveCopy(*t, t->steps());
}

QCoro::Task<> PipelinesPanel::turnIntoPipeline()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || m_links.runs->queue().isRunning())
        co_return;
    QList<PipelineStep> steps = t->steps();
    steps << newEditorStep(nextStepKind(steps.isEmpty() ? QString() : steps.last().kind));
    co_await saveCopy(*t, steps);
}

QCoro::Task<> PipelinesPanel::renameTemplate()
{
    std::optional<PipelineTemplate> t = shown();
    if (!t || t->isBuiltIn || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<TemplateRenameAnswer> answer =
        co_await askTemplateRename(this, templateNoun(int(t->steps().size())), t->name, t->description);
    if (!*alive || !answer)
        co_return;
    const bool allowed = co_await deleteOriginalsGuard(t->steps(), t->steps());
    if (!*alive || !allowed)
        co_return;
    t->name = answer->name;
    t->description = answer->description;
    QString failure;
    try {
        co_await m_links.runs->templates().save(*t);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (*alive && !failure.isEmpty())
        postAppNotice(this, QStringLiteral("Could not rename the ") + templateNoun(int(t->steps().size())),
                      QStringLiteral("Nothing was changed. Try again."), failure);
}

QCoro::Task<> PipelinesPanel::deleteTemplate()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t || t->isBuiltIn || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool confirmed = co_await askTemplateDelete(this, templateNoun(int(t->steps().size())), t->name);
    if (!*alive || !confirmed)
        co_return;
    const qint64 id = t->id;
    QString failure;
    try {
        co_await m_links.runs->templates().remove(id);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Its triggers go even when the template row was already gone.
    if (m_links.database) {
        try {
            PipelineTriggerStore triggers(m_links.database);
            co_await triggers.deleteForTemplate(id);
        } catch (...) {
            logLine(QStringLiteral("PipelinesPanel"),
                    QStringLiteral("could not delete the triggers: ") + errorText(std::current_exception()));
        }
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not delete the ") + templateNoun(int(t->steps().size())),
                      QStringLiteral("Try again."), failure);
        co_return;
    }
    if (m_links.preferences)
        removeSavedSelection(*m_links.preferences);
    m_selected.reset();
    m_userChose = false;
    rebuild();
}

QCoro::Task<> PipelinesPanel::createPipeline(bool asAction)
{
    const std::shared_ptr<bool> alive = m_alive;
    PipelineTemplate t;
    t.name = asAction ? QStringLiteral("New action") : QStringLiteral("New pipeline");
    QList<PipelineStep> steps{newEditorStep()};
    if (!asAction)
        steps << newEditorStep(QStringLiteral("rename"));
    t.setSteps(steps);
    QString failure;
    PipelineTemplate saved;
    try {
        saved = co_await m_links.runs->templates().save(t);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty()) {
        postAppNotice(
            this,
            asAction ? QStringLiteral("Could not create the action") : QStringLiteral("Could not create the pipeline"),
            QStringLiteral("Try again."), failure);
        co_return;
    }
    m_userChose = true;
    m_selected = saved.id;
    if (m_links.preferences)
        m_links.preferences->setLater(QString::fromLatin1(kSelectedKey), PreferenceValue(qint64(saved.id)));
    rebuild();
}

void PipelinesPanel::refreshRunCard()
{
    const PipelineRunQueue& queue = m_links.runs->queue();
    const std::optional<PipelineTemplate> t = shown();
    const QString noun = templateNoun(t ? int(t->steps().size()) : 0);
    m_cardTitle->setText(QStringLiteral("Run this ") + noun + QStringLiteral(" manually"));
    const QString counts = runCountsText(queue);
    m_counts->setText(counts);
    m_counts->setVisible(!counts.isEmpty());
    m_hint->setText(
        noun == QLatin1String("action")
            ? QStringLiteral("Drop files or folders below to queue them. The action runs on several files at once, up "
                             "to \"Files at once\" in Settings → Automation Rules. A transcode or subtitle generation "
                             "waits for a free slot. Click a row to see the live preview before running.")
            : QStringLiteral("Drop files or folders below to queue them. Several files go through the pipeline at "
                             "once, up to \"Files at once\" in Settings → Automation Rules, and each takes the steps "
                             "in order. Transcodes and subtitle generations wait for a free slot. Click a row to see "
                             "the live preview before running."));
    m_rows->setVisible(!queue.entries().isEmpty());
    m_drop->setText(queue.entries().isEmpty() ? QStringLiteral("Drop files or a folder here, or click to pick")
                                              : QStringLiteral("Drop more files, or click to pick"));
    const bool running = queue.isRunning();
    m_newPipeline->setEnabled(!running);
    m_newAction->setEnabled(!running);
    if (t && m_editor->view().running != running)
        showPipeline(*t);
    m_drop->setEnabled(true);
    m_run->setText(runButtonText(queue, noun));
    m_run->setEnabled(!running && queue.pendingCount() > 0 && t.has_value());
    m_clear->setVisible(!running);
    m_clear->setEnabled(!queue.entries().isEmpty());
    m_stop->setVisible(running);
    m_stop->setEnabled(!queue.stopRequested());
    m_stop->setText(queue.stopRequested() ? QStringLiteral("Stopping…") : QStringLiteral("Stop"));
    m_stop->setToolTip(
        queue.stopRequested()
            ? QStringLiteral("Stop already requested — finishing the steps that are running, then halting")
            : QStringLiteral("Stop every file that is running and skip the ones still waiting"));
    const QModelIndex current = m_rows->currentIndex();
    const bool removable = current.isValid() && current.row() < queue.entries().size() &&
                           queue.entries()[current.row()].state != QLatin1String("running");
    m_remove->setVisible(!queue.entries().isEmpty());
    m_remove->setEnabled(removable);
    m_remove->setToolTip(removable ? QStringLiteral("Remove from queue")
                                   : QStringLiteral("This file is being processed now — use Stop to halt the run"));
}

QCoro::Task<> PipelinesPanel::pick()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!m_links.pickFiles || !t || m_links.runs->queue().isRunning())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QString title = QStringLiteral("Pick file(s) to queue against \"") + t->name + QLatin1Char('"');
    const QStringList picked = co_await m_links.pickFiles(this, title);
    if (!*alive || picked.isEmpty())
        co_return;
    m_links.runs->queue().addPaths(picked);
}

QCoro::Task<> PipelinesPanel::runShown()
{
    const std::optional<PipelineTemplate> t = shown();
    if (!t)
        co_return;
    PipelineRuns* runs = m_links.runs;
    co_await runs->queue().start(*t, &runs->executor());
}

}  // namespace pel
