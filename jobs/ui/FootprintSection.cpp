// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/FootprintSection.h"
#include "jobs/cleanup/CleanupEnums.h"

#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "jobs/duplicates/DuplicateModel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds a settings card that measures the app's folder, lists its size by category and clears the
// categories marked clearable. refresh() and clear() are coroutines: they record their state in
// members, have redraw() rebuild the rows from it, then wait for AppFootprint to do the work. A
// successful or failed clear ends by asking for a new measurement, so the sizes shown come from a
// report and are never worked out by subtraction. The card can be destroyed during a wait, so both
// hold a QPointer to it and stop if it is gone.
QLabel* footprintLabel(const QString& value, double points, TextTone tone, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(value, parent);
    // Labels, notes and error texts are shown literally, even if they contain something that looks
    // like markup.
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, points, tone, weight);
    return label;
}

// The folder cut in the middle, so both its start and its own name stay readable.
class ElidedPath : public QLabel {
public:
    ElidedPath(QString prefix, QString path, QWidget* parent)
        : QLabel(parent), m_prefix(std::move(prefix)), m_path(std::move(path))
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // Ignored keeps the text's own width out of the layout. Otherwise a long path could widen
        // the card, and each setText() during a resize could ask for yet another size. The minimum
        // of 40 is then the only lower limit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_path);
    }

protected:
    // Cuts the path again for each new width, leaving the prefix whole. With a width of 300 and a
    // prefix of 110, the path gets 190; with a width of 80, the difference of -30 is raised to 0.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        const QFontMetrics metrics(font());
        const int room = std::max(0, width() - metrics.horizontalAdvance(m_prefix));
        setText(m_prefix + metrics.elidedText(m_path, Qt::ElideMiddle, room));
    }

private:
    QString m_prefix;
    QString m_path;
};

}  // namespace

FootprintSection::FootprintSection(const AppFootprint* footprint, QWidget* parent)
    : SettingsSection(QStringLiteral("Space used by the app"), parent), m_footprint(footprint)
{
    setObjectName(QStringLiteral("footprintSection"));
    auto* rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    addWidget(rows);
    // Comes last because the coroutine runs up to its first wait inside this call, and its
    // redraw() already needs m_rows.
    refresh();
}

