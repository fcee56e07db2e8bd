// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "jobs/ui/CloudDestinationsSection.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace pel;
using namespace pel::backup;

namespace {

// Runs the cloud destinations section against preferences and a secret store held in memory, with
// callbacks answering for the server and the user. make() ties those callbacks to the fixture's
// fields and they read them when called, so a test can change an answer between two calls without
// building a new section. Questions and connection attempts are noted in lists for the checks.
// Adding goes through the real dialog by way of fillAndAdd(), which has to run before a test or
// removal has a destination to work on. The section points into the fixture, so it must not
// outlive it.
class CloudSectionTest : public ::testing::Test {
protected:
    std::unique_ptr<CloudDestinationsSection> make()
    {
        CloudDestinationsLinks links;
        links.secure = &secure;
        links.clock = [this] { return now; };
        // A server with an untrusted certificate passes only once its
        // fingerprint is pinned.
        links.test = [this](CloudTestClient client) -> QCoro::Task<CloudTestOutcome> {
            // Noted before the verdict, so an attempt refused for its certificate counts too. The
            // certificate test relies on this when it counts attempts.
            tested.append(client);
            // The generic lambda works for S3 and WebDAV clients alike because both carry a
            // pinnedCertSha256.
            const auto pin = std::visit([](const auto& c) { return c.pinnedCertSha256; }, client);
            // Both sides are optionals: an unpinned client differs from a server that has a
            // certificate and is turned away. With no serverCertificate set, pins play no part.
            // The fingerprint goes back in the outcome, so the section can ask about it.
            if (serverCertificate && pin != serverCertificate)
                co_return CloudTestOutcome{QStringLiteral("Connection failed: untrusted"), serverCertificate};
            // No text in testAnswer means success; a text is the failure the section should show.
            co_return CloudTestOutcome{testAnswer, std::nullopt};
        };
        auto section = std::make_unique<CloudDestinationsSection>(prefs, std::move(links));
        // The parameters of these coroutines are taken by value, so they live in the coroutine's
        // frame and not in the caller's.
        section->answerRemove = [this](QString label) -> QCoro::Task<bool> {
            removeAsked << label;
            co_return removeYes;
        };
        section->answerTrust = [this](QString label, QString fingerprint) -> QCoro::Task<bool> {
            trustAsked << label + u' ' + fingerprint;
            co_return trustYes;
        };
        return section;
    }

    // Fills the real dialog as the user does and says what "Add" could do then.
    void fillAndAdd(CloudDestinationsSection& section, std::function<void(CloudDestinationDialog&)> fill)
    {
        // The section keeps this lambda after fillAndAdd() returns, so fill is captured by copy.
        section.answerAdd = [fill](CloudDestinationDialog* dialog) -> QCoro::Task<std::optional<CloudDestinationForm>> {
            fill(*dialog);
            // A user can't press a disabled button, so an incomplete form ends as a dialog that
            // gave no form.
            if (!dialog->primaryButton()->isEnabled())
                co_return std::nullopt;
            co_return dialog->form();
        };
        // Waits for the whole addition, so callers can check the list, the preferences and the
        // secret store right away.
        syncWait(section.addDestination());
    }

    // The close button's name of the bar with this title, or "" when none shows.
    QString closeNameOf(const QString& title) const
    {
        // Looks through the widgets of the whole application, so it doesn't matter which parent a
        // bar was given. A bar without a close button is passed over.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* bar = qobject_cast<NoticeBar*>(w); bar && bar->title() == title && bar->closeButton())
                return bar->closeButton()->toolTip();
        return {};
    }

    QStringList noticeTitles(QWidget*) const
    {
        QStringList titles;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* bar = qobject_cast<NoticeBar*>(w))
                titles << bar->title();
        return titles;
    }

    MemoryPreferences prefs;
    test::InMemorySecureStore secure;
    // A fixed start that moves when a test moves it, so results don't depend on the real time.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1734600000000, Qt::UTC);
    QList<CloudTestClient> tested;
    std::optional<QString> testAnswer;
    // The fingerprint a client must have pinned to get through; unset, the server accepts clients
    // with or without a pin.
    std::optional<QString> serverCertificate;
    QStringList trustAsked;
    // Starts as a refusal, so a test has to opt in before a certificate is accepted; removal below
    // starts as agreed.
    bool trustYes = false;
    QStringList removeAsked;
    bool removeYes = true;
};

