// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/ui/AlertEndpointsPage.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "security/lock/SecureValues.h"
#include "security/notify/NotificationService.h"
#include "security/ui/EndpointEditorDialog.h"
#include "security/ui/InAppNoticesPanel.h"
#include "security/ui/NotifyIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel::security {

// Shows the stored notification endpoints as rows and lets the user add, edit, test and remove
// them. Storage is the source of truth: add, edit and remove write there first and then call
// reload, which reads everything back, replaces the cached list and has redraw rebuild the rows.
// The actions are coroutines that can outlive the page, so they hold a guarded pointer and test it
// after a wait before touching members. A mail endpoint whose stored sender fails the current rule
// gets a warning in its row.
QString endpointLabel(const NotificationEndpoint& endpoint)
{
    return endpoint.type == QLatin1String("smtp") ? QStringLiteral("SMTP ") + endpoint.url : endpoint.url;
}

// Builds the line from the stored fields, leaving out what is switched off. A webhook with one
// event, no signing and no authentication gives "WEBHOOK · 1 event"; with zero or several events
// the plural is used.
QString endpointSummary(const NotificationEndpoint& e)
{
    const qsizetype n = e.enabledEvents.size();
    QString s = e.type.toUpper() + QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" event") +
                (n == 1 ? QString() : QStringLiteral("s"));
    if (e.hmacEnabled)
        s += QStringLiteral(" · HMAC signed");
    if (e.authMode != QLatin1String("none")) {
        // An authentication mode outside the three known names is shown as stored, so it still
        // appears in the summary.
        QString mode = e.authMode;
        if (mode == QLatin1String("bearer"))
            mode = QStringLiteral("bearer auth");
        else if (mode == QLatin1String("basic"))
            mode = QStringLiteral("basic auth");
        else if (mode == QLatin1String("header"))
            mode = QStringLiteral("header auth");
        s += QStringLiteral(" · ") + mode;
    }
    return s;
}

namespace alert_page {

// A label that shows one line with an ellipsis and its full text as tooltip.
class ElidedLine : public QLabel {
public:
    // Leaves the label empty at first; the first resize event sets the visible text, once a width
    // is known.
    ElidedLine(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setToolTip(text);
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // Ignored makes the layout disregard the text's own width, so a long address is cut to the
        // space available instead of widening the row. The minimum of 40 keeps a stub visible.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString fullText() const { return m_full; }

protected:
    // Cuts from m_full and not from the text on display, so a label that was narrowed shows more
    // again when it grows.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

}  // namespace alert_page

// Builds the fixed frame once; later changes replace just the contents of m_list. The returned
// task of reload is not awaited, so the constructor finishes while loading may still be going on.
AlertEndpointsPage::AlertEndpointsPage(Deps deps, QWidget* parent) : QWidget(parent), m_deps(deps)
{
    setObjectName(QStringLiteral("alertEndpointsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(new SettingsPageHeader(
        QStringLiteral("Reports & Notifications"),
        QStringLiteral("Webhook, SMTP, and ntfy endpoints for rename, integrity, scan, watchfolder, storage, and binge "
                       "events."),
        QStringLiteral("info"), page));
    column->addSpacing(4);
    auto* panelCard = new SettingsSection(QString(), page);
    m_panel = new InAppNoticesPanel(*m_deps.preferences, panelCard);
    panelCard->addWidget(m_panel);
    column->addWidget(panelCard);

    auto* heading = new QLabel(QStringLiteral("External endpoints"), page);
    styleLabel(heading, 14, TextTone::Primary, QFont::DemiBold);
    column->addWidget(heading);
    m_ring = new ProgressRing(page);
    column->addWidget(m_ring, 0, Qt::AlignLeft);
    m_list = new QWidget(page);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    column->addWidget(m_list);
    auto* tip = new QLabel(QStringLiteral("Tip: ntfy is the lowest-friction option for push notifications on a phone — "
                                          "install ntfy on your device, subscribe to a topic, and add the same URL "
                                          "here."),
                           page);
    tip->setObjectName(QStringLiteral("ntfyTip"));
    tip->setWordWrap(true);
    styleLabel(tip, 10, TextTone::Muted);
    column->addWidget(tip);
    column->addStretch(1);
    // Comes before reload so that the ring shows while the endpoints are read, as m_loading starts
    // out true.
    redraw();
    reload();
}

// Picks the rows by object name, because the same layout also holds the add button or the empty
// state. rowFor must therefore keep naming its cards "endpointRow".
QList<QWidget*> AlertEndpointsPage::rows() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        QWidget* w = m_listLayout->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("endpointRow"))
            out << w;
    }
    return out;
}

