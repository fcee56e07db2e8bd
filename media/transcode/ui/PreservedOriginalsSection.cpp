// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/PreservedOriginalsSection.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "database/access/AppDatabase.h"
#include "database/queries/StorageReads.h"
#include "media/transcode/PreservedOriginals.h"
#include "media/transcode/PreservedRetention.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows how much disk space the kept originals take and lets the user choose, per source, how many
// days new ones stay or that they stay for good. A picker doesn't decide its own value: it reports
// a wish through its callback, and the section asks for the PIN or password where needed, then
// sets the picker and stores the period. The section's coroutines can outlive it, so they hold a
// copy of the shared m_alive flag and test it after a wait before touching members. Titles,
// sources and pickers are matched by index, so their order must agree.
const QStringList& pickerTitles()
{
    static const QStringList titles = {QStringLiteral("Transcoder originals"),
                                       QStringLiteral("Audio normalization originals"),
                                       QStringLiteral("Manual rename undo originals")};
    return titles;
}

// A missing, zero or negative stored count becomes -1, which the pickers read as never: 30 stays
// 30, 0 becomes -1. A count above 365 passes through as it is.
int storedDays(const PreferencesAccess& prefs, const QString& source)
{
    const std::optional<qint64> days = media::kRetentionDays.at(source).stored(prefs);
    return days && *days > 0 ? int(*days) : -1;
}

}  // namespace

// Fills the controls through refresh() before any signal is connected, so the starting values are
// not reported to onChanged as if the user had picked them.
RetentionDaysPicker::RetentionDaysPicker(const QString& title, int days, std::function<void(int)> onChanged,
                                         QWidget* parent)
    : QWidget(parent), m_days(days), m_onChanged(std::move(onChanged))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, this);
    label->setMinimumWidth(220);
    grid->addWidget(label, 0, 0);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(1, 365);
    grid->addWidget(m_slider, 0, 1);
    m_value = new KitButton(QString(), KitButton::Kind::Standard, this);
    m_value->setToolTip(QStringLiteral("Click to enter a precise day count"));
    m_value->setFlat(true);
    QFont bold = m_value->font();
    bold.setBold(true);
    m_value->setFont(bold);
    m_neverLabel = new QLabel(QStringLiteral("<b>Never</b>"), this);
    auto* value = new QHBoxLayout;
    value->addWidget(m_value);
    value->addWidget(m_neverLabel);
    grid->addLayout(value, 0, 2);
    m_never = new QCheckBox(QStringLiteral("Never auto-delete"), this);
    grid->addWidget(m_never, 1, 1);
    grid->setColumnStretch(1, 1);
    refresh();
    // A slider move is only reported; m_days changes when the owner calls setDays. Nothing is
    // reported under never or for the count already in force.
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_days < 0 || v == m_days)
            return;
        if (m_onChanged)
            m_onChanged(v);
    });
    // Ticking asks for never and unticking asks for 30 days, since the count from before never is
    // not kept.
    connect(m_never, &QCheckBox::toggled, this, [this](bool on) {
        if (on == (m_days < 0))
            return;
        if (m_onChanged)
            m_onChanged(on ? -1 : 30);
        refresh();  // the owner decides; until then the old value shows
    });
    connect(m_value, &QPushButton::clicked, this, [this] { askDays(); });
}

// Puts a value in force without calling onChanged, so the owner can call it from inside that
// callback without starting a loop.
void RetentionDaysPicker::setDays(int days)
{
    m_days = days;
    refresh();
}

void RetentionDaysPicker::refresh()
{
    const bool never = m_days < 0;
    // The blockers keep a clamped value from coming back as a user's change. With m_days at 400
    // the slider goes to 365, and its valueChanged would otherwise report 365 to the owner.
    const QSignalBlocker quietSlider(m_slider);
    const QSignalBlocker quietBox(m_never);
    // Under never the disabled slider rests at 30, the count that unticking the box asks for. A
    // count outside the range moves only the slider to its end; the button still shows the real
    // number, such as 400d.
    m_slider->setValue(never ? 30 : std::clamp(m_days, 1, 365));
    m_slider->setEnabled(!never);
    m_never->setChecked(never);
    m_value->setVisible(!never);
    m_neverLabel->setVisible(never);
    m_value->setText(QStringLiteral("%1d").arg(m_days));
}