TEST_F(CloudSectionTest, AddingKeepsFieldsAcrossTypesAndSavesOnlyCompleteForms)
{
    // Declared before the section on purpose. The section is owned by a unique_ptr and is also a
    // child of this window: locals die in reverse order, so the section goes first and detaches
    // itself. The other way round, the window would delete its child and the unique_ptr would
    // delete it again.
    QWidget window;
    std::unique_ptr<CloudDestinationsSection> section = make();
    section->setParent(&window);
    fillAndAdd(*section, [](CloudDestinationDialog& d) {
        d.field(QStringLiteral("label"))->setText(QStringLiteral("Office"));
        d.field(QStringLiteral("endpoint"))->setText(QStringLiteral("https://s3.example.com"));
    });
    EXPECT_TRUE(section->destinations().isEmpty()) << "an S3 destination without a bucket is not added";
    EXPECT_TRUE(secure.entries().isEmpty());

    fillAndAdd(*section, [](CloudDestinationDialog& d) {
        EXPECT_EQ(d.field(QStringLiteral("region"))->text(), QStringLiteral("us-east-1"));
        EXPECT_EQ(d.field(QStringLiteral("remotePrefix"))->text(), QStringLiteral("pel-backups/"));
        d.field(QStringLiteral("label"))->setText(QStringLiteral("Home"));
        // Typed while the dialog still shows S3 fields. The check on s3Bucket below proves that
        // the value survives the switch to WebDAV and is saved with the destination.
        d.field(QStringLiteral("bucket"))->setText(QStringLiteral("kept-bucket"));
        d.setType(CloudProviderType::webDav);
        // The label alone isn't enough after the switch: the filled bucket must not count for
        // WebDAV, whose URL is still empty.
        EXPECT_FALSE(d.primaryButton()->isEnabled());
        d.field(QStringLiteral("webDavUrl"))->setText(QStringLiteral("https://dav.example.com/"));
        d.field(QStringLiteral("password"))->setText(QStringLiteral("pw"));
        EXPECT_EQ(d.field(QStringLiteral("password"))->echoMode(), QLineEdit::Password);
    });
    ASSERT_EQ(section->destinations().size(), 1);
    const CloudBackupDestination home = section->destinations().first();
    EXPECT_EQ(home.type, CloudProviderType::webDav);
    EXPECT_EQ(home.s3Bucket, QStringLiteral("kept-bucket"));
    // The secret is found under the record's credentialsKey; the record itself holds just that
    // key.
    EXPECT_EQ(secure.entries().value(home.credentialsKey), QStringLiteral("pw"));
    EXPECT_EQ(readCloudDestinations(prefs), section->destinations());
    // Searches the raw stored text, so the password would be noticed in whatever field it turned
    // up.
    EXPECT_FALSE(kCloudDestinationsKey.stored(prefs)->contains(QStringLiteral("pw")));
}

TEST_F(CloudSectionTest, TestsNeedOnlineModeAndCredentialsAndReportTheAnswer)
{
    QWidget window;
    std::unique_ptr<CloudDestinationsSection> section = make();
    section->setParent(&window);
    fillAndAdd(*section, [](CloudDestinationDialog& d) {
        d.field(QStringLiteral("label"))->setText(QStringLiteral("Office"));
        d.field(QStringLiteral("endpoint"))->setText(QStringLiteral("https://s3.example.com"));
        d.field(QStringLiteral("bucket"))->setText(QStringLiteral("b"));
        d.field(QStringLiteral("accessKey"))->setText(QStringLiteral("AK"));
        d.field(QStringLiteral("secretKey"))->setText(QStringLiteral("SK"));
    });
    ASSERT_EQ(section->destinations().size(), 1);
    const CloudBackupDestination office = section->destinations().first();

    syncWait(BoolPreference("use_online_mode").store(prefs, false));
    syncWait(section->testDestination(office));
    EXPECT_TRUE(tested.isEmpty()) << "nothing is sent with online mode off";
    EXPECT_TRUE(noticeTitles(section.get())
                    .contains(QStringLiteral(
                        "Online mode is off. Turn it on in Settings → General to test this destination.")));

    // Removes the preference instead of storing true: the test then runs, which shows that a
    // missing value counts as online.
    syncWait(TextPreference("use_online_mode").remove(prefs));
    testAnswer = QStringLiteral("Connection failed: refused");
    syncWait(section->testDestination(office));
    ASSERT_EQ(tested.size(), 1);
    // The secret typed into the dialog has made the round trip through the secret store into the
    // client.
    EXPECT_EQ(std::get<S3TestClient>(tested.first()).secretKey, QStringLiteral("SK"));
    EXPECT_TRUE(noticeTitles(section.get()).contains(QStringLiteral("Connection failed: refused")));
    testAnswer.reset();
    syncWait(section->testDestination(office));
    EXPECT_TRUE(noticeTitles(section.get()).contains(QStringLiteral("Connection successful!")));

    syncWait(secure.remove(office.credentialsKey));
    syncWait(section->testDestination(office));
    // Still the two attempts from above, so the missing secret stopped this one before a client
    // was tried.
    EXPECT_EQ(tested.size(), 2);
    EXPECT_TRUE(noticeTitles(section.get()).contains(QStringLiteral("Missing credentials")));
    // closeNameOf() gives an empty name when no such bar exists, so this also requires the notices
    // of the earlier attempts to be there still.
    for (const QString& title : {QStringLiteral("Connection failed: refused"), QStringLiteral("Connection successful!"),
                                 QStringLiteral("Missing credentials")})
        EXPECT_EQ(closeNameOf(title), QStringLiteral("Dismiss")) << title.toStdString();
    EXPECT_EQ(section->destinations().size(), 1) << "a missing secret keeps the destination";
}