// Collects the list and the warnings in locals and swaps them in together at the end, so the page
// keeps its previous rows during a refresh. The ring belongs to the first load alone, since
// m_loading never returns to true.
QCoro::Task<> AlertEndpointsPage::reload()
{
    // The page may be closed during a wait, which makes self null; members must not be read after
    // a wait until it has been tested.
    QPointer<AlertEndpointsPage> self(this);
    const QList<NotificationEndpoint> list = co_await loadNotificationEndpoints(*m_deps.preferences);
    if (!self)
        co_return;
    // A mail relay stored before the sender rule is refused at send time; the
    // row says so, with the editor's reason.
    QHash<QString, QString> needsEdit;
    SecureStore& store = *m_deps.store;
    for (const NotificationEndpoint& e : list) {
        if (e.type != QLatin1String("smtp"))
            continue;
        std::optional<QString> user, sender;
        try {
            user = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpUser, e.id));
            if (!self)
                co_return;
            sender = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpSender, e.id));
        } catch (const std::exception& failure) {
            logTagged(QStringLiteral("AlertEndpointsPage"), QStringLiteral("could not read the sender of ") + e.id +
                                                                QStringLiteral(": ") + errorText(failure));
            // One unreadable entry costs that endpoint its warning, not the page its list.
            continue;
        }
        if (!self)
            co_return;
        // Without a stored username there is nothing to check the sender against, so the row gets
        // no warning.
        if (!user)
            continue;
        // A missing sender is passed as empty text, the same form the editor gives for a blank
        // field, so both places judge it alike.
        if (const std::optional<QString> problem = smtpSenderProblem(*user, sender.value_or(QString())))
            needsEdit.insert(e.id, *problem);
    }
    if (!self)
        co_return;
    // Both members are set before redraw, because rowFor looks up each endpoint's warning while it
    // builds the row.
    m_endpoints = list;
    m_needsEdit = needsEdit;
    m_loading = false;
    redraw();
    emit reloaded();
}

// Throws away all rows and builds them anew from m_endpoints and m_needsEdit, so callers need to
// update just those members. It also decides whether the ring or the list is visible.
void AlertEndpointsPage::redraw()
{
    m_ring->setVisible(m_loading);
    m_list->setVisible(!m_loading);
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The rebuild may be running under a click from a button in this very row, so the
            // widget is deleted later by the event loop. Hiding it first keeps the old row from
            // showing beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // Taking an item from a layout hands it to the caller, and the item is separate from its
        // widget.
        delete item;
    }
    if (m_loading)
        return;
    QPointer<AlertEndpointsPage> self(this);
    auto add = [self] {
        if (self)
            self->addEndpoint();
    };
    // Returns early, so the page has either this button or the one below the rows, never both.
    if (m_endpoints.isEmpty()) {
        auto* button = new KitButton(QStringLiteral("Add your first endpoint"), KitButton::Kind::Accent);
        button->setObjectName(QStringLiteral("addFirstEndpoint"));
        connect(button, &QPushButton::clicked, this, add);
        auto* empty = new EmptyStateView(
            QStringLiteral("info"), QStringLiteral("No endpoints yet"),
            QStringLiteral(
                "Add a webhook (your own server), an SMTP relay (your own email server — never a third-party "
                "sender), or an ntfy topic to receive notifications for the events you care about."),
            button, m_list);
        empty->setObjectName(QStringLiteral("endpointsEmpty"));
        m_listLayout->addWidget(empty);
        return;
    }
    // as_const stops the loop from detaching the shared list, which would copy it.
    for (const NotificationEndpoint& e : std::as_const(m_endpoints))
        m_listLayout->addWidget(rowFor(e));
    auto* button = new KitButton(QStringLiteral("Add endpoint"), KitButton::Kind::Standard, m_list);
    button->setObjectName(QStringLiteral("addEndpoint"));
    connect(button, &QPushButton::clicked, this, add);
    m_listLayout->addWidget(button, 0, Qt::AlignLeft);
}

