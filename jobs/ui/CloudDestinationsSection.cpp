// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ui/CloudDestinationsSection.h"

#include "core/secure/SecureStore.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

using backup::CloudBackupDestination;

namespace {

// A masked field with a button that shows the text only while it is held down.
QWidget* secretField(QLineEdit* edit, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    edit->setEchoMode(QLineEdit::Password);
    auto* reveal = new KitButton(QStringLiteral("Show"), KitButton::Kind::Standard, box);
    reveal->setToolTip(QStringLiteral("Hold to show"));
    reveal->setFocusPolicy(Qt::NoFocus);
    QObject::connect(reveal, &QPushButton::pressed, edit, [edit] { edit->setEchoMode(QLineEdit::Normal); });
    QObject::connect(reveal, &QPushButton::released, edit, [edit] { edit->setEchoMode(QLineEdit::Password); });
    line->addWidget(edit, 1);
    line->addWidget(reveal);
    return box;
}

QString detailLine(const CloudBackupDestination& d)
{
    if (d.type == CloudProviderType::webDav)
        return d.webDavUrl.value_or(QString());
    return d.s3Endpoint.value_or(QString()) + QStringLiteral(" / ") + d.s3Bucket.value_or(QString());
}

}  // namespace

CloudDestinationDialog::CloudDestinationDialog(QWidget* parent)
    : ContentDialog(QStringLiteral("Add cloud backup destination"), parent)
{
    auto* content = new QWidget(this);
    auto* form = new QFormLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto edit = [&](const char* name, const QString& placeholder, const QString& initial = {}) {
        auto* e = new TextBox(placeholder, content);
        e->setObjectName(QString::fromLatin1(name));
        e->setText(initial);
        connect(e, &QLineEdit::textChanged, this, [this] { refresh(); });
        return e;
    };
    form->addRow(QStringLiteral("Label"), edit("label", QStringLiteral("My Cloud Backup")));
    QList<ChoiceItem> types = {{QVariant(0), QStringLiteral("S3-Compatible"), {}, true},
                               {QVariant(1), QStringLiteral("WebDAV"), {}, true}};
    auto* type = m_typeBox = new ChoiceBox(
        types, QVariant(0),
        [this](QVariant v) { setType(v.toInt() == 1 ? CloudProviderType::webDav : CloudProviderType::s3Compatible); },
        PelComboWidth::standard, {}, content);
    type->setObjectName(QStringLiteral("type"));
    form->addRow(QStringLiteral("Provider type"), type);
    const auto row = [&](QList<QWidget*>& group, const QString& label, QWidget* field) {
        form->addRow(label, field);
        group.append(form->labelForField(field));
        group.append(field);
    };
    row(m_s3Rows, QStringLiteral("Endpoint URL"), edit("endpoint", QStringLiteral("https://s3.amazonaws.com")));
    row(m_s3Rows, QStringLiteral("Bucket"), edit("bucket", QStringLiteral("my-bucket")));
    row(m_s3Rows, QStringLiteral("Region"), edit("region", {}, QStringLiteral("us-east-1")));
    row(m_s3Rows, QStringLiteral("Access key"), edit("accessKey", {}));
    row(m_s3Rows, QStringLiteral("Secret key"), secretField(edit("secretKey", QStringLiteral("Secret key")), content));
    row(m_webDavRows, QStringLiteral("WebDAV URL"),
        edit("webDavUrl", QStringLiteral("https://cloud.example.com/remote.php/dav/files/me/")));
    row(m_webDavRows, QStringLiteral("Username"), edit("username", {}));
    row(m_webDavRows, QStringLiteral("Password"), secretField(edit("password", {}), content));
    form->addRow(QStringLiteral("Remote prefix"), edit("remotePrefix", {}, QStringLiteral("pel-backups/")));
    setContent(content);
    setPrimaryButtonText(QStringLiteral("Add"));
    setCloseButtonText(QStringLiteral("Cancel"));
    refresh();
}

QLineEdit* CloudDestinationDialog::field(const QString& name) const
{
    return content() ? content()->findChild<QLineEdit*>(name) : nullptr;
}

void CloudDestinationDialog::setType(CloudProviderType type)
{
    m_type = type;
    if (m_typeBox)
        m_typeBox->setSelectedValue(QVariant(type == CloudProviderType::webDav ? 1 : 0));
    refresh();
    if (isVisible())
        adjustSize();
}

backup::CloudDestinationForm CloudDestinationDialog::form() const
{
    const auto text = [this](const char* name) {
        const QLineEdit* e = field(QString::fromLatin1(name));
        return e ? e->text() : QString();
    };
    backup::CloudDestinationForm f;
    f.type = m_type;
    f.label = text("label");
    f.s3Endpoint = text("endpoint");
    f.s3Bucket = text("bucket");
    f.s3Region = text("region");
    f.accessKey = text("accessKey");
    f.secretKey = text("secretKey");
    f.webDavUrl = text("webDavUrl");
    f.webDavUsername = text("username");
    f.webDavPassword = text("password");
    f.remotePrefix = text("remotePrefix");
    return f;
}

