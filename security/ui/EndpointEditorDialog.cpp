// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/ui/EndpointEditorDialog.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/notify/SmtpTransport.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::security {

namespace endpoint_editor {

// Edits one notification endpoint in a modal form and hands back checked settings, or nothing when
// cancelled. Stored settings become plain form values, the form is filled from them, and on saving
// the widgets are read back into the same value type, which a free function either turns into
// settings or refuses with a message. Choices live in members beside their widgets, and one method
// derives from them which parts of the form are visible. Hidden parts keep their text, so the
// check picks what belongs to the chosen type.
QLabel* caption(const QString& text, QWidget* parent, double pt = 11, TextTone tone = TextTone::Secondary)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    styleLabel(l, pt, tone);
    return l;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    styleLabel(l, 13, TextTone::Primary, QFont::DemiBold);
    return l;
}

// Makes a container that can be shown or hidden as one unit. It returns the widget and hands its
// layout out through the second parameter, which must not be null; the caller still has to add the
// widget to a layout.
QWidget* block(QWidget* parent, QVBoxLayout** layout)
{
    auto* w = new QWidget(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    *layout = l;
    return w;
}

// Any other mode falls through to the header text. That includes "none", for which the credential
// block is hidden anyway.
QString credentialLabel(const QString& mode)
{
    if (mode == QLatin1String("basic"))
        return QStringLiteral("Credentials (username:password)");
    if (mode == QLatin1String("bearer"))
        return QStringLiteral("Bearer token");
    return QStringLiteral("Header value");
}

// Makes a blank field an absent value. It doesn't trim: a single space counts as text, so callers
// trim beforehand where spaces don't matter.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace endpoint_editor

// Gives the defaults of the value type for a new endpoint, or the stored settings with gaps filled
// in. The stored mail password is deliberately left out, so the form shows an empty field for it.
EndpointEditorValues editorValuesFor(const std::optional<EndpointSettings>& editing)
{
    EndpointEditorValues v;
    if (!editing)
        return v;
    const NotificationEndpoint& e = editing->endpoint;
    v.type = e.type;
    v.url = e.url;
    v.hmac = e.hmacEnabled;
    v.hmacSecret = editing->webhookSecret.value_or(QString());
    v.authMode = e.authMode;
    v.headerName = e.authHeaderName.value_or(QString());
    v.credential = editing->webhookAuth.value_or(QString());
    v.ntfyToken = editing->ntfyToken.value_or(QString());
    // 3 is the entry the priority list calls default.
    v.ntfyPriority = editing->ntfyPriority.value_or(3);
    v.ntfyTags = editing->ntfyTags.value_or(QString());
    v.smtpHost = editing->smtpHost.value_or(QString());
    v.smtpPort = editing->smtpPort ? QString::number(*editing->smtpPort) : QStringLiteral("587");
    v.smtpUser = editing->smtpUser.value_or(QString());
    v.smtpRecipient = editing->smtpRecipient.value_or(QString());
    v.smtpSender = editing->smtpSender.value_or(QString());
    v.smtpSenderName = editing->smtpSenderName.value_or(QString());
    // An unset option equals neither constant, so it is dereferenced just when it holds one of the
    // two. Missing or unknown modes are derived from the port instead, and a missing port counts
    // as 587.
    v.smtpSecurity = editing->smtpSecurity == kSmtpImplicitTls || editing->smtpSecurity == kSmtpStartTls
                         ? *editing->smtpSecurity
                         : smtpSecurityForPort(editing->smtpPort.value_or(587));
    v.redactPaths = e.redactPaths;
    v.events = e.enabledEvents;
    return v;
}

// Checks the form and returns the text of the first problem, or the finished settings. It touches
// no widget and takes the clock value as a parameter, so the same input gives the same result. An
// absent editedId means a new endpoint, which changes the rules for the password and the id.
std::variant<EndpointSettings, QString> validateEndpointEditor(const EndpointEditorValues& v,
                                                               const std::optional<QString>& editedId, qint64 nowMs)
{
    const bool webhook = v.type == QLatin1String("webhook");
    const bool ntfy = v.type == QLatin1String("ntfy");
    const bool smtp = v.type == QLatin1String("smtp");
    if (webhook && v.authMode == QLatin1String("header")) {
        // Static, so the pattern is compiled once. It has to match the whole trimmed name:
        // "X-Api-Key" passes, while "X Api Key" fails on its spaces and an empty name on the
        // minimum length of one.
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
        if (!valid.match(v.headerName.trimmed()).hasMatch())
            return QStringLiteral("Header name must be letters, digits, and hyphens only (e.g. X-Api-Key).");
    }
    // "user:secret" passes and "user" is refused. An empty credential is let through and ends up
    // as an absent value below.
    if (webhook && v.authMode == QLatin1String("basic") && !v.credential.isEmpty() && !v.credential.contains(u':'))
        return QStringLiteral("Basic auth expects username:password in the credential field.");
    // Declared outside the block because the parsed number is stored further down.
    int port = 0;
    if (smtp) {
        if (v.smtpHost.trimmed().isEmpty())
            return QStringLiteral("SMTP host is required.");
        bool ok = false;
        port = v.smtpPort.trimmed().toInt(&ok);
        // ok is false for text that isn't a number or doesn't fit an int. "70000" parses but fails
        // the range, and " 587 " is accepted as 587 after trimming.
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral("SMTP port must be between 1 and 65535.");
        if (v.smtpUser.trimmed().isEmpty())
            return QStringLiteral("SMTP username is required.");
        if (v.smtpRecipient.trimmed().isEmpty())
            return QStringLiteral("SMTP recipient is required.");
        // Required for a new endpoint only. When editing, a blank field means that the stored
        // password stays, as the field's label promises.
        if (!editedId && v.smtpPassword.isEmpty())
            return QStringLiteral("SMTP password is required.");
        if (const std::optional<QString> problem = smtpSenderProblem(v.smtpUser, v.smtpSender))
            return *problem;
    }
    if (webhook || ntfy) {
        const QString url = v.url.trimmed();
        if (url.isEmpty())
            return QStringLiteral("URL is required.");
        if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
            return QStringLiteral("URL must start with http:// or https://.");
    }
    if (v.events.isEmpty())
        return QStringLiteral("Pick at least one event to subscribe to.");

    EndpointSettings s;
    NotificationEndpoint& e = s.endpoint;
    // An edited endpoint keeps its id, under which its secrets are stored. A new one gets the time
    // in milliseconds as text.
    e.id = editedId.value_or(QString::number(nowMs));
    e.type = v.type;
    // A mail endpoint has no address of its own, so host and port stand in for it, such as
    // "mail.example.com:587". The endpoint list displays this value.
    e.url = smtp ? v.smtpHost.trimmed() + u':' + v.smtpPort.trimmed() : v.url.trimmed();
    // Walks the enumeration instead of copying the list, which stores the events in a fixed order
    // and each of them once, whatever order they came in.
    for (NotificationEvent event : enumValues<NotificationEvent>()) {
        if (v.events.contains(event))
            e.enabledEvents << event;
    }
    // From here on a setting is taken over only for the type it belongs to. Someone may fill in
    // the webhook part and then switch to ntfy; the hidden entries must not end up in the result.
    e.hmacEnabled = webhook && v.hmac;
    e.authMode = webhook ? v.authMode : QStringLiteral("none");
    if (webhook && v.authMode == QLatin1String("header"))
        e.authHeaderName = v.headerName.trimmed();
    e.redactPaths = v.redactPaths;
    if (webhook) {
        // Kept even when signing is switched off, so turning it on again later doesn't require
        // pasting the secret again.
        s.webhookSecret = endpoint_editor::nonEmpty(v.hmacSecret);
        // With authentication set to none, whatever is left in the hidden credential field is
        // dropped.
        if (v.authMode != QLatin1String("none"))
            s.webhookAuth = endpoint_editor::nonEmpty(v.credential);
    } else if (ntfy) {
        s.ntfyToken = endpoint_editor::nonEmpty(v.ntfyToken);
        s.ntfyTags = endpoint_editor::nonEmpty(v.ntfyTags);
        s.ntfyPriority = v.ntfyPriority;
    } else if (smtp) {
        s.smtpHost = v.smtpHost.trimmed();
        s.smtpPort = port;
        s.smtpUser = v.smtpUser.trimmed();
        s.smtpRecipient = v.smtpRecipient.trimmed();
        s.smtpPassword = endpoint_editor::nonEmpty(v.smtpPassword);
        s.smtpSender = endpoint_editor::nonEmpty(v.smtpSender.trimmed());
        // simplified also collapses inner runs of whitespace, so "Home   Server" becomes "Home
        // Server" and no line break can stay in the name.
        s.smtpSenderName = endpoint_editor::nonEmpty(v.smtpSenderName.simplified());
        // Falls back to the port when the mode is neither of the two known ones, by the same rule
        // that fills the form.
        s.smtpSecurity = v.smtpSecurity == kSmtpImplicitTls || v.smtpSecurity == kSmtpStartTls
                             ? v.smtpSecurity
                             : smtpSecurityForPort(port);
    }
    return s;
}

// Fills the choice members first, then builds the blocks from top to bottom, each adding its
// inputs to m_fields. All blocks are created whatever the type, so that a new endpoint can switch
// between them.
EndpointEditorDialog::EndpointEditorDialog(std::optional<EndpointSettings> editing, QWidget* parent)
    : QDialog(parent), m_editing(std::move(editing))
{
    const bool edit = m_editing.has_value();
    const EndpointEditorValues v = editorValuesFor(m_editing);
    m_typeValue = v.type;
    m_authValue = v.authMode;
    m_priorityValue = v.ntfyPriority;
    setObjectName(QStringLiteral("endpointEditor"));
    setWindowTitle(edit ? QStringLiteral("Edit endpoint") : QStringLiteral("Add notification endpoint"));
    resize(560, 640);

    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(20, 18, 20, 16);
    m_outer->setSpacing(10);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("editorTitle"));
    styleLabel(title, 15, TextTone::Primary, QFont::DemiBold);
    m_outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);
    // Sits at position 1, right below the title. submit relies on this when it inserts its warning
    // there.
    m_outer->addWidget(scroll, 1);

    addTypeChoice(column, form, v);
    QVBoxLayout* l = nullptr;
    m_urlBlock = endpoint_editor::block(form, &l);
    // Webhook and ntfy share this one field. Its caption stays empty here because updateVisibility
    // sets the wording for the current type.
    addField(l, QStringLiteral("url"), QString(), QString(), false, &m_urlLabel);
    m_fields[QStringLiteral("url")]->setText(v.url);
    column->addWidget(m_urlBlock);
    column->addWidget(buildWebhookBlock(form, v));
    column->addWidget(buildNtfyBlock(form, v));
    column->addWidget(buildSmtpBlock(form, v));
    addPrivacyAndEvents(column, form, v);
    addButtons();
    // Must come last: it uses widgets from all the builders above, whose pointers aren't set
    // before.
    updateVisibility();
}