// Builds one card whose buttons each hold their own copy of the endpoint. They act on the values
// of this redraw, so a row must be rebuilt after its endpoint changes.
QWidget* AlertEndpointsPage::rowFor(const NotificationEndpoint& endpoint)
{
    auto* card = new SettingsSection(QString(), m_list);
    card->setObjectName(QStringLiteral("endpointRow"));
    card->body()->setContentsMargins(12, 10, 12, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("endpointIcon"));
    icon->setProperty("iconName", endpointIconName(endpoint.type));
    icon->setFixedSize(22, 22);
    // Captures the type by value because the lambda runs again on theme changes, long after the
    // endpoint reference is gone. The pixmap has the accent colour painted in, so it has to be
    // made anew for each theme.
    auto paintIcon = [icon, type = endpoint.type] {
        icon->setPixmap(notifyIconPixmap(endpointIconName(type), toQColor(KitTheme::current().kitAccent()), 22,
                                         icon->devicePixelRatioF()));
    };
    paintIcon();
    // The icon is the context object, so discarded rows stop listening to the theme.
    connect(&KitTheme::current(), &KitTheme::changed, icon, paintIcon);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new alert_page::ElidedLine(endpointLabel(endpoint), card);
    label->setObjectName(QStringLiteral("endpointLabel"));
    // Replaces the tooltip set by the constructor with the bare address: the row reads "SMTP
    // mail.example.com:587", the tooltip "mail.example.com:587".
    label->setToolTip(endpoint.url);
    styleLabel(label, 12, TextTone::Primary, QFont::DemiBold);
    texts->addWidget(label);
    auto* summary = new QLabel(endpointSummary(endpoint), card);
    summary->setObjectName(QStringLiteral("endpointSummary"));
    styleLabel(summary, 10, TextTone::Muted);
    texts->addWidget(summary);
    // An id absent from the map means no known problem, and the row then has no warning line.
    if (const auto problem = m_needsEdit.constFind(endpoint.id); problem != m_needsEdit.constEnd()) {
        auto* warning = new QLabel(QStringLiteral("Needs an edit before it can send: ") + *problem, card);
        warning->setObjectName(QStringLiteral("endpointNeedsEdit"));
        warning->setWordWrap(true);
        styleLabel(warning, 10, TextTone::Warning);
        texts->addWidget(warning);
    }
    // The stretch gives the texts all spare width, which the elided label relies on because it
    // asks for none itself.
    row->addLayout(texts, 1);
    QPointer<AlertEndpointsPage> self(this);
    auto* test = new KitButton(QStringLiteral("Test"), KitButton::Kind::Standard, card);
    test->setObjectName(QStringLiteral("testEndpoint"));
    test->setToolTip(QStringLiteral("Send a test notification"));
    connect(test, &QPushButton::clicked, this, [self, endpoint] {
        if (self)
            self->testEndpoint(endpoint);
    });
    row->addWidget(test);
    auto* edit = new IconButton(QStringLiteral("settings"), QStringLiteral("Edit endpoint"), card);
    edit->setObjectName(QStringLiteral("editEndpoint"));
    connect(edit, &QToolButton::clicked, this, [self, endpoint] {
        if (self)
            self->editEndpoint(endpoint);
    });
    row->addWidget(edit);
    auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove endpoint"), card);
    remove->setObjectName(QStringLiteral("removeEndpoint"));
    connect(remove, &QToolButton::clicked, this, [self, endpoint] {
        if (self)
            self->removeEndpoint(endpoint);
    });
    row->addWidget(remove);
    card->body()->addLayout(row);
    return card;
}