// Spaces around the number are accepted, so " 30 " gives 30. "0", "366", "12.5" and an empty text
// give none.
std::optional<int> RetentionDaysPicker::daysFromText(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 365)
        return std::nullopt;
    return n;
}

// Reached from the value button, which is hidden under never, so a click here always starts from a
// day count.
QCoro::Task<> RetentionDaysPicker::askDays()
{
    QPointer<RetentionDaysPicker> self(this);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Retention days"), this));
    auto* content = new QWidget(dialog.get());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Enter a value from 1 to 365."), content));
    auto* box = new QLineEdit(QString::number(m_days), content);
    box->setPlaceholderText(QStringLiteral("30"));
    column->addWidget(box);
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Save"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    // The picker or its dialog may be destroyed while the question is open, so both are checked
    // before the line edit, which belongs to the dialog, is read.
    if (!self || !dialog.get() || r != ContentDialog::Result::Primary)
        co_return;
    // An entry that daysFromText refuses closes the question and leaves the days as they were. A
    // good one goes to the owner like a slider move.
    const std::optional<int> days = daysFromText(box->text());
    if (days && self->m_onChanged)
        self->m_onChanged(*days);
}

PreservedOriginalsSection::PreservedOriginalsSection(PreservedOriginalsSectionLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("preserved-originals-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    m_count = new QLabel(QStringLiteral("Loading…"), this);
    m_size = new QLabel(this);
    QFont bold = m_size->font();
    bold.setBold(true);
    m_size->setFont(bold);
    head->addWidget(m_count, 1);
    head->addWidget(m_size);
    column->addLayout(head);
    const QStringList& sources = media::retentionSources();
    // The index i ties a title to its source and is captured by the callback. setRetention uses it
    // for both m_pickers and the sources, so the pickers must be appended in this order.
    for (int i = 0; i < sources.size() && i < pickerTitles().size(); ++i) {
        auto* picker = new RetentionDaysPicker(
            pickerTitles()[i], storedDays(*m_links.preferences, sources[i]),
            [this, i](int days) { setRetention(i, days); }, this);
        m_pickers.append(picker);
        column->addWidget(picker);
    }
    auto* buttons = new QHBoxLayout;
    m_scan = new KitButton(QStringLiteral("Scan _originals/ folders now"), KitButton::Kind::Standard, this);
    m_reset = new KitButton(QStringLiteral("Reset retention prompts"), KitButton::Kind::Standard, this);
    m_reset->setToolTip(
        QStringLiteral("Clear stored retention preferences so the first-use prompt re-appears on the "
                       "next preserved original."));
    m_scan->setEnabled(m_links.registry != nullptr);
    buttons->addWidget(m_scan);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* note = new QLabel(QStringLiteral("Per-feature retention applies to NEW preserved originals starting now. "
                                           "Existing rows keep the retention they were registered with — change them "
                                           "per-row in Cleanup → Preserved originals."),
                            this);
    note->setWordWrap(true);
    column->addWidget(note);
    connect(m_scan, &QPushButton::clicked, this, [this] { scanFolders(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { resetPrompts(); });
    refreshReset();
    reloadCount();
}

// Coroutines still waiting hold their own reference to the flag, so they can read it after the
// section is gone and stop there.
PreservedOriginalsSection::~PreservedOriginalsSection()
{
    *m_alive = false;
}

// Reset is offered as soon as the first-use prompt of at least one source has been answered.
void PreservedOriginalsSection::refreshReset()
{
    bool any = false;
    for (const QString& source : media::retentionSources())
        any = any || media::kRetentionPromptAnswered.at(source).read(*m_links.preferences);
    m_reset->setEnabled(any);
}

// Runs at construction and again after a folder scan. Without a database it returns at once and
// the line keeps its "Loading…" text.
QCoro::Task<> PreservedOriginalsSection::reloadCount()
{
    if (!m_links.database)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QString text;
    QString size;
    try {
        const db::PreservedTally tally = co_await db::preservedOriginalsTally(*m_links.database);
        text = QStringLiteral("%1 preserved original(s) on disk").arg(tally.count);
        size = formatBytes(tally.bytes);
    } catch (const std::exception& e) {
        // On failure the size stays empty, so an old total is not left standing next to the error
        // text.
        text = QStringLiteral("Could not count the preserved originals: ") + QString::fromUtf8(e.what());
    }
    if (!*alive)
        co_return;
    m_count->setText(text);
    m_size->setText(size);
}

// Runs for every wish a picker reports. The picker keeps its old value until setDays below, so a
// refused request needs no undoing.
QCoro::Task<> PreservedOriginalsSection::setRetention(int index, int days)
{
    const QStringList& sources = media::retentionSources();
    if (index < 0 || index >= sources.size())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    RetentionDaysPicker* picker = m_pickers[index];
    // Only the step from never to a day count needs permission, because it turns automatic
    // deletion on. Going from 30 to 10 days or back to never passes straight through. Without an
    // authorizeDeletion callback the step is refused.
    if (days >= 0 && picker->days() < 0) {
        bool allowed = false;
        if (m_links.authorizeDeletion)
            allowed = co_await m_links.authorizeDeletion(
                this,
                QStringLiteral("Deleting originals automatically after %1 days needs your PIN or password.").arg(days));
        if (!*alive || !allowed)
            co_return;
    }
    picker->setDays(days);
    // Never is stored as an empty period, while 30 days become 720 hours.
    const media::RetentionPeriod period =
        days > 0 ? media::RetentionPeriod(std::chrono::hours(24 * days)) : std::nullopt;
    PreferencesAccess* prefs = m_links.preferences;
    co_await media::savePreservedOriginalsRetention(*prefs, sources[index], period);
    // The button state is read from the preferences, so it is worked out again once the save has
    // finished.
    if (*alive)
        refreshReset();
}

QCoro::Task<> PreservedOriginalsSection::resetPrompts()
{
    const std::shared_ptr<bool> alive = m_alive;
    ScopedDialog<ContentDialog> ask(new ContentDialog(QStringLiteral("Reset retention prompts?"), this));
    ask->setContentText(
        QStringLiteral("Every per-feature retention preference will be cleared and the first-use "
                       "prompt will re-appear the next time PEL creates a preserved original. "
                       "Existing preserved originals on disk are untouched — only your stored "
                       "preference is cleared."));
    ask->setPrimaryButtonText(QStringLiteral("Reset all"));
    ask->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(ask.get());
    if (!*alive || r != ContentDialog::Result::Primary)
        co_return;
    // Both entries of a source go together: the day count and the mark that its prompt was
    // answered.
    for (const QString& source : media::retentionSources()) {
        media::kRetentionDays.at(source).removeLater(*m_links.preferences);
        media::kRetentionPromptAnswered.at(source).removeLater(*m_links.preferences);
    }
    // setDays doesn't report back, so showing never here stores nothing anew. It also means that
    // the next choice of a day count asks for permission again.
    for (RetentionDaysPicker* p : m_pickers)
        p->setDays(-1);
    refreshReset();
    ScopedDialog<ContentDialog> done(new ContentDialog(QStringLiteral("Retention prompts reset"), this));
    done->setContentText(
        QStringLiteral("The first-use retention dialog will re-appear the next time PEL creates a "
                       "preserved original. Use this panel any time to set the windows manually "
                       "instead."));
    done->setCloseButtonText(QStringLiteral("Close"));
    co_await askAwaited(done.get());
}

// A failed scan is caught and told in the same closing dialog as a good one, with its own title
// and the error's text.
QCoro::Task<> PreservedOriginalsSection::scanFolders()
{
    if (!m_links.registry)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QString title = QStringLiteral("Scan complete");
    QString text;
    try {
        const int n = co_await m_links.registry->scanOriginalsFolders();
        text = n != 0 ? QStringLiteral("Registered %1 file(s) found in _originals/ folders.").arg(n)
                      : QStringLiteral("No new preserved originals found. The list is up to date.");
    } catch (const std::exception& e) {
        title = QStringLiteral("Scan failed");
        text = QStringLiteral("The scan could not complete: ") + QString::fromUtf8(e.what());
    }
    if (!*alive)
        co_return;
    // Not awaited, so the count is brought up to date while the result dialog is open. It runs
    // after a failed scan too.
    reloadCount();
    ScopedDialog<ContentDialog> result(new ContentDialog(title, this));
    result->setContentText(text);
    result->setCloseButtonText(QStringLiteral("Close"));
    co_await askAwaited(result.get());
}

}  // namespace pel
