// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/ui/ServerConnectForm.h"

#include "core/types/PelError.h"
#include "core/ui/KitControls.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

// A submit callback that holds its answer until told, so a test sees the
// form while it waits.
struct HeldSubmit {
    QList<ServerConnectEntry> entries;
    std::optional<bool> immediate;  // set: answers at once
    std::unique_ptr<QPromise<bool>> held;
    ServerConnectForm::Submit callback()
    {
        return [this](ServerConnectEntry e) -> QCoro::Task<bool> {
            entries << e;
            if (immediate)
                co_return *immediate;
            held = std::make_unique<QPromise<bool>>();
            held->start();
            const QFuture<bool> answer = held->future();
            const bool value = co_await answer;
            co_return value;
        };
    }
    void answer(bool value)
    {
        held->addResult(value);
        held->finish();
    }
};

TEST(ServerConnectForm, TautulliTileShowsItsHeadingTokenTitleAndHelp)
{
    HeldSubmit submit;
    ServerConnectForm form(submit.callback());
    QSignalSpy typeChanges(&form, &ServerConnectForm::chosenTypeChanged);
    EXPECT_FALSE(form.chosenType());
    QTest::mouseClick(form.tileFor("tautulli"), Qt::LeftButton);
    EXPECT_EQ(typeChanges.size(), 1);
    ASSERT_EQ(form.chosenType(), QStringLiteral("tautulli"));
    EXPECT_EQ(form.heading()->text(), "Connect to Tautulli");
    EXPECT_EQ(form.tokenTitle()->text(), "API key:");
    EXPECT_TRUE(form.helpText()->text().startsWith("Tautulli web → Settings → Web Interface → API"));
    EXPECT_EQ(form.labelField()->text(), "Tautulli");
    EXPECT_EQ(form.labelField()->placeholderText(), "Tautulli (home)");
    EXPECT_EQ(form.tokenField()->placeholderText(), "Paste your token");
    EXPECT_EQ(form.tokenField()->echoMode(), QLineEdit::Password);
    form.revealTokenButton()->click();
    EXPECT_EQ(form.tokenField()->echoMode(), QLineEdit::Normal);

    form.urlField()->setText("http://h:8181");
    form.pickDifferentServer();
    EXPECT_FALSE(form.chosenType());
    EXPECT_EQ(typeChanges.size(), 2);
    EXPECT_TRUE(form.urlField()->text().isEmpty());
    EXPECT_TRUE(form.labelField()->text().isEmpty());
}

TEST(ServerConnectForm, SubmitsTrimmedValuesOnceAndResetsOnlyWhenSaved)
{
    HeldSubmit submit;
    ServerConnectForm form(submit.callback());
    form.chooseType("plex");
    form.labelField()->clear();
    form.urlField()->setText("   ");
    form.tokenField()->setText("tok");
    test::await(form.testAndSaveServer());
    EXPECT_TRUE(submit.entries.isEmpty()) << "an address of blanks counts as empty";

    form.urlField()->setText("  http://192.168.1.5:32400 ");
    form.tokenField()->setText(" tok ");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    ASSERT_EQ(submit.entries.size(), 1);
    EXPECT_TRUE(form.isBusy());
    EXPECT_FALSE(form.saveButton()->isEnabled());
    EXPECT_EQ(form.saveButton()->text(), "Connecting…");
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    EXPECT_EQ(submit.entries.size(), 1) << "a second press while busy sends nothing";
    const ServerConnectEntry sent = submit.entries[0];
    EXPECT_EQ(sent.typeId, "plex");
    EXPECT_EQ(sent.label, "Plex") << "an empty label is sent as the kind's own";
    EXPECT_EQ(sent.url, "http://192.168.1.5:32400");
    EXPECT_EQ(sent.token, "tok");

    submit.answer(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isBusy(); }, 5000));
    EXPECT_EQ(form.chosenType(), QStringLiteral("plex")) << "a no keeps the form with its values";
    EXPECT_EQ(form.urlField()->text(), "  http://192.168.1.5:32400 ");
    EXPECT_EQ(form.saveButton()->text(), "Test && save");  // "&&" shows one "&" on a button

    submit.immediate = true;
    test::await(form.testAndSaveServer());
    EXPECT_EQ(submit.entries.size(), 2);
    EXPECT_FALSE(form.chosenType());
    EXPECT_TRUE(form.urlField()->text().isEmpty());
    EXPECT_TRUE(form.tokenField()->text().isEmpty());
}

TEST(ServerConnectForm, AFailingSubmitLeavesTheFormUsableAndReachesTheCaller)
{
    ServerConnectForm form([](ServerConnectEntry) -> QCoro::Task<bool> {
        throw PelError(QStringLiteral("keyring locked"));
        co_return false;
    });
    form.chooseType("emby");
    form.urlField()->setText("http://h:8096");
    form.tokenField()->setText("k");
    EXPECT_THROW(test::await(form.testAndSaveServer()), PelError);
    EXPECT_FALSE(form.isBusy());
    EXPECT_TRUE(form.saveButton()->isEnabled());
}

}  // namespace
}  // namespace pel::servers
