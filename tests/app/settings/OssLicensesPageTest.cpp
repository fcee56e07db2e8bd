// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/OssLicensesPage.h"

#include "tests/support/TestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks how licence entries, a manifest of development packages and a notices text become the
// rows of the licences page. The first two tests feed ossLicenseRows small inputs and compare
// names and texts; the last opens the real page, whose rows arrive only after the event loop has
// run.
QStringList names(const QList<OssLicenseRow>& rows)
{
    QStringList out;
    for (const OssLicenseRow& r : rows)
        out.append(r.name);
    return out;
}

const QByteArray kManifest = R"({"devOnly": ["gtest"]})";

TEST(OssLicenses, DevOnlyPackagesAreLeftOutAndEntriesJoinUnderTheirPackage)
{
    // The first entry names a shipped and a development package and must survive under zlib alone;
    // the last names no package and must give no row.
    const QList<LicenseEntry> entries = {
        {{QStringLiteral("zlib"), QStringLiteral("gtest")}, {QStringLiteral("zlib A"), QStringLiteral("zlib B")}},
        {{QStringLiteral("gtest")}, {QStringLiteral("only for tests")}},
        {{QStringLiteral("zlib")}, {QStringLiteral("second zlib text")}},
        {{QStringLiteral("Archive")}, {QStringLiteral("archive text")}},
        {{}, {QStringLiteral("names nothing")}},
    };
    const QList<OssLicenseRow> rows = ossLicenseRows(entries, kManifest, std::nullopt);
    EXPECT_EQ(names(rows), (QStringList{QStringLiteral("Archive"), QStringLiteral("zlib")}));
    // Texts within one entry are joined by a blank line, while a second entry for zlib stays a
    // text of its own; rowBody then puts the --- divider between them.
    EXPECT_EQ(rows[1].texts, (QStringList{QStringLiteral("zlib A\n\nzlib B"), QStringLiteral("second zlib text")}));
    EXPECT_EQ(OssLicensesPage::rowBody(rows[1]), QStringLiteral("zlib A\n\nzlib B\n\n---\n\nsecond zlib text"));

    // Without the manifest nothing is left out.
    QStringList logged;
    const QList<OssLicenseRow> all =
        ossLicenseRows(entries, std::nullopt, std::nullopt, [&](const QString& l) { logged.append(l); });
    EXPECT_TRUE(names(all).contains(QStringLiteral("gtest")));
    // Both inputs are missing, so the manifest's message comes first and the notices' message
    // last.
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("shipped-packages manifest unavailable: ")));
    EXPECT_TRUE(logged.last().startsWith(QStringLiteral("native notices unavailable: ")));
    EXPECT_TRUE(names(ossLicenseRows(entries, QByteArray("[1, 2]"), std::nullopt)).contains(QStringLiteral("gtest")))
        << "a manifest that is not an object excludes nothing";
}

TEST(OssLicenses, BundledComponentsComeFromTheNoticesSection)
{
    // Only what follows the heading counts. The heading ends in CRLF, one component has a blank
    // name and one has no text; both of these are dropped, leaving libone and alpha.
    const QString notices = QStringLiteral("# Notices\n### Before the heading\nignored\n") + nativeNoticesHeading() +
                            QStringLiteral(
                                "\r\n### libone\nMIT text\nsecond line\n\n###   \nno name\n### empty\n\n"
                                "### alpha\nAlpha text\n");
    const QList<OssLicenseRow> rows = ossLicenseRows({}, kManifest, notices);
    // libone comes first in the text, so this order shows the sorting by name.
    EXPECT_EQ(names(rows),
              (QStringList{QStringLiteral("alpha (bundled component)"), QStringLiteral("libone (bundled component)")}));
    EXPECT_EQ(rows[1].texts, QStringList{QStringLiteral("MIT text\nsecond line")});

    EXPECT_TRUE(ossLicenseRows({}, kManifest, QStringLiteral("### libone\ntext\n")).isEmpty())
        << "no heading line: nothing added";
}

TEST(OssLicenses, TheProgramsOwnAssetsAndDialog)
{
    OssLicensesPage page;
    EXPECT_TRUE(page.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 2000);
    const QStringList shown = names(page.rows());
    EXPECT_TRUE(shown.contains(QStringLiteral("Qt")));
    EXPECT_TRUE(shown.contains(QStringLiteral("whisper.cpp and ggml (bundled component)")));
    EXPECT_FALSE(shown.contains(QStringLiteral("googletest"))) << "used only while developing";
    EXPECT_EQ(page.countLabel()->text(), QString::number(shown.size()) + QStringLiteral(" entries"));
    EXPECT_LE(page.width(), 700);
}

}  // namespace
}  // namespace pel
