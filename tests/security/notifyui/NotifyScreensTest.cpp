// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/ToggleSwitch.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"
#include "security/ui/AlertEndpointsPage.h"
#include "security/ui/EndpointEditorDialog.h"
#include "security/ui/InAppNoticeOverlay.h"
#include "security/ui/InAppNoticesPanel.h"
#include "tests/security/notify/ManualNoticeTimers.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;
using E = NotificationEvent;

namespace {

// Drives the notification widgets the way a user would: corner notice cards, the panel of notice
// switches, the endpoint editor's validation and the endpoints page. Preferences and credentials
// sit in memory, timers are fired by hand and webhooks go to a local HTTP server, so results can
// be read straight from those objects. The page tests click a button, run the event loop through
// spinUntil until a dialog or row appears, then fill the dialog and save. Steps inside a test
// build on each other: notice ids and row order come from what was posted or saved before.
bool spinUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds costs no event
    // processing. Pumping events here is what lets loading, saving and dialogs make progress while
    // the test waits.
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks again instead of reporting the timeout, so a condition that came true in the last pass
    // still counts. The callback therefore runs at least twice and must bear repeating.
    return done();
}

// Waits up to five seconds for the active modal widget to be a D, and gives null on timeout, so
// callers assert on the result. The action that opens the dialog must already have returned, so
// this suits dialogs opened without a blocking exec().
template <class D>
D* openModal()
{
    D* found = nullptr;
    spinUntil([&] {
        // The cast gives null both when nothing is modal and when the modal widget is of another
        // type; either way the wait goes on.
        found = qobject_cast<D*>(QApplication::activeModalWidget());
        return found != nullptr;
    });
    return found;
}

// Fills in the fields the tests vary and leaves signing and auth mode at their defaults, so a test
// that needs them sets them afterwards.
NotificationEndpoint endpoint(const QString& id, const QString& type, const QString& url, QList<E> events)
{
    NotificationEndpoint e;
    e.id = id;
    e.type = type;
    e.url = url;
    e.enabledEvents = std::move(events);
    return e;
}

}  // namespace

TEST(NoticeOverlay, CardsFollowTheCenter)
{
    MemoryPreferences prefs;
    TimerBoard timers;
    // The center takes its timers from the board, so the test can ask by notice id whether one
    // runs, and end it without real waiting.
    InAppNoticeCenter center(prefs, timers.make());
    QWidget host;
    host.resize(900, 600);
    InAppNoticeOverlay* overlay = InAppNoticeOverlay::install(&host, center);
    // Installing twice on one host gives back the same overlay, so callers need not remember
    // whether it is there.
    EXPECT_EQ(InAppNoticeOverlay::install(&host, center), overlay);
    host.show();
    // The last argument marks the notice as an error. Ids follow posting order, so these four
    // become n1 to n4.
    await(center.post(E::renameError, QStringLiteral("Rename failed"), QStringLiteral("a.mkv"), true));
    await(center.post(E::libraryScanComplete, QStringLiteral("Library scan finished"), QStringLiteral("3 new items"),
                      false));
    await(center.post(E::integrityFlagged, QStringLiteral("Flagged"), std::nullopt, false));
    await(center.post(E::renameBatchComplete, QStringLiteral("Queued"), std::nullopt, false));
    QList<InAppNoticeCard*> cards = overlay->cards();
    // Four were posted but three show, newest first: n3, n2, n1. The fourth waits for a free
    // place.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->notice().id, "n3");
    EXPECT_EQ(cards[2]->notice().id, "n1");
    // Title and body are joined with a full stop and a space; without a body the title stands
    // alone.
    EXPECT_EQ(cards[1]->toolTip(), "Library scan finished. 3 new items");
    EXPECT_EQ(cards[0]->toolTip(), "Flagged");
    EXPECT_EQ(cards[2]->iconName(), "error");  // renameError has no icon of its own
    EXPECT_EQ(cards[1]->iconName(), "scan");
    EXPECT_EQ(cards[0]->iconName(), "info");
    EXPECT_EQ(cards[0]->dismissButton()->toolTip(), "Dismiss");
    // The host is 900 by 600, so these loose bounds prove the corner without fixing the size of a
    // card.
    EXPECT_GT(overlay->geometry().left(), 400);  // bottom-right corner
    EXPECT_GT(overlay->geometry().top(), 200);

    // Hover holds the timer; leaving restarts it, except for an error notice.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so the timer can be checked on the next line without
    // running the event loop.
    QApplication::sendEvent(cards[1], &enter);
    EXPECT_FALSE(timers.isRunning("n2"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cards[1], &leave);
    EXPECT_TRUE(timers.isRunning("n2"));
    // This card is n1, the error notice. Leaving it starts no timer, so below it goes away through
    // its dismiss button.
    QApplication::sendEvent(cards[2], &enter);
    QApplication::sendEvent(cards[2], &leave);
    EXPECT_FALSE(timers.isRunning("n1"));

    QTest::mouseClick(cards[2]->dismissButton(), Qt::LeftButton);
    // Dismissing n1 let the waiting n4 in at the front. The list is fetched again because the old
    // one still holds the pointer of the dismissed card.
    cards = overlay->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->notice().id, "n4");
    // Each fired timer takes its own card away; once the last is gone the overlay hides itself.
    timers.fire("n4");
    timers.fire("n3");
    timers.fire("n2");
    EXPECT_TRUE(overlay->cards().isEmpty());
    EXPECT_FALSE(overlay->isVisible());
}

