// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/agent/AgentAiSettings.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/patterns/PatternAssist.h"
#include "tests/support/FakeChatEndpoint.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace pel;
using namespace std::chrono_literals;
using pel::test::await;
using pel::test::FakeChatEndpoint;

namespace {

// A distinctive text, so that a match in a log line can only mean the key itself was written
// there.
const QString kKey = QStringLiteral("sk-test-7f3a9c2e51");

// prefs comes before assist because the initializer of assist calls setup(), which takes the
// address of prefs. That pointer also means a Rig must stay where it was built: a copy would still
// point at the preferences of the first one.
struct Rig {
    MemoryPreferences prefs;
    PatternAssist assist{setup()};
    PatternAssist::Setup setup()
    {
        PatternAssist::Setup s;
        s.preferences = &prefs;
        // The fake endpoint speaks TLS with a certificate from the test authority, which no system
        // store knows; without this entry the https requests would fail in the handshake.
        s.extraCaCertificates = {test::sharedTestTls().authority};
        // Short limits keep the stalled cases below quick: an answer that never comes ends after
        // about 600 ms.
        s.timeouts = {600ms, 600ms, 600ms, 600ms};
        return s;
    }
};

QString contentOf(const Json& message)
{
    return fromJson(message["content"]);
}

}  // namespace

TEST(PatternAssistTexts, EndpointRule)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.openai.com/v1/chat/completions", true},
        {"  HTTPS://Example.com/v1  ", true},
        {"http://127.0.0.1:11434/v1/chat/completions", true},
        {"http://localhost:1234/v1/chat/completions", true},
        {"HTTP://LocalHost:1234/x", true},
        {"http://[::1]:8080/v1", true},
        {"http://192.168.1.5:11434/v1", false},
        {"http://127.0.0.2/v1", false},
        {"http://example.com/v1", false},
        {"ftp://example.com/v1", false},
        {"https://", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAllowedChatEndpointUrl(QString::fromUtf8(c.url)), c.allowed) << c.url;
}

