// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/TranscodeQueueTab.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FileDeletionConfirm.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueTexts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace pel {

namespace queue_tab {

// Displays the transcode queue as painted cards and carries out what the user does with them. The
// service holds the jobs; refresh takes a snapshot of it, feeds the model and then sets the
// banner, counts and buttons from the same data. The delegate derives every card part from one
// geometry function, so sizing, painting, clicks and tooltips agree, and it reports clicks by job
// number. Handlers that ask a question or delete files are coroutines, which must check the shared
// alive flag after each wait before they touch the tab.
constexpr int kCardRowHeight = 30;
constexpr int kCardLine = 18;
constexpr int kCardPad = 10;
constexpr int kFinishedHeaderHeight = 32;

const QColor kQueueGreen(16, 160, 110);
const QColor kQueueRed(220, 70, 60);
const QColor kQueueAmber(200, 130, 0);

const QString kHdrLostText =
    QStringLiteral("HDR not kept: converted to SDR, because this computer has no graphics card that can encode HEVC.");

// Failed and cancelled jobs count as finished too. The model's sections and the tab's totals both
// use this test, so the number in the header matches the counts line.
bool isFinishedJob(const TranscodeJob& job)
{
    return job.status == TranscodeStatus::completed || job.status == TranscodeStatus::failed ||
           job.status == TranscodeStatus::cancelled;
}

// Looks for a folder with exactly this name anywhere above the file. "/media/.pel-trash/a.mkv"
// splits into "", "media", ".pel-trash" and "a.mkv" and matches at the third part. The loop stops
// before the last part, so a file that itself bears the name does not count, and an empty path
// gives false.
bool inTrashFolder(const QString& path)
{
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == QLatin1String(".pel-trash"))
            return true;
    return false;
}

QColor statusColor(const TranscodeJob& job, const QPalette& pal)
{
    switch (job.status) {
        case TranscodeStatus::running: return pal.color(QPalette::Highlight);
        case TranscodeStatus::completed: return kQueueGreen;
        case TranscodeStatus::failed: return kQueueRed;
        case TranscodeStatus::cancelled: return pal.color(QPalette::PlaceholderText);
        default: return pal.color(QPalette::PlaceholderText);
    }
}

// For a file in the trash the name comes from the job's intended output, otherwise from the
// partial path itself. Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole
// string is kept. An unknown size is shown as zero bytes.
QString partialPanelText(const TranscodeJob& job)
{
    const QString path = job.partialOutputPath.value_or(QString());
    const bool trashed = inTrashFolder(path);
    const QString name =
        trashed ? job.outputPath.mid(job.outputPath.lastIndexOf(u'/') + 1) : path.mid(path.lastIndexOf(u'/') + 1);
    return (trashed ? QStringLiteral("The unfinished file went to the trash: ") : QStringLiteral("Partial output: ")) +
           name + QStringLiteral(" · ") + formatBytes(job.partialOutputSize.value_or(0));
}

}  // namespace queue_tab

using namespace queue_tab;

// --- model --------------------------------------------------------------------

void QueueTabModel::setJobs(const QList<TranscodeJob>& jobs, bool finishedOpen)
{
    // A row holds an index into the job list, with -1 for the Finished header. Unfinished jobs
    // come first in queue order, then the header, then the finished ones if the section is open.
    // Running, completed and queued jobs at 0, 1 and 2 become the rows 0, 2, -1, 1.
    QList<Row> rows;
    int finished = 0;
    int failed = 0;
    QList<int> done;
    for (int i = 0; i < jobs.size(); ++i) {
        if (isFinishedJob(jobs[i])) {
            ++finished;
            failed += jobs[i].status == TranscodeStatus::failed ? 1 : 0;
            done << i;
        } else {
            rows.append(Row{i});
        }
    }
    // With nothing finished there is no header at all. A closed section keeps its header and its
    // counts but contributes no job rows.
    if (finished > 0) {
        rows.append(Row{-1});
        if (finishedOpen)
            for (int i : done)
                rows.append(Row{i});
    }
    // The running jobs leave the selection; so do jobs no longer shown.
    QSet<int> keep;
    // The test runs over the whole job list and not over the rows, so jobs inside a closed
    // Finished section keep their place in the selection.
    for (const TranscodeJob& j : jobs)
        if (m_selected.contains(j.jobNumber) && j.status != TranscodeStatus::running)
            keep.insert(j.jobNumber);
    // Decides between a full reset and repainting single cards. The sizes are compared first,
    // which keeps the indexes in the loop below within both lists. The job numbers are compared as
    // well, because after one job leaves and another joins the same index can mean a different
    // job.
    bool sameLayout = rows.size() == m_rows.size() && jobs.size() == m_jobs.size() && finished == m_finished &&
                      failed == m_failed && finishedOpen == m_open;
    for (qsizetype i = 0; sameLayout && i < rows.size(); ++i)
        sameLayout = rows[i].job == m_rows[i].job &&
                     (rows[i].job < 0 || jobs[rows[i].job].jobNumber == m_jobs[rows[i].job].jobNumber);
    if (!sameLayout) {
        // Rows are indexes into the jobs, so both are swapped inside one reset; a row read against
        // the other list would show the wrong job or point past its end.
        beginResetModel();
        m_jobs = jobs;
        m_rows = rows;
        m_finished = finished;
        m_failed = failed;
        m_open = finishedOpen;
        m_selected = keep;
        endResetModel();
        return;
    }
    // Only the cards whose values changed are repainted.
    QList<int> changed;
    // Compares the values that can change what a card shows. A field newly drawn on the card
    // belongs in this comparison too, or the card keeps its old look until something else about
    // the job changes. The last test catches a job that drops out of the selection because it
    // started running.
    for (int r = 0; r < m_rows.size(); ++r) {
        const int j = m_rows[r].job;
        if (j < 0)
            continue;
        const TranscodeJob& a = m_jobs[j];
        const TranscodeJob& b = jobs[j];
        if (a.status != b.status || a.progress != b.progress || a.speed != b.speed ||
            a.errorMessage != b.errorMessage || a.partialOutputPath != b.partialOutputPath ||
            a.partialOutputSize != b.partialOutputSize || a.hdrLost != b.hdrLost ||
            a.projectedSizeBytes != b.projectedSizeBytes || a.outputSizeBytes != b.outputSizeBytes ||
            a.encoderLoadPercent != b.encoderLoadPercent || a.decoderLoadPercent != b.decoderLoadPercent ||
            a.note != b.note || a.completedAt != b.completedAt ||
            m_selected.contains(a.jobNumber) != keep.contains(a.jobNumber))
            changed << r;
    }
    // Stored before the signals go out, since the view may read the model back while handling
    // them.
    m_jobs = jobs;
    m_selected = keep;
    for (int r : changed)
        emit dataChanged(index(r), index(r));
}