TEST(NoticesPanel, DefaultsMasterSwitchAndEventBoxes)
{
    MemoryPreferences prefs;
    InAppNoticesPanel panel(prefs);
    panel.show();
    // Loading finishes through the event loop, so the boxes are read only after the panel reports
    // it is loaded.
    ASSERT_TRUE(spinUntil([&] { return panel.isLoaded(); }));
    EXPECT_TRUE(panel.masterSwitch()->isChecked());
    for (E e : enumValues<E>()) {
        // Two events start switched off; every other value of the enumeration starts on.
        const bool expected = e != E::storageTierThreshold && e != E::bingeDetected;
        EXPECT_EQ(panel.eventBox(e)->isChecked(), expected) << enumName(e).toStdString();
        EXPECT_EQ(panel.eventBox(e)->text(), notificationEventLabel(e));
    }
    // Switching the master off greys the event boxes but leaves their ticks alone, so switching it
    // back on restores the earlier choices: renameError still ticked, bingeDetected still not.
    QTest::mouseClick(panel.masterSwitch(), Qt::LeftButton);
    EXPECT_EQ(BoolPreference("in_app_notices_enabled").stored(prefs), false);
    EXPECT_FALSE(panel.eventBox(E::renameError)->isEnabled());
    EXPECT_TRUE(panel.eventBox(E::renameError)->isChecked());
    QTest::mouseClick(panel.masterSwitch(), Qt::LeftButton);
    EXPECT_TRUE(panel.eventBox(E::renameError)->isEnabled());
    EXPECT_FALSE(panel.eventBox(E::bingeDetected)->isChecked());

    panel.eventBox(E::renameBatchComplete)->click();
    // The preference key is the fixed prefix followed by the event's name. The stored value is
    // read right after the click, with no wait in between.
    EXPECT_EQ(BoolPreference("in_app_notice_renameBatchComplete").stored(prefs), false);
    // A separate center over the same preferences turns the post down, which proves that the panel
    // writes the very key the center reads.
    InAppNoticeCenter center(prefs);
    EXPECT_FALSE(await(center.post(E::renameBatchComplete, QStringLiteral("x"), std::nullopt, false)));
}

TEST(EndpointTexts, LabelsAndSummaries)
{
    NotificationEndpoint e =
        endpoint("1", "webhook", "https://h.test/x", {E::renameError, E::renameBatchComplete, E::integrityFlagged});
    e.hmacEnabled = true;
    e.authMode = QStringLiteral("bearer");
    // The summary joins the type in capitals, the event count, the signing mark and the auth mode.
    // Parts that don't apply are left out, as the SMTP summary below shows.
    EXPECT_EQ(endpointSummary(e), "WEBHOOK · 3 events · HMAC signed · bearer auth");
    EXPECT_EQ(endpointLabel(e), "https://h.test/x");
    const NotificationEndpoint m = endpoint("2", "smtp", "mail.test:587", {E::renameError});
    // One event takes the singular form.
    EXPECT_EQ(endpointSummary(m), "SMTP · 1 event");
    // An SMTP address gets its type in front, because host and port alone wouldn't tell what it
    // is; a webhook shows its bare URL.
    EXPECT_EQ(endpointLabel(m), "SMTP mail.test:587");
    e.authMode = QStringLiteral("digest");
    e.hmacEnabled = false;
    // A mode such as digest is shown as stored, without the word "auth" that bearer gets.
    EXPECT_EQ(endpointSummary(e), "WEBHOOK · 3 events · digest");
}

