// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/ui/ServerEditDialog.h"

#include "core/log/Log.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "core/text/TextSanitizer.h"
#include "servers/ui/ServerTypeTexts.h"
#include "servers/clients/CertificatePins.h"
#include "servers/health/MediaServerHealth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::servers {

namespace {

// Edits a saved media-server connection: a form that can be saved once its present settings have
// passed a connection test, and the flow around it that checks the PIN, opens the form, stores the
// result and reports it. In the dialog, edits that matter to the test go through invalidate and
// the test itself through runTest; both set the shared test state and end in refresh, which
// derives the buttons, hint and result bar from it. The screen or the dialog can vanish during an
// await, so the coroutines hold guarded pointers and check them before going on.
QLabel* mutedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, 9, TextTone::Secondary);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, 9.5, TextTone::Primary, QFont::DemiBold);
    return label;
}

// Used when the dialog is built and again when the type changes, so the help names the product
// selected at that moment.
QString tokenHelpText(const QString& type)
{
    return QStringLiteral("Only enter a value to replace the saved ") + productName(type) +
           QStringLiteral(" token / API key.");
}

}  // namespace

// Builds the form from the saved row, connects the signals and lets refresh set the first state.
// That state is untested, so even an unchanged form needs a passed test before it can be saved.
ServerEditDialog::ServerEditDialog(const db::ServerConnectionRow& saved, TestFunction test,
                                   std::optional<ServerFailureDiagnosis> problem, QWidget* parent)
    : ContentDialog(QStringLiteral("Edit ") + saved.name, parent),
      m_test(std::move(test)),
      m_savedType(saved.serverType)
{
    setMaximumWidth(520);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(4);
    const auto gap = [col] { col->addSpacing(8); };

    // Rejected credentials show as an error, other kinds of failure as a warning.
    if (problem) {
        m_problem = new NoticeBar(
            problem->kind == ServerFailureKind::authRejected ? NoticeSeverity::Error : NoticeSeverity::Warning,
            QStringLiteral("Connection problem"), problem->message, nullptr, true, body);
        m_problem->setObjectName(QStringLiteral("connectionProblem"));
        col->addWidget(m_problem);
        gap();
    }

    col->addWidget(fieldLabel(QStringLiteral("Type"), body));
    m_type = new ComboBox(body);
    m_type->addItem(QStringLiteral("Plex"), QStringLiteral("plex"));
    m_type->addItem(QStringLiteral("Jellyfin"), QStringLiteral("jellyfin"));
    // A connection of another kind keeps its type.
    if (m_type->findData(saved.serverType) < 0)
        m_type->addItem(productName(saved.serverType), saved.serverType);
    // Looked up again because a type added just above sits at index 2. The lower bound of 0 turns
    // a failed lookup (-1) into the first entry.
    m_type->setCurrentIndex(std::max(0, m_type->findData(saved.serverType)));
    col->addWidget(m_type);
    gap();

    col->addWidget(fieldLabel(QStringLiteral("Name"), body));
    m_name = new TextBox(QString(), body);
    m_name->setText(saved.name);
    col->addWidget(m_name);
    gap();

    col->addWidget(fieldLabel(QStringLiteral("URL"), body));
    m_url = new TextBox(urlHint(saved.serverType), body);
    m_url->setText(saved.url);
    col->addWidget(m_url);
    gap();

    col->addWidget(fieldLabel(QStringLiteral("Token"), body));
    // The saved token is not put into the field; an empty field stands for keeping it.
    m_token = new TextBox(QStringLiteral("Leave blank to keep the current token"), body);
    m_token->setEchoMode(QLineEdit::Password);
    col->addWidget(m_token);
    m_tokenHelp = mutedText(tokenHelpText(saved.serverType), body);
    col->addWidget(m_tokenHelp);
    gap();

    col->addWidget(fieldLabel(QStringLiteral("Media path prefix"), body));
    m_prefix = new TextBox(QStringLiteral("Server media path prefix (optional)"), body);
    // A missing prefix is shown as empty text, and values() turns empty text back into a missing
    // prefix.
    m_prefix->setText(saved.mediaPathPrefix.value_or(QString()));
    col->addWidget(m_prefix);
    col->addWidget(mutedText(QStringLiteral("Maps the server's file paths to your local paths for the Match Checker. "
                                            "Leave blank if they already match."),
                             body));
    gap();

    col->addWidget(fieldLabel(QStringLiteral("Local network"), body));
    m_local = new ToggleSwitch(QStringLiteral("Connection is on a private/local network"), body);
    m_local->setChecked(saved.isLocal);
    col->addWidget(m_local);
    gap();

    col->addWidget(fieldLabel(QStringLiteral("Server metadata"), body));
    m_metadata = new ToggleSwitch(QStringLiteral("Use server metadata for matching"), body);
    m_metadata->setChecked(saved.useServerMetadata);
    col->addWidget(m_metadata);
    gap();

    col->addWidget(fieldLabel(QStringLiteral("Certificate"), body));
    m_selfSigned = new ToggleSwitch(QStringLiteral("Allow self-signed / untrusted certificate"), body);
    m_selfSigned->setChecked(saved.allowSelfSignedCert);
    col->addWidget(m_selfSigned);
    m_selfSignedWarning = new QLabel(
        QStringLiteral("Skips certificate validation for this server. Only enable for a server you control."), body);
    m_selfSignedWarning->setWordWrap(true);
    m_selfSignedWarning->setObjectName(QStringLiteral("selfSignedWarning"));
    styleLabel(m_selfSignedWarning, 9, TextTone::Secondary);
    QPalette amber = m_selfSignedWarning->palette();
    amber.setColor(QPalette::WindowText, QColor(0xB4, 0x53, 0x09));
    m_selfSignedWarning->setPalette(amber);
    col->addWidget(m_selfSignedWarning);
    gap();

    auto* testRow = new QHBoxLayout();
    m_testButton = new KitButton(QStringLiteral("Test connection"), KitButton::Kind::Standard, body);
    testRow->addWidget(m_testButton);
    // Ring and text share one widget, so refresh shows or hides both with a single call.
    m_testing = new QWidget(body);
    auto* testingRow = new QHBoxLayout(m_testing);
    testingRow->setContentsMargins(0, 0, 0, 0);
    testingRow->addWidget(new ProgressRing(14, 2, m_testing));
    testingRow->addWidget(mutedText(QStringLiteral("Testing…"), m_testing));
    testRow->addWidget(m_testing);
    testRow->addStretch(1);
    col->addLayout(testRow);
    // A layout of its own for the result bar, so refresh can replace the bar without disturbing
    // the rest of the form.
    m_resultSlot = new QVBoxLayout();
    m_resultSlot->setContentsMargins(0, 4, 0, 0);
    col->addLayout(m_resultSlot);
    col->addStretch(1);
    scroll->setWidget(body);
    scroll->setMinimumWidth(440);
    // Small windows scroll the form rather than push the buttons off screen.
    scroll->setMinimumHeight(std::min(320, body->sizeHint().height()));

    setContent(scroll);
    // Under "Save changes", never scrolled away from it.
    m_saveHint = mutedText(QString(), this);
    m_saveHint->setAlignment(Qt::AlignRight);
    m_saveHint->setWordWrap(true);
    m_saveHint->setObjectName(QStringLiteral("saveHint"));
    setFooter(m_saveHint);
    setPrimaryButtonText(QStringLiteral("Save changes"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // The signals are connected after the fields are filled: an earlier connection would let the
    // filling call refresh, which uses widgets created further up and down this constructor. The
    // task that runTest returns is dropped here, since a QCoro coroutine starts at once and runs
    // on without its Task object.
    connect(m_testButton, &QPushButton::clicked, this, [this] { runTest(); });
    // The address, token, certificate switch and type are the four inputs of fingerprint(). Name,
    // prefix, local network and metadata are left unconnected, so changing them keeps a passed
    // test.
    connect(m_url, &QLineEdit::textChanged, this, [this] { invalidate(); });
    connect(m_token, &QLineEdit::textChanged, this, [this] { invalidate(); });
    connect(m_selfSigned, &QAbstractButton::toggled, this, [this] { invalidate(); });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] {
        const QString type = m_type->currentData().toString();
        m_url->setPlaceholderText(urlHint(type));
        m_tokenHelp->setText(tokenHelpText(type));
        invalidate();
    });
    refresh();
}

