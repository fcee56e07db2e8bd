// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/screens/ui/AddModelDialog.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "subtitles/screens/ui/ModelDialogs.h"
#include "subtitles/screens/ui/ModelScreenParts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows the speech models that can still be added, one row each, and starts, cancels and follows
// their downloads through the controller. The dialog holds the state (installed ids, online flag,
// hardware outlook), and each change to it or to the controller's entries throws the body away and
// builds a new one, so rows are never updated in place. Its coroutines are static and take a
// guarded pointer, because the dialog can be destroyed while they wait. The dialog closes itself
// once, on the first download that finishes, and showAddModelDialog() hands that profile's id to
// its caller.
bool addModelDownloading(const std::optional<AddModelEntry>& entry)
{
    return entry && entry->phase == AddModelPhase::downloading;
}

}  // namespace

AddModelRow::AddModelRow(AddModelRowInputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    // Refers to the member, since the constructor's argument has already been moved from.
    const ModelProfile& p = m_inputs.profile;
    // A transfer started outside this controller has no entry here, yet the row must still offer
    // Cancel instead of a second Download.
    const bool active = addModelDownloading(m_inputs.entry) || m_inputs.busyElsewhere;
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 8);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    outer->addLayout(lines, 1);

    auto* nameLine = new QHBoxLayout;
    auto* name = modelRowLine(p.displayName, this, 13, TextTone::Primary, QFont::DemiBold);
    name->setWordWrap(false);
    nameLine->addWidget(name);
    if (m_inputs.recommended)
        nameLine->addWidget(modelRowLine(QStringLiteral("recommended"), this, 9, TextTone::Accent, QFont::DemiBold));
    nameLine->addStretch(1);
    lines->addLayout(nameLine);
    lines->addWidget(modelRowLine(modelSpeedText(p), this, 12));
    QString size = formatModelSize(modelDisplaySize(p));
    if (modelSizeIsEstimate(p))
        size += QStringLiteral(" (estimated)");
    lines->addWidget(modelRowLine(size + QStringLiteral(" · ") + modelHardwareText(p), this, 11, TextTone::Muted));
    const QString licence = QStringLiteral("Licence: ") + addModelLicenceText(p.license);
    if (p.licenseUrl.trimmed().isEmpty()) {
        lines->addWidget(modelRowLine(licence, this, 11, TextTone::Muted));
    } else {
        auto* link = modelRowLine(QString(), this, 11, TextTone::Accent);
        link->setTextFormat(Qt::RichText);
        // Both parts are escaped because the label reads its text as HTML. The two-argument arg()
        // fills both places in one pass, so a "%20" inside the address is not taken for a
        // placeholder.
        link->setText(QStringLiteral("<a href=\"%1\">%2 ↗</a>")
                          .arg(p.licenseUrl.trimmed().toHtmlEscaped(), licence.toHtmlEscaped()));
        link->setOpenExternalLinks(true);
        // Keeps the licence line without markup, as the label's own text is now HTML.
        link->setProperty(kModelRowPlainText, licence);
        lines->addWidget(link);
    }
    // Only the two slow verdicts get a line of their own; a good fit adds nothing here.
    if (m_inputs.fit &&
        (m_inputs.fit->fit == ModelHardwareFit::slow || m_inputs.fit->fit == ModelHardwareFit::verySlow))
        lines->addWidget(modelRowLine(m_inputs.fit->message, this, 11, TextTone::Warning));
    if (active) {
        const std::optional<ModelDownloadEvent> event =
            m_inputs.entry ? m_inputs.entry->progress : std::optional<ModelDownloadEvent>();
        const AddModelProgressText progress = addModelProgressText(event);
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        bar->setMaximumHeight(5);
        if (progress.fraction) {
            bar->setRange(0, 100);
            // Cuts off the fraction, so 0.456 shows as 45 and the bar is full only at 1.0.
            bar->setValue(int(*progress.fraction * 100.0));
        } else {
            bar->setRange(0, 0);  // indeterminate
        }
        lines->addWidget(bar);
        lines->addWidget(modelRowLine(progress.status, this, 10));
        lines->addWidget(
            modelRowLine(QStringLiteral("Closing this window does not stop the download."), this, 10, TextTone::Muted));
    }
    if (m_inputs.entry && m_inputs.entry->phase == AddModelPhase::cancelled)
        lines->addWidget(
            modelRowLine(QStringLiteral("Download cancelled. What already arrived is kept, so downloading again "
                                        "carries on from there."),
                         this, 11, TextTone::Muted));
    // The explanation needs the failure's details. A failed entry without them shows no error
    // lines, but its button below still reads "Try again".
    if (m_inputs.entry && m_inputs.entry->phase == AddModelPhase::failed && m_inputs.entry->failure) {
        const ModelDownloadFailure& failure = *m_inputs.entry->failure;
        lines->addWidget(modelRowLine(downloadFailureHeadline(failure.kind, p.displayName), this, 12, TextTone::Error,
                                      QFont::DemiBold));
        lines->addWidget(modelRowLine(downloadFailureAdvice(failure.kind), this, 11));
        lines->addWidget(new CopyableErrorText(failure.detail, 11, 6, this));
    }

    if (active) {
        m_button = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
        m_button->setIcon(kitIcon(QStringLiteral("dismiss"), palette().color(QPalette::ButtonText)));
        // The callback is copied into the connection and may be empty, hence the test before the
        // call.
        connect(m_button, &QPushButton::clicked, this, [f = m_inputs.onCancel] {
            if (f)
                f();
        });
    } else {
        const bool failed = m_inputs.entry && m_inputs.entry->phase == AddModelPhase::failed;
        m_button = new KitButton(failed ? QStringLiteral("Try again") : QStringLiteral("Download"),
                                 KitButton::Kind::Accent, this);
        // Only starting a download depends on being online; the Cancel button above stays usable.
        m_button->setEnabled(m_inputs.online);
        connect(m_button, &QPushButton::clicked, this, [f = m_inputs.onDownload] {
            if (f)
                f();
        });
    }
    outer->addWidget(m_button, 0, Qt::AlignTop);
}

