// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "security/notify/NotificationEndpoints.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using pel::test::await;

namespace {

// Returns the raw text saved under the endpoints key, so a test can check the serialized form and
// not just the parsed list. A key that was never written reads as an empty string.
QString stored(MemoryPreferences& prefs)
{
    return kNotificationEndpointsKey.stored(prefs).value_or(QString());
}

// Base endpoint for the tests, where only the id varies. Tests that need another type overwrite
// the type afterwards and keep the URL and events, while fields not set here stay at their
// defaults.
NotificationEndpoint webhook(const QString& id)
{
    NotificationEndpoint e;
    e.id = id;
    e.type = QStringLiteral("webhook");
    e.url = QStringLiteral("https://hooks.example.test/a");
    e.enabledEvents = {NotificationEvent::renameError, NotificationEvent::libraryScanComplete};
    return e;
}

}  // namespace

TEST(NotificationEndpointJson, DefaultsUnknownEventsAndKeyOrder)
{
    // Leaves out hmacEnabled, authMode, authHeaderName and redactPaths, so the checks on them
    // below pin the defaults. The event list mixes an unknown name with a duplicate.
    const Json bare = Json::parse(R"({"id":"1","type":"ntfy","url":"https://n.test/t",
        "enabledEvents":["fooBar","renameError","renameError","storageUnreachable"]})");
    const NotificationEndpoint e = NotificationEndpoint::fromJson(bare);
    EXPECT_FALSE(e.hmacEnabled);
    EXPECT_EQ(e.authMode, "none");
    EXPECT_TRUE(e.redactPaths);
    EXPECT_FALSE(e.authHeaderName.has_value());
    // Four names become three events: "fooBar" is read as renameBatchComplete instead of being
    // dropped or failing the parse, and the second renameError is merged into the first.
    EXPECT_EQ(e.enabledEvents,
              (QList<NotificationEvent>{NotificationEvent::renameBatchComplete, NotificationEvent::renameError,
                                        NotificationEvent::storageUnreachable}));
    // Comparing the whole text pins the key order too. An unset authHeaderName is left out
    // entirely, not written as null.
    EXPECT_EQ(dumpJson(e.toJson(), -1),
              R"({"id":"1","type":"ntfy","url":"https://n.test/t","enabledEvents":["renameBatchComplete",)"
              R"("renameError","storageUnreachable"],"hmacEnabled":false,"authMode":"none","redactPaths":true})");

    NotificationEndpoint h = webhook(QStringLiteral("7"));
    h.authMode = QStringLiteral("header");
    h.authHeaderName = QStringLiteral("X-Api-Key");
    h.hmacEnabled = true;
    EXPECT_EQ(NotificationEndpoint::fromJson(h.toJson()), h);
    // The exact text above has no authHeaderName, so its place in the key order needs its own
    // check with the header set.
    EXPECT_EQ(h.toJson().dump().find("authHeaderName") < h.toJson().dump().find("redactPaths"), true);
}

// One bad entry discards the whole list. In the last case the first endpoint is valid, but the
// number in the second one's authHeaderName brings the count to 0, not 1.
TEST(NotificationEndpointJson, ListIsAllOrNothing)
{
    // A null url, a string in place of the event array and a string in place of a boolean all
    // fail. Null is accepted for authMode and redactPaths, which may also be absent.
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"", 0},
        {"not json", 0},
        {R"({"id":"1"})", 0},
        {R"([{"id":"1","type":"webhook","url":null,"enabledEvents":[]}])", 0},
        {R"([{"id":"1","type":"webhook","url":"u","enabledEvents":"renameError"}])", 0},
        {R"([{"id":"1","type":"webhook","url":"u","enabledEvents":[],"hmacEnabled":"yes"}])", 0},
        {R"([{"id":"1","type":"webhook","url":"u","enabledEvents":[],"authMode":null,"redactPaths":null}])", 1},
        {R"([{"id":"1","type":"webhook","url":"u","enabledEvents":[]},)"
         R"({"id":"2","type":"smtp","url":"h:587","enabledEvents":[],"authHeaderName":5}])",
         0},
    };
    for (const Case& c : cases) {
        // Created anew for each case, so a message logged by an earlier failure can't count
        // towards a later case.
        LogCapture log;
        const auto list = parseNotificationEndpoints(QString::fromUtf8(c.text));
        EXPECT_EQ(list.size(), c.count) << c.text;
        const bool blank = QString::fromUtf8(c.text).isEmpty();
        // Empty text means nothing has been saved and must stay silent. Any other text with an
        // expected count of 0 is treated as a parse failure that has to be logged.
        EXPECT_EQ(log.contains("NotificationService: failed to parse endpoints: "), c.count == 0 && !blank) << c.text;
    }
}