// With type plex, address A, no token typed and the certificate switch off, this gives
// "plex|A||false". A field added here also needs its change signal connected to invalidate in the
// constructor.
QString ServerEditDialog::fingerprint() const
{
    return QStringList{m_type->currentData().toString(), m_url->text().trimmed(), m_token->text().trimmed(),
                       m_selfSigned->isChecked() ? QStringLiteral("true") : QStringLiteral("false")}
        .join(u'|');
}

// Takes back the last test result after an edit. It does not compare fingerprints, so even a
// trailing space in the address calls for a new test.
void ServerEditDialog::invalidate()
{
    // There is no result to drop, but the certificate warning may still have to appear or
    // disappear.
    if (m_state == TestState::untested)
        return refresh();
    // A test still running is forgotten: its answer is for other settings.
    ++m_testRun;
    m_state = TestState::untested;
    m_message.reset();
    m_refused = false;
    refresh();
}

// Brings the widgets in line with m_state, m_message and m_refused. It changes none of these
// three, so it can be called repeatedly; whoever changes them must call it afterwards.
void ServerEditDialog::refresh()
{
    m_selfSignedWarning->setVisible(m_selfSigned->isChecked());
    const bool testing = m_state == TestState::testing;
    m_testButton->setEnabled(!testing);
    m_testing->setVisible(testing);
    if (m_result) {
        // Taken out of the layout now, because deleteLater destroys the bar only once control is
        // back in the event loop and the new bar goes into the same slot below.
        m_resultSlot->removeWidget(m_result);
        m_result->deleteLater();
        m_result = nullptr;
    }
    if (m_message) {
        const bool passed = m_state == TestState::passed;
        // Success is decided first, then rejected credentials give an error and other failures a
        // warning.
        const NoticeSeverity severity = passed      ? NoticeSeverity::Success
                                        : m_refused ? NoticeSeverity::Error
                                                    : NoticeSeverity::Warning;
        // The parent of m_testing is the form's body widget, which has no member of its own.
        m_result =
            new NoticeBar(severity, passed ? QStringLiteral("Connection OK") : QStringLiteral("Connection failed"),
                          *m_message, nullptr, true, m_testing->parentWidget());
        m_result->setObjectName(QStringLiteral("testResult"));
        m_resultSlot->addWidget(m_result);
    }
    // Saving needs both a passed test and fields that still match what was tested.
    const bool canSave = m_state == TestState::passed && m_testedFingerprint == fingerprint();
    setPrimaryEnabled(canSave);
    m_saveHint->setVisible(!canSave);
    if (testing)
        m_saveHint->setText(QStringLiteral("Testing the connection…"));
    else if (m_state == TestState::passed)
        m_saveHint->setText(
            QStringLiteral("The settings changed since the last test. Test the connection again to save."));
    else
        m_saveHint->setText(QStringLiteral("Test the connection to save."));
}

