// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/LocalizedNameLookup.h"
#include "library/parse/TitleSimilarity.h"
#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pel;

namespace {

// Checks the lookup of a title's localized names against an in-memory fake instead of a network. A
// test fills records and failing, hands fetch() to the lookup, and reads calls afterwards to see
// which id and language pairs were asked for and in what order. A key in failing throws, a key
// with no record answers nullopt, and the rest return their record.
struct FakeDetails {
    QStringList calls;
    QHash<QString, Json> records;  // "<id>/<language>"
    QSet<QString> failing;

    // The lambda holds a pointer to this object, so the fake must outlive the lookup that uses it.
    LocalizedDetailsFetch fetch()
    {
        return [this](int id, const QString& language) -> QCoro::Task<std::optional<Json>> {
            const QString key = QString::number(id) + u'/' + language;
            // Logged before the throw and the empty answer, so failed requests count in the
            // expected order too.
            calls << key;
            if (failing.contains(key))
                throw std::runtime_error("unreachable");
            if (!records.contains(key))
                co_return std::nullopt;
            co_return records.value(key);
        };
    }
};

TEST(LocalizedNameLookup, LatinTitleAsksNothing)
{
    FakeDetails fake;
    const auto hit = QCoro::waitFor(
        localizedNameLookup("Plain Title", Json::parse(R"([{"id": 1}])"), titleMatchScore, fake.fetch()));
    EXPECT_FALSE(hit);
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST(LocalizedNameLookup, CyrillicTriesRussianThenUkrainian)
{
    FakeDetails fake;
    const QString title = QString::fromUtf8("Война и мир");
    // A throw here must not end the lookup: 10/ukr is still asked, and its name does not fit the
    // Russian title.
    fake.failing.insert("10/rus");
    fake.records.insert("10/ukr", Json::parse(R"({"name": "Війна і мир"})"));
    // The blank name forces the match to come from title, with its outer spaces ignored.
    fake.records.insert("20/rus", Json::parse(R"({"name": "", "title": " Война и мир "})"));
    const Json results = Json::parse(R"([{"tvdb_id": 10}, {"tvdb_id": 0}, {"id": "20"}, {"tvdbId": 30}])");
    const auto hit = QCoro::waitFor(localizedNameLookup(title, results, titleMatchScore, fake.fetch()));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->tvdbId, 20);
    EXPECT_EQ(hit->language, "rus");
    EXPECT_EQ(hit->localizedName, title);
    EXPECT_EQ(hit->score, 100);
    // Only the first three results; the unusable id asks nothing; a hit stops that result's languages.
    EXPECT_EQ(fake.calls, (QStringList{"10/rus", "10/ukr", "20/rus"}));
}

}  // namespace