// Replaces the whole selection without checking the numbers. Running or vanished jobs are sorted
// out by the next setJobs, which is why the tab follows this call with refresh. The check for rows
// avoids asking for an index of -1 in an empty list.
void QueueTabModel::setSelected(QSet<int> jobNumbers)
{
    m_selected = std::move(jobNumbers);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// remove returns false when the number was not in the set, and then it is added. A job hidden in
// the closed section is toggled as well but has no row to repaint.
void QueueTabModel::toggleSelected(int jobNumber)
{
    if (!m_selected.remove(jobNumber))
        m_selected.insert(jobNumber);
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].job >= 0 && m_jobs[m_rows[r].job].jobNumber == jobNumber)
            emit dataChanged(index(r), index(r));
}

int QueueTabModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QueueTabModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    // Answered ahead of the split below, so every row can be asked whether it is the header.
    if (role == HeaderRole)
        return row.job < 0;
    if (row.job < 0) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("Finished (%1)").arg(m_finished);
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("transcode-queue-finished-header");
        return {};
    }
    const TranscodeJob& job = m_jobs[row.job];
    switch (role) {
        case Qt::DisplayRole: return queueJobTitle(job);
        case Qt::ToolTipRole: return job.inputPath;
        case JobRole: return job.jobNumber;
        default: return {};
    }
}

// --- delegate -----------------------------------------------------------------

QueueCardGeometry QueueCardDelegate::geometry(const QRect& rect, const TranscodeJob& job, const QFontMetrics& fm,
                                              bool withLimit)
{
    // The single source of a card's layout, for sizeHint, paint, editorEvent and helpEvent alike.
    // Parts the job does not have stay null rects, which contain no point and which paint can test
    // for. In a row rect at 0,0 and 600 wide, content runs from x = 14 to 585, and the first line
    // starts at y = 8 with its middle at 23.
    QueueCardGeometry g;
    g.card = rect.adjusted(4, 2, -4, -2);
    const int left = g.card.left() + kCardPad;
    const int right = g.card.right() - kCardPad;
    const int top = g.card.top() + 6;
    const int mid = top + kCardRowHeight / 2;
    int x = left;
    // A running job has no checkbox, as it cannot be selected, and its title moves into the free
    // space.
    if (job.status != TranscodeStatus::running) {
        g.check = QRect(x, mid - 8, 16, 16);
        x += 24;
    }
    g.action = QRect(right - 22, mid - 11, 22, 22);
    const int chipWidth = fm.horizontalAdvance(queueStatusText(job)) + 16;
    g.chip = QRect(g.action.left() - 8 - chipWidth, mid - 10, chipWidth, 20);
    // What lies between the title's start and the chip, with a floor of 40 so the widths below
    // stay positive on a narrow card. The title gets at most six tenths of it: with a room of 443
    // a text measuring 200 takes 200 * 112 / 100 + 4 = 228, while a longer one stops at 265.
    const int room = std::max(40, g.chip.left() - 8 - x);
    // The title is drawn bold, a little wider than the metrics of the row's font.
    const int titleWidth = std::min(fm.horizontalAdvance(queueJobTitle(job)) * 112 / 100 + 4, room * 6 / 10);
    g.title = QRect(x, top, titleWidth, kCardRowHeight);
    g.copyPath = QRect(g.title.right() + 4, mid - 10, 20, 20);
    // The profile text gets whatever remains between the copy button and the chip, down to a width
    // of zero.
    g.profile =
        QRect(g.copyPath.right() + 8, top, std::max(0, g.chip.left() - 8 - g.copyPath.right() - 8), kCardRowHeight);
    // From here on y is the top of the next free line. Each optional part places itself there and
    // moves it down, so their order here is their order on the card.
    int y = top + kCardRowHeight;
    const int textLeft = job.status != TranscodeStatus::running ? left + 24 : left;
    if (!queueDetailText(job).isEmpty()) {
        g.detail = QRect(textLeft, y, right - textLeft, kCardLine);
        y += kCardLine;
    }
    // The caller says whether this line exists. All callers must decide it in the same way,
    // because everything under it shifts by 18 pixels.
    if (withLimit) {
        g.limit = QRect(textLeft, y, right - textLeft, kCardLine);
        y += kCardLine;
    }
    if (job.status == TranscodeStatus::running) {
        g.progress = QRect(left, y + 4, right - left, 6);
        y += 14;
    }
    // Room for two lines of text, with the copy button taking the right end.
    if (job.errorMessage) {
        g.copyError = QRect(right - 20, y + 2, 20, 20);
        g.error = QRect(textLeft, y, g.copyError.left() - 8 - textLeft, 2 * kCardLine);
        y += 2 * kCardLine + 2;
    }
    if (job.hdrLost) {
        g.hdr = QRect(textLeft, y, right - textLeft, kCardLine + 2);
        y += kCardLine + 4;
    }
    // The panel's buttons are laid out from the right: folder, keep, delete. Their widths come
    // from the same labels that paint writes, which differ for a file already in the trash, so a
    // changed label has to be changed in both places. The step of 40 is 2 above, 34 for the panel
    // and 4 below.
    if (job.partialOutputPath) {
        g.panel = QRect(textLeft, y + 2, right - textLeft, 34);
        const bool trashed = inTrashFolder(*job.partialOutputPath);
        const int folder = 24;
        g.openFolder = QRect(g.panel.right() - 6 - folder, g.panel.top() + 5, folder, 24);
        const int keepWidth = fm.horizontalAdvance(trashed ? QStringLiteral("Leave it") : QStringLiteral("Keep")) + 20;
        g.keepPartial = QRect(g.openFolder.left() - 6 - keepWidth, g.panel.top() + 5, keepWidth, 24);
        const int delWidth =
            fm.horizontalAdvance(trashed ? QStringLiteral("Delete now") : QStringLiteral("Delete")) + 20;
        g.deletePartial = QRect(g.keepPartial.left() - 6 - delWidth, g.panel.top() + 5, delWidth, 24);
        y += 40;
    }
    // The bottom follows from the content, and the height of the rect passed in has no effect. A
    // queued job with no optional parts ends its first line at y = 38, which puts the card's
    // bottom at 44.
    g.card.setBottom(y + 6);
    return g;
}

