// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/ReviewPushDialog.h"

#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace pel::matchcheck {

namespace {

// Lets the user tick which local matches to send to the media servers, asks for confirmation and
// pushes them. The open issues come from a watched database list; each load is stored and followed
// by a rebuild, which filters out what cannot be pushed, trims the selection and updates the
// widgets. The selection is a set of issue ids in the dialog that the list model reads and changes
// through a pointer, so a tick runs from the model back to the dialog's rebuild. While a push
// runs, one flag locks the ticks and the buttons, and the coroutine tests a shared flag before it
// returns to the dialog.
QString firstLine(const ServerMatchIssue& issue)
{
    const QString title = issue.localTitle.value_or(QString()).trimmed();
    // A title of blanks counts as none after trimming, and the file name is shown instead.
    if (!title.isEmpty())
        return title;
    QString path = issue.filePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With both kinds of slash made equal, "D:\TV\a.mkv" gives "a.mkv". Without a slash
    // lastIndexOf is -1, so the text is taken from position 0 and stays whole.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

QString reviewPushTargetLine(const ServerMatchIssue& issue)
{
    QString line = QStringLiteral("→ ") + serverKindLabel(issue.serverType);
    // A missing or blank server title leaves out the "currently" part.
    const QString current = issue.serverTitle.value_or(QString()).trimmed();
    if (!current.isEmpty())
        line += QStringLiteral(" (currently \"") + current + QStringLiteral("\")");
    QStringList ids;
    if (issue.localTmdbId)
        ids << QStringLiteral("TMDB %1").arg(*issue.localTmdbId);
    if (issue.localTvdbId)
        ids << QStringLiteral("TVDB %1").arg(*issue.localTvdbId);
    return line + QStringLiteral("  ·  ") + ids.join(QStringLiteral(" · "));
}

void ReviewPushModel::setRows(const QList<ServerMatchIssue>& rows, const QSet<qint64>* selection)
{
    beginResetModel();
    m_rows = rows;
    // The rows are copied but the selection is only pointed to, so the set must live as long as
    // the model uses it. setData writes through this pointer, so the caller must pass a set that
    // is not itself declared const.
    m_selection = const_cast<QSet<qint64>*>(selection);
    endResetModel();
}

void ReviewPushModel::setChecksEnabled(bool enabled)
{
    if (m_checksEnabled == enabled)
        return;
    m_checksEnabled = enabled;
    // The flags changed, not the data, but this signal makes the view ask for them again. An empty
    // list has no valid first index to name.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int ReviewPushModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ReviewPushModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ServerMatchIssue& issue = m_rows[index.row()];
    if (role == Qt::DisplayRole)
        return firstLine(issue) + QLatin1Char('\n') + reviewPushTargetLine(issue);
    // Ticks are looked up by issue id and not by row, so they stay with their issue when the list
    // is replaced. Without a set each row is unticked.
    if (role == Qt::CheckStateRole)
        return m_selection && m_selection->contains(issue.id) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole)
        return issue.filePath;
    return {};
}

Qt::ItemFlags ReviewPushModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Both flags go together: with checks off the rows are greyed and cannot be ticked.
    if (m_checksEnabled)
        f |= Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return f;
}

bool ReviewPushModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The flags already hold back the view while checks are off; this also refuses direct calls,
    // so the selection cannot change through the model during a push.
    if (role != Qt::CheckStateRole || !index.isValid() || !m_selection || !m_checksEnabled)
        return false;
    const qint64 id = m_rows[index.row()].id;
    if (value.toInt() == Qt::Checked)
        m_selection->insert(id);
    else
        m_selection->remove(id);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Has the dialog rebuild, which updates the count, the "Select all" box and the Push button.
    emit choiceChanged();
    return true;
}