QCoro::Task<> FootprintSection::refresh()
{
    QPointer<FootprintSection> self(this);
    // A call made during a measurement returns at once; it neither starts a second one nor waits
    // for the first.
    if (!m_footprint || m_measuring)
        co_return;
    m_measuring = true;
    redraw();
    std::optional<FootprintReport> report;
    std::optional<QString> failure;
    try {
        report = co_await m_footprint->measure();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    m_measuring = false;
    // Assigned even when empty, so a success wipes the error of an earlier attempt. A failure
    // leaves the previous m_report in place.
    m_error = failure;
    if (report)
        m_report = std::move(report);
    redraw();
}

// Rebuilds all rows from the members, and the order of the checks decides what is seen. The error
// comes before the report because a failed repeat measurement still has the old report, which
// would otherwise hide the failure.
void FootprintSection::redraw()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    QWidget* host = m_rows->parentWidget();
    // The spinner replaces the list only while there is no report yet; later measurements keep the
    // old sizes on screen.
    if (m_measuring && !m_report) {
        auto* row = new QWidget(host);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new ProgressRing(16, 2.0, row));
        line->addWidget(footprintLabel(QStringLiteral("Measuring…"), 11, TextTone::Secondary, row));
        line->addStretch(1);
        m_rows->addWidget(row);
        return;
    }
    if (m_error) {
        m_rows->addWidget(
            footprintLabel(QStringLiteral("Could not measure the app folder: ") + *m_error, 11, TextTone::Error, host));
        return;
    }
    if (!m_report)
        return;
    for (const FootprintCategory& c : m_report->categories) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("footprint_") + enumName(c.kind));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(footprintLabel(c.label, 11, TextTone::Primary, row));
        if (c.note) {
            QLabel* note = footprintLabel(*c.note, 10, TextTone::Secondary, row);
            note->setWordWrap(true);
            texts->addWidget(note);
        }
        line->addLayout(texts, 1);
        QLabel* size = footprintLabel(dup::formatBytes(c.bytes), 11, TextTone::Primary, row);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(size);
        if (c.clearable) {
            // An empty m_clearing equals no kind, so the ring appears only on the row being
            // cleared.
            if (m_clearing == c.kind) {
                line->addWidget(new ProgressRing(16, 2.0, row));
            } else {
                auto* clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, row);
                clear->setObjectName(QStringLiteral("clear"));
                // One clear at a time: while one runs, the buttons of the other rows are disabled,
                // as is that of a category with 0 bytes.
                clear->setEnabled(!m_clearing && c.bytes > 0);
                // Copied for the lambda, since c refers into m_report, which a later measurement
                // replaces.
                const FootprintKind kind = c.kind;
                connect(clear, &QPushButton::clicked, this, [this, kind] { this->clear(kind); });
                line->addWidget(clear);
            }
        }
        m_rows->addWidget(row);
    }
    auto* total = new QWidget(host);
    auto* line = new QHBoxLayout(total);
    line->setContentsMargins(0, 0, 0, 0);
    auto* where =
        new ElidedPath(QStringLiteral("Total ") + dup::formatBytes(m_report->totalBytes) + QStringLiteral(" in "),
                       m_report->rootPath, total);
    styleLabel(where, 10, TextTone::Secondary);
    line->addWidget(where, 1);
    auto* again = new KitButton(QStringLiteral("Refresh"), KitButton::Kind::Standard, total);
    again->setObjectName(QStringLiteral("refreshFootprint"));
    again->setEnabled(!m_measuring);
    connect(again, &QPushButton::clicked, this, [this] { refresh(); });
    line->addWidget(again);
    m_rows->addWidget(total);
}

QCoro::Task<> FootprintSection::clear(FootprintKind kind)
{
    QPointer<FootprintSection> self(this);
    if (!m_footprint || m_clearing || !m_report)
        co_return;
    // A copy, because the label is needed again after the waits, when m_report may hold a newer
    // report. The enum's number serves as the key into categories.
    const FootprintCategory category = m_report->categories.value(int(kind));
    if (kind == FootprintKind::debugReports) {
        const QString question = QStringLiteral("Delete ") + QString::number(category.fileCount) +
                                 QStringLiteral(" file(s) of subtitle-sync reports and screenshots (") +
                                 dup::formatBytes(category.bytes) +
                                 QStringLiteral(")? They are only useful for a support request you have already sent.");
        bool yes = false;
        if (answerDeleteReports) {
            yes = co_await answerDeleteReports(question);
        } else {
            ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Delete debug reports?"), this));
            dialog->setContentText(question);
            dialog->setPrimaryButtonText(QStringLiteral("Delete"));
            dialog->setCloseButtonText(QStringLiteral("Cancel"));
            yes = co_await askAwaited(dialog.get()) == ContentDialog::Result::Primary;
        }
        // self is tested as well as the answer, since the card may have gone while the question
        // was open.
        if (!self || !yes)
            co_return;
    }
    m_clearing = kind;
    redraw();
    std::optional<qint64> freed;
    std::optional<QString> failure;
    try {
        freed = co_await m_footprint->clear(kind);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    m_clearing.reset();
    // Tests whether a value arrived, not its size, so a clear that freed 0 bytes still counts as a
    // success.
    if (freed)
        ScreenNotices(this).notice(NoticeSeverity::Success, category.label + QStringLiteral(": ") +
                                                                dup::formatBytes(*freed) + QStringLiteral(" freed."));
    else
        ScreenNotices(this).notice(NoticeSeverity::Error, QStringLiteral("Could not clear ") +
                                                              category.label.toLower() + QStringLiteral(": ") +
                                                              failure.value_or(QString()));
    // m_clearing is already reset here, so the redraw inside refresh() no longer draws the ring
    // for this kind.
    co_await refresh();
}

}  // namespace pel