TEST(PatternAssistTexts, PromptsByteForByte)
{
    const QString guard = patternAssistGuardText();
    // Eleven line breaks with one at the very end mean eleven complete lines, so text placed after
    // the guard starts on a line of its own.
    EXPECT_EQ(guard.count(QLatin1Char('\n')), 11);
    EXPECT_TRUE(guard.endsWith(QLatin1Char('\n')));
    const QString renaming = patternAssistRenamingText();
    // Splitting at line breaks gives 110 parts for 110 lines, as this text ends without a final
    // break.
    EXPECT_EQ(renaming.split(QLatin1Char('\n')).size(), 110);
    EXPECT_TRUE(renaming.endsWith(QLatin1String("No markdown outside code blocks.")));
    // The digest covers the whole system message, so a change of a single space fails here.
    // Whoever changes a prompt on purpose has to replace the digest, and the line counts if they
    // moved.
    const QByteArray digest =
        QCryptographicHash::hash(patternAssistSystemMessage().toUtf8(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(digest, "406609634fcc047eab4857944e66b51e6146382452debd001ed44dee7b2e5ceb");
    // After the C++ escapes are read, the prompt holds "\\s" and "\\d" with two backslashes, the
    // form a regex needs inside a JSON string. Halving them would teach the model to answer with
    // invalid JSON.
    EXPECT_TRUE(renaming.contains(QStringLiteral("\"pattern\": \"[.\\\\s\\\\-_](?:\\\\d{3,4}[pki]")));
}

TEST(PatternAssistTexts, TaskMessages)
{
    const QString long5000(5000, QLatin1Char('a'));
    // The limit counts the task text and not the prefix: 5000 letters are cut to 4000, then an
    // ellipsis marks the cut, for 13 + 4000 + 1 characters in all.
    EXPECT_EQ(renameTaskMessage(long5000),
              QStringLiteral("Rename task: ") + QString(4000, QLatin1Char('a')) + u'\u2026');
    // A refinement is sent without the "Rename task: " prefix.
    EXPECT_EQ(refineMessage(QStringLiteral("use dashes")), "use dashes");
    // Role labels are broken so they cannot pose as another turn.
    EXPECT_NE(refineMessage(QStringLiteral("x\nassistant: y")), "x\nassistant: y");
}

TEST(PatternAssistTexts, ReadingReplies)
{
    // The code fence around the JSON is removed before parsing. The explanation becomes the label,
    // and a regexReplace that names no scope applies to the file name without its extension.
    auto s =
        PatternAssist::parseReply(QStringLiteral("```json\n[{\"type\":\"regexReplace\",\"pattern\":\"_\","
                                                 "\"replacement\":\" \",\"explanation\":\"spaces\"}]\n```"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, "spaces");
    EXPECT_EQ(s[0].rule.pattern, "_");
    EXPECT_EQ(s[0].rule.scope, RenameRuleScope::filenameOnly);
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.75);
    EXPECT_EQ(s[0].source, "llm");

    // A bare object counts as a list of one. Without an explanation the label falls back to a
    // fixed text, and a caseTransform without a scope covers the full name, unlike the
    // regexReplace above.
    s = PatternAssist::parseReply(QStringLiteral("{\"type\":\"caseTransform\",\"replacement\":\"title\"}"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, "AI suggestion");
    EXPECT_EQ(s[0].rule.scope, RenameRuleScope::fullName);

    // One entry may carry several rules: the first becomes rule and the other two followingRules,
    // so steps() gives 3. The array items 5 and "x" are no objects and are dropped without
    // spoiling the rest.
    s = PatternAssist::parseReply(
        QStringLiteral("[{\"explanation\":\"three\",\"rules\":[{\"type\":\"regexReplace\",\"pattern\":\"a\"},{\"type\":"
                       "\"caseTransform\","
                       "\"replacement\":\"upper\"},{\"replacement\":\"{name}!{ext}\"}]}, 5, \"x\"]"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].steps().size(), 3);
    ASSERT_TRUE(s[0].followingRules.has_value());
    EXPECT_EQ(s[0].followingRules->size(), 2);
    // This is the first rule, which gave no replacement and so reads back the default; the text
    // with "!" belongs to the third.
    EXPECT_EQ(s[0].rule.replacement, "{name}{ext}");
    // The third rule names no type and is read as a template.
    EXPECT_EQ(s[0].followingRules->at(1).type, RenameRuleType::template_);
    // An entry with a rules list rates 0.8, a single rule 0.75.
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.8);

    // A reply may not attach a condition or switch a rule off: both are dropped, and the rule
    // comes back unconditional and enabled.
    s = PatternAssist::parseReply(QStringLiteral(
        "[{\"type\":\"regexReplace\",\"pattern\":\"x\",\"condition\":\"{ext}\",\"conditionOperator\":\"eq\","
        "\"conditionValue\":\".mkv\",\"enabled\":false}]"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_TRUE(s[0].rule.condition.isEmpty());
    EXPECT_TRUE(s[0].rule.enabled);

    // An empty rules list does not discard the entry. The object itself is then read as the rule,
    // with template as the type because none is given.
    s = PatternAssist::parseReply(QStringLiteral("[{\"rules\":[], \"pattern\":\"q\"}]"));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].rule.type, RenameRuleType::template_);
    EXPECT_EQ(s[0].rule.pattern, "q");

    // A short reply that is not JSON is handed to the user as a label, with confidence 0 to mark
    // that it holds no usable rule.
    for (const char* text : {"REFUSED", "Sure! Here are some rules."}) {
        s = PatternAssist::parseReply(QString::fromUtf8(text));
        ASSERT_EQ(s.size(), 1) << text;
        EXPECT_EQ(s[0].label, QStringLiteral("AI response (could not parse): ") + QString::fromUtf8(text));
        EXPECT_DOUBLE_EQ(s[0].confidence, 0.0);
    }
    // At 250 characters the text is too long to show as a label, so the result is empty, as it is
    // for an empty reply.
    EXPECT_TRUE(PatternAssist::parseReply(QString(250, QLatin1Char('z'))).isEmpty());
    EXPECT_TRUE(PatternAssist::parseReply(QString()).isEmpty());

    // Replies pass the reading gate of stored rules: a pattern that backtracks
    // badly, or a text with control characters, never becomes a runnable rule.
    s =
        PatternAssist::parseReply(QStringLiteral("[{\"type\":\"regexReplace\",\"pattern\":\"(a+)+$\"},"
                                                 "{\"type\":\"regexReplace\",\"pattern\":\"(\"},"
                                                 "{\"type\":\"template\",\"replacement\":\"a\\u0007b\\u202e\"}]"));
    // Refused rules keep their place in the list, so three entries come back. The two bad
    // patterns, one that backtracks and one that does not compile, are emptied, while the template
    // just loses its bell and text direction characters.
    ASSERT_EQ(s.size(), 3);
    EXPECT_TRUE(s[0].rule.pattern.isEmpty());
    EXPECT_TRUE(s[1].rule.pattern.isEmpty());
    EXPECT_EQ(s[2].rule.replacement, "ab");
}

TEST(PatternAssistClient, TestConnectionSendsWhatTheEndpointExpects)
{
    Rig rig;
    FakeChatEndpoint fake;
    // No value means success; any failure comes back as a message to show.
    EXPECT_EQ(await(rig.assist.testConnection(kKey, fake.endpoint(), QStringLiteral("gpt-4o-mini"))), std::nullopt);
    ASSERT_EQ(fake.requestCount(), 1);
    const auto& r = fake.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, FakeChatEndpoint::kPath);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey.toUtf8());
    const Json body = fake.lastBody();
    // The body is compared as text, so the order of the keys counts, and so does the form of the
    // numbers: a temperature written as 0.0 would fail.
    EXPECT_EQ(QString::fromUtf8(dumpJson(body, -1)),
              "{\"model\":\"gpt-4o-mini\",\"messages\":[{\"role\":\"user\",\"content\":\"Reply with just the word "
              "\\\"ok\\\".\"}],\"temperature\":0,\"max_tokens\":10}");

    // Without a key there is no Authorization header at all; a local plain endpoint works.
    FakeChatEndpoint local(FakeChatEndpoint::Mode::plainLocal);
    EXPECT_EQ(await(rig.assist.testConnection(QString(), local.endpoint(), QStringLiteral("llama3.2"))), std::nullopt);
    EXPECT_TRUE(local.lastRequest().header("Authorization").isEmpty());
}