// Reads the form as it stands, both for the test and for saving. With type plex and an empty name
// the result is called "PLEX Server".
ServerConnectionForm ServerEditDialog::values() const
{
    ServerConnectionForm f;
    f.serverType = m_type->currentData().toString();
    f.name = singleLineText(m_name->text());
    if (f.name.isEmpty())
        f.name = f.serverType.toUpper() + QStringLiteral(" Server");
    f.url = m_url->text().trimmed();
    f.typedToken = m_token->text().trimmed();
    f.useServerMetadata = m_metadata->isChecked();
    f.isLocal = m_local->isChecked();
    f.allowSelfSignedCert = m_selfSigned->isChecked();
    const QString prefix = singleLineText(m_prefix->text());
    if (!prefix.isEmpty())
        f.mediaPathPrefix = prefix;
    return f;
}

// Tests the current values and shows the outcome. Each call takes a new number from m_testRun; an
// edit or a later call raises it, which makes the earlier answer stale.
QCoro::Task<> ServerEditDialog::runTest()
{
    QPointer<ServerEditDialog> self(this);
    const int run = ++m_testRun;
    m_state = TestState::testing;
    m_message.reset();
    refresh();
    // Read before the await, so the test works with the settings of this moment.
    const ServerConnectionForm form = values();
    std::optional<ServerFailureDiagnosis> failure;
    try {
        failure = co_await m_test(form);
    } catch (...) {
        // A thrown error becomes a failure of kind unknown, so it shows as a warning with its text
        // and the dialog does not stay in the testing state.
        failure = ServerFailureDiagnosis{ServerFailureKind::unknown, errorText(std::current_exception())};
    }
    // self comes first, because m_testRun may not be read once the dialog is gone. If run 3 is
    // waiting and an edit raises the counter to 4, the answer to run 3 is dropped here and the
    // state set by invalidate stands.
    if (!self || run != self->m_testRun)
        co_return;
    // Reading the fields after the await is correct: an edit to one of the tested fields would
    // have raised m_testRun and ended this run above.
    self->m_testedFingerprint = self->fingerprint();
    if (failure) {
        self->m_state = TestState::failed;
        self->m_message = failure->message;
        self->m_refused = failure->kind == ServerFailureKind::authRejected;
    } else {
        self->m_state = TestState::passed;
        self->m_message = QStringLiteral("Connected successfully.");
        self->m_refused = false;
    }
    self->refresh();
}

// Asks until the user cancels or saves with an address. The parameters are taken by value, so they
// live in the coroutine while the dialog is open.
QCoro::Task<std::optional<ServerConnectionForm>> openServerEditDialog(QWidget* screen, db::ServerConnectionRow saved,
                                                                      ServerEditDialog::TestFunction test,
                                                                      std::optional<ServerFailureDiagnosis> problem)
{
    ScopedDialog<ServerEditDialog> dialog(new ServerEditDialog(saved, std::move(test), std::move(problem), screen));
    while (true) {
        const ContentDialog::Result result = co_await askAwaited(dialog.get());
        // The dialog can be gone after the await, which counts as cancelled; this must be settled
        // before values() is called on it.
        if (result != ContentDialog::Result::Primary || !dialog.get())
            co_return std::nullopt;
        // An empty address saves nothing; the dialog stays.
        if (!dialog->values().url.isEmpty())
            co_return dialog->values();
    }
}