// When editing, the box gets an empty callback, so m_typeValue keeps the stored type and the
// visible blocks always match it.
void EndpointEditorDialog::addTypeChoice(QVBoxLayout* column, QWidget* form, const EndpointEditorValues& v)
{
    const bool edit = m_editing.has_value();
    column->addWidget(endpoint_editor::caption(QStringLiteral("Type"), form));
    m_type = new ChoiceBox({{QStringLiteral("webhook"), QStringLiteral("Webhook"), {}, true},
                            {QStringLiteral("ntfy"), QStringLiteral("ntfy push"), {}, true},
                            {QStringLiteral("smtp"), QStringLiteral("SMTP email"), {}, true}},
                           v.type,
                           edit ? std::function<void(QVariant)>()
                                : [this](QVariant value) {
                                      m_typeValue = value.toString();
                                      updateVisibility();
                                  },
                           PelComboWidth::wide);
    m_type->setObjectName(QStringLiteral("typeChoice"));
    column->addWidget(m_type);
    if (edit)
        column->addWidget(endpoint_editor::caption(
            QStringLiteral("Type cannot be changed after creation — remove and re-add to switch backends."), form, 10,
            TextTone::Muted));
}

// Nests three smaller blocks inside the webhook block, for the signing secret, the header name and
// the credential, so each can be hidden without affecting the rest.
QWidget* EndpointEditorDialog::buildWebhookBlock(QWidget* form, const EndpointEditorValues& v)
{
    QVBoxLayout* l = nullptr;
    m_webhookBlock = endpoint_editor::block(form, &l);
    m_hmac = new ToggleSwitch(QStringLiteral("Sign with HMAC-SHA256"), m_webhookBlock);
    m_hmac->setObjectName(QStringLiteral("hmacSwitch"));
    m_hmac->setCheckable(true);
    // Set before the signal is connected; otherwise a checked switch would call updateVisibility
    // while most blocks don't exist yet.
    m_hmac->setChecked(v.hmac);
    connect(m_hmac, &QAbstractButton::toggled, this, [this] { updateVisibility(); });
    l->addWidget(m_hmac);
    // Reused for each nested block in turn; the call to block points it at the new layout before
    // fields are added.
    QVBoxLayout* inner = nullptr;
    m_secretBlock = endpoint_editor::block(m_webhookBlock, &inner);
    addField(inner, QStringLiteral("hmacSecret"), QStringLiteral("HMAC secret"),
             QStringLiteral("Paste the shared secret"), true)
        ->setText(v.hmacSecret);
    l->addWidget(m_secretBlock);
    l->addWidget(endpoint_editor::caption(QStringLiteral("Authentication"), m_webhookBlock));
    m_auth = new ChoiceBox(
        {{QStringLiteral("none"), QStringLiteral("None"), {}, true},
         {QStringLiteral("bearer"), QStringLiteral("Bearer token"), {}, true},
         {QStringLiteral("basic"), QStringLiteral("Basic auth"), {}, true},
         {QStringLiteral("header"), QStringLiteral("Custom header"), {}, true}},
        v.authMode,
        [this](QVariant value) {
            m_authValue = value.toString();
            updateVisibility();
        },
        PelComboWidth::wide);
    m_auth->setObjectName(QStringLiteral("authChoice"));
    l->addWidget(m_auth);
    m_headerBlock = endpoint_editor::block(m_webhookBlock, &inner);
    addField(inner, QStringLiteral("headerName"), QStringLiteral("Header name"), QStringLiteral("X-Api-Key"), false)
        ->setText(v.headerName);
    l->addWidget(m_headerBlock);
    m_credentialBlock = endpoint_editor::block(m_webhookBlock, &inner);
    // The caption is handed out through m_credentialLabel because its wording changes with the
    // authentication mode.
    addField(inner, QStringLiteral("credential"), QString(), QString(), true, &m_credentialLabel)
        ->setText(v.credential);
    l->addWidget(m_credentialBlock);
    return m_webhookBlock;
}