// Lays the card out at the origin and reads off its bottom, so the height follows from the parts
// the job has and not from the width. A bottom of 44 gives a row of 48.
QSize QueueCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(QueueTabModel::HeaderRole).toBool())
        return {option.rect.width(), kFinishedHeaderHeight};
    const auto* model = qobject_cast<const QueueTabModel*>(index.model());
    const TranscodeJob& job = model->jobAt(index.row());
    // The note is a hook that may be unset, so it is tested before the call, and it is asked for
    // running jobs alone.
    const bool withLimit = job.status == TranscodeStatus::running && limitNote && limitNote(job).has_value();
    const QueueCardGeometry g =
        geometry(QRect(0, 0, std::max(400, option.rect.width()), 200), job, option.fontMetrics, withLimit);
    return {option.rect.width(), g.card.bottom() + 2 + 2};
}

// Draws either the Finished header or a job card. The header branch returns early and therefore
// has a restore of its own; the painter is shared with the other rows.
void QueueCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    const QColor text = pal.color(QPalette::WindowText);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const auto* model = qobject_cast<const QueueTabModel*>(index.model());
    if (model->isHeader(index.row())) {
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        const QPixmap arrow =
            kitIconPixmap(model->finishedOpen() ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                          secondary, 14, p->device() ? p->device()->devicePixelRatioF() : 1.0);
        p->drawPixmap(r.left(), r.center().y() - 7, arrow);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(text);
        const QString label = QStringLiteral("Finished (%1)").arg(model->finishedCount());
        const QRect labelRect(r.left() + 20, r.top(), QFontMetrics(bold).horizontalAdvance(label) + 4, r.height());
        p->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, label);
        if (model->failedCount() > 0) {
            p->setFont(option.font);
            p->setPen(kQueueRed);
            p->drawText(QRect(labelRect.right() + 8, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        QStringLiteral("%1 failed").arg(model->failedCount()));
        }
        p->restore();
        return;
    }
    const TranscodeJob& job = model->jobAt(index.row());
    // Fetched once and used both as the text and to tell the geometry that the line exists, so the
    // two cannot disagree within one painting.
    const std::optional<QString> limit =
        job.status == TranscodeStatus::running && limitNote ? limitNote(job) : std::nullopt;
    const QueueCardGeometry g = geometry(option.rect, job, option.fontMetrics, limit.has_value());
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    QPainterPath card;
    card.addRoundedRect(QRectF(g.card), 6, 6);
    const bool selected = model->selected().contains(job.jobNumber);
    QColor fill = pal.color(QPalette::Base);
    if (option.state & QStyle::State_MouseOver)
        fill = pal.color(QPalette::AlternateBase);
    p->fillPath(card, fill);
    // Laid over the fill instead of replacing it, so the hover colour still shows through on a
    // selected card.
    if (selected) {
        QColor tint = pal.color(QPalette::Highlight);
        tint.setAlphaF(0.14);
        p->fillPath(card, tint);
    }
    p->setPen(QPen(pal.color(QPalette::Mid), 1));
    p->drawPath(card);

    if (!g.check.isNull()) {
        p->setPen(QPen(secondary, 1.2));
        p->setBrush(selected ? QBrush(pal.color(QPalette::Highlight)) : QBrush(Qt::NoBrush));
        // The half pixel inset puts the thin outline on pixel centres instead of between them,
        // which keeps it sharp.
        p->drawRoundedRect(QRectF(g.check).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (selected)
            p->drawPixmap(g.check.adjusted(1, 1, -1, -1),
                          kitIconPixmap(QStringLiteral("check"), pal.color(QPalette::HighlightedText), 14, dpr));
        p->setBrush(Qt::NoBrush);
    }
    QFont titleFont = option.font;
    titleFont.setBold(true);
    p->setFont(titleFont);
    p->setPen(text);
    // Elided with the bold font's own metrics, because the geometry only estimates the bold width
    // from the regular font.
    p->drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(titleFont).elidedText(queueJobTitle(job), Qt::ElideRight, g.title.width()));
    p->setFont(option.font);
    p->drawPixmap(g.copyPath.adjusted(3, 3, -3, -3), kitIconPixmap(QStringLiteral("copy"), secondary, 14, dpr));
    p->setPen(secondary);
    p->drawText(g.profile, Qt::AlignVCenter | Qt::AlignLeft,
                option.fontMetrics.elidedText(queueProfileText(job), Qt::ElideRight, g.profile.width()));
    // The status chip: its colour at 15 % behind its text.
    const QColor status = statusColor(job, pal);
    QColor chipFill = status;
    chipFill.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(chipFill);
    p->drawRoundedRect(QRectF(g.chip), 10, 10);
    p->setBrush(Qt::NoBrush);
    p->setPen(status);
    p->drawText(g.chip, Qt::AlignCenter, queueStatusText(job));
    // The same cross serves two actions, and red marks the one that cancels a running job. For
    // other jobs it removes the row.
    p->drawPixmap(g.action.adjusted(3, 3, -3, -3),
                  kitIconPixmap(QStringLiteral("dismiss"),
                                job.status == TranscodeStatus::running ? kQueueRed : secondary, 16, dpr));
    QFont small = option.font;
    small.setPointSizeF(std::max(6.0, option.font.pointSizeF() * 0.9));
    p->setFont(small);
    if (!g.detail.isNull()) {
        p->setPen(secondary);
        p->drawText(g.detail, Qt::AlignVCenter | Qt::AlignLeft, queueDetailText(job));
    }
    if (limit) {
        p->setPen(secondary);
        p->drawText(g.limit, Qt::AlignVCenter | Qt::AlignLeft, *limit);
    }
    if (!g.progress.isNull()) {
        p->setPen(Qt::NoPen);
        p->setBrush(pal.color(QPalette::Mid));
        p->drawRoundedRect(QRectF(g.progress), 3, 3);
        QRectF done(g.progress);
        // Progress outside 0 to 1 is pulled back into range so the bar stays on its track. On a
        // track of 571 pixels a progress of 0.25 fills about 143.
        done.setWidth(done.width() * std::clamp(job.progress, 0.0, 1.0));
        p->setBrush(pal.color(QPalette::Highlight));
        p->drawRoundedRect(done, 3, 3);
        p->setBrush(Qt::NoBrush);
    }
    // Back to the row's own font, with which the geometry measured the labels of the panel
    // buttons.
    p->setFont(option.font);
    if (job.errorMessage) {
        p->setPen(kQueueRed);
        // The text wraps over two lines, so it is elided to twice the width, less 20 pixels for
        // what word wrapping leaves unused at the end of the first line. A width of 300 allows
        // 580.
        const QString elided =
            QFontMetrics(option.font).elidedText(*job.errorMessage, Qt::ElideRight, g.error.width() * 2 - 20);
        p->drawText(g.error, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, elided);
        p->drawPixmap(g.copyError.adjusted(3, 3, -3, -3), kitIconPixmap(QStringLiteral("copy"), secondary, 14, dpr));
    }
    if (job.hdrLost) {
        p->drawPixmap(QRect(g.hdr.left(), g.hdr.center().y() - 7, 14, 14),
                      kitIconPixmap(QStringLiteral("warning"), kQueueAmber, 14, dpr));
        p->setPen(kQueueAmber);
        p->drawText(g.hdr.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(kHdrLostText, Qt::ElideRight, g.hdr.width() - 20));
    }
    if (job.partialOutputPath) {
        QColor panelFill = kQueueAmber;
        panelFill.setAlphaF(0.10);
        QColor panelBorder = kQueueAmber;
        panelBorder.setAlphaF(0.30);
        p->setPen(QPen(panelBorder, 1));
        p->setBrush(panelFill);
        p->drawRoundedRect(QRectF(g.panel), 5, 5);
        p->setBrush(Qt::NoBrush);
        p->drawPixmap(QRect(g.panel.left() + 8, g.panel.center().y() - 7, 14, 14),
                      kitIconPixmap(QStringLiteral("warning"), kQueueAmber, 14, dpr));
        // Runs from behind the warning icon, 8 + 14 + 6 pixels into the panel, to 8 pixels before
        // the delete button. A long file name is elided and does not run under the buttons.
        const QRect textRect(g.panel.left() + 28, g.panel.top(), g.deletePartial.left() - 8 - g.panel.left() - 28,
                             g.panel.height());
        p->setPen(text);
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(partialPanelText(job), Qt::ElideRight, textRect.width()));
        const bool trashed = inTrashFolder(*job.partialOutputPath);
        // Draws one panel button and puts the brush back to none, so later outlines are not filled
        // by accident.
        const auto button = [&](const QRect& r, const QString& label, const QColor& ink) {
            p->setPen(QPen(pal.color(QPalette::Mid), 1));
            p->setBrush(pal.color(QPalette::Button));
            p->drawRoundedRect(QRectF(r), 4, 4);
            p->setBrush(Qt::NoBrush);
            p->setPen(ink);
            p->drawText(r, Qt::AlignCenter, label);
        };
        button(g.deletePartial, trashed ? QStringLiteral("Delete now") : QStringLiteral("Delete"), kQueueRed);
        button(g.keepPartial, trashed ? QStringLiteral("Leave it") : QStringLiteral("Keep"), text);
        p->drawPixmap(g.openFolder.adjusted(4, 4, -4, -4), kitIconPixmap(QStringLiteral("folder"), secondary, 16, dpr));
    }
    p->restore();
}