namespace {
// Without a screen or an overlay on it, the message goes to the log as "title: text", or just the
// title when there is no text.
void notify(QWidget* screen, NoticeSeverity severity, const QString& title, const QString& text = {})
{
    NoticeOverlay* overlay = screen ? NoticeOverlay::of(screen) : nullptr;
    if (!overlay) {
        logLine(QStringLiteral("ServerSettings"), title + (text.isEmpty() ? QString() : QStringLiteral(": ") + text));
        return;
    }
    overlay->showBar(new NoticeBar(severity, title, text));
}
}  // namespace

// If the promotion throws, no notice appears and the exception goes to whoever awaits the task.
// The database is held by reference, so it must outlive the task.
QCoro::Task<> trustPendingServerCertificate(QWidget* screen, db::AppDatabase& database, qint64 connectionId)
{
    QPointer<QWidget> page(screen);
    co_await promotePendingCertificate(database, connectionId);
    if (page)
        notify(page, NoticeSeverity::Success, QStringLiteral("Now trusting the server's new certificate."));
}

// The hooks, the row and the opener are copies kept by the coroutine, while service and health are
// references that must live until it ends. Closing the screen once the form has been returned does
// not stop the save; it only leaves out the notice.
QCoro::Task<> editMediaServerConnection(QWidget* screen, ServerConnectionService& service, MediaServerHealth& health,
                                        ServerSideServices hooks, db::ServerConnectionRow saved,
                                        EditDialogOpener openDialog)
{
    QPointer<QWidget> page(screen);
    // With a hook installed, a refusal ends the flow before the dialog opens. Without one, the
    // edit goes ahead and the log records it.
    if (hooks.requirePinFor) {
        const bool allowed =
            co_await hooks.requirePinFor(screen, QStringLiteral("edit the media server \"") + saved.name + u'"',
                                         QStringLiteral("Nothing was changed"));
        if (!allowed)
            co_return;
    } else {
        logLine(QStringLiteral("ServerSettings"), QStringLiteral("app lock not installed; no lock set"));
    }
    // The screen may have closed during the PIN prompt, and the dialog needs it as its parent.
    if (!page)
        co_return;
    ServerConnectionService* svc = &service;
    const qint64 id = saved.id;
    // A plain function that hands back the service's task, not a coroutine itself, so its captures
    // are needed just for the call. It captures the id rather than the whole row.
    ServerEditDialog::TestFunction test = [svc, id](ServerConnectionForm form) {
        return svc->testConnectionFromForm(form.allowSelfSignedCert, id, form.typedToken, form.serverType, form.url);
    };
    const MediaServerHealthState healthNow = health.state();
    // The failures are looked up by connection name. With no entry for this one, the dialog opens
    // without the problem block.
    std::optional<ServerFailureDiagnosis> problem;
    if (healthNow.failures.contains(saved.name))
        problem = healthNow.failures.value(saved.name);
    // The row is copied rather than moved, as its id and name are needed after the dialog closes.
    const std::optional<ServerConnectionForm> form = co_await openDialog(page.data(), saved, test, problem);
    if (!form)
        co_return;
    try {
        const db::ServerConnectionRow updated = co_await service.updateServerConnection(saved.id, *form);
        // Reported without another probe, because the standard dialog returns a form only after
        // its test has passed.
        health.setReachable(updated.name, true);
        // Health entries go by name: after a rename from A to B, A is reported as well, so that a
        // failure noted under the old name is addressed too.
        if (updated.name != saved.name)
            health.setReachable(saved.name, true);
        if (page)
            notify(page, NoticeSeverity::Success, QStringLiteral("Saved changes to ") + updated.name);
    } catch (const ServerConnectionRefusal& e) {
        // A refusal has to be caught before the general handler below, which would otherwise show
        // it as a failed save.
        if (!page)
            co_return;
        // A refusal without text is shown as "Invalid URL". A duplicate connection gives a
        // warning, other refusals an error.
        const QString message = e.toString().isEmpty() ? QStringLiteral("Invalid URL") : e.toString();
        notify(page,
               e.kind() == ServerConnectionRefusal::Kind::duplicate ? NoticeSeverity::Warning : NoticeSeverity::Error,
               message);
    } catch (...) {
        if (page)
            notify(page, NoticeSeverity::Error,
                   QStringLiteral("Failed to save: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel::servers