TEST(PatternAssistClient, TestConnectionFailures)
{
    Rig rig;
    FakeChatEndpoint fake;
    const QString m = QStringLiteral("my-model");
    // 401 and 404 have wordings of their own, and other error statuses show the code and its
    // reason. An answer that arrives but holds no usable message, be it HTML, a bare number or an
    // empty choices list, gives "No response from model".
    struct Case {
        test::FakeHttpServer::Answer answer;
        QString expected;
    };
    const QList<Case> cases = {
        {FakeChatEndpoint::status(401), QStringLiteral("Authentication failed \u2014 check API key")},
        {FakeChatEndpoint::status(404), QStringLiteral("Model \"my-model\" not found")},
        {FakeChatEndpoint::status(500), QStringLiteral("HTTP 500: Internal Server Error")},
        {FakeChatEndpoint::status(429), QStringLiteral("HTTP 429: Too Many Requests")},
        {FakeChatEndpoint::raw("<html>hi</html>"), QStringLiteral("No response from model")},
        {FakeChatEndpoint::replyValue(Json(42)), QStringLiteral("No response from model")},
        {FakeChatEndpoint::raw("{\"choices\":[]}", "application/json"), QStringLiteral("No response from model")},
    };
    for (const Case& c : cases) {
        // A scripted answer is set before the call it is meant for, since the fake replies while
        // the await below is running.
        fake.script(c.answer);
        EXPECT_EQ(await(rig.assist.testConnection(kKey, fake.endpoint(), m)), c.expected);
    }
    // The endpoint takes the request and stays silent, so the timeout of the rig has to end the
    // call.
    fake.script(FakeChatEndpoint::stall());
    const auto stalled = await(rig.assist.testConnection(kKey, fake.endpoint(), m));
    ASSERT_TRUE(stalled.has_value());
    EXPECT_TRUE(stalled->startsWith(QLatin1String("Connection error: "))) << stalled->toStdString();
    // Qt sends a request again once when the connection closes unanswered, so every answer is a reset here.
    fake.setStanding(FakeChatEndpoint::reset());
    const auto reset = await(rig.assist.testConnection(kKey, fake.endpoint(), m));
    fake.setStanding(FakeChatEndpoint::reply(QStringLiteral("ok")));
    ASSERT_TRUE(reset.has_value());
    // Either wording is accepted, as a reset may be reported as a broken connection or as one that
    // was never made.
    EXPECT_TRUE(reset->startsWith(QLatin1String("Connection error: ")) || *reset == "Cannot connect to endpoint")
        << reset->toStdString();

    // Nothing listens on this port.
    QString closed;
    {
        // This server lives for the block alone: it takes a free port, gives out its URL and
        // releases the port on destruction. The URL is copied out first, and being local plain
        // http it passes the endpoint rule, so the failure comes from connecting.
        FakeChatEndpoint gone(FakeChatEndpoint::Mode::plainLocal);
        closed = gone.endpoint();
    }
    EXPECT_EQ(await(rig.assist.testConnection(QString(), closed, m)), "Cannot connect to endpoint");
}