QStringList AddModelRow::texts() const
{
    return modelRowTexts(*this);
}

AddModelDialog::AddModelDialog(AddModelDialogLinks links, QList<ModelProfile> profiles, QWidget* parent)
    : ContentDialog(QStringLiteral("Add a model"), parent), m_links(std::move(links)), m_profiles(std::move(profiles))
{
    setMaximumSize(kMaxWidth, kMaxHeight);
    setCloseButtonText(QStringLiteral("Close"));
    auto* content = new QWidget(this);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setContent(content);
    if (m_links.controller)
        connect(m_links.controller, &AddModelController::stateChanged, this,
                [this](const AddModelState& previous, const AddModelState& next) {
                    // The body is rebuilt on every state change, progress included, so nothing a
                    // user sets inside a row or the scroll position outlasts it.
                    rebuild();
                    closeOnFirstFinishedDownload(previous, next);
                });
    rebuild();
    // The task is not kept: a QCoro task starts at once and runs on without its owner. With no
    // reader for the installed ids, the list is already built before the constructor returns.
    open(QPointer<AddModelDialog>(this));
}

QCoro::Task<> AddModelDialog::open(QPointer<AddModelDialog> self)
{
    std::optional<QSet<QString>> installed;
    if (self->m_links.installedIds) {
        try {
            // The copy lives in the coroutine's frame, so the callable outlasts the wait even if
            // the dialog and its links are gone by then.
            const auto read = self->m_links.installedIds;
            installed = co_await read();
        } catch (const std::exception&) {
        }
    } else {
        installed = QSet<QString>();
    }
    // The dialog may have been destroyed during the wait, so this test must follow each co_await
    // before self is used again.
    if (!self)
        co_return;
    self->m_installed = installed;
    self->m_loading = false;
    // The list appears before the hardware is known; the second rebuild below brings in the
    // recommendations and speed warnings that depend on it.
    self->rebuild();
    if (self->m_links.outlook) {
        const SpeechOutlook outlook = co_await readSpeechOutlook(self->m_links.outlook);
        if (!self)
            co_return;
        self->m_outlook = outlook;
        self->rebuild();
    }
}