TEST(EndpointEditor, ValidationTable)
{
    // A form that passes as it stands. Each row starts from a new copy and changes just what it
    // tests, so rows can't affect each other. The spaces around the URL show that it is trimmed.
    auto base = [] {
        EndpointEditorValues v;
        v.url = QStringLiteral(" https://h.test/hook ");
        v.events = {E::renameError};
        return v;
    };
    struct Case {
        std::function<void(EndpointEditorValues&)> change;
        // When true, an existing id is passed to the validator, which then accepts a blank SMTP
        // password.
        bool editing;
        const char* message;  // empty: passes
    } cases[] = {
        {[](auto& v) {
             v.authMode = "header";
             v.headerName = "X Api";
         },
         false, "Header name must be letters, digits, and hyphens only (e.g. X-Api-Key)."},
        {[](auto& v) {
             // Outer spaces are trimmed before the characters are checked, so this name passes
             // while the inner space in the row above fails.
             v.authMode = "header";
             v.headerName = " X-Api-Key ";
         },
         false, ""},
        {[](auto& v) {
             // A credential without a colon is refused, but one left untouched, as in the next
             // row, passes.
             v.authMode = "basic";
             v.credential = "nocolon";
         },
         false, "Basic auth expects username:password in the credential field."},
        {[](auto& v) { v.authMode = "basic"; }, false, ""},
        {[](auto& v) { v.type = "smtp"; }, false, "SMTP host is required."},
        {[](auto& v) {
             // Out of range and not a number give the same message, as this row and the next show.
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpPort = "0";
         },
         false, "SMTP port must be between 1 and 65535."},
        {[](auto& v) {
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpPort = "x";
         },
         false, "SMTP port must be between 1 and 65535."},
        {[](auto& v) {
             // The SMTP rows fill in one more field at a time. The first gap is the one reported,
             // in the order host, port, username, recipient, password. The port left alone counts
             // as valid.
             v.type = "smtp";
             v.smtpHost = "h";
         },
         false, "SMTP username is required."},
        {[](auto& v) {
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpUser = "u";
         },
         false, "SMTP recipient is required."},
        {[](auto& v) {
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpUser = "u";
             v.smtpRecipient = "r";
         },
         false, "SMTP password is required."},
        {[](auto& v) {
             // An edit may leave the password blank. The username is an email address, so no
             // sender is needed either.
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpUser = "u@example.test";
             v.smtpRecipient = "r";
         },
         true, ""},
        {[](auto& v) {
             // Without an email address as username there is nothing to send from, so a sender
             // becomes required.
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpUser = "apikey";
             v.smtpRecipient = "r";
         },
         true,
         "Sender address is required when the username is not an email address: relays reject mail from a login "
         "name such as \"apikey\", or mark it as spam."},
        {[](auto& v) {
             // A sender that is filled in must itself be an address; a plain name won't do.
             v.type = "smtp";
             v.smtpHost = "h";
             v.smtpUser = "apikey";
             v.smtpRecipient = "r";
             v.smtpSender = "alerts";
         },
         true, "Sender address must be an email address (name@example.com)."},
        {[](auto& v) { v.url = "  "; }, false, "URL is required."},
        {[](auto& v) { v.url = "ftp://h.test/x"; }, false, "URL must start with http:// or https://."},
        {[](auto& v) { v.url = "HTTPS://h.test/x"; }, false, "URL must start with http:// or https://."},
        {[](auto& v) {
             // An ntfy endpoint follows the same URL rule as a webhook. The prefix is compared by
             // case, which is why the HTTPS row above fails.
             v.type = "ntfy";
             v.url = "ntfy.sh/topic";
         },
         false, "URL must start with http:// or https://."},
        {[](auto& v) { v.events.clear(); }, false, "Pick at least one event to subscribe to."},
    };
    for (const Case& c : cases) {
        EndpointEditorValues v = base();
        c.change(v);
        const auto outcome =
            validateEndpointEditor(v, c.editing ? std::optional<QString>("7") : std::nullopt, 1700000000000LL);
        // The validator returns either a message or the finished settings, so a null pointer here
        // means the form passed.
        const QString* message = std::get_if<QString>(&outcome);
        // Qt treats a null string and an empty one as equal, so a passing form matches a row whose
        // message is "".
        EXPECT_EQ(message ? *message : QString(), QString::fromUtf8(c.message)) << c.message;
    }

    // What a valid form gives: only the chosen type's fields.
    EndpointEditorValues v = base();
    v.hmac = false;
    // The secret is expected back although signing is off, so switching signing off doesn't lose
    // it.
    v.hmacSecret = QStringLiteral("kept");
    v.authMode = QStringLiteral("header");
    v.headerName = QStringLiteral(" X-Key ");
    v.credential = QStringLiteral("val");
    v.smtpHost = QStringLiteral("ignored");
    // Given in this order, the events come out with renameBatchComplete first, so the saved list
    // doesn't follow the order of entry.
    v.events = {E::storageUnreachable, E::renameBatchComplete};
    // std::get throws if the validator returned a message, which fails the test here. With no
    // existing id, the time passed in becomes the new one.
    const auto s = std::get<EndpointSettings>(validateEndpointEditor(v, std::nullopt, 1700000000000LL));
    EXPECT_EQ(s.endpoint.id, "1700000000000");
    EXPECT_EQ(s.endpoint.url, "https://h.test/hook");
    EXPECT_EQ(s.endpoint.authHeaderName, "X-Key");
    EXPECT_EQ(s.endpoint.enabledEvents, (QList<E>{E::renameBatchComplete, E::storageUnreachable}));
    EXPECT_EQ(s.webhookSecret, "kept");
    EXPECT_EQ(s.webhookAuth, "val");
    EXPECT_FALSE(s.smtpHost.has_value());
    EndpointEditorValues m = base();
    m.type = QStringLiteral("smtp");
    m.smtpHost = QStringLiteral(" mail.test ");
    m.smtpUser = QStringLiteral("u@example.test");
    m.smtpRecipient = QStringLiteral("r");
    m.smtpPassword = QStringLiteral("p");
    // Signing doesn't apply to SMTP, so this flag is expected to be dropped along with any webhook
    // secret.
    m.hmac = true;
    const auto ms = std::get<EndpointSettings>(validateEndpointEditor(m, std::nullopt, 5));
    // The address is built from the trimmed host and the default port, not from the URL field that
    // base() filled in.
    EXPECT_EQ(ms.endpoint.url, "mail.test:587");
    EXPECT_EQ(ms.smtpPort, 587);
    EXPECT_EQ(ms.smtpSecurity, "starttls");
    EXPECT_FALSE(ms.smtpSenderName.has_value()) << "no name given: the default one is used when sending";
    EXPECT_FALSE(ms.endpoint.hmacEnabled);
    EXPECT_EQ(ms.endpoint.authMode, "none");
    EXPECT_FALSE(ms.webhookSecret.has_value());
    EXPECT_FALSE(ms.smtpSender.has_value());
    m.smtpUser = QStringLiteral("apikey");
    m.smtpSender = QStringLiteral(" alerts@example.test ");
    // Outer spaces go and inner runs shrink to one, so this becomes "Home server".
    m.smtpSenderName = QStringLiteral("  Home   server ");
    m.smtpSecurity = QStringLiteral("tls");
    const auto named = std::get<EndpointSettings>(validateEndpointEditor(m, std::nullopt, 5));
    EXPECT_EQ(named.smtpSender, "alerts@example.test");
    EXPECT_EQ(named.smtpSenderName, "Home server");
    EXPECT_EQ(named.smtpSecurity, "tls") << "the choice holds on port 587 too";
}