TEST(PatternAssistClient, OfflineAndRefusedEndpointsSendNothing)
{
    Rig rig;
    FakeChatEndpoint fake;
    // The two calls report offline mode differently: testConnection returns a message, suggest an
    // empty list.
    rig.prefs.values.insert(QStringLiteral("use_online_mode"), false);
    EXPECT_EQ(await(rig.assist.testConnection(kKey, fake.endpoint(), QStringLiteral("m"))),
              "Offline mode is enabled \u2014 LLM calls are blocked");
    EXPECT_TRUE(
        await(rig.assist.suggest(kKey, QStringLiteral("task"), fake.endpoint(), QStringLiteral("m"))).isEmpty());
    // The count shows that the calls stopped before the network and did not just drop an answer.
    EXPECT_EQ(fake.requestCount(), 0);

    rig.prefs.values.insert(QStringLiteral("use_online_mode"), true);
    // Only the scheme changes, host and port stay. The case depends on the host of the TLS
    // endpoint not being one of the local names for which plain http is allowed.
    const QString plainRemote = fake.endpoint().replace(QLatin1String("https://"), QLatin1String("http://"));
    EXPECT_EQ(await(rig.assist.testConnection(kKey, plainRemote, QStringLiteral("m"))),
              "LLM endpoint must be an https:// URL");
    // Unlike offline mode, a refused endpoint does reach the user through suggest, as one entry
    // with the reason as its label and confidence 0.
    const auto s = await(rig.assist.suggest(kKey, QStringLiteral("task"), plainRemote, QStringLiteral("m")));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, "LLM endpoint must be an https:// URL");
    EXPECT_DOUBLE_EQ(s[0].confidence, 0.0);
    // Still zero after going online again, so the endpoint rule is applied before anything is
    // sent.
    EXPECT_EQ(fake.requestCount(), 0);
}

