// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/JsonListStream.h"
#include "servers/clients/MediaServerRecords.h"
#include "servers/clients/ServerPages.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace pel::servers {
namespace {

QList<Json> elementsOf(const QByteArray& body, ServerPage (*reader)(const QByteArray&, const ElementHandler&),
                       ServerPage* page = nullptr)
{
    QList<Json> out;
    const ServerPage read = reader(body, [&out](const Json& e) { out.append(e); });
    if (page)
        *page = read;
    return out;
}

TEST(JsonListStream, ElementsInOrderAndTheValuesBesideThem)
{
    const QByteArray body = R"({"a":{"skip":[[1],{"x":2}],"list":[1,"two",{"k":[3,{"d":null}]},[4],null],
                                "n":7,"deep":{"n":8}},"n":9})";
    QList<Json> seen;
    const JsonListScanResult r = scanJsonList(body, {{"a", "list"}, {{"a", "n"}, {"n"}, {"a", "skip"}, {"missing"}}},
                                              [&seen](const Json& e) { seen.append(e); });
    EXPECT_EQ(seen, (QList<Json>{1, "two", Json::parse(R"({"k":[3,{"d":null}]})"), Json::array({4}), nullptr}));
    EXPECT_EQ(r.elements, 5);
    EXPECT_TRUE(r.rootIsObject);
    EXPECT_TRUE(r.parentIsObject);
    EXPECT_TRUE(r.listFound);
    EXPECT_FALSE(r.listWrongType);
    EXPECT_EQ(*r.value("a/n"), 7);
    EXPECT_EQ(*r.value("n"), 9);
    EXPECT_EQ(*r.value("a/skip"), Json::array());  // a container there is kept empty
    EXPECT_EQ(r.value("missing"), nullptr);

    const JsonListScanResult wrong = scanJsonList(R"({"a":{"list":{"x":1}}})", {{"a", "list"}, {}}, [](const Json&) {});
    EXPECT_TRUE(wrong.listWrongType);
    EXPECT_EQ(wrong.elements, 0);
    const JsonListScanResult listRoot = scanJsonList("[1,2]", {{"a", "list"}, {}}, [](const Json&) {});
    EXPECT_FALSE(listRoot.rootIsObject);
    EXPECT_EQ(listRoot.elements, 0);
}

TEST(JsonListStream, AnElementOfManyKeysIsReadInLinearTime)
{
    // Key by key against all earlier ones this element takes tens of seconds.
    const int count = 50'000;
    QByteArray body = R"({"Items":[1,{)";
    for (int i = 0; i < count; ++i)
        body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":{\"v\":" + QByteArray::number(i) + "}";
    body += R"(,"k7":"last"}]})";
    QList<Json> seen;
    QElapsedTimer clock;
    clock.start();
    const JsonListScanResult r = scanJsonList(body, {{"Items"}, {}}, [&seen](const Json& e) { seen.append(e); });
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(r.elements, 2);
    const Json& element = seen.at(1);
    ASSERT_EQ(element.size(), size_t(count));
    EXPECT_EQ(element.begin().key(), "k0");
    EXPECT_EQ((--element.end()).key(), "k" + std::to_string(count - 1));
    EXPECT_EQ(element["k7"], "last") << "a repeated key takes the later value in its first place";
    EXPECT_EQ(std::next(element.begin(), 7).key(), "k7");
    EXPECT_EQ(element["k123"]["v"], 123);
}

TEST(JsonListStream, UnreadableBodiesFail)
{
    const QByteArray deep = R"({"Items":[)" + QByteArray(300, '[') + QByteArray(300, ']') + "]}";
    const QByteArray deepOutside = QByteArray(300, '[') + QByteArray(300, ']');
    for (const QByteArray& body : {QByteArray(), QByteArray("<html>"), QByteArray(R"({"Items":[1,)"), deep, deepOutside,
                                   QByteArray("{\"Items\":[\"\xff\"]}")})
        EXPECT_THROW(scanJsonList(body, {{"Items"}, {}}, [](const Json&) {}), ServerFormatError)
            << body.left(40).data();
    // An element handler's failure passes through unchanged.
    EXPECT_THROW(scanJsonList(R"({"Items":[1]})", {{"Items"}, {}},
                              [](const Json&) { throw ServerFormatError(QStringLiteral("bad element")); }),
                 ServerFormatError);
}