// Turns a left button release into a signal for the part it hit, and a release anywhere on the
// header into a toggle of the section. The geometry is computed again from the row rect, with the
// same question about the limit line as in paint, so the targets lie where they were drawn. A
// click on plain text returns false and is left to the view.
bool QueueCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto* queue = qobject_cast<const QueueTabModel*>(model);
    if (queue->isHeader(index.row())) {
        emit headerClicked();
        return true;
    }
    const TranscodeJob& job = queue->jobAt(index.row());
    const bool withLimit = job.status == TranscodeStatus::running && limitNote && limitNote(job).has_value();
    const QueueCardGeometry g = geometry(option.rect, job, option.fontMetrics, withLimit);
    const QPoint at = mouse->position().toPoint();
    // Copied before any signal goes out: a connected slot may refresh the model, which replaces
    // the job that the reference points to.
    const int n = job.jobNumber;
    // Four extra pixels on each side turn the 16 pixel box into a 24 pixel target.
    if (g.check.adjusted(-4, -4, 4, 4).contains(at))
        emit checkClicked(n);
    else if (g.copyPath.contains(at))
        emit copyPathClicked(n);
    else if (g.action.contains(at))
        emit actionClicked(n);
    else if (g.copyError.contains(at))
        emit copyErrorClicked(n);
    else if (g.deletePartial.contains(at))
        emit deletePartialClicked(n);
    else if (g.keepPartial.contains(at))
        emit keepPartialClicked(n);
    else if (g.openFolder.contains(at))
        emit openFolderClicked(n);
    else
        return false;
    return true;
}