// Adds the token, priority and tags; the address comes from the shared field above. The list
// offers 1 to 5 and its callback stores the number, so the priority needs no range check on
// saving.
QWidget* EndpointEditorDialog::buildNtfyBlock(QWidget* form, const EndpointEditorValues& v)
{
    QVBoxLayout* l = nullptr;
    m_ntfyBlock = endpoint_editor::block(form, &l);
    addField(l, QStringLiteral("ntfyToken"), QStringLiteral("Bearer token (optional, for protected topics)"),
             QStringLiteral("tk_…"), true)
        ->setText(v.ntfyToken);
    l->addWidget(endpoint_editor::caption(QStringLiteral("Priority (1 = lowest, 5 = max)"), m_ntfyBlock));
    m_priority = new ChoiceBox(
        {{1, QStringLiteral("1 — min"), {}, true},
         {2, QStringLiteral("2 — low"), {}, true},
         {3, QStringLiteral("3 — default"), {}, true},
         {4, QStringLiteral("4 — high"), {}, true},
         {5, QStringLiteral("5 — max"), {}, true}},
        v.ntfyPriority, [this](QVariant value) { m_priorityValue = value.toInt(); }, PelComboWidth::standard);
    m_priority->setObjectName(QStringLiteral("priorityChoice"));
    l->addWidget(m_priority);
    addField(l, QStringLiteral("ntfyTags"), QStringLiteral("Tags (optional, comma-separated emoji shortcodes)"),
             QStringLiteral("warning,floppy_disk"), false)
        ->setText(v.ntfyTags);
    return m_ntfyBlock;
}

