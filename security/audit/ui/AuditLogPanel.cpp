// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/audit/ui/AuditLogPanel.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/theme/ServiceErrorText.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "security/audit/AuditLog.h"
#include "security/lock/ui/PinPrompts.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pel::security {

// Named rather than anonymous: the frames of the panel's coroutines hold one.
namespace audit_panel_detail {

// Shows the audit log with filters and lets the user export or wipe it. A filter change starts
// reload, which fetches at most 200 entries into m_entries, and redraw picks the ring, the empty
// text or the list from that state. Export and wipe first ask through awaited dialogs, whose
// one-line form is described by LineQuestion, then use the database and report the result. The
// panel may be destroyed while a coroutine waits, so each holds a QPointer to it and tests that
// before touching members again. A generation number keeps overlapping reloads apart, so that only
// the latest one shows its result.
struct LineQuestion {
    QString title;
    QString dialogName;
    QString prompt;
    QString placeholder;
    QString fieldName;
    QString initial;
    QString primary;
};

}  // namespace audit_panel_detail

using audit_panel_detail::LineQuestion;

namespace {

// Asks for one line of text; none when the dialog is cancelled or goes away.
QCoro::Task<std::optional<QString>> askLine(QWidget* parent, LineQuestion q)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(q.title, parent));
    dialog->setObjectName(q.dialogName);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new QLabel(q.prompt, content));
    auto* field = new TextBox(q.placeholder, content);
    field->setObjectName(q.fieldName);
    if (!q.initial.isEmpty())
        field->setText(q.initial);
    col->addWidget(field);
    dialog->setContent(content);
    dialog->setPrimaryButtonText(q.primary);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // The field belongs to the dialog's content and can be destroyed with it during the await,
    // which a plain pointer would not show.
    QPointer<QLineEdit> fieldGuard = field;
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    std::optional<QString> answer;
    // An empty field still counts as an answer, distinct from a cancelled dialog; the callers
    // decide what to do with it.
    if (r == ContentDialog::Result::Primary && fieldGuard)
        answer = fieldGuard->text();
    co_return answer;
}

// Logs a failed action and says it over `panel` (null once it has gone);
// false when nothing failed.
bool reportFailure(QWidget* panel, const std::optional<QString>& failure, const QString& action, const QString& title,
                   const QString& reason)
{
    if (!failure)
        return false;
    logLine(QStringLiteral("security_settings"),
            QStringLiteral("audit log ") + action + QStringLiteral(" failed: ") + *failure);
    // Without a panel only the notice is dropped: the failure is already logged, and the caller
    // still gets true and stops.
    if (panel)
        ScreenNotices(panel).notice(NoticeSeverity::Error, title, withFriendlyErrorReason(reason, failure));
    return true;
}

}  // namespace

// Each text is both the label and the value filtered by, so it has to match what the writers pass
// as operation; "audit_wipe" and "factory_reset", for instance, are recorded in AuditLog.cpp. An
// operation not listed here can still be seen under "All".
QStringList auditFilterOperations()
{
    return {QStringLiteral("rename"),
            QStringLiteral("bulk_rename"),
            QStringLiteral("library_delete"),
            QStringLiteral("backup_export"),
            QStringLiteral("backup_restore"),
            QStringLiteral("pin_change"),
            QStringLiteral("server_connection_add"),
            QStringLiteral("server_connection_remove"),
            QStringLiteral("watchfolder_move"),
            QStringLiteral("purge"),
            QStringLiteral("server_connection_update"),
            QStringLiteral("settings_change"),
            QStringLiteral("track_record_clear"),
            QStringLiteral("factory_reset"),
            QStringLiteral("audit_wipe")};
}

// Empty or unreadable text gives no bound, so a half-typed date such as "2024-0" leaves that side
// of the range open instead of failing.
std::optional<QDateTime> parseAuditDateBound(const QString& text, bool until)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime at;
    const QDate date = QDate::fromString(t, Qt::ISODate);
    // The length test keeps a text that goes on after the date, such as "2024-03-05T10:00:00", out
    // of this branch, where its time of day would be lost.
    if (date.isValid() && t.size() == 10)
        at = date.startOfDay();
    else
        at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    // A plain date starts at midnight, so as an upper bound it is moved on by a day to take in the
    // day named: "2024-03-05" becomes 2024-03-06 00:00.
    return until ? at.addSecs(24 * 3600) : at;
}