TEST(ServerPages, ReadersFindTheListAndTheTotal)
{
    ServerPage page;
    EXPECT_EQ(
        elementsOf(R"({"MediaContainer":{"size":2,"totalSize":250,"Metadata":[{"a":1},{"b":2}]}})", readPlexPage, &page)
            .size(),
        2);
    EXPECT_EQ(page.count, 2);
    EXPECT_EQ(page.total, 250);
    elementsOf(R"({"MediaContainer":{"totalSize":"12"}})", readPlexPage, &page);
    EXPECT_EQ(page.count, 0);
    EXPECT_EQ(page.total, 12);  // a count sent as text still counts
    for (const char* bad : {R"({"Metadata":[]})", R"({"MediaContainer":[]})", R"([])",
                            R"({"MediaContainer":{"Metadata":{}}})", R"({"MediaContainer":{"Metadata":"x"}})"})
        EXPECT_THROW(elementsOf(bad, readPlexPage), ServerFormatError) << bad;

    EXPECT_EQ(elementsOf(R"({"Items":[1,2,3],"TotalRecordCount":-4})", readMediaBrowserPage, &page).size(), 3);
    EXPECT_FALSE(page.total);  // a negative count is no count
    elementsOf(R"({"Items":null,"TotalRecordCount":1.5})", readMediaBrowserPage, &page);
    EXPECT_EQ(page.count, 0);
    EXPECT_FALSE(page.total);
    for (const char* bad : {R"([])", R"("text")", R"({"Items":{}})"})
        EXPECT_THROW(elementsOf(bad, readMediaBrowserPage), ServerFormatError) << bad;
}

TEST(ServerPages, TautulliRowsOnlyFromASuccessfulAnswerAndInOrder)
{
    QList<Json> rows;
    const auto read = [&rows](const QByteArray& body) {
        rows.clear();
        return readTautulliPage(body, [&rows](const Json& r) { rows.append(r); });
    };
    TautulliPage page =
        read(R"({"response":{"result":"success","message":null,"data":{"recordsFiltered":"5","recordsTotal":9,
                  "data":[1,2]}}})");
    EXPECT_TRUE(page.success);
    EXPECT_EQ(rows, (QList<Json>{1, 2}));
    EXPECT_EQ(page.total, 5);
    // The data before the result: held back, then given in order.
    page = read(R"({"response":{"data":{"data":[1,2],"recordsTotal":9},"result":"success"}})");
    EXPECT_EQ(rows, (QList<Json>{1, 2}));
    EXPECT_EQ(page.total, 9);
    page = read(R"({"response":{"data":{"data":[1,2]},"result":"error","message":"Invalid apikey"}})");
    EXPECT_FALSE(page.success);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(page.message, "Invalid apikey");
    EXPECT_FALSE(read(R"({"response":{"result":"success"},"x":{"response":{"data":{"data":[1]}}}})").count);
    EXPECT_THROW(read(R"({"response":"x"})"), ServerFormatError);
    EXPECT_THROW(read(R"({"response":{"result":"success","data":{"data":{}}}})"), ServerFormatError);
    EXPECT_FALSE(read(R"([{"response":{"result":"success"}}])").success);
}

TEST(ServerPages, PagingFollowsTheReportedTotalAndStops)
{
    struct Step {
        qint64 count;
        std::optional<qint64> total;
        bool more;
        qint64 offset;
    };
    struct Case {
        const char* name;
        int maxPages;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"capped pages reach the total", 100, {{100, 250, true, 100}, {100, 250, true, 200}, {50, 250, false, 250}}},
        {"an empty page ends even below the total", 100, {{100, 250, true, 100}, {0, 250, false, 100}}},
        {"no total: a full page asks for more", 100, {{500, {}, true, 500}, {499, {}, false, 999}}},
        {"no total: an empty page ends", 100, {{500, {}, true, 500}, {0, {}, false, 500}}},
        {"the page cap ends an endless listing", 2, {{500, {}, true, 500}, {500, {}, false, 1000}}},
        {"a total already reached", 100, {{10, 10, false, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagingState state;
        for (const Step& step : c.steps) {
            EXPECT_EQ(advancePage(state, ServerPage{step.count, step.total}, 500, c.maxPages), step.more);
            EXPECT_EQ(state.offset, step.offset);
        }
    }
}

TEST(ServerPages, ReportedCounts)
{
    const std::pair<Json, std::optional<qint64>> cases[] = {
        {Json(3), 3},        {Json("12"), 12},
        {Json(""), {}},      {Json("1e3"), {}},
        {Json(-1), {}},      {Json(2.0), {}},
        {Json(nullptr), {}}, {Json("-2"), {}},
        {Json::array(), {}}, {Json(18446744073709551615ull), {}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(reportedCount(&value), expected) << value.dump();
    EXPECT_FALSE(reportedCount(nullptr));
}

}  // namespace
}  // namespace pel::servers