void AddModelDialog::rebuild()
{
    if (m_body) {
        // A rebuild can be set off by a click on a button inside the old body, so that body must
        // outlive the signal and is deleted later. Hiding it keeps it from showing beside the new
        // one until then.
        m_body->hide();
        m_body->deleteLater();
    }
    auto* body = new QWidget(this);
    m_body = body;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_layout->addWidget(body);
    layout->addWidget(
        modelRowLine(QStringLiteral("Speech-recognition models PEL can download for generating subtitles. Each "
                                    "one downloads once and stays on this computer."),
                     body, 10));
    // Without a value the online state is not known yet, and no warning is shown; it gets one when
    // a download attempt finds online mode off or the user turns it on.
    if (m_online && !*m_online) {
        auto* enable = new KitButton(QStringLiteral("Enable online mode"), KitButton::Kind::Standard);
        connect(enable, &QPushButton::clicked, this, [this] { enableOnlineMode(); });
        auto* bar = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Online mode is off"),
                                  QStringLiteral("Downloading a model needs online mode. Models already installed "
                                                 "keep working."),
                                  enable, true, body);
        bar->setClosable(false);
        layout->addWidget(bar);
    }
    if (m_loading) {
        auto* waiting = new QHBoxLayout;
        waiting->addWidget(new ProgressRing(16, 2.0, body));
        waiting->addWidget(modelRowLine(QStringLiteral("Checking which models are installed…"), body, 10), 1);
        layout->addLayout(waiting);
        // Every way out of this function emits the signal, so a listener hears of the loading and
        // empty states too.
        emit rebuilt();
        return;
    }
    const QSet<QString> installed = m_installed.value_or(QSet<QString>());
    QList<ModelProfile> offered;
    // Tells the two empty lists apart: with three verified profiles, all installed, the text says
    // they are already here; with no verified profile, it says there is none to download yet.
    bool anyVerified = false;
    for (const ModelProfile& p : std::as_const(m_profiles)) {
        if (!p.hasVerifiedDownload())
            continue;
        anyVerified = true;
        if (!installed.contains(p.profileId))
            offered.append(p);
    }
    if (offered.isEmpty()) {
        layout->addWidget(modelRowLine(anyVerified
                                           ? QStringLiteral("Every speech-recognition model PEL offers is already on "
                                                            "this computer.")
                                           : QStringLiteral("This version of PEL has no speech-recognition model to "
                                                            "download yet."),
                                       body, 10, TextTone::Secondary));
        emit rebuilt();
        return;
    }
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    const QStringList recommended = recommendedAsrModelIds(m_outlook.videoMemoryMiB);
    AddModelController* controller = m_links.controller;
    QPointer<AddModelDialog> self(this);
    bool first = true;
    for (const ModelProfile& p : std::as_const(offered)) {
        if (!first)
            rows->addWidget(new Divider(Qt::Horizontal, list));
        first = false;
        AddModelRowInputs in;
        in.profile = p;
        if (controller && controller->state().contains(p.profileId))
            in.entry = controller->state().value(p.profileId);
        // An entry of the controller's own takes precedence, so this is true only for a running
        // download the controller does not list.
        in.busyElsewhere = !in.entry && controller && controller->downloads().isActive(p.profileId);
        in.recommended = recommended.contains(p.profileId);
        in.fit = profileHardwareFit(m_outlook, p);
        // Unknown counts as online, so the button stays enabled and the check is left to the
        // moment of the click.
        in.online = m_online.value_or(true);
        // Holds its own copy of the profile, as the loop's list is gone by the time of the click.
        in.onDownload = [self, p] {
            if (self)
                self->startDownload(p);
        };
        const QString id = p.profileId;
        in.onCancel = [controller, id] {
            if (controller)
                controller->cancel(id);
        };
        auto* row = new AddModelRow(std::move(in), list);
        // row() finds a row by this name, so the "add:" prefix must be the same in both places.
        row->setObjectName(QStringLiteral("add:") + p.profileId);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    emit rebuilt();
}