void AlertEndpointsPage::showNotice(bool success, const QString& title, const QString& text)
{
    NoticeBar* bar = ScreenNotices(this).notice(success ? NoticeSeverity::Success : NoticeSeverity::Error, title, text);
    bar->setObjectName(QStringLiteral("testNotice"));
}

// Takes the endpoint by value, so the copy stays in the coroutine frame even if a reload deletes
// the row that started the test.
QCoro::Task<> AlertEndpointsPage::testEndpoint(NotificationEndpoint endpoint)
{
    QPointer<AlertEndpointsPage> self(this);
    const bool sent = co_await m_deps.notifications->sendTestNotification(endpoint);
    // If the page is closed or hidden by the time the result arrives, no notice is shown and
    // tested is not emitted.
    if (!self || !isVisible())
        co_return;
    if (sent)
        showNotice(true, QStringLiteral("Test sent"),
                   QStringLiteral("A test message was dispatched to ") + endpointLabel(endpoint) + u'.');
    else
        showNotice(false, QStringLiteral("Test failed"),
                   QStringLiteral("Delivery failed — check the URL, credentials, and offline-mode setting."));
    emit tested(sent);
}

// Asks first, since the stored credentials go along with the entry. The rows change through
// reload, not by taking this one out directly.
QCoro::Task<> AlertEndpointsPage::removeEndpoint(NotificationEndpoint endpoint)
{
    QPointer<AlertEndpointsPage> self(this);
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Remove endpoint?"), this));
    dialog->setContentText(QStringLiteral("Remove ") + endpointLabel(endpoint) +
                           QStringLiteral("? This also wipes the stored credentials for this endpoint."));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setPrimaryButtonText(QStringLiteral("Remove"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    co_await removeNotificationEndpoint(*m_deps.preferences, *m_deps.store, endpoint.id);
    // The removal itself doesn't depend on the page; if it was closed meanwhile, just the refresh
    // is skipped.
    if (self)
        co_await self->reload();
}

// Passing no settings opens the editor empty. Cancelling returns no result and leaves storage
// untouched.
QCoro::Task<> AlertEndpointsPage::addEndpoint()
{
    QPointer<AlertEndpointsPage> self(this);
    const std::optional<EndpointSettings> result = co_await EndpointEditorDialog::ask(this, std::nullopt);
    if (!self || !result)
        co_return;
    // Taken while the page is known to exist, so that both writes can go ahead if the page is
    // destroyed between them.
    PreferencesAccess& prefs = *m_deps.preferences;
    SecureStore& store = *m_deps.store;
    // The endpoint goes into the preferences and its secrets into the secure store, one after the
    // other; if the first write throws, no secrets are written.
    co_await addNotificationEndpoint(prefs, result->endpoint);
    co_await saveEndpointSecrets(store, *result);
    if (self)
        co_await self->reload();
}

// Reads the stored secrets before the dialog opens, because the endpoint from the list doesn't
// carry them.
QCoro::Task<> AlertEndpointsPage::editEndpoint(NotificationEndpoint endpoint)
{
    QPointer<AlertEndpointsPage> self(this);
    PreferencesAccess& prefs = *m_deps.preferences;
    SecureStore& store = *m_deps.store;
    const EndpointSettings stored = co_await readEndpointSettings(store, endpoint);
    if (!self)
        co_return;
    const std::optional<EndpointSettings> result = co_await EndpointEditorDialog::ask(this, stored);
    if (!self || !result)
        co_return;
    // Starts from the list as it stands after the dialog has closed, so a reload that happened
    // meanwhile is taken into account.
    QList<NotificationEndpoint> list = m_endpoints;
    const QString id = result->endpoint.id;
    // Replaces by removing and appending, so the edited endpoint moves to the end: editing A in A,
    // B, C saves B, C, A. An id no longer in the list is simply appended.
    list.removeIf([&id](const NotificationEndpoint& e) { return e.id == id; });
    list << result->endpoint;
    co_await saveNotificationEndpoints(prefs, list);
    co_await saveEndpointSecrets(store, *result);
    if (self)
        co_await self->reload();
}

}  // namespace pel::security