// Builds the mail fields and ties the security mode to the port until the user picks a mode.
QWidget* EndpointEditorDialog::buildSmtpBlock(QWidget* form, const EndpointEditorValues& v)
{
    const bool edit = m_editing.has_value();
    QVBoxLayout* l = nullptr;
    m_smtpBlock = endpoint_editor::block(form, &l);
    addField(l, QStringLiteral("smtpHost"), QStringLiteral("SMTP host"), QStringLiteral("smtp.example.com"), false)
        ->setText(v.smtpHost);
    QLineEdit* portField =
        addField(l, QStringLiteral("smtpPort"), QStringLiteral("Port"), QStringLiteral("587"), false);
    // The text is set before the handler below is connected, so filling the form doesn't count as
    // a port change and can't replace a stored mode.
    portField->setText(v.smtpPort);
    l->addWidget(endpoint_editor::caption(QStringLiteral("Security"), m_smtpBlock));
    m_securityValue = v.smtpSecurity;
    // A stored mode counts as chosen. An endpoint saved without one still follows the port while
    // it is edited.
    m_securityChosen = edit && m_editing->smtpSecurity.has_value();
    m_security = new ChoiceBox(
        {{kSmtpStartTls, QStringLiteral("STARTTLS (required)"), {}, true},
         {kSmtpImplicitTls, QStringLiteral("Implicit TLS"), {}, true}},
        v.smtpSecurity,
        [this](QVariant value) {
            m_securityValue = value.toString();
            // From now on the port handler leaves the mode alone, so a deliberate choice survives
            // later changes to the port.
            m_securityChosen = true;
            m_security->setSelectedValue(value);
        },
        PelComboWidth::wide);
    m_security->setObjectName(QStringLiteral("securityChoice"));
    l->addWidget(m_security);
    l->addWidget(endpoint_editor::caption(
        QStringLiteral("Port 465 usually means implicit TLS, 587 STARTTLS. Either way nothing, the login "
                       "included, is sent before the connection is encrypted."),
        m_smtpBlock, 10, TextTone::Muted));
    // Until a choice is made, it follows the port.
    connect(portField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_securityChosen)
            return;
        m_securityValue = smtpSecurityForPort(text.trimmed().toInt());
        m_security->setSelectedValue(m_securityValue);
    });
    addField(l, QStringLiteral("smtpUser"), QStringLiteral("Username"), QStringLiteral("alerts@example.com"), false)
        ->setText(v.smtpUser);
    addField(l, QStringLiteral("smtpSender"), QStringLiteral("Sender address"), QStringLiteral("alerts@example.com"),
             false)
        ->setText(v.smtpSender);
    l->addWidget(endpoint_editor::caption(
        QStringLiteral("Mail comes from the username when it is an email address. If your relay logs in with a "
                       "key name such as \"apikey\", the address mail comes from is required here."),
        m_smtpBlock, 10, TextTone::Muted));
    // The default name is a placeholder only; a field left empty is saved as no name, not as this
    // text.
    addField(l, QStringLiteral("smtpSenderName"), QStringLiteral("Sender name (optional)"), kSmtpDefaultSenderName,
             false)
        ->setText(v.smtpSenderName);
    // The one mail field that isn't prefilled: the stored password is not shown, and leaving the
    // field blank is what keeps it.
    addField(l, QStringLiteral("smtpPassword"),
             edit ? QStringLiteral("Password (leave blank to keep stored value)") : QStringLiteral("Password"),
             QString(), true);
    addField(l, QStringLiteral("smtpRecipient"), QStringLiteral("Send notifications to"),
             QStringLiteral("you@example.com"), false)
        ->setText(v.smtpRecipient);
    l->addWidget(endpoint_editor::caption(
        QStringLiteral("PEL only supports your own SMTP relay. Don't paste a third-party provider's "
                       "sending API here."),
        m_smtpBlock, 10, TextTone::Muted));
    return m_smtpBlock;
}