void AddModelDialog::startDownload(const ModelProfile& profile)
{
    download(QPointer<AddModelDialog>(this), profile);
}

QCoro::Task<> AddModelDialog::download(QPointer<AddModelDialog> self, ModelProfile profile)
{
    const QPointer<QWidget> screen(self.data());
    const std::function<void()> offline = [self] {
        self->m_online = false;
        self->rebuild();
    };
    const bool go =
        co_await downloadMayStart(screen, self->m_links.readOnline, self->m_links.preferences, profile, offline);
    // Nothing starts when the checks said no, or when the dialog was destroyed while they were
    // waiting, even if the answer was yes.
    if (!go || !self || !self->m_links.controller)
        co_return;
    // Not waited for: the entry follows it.
    self->m_links.controller->start(std::move(profile));
}

void AddModelDialog::enableOnlineMode()
{
    turnOnline(QPointer<AddModelDialog>(this));
}

QCoro::Task<> AddModelDialog::turnOnline(QPointer<AddModelDialog> self)
{
    const QPointer<QWidget> screen(self.data());
    const bool there = co_await turnOnlineFrom(screen, self->m_links.enableOnline);
    if (!there || !self)
        co_return;
    // Removes the warning bar and enables the Download buttons on the rebuild that follows.
    self->m_online = true;
    self->rebuild();
}

// Compares two states to find a profile of this dialog that has just become done. An entry going
// from downloading to done closes the dialog; one that was done before, and merely appears again
// because another entry changed, does not.
void AddModelDialog::closeOnFirstFinishedDownload(const AddModelState& previous, const AddModelState& next)
{
    if (m_closedOnce)
        return;
    QSet<QString> given;
    for (const ModelProfile& p : std::as_const(m_profiles))
        given.insert(p.profileId);
    for (auto it = next.constBegin(); it != next.constEnd(); ++it) {
        if (it->phase != AddModelPhase::done || !given.contains(it.key()))
            continue;
        const auto before = previous.constFind(it.key());
        if (before != previous.constEnd() && before->phase == AddModelPhase::done)
            continue;
        // Only when nothing lies on top (the terms notice, say).
        QWidget* modal = QApplication::activeModalWidget();
        // Leaves m_closedOnce unset, so a later download can still close the dialog. This one will
        // not, because at the next change it counts as done before.
        if (modal && modal != this)
            return;
        m_closedOnce = true;
        // Set before close(), which ends the wait in showAddModelDialog(), where the id is read.
        m_added = it.key();
        close();
        return;
    }
}

QList<AddModelRow*> AddModelDialog::rows() const
{
    // Searching only the current body leaves out rows of an older one still waiting to be deleted.
    return m_body ? m_body->findChildren<AddModelRow*>() : QList<AddModelRow*>();
}

AddModelRow* AddModelDialog::row(const QString& profileId) const
{
    return m_body ? m_body->findChild<AddModelRow*>(QStringLiteral("add:") + profileId) : nullptr;
}

QStringList AddModelDialog::bodyTexts() const
{
    // Takes label texts as they stand, so a linked licence line comes back as HTML, unlike its
    // plain copy kept in the row.
    QStringList out;
    if (m_body)
        for (const QLabel* label : m_body->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
    return out;
}

QCoro::Task<std::optional<QString>> showAddModelDialog(QPointer<QWidget> parent, AddModelDialogLinks links,
                                                       QList<ModelProfile> profiles)
{
    // The parent may be gone before this starts; the result is then the same as closing with
    // nothing added.
    if (!parent)
        co_return std::nullopt;
    ScopedDialog<AddModelDialog> dialog(new AddModelDialog(std::move(links), std::move(profiles), parent));
    co_await askAwaited(dialog.get());
    // The dialog can be destroyed along with its parent while it is open, and then there is no id
    // to read.
    if (!dialog.get())
        co_return std::nullopt;
    const std::optional<QString> added = dialog->addedId();
    co_return added;
}

}  // namespace pel
