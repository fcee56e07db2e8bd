// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/ErrorJournal.h"

#include "core/json/Json.h"
#include "core/net/HttpTransportError.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace pel;

namespace {

// Covers the list of recent errors kept as JSON in the preferences: what an entry holds, how many
// stay, and how messages and stack traces are cleaned before they are stored. recordActionError
// combines these steps, building the message, the error kind and the source position and appending
// them to the journal. This helper parses the raw setting without going through the journal, and
// turns missing or unreadable text into a null value.
Json stored(const PreferencesAccess& prefs)
{
    return parseJson(ErrorJournal::kSettingKey.stored(prefs).value_or(QString())).value_or(Json());
}

TEST(ErrorJournal, KeepsTheNewestFiftyObjectsAndReplacesAnUnreadableList)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5), Qt::UTC);
    ErrorJournal journal(prefs, [at] { return at; });

    // Valid JSON but not a list, so append can't extend it and has to start over with its own
    // entry alone.
    ErrorJournal::kSettingKey.storeLater(*prefs, QStringLiteral("{\"not\":\"a list\"}"));
    journal.append(QStringLiteral("first"), QStringLiteral("action"));
    ASSERT_EQ(stored(*prefs).size(), 1u);
    EXPECT_EQ(stored(*prefs)[0].dump(), R"({"ts":"2026-03-01T09:05:00.000Z","source":"action","message":"first"})");

    // The number and the string are dropped on the next append, while the object stays although it
    // has only a message. The new entry goes to the end.
    ErrorJournal::kSettingKey.storeLater(*prefs, QStringLiteral("[1,\"x\",{\"message\":\"kept\"}]"));
    journal.append(QStringLiteral("second"), QStringLiteral("backend"), QStringLiteral("E42"), QStringLiteral("inc-1"),
                   QStringLiteral("jobs/a.cpp:3"));
    const Json list = stored(*prefs);
    ASSERT_EQ(list.size(), 2u) << "elements that are not objects are dropped";
    // Code, incident and where appear only when given; the first entry above has none of these
    // keys.
    EXPECT_EQ(list[1].dump(), R"({"ts":"2026-03-01T09:05:00.000Z","source":"backend","code":"E42",)"
                              R"("incident":"inc-1","message":"second","where":"jobs/a.cpp:3"})");

    // The two entries already there and 60 new ones make 62. The newest 50 stay, so the list
    // starts at n10 and ends at n59.
    for (int i = 0; i < 60; ++i)
        journal.append(QStringLiteral("n%1").arg(i), QStringLiteral("action"));
    const Json full = stored(*prefs);
    ASSERT_EQ(full.size(), 50u);
    EXPECT_EQ(full.front()["message"], "n10");
    EXPECT_EQ(full.back()["message"], "n59");
}