// Picks the tip by the part under the mouse, using the same geometry as the clicks. The title
// shows the full input path because the card itself may elide the name. The detail on the speed
// limit is asked for only when the mouse is over that line.
bool QueueCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const auto* queue = qobject_cast<const QueueTabModel*>(index.model());
    if (!queue || queue->isHeader(index.row()))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const TranscodeJob& job = queue->jobAt(index.row());
    const bool withLimit = job.status == TranscodeStatus::running && limitNote && limitNote(job).has_value();
    const QueueCardGeometry g = geometry(option.rect, job, option.fontMetrics, withLimit);
    const QPoint at = event->pos();
    QString tip;
    if (g.title.contains(at))
        tip = job.inputPath;
    else if (g.copyPath.contains(at))
        tip = QStringLiteral("Copy file path");
    else if (g.profile.contains(at))
        tip =
            job.profileId >= 0 ? QStringLiteral("A profile you made in Profiles") : QStringLiteral("Built-in profile");
    else if (g.action.contains(at))
        tip = job.status == TranscodeStatus::running ? QStringLiteral("Cancel this job")
                                                     : QStringLiteral("Remove from queue");
    else if (g.copyError.contains(at))
        tip = QStringLiteral("Copy error");
    else if (g.limit.contains(at) && limitDetail)
        tip = limitDetail(job).value_or(QString());
    else if (g.keepPartial.contains(at))
        tip = inTrashFolder(job.partialOutputPath.value_or(QString()))
                  ? QStringLiteral(
                        "Stop asking. The file stays in the trash until the trash clears it out, and "
                        "Track Record can put it back.")
                  : QStringLiteral("Stop asking. The file stays where it is.");
    else if (g.openFolder.contains(at))
        tip = QStringLiteral("Open containing folder");
    // Returning true without a tip also keeps the base class from showing the model's own tooltip,
    // the input path, over the rest of the card.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

// --- tab ----------------------------------------------------------------------

TranscodeQueueTab::TranscodeQueueTab(TranscodeQueueTabLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    // Holds two pages, the list with its toolbar and the text for an empty queue; refresh picks
    // between them.
    m_stack = new QStackedLayout(this);
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    m_bannerHost = new QWidget(m_content);
    auto* bannerLayout = new QVBoxLayout(m_bannerHost);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until rebuildBanner finds jobs waiting while the queue stands still.
    m_bannerHost->setVisible(false);
    column->addWidget(m_bannerHost);
    m_noticeHost = new QWidget(m_content);
    m_noticeHost->setObjectName(QStringLiteral("transcode-queue-notices"));
    auto* noticeLayout = new QVBoxLayout(m_noticeHost);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_noticeHost);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_selectAll = new QCheckBox(m_content);
    m_selectAll->setObjectName(QStringLiteral("transcode-queue-select-all"));
    m_selectAll->setTristate(true);
    m_selectAll->setToolTip(
        QStringLiteral("Select every job that is not running. A running job is cancelled with its own button."));
    m_selectedCount = new QLabel(m_content);
    m_removeSelected = new KitButton(QStringLiteral("Remove selected"), KitButton::Kind::Standard, m_content);
    m_removeSelected->setObjectName(QStringLiteral("transcode-queue-remove-selected"));
    m_clearSelection = new KitButton(QStringLiteral("Clear selection"), KitButton::Kind::Standard, m_content);
    m_counts = new QLabel(m_content);
    m_counts->setObjectName(QStringLiteral("transcode-queue-counts"));
    m_counts->setForegroundRole(QPalette::PlaceholderText);
    m_clearFailed = new KitButton(QStringLiteral("Clear failed"), KitButton::Kind::Standard, m_content);
    m_clearFinished = new KitButton(QStringLiteral("Clear finished"), KitButton::Kind::Standard, m_content);
    toolbar->addWidget(m_selectAll);
    toolbar->addWidget(m_selectedCount);
    toolbar->addWidget(m_removeSelected);
    toolbar->addWidget(m_clearSelection);
    toolbar->addWidget(m_counts);
    toolbar->addStretch(1);
    toolbar->addWidget(m_clearFailed);
    toolbar->addWidget(m_clearFinished);
    column->addLayout(toolbar);

    m_model = new QueueTabModel(this);
    m_delegate = new QueueCardDelegate(this);
    // The card's verdict and its detail come from one reading of the job.
    const auto bottleneck = [this](const TranscodeJob& job) {
        BottleneckFacts f;
        f.decoderLoad = job.decoderLoadPercent;
        f.encoderLoad = job.encoderLoadPercent;
        f.usesGpu = usesGpu(job);
        f.durationSeconds = job.durationSeconds;
        f.inputBytes = job.inputSizeBytes;
        f.onNetworkShare = job.onNetworkShare;
        f.speed = job.speed;
        return describeTranscodeBottleneck(f);
    };
    // Feeds the line on a running card. Sizing, painting, clicks and tooltips each call it, so it
    // has to stay quick.
    m_delegate->limitNote = [bottleneck](const TranscodeJob& job) -> std::optional<QString> {
        const std::optional<BottleneckNote> note = bottleneck(job);
        return note ? std::optional<QString>(note->verdict) : std::nullopt;
    };
    m_delegate->limitDetail = [bottleneck](const TranscodeJob& job) -> std::optional<QString> {
        const std::optional<BottleneckNote> note = bottleneck(job);
        return note ? std::optional<QString>(note->detail) : std::nullopt;
    };
    m_view = new QListView(m_content);
    m_view->setObjectName(QStringLiteral("queue-list"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards differ in height with their optional parts, so the view must ask for the size of each
    // row.
    m_view->setUniformItemSizes(false);
    m_view->setMouseTracking(true);
    m_view->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_view, 1);

    auto* emptyHost = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(emptyHost);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new EmptyStateView(QStringLiteral("file"), QStringLiteral("No transcode jobs in queue"),
                                              QStringLiteral("Use the Analysis tab to find files to transcode,\nor "
                                                             "right-click a file in the library."),
                                              nullptr, emptyHost),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_empty = emptyHost;
    m_stack->addWidget(m_content);
    m_stack->addWidget(m_empty);

    // Several handlers below capture this pointer directly, so the service has to outlive the tab.
    TranscodeQueueService* queue = m_links.queue;
    // Uses clicked, which setCheckState does not emit, so refresh can set the box without starting
    // another selection. The state Qt gives a three-state box on a click does not matter, since
    // refresh sets it again from the real selection.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { selectAllOrNone(); });
    connect(m_removeSelected, &QPushButton::clicked, this, [this] { QCoro::connect(removeSelected(), this, [] {}); });
    // The model drops the selection, and refresh then brings the checkbox, the count and the two
    // selection buttons in line.
    connect(m_clearSelection, &QPushButton::clicked, this, [this] {
        m_model->setSelected({});
        refresh();
    });
    connect(m_clearFailed, &QPushButton::clicked, this, [this] { QCoro::connect(clearJobs(true), this, [] {}); });
    connect(m_clearFinished, &QPushButton::clicked, this, [this] { QCoro::connect(clearJobs(false), this, [] {}); });
    connect(m_delegate, &QueueCardDelegate::headerClicked, this, [this] { toggleFinishedSection(); });
    connect(m_delegate, &QueueCardDelegate::checkClicked, this, [this](int n) {
        m_model->toggleSelected(n);
        refresh();
    });
    // The job is looked up by number at the moment of the click. If it has left the queue since
    // the card was drawn, nothing is copied.
    connect(m_delegate, &QueueCardDelegate::copyPathClicked, this, [this, queue](int n) {
        if (const std::optional<TranscodeJob> job = queue->job(n))
            copyToClipboardWithNotice(this, job->inputPath, QStringLiteral("file path"));
    });
    connect(m_delegate, &QueueCardDelegate::copyErrorClicked, this, [this, queue](int n) {
        if (const std::optional<TranscodeJob> job = queue->job(n); job && job->errorMessage)
            copyToClipboardWithNotice(this, *job->errorMessage, QStringLiteral("error"));
    });
    // Asks the service whether the job runs now instead of trusting the drawn state. A running job
    // goes through the stop question; any other is removed at once.
    connect(m_delegate, &QueueCardDelegate::actionClicked, this, [this, queue](int n) {
        if (queue->isRunning(n))
            QCoro::connect(confirmStop(n), this, [] {});
        else
            removeOne(n);
    });
    connect(m_delegate, &QueueCardDelegate::deletePartialClicked, this,
            [this](int n) { QCoro::connect(deletePartial(n), this, [] {}); });
    connect(m_delegate, &QueueCardDelegate::keepPartialClicked, this,
            [queue](int n) { queue->forgetPartialOutput(n); });
    connect(m_delegate, &QueueCardDelegate::openFolderClicked, this, [queue](int n) {
        if (const std::optional<TranscodeJob> job = queue->job(n); job && job->partialOutputPath)
            revealInFileManager(*job->partialOutputPath);
    });
    // Fills the tab from the queue as it stands, after the model, the delegate and the controls
    // exist.
    refresh();
}

