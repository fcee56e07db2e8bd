// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RenderShots.h"
#include "views/docs/ui/DocsScreen.h"
#include "views/docs/ui/MarkdownView.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Saves pictures of the documentation screen and of a Markdown view, once for each shot frame. The
// screen's four shots share one widget: each call changes the state left by the one before, so
// their order decides what a picture shows. The Markdown view gets its own window after the first
// is deleted.
TEST(RenderShots, DocumentationScreen)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        DocsScreenLinks links;
        // Fixed folders stand in for the real lookup, so the picture doesn't depend on the machine
        // that runs it.
        links.listInstallFolders = []() -> QCoro::Task<QList<InstallFolder>> {
            co_return QList<InstallFolder>{
                {QStringLiteral("App data"), QStringLiteral("/home/user/.local/share/pelorin")},
                {QStringLiteral("Database"), QStringLiteral("/home/user/.local/share/pelorin/pelorin.sqlite")}};
        };
        auto* docs = new DocsScreen(std::nullopt, links);
        QWidget* window = test::showInShotWindow(docs, frame.size);
        test::saveShot(window, QStringLiteral("docs_getting_started"), frame);
        docs->selectSection(DocsSection::thisInstall);
        test::saveShot(window, QStringLiteral("docs_this_install"), frame);
        // The search starts while the install section is still selected; the next search text then
        // replaces this one.
        docs->setSearchText(QStringLiteral("trash"));
        test::saveShot(window, QStringLiteral("docs_search_trash"), frame);
        docs->setSearchText(QStringLiteral("zebra"));
        test::saveShot(window, QStringLiteral("docs_search_nothing"), frame);
        delete window;
        // One text mixes headings, bold, a wrapped bullet, a rule, a numbered link and a table
        // row, so a single picture covers them together.
        auto* md =
            new MarkdownView(QStringLiteral("# Terms\n\n## Your files\nPEL changes **nothing** without you.\n"
                                            "- a bullet that wraps\n  onto a second line\n---\n### Small\n"
                                            "1. numbered [link](https://x)\n| a | b |"));
        QWidget* mdWindow = test::showInShotWindow(md, frame.size);
        // The shot shows the whole document, not the lines its first turns made.
        md->finishBuilding();
        test::saveShot(mdWindow, QStringLiteral("markdown_view"), frame);
        delete mdWindow;
    });
}

}  // namespace
}  // namespace pel