// Gives each test its own preferences, credential store, service and local server. The page isn't
// built until open() is called, so a test can seed the stores first.
class EndpointsPageTest : public ::testing::Test {
protected:
    // Any request to the local server gets this small JSON body, so a webhook test succeeds
    // without further set-up.
    void SetUp() override
    {
        test::FakeHttpServer::Answer a;
        a.body = "{}";
        hook.setFallback(a);
    }
    AlertEndpointsPage* open()
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto* l = new QVBoxLayout(window.get());
        // The window owns the page, and the page member is just a way to reach it. The page is
        // handed pointers to the fixture's own objects.
        page = new AlertEndpointsPage({&prefs, &store, &service}, window.get());
        l->addWidget(page);
        window->show();
        spinUntil([this] { return page->isLoaded(); });
        return page;
    }
    // Runs an action that opens the editor, fills it with `fill` and presses the save button.
    EndpointEditorDialog* withEditor(const std::function<void()>& start)
    {
        // This just triggers the action and hands back the open dialog, or null if none appears.
        // Filling it in and saving are left to the caller.
        start();
        return openModal<EndpointEditorDialog>();
    }
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    NotificationService service{prefs, store, nullptr};
    // A loopback address, so the test request stays on this machine.
    test::FakeHttpServer hook{test::FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), nullptr}};
    // Declared after the stores and the service, so it is destroyed before them, and the page with
    // it; moving it up would leave the page pointing at dead objects.
    std::unique_ptr<QWidget> window;
    AlertEndpointsPage* page = nullptr;
};

