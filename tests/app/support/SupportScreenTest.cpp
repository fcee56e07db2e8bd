// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/SupportScreen.h"
#include "core/ui/SettingsPieces.h"

#include "core/net/HttpClient.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "support/cases/SupportService.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace pel;
using pel::test::FakeHttpServer;

namespace {

// Drives the support screen against a fake HTTPS server with the real support service and HTTP
// client between them. The fixture connects the parts: answers are queued on the server before the
// step that asks for them, the screen sends its requests through the service, and its signals tell
// the test when an answer has been handled. One online flag serves both service and screen, so
// switching online mode on in the screen also opens the service. The last test uses no service and
// checks only the notices about diagnostics.
FakeHttpServer::Answer reply(int status, const QByteArray& body)
{
    FakeHttpServer::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// The support desk on loopback, with the support client the program uses.
class SupportDesk : public ::testing::Test {
protected:
    FakeHttpServer server{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    test::InMemorySecureStore secure;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    // Declared after the server, secure store and preferences it works with. Members are destroyed
    // in reverse order, so the service goes first while those still exist.
    std::unique_ptr<SupportService> service;
    bool online = true;
    QList<QUrl> opened;

    void SetUp() override
    {
        SupportServiceDeps deps;
        deps.secureStore = &secure;
        deps.preferences = prefs;
        deps.onlineMode = [this] { return online; };
        deps.makeClient = [this] {
            net::HttpClientOptions o;
            o.baseUrl = server.url(QStringLiteral("/"));
            // The server's certificate comes from the test authority, which the system does not
            // know; without this entry the TLS handshake would be refused.
            o.extraCaCertificates = {test::sharedTestTls().authority};
            // Lets a status below 500 come back as an answer with its body. The 404 in the ticket
            // test relies on this to be reported as an unknown case and not as a failed
            // connection.
            o.errorStatusFrom = 500;
            return std::make_unique<net::HttpClient>(o);
        };
        deps.appVersion = [] { return QStringLiteral("1.4.0"); };
        service = std::make_unique<SupportService>(deps);
    }

    // The callbacks capture the fixture, so a screen must not outlive the test body. Links are
    // collected in opened and no browser is started.
    SupportScreen::Deps screenDeps()
    {
        SupportScreen::Deps deps;
        deps.service = service.get();
        deps.readOnline = [this]() -> QCoro::Task<bool> { co_return online; };
        deps.enableOnline = [this]() -> QCoro::Task<> {
            online = true;
            co_return;
        };
        deps.openUrl = [this](const QUrl& url) { opened.append(url); };
        return deps;
    }
    // Queues one answer for a status check, so call it before the step that triggers the check.
    // The argument must be a JSON array: "[]" becomes {"ok":true,"cases":[]}.
    void serveStatus(const QByteArray& casesJson)
    {
        server.enqueue("GET", QStringLiteral("/webhook/pel-support-status"),
                       reply(200, R"({"ok":true,"cases":)" + casesJson + "}"));
    }
};

TEST_F(SupportDesk, OpensATicketAndReadsTheReplyInItsThread)
{
    serveStatus("[]");
    SupportScreen screen(screenDeps());
    QSignalSpy reloaded(&screen, &SupportScreen::casesReloaded);
    ASSERT_TRUE(reloaded.wait(5000));
    EXPECT_EQ(screen.tab(), 0);
    EXPECT_FALSE(screen.helpKind());
    EXPECT_FALSE(screen.titleInput()->isVisibleTo(&screen));  // no card chosen, no form

    screen.chooseHelp(QStringLiteral("private"));
    // Spaces alone count as an empty title.
    screen.titleInput()->setText(QStringLiteral("   "));
    screen.submitTicket();
    EXPECT_EQ(screen.validationMessage(), QStringLiteral("Please enter a title."));
    EXPECT_TRUE(server.requests().size() == 1);  // only the status check

    // Submitting causes two requests, the intake itself and a new status check for the thread, so
    // both answers are queued beforehand.
    server.enqueue("POST", QStringLiteral("/webhook/pel-support-intake"), reply(200, R"({"ok":true,"case_id":"C-9"})"));
    serveStatus(R"([{"case_id":"C-9","title":"Crash on scan","status":"answered","responses":[)"
                R"({"body":"It crashed","author":"user","created_at":"2026-04-01T10:00:00Z"},)"
                R"({"body":"Send the diagnostics file","author":"support","created_at":"2026-04-01T11:00:00Z"}]}])");
    screen.titleInput()->setText(QStringLiteral("Crash on scan"));
    screen.detailsInput()->setPlainText(QStringLiteral("It crashed"));
    QSignalSpy submitted(&screen, &SupportScreen::submitted);
    screen.submitTicket();
    // Checked before the event loop runs, so the request is still under way.
    EXPECT_TRUE(screen.submitting());
    ASSERT_TRUE(submitted.wait(5000));
    EXPECT_FALSE(screen.validationMessage());
    EXPECT_TRUE(screen.titleInput()->text().isEmpty());
    EXPECT_EQ(screen.tab(), 1);
    // The id comes from the intake answer. The messages of the thread come with the status answer,
    // hence the second wait for a reload.
    EXPECT_EQ(screen.selectedCaseId(), QStringLiteral("C-9"));
    ASSERT_TRUE(reloaded.wait(5000));
    const QStringList thread = screen.shownTexts();
    EXPECT_TRUE(thread.contains(QStringLiteral("Send the diagnostics file"))) << thread.join(u'|').toStdString();
    EXPECT_TRUE(thread.contains(QStringLiteral("Support")));
    EXPECT_TRUE(thread.contains(QStringLiteral("answered")));  // a status without a label shows as stored

    server.enqueue("POST", QStringLiteral("/webhook/pel-support-intake"),
                   reply(404, R"({"ok":false,"error":"unknown_case"})"));
    screen.replyInput()->setText(QStringLiteral("Here it is"));
    QSignalSpy replied(&screen, &SupportScreen::replied);
    screen.sendReply();
    // The signal is sent for a refused reply too, so success or failure has to be read from
    // replyResult.
    ASSERT_TRUE(replied.wait(5000));
    ASSERT_TRUE(screen.replyResult());
    EXPECT_EQ(screen.replyResult()->kind, SupportErrorKind::notFound);
    EXPECT_EQ(screen.replyInput()->text(), QStringLiteral("Here it is"));  // kept for a retry

    // The one ticket counts twice in the summary: it is open, and it waits on the user because
    // support has answered it.
    screen.backToTickets();
    const QStringList list = screen.shownTexts();
    EXPECT_TRUE(
        list.contains(QStringLiteral("1 open ticket — 1 waiting on your reply. Tickets with no reply from you "
                                     "close automatically after 7 days.")))
        << list.join(u'|').toStdString();
    // The confirmation is still on the help tab after the screen moved to the tickets and back.
    screen.setTab(0);
    EXPECT_TRUE(screen.shownTexts().contains(QStringLiteral("Ticket submitted — track it under My tickets.")));
}

TEST_F(SupportDesk, EachHelpCardShowsItsIconInTheAccentOnlyWhenChosen)
{
    serveStatus("[]");
    SupportScreen screen(screenDeps());
    QSignalSpy reloaded(&screen, &SupportScreen::casesReloaded);
    ASSERT_TRUE(reloaded.wait(5000));
    // Tells whether the icon of a help card contains the accent colour. The label is found by its
    // object name plus the kind; a missing label or empty pixmap fails the test and returns false,
    // so the pixels are not read.
    const auto accented = [&screen](const char* kind) {
        auto* mark = screen.findChild<QLabel*>(QStringLiteral("supportHelpIcon_") + QString::fromLatin1(kind));
        EXPECT_TRUE(mark && !mark->pixmap().isNull()) << kind;
        if (!mark || mark->pixmap().isNull())
            return false;
        const QImage image = mark->pixmap().toImage();
        // The alpha byte is masked off so that only red, green and blue are compared.
        const QRgb accent = toneColor(TextTone::Accent).rgb() & 0xFFFFFF;
        // One matching pixel is enough. Only fully opaque pixels count, because the smoothed edges
        // of an icon may carry slightly different colour values.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == accent)
                    return true;
        return false;
    };
    // With no card chosen, neither icon may have the accent. After the choice the other card is
    // checked as well, so colouring both would fail.
    EXPECT_FALSE(accented("private"));
    EXPECT_FALSE(accented("public"));
    screen.chooseHelp(QStringLiteral("public"));
    EXPECT_TRUE(accented("public"));
    EXPECT_FALSE(accented("private"));
}

TEST_F(SupportDesk, OfflineKeepsTheFormClosedUntilOnlineModeIsOn)
{
    // Set before the screen is built, which then learns the mode through readOnline; the drain
    // below lets that finish.
    online = false;
    SupportScreen screen(screenDeps());
    test::drainPendingWork();
    // Opens the form, so that the disabled button is due to the offline mode and not to a form
    // that is closed.
    screen.chooseHelp(QStringLiteral("private"));
    EXPECT_EQ(screen.online(), false);
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    auto* enable = screen.findChild<KitButton*>(QStringLiteral("supportEnableOnline"));
    ASSERT_TRUE(enable);
    // Runs enableOnline, which sets the fixture's flag. The form chosen earlier stays open and its
    // button becomes usable without choosing the card again.
    enable->click();
    test::drainPendingWork();
    EXPECT_EQ(screen.online(), true);
    EXPECT_TRUE(screen.submitButton()->isEnabled());
}

TEST_F(SupportDesk, OpensOnlyAllowlistedHostsExactly)
{
    serveStatus("[]");
    SupportScreen screen(screenDeps());
    // A status check still in its handshake when the program exits races the
    // TLS library's own teardown.
    QSignalSpy reloaded(&screen, &SupportScreen::casesReloaded);
    ASSERT_TRUE(reloaded.wait(5000));
    // A host must match as a whole. github.com passes, but neither a subdomain of it nor a longer
    // name that begins with it does, and text without a host is refused.
    const std::pair<const char*, bool> links[] = {
        {"https://github.com/pelorin/pelorin/issues", true},
        {"https://evil.github.com/x", false},
        {"https://github.com.evil.example/x", false},
        {"https://www.pelorin.app/help", true},
        {"not a link at all", false},
    };
    for (const auto& [link, allowed] : links)
        EXPECT_EQ(screen.openAllowlistedLink(QString::fromUtf8(link)), allowed) << link;
    // Matches the two allowed rows: a refused link must not reach openUrl, whatever the return
    // value says.
    EXPECT_EQ(opened.size(), 2);
}

// How saving the diagnostics file went, in the screen's own words: where to
// attach the saved file, a warning when it failed, nothing when cancelled.
TEST_F(SupportDesk, SaysWhereTheSavedDiagnosticsFileGoesOrThatItFailed)
{
    struct Case {
        std::optional<QString> path;
        bool fails;
        QStringList notices;
    };
    // Saved, cancelled and failed. Cancelling gives no path and no exception, which is what sets
    // it apart from a failure.
    const Case cases[] = {
        {QStringLiteral("/tmp/pel-diagnostics.zip"),
         false,
         {QStringLiteral("Diagnostics saved|Saved to /tmp/pel-diagnostics.zip — attach it to your ticket or email.")}},
        {std::nullopt, false, {}},
        {std::nullopt,
         true,
         {QStringLiteral("Could not save diagnostics|The file could not be written. Try a different folder.")}},
    };
    for (const Case& c : cases) {
        SupportScreen::Deps deps = screenDeps();
        // Saving diagnostics must work without a support service; this also keeps status checks
        // out of the test.
        deps.service = nullptr;
        // The case is captured by value, since the callback is moved into the screen along with
        // the deps.
        deps.collectDiagnostics = [c](QWidget*) -> QCoro::Task<std::optional<QString>> {
            // Thrown inside the coroutine, the exception reaches the screen when it awaits the
            // task, and the screen has to turn it into a notice.
            if (c.fails)
                throw std::runtime_error("read-only folder");
            co_return c.path;
        };
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* screen = new SupportScreen(std::move(deps));
        layout->addWidget(screen);
        // Installed before the file is collected, because the notices are read from this overlay.
        // A new host for each case keeps one case's notices out of the next.
        NoticeOverlay* overlay = NoticeOverlay::install(&host);
        host.show();
        test::drainPendingWork();
        screen->collectDiagnostics();
        test::drainPendingWork();
        QStringList notices;
        for (NoticeBar* bar : overlay->bars()) {
            auto* text = qobject_cast<QLabel*>(bar->content());
            // Title and text are joined with a bar, so one string per notice checks both and the
            // list comparison also catches extra notices.
            notices << bar->title() + u'|' + (text ? text->text() : QString());
        }
        EXPECT_EQ(notices, c.notices) << c.path.value_or(QStringLiteral("none")).toStdString();
    }
}

}  // namespace
