// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/ShrinkConvertModels.h"

#include "media/transcode/TranscodeQueueTexts.h"

#include "media/analysis/SavingsModel.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QApplication>
#include <QItemSelection>
#include <QSet>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>
#include <cmath>
#include <numeric>

namespace pel {

namespace {

// Supplies the rows of three lists (possible savings, the conversion queue, the profiles) and
// paints them as two-line cards. The text functions condense a record into one line of facts; the
// models hold the records; the delegate takes the title through DisplayRole and fetches the whole
// record from the model for the rest. It therefore has to sit directly on the model that matches
// its m_kind, with no proxy between. The savings model keeps its estimates in the order given and
// sorts a separate list of positions, so both must change together inside a model reset.
constexpr int kRowHeight = 54;
constexpr int kPad = 10;

// Only exactly 1 takes the singular, so 0 and 3 both take the plural form.
QString counted(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

// Collects only the facts that are known and joins them at the end, so a missing one leaves no
// stray separator.
QString queueFactsText(const TranscodeJob& job)
{
    QStringList parts;
    parts << (job.kind == QLatin1String("trackSurgery") ? QStringLiteral("Track removal") : job.profileName);
    if (job.inputSizeBytes > 0) {
        // Until there is a result size above zero, the input size stands alone without an arrow.
        if (job.outputSizeBytes && *job.outputSizeBytes > 0)
            parts << QStringLiteral("%1 → %2").arg(formatBytes(job.inputSizeBytes), formatBytes(*job.outputSizeBytes));
        else
            parts << formatBytes(job.inputSizeBytes);
    }
    // One decimal is kept, so a speed of 2.34 reads "2.3×"; a job that is not running shows no
    // speed.
    if (job.status == TranscodeStatus::running && job.speed)
        parts << QStringLiteral("%1×").arg(*job.speed, 0, 'f', 1);
    if (job.outputMode == TranscodeOutputMode::spawnVersion)
        parts << QStringLiteral("new version");
    // The error message takes the place of the note; a failed job without a message still shows
    // its note.
    if (job.status == TranscodeStatus::failed && job.errorMessage)
        parts << *job.errorMessage;
    else if (job.note)
        parts << *job.note;
    return parts.join(QStringLiteral(" · "));
}

// Puts each job into exactly one group, the first that matches. Two jobs for which isWaiting()
// holds, one paused and one running give "3 jobs waiting" and "1 converting"; groups with no jobs
// are left out.
QString queueCountsText(const QList<TranscodeJob>& jobs)
{
    qsizetype waiting = 0, running = 0, done = 0, failed = 0;
    for (const TranscodeJob& j : jobs) {
        // The last branch takes whatever the earlier ones do not name, so a status added later
        // counts as stopped or failed until it gets its own branch.
        if (j.status == TranscodeStatus::running)
            ++running;
        else if (j.isWaiting() || j.status == TranscodeStatus::analyzing || j.status == TranscodeStatus::paused)
            ++waiting;
        else if (j.status == TranscodeStatus::completed)
            ++done;
        else
            ++failed;
    }
    QStringList parts;
    if (waiting)
        parts << counted(waiting, "job waiting", "jobs waiting");
    if (running)
        parts << QStringLiteral("%1 converting").arg(running);
    if (done)
        parts << QStringLiteral("%1 done").arg(done);
    if (failed)
        parts << QStringLiteral("%1 stopped or failed").arg(failed);
    return parts.isEmpty() ? QStringLiteral("The queue is empty") : parts.join(QStringLiteral("  ·  "));
}

// A picture is named as such instead of by its codec; facts without a value are skipped.
QString savingsFactsText(const db::FileSavingsEstimate& e)
{
    QStringList parts;
    if (e.kind == QLatin1String("photo"))
        parts << QStringLiteral("Picture");
    else if (e.currentCodec)
        parts << codecDisplayName(e.currentCodec);
    if (e.currentResolution)
        parts << *e.currentResolution;
    if (e.hdrFormat && *e.hdrFormat != QLatin1String("none"))
        parts << *e.hdrFormat;
    // A negative estimate is shown as zero bytes, and the tilde marks the target as an estimate.
    if (e.currentSizeBytes > 0)
        parts << QStringLiteral("%1 → ~%2")
                     .arg(formatBytes(e.currentSizeBytes),
                          formatBytes(std::max<qint64>(0, e.estimatedTargetSizeBytes)));
    if (e.estimateBasis)
        parts << *e.estimateBasis;
    return parts.join(QStringLiteral(" · "));
}

// --- savings ----------------------------------------------------------------

void SavingsListModel::setEstimates(const QList<db::FileSavingsEstimate>& estimates)
{
    // The new list and its sorting belong in the same reset: m_rows holds positions in
    // m_estimates, and old positions could point past the end of a shorter list.
    resetKeepingSelection([&] {
        m_estimates = estimates;
        sortRows();
    });
}

// Like setEstimates(), but the old list is moved out rather than copied and goes to the caller,
// who then decides when it is freed.
QList<db::FileSavingsEstimate> SavingsListModel::replaceEstimates(QList<db::FileSavingsEstimate> estimates)
{
    QList<db::FileSavingsEstimate> replaced;
    resetKeepingSelection([&] {
        replaced = std::exchange(m_estimates, std::move(estimates));
        sortRows();
    });
    return replaced;
}

void SavingsListModel::setOrder(Order order)
{
    // Choosing the current order again causes no reset, so the views are left undisturbed.
    if (order == m_order)
        return;
    resetKeepingSelection([&] {
        m_order = order;
        sortRows();
    });
}

// A model reset clears the selection and the current row, and row numbers mean something else
// afterwards. So the file paths are noted before the reset and looked up again after it; a path
// that is gone simply drops out. The change passed in must leave m_rows matching m_estimates
// before it returns.
void SavingsListModel::resetKeepingSelection(const std::function<void()>& change)
{
    QSet<QString> picked;
    QString current;
    if (m_selection) {
        // Indexes of another model are ignored, because their row numbers say nothing about the
        // rows here.
        for (const QModelIndex& i : m_selection->selectedRows())
            if (i.model() == this)
                picked.insert(estimateAt(i.row()).filePath);
        const QModelIndex c = m_selection->currentIndex();
        if (c.isValid() && c.model() == this)
            current = estimateAt(c.row()).filePath;
    }
    beginResetModel();
    change();
    endResetModel();
    if (!m_selection || (picked.isEmpty() && current.isEmpty()))
        return;
    // Runs of neighbouring rows become one range each.
    QItemSelection keep;
    QModelIndex currentIndex;
    int first = -1;
    // Runs one step past the last row, where "in" is false, to close a run that reaches the end.
    // With 8 rows and 2, 3, 4 and 7 picked, the ranges are 2 to 4, closed at r = 5, and 7 to 7,
    // closed at r = 8.
    for (int r = 0; r <= m_rows.size(); ++r) {
        const bool in = r < m_rows.size() && picked.contains(m_estimates[m_rows[r]].filePath);
        if (in && first < 0)
            first = r;
        if (!in && first >= 0) {
            keep.select(index(first), index(r - 1));
            first = -1;
        }
        if (r < m_rows.size() && !current.isEmpty() && m_estimates[m_rows[r]].filePath == current)
            currentIndex = index(r);
    }
    // NoUpdate moves the current row without selecting it, as the current row need not have been
    // among the picked ones.
    if (currentIndex.isValid())
        m_selection->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    if (!keep.isEmpty())
        m_selection->select(keep, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Sorts positions and leaves the estimates where they are. Starting again from 0, 1, 2 each time
// makes the result independent of the previous order, and the stable sort keeps equal rows in the
// order given: savings of 5, 9 and 9 yield the rows 1, 2, 0.
void SavingsListModel::sortRows()
{
    m_rows.resize(m_estimates.size());
    std::iota(m_rows.begin(), m_rows.end(), 0);
    const auto& e = m_estimates;
    switch (m_order) {
        case Order::savings:
            std::stable_sort(m_rows.begin(), m_rows.end(),
                             [&e](int a, int b) { return e[a].estimatedSavingsBytes > e[b].estimatedSavingsBytes; });
            break;
        case Order::size:
            std::stable_sort(m_rows.begin(), m_rows.end(),
                             [&e](int a, int b) { return e[a].currentSizeBytes > e[b].currentSizeBytes; });
            break;
        case Order::name:
            std::stable_sort(m_rows.begin(), m_rows.end(), [&e](int a, int b) {
                // Compares characters and not number values, so "file10" comes before "file2";
                // upper and lower case count as equal.
                return QString::compare(e[a].fileName, e[b].fileName, Qt::CaseInsensitive) < 0;
            });
            break;
    }
}

// The list is flat: a valid parent is a row, and rows have no children.
int SavingsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SavingsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const db::FileSavingsEstimate& e = estimateAt(index.row());
    switch (role) {
        case Qt::DisplayRole: return e.fileName;
        case Qt::ToolTipRole: return e.filePath + QLatin1Char('\n') + e.recommendation;
        // This is the row in the sorted list, not the position in m_estimates, so it is outdated
        // after the next reset.
        case EstimateRole: return index.row();
        default: return {};
    }
}

// --- queue ------------------------------------------------------------------

void QueueListModel::setJobs(const QList<TranscodeJob>& jobs)
{
    // When the same job numbers come in the same order, the rows are updated in place, and
    // selection and scroll position survive frequent progress updates. Going from 7, 8, 9 to 7, 9
    // or to 8, 7, 9 takes the full reset.
    bool sameRows = jobs.size() == m_jobs.size();
    for (qsizetype i = 0; sameRows && i < jobs.size(); ++i)
        sameRows = jobs[i].jobNumber == m_jobs[i].jobNumber;
    if (!sameRows) {
        beginResetModel();
        m_jobs = jobs;
        endResetModel();
        return;
    }
    m_jobs = jobs;
    // An empty list has no last row to name, so nothing is announced. Without a list of roles the
    // signal covers all of them, which makes the views repaint the whole row.
    if (!m_jobs.isEmpty())
        emit dataChanged(index(0), index(int(m_jobs.size()) - 1));
}

int QueueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_jobs.size());
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_jobs.size())
        return {};
    const TranscodeJob& j = m_jobs[index.row()];
    switch (role) {
        case Qt::DisplayRole: return j.fileName;
        case Qt::ToolTipRole: return j.inputPath;
        case JobNumberRole: return j.jobNumber;
        case ProgressRole: return j.progress;
        default: return {};
    }
}

// --- profiles ---------------------------------------------------------------

void ProfileListModel::setProfiles(const QList<TranscodeProfile>& profiles, std::optional<qint64> defaultId)
{
    // The default id changes within the same reset as the profiles, so no view sees the new list
    // paired with the old default.
    beginResetModel();
    m_profiles = profiles;
    m_default = defaultId;
    endResetModel();
}

int ProfileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_profiles.size());
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_profiles.size())
        return {};
    const TranscodeProfile& p = m_profiles[index.row()];
    switch (role) {
        case Qt::DisplayRole: return p.name;
        case Qt::ToolTipRole: return p.description.value_or(QString());
        default: return {};
    }
}

