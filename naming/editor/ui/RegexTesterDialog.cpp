// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/RegexTesterDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"
#include "naming/rules/ui/EditorLook.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace {

// Lets the user try a pattern and paints what the runner reports back. An edit to any input goes
// through evaluate(), which snapshots the fields for the runner; the runner's evaluated signal
// brings an outcome to display(). That stores the outcome, swaps the notice bar and starts
// drawSlice(), which turns result lines into widgets in short timed steps. The stored outcome, the
// count of drawn lines and the draw generation belong together and have to be replaced together.
QString htmlText(const QString& s)
{
    // Escaping comes first: done the other way round, the ampersand of each "&nbsp;" would itself
    // be escaped and shown as text. "a < b" becomes "a&nbsp;&lt;&nbsp;b", which keeps runs of
    // spaces that rich text would collapse.
    return s.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
}

QWidget* testerField(const QString& label, QWidget* box)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(makeLabel(label, 10, {}, 500));
    l->addWidget(box);
    return w;
}

}  // namespace

RegexTesterDialog::RegexTesterDialog(QStringList sampleNames, QWidget* parent)
    : ContentDialog(QStringLiteral("Regex tester"), parent), m_samples(std::move(sampleNames))
{
    m_runner = new RegexTesterRunner(this);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto* top = new QHBoxLayout;
    m_pattern = new QLineEdit;
    m_pattern->setPlaceholderText(QStringLiteral("Enter regex pattern\u2026"));
    m_pattern->setFont(monoFont(11));
    top->addWidget(testerField(QStringLiteral("Pattern"), m_pattern), 1);
    auto* caseCol = new QVBoxLayout;
    caseCol->addWidget(makeLabel(QStringLiteral("Case"), 9, themeMuted()));
    m_case = new ToggleSwitch;
    m_case->setChecked(true);
    caseCol->addWidget(m_case);
    top->addLayout(caseCol);
    col->addLayout(top);

    m_tests = new QPlainTextEdit;
    m_tests->setPlaceholderText(QStringLiteral("Enter test strings\u2026"));
    m_tests->setFont(monoFont(11));
    // Room for four lines of text plus 14 pixels: a line spacing of 15 gives 74.
    m_tests->setFixedHeight(m_tests->fontMetrics().lineSpacing() * 4 + 14);
    col->addWidget(testerField(QStringLiteral("Test strings (one per line)"), m_tests));

    // Without samples the row is left out and m_load stays null, so callers of loadButton() have
    // to expect that.
    if (!m_samples.isEmpty()) {
        auto* row = new QHBoxLayout;
        m_load = new KitButton(QStringLiteral("Load Track Record (%1)").arg(m_samples.size()));
        row->addWidget(m_load);
        row->addWidget(makeLabel(QStringLiteral("Test pattern against actual files"), 10, themeMuted()));
        row->addStretch();
        col->addLayout(row);
        // Setting the text fires textChanged, so loading the samples also starts an evaluation.
        connect(m_load, &QPushButton::clicked, this,
                [this] { m_tests->setPlainText(trackRecordSampleText(m_samples)); });
    }

    m_replacement = new QLineEdit;
    m_replacement->setPlaceholderText(QStringLiteral("Replacement pattern\u2026"));
    m_replacement->setFont(monoFont(11));
    col->addWidget(testerField(QStringLiteral("Replacement (optional)"), m_replacement));

    auto* bars = new QWidget;
    m_bars = new QVBoxLayout(bars);
    m_bars->setContentsMargins(0, 0, 0, 0);
    col->addWidget(bars);
    m_count = new QLabel;
    m_count->hide();
    col->addWidget(m_count);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("resultsPanel"));
    // The object name in the selector keeps the border off the labels inside, which are QFrames
    // too.
    panel->setStyleSheet(
        QStringLiteral("QFrame#resultsPanel { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(cssColor(themePanel()), cssColor(themeBorder())));
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_results = new QWidget;
    m_resultList = new QVBoxLayout(m_results);
    m_resultList->setContentsMargins(10, 8, 10, 8);
    m_empty = makeLabel(QStringLiteral("Enter a pattern and test strings to see results"), 10, themeMuted());
    m_empty->setAlignment(Qt::AlignCenter);
    m_resultList->addWidget(m_empty);
    // This stretch must stay the last item: drawSlice() inserts in front of it.
    m_resultList->addStretch();
    scroll->setWidget(m_results);
    pl->addWidget(scroll);
    col->addWidget(panel, 1);

    setContent(content);
    setCloseButtonText(QStringLiteral("Close"));
    setMaximumSize(600, 520);
    resize(600, 520);

    // Connected after the fields have their start values, so building the dialog starts no
    // evaluation.
    connect(m_pattern, &QLineEdit::textChanged, this, &RegexTesterDialog::evaluate);
    connect(m_tests, &QPlainTextEdit::textChanged, this, &RegexTesterDialog::evaluate);
    connect(m_replacement, &QLineEdit::textChanged, this, &RegexTesterDialog::evaluate);
    connect(m_case, &ToggleSwitch::toggled, this, &RegexTesterDialog::evaluate);
    connect(m_runner, &RegexTesterRunner::evaluated, this, &RegexTesterDialog::display);
}

QCoro::Task<> RegexTesterDialog::showTester(QWidget* parent, QStringList sampleNames)
{
    ScopedDialog<RegexTesterDialog> dialog(new RegexTesterDialog(std::move(sampleNames), parent));
    co_await askAwaited(dialog.get());
}

// The runner can be idle while slices of its last outcome still wait for their timer, so both are
// asked.
bool RegexTesterDialog::isEvaluating() const
{
    return m_runner->isBusy() || pendingBlocks() > 0;
}

void RegexTesterDialog::evaluate()
{
    RegexTesterInput in;
    in.pattern = m_pattern->text();
    in.testStrings = m_tests->toPlainText();
    in.replacement = m_replacement->text();
    in.caseSensitive = m_case->isChecked();
    m_runner->evaluate(in);
}

void RegexTesterDialog::display(const RegexTesterOutcome& outcome)
{
    // Later slices run from a timer, when the caller's outcome may be gone, so they read this
    // copy.
    m_outcome = outcome;
    m_results->setUpdatesEnabled(false);
    // takeAt() only detaches the layout item; the item and its widget each have to be deleted
    // here.
    while (QLayoutItem* item = m_bars->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old bars are deleted by now. At most one of the two pointers is set again, as an error
    // takes precedence over a warning.
    m_errorBar = m_warningBar = nullptr;
    if (outcome.error) {
        m_errorBar = new NoticeBar(NoticeSeverity::Error, QStringLiteral("Invalid regex"), *outcome.error);
        m_bars->addWidget(m_errorBar);
    } else if (outcome.warning) {
        m_warningBar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Risky pattern"), *outcome.warning);
        // Several rewrite notes can run past the dialog's fixed height.
        m_warningBar->setToolTip(*outcome.warning);
        m_bars->addWidget(m_warningBar);
    }
    // The members are plain QWidget pointers, hence the cast to reach setClosable(); a null one
    // gives null and is skipped.
    for (auto* bar : {m_errorBar, m_warningBar})
        if (auto* b = qobject_cast<NoticeBar*>(bar))
            b->setClosable(false);
    const bool hasPattern = !m_pattern->text().isEmpty();
    m_count->setVisible(hasPattern && !outcome.error);
    m_count->setText(regexTesterCountLine(outcome.matchCount, outcome.matchingLines));
    m_count->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;")
                               .arg(cssColor(outcome.matchCount > 0 ? successGreen() : themeMuted())));

    // Deleting a widget also takes it out of its layout, which leaves the placeholder label and
    // the stretch.
    for (QWidget* b : m_blocks)
        delete b;
    m_blocks.clear();
    m_empty->setVisible(outcome.lines.isEmpty());
    m_empty->setText(hasPattern ? QStringLiteral("No results")
                                : QStringLiteral("Enter a pattern and test strings to see results"));
    m_drawn = 0;
    // Makes slices still queued for an earlier outcome stale: one that captured 4 finds 5 and
    // returns without drawing.
    const quint64 generation = ++m_drawGeneration;
    m_results->setUpdatesEnabled(true);
    drawSlice(generation);
}

// Continues at m_drawn until the time is used up, then queues itself with a zero timer, which lets
// the event loop handle typing and painting between slices.
void RegexTesterDialog::drawSlice(quint64 generation)
{
    if (generation != m_drawGeneration)
        return;
    QElapsedTimer spent;
    spent.start();
    m_results->setUpdatesEnabled(false);
    // About half a frame per slice, at least one block.
    while (m_drawn < m_outcome.lines.size() && (spent.elapsed() < 8 || m_drawn == 0)) {
        QWidget* block = lineBlock(m_drawn++);
        // Goes in just before the stretch. At first the layout holds the placeholder and the
        // stretch, so the first block lands at index 1 and the second at 2.
        m_resultList->insertWidget(m_resultList->count() - 1, block);
        m_blocks.append(block);
    }
    m_results->setUpdatesEnabled(true);
    // The timer has this dialog as its context, so destroying the dialog cancels the pending
    // slice.
    if (m_drawn < m_outcome.lines.size())
        QTimer::singleShot(0, this, [this, generation] { drawSlice(generation); });
}

// Builds the widget for result line k, counted from 0 and required to be below the number of
// lines; the heading shows k + 1. The block has no parent until drawSlice() inserts it.
QWidget* RegexTesterDialog::lineBlock(int k)
{
    QColor tint = themeAccent();
    tint.setAlphaF(0.18);
    const RegexTesterLineResult& r = m_outcome.lines[k];
    auto* block = new QWidget;
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 4, 0, 4);
    bl->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->addWidget(makeLabel(QStringLiteral("Line %1").arg(k + 1), 9, themeMuted(), 600));
    if (!r.matches.isEmpty()) {
        auto* badge =
            makeLabel(QStringLiteral("%1 match%2").arg(r.matches.size()).arg(r.matches.size() == 1 ? "" : "es"), 9,
                      themeAccent());
        badge->setObjectName(QStringLiteral("matchBadge"));
        badge->setStyleSheet(
            badge->styleSheet() +
            QStringLiteral(" background: %1; border-radius: 4px; padding: 0 4px;").arg(cssColor(tint)));
        head->addWidget(badge);
    }
    head->addStretch();
    bl->addLayout(head);
    auto* text = new QLabel;
    text->setObjectName(QStringLiteral("lineText"));
    text->setFont(monoFont(10));
    text->setTextFormat(Qt::RichText);
    // An empty line can still have a zero-length match, so the placeholder is kept for lines with
    // neither text nor matches.
    if (r.line.isEmpty() && r.matches.isEmpty()) {
        text->setText(QStringLiteral("<span style=\"color:%1\">(empty line)</span>").arg(cssColor(themeMuted())));
    } else {
        QString html;
        // Marks where the text not yet written begins. For "ab12cd" with a match from 2 to 4, the
        // loop writes "ab" plain and "12" bold and moves this to 4; the tail "cd" follows after
        // the loop. This needs the matches in ascending order without overlap.
        qsizetype at = 0;
        const QString normal = cssColor(themePrimaryText());
        for (const RegexTesterMatch& m : r.matches) {
            // Both values go into one arg() call, which fills them in a single pass, so a "%2"
            // inside the tested line stays as typed.
            html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                        .arg(normal, htmlText(r.line.mid(at, m.start - at)));
            html += QStringLiteral("<b style=\"color:%1; background:%2\">%3</b>")
                        .arg(cssColor(themeAccent()), cssColor(tint), htmlText(r.line.mid(m.start, m.end - m.start)));
            at = m.end;
        }
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(normal, htmlText(r.line.mid(at)));
        text->setText(html);
    }
    bl->addWidget(text);
    for (int i = 0; i < r.matches.size(); ++i) {
        const QStringList& groups = r.matches[i].groups;
        for (int g = 0; g < groups.size(); ++g) {
            // A null group is spelled out, which tells it apart from a group that captured empty
            // text.
            const QString value = groups[g].isNull() ? QStringLiteral("(null)") : groups[g];
            // The captured text is filled in last; earlier, a "%2" within it would be taken for a
            // placeholder by the next arg().
            auto* line = makeLabel(QStringLiteral("Match %1 \u2014 Group %2: %3").arg(i + 1).arg(g).arg(value), 9,
                                   g == 0 ? themeAccent() : QColor(Qt::gray));
            line->setObjectName(QStringLiteral("groupLine"));
            line->setContentsMargins(16, 0, 0, 0);
            bl->addWidget(line);
        }
    }
    // Tests for presence, not for text, so a line replaced by nothing still gets its row.
    if (r.replaced) {
        auto* row = new QHBoxLayout;
        auto* arrow = new QLabel;
        arrow->setPixmap(kitIconPixmap(QStringLiteral("chevron-right"), successGreen(), 12));
        row->addWidget(arrow);
        auto* replaced = makeLabel(*r.replaced, 10, successGreen());
        replaced->setObjectName(QStringLiteral("replacedLine"));
        replaced->setFont(monoFont(10));
        row->addWidget(replaced, 1);
        bl->addLayout(row);
    }
    // Separates lines without trailing after the last: of three, those with k 0 and 1 get a
    // divider.
    if (k + 1 < m_outcome.lines.size())
        bl->addWidget(new Divider);
    return block;
}

}  // namespace pel