bool isWipeConfirmation(const QString& typed)
{
    // Blanks around the word are forgiven but its case is not: " WIPE " passes, "wipe" does not.
    return typed.trimmed() == QStringLiteral("WIPE");
}

AuditLogPanel::AuditLogPanel(DatabaseSource database, PinPrompts& prompts, QWidget* parent)
    : QWidget(parent), m_database(std::move(database)), m_prompts(prompts)
{
    setObjectName(QStringLiteral("auditLogPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    // The invalid QVariant stands for "All"; the callback below turns it into an empty filter.
    QList<ChoiceItem> items{{QVariant(), QStringLiteral("All"), {}, true}};
    for (const QString& op : auditFilterOperations())
        items.push_back({op, op, {}, true});
    // The choice box and the wipe button take plain callbacks, which Qt does not disconnect when
    // the panel goes, so they capture this guard instead of a bare pointer.
    QPointer<AuditLogPanel> self(this);
    m_operation = new ChoiceBox(items, QVariant(), [self](QVariant v) {
        if (!self)
            return;
        // Set before reload is called, because reload reads the filter as it starts.
        self->m_operationFilter = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        self->m_operation->setSelectedValue(v);
        self->reload();
    });
    m_operation->setObjectName(QStringLiteral("operationFilter"));
    auto labelled = [this](const QString& text, QWidget* control) {
        auto* box = new QHBoxLayout;
        box->setSpacing(6);
        auto* l = new QLabel(text, this);
        styleLabel(l, 10, TextTone::Secondary);
        box->addWidget(l);
        box->addWidget(control);
        return box;
    };
    filters->addLayout(labelled(QStringLiteral("Operation:"), m_operation));
    m_from = new TextBox(QStringLiteral("YYYY-MM-DD"), this);
    m_from->setObjectName(QStringLiteral("fromDate"));
    m_to = new TextBox(QStringLiteral("YYYY-MM-DD"), this);
    m_to->setObjectName(QStringLiteral("toDate"));
    for (QLineEdit* f : {m_from, m_to}) {
        f->setMaximumWidth(140);
        // Each keystroke starts a reload and drops the returned task. A QCoro task starts at once
        // and runs on without an owner, and the generation check in reload discards the results
        // that typing has overtaken.
        connect(f, &QLineEdit::textChanged, this, [this] { reload(); });
    }
    filters->addLayout(labelled(QStringLiteral("From (YYYY-MM-DD):"), m_from));
    filters->addLayout(labelled(QStringLiteral("To (YYYY-MM-DD):"), m_to));
    filters->addStretch(1);
    col->addLayout(filters);

    m_box = new QStackedWidget(this);
    m_box->setFixedHeight(260);
    auto* ringPage = new QWidget(m_box);
    auto* ringLayout = new QVBoxLayout(ringPage);
    ringLayout->addWidget(new ProgressRing(24, 3, ringPage), 0, Qt::AlignCenter);
    auto* empty = new QLabel(QStringLiteral("No entries found."), m_box);
    empty->setObjectName(QStringLiteral("noEntries"));
    empty->setAlignment(Qt::AlignCenter);
    styleLabel(empty, 11, TextTone::Muted);
    m_list = new QTreeWidget(m_box);
    m_list->setObjectName(QStringLiteral("auditList"));
    m_list->setColumnCount(3);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // Lets the tree measure one row instead of all of them, which holds only while every row has
    // the same height.
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setStyleSheet(QStringLiteral("QTreeWidget::item { border-bottom: 1px solid palette(mid); padding: 3px; }"));
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 170);
    m_list->setColumnWidth(1, 190);
    // The order of these three calls sets the page numbers that redraw uses: 0 for the ring, 1 for
    // the empty text, 2 for the list.
    m_box->addWidget(ringPage);
    m_box->addWidget(empty);
    m_box->addWidget(m_list);
    col->addWidget(m_box);

    auto* buttons = new QHBoxLayout;
    auto* exportButton = new KitButton(QStringLiteral("Export JSON"), KitButton::Kind::Standard, this);
    exportButton->setObjectName(QStringLiteral("exportAudit"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportLog(); });
    auto* wipeButton = new DangerButton(QStringLiteral("Wipe all"), [self] {
        if (self)
            self->wipe();
    });
    wipeButton->setObjectName(QStringLiteral("wipeAudit"));
    buttons->addWidget(exportButton);
    buttons->addWidget(wipeButton);
    buttons->addStretch(1);
    col->addLayout(buttons);
    // Only draws the current state. The constructor starts no query, so the first entries appear
    // after a call to reload or a filter change.
    redraw();
}

void AuditLogPanel::redraw()
{
    // Loading is tested before the entries, so the ring also covers results of an earlier load
    // that are still held in m_entries.
    if (m_loading) {
        m_box->setCurrentIndex(0);
        return;
    }
    if (m_entries.isEmpty()) {
        m_box->setCurrentIndex(1);
        return;
    }
    // The early returns above leave old rows in the hidden list, so they are removed here before
    // it is filled again.
    m_list->clear();
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont semi = m_list->font();
    semi.setWeight(QFont::DemiBold);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(m_entries.size());
    for (const db::AuditLogEntry& e : std::as_const(m_entries)) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, e.timestamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        row->setFont(0, mono);
        row->setText(1, e.operation);
        row->setFont(1, semi);
        const QString target = e.targetPath.value_or(QString());
        // A target of 75 characters shows its first 60 and an ellipsis; the tooltip below keeps
        // the full text.
        row->setText(2, target.size() > 60 ? target.left(60) + QStringLiteral("…") : target);
        row->setToolTip(2, target);
        rows << row;
    }
    // Adding the rows in one call spares the tree an update for each of them, and it takes
    // ownership of the items.
    m_list->addTopLevelItems(rows);
    m_box->setCurrentIndex(2);
}

