// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/AppcastFeed.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Feeds small update feeds to the parser and checks which release it picks, then checks how the
// result of the signature verifier is classified and worded. This helper wraps items in a channel
// that declares the sparkle prefix. parseAppcast returns one release, nothing when a readable feed
// has no fitting enclosure, and throws when the text isn't XML; parseAppcastEnclosures lists the
// enclosures and gives an empty list for broken text.
QString feed(const QString& items)
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
               "sparkle\"><channel>") +
           items + QStringLiteral("</channel></rss>");
}

TEST(AppcastFeed, TakesTheFirstLinuxEnclosureWithAnAddress)
{
    const QString xml = feed(QStringLiteral(
        "<item><enclosure url=\"https://x/mac.dmg\" sparkle:os=\"macos\" sparkle:version=\"9.0\"/></item>"
        "<item><sparkle:version>2.0<b>.1</b></sparkle:version>"
        "<enclosure sparkle:os=\"linux\" sparkle:version=\"3.0\"/>"
        "<enclosure url=\"https://x/a.AppImage\" sparkle:os=\"Linux\"/>"
        "<enclosure url=\"https://x/b.AppImage\" sparkle:os=\"linux\" sparkle:edSignature=\"c2ln\" length=\"5\"/>"
        "</item>"
        "<item><enclosure url=\"https://x/c.AppImage\" sparkle:os=\"linux\" sparkle:version=\"5.0\"/></item>"));
    const std::optional<AppcastRelease> release = parseAppcast(xml);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->url, QStringLiteral("https://x/b.AppImage"));
    EXPECT_EQ(release->version, QStringLiteral("2.0.1"));
    EXPECT_EQ(release->signature, QStringLiteral("c2ln"));

    const QList<AppcastEnclosure> all = parseAppcastEnclosures(xml);
    // Five enclosures are in the feed, but the one without an address is left out here too. Other
    // systems stay in this list.
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].os, QStringLiteral("macos"));
    EXPECT_EQ(all[1].os, QStringLiteral("linux"));  // "Linux" kept for the list of versions
    EXPECT_EQ(all[1].version, QStringLiteral("2.0.1"));
    EXPECT_EQ(all[1].signature, std::nullopt);
    EXPECT_EQ(all[3].version, QStringLiteral("5.0"));
}

TEST(AppcastFeed, FallsBackToTheItemVersionsAndReportsWhatIsMissing)
{
    // Without sparkle:version the short version string is used, with the blanks around it removed.
    // An empty signature attribute counts as no signature.
    const auto release = parseAppcast(
        feed(QStringLiteral("<item><sparkle:shortVersionString> 1.4 </sparkle:shortVersionString>"
                            "<enclosure url=\"u\" sparkle:os=\"linux\" sparkle:edSignature=\"\"/></item>")));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.4"));
    EXPECT_EQ(release->signature, std::nullopt);

    const auto noVersion =
        parseAppcast(feed(QStringLiteral("<item><enclosure url=\"u\" sparkle:os=\"linux\"/></item>")));
    ASSERT_TRUE(noVersion);
    // A missing version doesn't disqualify the release; the caller has to handle a release without
    // one.
    EXPECT_EQ(noVersion->version, std::nullopt);

    // No address means no release. The system name is compared without trimming, so " linux"
    // doesn't match either. Both feeds are well-formed, hence an empty result and no exception.
    EXPECT_EQ(parseAppcast(feed(QStringLiteral("<item><enclosure sparkle:os=\"linux\"/></item>"))), std::nullopt);
    EXPECT_EQ(parseAppcast(feed(QStringLiteral("<item><enclosure url=\"u\" sparkle:os=\" linux\"/></item>"))),
              std::nullopt);
    // Undeclared prefixes are read as written.
    EXPECT_TRUE(parseAppcast(QStringLiteral("<rss><item><enclosure url=\"u\" sparkle:os=\"linux\"/></item></rss>")));

    for (const QString& broken : {QStringLiteral("<rss><item>"), QStringLiteral("not xml at all"), QString()}) {
        try {
            parseAppcast(broken);
            // Reached only when the call above didn't throw, so a broken feed that is quietly
            // accepted fails the test.
            ADD_FAILURE() << "accepted: " << broken.toStdString();
        } catch (const AppcastFormatError& e) {
            EXPECT_TRUE(e.toString().startsWith(QStringLiteral("appcast is not valid XML: "))) << e.what();
        }
        EXPECT_TRUE(parseAppcastEnclosures(broken).isEmpty());
    }
}

TEST(AppcastFeed, ClassifiesTheVerifierOutcome)
{
    struct Case {
        int code;
        QString out, err;
        SignatureCheckResult result;
        std::optional<QString> detail;
    };
    const QString longLine(300, u'e');
    // Exit code 0 decides alone, even beside the failure text. With another code, that text on
    // either output stream means invalid. Anything else is a failure of the verifier itself,
    // explained by the first error line that isn't blank, trimmed and cut to 200 characters, or by
    // the exit code when there is no such line.
    const Case cases[] = {
        {0, QStringLiteral("Signature Verification Failure"), {}, SignatureCheckResult::valid, std::nullopt},
        {1, QStringLiteral("Signature Verification Failure\n"), {}, SignatureCheckResult::invalid, std::nullopt},
        {0x7f, {}, QStringLiteral("x\nSignature Verification Failure"), SignatureCheckResult::invalid, std::nullopt},
        {1, {}, {}, SignatureCheckResult::verifierFailed, QStringLiteral("exit code 1")},
        {2,
         {},
         QStringLiteral("\n  \n  Could not read key \nmore"),
         SignatureCheckResult::verifierFailed,
         QStringLiteral("Could not read key")},
        {1, {}, longLine, SignatureCheckResult::verifierFailed, longLine.left(200)},
    };
    for (const Case& c : cases) {
        const SignatureVerdict verdict = classifyOpensslResult(c.code, c.out, c.err);
        // The verdict is a pair with the detail first and the result second.
        EXPECT_EQ(verdict.second, c.result) << c.code << " " << c.err.toStdString();
        EXPECT_EQ(verdict.first, c.detail);
    }
    EXPECT_EQ(signatureFailureText(SignatureCheckResult::valid, std::nullopt), QString());
    EXPECT_TRUE(signatureFailureText(SignatureCheckResult::invalid, QStringLiteral("x"))
                    .startsWith(QStringLiteral("The update did not pass its signature check")));
    EXPECT_TRUE(signatureFailureText(SignatureCheckResult::verifierFailed, QStringLiteral("boom"))
                    .endsWith(QStringLiteral("Nothing was installed. Details: boom")));
    // Without a detail the text has to stop after the sentence, with no dangling "Details:" label.
    EXPECT_TRUE(signatureFailureText(SignatureCheckResult::verifierFailed, std::nullopt)
                    .endsWith(QStringLiteral("Nothing was installed.")));
}

}  // namespace