TEST_F(CloudSectionTest, AnUntrustedCertificateIsPinnedOnlyAfterTheUserAcceptsItsFingerprint)
{
    QWidget window;
    std::unique_ptr<CloudDestinationsSection> section = make();
    section->setParent(&window);
    fillAndAdd(*section, [](CloudDestinationDialog& d) {
        d.setType(CloudProviderType::webDav);
        d.field(QStringLiteral("label"))->setText(QStringLiteral("NAS"));
        d.field(QStringLiteral("webDavUrl"))->setText(QStringLiteral("https://nas.local/dav"));
        d.field(QStringLiteral("password"))->setText(QStringLiteral("pw"));
    });
    ASSERT_EQ(section->destinations().size(), 1);
    const CloudBackupDestination nas = section->destinations().first();
    // Builds 64 characters starting 0f1eaaaa. The uneven start makes a wrong order or grouping
    // visible in the fingerprint shown to the user.
    serverCertificate = QString(64, u'a').replace(0, 4, QStringLiteral("0f1e"));

    syncWait(section->testDestination(nas));
    // 64 hex digits make 32 pairs: 0F, 1E and thirty times AA, in capitals with colons between
    // them.
    EXPECT_EQ(trustAsked, QStringList{QStringLiteral("NAS 0F:1E:") + QStringList(30, QStringLiteral("AA")).join(u':')});
    EXPECT_EQ(tested.size(), 1);
    EXPECT_FALSE(section->destinations().first().pinnedCertSha256) << "refused: nothing is pinned";
    EXPECT_FALSE(readCloudDestinations(prefs).first().pinnedCertSha256);

    trustYes = true;
    syncWait(section->testDestination(nas));
    // One attempt from the refused round and two from this one: first without a pin, then with the
    // accepted fingerprint.
    ASSERT_EQ(tested.size(), 3) << "tested again once the certificate is trusted";
    EXPECT_EQ(std::get<WebDavTestClient>(tested.last()).pinnedCertSha256, serverCertificate);
    EXPECT_EQ(section->destinations().first().pinnedCertSha256, serverCertificate);
    EXPECT_EQ(readCloudDestinations(prefs).first().pinnedCertSha256, serverCertificate) << "kept with the destination";
    EXPECT_TRUE(noticeTitles(section.get()).contains(QStringLiteral("Connection successful!")));
}

TEST_F(CloudSectionTest, RemovingDeletesOnlyItsOwnSecretAfterTheConfirmation)
{
    QWidget window;
    std::unique_ptr<CloudDestinationsSection> section = make();
    section->setParent(&window);
    // No password is typed, yet both destinations are accepted and the counts below expect a
    // secret store entry for both.
    for (const char* label : {"First", "Second"}) {
        fillAndAdd(*section, [label](CloudDestinationDialog& d) {
            d.setType(CloudProviderType::webDav);
            d.field(QStringLiteral("label"))->setText(QString::fromLatin1(label));
            d.field(QStringLiteral("webDavUrl"))->setText(QStringLiteral("https://dav.example.com/"));
        });
        // Puts the second addition at a later clock reading than the first. The checks below need
        // the two to have separate credentials keys.
        now = now.addMSecs(1);
    }
    ASSERT_EQ(section->destinations().size(), 2);
    const CloudBackupDestination first = section->destinations().first();

    removeYes = false;
    syncWait(section->removeDestination(first));
    EXPECT_EQ(section->destinations().size(), 2);
    EXPECT_EQ(secure.entries().size(), 2);

    removeYes = true;
    // Makes the store fail for this one key. The record must then stay, since without it the key
    // to the remaining secret would be lost and the removal couldn't be tried again.
    secure.failWith(first.credentialsKey, SecureResult::Status::Error);
    syncWait(section->removeDestination(first));
    EXPECT_EQ(section->destinations().size(), 2) << "a failed deletion keeps the record";
    secure.clearFailures();

    syncWait(section->removeDestination(first));
    // Asked in all three rounds: declined, agreed with a failing store, and agreed with a working
    // one.
    EXPECT_EQ(removeAsked, (QStringList{QStringLiteral("First"), QStringLiteral("First"), QStringLiteral("First")}));
    ASSERT_EQ(section->destinations().size(), 1);
    EXPECT_EQ(section->destinations().first().label, QStringLiteral("Second"));
    EXPECT_FALSE(secure.entries().contains(first.credentialsKey));
    EXPECT_TRUE(secure.entries().contains(section->destinations().first().credentialsKey));
    EXPECT_EQ(readCloudDestinations(prefs), section->destinations());
}

}  // namespace
