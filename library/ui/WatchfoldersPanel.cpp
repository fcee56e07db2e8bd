// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/WatchfoldersPanel.h"

#include "core/log/Log.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace pel {

namespace watch_panel {
// Fire-and-forget saves of the panel; the database outlives the panel.
QCoro::Task<> logged(QString what, QCoro::Task<> task)
{
    // QCoro starts a task as soon as it is called, so the save is already under way here and may
    // even have failed. Its exception is kept in the task and rethrown by this co_await, which is
    // why the await has to sit inside the try. The panel's callers drop the returned task; the
    // coroutine still runs to its end.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        // A failure ends here: it is logged, and the control that started the save is not set
        // back.
        logLine(QStringLiteral("WatchfolderService"), what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
}

// Takes the row by value so that it lives in the coroutine frame. The caller's row belongs to a
// signal handler that a rebuild can destroy before the save has finished.
QCoro::Task<> pipelineSave(db::AppDatabase& database, db::WatchfolderConfig row, std::optional<qint64> id)
{
    co_await setWatchfolderPipeline(database, std::move(row), id);
}

// Holds the request in its own frame while the save runs. An exception passes through to whoever
// awaits the task.
QCoro::Task<> addSave(db::AppDatabase& database, WatchfolderAddRequest request)
{
    co_await saveNewWatchfolder(database, std::move(request));
}

QList<PipelineTemplateChoice> choicesOf(const QList<db::PipelineTemplateRow>& rows)
{
    QList<PipelineTemplateChoice> out;
    for (const auto& t : rows)
        out << PipelineTemplateChoice{t.id, t.name, t.isBuiltIn};
    return out;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a folder or template named "<b>x</b>" would show
    // as a bold x.
    label->setTextFormat(Qt::PlainText);
    return label;
}
}  // namespace watch_panel

// The lambdas keep a raw pointer, so the database must outlive the returned struct and the saves
// started through it. Switch, pipeline and removal are started and left to logged(); adding hands
// its task back so that the caller can wait for the result.
WatchfolderPanelActions databaseWatchfolderActions(db::AppDatabase& database)
{
    WatchfolderPanelActions a;
    db::AppDatabase* d = &database;
    a.setEnabled = [d](const db::WatchfolderConfig& row, bool enabled) {
        watch_panel::logged(QStringLiteral("saving the switch"), saveWatchfolderEnabled(*d, row, enabled));
    };
    a.setPipeline = [d](const db::WatchfolderConfig& row, std::optional<qint64> id) {
        watch_panel::logged(QStringLiteral("saving the pipeline"), watch_panel::pipelineSave(*d, row, id));
    };
    a.remove = [d](const db::WatchfolderConfig& row) {
        watch_panel::logged(QStringLiteral("removing the watch folder"), deleteWatchfolderConfig(*d, row.id));
    };
    // Not wrapped in logged(), so a failed save throws at the co_await in addAndNotify, which then
    // skips the success notice. The lambda is a plain function returning addSave's task. As a
    // coroutine it would read its captured pointer through the lambda object, which can be
    // destroyed together with the panel while the save is pending.
    a.add = [d](WatchfolderAddRequest request) { return watch_panel::addSave(*d, std::move(request)); };
    return a;
}

// ---------------------------------------------------------------------------
AddWatchfolderDialog::AddWatchfolderDialog(const QList<PipelineTemplateChoice>& templates, QWidget* parent)
    : ContentDialog(QStringLiteral("Add watchfolder"), parent),
      m_choices(pipelinePickerFor(templates, std::nullopt, false))
{
    // The picker's choices were worked out once from the templates passed in, so a dialog that is
    // already open does not follow later template changes.
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(watch_panel::plainLabel(QStringLiteral("Source directory (monitored)"), form));
    m_source = new TextBox(QStringLiteral("/path/to/watch"), form);
    column->addWidget(m_source);
    column->addWidget(
        watch_panel::plainLabel(QStringLiteral("Destination Root (optional — relocate after rename)"), form));
    m_destination = new TextBox(QStringLiteral("/path/to/media"), form);
    column->addWidget(m_destination);
    column->addWidget(watch_panel::plainLabel(
        QStringLiteral("Pipeline (optional — runs the full template on every new file)"), form));
    m_picker = new ComboBox(form);
    m_picker->addItems(m_choices.labels);
    m_picker->setCurrentIndex(m_choices.selected);
    column->addWidget(m_picker);
    m_autoRename = new QCheckBox(QStringLiteral("Auto-rename matching files without review"), form);
    m_autoRename->setChecked(false);
    column->addWidget(m_autoRename);
    setContent(form);
    setPrimaryButtonText(QStringLiteral("Add"));
    setCloseButtonText(QStringLiteral("Cancel"));
}

std::optional<WatchfolderAddRequest> AddWatchfolderDialog::request() const
{
    const int index = m_picker->currentIndex();
    // The picker shows labels, while values holds the template id at the same position, with
    // nullopt for no pipeline. An index outside the list, such as the -1 of a combo box without a
    // selection, also gives no pipeline.
    const std::optional<qint64> pipeline =
        index >= 0 && index < m_choices.values.size() ? m_choices.values[index] : std::nullopt;
    return watchfolderAddRequest(m_source->text(), m_destination->text(), pipeline, m_autoRename->isChecked());
}

// ---------------------------------------------------------------------------
WatchfolderRowView::WatchfolderRowView(const db::WatchfolderConfig& row, const QList<PipelineTemplateChoice>& templates,
                                       QWidget* parent)
    : QFrame(parent), m_row(row), m_choices(pipelinePickerFor(templates, row.pipelineTemplateId))
{
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_icon = new QLabel(this);
    // Starts without text: the scale callback at the end of the constructor fills in the path,
    // shortened to fit. The tooltip therefore carries the full path, and the minimum width matches
    // the floor of 40 used there.
    m_source = watch_panel::plainLabel(QString(), this);
    m_source->setToolTip(row.sourcePath);
    m_source->setMinimumWidth(40);
    m_switch = new ToggleSwitch(QString(), this);
    m_switch->setCheckable(true);
    m_switch->setChecked(row.enabled);
    m_delete = new IconButton(QStringLiteral("trash"), QStringLiteral("Delete watchfolder"), this);
    top->addWidget(m_icon);
    top->addWidget(m_source, 1);
    top->addWidget(m_switch);
    top->addWidget(m_delete);
    column->addLayout(top);

    if (row.destinationRootPath) {
        m_destination = watch_panel::plainLabel(QStringLiteral("Destination: ") + *row.destinationRootPath, this);
        column->addWidget(m_destination);
    }
    const QStringList labels = watchfolderRowLabels(row);
    // A row without labels gets no holder, which would otherwise leave an empty strip in the
    // column.
    if (!labels.isEmpty()) {
        auto* holder = new QWidget(this);
        auto* flow = new FlowLayout(holder, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString& text : labels) {
            auto* label = watch_panel::plainLabel(text, holder);
            flow->addWidget(label);
            m_labels << label;
        }
        column->addWidget(holder);
    }
    auto* pipelineRow = new QHBoxLayout;
    pipelineRow->addWidget(watch_panel::plainLabel(QStringLiteral("Pipeline:"), this));
    m_picker = new ComboBox(this);
    m_picker->addItems(m_choices.labels);
    m_picker->setCurrentIndex(m_choices.selected);
    pipelineRow->addWidget(m_picker, 1);
    column->addLayout(pipelineRow);

    // clicked is not emitted by setChecked(), so showing a stored state cannot write it back.
    // m_row keeps its old value after a click; the view is replaced when the panel receives new
    // rows.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) { emit enabledToggled(checked); });
    connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(); });
    // activated reports a user's pick even when the current entry is picked again, hence the
    // comparison below. setCurrentIndex() does not emit it.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_choices.values.size())
            return;
        const std::optional<qint64> chosen = m_choices.values[index];
        // Two empty optionals compare equal, so picking no pipeline for a row that has none emits
        // nothing.
        if (chosen != m_row.pipelineTemplateId)
            emit pipelineChosen(chosen);
    });

    watchUiScale(this, [this](const UiScale& s) {
        const AppPalette& palette = KitTheme::of(this);
        // The colour follows the state the row was built with, so a click on the switch does not
        // change it until the row is rebuilt.
        const ColorF ink = m_row.enabled ? palette.accentColor() : palette.mutedTextColor();
        m_icon->setPixmap(kitIconPixmap(QStringLiteral("folder"), toQColor(ink), int(std::lround(s.iconSize(18)))));
        const QFontMetrics metrics(m_source->font());
        // Shortens the stored path and not the label's present text, so repeated runs do not cut
        // an already shortened path again. A label only 12 wide is treated as 40.
        m_source->setText(metrics.elidedText(m_row.sourcePath, Qt::ElideRight, std::max(40, m_source->width())));
        for (QLabel* label : m_labels) {
            QFont f = label->font();
            // Scales from the fixed base of 8.5 instead of the label's current size, so that
            // repeated scale changes do not add up.
            f.setPointSizeF(s.fontSize(8.5));
            label->setFont(f);
        }
    });
}