// --- painting ---------------------------------------------------------------

void SavingsListModel::setQueueStatus(std::function<std::optional<QString>(const QString& path)> status)
{
    // Setting the callback repaints nothing by itself; statusesChanged() does that.
    m_queueStatus = std::move(status);
}

// The statuses come from the callback and are not stored here, so the model cannot notice a
// change; whoever changes them has to call this.
void SavingsListModel::statusesChanged()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// None without a callback or for a row outside the list. The delegate calls this for each savings
// row it paints, so a slow callback slows down scrolling.
std::optional<QString> SavingsListModel::queueStatusOf(int row) const
{
    if (!m_queueStatus || row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_queueStatus(estimateAt(row).filePath);
}

// Room for two lines of text and three paddings, but at least kRowHeight. A font 12 pixels high
// needs 24 + 30 = 54, just the minimum; one of 16 pixels makes the row 62 high.
QSize ShrinkRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics fm(option.font);
    return {200, std::max(kRowHeight, fm.height() * 2 + 3 * kPad)};
}

// Draws the card first, then chip, title and figure on the upper line and the facts on the lower
// one, where a running job also gets its progress bar. The branches for each kind only fill in the
// texts, colours and bar; the drawing after them is shared. Painter state is saved and restored
// because the view uses the same painter for other rows.
void ShrinkRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    const QRect r = option.rect.adjusted(4, 2, -4, -2);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    QColor fill = pal.color(QPalette::Base);
    // Selection takes precedence over hover. On a light base the highlight is lightened to 175
    // percent; on a dark one the factor of 60, being under 100, darkens it, so the text stays
    // readable in both.
    if (selected)
        fill = pal.color(QPalette::Highlight).lighter(pal.color(QPalette::Base).lightness() > 128 ? 175 : 60);
    else if (hover)
        fill = pal.color(QPalette::AlternateBase);
    QPainterPath card;
    card.addRoundedRect(QRectF(r), 6, 6);
    p->fillPath(card, fill);
    p->setPen(QPen(pal.color(QPalette::Mid), 1));
    p->drawPath(card);

    QString title = index.data(Qt::DisplayRole).toString();
    QString line;
    QString figure;
    QColor figureColor = pal.color(QPalette::WindowText);
    std::optional<double> bar;
    QString chip;
    if (m_kind == Kind::savings) {
        const auto* model = qobject_cast<const SavingsListModel*>(index.model());
        const db::FileSavingsEstimate& e = model->estimateAt(index.row());
        // For a file not worth converting, the recommendation replaces the facts, and the figure
        // below becomes a dash even if some saving was estimated.
        line = e.notWorthwhile ? e.recommendation : savingsFactsText(e);
        if (e.estimatedSavingsBytes > 0 && !e.notWorthwhile) {
            // The percentage is rounded to a whole number, so 12.6 shows as 13.
            figure = QStringLiteral("−%1 (%2%)")
                         .arg(formatBytes(e.estimatedSavingsBytes))
                         .arg(std::lround(e.estimatedSavingsPercent));
            figureColor = QColor(16, 160, 110);
        } else {
            figure = QStringLiteral("—");
            figureColor = pal.color(QPalette::PlaceholderText);
        }
        // There is room for one chip, so the first that applies wins: the queue status, then a
        // measured saving, then a calibrated estimate.
        if (const std::optional<QString> queued = model->queueStatusOf(index.row()))
            chip = *queued;
        else if (e.measuredSavingsBytes)
            chip = QStringLiteral("measured");
        else if (e.isCalibrated)
            chip = QStringLiteral("calibrated");
    } else if (m_kind == Kind::queue) {
        const auto* model = qobject_cast<const QueueListModel*>(index.model());
        const TranscodeJob& j = model->jobAt(index.row());
        line = queueFactsText(j);
        figure = queueStatusText(j);
        if (j.status == TranscodeStatus::failed)
            figureColor = QColor(220, 70, 60);
        else if (j.status == TranscodeStatus::completed)
            figureColor = QColor(16, 160, 110);
        // Only a running job gets a bar; the clamp keeps its filled part within the track if
        // progress falls outside 0 to 1.
        if (j.status == TranscodeStatus::running)
            bar = std::clamp(j.progress, 0.0, 1.0);
    } else {
        const auto* model = qobject_cast<const ProfileListModel*>(index.model());
        const TranscodeProfile& pr = model->profileAt(index.row());
        // The summary of codec, quality and container is only used when the profile has no
        // description.
        line = pr.description.value_or(QStringLiteral("%1 · CRF %2 · %3")
                                           .arg(pr.codec().toUpper())
                                           .arg(pr.qualityValue.value_or(0))
                                           .arg(pr.outputContainer.toUpper()));
        figure = pr.isBuiltIn ? QStringLiteral("Built-in") : QStringLiteral("Custom");
        figureColor = pal.color(QPalette::PlaceholderText);
        if (model->isDefault(index.row()))
            chip = QStringLiteral("default");
    }

    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics bfm(bold);
    const QFontMetrics fm(option.font);
    // The figure takes what its text needs plus 4 pixels, but at most a third of the card: 200
    // pixels on a card of 600. Longer figures are shortened when drawn.
    const int figureWidth = std::min(r.width() / 3, bfm.horizontalAdvance(figure) + 4);
    // The right edge leaves space for the figure and two paddings, one outside it and one between
    // it and the title. A card 600 wide with a figure of 100 leaves 600 - 12 - 120 = 468 pixels.
    const QRect text = r.adjusted(kPad + 2, kPad - 2, -(kPad * 2 + figureWidth), -kPad);
    int x = text.left();
    if (!chip.isEmpty()) {
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.85);
        const QFontMetrics sfm(small);
        // Twelve pixels more than the text leave 6 on each side, and a radius of half the height
        // rounds the ends fully.
        const QRect chipRect(x, text.top() + 1, sfm.horizontalAdvance(chip) + 12, bfm.height());
        QPainterPath pill;
        pill.addRoundedRect(QRectF(chipRect), chipRect.height() / 2.0, chipRect.height() / 2.0);
        QColor accent = pal.color(QPalette::Highlight);
        accent.setAlphaF(0.18);
        p->fillPath(pill, accent);
        p->setFont(small);
        p->setPen(pal.color(QPalette::WindowText));
        p->drawText(chipRect, Qt::AlignCenter, chip);
        // The title starts after the chip and loses that much width; without a chip it starts at
        // the left edge of the text.
        x = chipRect.right() + 8;
    }
    p->setFont(bold);
    p->setPen(pal.color(QPalette::WindowText));
    // Shortening in the middle keeps both the start of a file name and its extension visible.
    p->drawText(QRect(x, text.top(), text.right() - x, bfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                bfm.elidedText(title, Qt::ElideMiddle, text.right() - x));
    p->setFont(option.font);
    p->setPen(pal.color(QPalette::PlaceholderText));
    // The facts line runs under the figure too, unless a progress bar sits there.
    const int secondRight = bar ? text.right() : r.right() - kPad;
    const QRect second(text.left(), text.top() + bfm.height() + 4, secondRight - text.left(), fm.height());
    p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(line, Qt::ElideRight, second.width()));

    const QRect right(r.right() - kPad - figureWidth, text.top(), figureWidth, bfm.height());
    p->setFont(bold);
    p->setPen(figureColor);
    p->drawText(right, Qt::AlignRight | Qt::AlignVCenter, bfm.elidedText(figure, Qt::ElideRight, figureWidth));
    if (bar) {
        // The track lies under the figure, as wide as it and centred on the facts line, 3 pixels
        // above and below the middle. At a progress of 0.25, a track of 120 pixels is filled for
        // 30.
        const QRectF track(right.left(), second.center().y() - 3, right.width(), 6);
        QPainterPath back;
        back.addRoundedRect(track, 3, 3);
        p->fillPath(back, pal.color(QPalette::Mid));
        QPainterPath done;
        done.addRoundedRect(QRectF(track.left(), track.top(), track.width() * *bar, track.height()), 3, 3);
        p->fillPath(done, pal.color(QPalette::Highlight));
    }
    p->restore();
}

}  // namespace pel
