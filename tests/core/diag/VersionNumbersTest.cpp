// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/VersionNumbers.h"

#include "core/settings/PreferencesAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// The expected answer of isNewerVersion for one pair. Equal versions give false, so showing that
// two spellings are equal, such as 1.2 and 1.2.0, takes a row in each direction.
struct Order {
    const char* candidate;
    const char* reference;
    bool newer;
};

// Parts compare as numbers, so 1.10 beats 1.9, and missing parts count as 0. With equal numbers a
// release beats its pre-releases. Within tags numbers compare as numbers, a word beats a number,
// and a longer tag beats its own beginning.
TEST(VersionNumbers, RanksNumbersThenPreReleaseTagsAndIgnoresBuildMetadata)
{
    const Order cases[] = {
        {"2.0.0", "1.99.99", true},
        {"1.99.99", "2.0.0", false},
        {"1.10", "1.9", true},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.3", "1.2.3-rc.1", true},
        {"1.2.3-rc.1", "1.2.3", false},
        {"1.2.3-beta.10", "1.2.3-beta.2", true},
        {"1.2.3-beta.2", "1.2.3-beta.10", false},
        {"1.2.3-rc.1", "1.2.3-beta.5", true},
        {"1.2.3-beta", "1.2.3-1", true},
        {"1.2.3-beta.1", "1.2.3-beta", true},
        {"1.2.3+8", "1.2.3+7", false},
        {"1.2.3-beta+x-9", "1.2.3-beta+x-1", false},
        {"v1.2.3", "1.2.3", false},
        {"1.2.3", "v1.2.3", false},
        {"  1.2.4 ", "1.2.3\t", true},
        {"1.2.3", "1.2.3", false},
        {"2a.0", "1.9", true},  // digits of each part count
        {"", "0.0.1", false},
    };
    for (const Order& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.reference)), c.newer)
            << c.candidate << " vs " << c.reference;
}

TEST(VersionNumbers, SplitsTheParts)
{
    // Everything from the first dash is cut off, leaving 1.2a.rc1.x. Each part then keeps its
    // digits, and x, having none, becomes 0.
    EXPECT_EQ(numericVersionParts(QStringLiteral(" 1.2a.rc1.x-beta.3+7 ")), (QList<qint64>{1, 2, 1, 0}));
    EXPECT_EQ(numericVersionParts(QStringLiteral("1..3")), (QList<qint64>{1, 0, 3}));
    EXPECT_TRUE(hasNumericCore(QStringLiteral("10.0.1-rc+5")));
    // The empty part after the last dot is refused here, although numericVersionParts reads an
    // empty part as 0.
    EXPECT_FALSE(hasNumericCore(QStringLiteral("1.2.")));
    // The build metadata is taken off, so the dash in build-7 does not become part of the tag.
    EXPECT_EQ(preReleaseTag(QStringLiteral("1.2.3-rc.1+build-7")), QStringLiteral("rc.1"));
    EXPECT_EQ(preReleaseTag(QStringLiteral("1.2.3+build-7")), QString());
    // No tag means a finished release, which ranks above one with a tag.
    EXPECT_EQ(comparePreRelease(QString(), QStringLiteral("a")), 1);
    EXPECT_EQ(comparePreRelease(QStringLiteral("a"), QString()), -1);
    EXPECT_EQ(comparePreRelease(QStringLiteral("alpha"), QStringLiteral("beta")), -1);
}

TEST(UpdateChannelSetting, ReadsBetaOnlyWhenSpelledExactly)
{
    MemoryPreferences prefs;
    EXPECT_EQ(test::await(readUpdateChannel(prefs)), UpdateChannel::stable);
    // The first entry names std::pair so that the plain braces after it take the same type.
    for (const auto& [stored, channel] : {std::pair{QStringLiteral("beta"), UpdateChannel::beta},
                                          {QStringLiteral("Beta"), UpdateChannel::stable},
                                          {QStringLiteral(" beta"), UpdateChannel::stable},
                                          {QStringLiteral("nightly"), UpdateChannel::stable}}) {
        kUpdateChannelKey.storeLater(prefs, stored);
        EXPECT_EQ(test::await(readUpdateChannel(prefs)), channel) << stored.toStdString();
    }
    // A number stored under the text key must fall back to stable rather than fail.
    prefs.values.insert(kUpdateChannelKey.name(), qint64(3));  // another kind of value
    EXPECT_EQ(test::await(readUpdateChannel(prefs)), UpdateChannel::stable);

    test::await(writeUpdateChannel(prefs, UpdateChannel::beta));
    EXPECT_EQ(kUpdateChannelKey.stored(prefs), QStringLiteral("beta"));
    // The port has to survive when the feed's file name is added to the site.
    const QUrl site(QStringLiteral("https://updates.example:8443"));
    EXPECT_EQ(test::await(appcastUrlFor(prefs, site)),
              QUrl(QStringLiteral("https://updates.example:8443/appcast-beta.xml")));
    test::await(writeUpdateChannel(prefs, UpdateChannel::stable));
    EXPECT_EQ(test::await(appcastUrlFor(prefs, site)),
              QUrl(QStringLiteral("https://updates.example:8443/appcast.xml")));
}

TEST(DowngradeSchemaVerdict, JudgesTheRecordedSchemaOfThatExactVersion)
{
    // The version recorded with schema 54 may be returned to, the one with 53 is blocked. The
    // lookup is exact, so a trailing space, an unlisted version or no history at all gives
    // unknown.
    const QList<QPair<QString, qint64>> history{{QStringLiteral("1.0.0"), 53}, {QStringLiteral("1.1.0"), 54}};
    EXPECT_EQ(downgradeSchemaVerdict(history, QStringLiteral("1.0.0")), DowngradeSchemaVerdict::blocked);
    EXPECT_EQ(downgradeSchemaVerdict(history, QStringLiteral("1.1.0")), DowngradeSchemaVerdict::safe);
    EXPECT_EQ(downgradeSchemaVerdict(history, QStringLiteral("1.1.0 ")), DowngradeSchemaVerdict::unknown);
    EXPECT_EQ(downgradeSchemaVerdict(history, QStringLiteral("0.9")), DowngradeSchemaVerdict::unknown);
    EXPECT_EQ(downgradeSchemaVerdict(std::nullopt, QStringLiteral("1.0.0")), DowngradeSchemaVerdict::unknown);
}

}  // namespace