// Waiting coroutines hold their own copy of this shared flag. It outlives the tab, and false tells
// them to stop before using a member.
TranscodeQueueTab::~TranscodeQueueTab()
{
    *m_alive = false;
}

// Gives true or false when the profile is known and nothing when it is not, for example when a
// custom profile is no longer in the list. Negative ids are looked up among the built-in profiles,
// others in the list the link supplies. A profile that does not ask for the graphics card answers
// false at once.
std::optional<bool> TranscodeQueueTab::usesGpu(const TranscodeJob& job) const
{
    std::optional<TranscodeProfile> profile;
    if (job.profileId < 0) {
        profile = builtInTranscodeProfile(job.profileId);
    } else if (m_links.customProfiles) {
        for (const TranscodeProfile& p : m_links.customProfiles())
            if (p.id == job.profileId)
                profile = p;
    }
    if (!profile)
        return std::nullopt;
    if (!profile->useGpuAcceleration)
        return false;
    // A profile that asks for the graphics card encodes on the processor
    // where this computer has no hardware encoder for its codec that passed
    // its check.
    if (m_links.capabilities)
        if (const std::optional<GpuCapabilities> caps = m_links.capabilities())
            return isKnownHardwareEncoder(profile->verifiedEncoderFor(*caps));
    // Without known capabilities the profile's own wish is taken as the answer.
    return true;
}

bool TranscodeQueueTab::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// Offers to start or remove waiting jobs, and shows itself only when some are queued and the queue
// is not active.
void TranscodeQueueTab::rebuildBanner(int queued)
{
    const bool show = queued > 0 && !m_links.queue->isActive();
    const bool autoStart = m_links.queue->autoStartPending();
    m_bannerHost->setVisible(show);
    // An unchanged count and start mode keep the existing bar, so ordinary refreshes do not
    // replace the buttons under the user's mouse. While hidden, the old bar and its remembered
    // values stay and are used again if they still fit.
    if (!show || (m_banner && m_bannerQueued == queued && m_bannerAuto == autoStart))
        return;
    delete m_banner;
    m_bannerQueued = queued;
    m_bannerAuto = autoStart;
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* start = new KitButton(autoStart ? QStringLiteral("Start now") : QStringLiteral("Start them"),
                                KitButton::Kind::Accent, buttons);
    start->setObjectName(QStringLiteral("transcode-queue-start"));
    auto* remove = new KitButton(QStringLiteral("Remove them"), KitButton::Kind::Standard, buttons);
    remove->setObjectName(QStringLiteral("transcode-queue-remove-waiting"));
    row->addWidget(start);
    row->addWidget(remove);
    TranscodeQueueService* queue = m_links.queue;
    connect(start, &QPushButton::clicked, this, [queue] { queue->startIfIdle(); });
    connect(remove, &QPushButton::clicked, this, [queue] { queue->removeWaitingJobs(); });
    m_banner = new NoticeBar(NoticeSeverity::Info, waitingBannerTitle(queued), waitingBannerText(autoStart), buttons,
                             true, m_bannerHost);
    m_banner->setClosable(false);
    m_bannerHost->layout()->addWidget(m_banner);
}