QStringList WatchfolderRowView::smallLabels() const
{
    QStringList out;
    for (const QLabel* label : m_labels)
        out << label->text();
    return out;
}

// ---------------------------------------------------------------------------
WatchfoldersPanel::WatchfoldersPanel(WatchfolderPanelActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = watch_panel::plainLabel(QStringLiteral("Watchfolders"), this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_add = new KitButton(QStringLiteral("Add watchfolder"), KitButton::Kind::Accent, this);
    header->addWidget(title, 1);
    header->addWidget(m_add);
    column->addLayout(header);

    m_empty = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addWidget(watch_panel::plainLabel(QStringLiteral("No watchfolders configured."), m_empty));
    emptyColumn->addWidget(watch_panel::plainLabel(QStringLiteral("Add a folder to auto-process new files."), m_empty));
    column->addWidget(m_empty);
    // Rows have a layout of their own so that rebuild() can append to it and still keep them above
    // the stretch, which takes the spare height.
    m_list = new QVBoxLayout;
    column->addLayout(m_list);
    column->addStretch(1);

    connect(m_add, &QPushButton::clicked, this, [this] { openAddDialog(); });
    rebuild();
}

// Defined here because the header only forward-declares WatchedRows, and the unique_ptr members
// need the complete type to destroy it.
WatchfoldersPanel::~WatchfoldersPanel() = default;

void WatchfoldersPanel::setRows(const QList<db::WatchfolderConfig>& rows)
{
    m_rows = rows;
    rebuild();
}

// The rows are rebuilt as well, since a row's picker is filled once, in its constructor.
void WatchfoldersPanel::setTemplates(const QList<PipelineTemplateChoice>& templates)
{
    m_templates = templates;
    rebuild();
}

// The two lists load independently, and each load rebuilds the rows with whatever the other list
// holds by then. Rows that arrive first have pickers built without the templates until those
// follow.
void WatchfoldersPanel::watchDatabase(db::AppDatabase& database)
{
    m_watchedRows = std::make_unique<db::WatchedRows<db::WatchfolderConfig>>(database);
    m_watchedTemplates = std::make_unique<db::WatchedRows<db::PipelineTemplateRow>>(database);
    connect(&m_watchedRows->watch(), &db::TableWatch::loaded, this, [this] { setRows(m_watchedRows->rows()); });
    connect(&m_watchedTemplates->watch(), &db::TableWatch::loaded, this,
            [this] { setTemplates(watch_panel::choicesOf(m_watchedTemplates->rows())); });
    // Started after the connections are made, so that the first load cannot be missed.
    m_watchedRows->start();
    m_watchedTemplates->start();
}

void WatchfoldersPanel::rebuild()
{
    // A rebuild can be set off from inside a row's own signal, and deleting the sender at once
    // would return into a destroyed object. The old views go once control is back in the event
    // loop, and their destruction also takes them out of m_list.
    for (WatchfolderRowView* view : m_rowViews)
        view->deleteLater();
    m_rowViews.clear();
    m_empty->setVisible(m_rows.isEmpty());
    for (const db::WatchfolderConfig& row : m_rows) {
        auto* view = new WatchfolderRowView(row, m_templates, this);
        m_list->addWidget(view);
        m_rowViews << view;
        // The handlers copy the row because m_rows can be replaced while the view still exists. An
        // unset action is skipped, since calling an empty std::function throws.
        connect(view, &WatchfolderRowView::enabledToggled, this, [this, row](bool enabled) {
            if (m_actions.setEnabled)
                m_actions.setEnabled(row, enabled);
        });
        connect(view, &WatchfolderRowView::pipelineChosen, this, [this, row](std::optional<qint64> id) {
            if (m_actions.setPipeline)
                m_actions.setPipeline(row, id);
        });
        connect(view, &WatchfolderRowView::deleteRequested, this, [this, row] { confirmRemove(row); });
    }
}

// The returned pointer goes stale when the dialog closes, so a caller that keeps it needs a
// QPointer.
AddWatchfolderDialog* WatchfoldersPanel::openAddDialog()
{
    auto* dialog = new AddWatchfolderDialog(m_templates, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ContentDialog::primaryClicked, this, [this, dialog] {
        const std::optional<WatchfolderAddRequest> request = dialog->request();
        // A blank source gives no request, and nothing is saved. Otherwise the returned task is
        // dropped and the add runs on by itself.
        if (request)
            addAndNotify(QPointer<WatchfoldersPanel>(this), *request);
    });
    dialog->open();
    return dialog;
}

// Static, with a QPointer in place of this, because the panel can be destroyed while the save is
// awaited.
QCoro::Task<> WatchfoldersPanel::addAndNotify(QPointer<WatchfoldersPanel> panel, WatchfolderAddRequest request)
{
    if (!panel || !panel->m_actions.add)
        co_return;
    // Copied first, as the request is moved into the action and the path is still needed for the
    // log, the notice and the signal.
    const QString source = request.sourcePath;
    try {
        co_await panel->m_actions.add(std::move(request));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("WatchfolderService"),
                QStringLiteral("adding ") + source + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // By now the folder is saved, but the panel may be gone or hidden; then there is neither a
    // notice nor a watchfolderAdded signal. No co_await follows, so the check holds for the rest
    // of the function.
    if (!panel || !panel->isVisible())
        co_return;
    NoticeOverlay* overlay = ScreenNotices(panel, ScreenNotices::Host::Screen).overlay();
    auto* dismiss = new KitButton(QStringLiteral("Dismiss"), KitButton::Kind::Standard);
    auto* bar = new NoticeBar(NoticeSeverity::Success, QStringLiteral("Watchfolder added"),
                              QStringLiteral("Now watching ") + source, dismiss);
    // The overlay may be destroyed before the user dismisses the bar, so the handler checks it
    // through a weak pointer.
    QPointer<NoticeOverlay> weakOverlay(overlay);
    QObject::connect(dismiss, &QPushButton::clicked, bar, [bar, weakOverlay] {
        if (weakOverlay)
            weakOverlay->removeBar(bar);
    });
    overlay->showBar(bar);
    emit panel->watchfolderAdded(source);
}

ContentDialog* WatchfoldersPanel::confirmRemove(const db::WatchfolderConfig& row)
{
    auto* dialog = new ContentDialog(QStringLiteral("Remove watchfolder?"), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(watch_panel::plainLabel(QStringLiteral("This watchfolder will stop running:"), body));
    for (const QString& line : watchfolderDescriptionLines(row, m_templates))
        column->addWidget(watch_panel::plainLabel(line, body));
    column->addWidget(
        watch_panel::plainLabel(QStringLiteral("Files already inside the source folder will not be touched."), body));
    dialog->setContent(body);
    dialog->setPrimaryButtonText(QStringLiteral("Remove"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // Copies the row, because the view whose signal opened this dialog can be rebuilt while the
    // question is still open, taking the referenced row with it.
    connect(dialog, &ContentDialog::primaryClicked, this, [this, row] {
        if (m_actions.remove)
            m_actions.remove(row);
    });
    dialog->open();
    return dialog;
}

}  // namespace pel