QCoro::Task<> AuditLogPanel::reload()
{
    db::AppDatabase* database = m_database ? m_database() : nullptr;
    // Leaves before the generation and the loading flag change, so without a database the panel
    // keeps showing what it had.
    if (!database)
        co_return;
    QPointer<AuditLogPanel> self(this);
    // Marks this load as the latest. If load 5 is still waiting when load 6 starts, load 5 later
    // finds 6 in m_generation and leaves without touching the ring or the entries, which are then
    // load 6's to update.
    const quint64 generation = ++m_generation;
    m_loading = true;
    redraw();
    const std::optional<QDateTime> from = parseAuditDateBound(m_from->text(), false);
    const std::optional<QDateTime> until = parseAuditDateBound(m_to->text(), true);
    std::optional<QList<db::AuditLogEntry>> rows;
    try {
        AuditLog log(*database);
        // The query takes its arguments by value, so filter changes during the await do not reach
        // it.
        rows = co_await log.query(200, m_operationFilter, from, until);
    } catch (...) {
        logLine(QStringLiteral("AuditLog query failed"), errorText(std::current_exception()));
    }
    // The guard has to be tested first, since m_generation is itself a member of the panel.
    if (!self || generation != m_generation)
        co_return;
    // After a failed query rows is empty and the earlier entries stay; the load still counts as
    // finished, so the ring does not turn forever.
    if (rows)
        m_entries = *rows;
    m_loading = false;
    ++m_loadsFinished;
    redraw();
    // Comes last, when the flag, the count and the page are already up to date for whoever
    // listens. Overtaken loads do not emit it.
    emit loaded();
}

