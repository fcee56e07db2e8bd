// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/AboutPieces.h"

#include "app/startup/ShellServices.h"
#include "app/work/StartedWork.h"
#include "core/diag/VersionNumbers.h"
#include "core/log/Log.h"
#include "core/types/EnumTexts.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Serves both as a direct log call and as the error handler given to startWork, so the lines from
// all pieces here share one tag.
void aboutLog(const QString& message)
{
    logLine(QStringLiteral("AboutPanel"), message);
}

// Plain text keeps host names, versions and error messages literal, so a "<" in them is not taken
// for markup. Wrapping is on by default, and a caller that needs a single line turns it off
// afterwards.
QLabel* plainLabel(const QString& text, double points, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, points, tone);
    return label;
}

// Starts from the label's current font so the size survives, which means it has to run after
// styleLabel. The style hint lets Qt choose another fixed-width font when the family is not
// installed.
void setMonospace(QLabel* label)
{
    QFont font = label->font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    label->setFont(font);
}

// The question PreviousVersionRow asks when its Deps bring no confirm function. Only the primary
// button counts as yes; every other way of closing is a no. The texts are taken by value, so they
// live as long as the coroutine, and a null row simply gives a dialog without a parent.
QCoro::Task<bool> confirmInDialog(QWidget* row, QString title, QString text, QString accept)
{
    ScopedDialog<ContentDialog> owned(new ContentDialog(title, row ? row->window() : nullptr));
    owned->setContentText(text);
    owned->setPrimaryButtonText(accept);
    owned->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result result = co_await askAwaited(owned.get());
    co_return result == ContentDialog::Result::Primary;
}

QColor selfTestColor(SelfTestStatus status)
{
    const AppPalette& p = KitTheme::current().palette();
    switch (status) {
        case SelfTestStatus::ok: return toQColor(p.successTextColor());
        case SelfTestStatus::failed: return toQColor(p.errorForeground());
        // A skipped check leaves the switch for the neutral ink below, which also covers a value
        // outside the enum.
        case SelfTestStatus::skipped: break;
    }
    return toQColor(p.mutedTextColor());
}

// Groups the states as selfTestColor does. Change both together, or the icon and its ink will
// disagree.
QString selfTestIcon(SelfTestStatus status)
{
    switch (status) {
        case SelfTestStatus::ok: return QStringLiteral("success");
        case SelfTestStatus::failed: return QStringLiteral("error");
        case SelfTestStatus::skipped: break;
    }
    return QStringLiteral("info");
}

QLabel* iconLabel(const QString& name, const QColor& color, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setFixedSize(16, 16);
    // Drawn for the parent's pixel ratio so the icon stays sharp on scaled screens; without a
    // parent the ratio is 1.
    icon->setPixmap(kitIconPixmap(name, color, 16, parent ? parent->devicePixelRatioF() : 1.0));
    return icon;
}

}  // namespace

// An empty text means there is nothing to say, and refresh() then hides the status line. An error
// falls out of the switch to the message handling at the end.
QString updateStatusText(const UpdateState& state)
{
    switch (state.status) {
        case UpdateStatus::unknown: return QString();
        case UpdateStatus::checking: return QStringLiteral("Checking…");
        case UpdateStatus::upToDate: return QStringLiteral("You're up to date.");
        case UpdateStatus::downloading: {
            // Progress is a fraction and counts as 0 while unknown. 0.456 becomes 45.6 and shows
            // as 46%, and 1.2 is held at 100%.
            const double percent = std::clamp(state.progress.value_or(0.0) * 100.0, 0.0, 100.0);
            return QStringLiteral("Downloading update… %1%").arg(qint64(std::lround(percent)));
        }
        case UpdateStatus::readyToInstall:
            return state.version ? QStringLiteral("Version ") + *state.version + QStringLiteral(" is ready.")
                                 : QStringLiteral("An update is ready.");
        case UpdateStatus::error: break;
    }
    // Trimmed first, so a message made only of spaces also gets the general failure text.
    const QString message = state.message.value_or(QString()).trimmed();
    return message.isEmpty()
               ? QStringLiteral("Update check failed. Try again later, or use the download page on the website.")
               : message;
}