// The one route from the queue to the display, to be called after a change to the jobs or the
// selection. It works from a single snapshot, so the list, the counts and the buttons describe the
// same moment.
void TranscodeQueueTab::refresh()
{
    const QList<TranscodeJob> jobs = m_links.queue->snapshot();
    // Besides changing the page this empties the model, which clears the selection with it.
    if (jobs.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        m_model->setJobs({}, false);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    int toDo = 0, finished = 0, failed = 0, queued = 0, selectable = 0;
    bool partialFinished = false;
    for (const TranscodeJob& j : jobs) {
        if (isFinishedJob(j)) {
            ++finished;
            partialFinished = partialFinished || j.partialOutputPath.has_value();
        } else {
            ++toDo;
        }
        failed += j.status == TranscodeStatus::failed ? 1 : 0;
        queued += j.status == TranscodeStatus::queued ? 1 : 0;
        selectable += j.status != TranscodeStatus::running ? 1 : 0;
    }
    // Until the user has toggled the section, it opens by itself when a job failed or a finished
    // one still has a partial file to decide on. After a toggle the user's choice holds.
    const bool open = m_finishedExpanded.value_or(failed > 0 || partialFinished);
    m_model->setJobs(jobs, open);
    rebuildBanner(queued);
    m_counts->setText(queueCountLine(toDo, finished, failed));
    m_clearFailed->setVisible(failed > 0);
    m_clearFinished->setVisible(finished > 0);
    // Read after setJobs, which has just taken running and vanished jobs out of the selection;
    // read earlier, the count could be too high.
    const int chosen = int(m_model->selected().size());
    m_selectAll->setEnabled(selectable > 0);
    // With five jobs of which one runs, four are selectable: two chosen show the partial mark and
    // four the full one. Zero is tested first, so a queue without selectable jobs shows an empty
    // box and not a ticked one.
    m_selectAll->setCheckState(chosen == 0 ? Qt::Unchecked : chosen >= selectable ? Qt::Checked : Qt::PartiallyChecked);
    m_selectedCount->setVisible(chosen > 0);
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(chosen));
    m_removeSelected->setVisible(chosen > 0);
    m_clearSelection->setVisible(chosen > 0);
}

// Selects every job that is not running, including those in a closed Finished section, and clears
// the selection only if exactly that set was chosen already. A partial selection is therefore
// completed by the first click and cleared by the second.
void TranscodeQueueTab::selectAllOrNone()
{
    QSet<int> all;
    for (const TranscodeJob& j : m_model->jobs())
        if (j.status != TranscodeStatus::running)
            all.insert(j.jobNumber);
    const bool everything = !all.isEmpty() && m_model->selected() == all;
    m_model->setSelected(everything ? QSet<int>() : all);
    refresh();
}

void TranscodeQueueTab::toggleFinishedSection()
{
    // Starts from what the model shows now, so the first click reverses the automatic choice made
    // in refresh.
    m_finishedExpanded = !m_model->finishedOpen();
    refresh();
}

// Removes the job and takes its number out of the selection, leaving the other chosen jobs as they
// are.
void TranscodeQueueTab::removeOne(int jobNumber)
{
    m_links.queue->removeJobs({jobNumber});
    QSet<int> chosen = m_model->selected();
    chosen.remove(jobNumber);
    m_model->setSelected(chosen);
    refresh();
}

namespace {
// A button label is taken literally: "&" would otherwise underline the
// next letter as a shortcut and vanish itself.
QString literalLabel(QString label)
{
    // "Keep files & clear" is passed on with a doubled sign and appears on the button with a
    // single one.
    return label.replace(u'&', QStringLiteral("&&"));
}
}  // namespace

// Builds the question without showing it. The button roles are fixed for askPartial: primary
// deletes, secondary keeps, and the close button cancels.
ContentDialog* partialFilesDialog(QWidget* parent, const QString& title, const QString& text, const QString& keep,
                                  const QString& del)
{
    auto* dialog = new ContentDialog(title, parent);
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(literalLabel(del));
    styleAsDestructive(dialog->primaryButton());
    dialog->setSecondaryButtonText(literalLabel(keep));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    return dialog;
}

// The primary button is the one that stops; confirmStop treats every other result as a wish to
// carry on.
ContentDialog* stopConversionDialog(QWidget* parent)
{
    auto* dialog = new ContentDialog(QStringLiteral("Stop this conversion?"), parent);
    dialog->setContentText(
        QStringLiteral("The conversion stops now and cannot be picked up where it left off. Your original file is not "
                       "changed. The part already converted goes to the PEL trash, so nothing half-written is left "
                       "beside your file, and its row lets you delete it for good."));
    dialog->setPrimaryButtonText(QStringLiteral("Stop conversion"));
    styleAsDestructive(dialog->primaryButton());
    dialog->setCloseButtonText(QStringLiteral("Keep converting"));
    return dialog;
}

// Returns one of three answers, from the link if one is set and from a dialog otherwise. The
// strings are taken by value because the coroutine is suspended while it waits, and references to
// the caller's temporaries could end before it resumes.
QCoro::Task<PartialFilesChoice> TranscodeQueueTab::askPartial(QString title, QString text, QString keep, QString del)
{
    if (m_links.askPartialFiles) {
        const PartialFilesChoice choice = co_await m_links.askPartialFiles(title, text, keep, del);
        co_return choice;
    }
    ContentDialog* dialog = partialFilesDialog(window(), title, text, keep, del);
    ScopedDialog<ContentDialog> held(dialog);
    const ContentDialog::Result answer = co_await askAwaited(dialog);
    // Whatever is neither of the two buttons counts as cancel, so closing the dialog changes
    // nothing.
    co_return answer == ContentDialog::Result::Primary ? PartialFilesChoice::del
    : answer == ContentDialog::Result::Secondary       ? PartialFilesChoice::keep
                                                       : PartialFilesChoice::cancel;
}