// One long scenario in which row order matters. Adding gives webhook, mail; editing the webhook
// gives mail, webhook; editing the mail relay gives webhook, mail again. The calls to first() and
// last() below rely on this.
TEST_F(EndpointsPageTest, AddEditTestAndRemove)
{
    open();
    ASSERT_TRUE(page->findChild<QWidget*>("endpointsEmpty"));
    EXPECT_TRUE(page->rows().isEmpty());

    // Add a webhook; the first try has no event ticked and stays open.
    auto* add = page->findChild<QPushButton*>("addFirstEndpoint");
    ASSERT_TRUE(add);
    EndpointEditorDialog* d = withEditor([add] { add->click(); });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Add notification endpoint");
    d->field("url")->setText(hook.url("/hook").toString());
    d->authChoice()->choose(1);  // bearer
    d->field("credential")->setText(QStringLiteral("tok"));
    d->saveButton()->click();
    // The refused save leaves the dialog open with a warning, so the same pointer is used for the
    // second try.
    ASSERT_TRUE(d->warning());
    EXPECT_TRUE(d->isVisible());
    d->eventBox(E::renameError)->setChecked(true);
    d->saveButton()->click();
    ASSERT_TRUE(spinUntil([this] { return page->rows().size() == 1; }));
    // A copy, so its id stays at hand after later edits rebuild the list.
    const NotificationEndpoint first = page->endpoints().first();
    // The credential is kept in the secure store under a key that ends in the endpoint's id.
    EXPECT_EQ(store.entries().value("webhook_auth_" + first.id), "tok");
    EXPECT_EQ(page->rows().first()->findChild<QLabel*>("endpointSummary")->text(), "WEBHOOK · 1 event · bearer auth");

    // Add an SMTP endpoint: the port field starts at 587.
    // An endpoint's id is the millisecond it was saved in: the next save is on a later one.
    while (QDateTime::currentMSecsSinceEpoch() <= first.id.toLongLong())
        std::this_thread::yield();
    d = withEditor([this] { page->findChild<QPushButton*>("addEndpoint")->click(); });
    ASSERT_TRUE(d);
    d->typeChoice()->choose(2);
    EXPECT_EQ(d->field("smtpPort")->text(), "587");
    // The security choice follows the port until the user makes one.
    EXPECT_EQ(d->securityChoice()->selectedValue(), QStringLiteral("starttls"));
    // Port 465 selects tls, and 2525 goes back to starttls.
    d->field("smtpPort")->setText(QStringLiteral("465"));
    EXPECT_EQ(d->securityChoice()->selectedValue(), QStringLiteral("tls"));
    d->field("smtpPort")->setText(QStringLiteral("2525"));
    EXPECT_EQ(d->securityChoice()->selectedValue(), QStringLiteral("starttls"));
    // Index 1 is tls. From here the port no longer moves the choice, so 587 doesn't bring starttls
    // back.
    d->securityChoice()->choose(1);
    d->field("smtpPort")->setText(QStringLiteral("587"));
    EXPECT_EQ(d->securityChoice()->selectedValue(), QStringLiteral("tls")) << "a choice made stays";
    EXPECT_TRUE(d->field("smtpHost")->isVisible());
    EXPECT_FALSE(d->field("url")->isVisible());
    d->field("smtpHost")->setText(QStringLiteral("mail.example.test"));
    d->field("smtpUser")->setText(QStringLiteral("me@example.test"));
    d->field("smtpPassword")->setText(QStringLiteral("pw"));
    d->field("smtpRecipient")->setText(QStringLiteral("you@example.test"));
    EXPECT_TRUE(d->field("smtpSender")->isVisible());
    d->field("smtpSender")->setText(QStringLiteral("alerts@example.test"));
    d->eventBox(E::integrityFlagged)->setChecked(true);
    d->saveButton()->click();
    ASSERT_TRUE(spinUntil([this] { return page->rows().size() == 2; }));
    const NotificationEndpoint mail = page->endpoints().last();
    EXPECT_EQ(mail.url, "mail.example.test:587");
    // Sender and security choice are kept in the secure store too; the endpoint's own address
    // holds just host and port.
    EXPECT_EQ(store.entries().value("smtp_sender_" + mail.id), "alerts@example.test");
    EXPECT_EQ(store.entries().value("smtp_security_" + mail.id), "tls");
    EXPECT_EQ(page->rows().last()->findChild<QLabel*>("endpointLabel")->toolTip(), "mail.example.test:587");

    // Editing the webhook moves it to the end and keeps its id.
    d = withEditor([this] { page->rows().first()->findChild<QToolButton*>("editEndpoint")->click(); });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Edit endpoint");
    EXPECT_FALSE(d->typeChoice()->isEnabled());
    // The webhook credential is loaded back into the form, unlike the SMTP password further down,
    // which stays blank.
    EXPECT_EQ(d->field("credential")->text(), "tok");
    d->eventBox(E::duplicateDetected)->setChecked(true);
    d->saveButton()->click();
    // The webhook was first until now, so seeing it last proves the save is done. Waiting for a
    // row count would not, since an edit leaves that at two.
    ASSERT_TRUE(spinUntil([&] { return page->endpoints().last().id == first.id; }));
    // The event ticked when it was added plus the one ticked now.
    EXPECT_EQ(page->endpoints().last().enabledEvents.size(), 2);

    // Editing the mail relay with a blank password keeps the stored one.
    d = withEditor([this] { page->rows().first()->findChild<QToolButton*>("editEndpoint")->click(); });
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->field("smtpPassword")->text().isEmpty());
    EXPECT_EQ(d->securityChoice()->selectedValue(), QStringLiteral("tls")) << "the stored choice";
    d->field("smtpHost")->setText(QStringLiteral("relay.example.test"));
    d->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return page->endpoints().last().id == mail.id; }));
    EXPECT_EQ(store.entries().value("smtp_host_" + mail.id), "relay.example.test");
    EXPECT_EQ(store.entries().value("smtp_password_" + mail.id), "pw");

    // Test: the webhook is reached; a success notice shows.
    QSignalSpy tested(page, &AlertEndpointsPage::tested);
    page->rows().first()->findChild<QPushButton*>("testEndpoint")->click();
    // wait() runs the event loop until the signal comes. The spy was set up before the click so
    // that it was already listening.
    ASSERT_TRUE(tested.wait(5000));
    EXPECT_TRUE(tested.first().first().toBool());
    EXPECT_EQ(hook.requests().size(), 1);
    // The stored credential travels as a bearer token, which ties the request to what was typed in
    // the editor.
    EXPECT_EQ(hook.requests().first().header("Authorization"), "Bearer tok");
    auto* bar = window->findChild<NoticeBar*>("testNotice");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title(), "Test sent");

    // Remove asks first; Cancel keeps it, Remove wipes its credentials.
    page->rows().last()->findChild<QToolButton*>("removeEndpoint")->click();
    ContentDialog* confirm = openModal<ContentDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->title(), "Remove endpoint?");
    confirm->closeButton()->click();
    // The cancelled dialog must be gone before the next click, or openModal could return it
    // instead of the new one.
    spinUntil([] { return QApplication::activeModalWidget() == nullptr; });
    EXPECT_EQ(page->rows().size(), 2);
    page->rows().last()->findChild<QToolButton*>("removeEndpoint")->click();
    confirm = openModal<ContentDialog>();
    ASSERT_TRUE(confirm);
    confirm->primaryButton()->click();
    ASSERT_TRUE(spinUntil([this] { return page->rows().size() == 1; }));
    // Keys end in the endpoint's id. Both ids are millisecond times of equal length, so this match
    // can't hit the webhook's key by accident.
    for (const QString& key : store.entries().keys())
        EXPECT_FALSE(key.endsWith(mail.id)) << key.toStdString();
    EXPECT_EQ(page->endpoints().first().id, first.id);
}