// These settings apply to all endpoint types, so they sit outside the blocks that are switched on
// and off.
void EndpointEditorDialog::addPrivacyAndEvents(QVBoxLayout* column, QWidget* form, const EndpointEditorValues& v)
{
    // Privacy.
    column->addSpacing(4);
    column->addWidget(endpoint_editor::heading(QStringLiteral("Privacy"), form));
    m_redact = new ToggleSwitch(QStringLiteral("Send filenames only (strip full paths)"), form);
    m_redact->setObjectName(QStringLiteral("redactSwitch"));
    m_redact->setCheckable(true);
    m_redact->setChecked(v.redactPaths);
    // Connected after the initial state is set, because the explanation label that
    // updateVisibility writes to is created just below.
    connect(m_redact, &QAbstractButton::toggled, this, [this] { updateVisibility(); });
    column->addWidget(m_redact);
    m_redactText = endpoint_editor::caption(QString(), form, 10, TextTone::Muted);
    m_redactText->setObjectName(QStringLiteral("redactText"));
    column->addWidget(m_redactText);

    // Events.
    column->addSpacing(4);
    column->addWidget(endpoint_editor::heading(QStringLiteral("Subscribed events"), form));
    auto* events = new QWidget(form);
    auto* flow = new FlowLayout(events, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // One box per enumeration value, so a new event appears here without a change to the form.
    // values expects a box for each of them in m_events.
    for (NotificationEvent event : enumValues<NotificationEvent>()) {
        auto* box = new QCheckBox(notificationEventLabel(event), events);
        box->setObjectName(QStringLiteral("event_") + enumName(event));
        box->setChecked(v.events.contains(event));
        flow->addWidget(box);
        m_events.insert(event, box);
    }
    column->addWidget(events);
    column->addStretch(1);
}

void EndpointEditorDialog::addButtons()
{
    const bool edit = m_editing.has_value();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new KitButton(edit ? QStringLiteral("Save") : QStringLiteral("Add"), KitButton::Kind::Accent, this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Goes to submit and not straight to accept, so the dialog closes as saved only when the input
    // passes the check.
    connect(m_save, &QPushButton::clicked, this, &EndpointEditorDialog::submit);
    buttons->addWidget(m_save);
    m_outer->addLayout(buttons);
}

// Adds a caption and an input to the column and registers the input in m_fields. The name is the
// key used by values and must be unique, or the later field would replace the earlier one there.
// Returns the input so that callers can set its text.
QLineEdit* EndpointEditorDialog::addField(QVBoxLayout* column, const QString& name, const QString& label,
                                          const QString& placeholder, bool obscured, QLabel** labelOut)
{
    // Works because the column was installed on a widget; a layout without one would give a null
    // parent.
    QWidget* parent = column->parentWidget();
    QLabel* l = endpoint_editor::caption(label, parent);
    column->addWidget(l);
    if (labelOut)
        *labelOut = l;
    auto* field = new TextBox(placeholder, parent);
    field->setObjectName(name);
    if (obscured)
        field->setEchoMode(QLineEdit::Password);
    column->addWidget(field);
    m_fields.insert(name, field);
    return field;
}

// Returns null for a name that was never added.
QLineEdit* EndpointEditorDialog::field(const QString& name) const
{
    return m_fields.value(name);
}

// Derives all visibility and changing texts from the current choices, so it can be called after
// any change and as often as needed. It hides blocks without clearing them: switching from webhook
// to ntfy and back brings the typed webhook text back.
void EndpointEditorDialog::updateVisibility()
{
    const bool webhook = m_typeValue == QLatin1String("webhook");
    const bool ntfy = m_typeValue == QLatin1String("ntfy");
    m_urlBlock->setVisible(webhook || ntfy);
    // Mail also gets the ntfy wording here, which doesn't matter because the whole address block
    // is hidden for it.
    m_urlLabel->setText(webhook ? QStringLiteral("Webhook URL")
                                : QStringLiteral("ntfy URL (https://ntfy.sh/your-topic)"));
    m_fields[QStringLiteral("url")]->setPlaceholderText(webhook ? QStringLiteral("https://example.com/hooks/pel")
                                                                : QStringLiteral("https://ntfy.sh/your-topic"));
    m_webhookBlock->setVisible(webhook);
    // Nested blocks look at their own switch alone. When the webhook block around them is hidden,
    // they stay hidden with it.
    m_secretBlock->setVisible(m_hmac->isChecked());
    m_headerBlock->setVisible(m_authValue == QLatin1String("header"));
    m_credentialBlock->setVisible(m_authValue != QLatin1String("none"));
    m_credentialLabel->setText(endpoint_editor::credentialLabel(m_authValue));
    m_fields[QStringLiteral("credential")]->setPlaceholderText(m_authValue == QLatin1String("basic")
                                                                   ? QStringLiteral("username:password")
                                                                   : QStringLiteral("Paste the secret value"));
    m_ntfyBlock->setVisible(ntfy);
    m_smtpBlock->setVisible(m_typeValue == QLatin1String("smtp"));
    m_redactText->setText(m_redact->isChecked()
                              ? QStringLiteral("Notifications show \"Inception (2010).mkv\" instead of "
                                               "\"/home/you/Movies/Inception (2010).mkv\". Recommended for any "
                                               "endpoint that leaves your network.")
                              : QStringLiteral("Full paths will be sent. Only do this for endpoints you fully trust "
                                               "(e.g. self-hosted webhook on the same LAN)."));
}

// Reads the entire form, hidden blocks included, and trims nothing. Sorting out what applies to
// the type is left to validateEndpointEditor.
EndpointEditorValues EndpointEditorDialog::values() const
{
    EndpointEditorValues v;
    // Dereferences the lookup directly, so each name used below must match one passed to addField;
    // a misspelt name would be a null pointer.
    auto text = [this](const char* name) { return m_fields.value(QString::fromLatin1(name))->text(); };
    v.type = m_typeValue;
    v.url = text("url");
    v.hmac = m_hmac->isChecked();
    v.hmacSecret = text("hmacSecret");
    v.authMode = m_authValue;
    v.headerName = text("headerName");
    v.credential = text("credential");
    v.ntfyToken = text("ntfyToken");
    v.ntfyPriority = m_priorityValue;
    v.ntfyTags = text("ntfyTags");
    v.smtpHost = text("smtpHost");
    v.smtpPort = text("smtpPort");
    v.smtpUser = text("smtpUser");
    v.smtpPassword = text("smtpPassword");
    v.smtpRecipient = text("smtpRecipient");
    v.smtpSender = text("smtpSender");
    v.smtpSenderName = text("smtpSenderName");
    v.smtpSecurity = m_securityValue;
    v.redactPaths = m_redact->isChecked();
    for (NotificationEvent event : enumValues<NotificationEvent>()) {
        if (m_events.value(event)->isChecked())
            v.events << event;
    }
    return v;
}

// Either shows why the input can't be saved and leaves the dialog open, or stores the settings and
// closes it.
void EndpointEditorDialog::submit()
{
    // Passing the id tells the check that this is an edit; without one it demands a password for
    // mail and makes up a new id.
    const std::optional<QString> id = m_editing ? std::optional<QString>(m_editing->endpoint.id) : std::nullopt;
    auto outcome = validateEndpointEditor(values(), id, QDateTime::currentMSecsSinceEpoch());
    if (auto* message = std::get_if<QString>(&outcome)) {
        // Takes the previous warning away first, so repeated attempts don't pile up bars above the
        // form.
        if (m_warning) {
            m_warning->hide();
            m_warning->deleteLater();
        }
        m_warning = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Cannot save endpoint"), *message);
        m_warning->setObjectName(QStringLiteral("editorWarning"));
        m_warning->setClosable(true);
        // The bar may be deleted by a later attempt, so the handler holds a guarded pointer.
        // Closing merely hides the bar, and the next failed attempt deletes it.
        QPointer<NoticeBar> bar(m_warning);
        connect(m_warning, &NoticeBar::closeRequested, this, [bar] {
            if (bar)
                bar->hide();
        });
        // Position 1 is between the title and the form, outside the scroll area, so the message is
        // visible wherever the form is scrolled.
        m_outer->insertWidget(1, m_warning);
        return;
    }
    // Set before accept, because closing the dialog resumes the caller waiting in ask, which then
    // reads the outcome.
    m_result = std::get<EndpointSettings>(outcome);
    accept();
}

// Opens the dialog without a nested event loop and suspends until it ends. The rest of the program
// keeps running meanwhile, so callers must check their own state afterwards.
QCoro::Task<std::optional<EndpointSettings>> EndpointEditorDialog::ask(QWidget* parent,
                                                                       std::optional<EndpointSettings> editing)
{
    ScopedDialog<EndpointEditorDialog> dialog(new EndpointEditorDialog(std::move(editing), parent));
    // Created before the dialog opens, so that its end can't be missed.
    auto watch = std::make_unique<DialogEndWatch>(dialog.get());
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // The parent may have been destroyed during the wait, taking the dialog with it; that counts
    // as cancelled.
    if (!dialog.get())
        co_return std::nullopt;
    // Copied out while the dialog still exists, as its scope ends with this coroutine.
    std::optional<EndpointSettings> result = dialog->outcome();
    co_return result;
}

}  // namespace pel::security