QCoro::Task<> AuditLogPanel::wipe()
{
    QPointer<AuditLogPanel> self(this);
    // The PIN comes before both questions, and a refusal ends the wipe before anything is asked or
    // deleted.
    const bool allowed = co_await m_prompts.requirePinFor(this, QStringLiteral("wipe the audit log"),
                                                          QStringLiteral("The audit log was not wiped"));
    if (!allowed || !self)
        co_return;
    {
        // The block ends this dialog's scope before the typed confirmation opens. Returning early
        // from it leaves the log untouched.
        ScopedDialog<ContentDialog> ask(new ContentDialog(QStringLiteral("Wipe the audit log?"), window()));
        ask->setObjectName(QStringLiteral("wipeAskDialog"));
        ask->setContentText(QStringLiteral("Are you sure you want to delete all audit log entries?"));
        ask->setPrimaryButtonText(QStringLiteral("Continue"));
        ask->setCloseButtonText(QStringLiteral("Cancel"));
        const ContentDialog::Result r = co_await askAwaited(ask.get());
        if (r != ContentDialog::Result::Primary || !self)
            co_return;
    }
    const std::optional<QString> typed = co_await askLine(
        window(), LineQuestion{QStringLiteral("Confirm wipe"), QStringLiteral("wipeConfirmDialog"),
                               QStringLiteral("This cannot be undone. Type WIPE to confirm:"), QStringLiteral("WIPE"),
                               QStringLiteral("wipeWord"), QString(), QStringLiteral("Wipe all")});
    if (!self || !typed || !isWipeConfirmation(*typed))
        co_return;
    // Fetched only after the dialogs, because a pointer taken before them could be out of date by
    // the time the user has answered.
    db::AppDatabase* database = m_database ? m_database() : nullptr;
    if (!database)
        co_return;
    std::optional<QString> failure;
    try {
        AuditLog log(*database);
        co_await log.wipeAll();
    } catch (...) {
        // errorText needs the exception in flight, so it is called inside the handler; the text is
        // kept for reporting after it.
        failure = errorText(std::current_exception());
    }
    // The failure is reported before the guard is tested, so it reaches the log even when the
    // panel has gone.
    if (reportFailure(self, failure, QStringLiteral("wipe"), QStringLiteral("Wipe failed"),
                      QStringLiteral("Could not wipe the audit log")) ||
        !self)
        co_return;
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Success"), QStringLiteral("Audit log wiped."));
    // With no filter set, the list then shows the "audit_wipe" entry written by the wipe itself.
    co_await reload();
}

QCoro::Task<> AuditLogPanel::exportLog()
{
    QPointer<AuditLogPanel> self(this);
    const LineQuestion question{QStringLiteral("Export audit log"),
                                QStringLiteral("exportDialog"),
                                QStringLiteral("Save path:"),
                                QStringLiteral("/path/to/audit_log.json"),
                                QStringLiteral("exportPath"),
                                QStringLiteral("audit_log.json"),
                                QStringLiteral("Export")};
    const std::optional<QString> typed = co_await askLine(window(), question);
    if (!self || !typed)
        co_return;
    const QString path = typed->trimmed();
    // An empty path would resolve to the working directory itself, so it ends the export quietly,
    // like a cancel.
    if (path.isEmpty())
        co_return;
    db::AppDatabase* database = m_database ? m_database() : nullptr;
    if (!database)
        co_return;
    std::optional<QString> failure;
    try {
        AuditLog log(*database);
        const QString json = co_await log.exportJson();
        // Atomic, so a failed write keeps a file already at the typed path.
        const FsResult written = writeFileAtomically(QDir::current().absoluteFilePath(path), json.toUtf8());
        // The write reports failure by its result and not by throwing; raising it here sends it
        // through the same handler as a failed query.
        if (!written.ok())
            throw PelError(written.message());
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (reportFailure(self, failure, QStringLiteral("export"), QStringLiteral("Export failed"),
                      QStringLiteral("Could not export the audit log")))
        co_return;
    // The file is already written at this point, so a closed panel costs only the notice. The path
    // shown is the one typed, not the resolved one.
    if (self)
        m_notices.notice(NoticeSeverity::Success, QStringLiteral("Success"),
                         QStringLiteral("Audit log exported to ") + path);
}

}  // namespace pel::security