QString formatApiLatencyLine(const ApiLatencyStat& stat)
{
    // Zero calls give an average of 0 instead of a division by zero. With 3 calls and a sum of 100
    // ms the average is 33.3, shown as "3 calls · avg 33ms".
    const qint64 average = stat.count == 0 ? 0 : qint64(std::lround(double(stat.sumMs) / double(stat.count)));
    QString line = QString::number(stat.count) + (stat.count == 1 ? QStringLiteral(" call") : QStringLiteral(" calls"));
    line += QStringLiteral(" · avg %1ms · min %2ms · max %3ms").arg(average).arg(stat.minMs).arg(stat.maxMs);
    // The last status is added only when one was recorded, so the line may end after the maximum.
    if (stat.lastStatus)
        line += QStringLiteral(" · last ") + QString::number(*stat.lastStatus);
    return line;
}

QString serviceHealthText(ServiceHealth health)
{
    return serviceHealthStatusLine(health);
}

// The preferences may be null. The channel then keeps its initial value, and a switch still
// reaches the update service but is not stored.
UpdateChannelPanel::UpdateChannelPanel(app::UpdateService& updates, PreferencesAccess* preferences, QWidget* parent)
    : QWidget(parent), m_updates(updates), m_preferences(preferences)
{
    setObjectName(QStringLiteral("updateChannelPanel"));
    // A channel that was never stored is passed on as empty text, which leaves the choice of a
    // default to parseUpdateChannel.
    if (m_preferences)
        m_channel = parseUpdateChannel(kUpdateChannelKey.stored(*m_preferences).value_or(QString()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QWidget(this);
    auto* flow = new FlowLayout(row, 8);
    m_check = new KitButton(QStringLiteral("Check for updates"), KitButton::Kind::Standard, row);
    m_check->setObjectName(QStringLiteral("aboutCheckUpdates"));
    m_check->setIcon(kitIcon(QStringLiteral("refresh"), toQColor(KitTheme::current().palette().primaryTextColor())));
    m_checkRing = new ProgressRing(16, 2.0, row);
    m_install = new KitButton(QString(), KitButton::Kind::Accent, row);
    m_install->setObjectName(QStringLiteral("aboutInstallUpdate"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("aboutUpdateStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    styleLabel(m_status, 11, TextTone::Secondary);
    auto* channelLabel = plainLabel(QStringLiteral("Channel:"), 12, TextTone::Secondary, row);
    // The first text of each item is its value. It has to match what updateChannelName gives and
    // parseUpdateChannel reads, since the box exchanges the channel as text.
    const QList<ChoiceItem> channels{{QStringLiteral("stable"), QStringLiteral("Release"), {}},
                                     {QStringLiteral("beta"), QStringLiteral("Beta"), {}}};
    m_channelBox = new ChoiceBox(
        channels, updateChannelName(m_channel),
        [this](const QVariant& value) { switchUpdateChannel(parseUpdateChannel(value.toString())); },
        PelComboWidth::compact, {}, row);
    m_channelBox->setObjectName(QStringLiteral("aboutUpdateChannel"));
    for (QWidget* w : {static_cast<QWidget*>(m_check), m_checkRing, static_cast<QWidget*>(m_install),
                       static_cast<QWidget*>(channelLabel), static_cast<QWidget*>(m_channelBox)})
        flow->addWidget(w);
    column->addWidget(row);
    // Its own line: a failure text can be long, and a wrapping row would squeeze it.
    column->addWidget(m_status);
    m_betaNote = plainLabel(QStringLiteral("Beta gets new versions earlier and may be less stable. Switching back "
                                           "to Release keeps this version until the next Release update."),
                            11, TextTone::Secondary, this);
    m_betaNote->setObjectName(QStringLiteral("aboutBetaNote"));
    column->addWidget(m_betaNote);

    app::UpdateService* service = &m_updates;
    // The updater outlives every settings page; its work runs to its end on its own.
    connect(m_check, &QPushButton::clicked, this,
            [service] { app::startWork([service] { return service->checkForUpdates(); }, aboutLog); });
    connect(m_install, &QPushButton::clicked, this,
            [service] { app::startWork([service] { return service->installUpdate(); }, aboutLog); });
    connect(&m_updates, &app::UpdateService::statusChanged, this, &UpdateChannelPanel::refresh);
    // The status ink is written into a style sheet as a fixed colour, so a theme change has to run
    // refresh() to replace it.
    connect(&KitTheme::current(), &KitTheme::changed, this, &UpdateChannelPanel::refresh);
    // The install button has no text yet and nothing has been hidden, so this first call brings
    // the panel in line with the service's present state.
    refresh();
}

void UpdateChannelPanel::switchUpdateChannel(UpdateChannel channel)
{
    if (channel == m_channel)
        return;
    // Set before the box is updated, so if the box reports that change back, the guard above ends
    // the second call.
    m_channel = channel;
    m_channelBox->setSelectedValue(updateChannelName(channel));
    refresh();
    PreferencesAccess* preferences = m_preferences;
    app::UpdateService* service = &m_updates;
    // The work captures the service, the preferences and the channel but not the panel, so it can
    // finish after the page is closed. The choice is written first; if that throws, the service is
    // not switched and the handler logs the error.
    app::startWork(
        [preferences, service, channel]() -> QCoro::Task<> {
            if (preferences)
                co_await writeUpdateChannel(*preferences, channel);
            co_await service->switchChannel(channel);
        },
        [](const QString& error) { aboutLog(QStringLiteral("channel switch failed — ") + error); });
}

// Sets every changing part of the panel from one copy of the service's state plus m_channel. It
// can be called at any time and as often as needed, which is why the signals connect straight to
// it.
void UpdateChannelPanel::refresh()
{
    const UpdateState state = m_updates.state();
    // Checking and downloading both count as busy: the ring takes the place of the check button,
    // and the channel cannot be changed until the work ends.
    const bool busy = state.status == UpdateStatus::checking || state.status == UpdateStatus::downloading;
    m_check->setVisible(!busy);
    m_check->setEnabled(!busy);
    m_checkRing->setVisible(busy);
    m_channelBox->setEnabled(!busy);
    m_install->setVisible(state.status == UpdateStatus::readyToInstall);
    // The AppImage runtime sets this variable, so it tells whether the program runs from an
    // AppImage. The button promises a restart only in that case.
    m_install->setText(qEnvironmentVariable("APPIMAGE").isEmpty() ? QStringLiteral("Get the update")
                                                                  : QStringLiteral("Restart to update"));
    const QString text = updateStatusText(state);
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
    // Its own style sheet: an ink set in the palette is lost when the panel
    // moves under the settings page's styled sections.
    const QColor ink = toneColor(state.status == UpdateStatus::error ? TextTone::Error : TextTone::Secondary);
    // The ink is written with its alpha part, as #AARRGGBB, so a partly transparent theme colour
    // keeps its strength.
    m_status->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ink.name(QColor::HexArgb)));
    m_betaNote->setVisible(m_channel == UpdateChannel::beta);
}

PreviousVersionRow::PreviousVersionRow(Deps deps, PackageDownload download, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_download(std::move(download))
{
    setObjectName(QStringLiteral("previousVersionRow"));
    // goBack() calls confirm without testing it, so it has to be filled in here.
    if (!m_deps.confirm)
        m_deps.confirm = confirmInDialog;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QWidget(this);
    auto* flow = new FlowLayout(line, 8);
    m_sentence = plainLabel(QString(), 12, TextTone::Muted, line);
    m_button = new KitButton(QString(), KitButton::Kind::Standard, line);
    m_button->setObjectName(QStringLiteral("aboutReinstallPrevious"));
    m_ring = new ProgressRing(16, 2.0, line);
    flow->addWidget(m_sentence);
    flow->addWidget(m_button);
    flow->addWidget(m_ring);
    column->addWidget(line);
    m_errorLabel = plainLabel(QString(), 12, TextTone::Error, this);
    column->addWidget(m_errorLabel);
    connect(m_button, &QPushButton::clicked, this, &PreviousVersionRow::goBack);
    // There is no offer yet, so this hides the whole row. It appears only after setSchemaVersion
    // has led to an offer.
    refresh();
}

// The offer check waits for the schema version and starts here, not in the constructor. Passing
// the same version again does nothing, so a page may repeat the call without another fetch.
void PreviousVersionRow::setSchemaVersion(std::optional<qint64> version)
{
    if (version == m_schema)
        return;
    m_schema = version;
    checkOffer();
}

void PreviousVersionRow::checkOffer()
{
    // The order matters: mayOffer is tested for being set before it is called, and it is asked
    // only once the version and the fetch function are there.
    if (!m_schema || !m_deps.fetchOffer || !m_deps.mayOffer || !m_deps.mayOffer())
        return;
    QPointer<PreviousVersionRow> self(this);
    // Copied out of the row, because the work may still run after the row is deleted. The guarded
    // pointer then tells whether there is anything left to update.
    const auto fetch = m_deps.fetchOffer;
    app::startWork(
        [self, fetch]() -> QCoro::Task<> {
            const std::optional<DowngradeOffer> offer = co_await fetch();
            if (!self)
                co_return;
            // An empty answer is stored as well, and refresh() then hides the row.
            self->m_offer = offer;
            self->refresh();
        },
        [](const QString& error) { aboutLog(QStringLiteral("downgrade offer check failed — ") + error); });
}

// Runs in three steps: ask, install, show the outcome. After each await the row may be gone, so it
// is reached only through the guarded pointer.
void PreviousVersionRow::goBack()
{
    if (!m_offer || m_busy)
        return;
    QPointer<PreviousVersionRow> self(this);
    // A copy, so the version named in the dialog is the one installed even if a later check
    // replaces m_offer while the dialog is open.
    const DowngradeOffer offer = *m_offer;
    const auto confirm = m_deps.confirm;
    const PackageDownload download = m_download;
    app::startWork([self, offer, confirm, download]() -> QCoro::Task<> {
        const QString title = downgradeConfirmTitle(offer.version);
        const QString text = downgradeConfirmText(offer.verdict, offer.version);
        const QString accept = QStringLiteral("Install ") + offer.version;
        const bool yes = co_await confirm(self.data(), title, text, accept);
        // If the row disappeared while the question was open, nothing is installed, even after a
        // yes.
        if (!yes || !self)
            co_return;
        // Busy starts only after the yes, so cancelling changes nothing in the row. The error of
        // an earlier attempt is cleared at the same time and does not stand beside the ring.
        self->m_busy = true;
        self->m_error.reset();
        self->refresh();
        std::optional<QString> failure;
        try {
            co_await installPreviousVersion(offer, download);
        } catch (const DowngradeError& e) {
            // A DowngradeError is turned into text here and shown under the row's sentence.
            failure = e.toString();
        }
        // The installation runs to its end without the row; only showing its outcome needs the
        // row.
        if (!self)
            co_return;
        self->m_busy = false;
        self->m_error = failure;
        self->refresh();
    });
}

// Asks the offer, not the label, because refresh() returns early without an offer and leaves the
// label's text as it was.
QString PreviousVersionRow::sentence() const
{
    return m_offer ? m_sentence->text() : QString();
}

QString PreviousVersionRow::errorText() const
{
    return m_error.value_or(QString());
}

void PreviousVersionRow::refresh()
{
    setVisible(m_offer.has_value());
    if (!m_offer)
        return;
    // A blocked offer still shows the row, but only with the sentence that names the version; the
    // button and the ring both stay hidden.
    const bool blocked = m_offer->verdict == DowngradeSchemaVerdict::blocked;
    m_sentence->setText(blocked ? downgradeBlockedText(m_offer->version)
                                : QStringLiteral("Having trouble with this version?"));
    m_button->setText(QStringLiteral("Reinstall ") + m_offer->version);
    // While busy the ring replaces the button, so a running installation cannot be started again
    // by a click. Busy and not blocked means ring shown, button hidden.
    m_button->setVisible(!blocked && !m_busy);
    m_ring->setVisible(!blocked && m_busy);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

ApiLatencyPanel::ApiLatencyPanel(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("apiLatencyPanel"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    // Starts in the loading state, so the panel is not blank before the first statistics arrive.
    setStats(std::nullopt);
}

// Tells three cases apart: no value means still loading, an empty map means no calls so far, and
// anything else gives one row for each host. Every call rebuilds the rows from nothing.
void ApiLatencyPanel::setStats(const std::optional<QMap<QString, ApiLatencyStat>>& stats)
{
    // Taking an item out of the layout does not delete its widget, which remains a child of the
    // panel. Both have to be deleted, or old rows would stay visible under the new ones.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared before the early returns, so lines() is empty while a placeholder is shown.
    m_lines.clear();
    if (!stats) {
        m_rows->addWidget(plainLabel(QStringLiteral("Loading…"), 12, TextTone::Secondary, this));
        return;
    }
    if (stats->isEmpty()) {
        m_rows->addWidget(plainLabel(QStringLiteral("No data yet — statistics appear after the first network "
                                                    "call, such as a metadata lookup."),
                                     12, TextTone::Muted, this));
        return;
    }
    QList<QString> hosts = stats->keys();
    // Newest call first. The keys come out of the map in ascending order and the sort is stable,
    // so equal times keep that order: a without a time, b at 5, c at 9 and d at 5 end up as c, b,
    // d, a.
    std::stable_sort(hosts.begin(), hosts.end(), [&stats](const QString& a, const QString& b) {
        const std::optional<UtcMicros> x = stats->value(a).lastAt;
        const std::optional<UtcMicros> y = stats->value(b).lastAt;
        // A host with a time goes before one without. Two hosts without a time compare as equal,
        // which the sort needs for a consistent order.
        if (x.has_value() != y.has_value())
            return x.has_value();
        return x && *x > *y;
    });
    for (const QString& host : hosts) {
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = plainLabel(host, 12, TextTone::Primary, line);
        name->setWordWrap(false);
        // The same width for each name makes the summaries start at one column; wrapping is off so
        // a name stays on one line.
        name->setFixedWidth(220);
        setMonospace(name);
        const QString summary = formatApiLatencyLine(stats->value(host));
        auto* detail = plainLabel(summary, 12, TextTone::Secondary, line);
        setMonospace(detail);
        row->addWidget(name);
        row->addWidget(detail, 1);
        m_rows->addWidget(line);
        // The row is also kept as text, which lets lines() answer without searching the widgets.
        m_lines.append(host + QStringLiteral("  ") + summary);
    }
}

QStringList ApiLatencyPanel::lines() const
{
    return m_lines;
}

ServiceHealthLine::ServiceHealthLine(QString host, QWidget* parent)
    : QWidget(parent), m_host(std::move(host)), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("serviceHealthLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon->setFixedSize(16, 16);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    styleLabel(m_text, 12, TextTone::Secondary);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Gives the line an icon and a text from the start. Without statistics there is no call to
    // measure against the time, so 0 is passed for it.
    setStats(std::nullopt, 0);
}

void ServiceHealthLine::setStats(const std::optional<QMap<QString, ApiLatencyStat>>& stats, UtcMicros now)
{
    std::optional<ApiLatencyStat> stat;
    // Statistics that are not loaded and a map without this host are treated alike: both hand
    // serviceHealthOf an empty value. The host must equal the map's key exactly.
    if (stats && stats->contains(m_host))
        stat = stats->value(m_host);
    m_health = serviceHealthOf(stat, now);
    const AppPalette& p = KitTheme::current().palette();
    QColor color = toQColor(p.secondaryTextColor());
    QString icon = QStringLiteral("info");
    // The colour and icon set above stand for the case without recent data. Unreachable is shown
    // as a warning and degraded as an error, so the two must not be swapped by their names.
    switch (m_health) {
        case ServiceHealth::noRecentData: break;
        case ServiceHealth::ok:
            color = toQColor(p.successTextColor());
            icon = QStringLiteral("success");
            break;
        case ServiceHealth::unreachable:
            color = toQColor(p.warningForeground());
            icon = QStringLiteral("warning");
            break;
        case ServiceHealth::degraded:
            color = toQColor(p.errorForeground());
            icon = QStringLiteral("error");
            break;
    }
    m_icon->setPixmap(kitIconPixmap(icon, color, 16, devicePixelRatioF()));
    m_text->setText(serviceHealthText(m_health));
}

QString ServiceHealthLine::text() const
{
    return m_text->text();
}

// An empty build function is accepted; run() then returns without doing anything. The box for the
// rows stays hidden until a run has brought results.
ConnectivitySelfTestPanel::ConnectivitySelfTestPanel(BuildChecks build, QWidget* parent)
    : QWidget(parent), m_build(std::move(build))
{
    setObjectName(QStringLiteral("connectivitySelfTest"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Connectivity self-test"), this);
    styleLabel(title, 13, TextTone::Primary, QFont::Bold);
    m_button = new KitButton(QStringLiteral("Run self-test"), KitButton::Kind::Standard, this);
    m_button->setObjectName(QStringLiteral("aboutRunSelfTest"));
    m_ring = new ProgressRing(16, 2.0, this);
    m_ring->setVisible(false);
    head->addWidget(title);
    head->addWidget(m_button);
    head->addWidget(m_ring);
    head->addStretch(1);
    column->addLayout(head);
    column->addWidget(plainLabel(QStringLiteral("Checks your media servers and the online lookup so problems "
                                                "surface here instead of failing silently."),
                                 12, TextTone::Muted, this));
    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 8, 0, 0);
    m_rowsLayout->setSpacing(8);
    m_rowsBox->setVisible(false);
    column->addWidget(m_rowsBox);
    connect(m_button, &QPushButton::clicked, this, &ConnectivitySelfTestPanel::run);
}

void ConnectivitySelfTestPanel::run()
{
    // Hiding the button stops clicks, and the flag also stops a second run started by a direct
    // call.
    if (m_running || !m_build)
        return;
    m_running = true;
    m_button->setVisible(false);
    m_ring->setVisible(true);
    QPointer<ConnectivitySelfTestPanel> self(this);
    // Copied so the work does not depend on the panel while the checks are built and run.
    const BuildChecks build = m_build;
    app::startWork([self, build]() -> QCoro::Task<> {
        QList<SelfTestRow> rows;
        try {
            SelfTestChecks checks = co_await build();
            rows = co_await runSelfTestChecks(std::move(checks));
        } catch (...) {
            rows = {selfTestFailureRow(errorText(std::current_exception()))};
        }
        if (!self)
            co_return;
        self->m_results = rows;
        self->m_running = false;
        self->m_ring->setVisible(false);
        self->m_button->setVisible(true);
        // The rows are built and the running flag is cleared before the signal, so a listener sees
        // the finished results and may start another run.
        self->showRows();
        emit self->finished();
    });
}

// Removes the rows of the previous run before adding the new ones. Deleting a line also deletes
// its labels, which are its children.
void ConnectivitySelfTestPanel::showRows()
{
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Hidden only while no run has ended; a run with an empty result list still shows the box.
    m_rowsBox->setVisible(m_results.has_value());
    if (!m_results)
        return;
    for (const SelfTestRow& result : *m_results) {
        auto* line = new QWidget(m_rowsBox);
        line->setObjectName(QStringLiteral("selfTestRow"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(iconLabel(selfTestIcon(result.status), selfTestColor(result.status), line), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(result.label, line);
        name->setTextFormat(Qt::PlainText);
        styleLabel(name, 12, TextTone::Primary, QFont::DemiBold);
        texts->addWidget(name);
        texts->addWidget(plainLabel(result.detail, 11, TextTone::Muted, line));
        row->addLayout(texts, 1);
        m_rowsLayout->addWidget(line);
    }
}

// The card decides nothing itself: both buttons only pass on a signal. Its owner has to start the
// installation, call setBusy() and remove the card.
SkippedVersionCard::SkippedVersionCard(const QString& version, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("skippedVersionCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(NoticeBar::iconName(NoticeSeverity::Info),
                                  toQColor(NoticeBar::inkColor(NoticeSeverity::Info)), 18, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_title =
        plainLabel(QStringLiteral("Version ") + version + QStringLiteral(" is available"), 13, TextTone::Primary, this);
    // Takes the font that plainLabel has already styled and changes its weight alone, so the size
    // stays at 13.
    QFont bold = m_title->font();
    bold.setWeight(QFont::DemiBold);
    m_title->setFont(bold);
    column->addWidget(m_title);
    column->addWidget(plainLabel(QStringLiteral("You chose to skip this version, so it stopped being offered. "
                                                "Install it whenever you're ready."),
                                 12, TextTone::Secondary, this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_install = new KitButton(QStringLiteral("Install"), KitButton::Kind::Accent, this);
    m_install->setObjectName(QStringLiteral("installSkippedVersion"));
    m_ring = new ProgressRing(16, 2.0, this);
    m_ring->setVisible(false);
    m_dismiss = new KitButton(QStringLiteral("Not now"), KitButton::Kind::Standard, this);
    buttons->addWidget(m_ring);
    buttons->addWidget(m_install);
    buttons->addWidget(m_dismiss);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    connect(m_install, &QPushButton::clicked, this, &SkippedVersionCard::installRequested);
    connect(m_dismiss, &QPushButton::clicked, this, &SkippedVersionCard::dismissRequested);
}

// Both buttons are disabled while busy, so clicks can send neither request until setBusy(false)
// restores them and the "Install" text.
void SkippedVersionCard::setBusy(bool busy)
{
    m_busy = busy;
    m_ring->setVisible(busy);
    m_install->setText(busy ? QStringLiteral("Checking…") : QStringLiteral("Install"));
    m_install->setEnabled(!busy);
    m_dismiss->setEnabled(!busy);
}

void SkippedVersionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = toQColor(NoticeBar::inkColor(NoticeSeverity::Info));
    painter.setPen(QPen(ink, 1));
    painter.setBrush(toQColor(NoticeBar::fillColor(NoticeSeverity::Info)));
    // A pen one unit wide is centred on its path. Moving the edges in by half a unit keeps the
    // border inside the widget: at a width of 200 the path runs from 0.5 to 199.5 and the line
    // covers 0 to 200.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace pel