TEST(NotificationEndpointStore, AddRemoveAndCredentials)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    EXPECT_TRUE(await(loadNotificationEndpoints(prefs)).isEmpty());
    await(addNotificationEndpoint(prefs, webhook(QStringLiteral("1"))));
    NotificationEndpoint ntfy = webhook(QStringLiteral("2"));
    ntfy.type = QStringLiteral("ntfy");
    await(addNotificationEndpoint(prefs, ntfy));
    EXPECT_EQ(await(loadNotificationEndpoints(prefs)).size(), 2);
    // The first endpoint added stays at the front of the saved array.
    EXPECT_TRUE(stored(prefs).startsWith(R"([{"id":"1")"));

    EndpointSettings s;
    s.endpoint = ntfy;
    s.ntfyToken = QStringLiteral("tk_secret");
    s.ntfyPriority = 5;
    s.ntfyTags = QString();  // empty: not stored
    await(saveEndpointSecrets(store, s));
    // Store keys join the field name and the endpoint id, which keeps endpoints of the same type
    // apart. The priority is stored as text and converted back to a number on reading.
    EXPECT_EQ(store.entries().value("ntfy_token_2"), "tk_secret");
    EXPECT_EQ(store.entries().value("ntfy_priority_2"), "5");
    EXPECT_FALSE(store.entries().contains("ntfy_tags_2"));
    const EndpointSettings read = await(readEndpointSettings(store, ntfy));
    EXPECT_EQ(read.ntfyToken, "tk_secret");
    EXPECT_EQ(read.ntfyPriority, 5);
    EXPECT_FALSE(read.webhookSecret.has_value());

    // Removing an ntfy endpoint deletes every credential key of its id, absent ones included.
    await(removeNotificationEndpoint(prefs, store, QStringLiteral("2")));
    EXPECT_EQ(await(loadNotificationEndpoints(prefs)).size(), 1);
    // Matching on the id suffix covers every credential key without naming them. It relies on the
    // ids used here, as a key for id 12 would match as well.
    for (const QString& key : store.entries().keys())
        EXPECT_FALSE(key.endsWith(u'2')) << key.toStdString();
}

// Saves the same endpoint twice, the second time with an empty password. Host and port are
// overwritten, while the empty password leaves the stored one alone.
TEST(NotificationEndpointStore, SmtpEditWithBlankPasswordKeepsIt)
{
    test::InMemorySecureStore store;
    EndpointSettings s;
    s.endpoint = webhook(QStringLiteral("9"));
    s.endpoint.type = QStringLiteral("smtp");
    s.smtpHost = QStringLiteral("mail.example.test");
    s.smtpPort = 587;
    s.smtpUser = QStringLiteral("me@example.test");
    s.smtpRecipient = QStringLiteral("you@example.test");
    s.smtpPassword = QStringLiteral("first");
    await(saveEndpointSecrets(store, s));
    s.smtpHost = QStringLiteral("relay.example.test");
    s.smtpPort = 465;
    s.smtpPassword = QString();
    await(saveEndpointSecrets(store, s));
    EXPECT_EQ(store.entries().value("smtp_host_9"), "relay.example.test");
    EXPECT_EQ(store.entries().value("smtp_port_9"), "465");
    EXPECT_EQ(store.entries().value("smtp_password_9"), "first");
    // The store still holds "first" here, so the unset password in the result shows that it is
    // withheld, not missing.
    const EndpointSettings read = await(readEndpointSettings(store, s.endpoint));
    EXPECT_EQ(read.smtpPort, 465);
    EXPECT_FALSE(read.smtpPassword.has_value());  // never read back
}

TEST(NotificationHostGuard, Table)
{
    struct Case {
        const char* host;
        bool blocked;
    } cases[] = {
        {"172.15.0.1", false},
        {"172.32.0.1", false},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"10.0.0.5", true},
        {"192.168.1.20", true},
        {"100.64.0.1", false},
        {"169.254.169.254", true},
        {"169.254.1.1", true},
        {"metadata.google.internal", true},
        {"metadata.azure.com", true},
        {"localhost", true},
        {"LOCALHOST.", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"127.0.0.2", false},
        {"0.0.0.0", false},
        {"hooks.example.test", false},
        // Other spellings of blocked addresses are read as the resolver reads them.
        {"2130706433", true},
        {"0x7f.0.0.1", true},
        {"0177.0.0.1", true},
        {"127.1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.1.2.3", true},
        {"167772161", true},
        {"0:0:0:0:0:0:0:1", true},
        {"0xa9.254.169.254", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBlockedNotificationHost(QString::fromLatin1(c.host)), c.blocked) << c.host;
}

TEST(NotificationRedaction, Table)
{
    // Absolute Unix, drive-letter and network share paths shrink to their last component. Relative
    // paths stay whole, and so does a path ending in a slash, which has no file name to keep.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/you/Movies/Film (2010).mkv", "Film (2010).mkv"},
        {R"(C:\Media\a.mkv)", "a.mkv"},
        {"C:/Media/a.mkv", "a.mkv"},
        {R"(\\nas\share\b.mkv)", "b.mkv"},
        {"Movies/a.mkv", "Movies/a.mkv"},
        {"/mnt/media/", "/mnt/media/"},
        {"plain message", "plain message"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactDetailValue(Json(c.in)), Json(c.out)) << c.in;
    // Strings inside nested objects and arrays are redacted too, while numbers, booleans and null
    // pass through unchanged.
    const Json details = Json::parse(
        R"({"file":"/a/b.mkv","n":3,"ok":true,"none":null,"nested":{"p":"/x/y.srt"},"list":["/m/1.mkv",2]})");
    // Kept to show that redaction returns a new value and leaves the caller's details as they
    // were.
    const Json copy = details;
    EXPECT_EQ(dumpJson(redactNotificationDetails(details), -1),
              R"({"file":"b.mkv","n":3,"ok":true,"none":null,"nested":{"p":"y.srt"},"list":["1.mkv",2]})");
    EXPECT_EQ(details, copy);
}

TEST(NotificationEvents, LabelsInOrder)
{
    const QList<NotificationEvent> all = enumValues<NotificationEvent>();
    // Stops the test on a wrong count, before the first and last entries are used. Adding an event
    // means updating this number, and the last label too if the event goes at the end.
    ASSERT_EQ(all.size(), 15);
    EXPECT_EQ(notificationEventLabel(all.first()), "Rename batch complete");
    EXPECT_EQ(notificationEventLabel(NotificationEvent::modelDownloadComplete), "Model download finished");
    EXPECT_EQ(notificationEventLabel(all.last()), "Folder can't be reached");
}