ReviewPushDialog::ReviewPushDialog(ReviewPushLinks links, QWidget* parent)
    : ContentDialog(QStringLiteral("Review & push matches to servers"), parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("review-push"));
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lead = new QLabel(content);
    m_lead->setObjectName(QStringLiteral("review-push-lead"));
    m_lead->setWordWrap(true);
    m_differ = new QLabel(content);
    m_differ->setObjectName(QStringLiteral("review-push-differ"));
    m_differ->setWordWrap(true);
    m_differ->setStyleSheet(QStringLiteral("color: #b7791f;"));
    m_others = new QLabel(content);
    m_others->setObjectName(QStringLiteral("review-push-others"));
    m_others->setWordWrap(true);
    m_others->setEnabled(false);
    m_selectAll = new QCheckBox(content);
    m_selectAll->setObjectName(QStringLiteral("review-push-all"));
    // The third state is needed to show a partial selection.
    m_selectAll->setTristate(true);
    m_model = new ReviewPushModel(this);
    m_list = new QListView(content);
    m_list->setObjectName(QStringLiteral("review-push-list"));
    m_list->setModel(m_model);
    m_list->setWordWrap(true);
    m_list->setMinimumSize(520, 260);
    m_bar = new QProgressBar(content);
    m_progress = new QLabel(content);
    m_push = new KitButton(QStringLiteral("Push selected (0)"), KitButton::Kind::Accent, content);
    m_push->setObjectName(QStringLiteral("review-push-push"));
    for (QWidget* w : {static_cast<QWidget*>(m_lead), static_cast<QWidget*>(m_differ), static_cast<QWidget*>(m_others),
                       static_cast<QWidget*>(m_selectAll)})
        layout->addWidget(w);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_progress);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_push);
    layout->addLayout(row);
    setContent(content);
    setCloseButtonText(QStringLiteral("Close"));

    connect(m_model, &ReviewPushModel::choiceChanged, this, &ReviewPushDialog::rebuild);
    // clicked comes from the user only. A handler on state changes would run again when rebuild
    // sets the box itself.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        // The box's own cycle is ignored: all when not everything was chosen, else none.
        const bool all = m_selection.size() != m_model->rows().size();
        // With 3 of 5 chosen the set is cleared and all 5 go in; with 5 of 5 it stays empty.
        // Comparing sizes is enough because rebuild keeps the selection within the listed ids.
        m_selection.clear();
        if (all)
            for (const ServerMatchIssue& issue : m_model->rows())
                m_selection.insert(issue.id);
        rebuild();
    });
    connect(m_push, &QPushButton::clicked, this, [this] { pushSelected(); });
    m_open = openComparisonIssues(m_links.store->database());
    IssueList* open = m_open.get();
    connect(&open->watch(), &db::TableWatch::loaded, this, [this, open] { setOpenIssues(open->value()); });
    rebuild();
    // Started last, so the handler is connected before the first load can arrive; until then the
    // dialog shows its empty state.
    open->start();
}

// A push that is still waiting holds a copy of this flag and learns from it that the dialog is
// gone.
ReviewPushDialog::~ReviewPushDialog()
{
    *m_alive = false;
}

void ReviewPushDialog::setOpenIssues(const QList<ServerMatchIssue>& open)
{
    m_all = open;
    rebuild();
}

void ReviewPushDialog::rebuild()
{
    QList<ServerMatchIssue> listed;
    for (const ServerMatchIssue& issue : m_all)
        if (isFixableIssue(issue))
            listed << issue;
    // These cannot be pushed; they are only counted for the note below the lead.
    const int others = int(m_all.size() - listed.size());
    // Ticks are preset once, at the first list that has rows. Later loads must not bring back
    // ticks the user removed, so issues that arrive afterwards start unticked.
    if (!listed.isEmpty() && !m_preselected) {
        for (const ServerMatchIssue& issue : listed)
            if (!titlesDisagree(issue))
                m_selection.insert(issue.id);
        m_preselected = true;
    }
    QSet<qint64> ids;
    int differ = 0;
    for (const ServerMatchIssue& issue : listed) {
        ids.insert(issue.id);
        differ += titlesDisagree(issue) ? 1 : 0;
    }
    // Drops ids that are no longer listed. This has to come before the count, or the button could
    // promise more than the list holds.
    m_selection.intersect(ids);
    const int l = int(listed.size());
    const int chosen = int(m_selection.size());
    if (l > 0)
        m_lead->setText(QStringLiteral("%1 local match change%2 ahead of your servers. Choose which to push. Nothing "
                                       "is sent until you press Push.")
                            .arg(l)
                            .arg(l == 1 ? QStringLiteral(" is") : QStringLiteral("s are")));
    else
        m_lead->setText(QStringLiteral("Nothing to push — your server matches are up to date."));
    m_differ->setVisible(differ > 0);
    m_differ->setText(QStringLiteral("%1 of these are named differently on the server. Those are left unticked: the "
                                     "server having a title is evidence, and PEL reading the file name is a guess.")
                          .arg(differ));
    m_others->setVisible(others > 0);
    m_others->setText(QStringLiteral("%1 more differ but can't be pushed yet (missing a server item id or a local "
                                     "TVDB/TMDB id).")
                          .arg(others));
    m_selectAll->setVisible(l > 0);
    m_list->setVisible(l > 0);
    m_selectAll->setText(QStringLiteral("Select all (%1/%2)").arg(chosen).arg(l));
    // Zero is tested first, so an empty list gives an unticked box although chosen equals the
    // total. Of 5 rows, 3 chosen give the partial state.
    m_selectAll->setCheckState(chosen == 0 ? Qt::Unchecked : chosen == l ? Qt::Checked : Qt::PartiallyChecked);
    m_selectAll->setEnabled(!m_pushing);
    // The same ids in the same order keep the rows and only redraw the ticks. A reset would make
    // the view lose its current row on each click.
    bool same = listed.size() == m_model->rows().size();
    for (qsizetype i = 0; same && i < listed.size(); ++i)
        same = listed[i].id == m_model->rows()[i].id;
    if (same && !listed.isEmpty())
        emit m_model->dataChanged(m_model->index(0), m_model->index(l - 1), {Qt::CheckStateRole});
    else if (!same)
        m_model->setRows(listed, &m_selection);
    m_model->setChecksEnabled(!m_pushing);
    m_bar->setVisible(m_pushing);
    m_progress->setVisible(m_pushing);
    m_bar->setRange(0, m_pushTotal);
    m_bar->setValue(m_pushDone);
    m_progress->setText(QStringLiteral("Pushing %1 of %2…").arg(m_pushDone).arg(m_pushTotal));
    m_push->setText(QStringLiteral("Push selected (%1)").arg(chosen));
    m_push->setEnabled(!m_pushing && chosen > 0);
    // Closing by this button has to wait until the push is over.
    closeButton()->setEnabled(!m_pushing);
}