TEST(PatternAssistClient, SuggestionRequestAndAnswers)
{
    Rig rig;
    FakeChatEndpoint fake;
    // The pattern passes two readers: the C++ literal leaves "\\." in the JSON, and the JSON
    // parser turns that into the regex "\." for a literal dot.
    fake.script(
        FakeChatEndpoint::reply(QStringLiteral("```json\n[{\"type\":\"regexReplace\",\"pattern\":\"\\\\.\","
                                               "\"replacement\":\" \",\"explanation\":\"dots\"}]\n```")));
    // The history holds the earlier user turns in the form they were sent, with the prefix on the
    // first and none on the refinement.
    const QList<Json> history{chatMessage(QStringLiteral("user"), renameTaskMessage(QStringLiteral("first"))),
                              chatMessage(QStringLiteral("user"), refineMessage(QStringLiteral("also title case")))};
    auto s = await(rig.assist.suggest(kKey, QStringLiteral("also title case"), fake.endpoint(),
                                      QStringLiteral("gpt-4o-mini"), history));
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].label, "dots");
    const Json body = fake.lastBody();
    EXPECT_EQ(fromJson(body["model"]), "gpt-4o-mini");
    // Suggestions run with some variation and room for 1200 tokens, where the connection test uses
    // 0 and 10.
    EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.3);
    EXPECT_EQ(body["max_tokens"].get<int>(), 1200);
    // The system message, the two turns of history and the new task make four, in that order. The
    // new task gets its prefix even though the same words already close the history; nothing is
    // merged.
    ASSERT_EQ(body["messages"].size(), 4u);
    EXPECT_EQ(fromJson(body["messages"][0]["role"]), "system");
    EXPECT_EQ(contentOf(body["messages"][0]), patternAssistSystemMessage());
    EXPECT_EQ(contentOf(body["messages"][1]), "Rename task: first");
    EXPECT_EQ(contentOf(body["messages"][2]), "also title case");
    EXPECT_EQ(contentOf(body["messages"][3]), "Rename task: also title case");
    // The first two keys are checked in the order they were written, so the body has to keep
    // insertion order.
    EXPECT_EQ(QList<std::string>({body.begin().key(), std::next(body.begin()).key()}),
              QList<std::string>({"model", "messages"}));
    EXPECT_EQ(fake.lastRequest().header("Authorization"), "Bearer " + kKey.toUtf8());

    struct Case {
        test::FakeHttpServer::Answer answer;
        QStringList labels;
    };
    // Causes the user can act on, such as a bad key, an unknown model or a timeout, come back as
    // an entry with advice. A 500 and bodies without a readable message give an empty list, and a
    // refusal in plain words is shown as it came.
    const QList<Case> cases = {
        {FakeChatEndpoint::status(401),
         {QStringLiteral("Authentication failed \u2014 check your API key in Settings")}},
        {FakeChatEndpoint::status(404), {QStringLiteral("Model not found \u2014 check the model name in Settings")}},
        {FakeChatEndpoint::status(500), {}},
        {FakeChatEndpoint::raw("not json"), {}},
        {FakeChatEndpoint::replyValue(Json::object()), {}},
        {FakeChatEndpoint::reply(QStringLiteral("Sorry, no.")),
         {QStringLiteral("AI response (could not parse): Sorry, no.")}},
        {FakeChatEndpoint::reply(QStringLiteral("{\"type\":\"template\",\"replacement\":\"{name}{ext}\"}")),
         {QStringLiteral("AI suggestion")}},
        {FakeChatEndpoint::stall(),
         {QStringLiteral("AI request timed out \u2014 check your endpoint and network connection")}},
    };
    for (const Case& c : cases) {
        fake.script(c.answer);
        s = await(rig.assist.suggest(kKey, QStringLiteral("t"), fake.endpoint(), QStringLiteral("m")));
        QStringList got;
        for (const auto& x : s)
            got.append(x.label);
        // Whole lists are compared, so an extra entry fails as much as a wrong label.
        EXPECT_EQ(got, c.labels);
    }
    fake.setStanding(FakeChatEndpoint::reset());
    // A broken connection gives an empty list, while the stall above gave a timeout entry.
    EXPECT_TRUE(await(rig.assist.suggest(kKey, QStringLiteral("t"), fake.endpoint(), QStringLiteral("m"))).isEmpty());
}