// A mail relay stored before the sender rule cannot send; its row says what
// to edit, with the editor's reason. One that keeps the rule shows nothing.
TEST_F(EndpointsPageTest, AStoredMailSenderThatBreaksTheRuleShowsAsNeedingAnEdit)
{
    // Saved before open(), because the page reads the stores while it loads. The three entries
    // share one address and differ only in the username and sender stored under their ids.
    await(saveNotificationEndpoints(prefs, {endpoint("1", "smtp", "mail.example.test:587", {E::renameError}),
                                            endpoint("2", "smtp", "mail.example.test:587", {E::renameError}),
                                            endpoint("3", "smtp", "mail.example.test:587", {E::renameError})}));
    await(store.write(QStringLiteral("smtp_user_1"), QStringLiteral("apikey")));
    await(store.write(QStringLiteral("smtp_user_2"), QStringLiteral("apikey")));
    await(store.write(QStringLiteral("smtp_sender_2"), QStringLiteral("alerts@example.test")));
    // The username would do as a sender, but the one stored next is no address, so this entry
    // still breaks the rule.
    await(store.write(QStringLiteral("smtp_user_3"), QStringLiteral("alerts@example.test")));
    await(store.write(QStringLiteral("smtp_sender_3"), QStringLiteral("Alerts")));
    open();
    ASSERT_EQ(page->rows().size(), 3);
    // A row that is in order has no such label, so null is the expected answer for the second
    // entry.
    const auto needsEdit = [&](int row) { return page->rows()[row]->findChild<QLabel*>("endpointNeedsEdit"); };
    ASSERT_TRUE(needsEdit(0));
    // The expected text comes from the shared rule function, so the test follows any change in its
    // wording.
    EXPECT_EQ(needsEdit(0)->text(),
              "Needs an edit before it can send: " + *smtpSenderProblem(QStringLiteral("apikey"), QString()));
    EXPECT_FALSE(needsEdit(1));
    ASSERT_TRUE(needsEdit(2));
    EXPECT_TRUE(needsEdit(2)->text().endsWith(
        *smtpSenderProblem(QStringLiteral("alerts@example.test"), QStringLiteral("Alerts"))));
}

TEST_F(EndpointsPageTest, FailedTestShowsTheErrorNotice)
{
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the server right after leaves a port where
    // a connection should be refused.
    closed.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    const quint16 port = closed.serverPort();
    closed.close();
    await(saveNotificationEndpoints(
        prefs, {endpoint("1", "webhook", QStringLiteral("http://127.0.0.2:%1/x").arg(port), {E::renameError})}));
    open();
    ASSERT_EQ(page->rows().size(), 1);
    QSignalSpy tested(page, &AlertEndpointsPage::tested);
    page->rows().first()->findChild<QPushButton*>("testEndpoint")->click();
    // The signal also comes for a test that failed, so it serves as the end mark here too.
    ASSERT_TRUE(tested.wait(5000));
    auto* bar = window->findChild<NoticeBar*>("testNotice");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title(), "Test failed");
    EXPECT_EQ(bar->severity(), NoticeSeverity::Error);
}
