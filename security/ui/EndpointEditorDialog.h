// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/notify/NotificationEndpoints.h"
#include "security/notify/NotificationEnums.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>

#include <optional>
#include <variant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pel {
class ChoiceBox;
class KitButton;
class NoticeBar;
class ToggleSwitch;
}  // namespace pel

namespace pel::security {

// What the editor's controls hold, as typed.
struct EndpointEditorValues {
    QString type = QStringLiteral("webhook");
    QString url;
    bool hmac = false;
    QString hmacSecret;
    QString authMode = QStringLiteral("none");
    QString headerName;
    QString credential;
    QString ntfyToken;
    int ntfyPriority = 3;
    QString ntfyTags;
    QString smtpHost;
    QString smtpPort = QStringLiteral("587");
    QString smtpUser;
    QString smtpPassword;
    QString smtpRecipient;
    QString smtpSender;
    QString smtpSenderName;
    QString smtpSecurity = kSmtpStartTls;  // kSmtpStartTls or kSmtpImplicitTls
    bool redactPaths = true;
    QList<NotificationEvent> events;
};

// The values the editor opens with: a new endpoint's, or an edited one's
// from its stored credentials (the SMTP password stays empty).
EndpointEditorValues editorValuesFor(const std::optional<EndpointSettings>& editing);

// The first failing check's message, or the endpoint with its credentials.
// `editedId`: the id kept when editing; a new endpoint takes `nowMs`.
std::variant<EndpointSettings, QString> validateEndpointEditor(const EndpointEditorValues& values,
                                                               const std::optional<QString>& editedId, qint64 nowMs);

class EndpointEditorDialog : public QDialog {
    Q_OBJECT
public:
    // `editing`: the endpoint with its stored credentials; none to add one.
    explicit EndpointEditorDialog(std::optional<EndpointSettings> editing, QWidget* parent = nullptr);

    EndpointEditorValues values() const;
    const std::optional<EndpointSettings>& outcome() const { return m_result; }
    // The warning shown by the last refused save, or null.
    NoticeBar* warning() const { return m_warning; }
    // Presses "Add"/"Save": validates, and closes with a result when it passes.
    void submit();

    // Controls, for tests and the screen renderer.
    ChoiceBox* typeChoice() const { return m_type; }
    QLineEdit* field(const QString& name) const;
    ToggleSwitch* hmacSwitch() const { return m_hmac; }
    ToggleSwitch* redactSwitch() const { return m_redact; }
    ChoiceBox* authChoice() const { return m_auth; }
    ChoiceBox* priorityChoice() const { return m_priority; }
    ChoiceBox* securityChoice() const { return m_security; }
    QCheckBox* eventBox(NotificationEvent event) const { return m_events.value(event); }
    KitButton* saveButton() const { return m_save; }
    KitButton* cancelButton() const { return m_cancel; }

    // Shows it modally; the result, or none on "Cancel" or when closed.
    static QCoro::Task<std::optional<EndpointSettings>> ask(QWidget* parent, std::optional<EndpointSettings> editing);

private:
    QLineEdit* addField(QVBoxLayout* column, const QString& name, const QString& label, const QString& placeholder,
                        bool obscured, QLabel** labelOut = nullptr);
    // The form's sections, top to bottom.
    void addTypeChoice(QVBoxLayout* column, QWidget* form, const EndpointEditorValues& v);
    QWidget* buildWebhookBlock(QWidget* form, const EndpointEditorValues& v);
    QWidget* buildNtfyBlock(QWidget* form, const EndpointEditorValues& v);
    QWidget* buildSmtpBlock(QWidget* form, const EndpointEditorValues& v);
    void addPrivacyAndEvents(QVBoxLayout* column, QWidget* form, const EndpointEditorValues& v);
    void addButtons();
    void updateVisibility();
    std::optional<EndpointSettings> m_editing;
    std::optional<EndpointSettings> m_result;
    QString m_typeValue;
    QString m_authValue;
    int m_priorityValue = 3;
    QString m_securityValue;
    bool m_securityChosen = false;  // by the user or stored; else it follows the port
    QVBoxLayout* m_outer;
    NoticeBar* m_warning = nullptr;
    ChoiceBox* m_type;
    QHash<QString, QLineEdit*> m_fields;
    QWidget* m_urlBlock;
    QLabel* m_urlLabel;
    QWidget* m_webhookBlock;
    QWidget* m_ntfyBlock;
    QWidget* m_smtpBlock;
    ToggleSwitch* m_hmac;
    QWidget* m_secretBlock;
    ChoiceBox* m_auth;
    QWidget* m_headerBlock;
    QWidget* m_credentialBlock;
    QLabel* m_credentialLabel;
    ChoiceBox* m_priority;
    ChoiceBox* m_security;
    ToggleSwitch* m_redact;
    QLabel* m_redactText;
    QHash<NotificationEvent, QCheckBox*> m_events;
    KitButton* m_save;
    KitButton* m_cancel;
};

}  // namespace pel::security