// Clears the failed jobs or all finished ones, asking first what to do with partial files if there
// are any. Cancelling leaves both rows and files alone.
QCoro::Task<> TranscodeQueueTab::clearJobs(bool failedOnly)
{
    // The flag and the queue pointer are copied before the first wait, since the members cannot be
    // read once the tab is gone.
    const std::shared_ptr<bool> alive = m_alive;
    TranscodeQueueService* queue = m_links.queue;
    int count = 0;
    qint64 bytes = 0;
    for (const PartialOutputRecord& r : queue->partialOutputs()) {
        // Counts just the kind about to be cleared, so the question names the files this action
        // concerns. Two failed jobs with 300 and 200 bytes left over give a count of 2 and a total
        // of 500.
        const bool kind = failedOnly ? r.status == TranscodeStatus::failed
                                     : (r.status == TranscodeStatus::completed || r.status == TranscodeStatus::failed ||
                                        r.status == TranscodeStatus::cancelled);
        if (kind) {
            ++count;
            bytes += r.sizeBytes;
        }
    }
    bool deleteFiles = false;
    if (count > 0) {
        const QString word = failedOnly ? QStringLiteral("failed") : QStringLiteral("finished");
        const PartialFilesChoice choice = co_await askPartial(
            QStringLiteral("Clear ") + word + QStringLiteral(" jobs"), partialFilesQuestion(count, bytes),
            QStringLiteral("Keep files & clear"), QStringLiteral("Delete files & clear"));
        // The flag is tested before anything else, here and after the later waits.
        if (!*alive || choice == PartialFilesChoice::cancel)
            co_return;
        deleteFiles = choice == PartialFilesChoice::del;
    }
    if (failedOnly)
        co_await queue->clearFailed(deleteFiles);
    else
        co_await queue->clearFinished(deleteFiles);
    if (*alive)
        refresh();
}

// Removes the chosen jobs, asking once for all of them if any left a partial file. The jobs are
// copied before the question, so the answer applies to those it was asked about even if the list
// changes meanwhile.
QCoro::Task<> TranscodeQueueTab::removeSelected()
{
    const std::shared_ptr<bool> alive = m_alive;
    TranscodeQueueService* queue = m_links.queue;
    QList<TranscodeJob> chosen;
    for (const TranscodeJob& j : m_model->jobs())
        if (m_model->selected().contains(j.jobNumber))
            chosen << j;
    if (chosen.isEmpty())
        co_return;
    int count = 0;
    qint64 bytes = 0;
    for (const TranscodeJob& j : chosen)
        if (j.partialOutputPath) {
            ++count;
            bytes += j.partialOutputSize.value_or(0);
        }
    QStringList failed;
    if (count > 0) {
        const PartialFilesChoice choice =
            co_await askPartial(QStringLiteral("Remove selected jobs"), partialFilesQuestion(count, bytes),
                                QStringLiteral("Keep files & remove"), QStringLiteral("Delete files & remove"));
        if (!*alive || choice == PartialFilesChoice::cancel)
            co_return;
        // The files are deleted by job number one after another, before removeJobs takes the jobs
        // out of the queue. One that cannot be deleted is noted, and the loop goes on with the
        // next.
        if (choice == PartialFilesChoice::del)
            for (const TranscodeJob& j : chosen) {
                if (!j.partialOutputPath)
                    continue;
                const bool deleted = co_await queue->deletePartialOutputOfJob(j.jobNumber);
                if (!*alive)
                    co_return;
                if (!deleted)
                    failed << j.partialOutputPath.value_or(j.outputPath);
            }
    }
    QList<int> numbers;
    for (const TranscodeJob& j : chosen)
        numbers << j.jobNumber;
    // Takes out all the chosen jobs, including those whose file could not be deleted; the warning
    // at the end lists those paths so they can still be found.
    queue->removeJobs(numbers);
    if (!*alive)
        co_return;
    m_model->setSelected({});
    refresh();
    if (!failed.isEmpty())
        showWarning(partialDeleteFailureTitle(int(failed.size())), failed.join(u'\n'));
}

// Stops a running job after a yes. The question comes from the link if one is set, otherwise from
// the dialog, where the primary button alone means yes.
QCoro::Task<> TranscodeQueueTab::confirmStop(int jobNumber)
{
    const std::shared_ptr<bool> alive = m_alive;
    bool yes = false;
    if (m_links.confirmStop) {
        yes = co_await m_links.confirmStop();
    } else {
        ContentDialog* dialog = stopConversionDialog(window());
        ScopedDialog<ContentDialog> held(dialog);
        yes = co_await askAwaited(dialog) == ContentDialog::Result::Primary;
    }
    // Tested before the links are used again, since the tab may have closed while the question was
    // open.
    if (!*alive || !yes)
        co_return;
    m_links.queue->cancel(jobNumber);
    refresh();
}

// Deletes one job's unfinished file without a further question. It returns quietly when the job
// has gone or has no such file.
QCoro::Task<> TranscodeQueueTab::deletePartial(int jobNumber)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<TranscodeJob> job = m_links.queue->job(jobNumber);
    if (!job || !job->partialOutputPath)
        co_return;
    // Copied before the wait, so the warning can still name the file whatever has become of the
    // job by then.
    const QString path = *job->partialOutputPath;
    const bool deleted = co_await m_links.queue->deletePartialOutputOfJob(jobNumber);
    if (!*alive)
        co_return;
    refresh();
    if (!deleted)
        showWarning(QStringLiteral("Could not delete partial output"), path);
}

void TranscodeQueueTab::showWarning(const QString& title, const QString& text)
{
    // The dismiss action is built before the bar it closes, so it gets a shared holder that is
    // filled in afterwards. The QPointer inside turns null when the bar is destroyed, which makes
    // a late dismissal do nothing.
    auto held = std::make_shared<QPointer<NoticeBar>>();
    auto* bar = new NoticeBar(NoticeSeverity::Warning, title, text, dismissAction([held] {
                                  if (*held)
                                      (*held)->deleteLater();
                              }),
                              true, m_noticeHost);
    *held = bar;
    bar->setObjectName(QStringLiteral("transcode-queue-notice"));
    // The bar's own close button takes the same way out as the dismiss action. Deleting later lets
    // the click finish before the bar goes away.
    connect(bar, &NoticeBar::closeRequested, bar, &QObject::deleteLater);
    // Added below earlier notices, so several warnings can stand together until each is closed.
    m_noticeHost->layout()->addWidget(bar);
}

}  // namespace pel