void CloudDestinationDialog::refresh()
{
    const bool webDav = m_type == CloudProviderType::webDav;
    for (QWidget* w : m_s3Rows)
        if (w)
            w->setVisible(!webDav);
    for (QWidget* w : m_webDavRows)
        if (w)
            w->setVisible(webDav);
    setPrimaryEnabled(backup::cloudFormComplete(form()));
}

CloudDestinationsSection::CloudDestinationsSection(PreferencesAccess& preferences, CloudDestinationsLinks links,
                                                   QWidget* parent)
    : SettingsSection(QStringLiteral("Cloud backup destinations"), parent),
      m_preferences(preferences),
      m_links(std::move(links))
{
    setObjectName(QStringLiteral("cloudDestinations"));
    auto* warning = new QLabel(
        QStringLiteral("Uploading backups to a cloud destination is not available yet. Automatic backups are saved "
                       "only to the backup folder above. You can add an S3-compatible or WebDAV destination now and "
                       "test its connection."),
        this);
    warning->setWordWrap(true);
    styleLabel(warning, 10, TextTone::Warning);
    addWidget(warning);
    m_empty = new QLabel(QStringLiteral("No cloud destinations configured."), this);
    styleLabel(m_empty, 11, TextTone::Secondary);
    addWidget(m_empty);
    auto* rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    addWidget(rows);
    auto* add = new KitButton(QStringLiteral("Add cloud destination"), KitButton::Kind::Standard, this);
    add->setObjectName(QStringLiteral("addCloudDestination"));
    connect(add, &QPushButton::clicked, this, [this] { addDestination(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addStretch(1);
    body()->addLayout(buttons);
    m_list = backup::readCloudDestinations(m_preferences);
    redrawList();
}

NoticeBar* CloudDestinationsSection::notice(int severity, const QString& title)
{
    const NoticeSeverity s = severity == 0   ? NoticeSeverity::Success
                             : severity == 1 ? NoticeSeverity::Warning
                                             : NoticeSeverity::Error;
    return ScreenNotices(this).notice(s, title);
}

void CloudDestinationsSection::testNotice(int severity, const QString& title)
{
    // A connection test's answer is closed with "Dismiss".
    if (NoticeBar* bar = notice(severity, title); bar && bar->closeButton()) {
        bar->closeButton()->setToolTip(QStringLiteral("Dismiss"));
        bar->closeButton()->setAccessibleName(QStringLiteral("Dismiss"));
    }
}

void CloudDestinationsSection::redrawList()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_empty->setVisible(m_list.isEmpty());
    for (const CloudBackupDestination& d : m_list) {
        auto* row = new QWidget(m_rows->parentWidget());
        row->setObjectName(QStringLiteral("cloudRow_") + d.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* icon = new IconButton(
            d.type == CloudProviderType::webDav ? QStringLiteral("folder") : QStringLiteral("home"),
            d.type == CloudProviderType::webDav ? QStringLiteral("WebDAV") : QStringLiteral("S3-compatible"), row);
        icon->setEnabled(false);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* label = new QLabel(d.label, row);
        label->setTextFormat(Qt::PlainText);
        styleLabel(label, 11, TextTone::Primary, QFont::DemiBold);
        auto* detail = new QLabel(detailLine(d), row);
        detail->setTextFormat(Qt::PlainText);
        styleLabel(detail, 10, TextTone::Secondary);
        texts->addWidget(label);
        texts->addWidget(detail);
        auto* test = new IconButton(QStringLiteral("refresh"), QStringLiteral("Test connection"), row);
        test->setObjectName(QStringLiteral("testCloud"));
        test->setEnabled(!m_testing);
        connect(test, &QToolButton::clicked, this, [this, d] { testDestination(d); });
        auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove destination"), row);
        remove->setObjectName(QStringLiteral("removeCloud"));
        remove->setColorOverride(destructiveColor(palette().color(QPalette::Window).lightness() < 128));
        connect(remove, &QToolButton::clicked, this, [this, d] { removeDestination(d); });
        line->addWidget(icon);
        line->addLayout(texts, 1);
        line->addWidget(test);
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
}

QCoro::Task<> CloudDestinationsSection::addDestination()
{
    QPointer<CloudDestinationsSection> self(this);
    std::optional<backup::CloudDestinationForm> form;
    {
        ScopedDialog<CloudDestinationDialog> dialog(new CloudDestinationDialog(this));
        if (answerAdd) {
            form = co_await answerAdd(dialog.get());
        } else if (co_await askAwaited(dialog.get()) == ContentDialog::Result::Primary && dialog.get()) {
            form = dialog->form();
        }
    }
    if (!self || !form || !m_links.secure)
        co_return;
    const QDateTime now = m_links.clock ? m_links.clock() : QDateTime::currentDateTimeUtc();
    std::optional<CloudBackupDestination> made;
    std::optional<QString> failure;
    try {
        made = co_await backup::saveNewCloudDestination(*m_links.secure, *form, now.toMSecsSinceEpoch());
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        notice(2, *failure);
        co_return;
    }
    if (!made)
        co_return;
    m_list.append(*made);
    redrawList();
    co_await backup::saveCloudDestinations(m_preferences, m_list);
}

QCoro::Task<> CloudDestinationsSection::testDestination(CloudBackupDestination destination)
{
    QPointer<CloudDestinationsSection> self(this);
    if (!onlineModeOn(m_preferences)) {
        notice(1, QStringLiteral("Online mode is off. Turn it on in Settings → General to test this destination."));
        co_return;
    }
    if (m_testing || !m_links.secure)
        co_return;
    const std::optional<backup::CloudTestClient> client =
        co_await backup::buildCloudDestinationClient(*m_links.secure, destination);
    if (!self)
        co_return;
    if (!client) {
        testNotice(2, QStringLiteral("Missing credentials"));
        co_return;
    }
    m_testing = true;
    redrawList();
    backup::CloudTestOutcome outcome;
    if (m_links.test)
        outcome = co_await m_links.test(*client);
    else
        outcome = co_await backup::testCloudClient(*client);
    if (!self)
        co_return;
    m_testing = false;
    redrawList();
    if (!outcome.problem) {
        testNotice(0, QStringLiteral("Connection successful!"));
        co_return;
    }
    testNotice(2, *outcome.problem);
    if (!outcome.untrustedCertificate)
        co_return;
    // The user compares the fingerprint with the server's own before it is
    // trusted; the pin is kept with this destination only.
    const QString fingerprint = *outcome.untrustedCertificate;
    const bool trusted = co_await askTrust(destination.label, backup::groupedFingerprint(fingerprint));
    if (!self || !trusted)
        co_return;
    const auto it = std::find_if(m_list.begin(), m_list.end(),
                                 [&](const CloudBackupDestination& d) { return d.id == destination.id; });
    if (it == m_list.end())
        co_return;
    it->pinnedCertSha256 = fingerprint;
    const CloudBackupDestination pinned = *it;
    co_await backup::saveCloudDestinations(m_preferences, m_list);
    if (!self)
        co_return;
    co_await testDestination(pinned);
}

QCoro::Task<bool> CloudDestinationsSection::askTrust(QString label, QString fingerprint)
{
    if (answerTrust) {
        const bool yes = co_await answerTrust(label, fingerprint);
        co_return yes;
    }
    QPointer<CloudDestinationsSection> self(this);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Trust this certificate?"), this));
    dialog->setContentText(
        QStringLiteral("\"") + label +
        QStringLiteral("\" presents a certificate this computer does not trust. Its SHA-256 fingerprint is:\n\n") +
        fingerprint +
        QStringLiteral("\n\nTrust it only if it matches the fingerprint your server shows. It is trusted for this "
                       "destination only."));
    dialog->setPrimaryButtonText(QStringLiteral("Trust certificate"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const bool yes = co_await askAwaited(dialog.get()) == ContentDialog::Result::Primary;
    co_return self&& yes;
}

QCoro::Task<> CloudDestinationsSection::removeDestination(CloudBackupDestination destination)
{
    QPointer<CloudDestinationsSection> self(this);
    bool confirmed = false;
    if (answerRemove) {
        confirmed = co_await answerRemove(destination.label);
    } else {
        ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Remove destination?"), this));
        dialog->setContentText(QStringLiteral("Remove \"") + destination.label +
                               QStringLiteral("\"? Credentials will be deleted."));
        dialog->setPrimaryButtonText(QStringLiteral("Remove"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        confirmed = co_await askAwaited(dialog.get()) == ContentDialog::Result::Primary;
    }
    if (!self || !confirmed || !m_links.secure)
        co_return;
    const SecureResult removed = co_await m_links.secure->remove(destination.credentialsKey);
    if (!self)
        co_return;
    // A secret that was already gone does not keep the record.
    if (!removed.ok() && removed.status != SecureResult::Status::NotFound) {
        notice(2, QStringLiteral("The destination's credentials could not be deleted: ") + removed.error);
        co_return;
    }
    m_list.removeIf([&](const CloudBackupDestination& d) { return d.id == destination.id; });
    redrawList();
    co_await backup::saveCloudDestinations(m_preferences, m_list);
}

}  // namespace pel
