// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/ui/SettingsLinks.h"

#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(SettingsLinks, OnlyListedHostsOpen)
{
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://pelorin.app/changelog", true},
        {"https://www.themoviedb.org/movie/1", true},
        {"HTTPS://GitHub.com/pelorin", true},
        {"https://docs.github.com/", false},  // a sub-domain of a listed host
        {"https://pelorin.app.evil.example/", false},
        {"https://evil.example/?u=https://pelorin.app", false},
        {"file://pelorin.app/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"not a url at all", false},
        {"", false},
    };
    for (const auto& c : cases) {
        QList<QUrl> opened;
        const UrlLauncher launch = [&](const QUrl& url) {
            opened.append(url);
            return true;
        };
        EXPECT_EQ(openAllowedLink(nullptr, QString::fromUtf8(c.address), false, launch), c.opens) << c.address;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
    }
}

TEST(SettingsLinks, CloseFirstClosesTheDialogThenOpens)
{
    QDialog dialog;
    auto* inside = new QWidget(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(inside);
    dialog.show();
    bool dialogOpenWhenLaunched = true;
    const UrlLauncher launch = [&](const QUrl&) {
        dialogOpenWhenLaunched = dialog.isVisible();
        return true;
    };
    EXPECT_FALSE(openAllowedLink(inside, QStringLiteral("https://blocked.example/"), true, launch));
    EXPECT_TRUE(dialog.isVisible()) << "a refused address closes nothing";
    EXPECT_TRUE(openAllowedLink(inside, QStringLiteral("https://pelorin.app/"), true, launch));
    EXPECT_FALSE(dialogOpenWhenLaunched);
}

TEST(SettingsLinks, WebPagesNeedOnlyAWebAddress)
{
    int opened = 0;
    const UrlLauncher launch = [&](const QUrl&) {
        ++opened;
        return true;
    };
    EXPECT_TRUE(openWebPage(QStringLiteral("https://any.example/privacy"), launch));
    EXPECT_FALSE(openWebPage(QStringLiteral("::::"), launch));
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace pel