QCoro::Task<> ReviewPushDialog::pushSelected()
{
    // A copy in list order, taken before any wait. Rebuilds during the push may change rows and
    // selection, but what is sent stays what the user confirmed.
    QList<ServerMatchIssue> chosen;
    for (const ServerMatchIssue& issue : m_model->rows())
        if (m_selection.contains(issue.id))
            chosen << issue;
    const int n = int(chosen.size());
    if (n == 0 || m_pushing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const ScreenNotices notices(this, ScreenNotices::Host::Own);
    // Without an online-mode function the push is not held back.
    if (m_links.onlineMode && !m_links.onlineMode()) {
        notices.notice(NoticeSeverity::Warning, QStringLiteral("Pushing to servers requires online mode"));
        co_return;
    }
    const QString title = QStringLiteral("Push matches to servers");
    const QString text = QStringLiteral(
                             "This tells your media server%1 to re-match %2 item%3 using your local IDs. It "
                             "changes metadata on your servers.")
                             .arg(n == 1 ? QString() : QStringLiteral("s"))
                             .arg(n)
                             .arg(n == 1 ? QString() : QStringLiteral("s"));
    const QString confirm = QStringLiteral("Push %1").arg(n);
    bool yes = false;
    if (m_links.confirm) {
        // A supplied asker takes the place of the built-in dialog. The local copy keeps the
        // function alive during the wait even if the dialog and its links are destroyed.
        const auto asker = m_links.confirm;
        yes = co_await asker(title, text, confirm);
    } else {
        ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
        dialog->setContentText(text);
        dialog->setPrimaryButtonText(confirm);
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        yes = co_await askAwaited(dialog.get()) == ContentDialog::Result::Primary;
    }
    // Nothing was changed so far, so a refusal needs no clean-up. The flag must be tested before
    // the members below are written.
    if (!yes || !*alive)
        co_return;
    m_pushing = true;
    m_pushDone = 0;
    // Set before the rebuild, which takes the bar's range and the progress text from it.
    m_pushTotal = n;
    rebuild();
    // Store and connection function are taken out of the links now, so the work after the next
    // wait does not read them through the dialog.
    ServerMatchChecker* store = m_links.store;
    const auto connect = m_links.connections;
    std::optional<QString> failure;
    ServerFixBatchResult batch;
    try {
        const ConnectionsByType connections = co_await connect();
        QPointer<ReviewPushDialog> self(this);
        std::function<void(int, int)> progress = [self](int done, int) {
            // The pointer turns null when the dialog is destroyed, and reports are then ignored.
            // The second number is not needed because the total is already stored.
            if (self) {
                self->m_pushDone = done;
                self->rebuild();
            }
        };
        batch = co_await fixIssuesOnServers(*store, connections, chosen, progress);
        const std::chrono::milliseconds refreshLimit = kRefreshWait;
        const QString lead = QStringLiteral("[MatchCheckerView] ");
        // Nothing fixed means nothing to refresh. Otherwise the connections are refreshed one
        // after another, each with the same time limit.
        if (batch.fixed > 0)
            for (const auto& connection : connections)
                co_await refreshWithin(connection, refreshLimit, lead);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!*alive)
        co_return;
    if (failure) {
        notices.notice(NoticeSeverity::Error, QStringLiteral("Push error: ") + *failure);
    } else {
        // Counts come from the batch, not from the number ticked: 5 attempted and 3 fixed give
        // "Pushed 3 of 5 — 2 failed", while 3 of 3 give "Pushed 3 matches".
        const int total = batch.attempted;
        const int pushed = batch.fixed;
        const QString message = total - pushed < 1
                                    ? QStringLiteral("Pushed %1 match%2 to your servers")
                                          .arg(pushed)
                                          .arg(pushed == 1 ? QString() : QStringLiteral("es"))
                                    : QStringLiteral("Pushed %1 of %2 — %3 failed (left staged to retry)")
                                          .arg(pushed)
                                          .arg(total)
                                          .arg(total - pushed);
        // A partial push still counts as a success; only a push that fixed nothing is shown as a
        // warning.
        notices.notice(pushed == 0 ? NoticeSeverity::Warning : NoticeSeverity::Success, message);
    }
    // Also reached after a failure, since the exception was caught above. Without this the ticks,
    // Push and Close would stay locked.
    m_pushing = false;
    rebuild();
}

}  // namespace pel::matchcheck