TEST(PatternAssistClient, KeyStaysWithItsOriginAndOutOfLogs)
{
    Rig rig;
    FakeChatEndpoint other;  // same host, another port: another origin
    FakeChatEndpoint fake;
    test::FakeHttpServer::Answer hop;
    // With 307 the client repeats the same POST at the new address, body included, so the second
    // endpoint can answer the test normally.
    hop.status = 307;
    hop.headers.append({"Location", other.endpoint().toUtf8()});
    fake.script(hop);
    // The capture starts before the first request, so what the redirect logs is covered too.
    LogCapture log;
    EXPECT_EQ(await(rig.assist.testConnection(kKey, fake.endpoint(), QStringLiteral("m"))), std::nullopt);
    // The redirect must really have been followed, or the check for an absent header would prove
    // nothing. The key is dropped because the port differs, while the first endpoint did receive
    // it.
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_TRUE(other.lastRequest().header("Authorization").isEmpty());
    EXPECT_EQ(fake.lastRequest().header("Authorization"), "Bearer " + kKey.toUtf8());

    // A rejected key and a timeout are run as well, as failures are the paths likely to write
    // details of the request to the log.
    fake.script(FakeChatEndpoint::status(401));
    await(rig.assist.suggest(kKey, QStringLiteral("t"), fake.endpoint(), QStringLiteral("m")));
    fake.script(FakeChatEndpoint::stall());
    await(rig.assist.testConnection(kKey, fake.endpoint(), QStringLiteral("m")));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

TEST(AgentAiSettingsStore, LoadMovesAnOldKeyAndStoreDeletesAnEmptiedOne)
{
    MemoryPreferences prefs;
    test::InMemorySecureStore secure;
    // The key starts in the plain preferences. Loading returns it, writes it to the secure store
    // and removes the plain copy, so after one load it exists in one place.
    prefs.values.insert(QStringLiteral("agent_ai_api_key"), QStringLiteral("old-key-1234"));
    prefs.values.insert(QStringLiteral("agent_ai_endpoint"), QStringLiteral("https://x.example/v1"));
    AgentAiSettings s = await(loadAgentAiSettings(prefs, secure));
    EXPECT_EQ(s.apiKey, "old-key-1234");
    EXPECT_EQ(s.instructions, "");
    EXPECT_EQ(s.endpoint, "https://x.example/v1");
    // An unset model stays empty in the loaded settings; modelOrDefault() supplies the default on
    // reading, so it is not mistaken for a choice of the user.
    EXPECT_FALSE(s.model.has_value());
    EXPECT_EQ(s.modelOrDefault(), "gpt-4o-mini");
    EXPECT_FALSE(TextPreference("agent_ai_api_key").isSet(prefs));
    EXPECT_EQ(secure.entries().value(QStringLiteral("agent_ai_api_key")), "old-key-1234");

    // Absent endpoint and model keep what was stored; an absent key is deleted.
    AgentAiSettings next;
    next.instructions = QStringLiteral("prefer subtitles");
    await(storeAgentAiSettings(prefs, secure, next));
    s = await(loadAgentAiSettings(prefs, secure));
    EXPECT_EQ(s.endpoint, "https://x.example/v1");
    EXPECT_EQ(s.instructions, "prefer subtitles");
    EXPECT_FALSE(s.apiKey.has_value());
    EXPECT_FALSE(secure.entries().contains(QStringLiteral("agent_ai_api_key")));

    // With all fields set, the loaded settings can be compared as a whole with what was stored.
    next.endpoint = QStringLiteral("http://localhost:11434/v1/chat/completions");
    next.model = QStringLiteral("llama3.2");
    next.apiKey = QStringLiteral("new-key-5678");
    await(storeAgentAiSettings(prefs, secure, next));
    s = await(loadAgentAiSettings(prefs, secure));
    EXPECT_EQ(s, next);
    // A secure store that fails to write the key must raise an error; otherwise the user would
    // believe the key was saved.
    secure.failWith(QStringLiteral("agent_ai_api_key"), SecureResult::Status::Error);
    EXPECT_THROW(await(storeAgentAiSettings(prefs, secure, next)), PelError);
}