TEST(ErrorJournal, MessagesLoseTheirPathsAndControls)
{
    struct Case {
        const char* name;
        QString message;
        QString kept;
    };
    // A quoted path ends at its closing quote and one before an operating-system error at the
    // bracket, so names with blanks vanish whole. With neither, the rest of the message goes too,
    // as "now" does after the drive letter: losing a word is preferred to leaving part of a path.
    const Case cases[] = {
        {"quoted path", QStringLiteral("Could not open '/home/me/Films/a.mkv': denied"),
         QStringLiteral("Could not open '<path>': denied")},
        {"operating-system failure", QStringLiteral("Rename failed: /srv/media/x y.mkv (OS Error 13)"),
         QStringLiteral("Rename failed: <path> (OS Error 13)")},
        {"drive letter", QStringLiteral("at C:\\Users\\me\\a.srt now"), QStringLiteral("at <path>")},
        {"one folder level is no path", QStringLiteral("see /tmp for details"), QStringLiteral("see /tmp for details")},
        {"controls and marks", QStringLiteral("bad\u0001 te\u200bxt"), QStringLiteral("bad text")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(journalMessageScrub(c.message), c.kept) << c.name;
    // The limit is 300 characters, so 400 are cut.
    EXPECT_EQ(journalMessageScrub(QString(400, QLatin1Char('x'))).size(), 300);
}

TEST(ErrorJournal, ActionErrorsCarryTheirKindAndWhereTheyCameThrough)
{
    EXPECT_EQ(formatStackWhere(std::nullopt), std::nullopt);
    EXPECT_EQ(formatStackWhere(QStringLiteral("#0 0x1 in libc.so.6")), std::nullopt);
    // Only frames under the project's src folder count, shortened to the part after it. The system
    // header in frame 1 is skipped, and three places are the limit, so frame 4 no longer appears.
    EXPECT_EQ(formatStackWhere(QStringLiteral("#0 f() at /build/src/jobs/backup/A.cpp:12\n"
                                              "#1 g() at /usr/include/c++/12/bits/x.h:40\n"
                                              "#2 h() at /build/src/core/net/B.cpp:7\n"
                                              "#3 i() at /build/src/app/main.cpp:3\n"
                                              "#4 j() at /build/src/app/shell/C.cpp:9\n")),
              QStringLiteral("jobs/backup/A.cpp:12 < core/net/B.cpp:7 < app/main.cpp:3"));

    struct Kind {
        const char* name;
        std::exception_ptr error;
        const char* code;
    };
    const QUrl url(QStringLiteral("https://api.example.com/x"));
    using Type = net::HttpTransportError::Type;
    // Each code names a group of errors, not the exception class: the first three share one class
    // and differ by their type, and an error of another class falls back to "unexpected".
    const Kind kinds[] = {
        {"timeout", std::make_exception_ptr(net::HttpTransportError(Type::connectionTimeout, url)), "connection"},
        {"certificate", std::make_exception_ptr(net::HttpTransportError(Type::badCertificate, url)), "insecure"},
        {"server error",
         std::make_exception_ptr(net::HttpTransportError(Type::badResponse, url, net::HttpResponse{503, {}, {}, url})),
         "serverError"},
        {"anything else", std::make_exception_ptr(PelError(QStringLiteral("boom"))), "unexpected"},
    };
    for (const Kind& k : kinds)
        EXPECT_EQ(errorKindName(k.error), QString::fromLatin1(k.code)) << k.name;

    auto prefs = std::make_shared<MemoryPreferences>();
    ErrorJournal journal(prefs);
    // The action's name is put before the error text with a colon, and the single frame "at
    // jobs/x/Y.cpp:5" becomes the where field.
    recordActionError(&journal, QStringLiteral("Saving the list"),
                      std::make_exception_ptr(PelError(QStringLiteral("disk full"))),
                      QStringLiteral("at jobs/x/Y.cpp:5"));
    // Without a journal the call does nothing, and an empty error pointer is accepted as well.
    recordActionError(nullptr, QStringLiteral("ignored"), {}, {});
    const Json entry = stored(*prefs).at(0);
    EXPECT_EQ(entry["message"], "Saving the list: disk full");
    EXPECT_EQ(entry["source"], "action");
    EXPECT_EQ(entry["code"], "unexpected");
    EXPECT_EQ(entry["where"], "jobs/x/Y.cpp:5");
}

}  // namespace

TEST(ErrorJournal, ReadKeepsOnlyTheObjectsOfAStoredList)
{
    struct Case {
        const char* stored;
        size_t expected;
    };
    // A null pointer stands for a setting that was never stored, which is a different case from
    // stored empty text. Both read as an empty list, as does text that isn't JSON or isn't a list.
    const Case cases[] = {
        {nullptr, 0},
        {"", 0},
        {"not json", 0},
        {"{}", 0},
        {"[1, \"x\", null]", 0},
        {"[{\"message\":\"a\"}, 3, {\"message\":\"b\"}]", 2},
    };
    for (const Case& c : cases) {
        auto prefs = std::make_shared<MemoryPreferences>();
        if (c.stored) {
            ErrorJournal::kSettingKey.storeLater(*prefs, QString::fromUtf8(c.stored));
        }
        const QList<Json> read = ErrorJournal::read(prefs.get());
        ASSERT_EQ(size_t(read.size()), c.expected) << (c.stored ? c.stored : "(missing)");
        if (c.expected == 2) {
            // The number between the two objects is dropped, so b moves up to index 1 and the
            // stored order is kept.
            EXPECT_EQ(read[1]["message"], "b");
        }
    }
    EXPECT_TRUE(ErrorJournal::read(nullptr).isEmpty());
}
