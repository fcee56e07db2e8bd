// SPDX-License-Identifier: GPL-3.0-or-later
// Mail against a real relay (aiosmtpd) on the loopback range, the received
// message read back by Python's strict e-mail parser.
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"
#include "security/notify/SmtpTransport.h"
#include "tests/security/notify/ManualNoticeTimers.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;
using E = NotificationEvent;

namespace real_relay_test {

// 2025-03-01T18:04:05.123456Z
std::chrono::system_clock::time_point relayTestTime()
{
    // The value counts microseconds since 1970: 1740852245 seconds and 123456 microseconds. The
    // mail body shows all six digits of the fraction, while the Date header ends at the seconds.
    return std::chrono::system_clock::time_point(std::chrono::microseconds(1740852245123456LL));
}

// Debian's interpreter first: the package lives there.
QString pythonWithAiosmtpd()
{
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    // The first interpreter that can import the package wins, so the order of the list is the
    // order of preference.
    for (const QString& python : candidates) {
        if (!QFile::exists(python))
            continue;
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
        // An interpreter that does not start, hangs for 20 seconds, crashes or lacks the module
        // fails one of these checks, and the next candidate is tried.
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    // The empty result becomes the text of problem() in RealRelay, so a test stops with a message
    // that names the package.
    return QString();
}

// True only if the file opened and took every byte.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Runs the relay script as a child process and talks to it over its standard streams: the script
// prints a "PORT" line once, then one line of JSON for each message it takes, and it is told to
// stop by closing its input. The constructor blocks until the port is known and does not report
// failure itself, so a test has to check problem() before it uses port().
class RealRelay {
public:
    // The tests fill these by position, as in {mode, tls, user, delay}, so a change in the order
    // of the fields changes what they mean there.
    struct Options {
        QString mode = QStringLiteral("starttls");  // plain, starttls or tls
        // Not owned. It is read only while the constructor writes the certificate and key files.
        const test::TestTls* tls = &test::sharedTestTls();
        QString user = QStringLiteral("alerts@example.test");
        // The late confirmation test sets 120 here, far beyond its total time-out of 1.5 seconds.
        double dataDelaySeconds = 0;
    };

    explicit RealRelay(Options options)
    {
        const QString python = pythonWithAiosmtpd();
        if (python.isEmpty()) {
            m_problem = QStringLiteral("python3 with aiosmtpd is missing (apt-get install python3-aiosmtpd)");
            return;
        }
        // The script takes paths, not PEM text, so both files go into a temporary folder that
        // lasts as long as this object.
        const QString cert = m_dir.filePath(QStringLiteral("relay.crt"));
        const QString key = m_dir.filePath(QStringLiteral("relay.key"));
        writeFile(cert, options.tls->certificate.toPem());
        writeFile(key, options.tls->key.toPem());
        m_process.start(python,
                        {QStringLiteral(PEL_REAL_RELAY_SCRIPT), QStringLiteral("--mode"), options.mode,
                         QStringLiteral("--cert"), cert, QStringLiteral("--key"), key, QStringLiteral("--user"),
                         options.user, QStringLiteral("--data-delay"), QString::number(options.dataDelaySeconds)});
        QElapsedTimer waited;
        waited.start();
        // Waits in steps of at most one second, so that a script that has died is noticed long
        // before the 20 seconds are over.
        while (m_port == 0 && waited.elapsed() < 20000) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(1000)) {
                // No output within the step can mean a slow start or a dead process. Only the dead
                // one ends the loop.
                if (m_process.state() == QProcess::NotRunning)
                    break;
                continue;
            }
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                // Other lines are skipped. From "PORT 40123" the text after the fifth character,
                // "40123", becomes the port.
                if (line.startsWith("PORT "))
                    m_port = quint16(line.mid(5).toUInt());
            }
        }
        // Zero means that no port was announced, whether the script ended, stayed silent or
        // printed something that is not a number. Its error output then explains the failure.
        if (m_port == 0)
            m_problem =
                QStringLiteral("the relay did not start: ") + QString::fromUtf8(m_process.readAllStandardError());
    }
    ~RealRelay()
    {
        // Also the way out when no interpreter was found and the process was never started.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // The end of its input asks the script to stop by itself. It gets five seconds before it
        // is killed, and the second wait collects the killed process before its QProcess goes
        // away.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    const QString& problem() const { return m_problem; }
    quint16 port() const { return m_port; }

    // Every message recorded so far; waits up to `wait` for the n-th.
    const QList<Json>& messages(qsizetype atLeast = 0, int wait = 0)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Only whole lines are parsed; a message that has arrived in part stays in the buffer
            // for the next round.
            while (m_process.canReadLine())
                m_messages << Json::parse(m_process.readLine().trimmed().toStdString());
            // With the default arguments this ends the first round, so the call returns what has
            // already come in without waiting.
            if (m_messages.size() >= atLeast || waited.elapsed() >= wait)
                break;
            // Time passes between the check above and this line, so the rest can drop below zero,
            // for example 5000 - 5001 = -1. QProcess takes -1 as "wait without limit", hence the
            // floor of one millisecond.
            m_process.waitForReadyRead(int(std::max<qint64>(1, wait - waited.elapsed())));
        }
        return m_messages;
    }

private:
    // Declared before the process and so destroyed after it: the certificate files are there for
    // as long as the child can run.
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_problem;
    // Collects over the whole life of the relay. A test that sends several mails through one relay
    // has to wait for a growing count.
    QList<Json> m_messages;
};

// The script hands over headers as pairs of name and value. The first pair whose name matches, in
// any case, wins, and a missing header gives an empty string. The tests first assert that the
// parser reported no error, since the headers are read without a check.
QString header(const Json& message, const char* name)
{
    for (const Json& pair : message["parsed"]["headers"])
        if (QString::fromStdString(pair[0].get<std::string>()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(pair[1].get<std::string>());
    return QString();
}

// Line ends become plain newlines, so the expected texts do not depend on the CRLF of the mail.
QString parsedBody(const Json& message)
{
    QString body = QString::fromStdString(message["parsed"].value("body", std::string()));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return body;
}

}  // namespace real_relay_test

using namespace real_relay_test;

class RealRelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The relay shows a certificate signed by this authority, so without it the TLS handshake
        // would be refused.
        options.extraCaCertificates = {test::sharedTestTls().authority};
        // A fixed clock lets the tests compare the Date header and the time in the body exactly.
        options.now = relayTestTime;
        options.connectTimeout = std::chrono::milliseconds(5000);
        options.smtpTotalTimeout = std::chrono::milliseconds(15000);
    }
    // Stores the settings of one endpoint under keys that end in its id. An argument left out is
    // not written, and a value from an earlier call with the same id stays. That is why, in the
    // display name test, the row without a name has to come first.
    void smtpSecrets(const QString& id, quint16 port, const QString& user,
                     const std::optional<QString>& sender = std::nullopt,
                     const std::optional<QString>& security = std::nullopt,
                     const std::optional<QString>& senderName = std::nullopt)
    {
        if (security)
            secret("smtp_security_" + id, *security);
        if (senderName)
            secret("smtp_display_name_" + id, *senderName);
        secret("smtp_host_" + id, QStringLiteral("127.0.0.2"));
        secret("smtp_port_" + id, QString::number(port));
        secret("smtp_user_" + id, user);
        secret("smtp_recipient_" + id, QStringLiteral("you@example.test"));
        secret("smtp_password_" + id, QStringLiteral("relay-pass"));
        // Without a sender the mail comes from the login name, which then has to be a mail
        // address.
        if (sender)
            secret("smtp_sender_" + id, *sender);
    }
    void secret(const QString& key, const QString& value) { await(store.write(key, value)); }
    // Carries only what is not secret. The port, login and recipient are looked up in the store by
    // the same id.
    static NotificationEndpoint endpoint(const QString& id)
    {
        NotificationEndpoint e;
        e.id = id;
        e.type = QStringLiteral("smtp");
        e.url = QStringLiteral("127.0.0.2");
        e.enabledEvents = {E::renameError};
        return e;
    }
    bool send(const QString& id, const Json& details)
    {
        // The service is built anew for each mail from the current options, so a test can change
        // time-outs or ports between two sends.
        NotificationService mailer(prefs, store, &center, options);
        return await(mailer.sendSmtp(endpoint(id), E::renameError, details));
    }

    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    TimerBoard timers;
    InAppNoticeCenter center{prefs, timers.make()};
    NotificationService::Options options;
};

// Both TLS set-ups, an ASCII and a non-ASCII body: the strict parser takes
// every message, with its date, id, MIME version and a 7-bit encoding.
TEST_F(RealRelayTest, MailReadsStrictlyOverStartTlsAndImplicitTls)
{
    // The file name decides the expected encoding: plain ASCII in short lines goes as 7bit, while
    // a letter such as é or a name of 1200 characters needs quoted-printable.
    struct Case {
        QString mode;
        QString file;
        QString encoding;
    } cases[] = {
        {QStringLiteral("starttls"), QStringLiteral("/home/you/Films/Heat (1995).mkv"), QStringLiteral("7bit")},
        {QStringLiteral("starttls"), QStringLiteral("/home/you/Films/Amélie – Ωmega (2001).mkv"),
         QStringLiteral("quoted-printable")},
        {QStringLiteral("tls"), QStringLiteral("/home/you/Films/Amélie – Ωmega (2001).mkv"),
         QStringLiteral("quoted-printable")},
        // A line longer than 7-bit mail allows is wrapped, never cut.
        {QStringLiteral("tls"), QStringLiteral("/x/") + QString(1200, u'a') + QStringLiteral(".mkv"),
         QStringLiteral("quoted-printable")},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, so the very long name does not flood the output of a failure.
        SCOPED_TRACE(c.mode.toStdString() + " " + c.file.left(40).toStdString());
        // A new relay for each row starts with an empty list, so a count of one below means
        // exactly this row's mail.
        RealRelay relay({c.mode});
        ASSERT_TRUE(relay.problem().isEmpty()) << relay.problem().toStdString();
        // Implicit TLS on the relay's own port, not 465: the endpoint's choice.
        smtpSecrets("m", relay.port(), QStringLiteral("alerts@example.test"), std::nullopt, c.mode);
        Json details = Json::object();
        details["file"] = c.file.toStdString();
        LogCapture log;
        EXPECT_TRUE(send("m", details));
        EXPECT_TRUE(log.contains("NotificationService: SMTP sent to you@example.test"));
        // The relay's line can reach this process after the send has returned, hence the wait of
        // up to ten seconds.
        ASSERT_EQ(relay.messages(1, 10000).size(), 1);
        const Json& m = relay.messages().first();
        // Has to stop the test here: after a parse error the fields read below may not exist.
        ASSERT_FALSE(m["parsed"].contains("error")) << m["parsed"]["error"].get<std::string>();
        EXPECT_TRUE(m["encrypted"].get<bool>());
        EXPECT_TRUE(m["authenticated"].get<bool>());
        EXPECT_EQ(m["from"], "alerts@example.test");
        EXPECT_EQ(m["recipients"], Json::array({"you@example.test"}));
        // No 8-bit data, since it is never announced.
        EXPECT_FALSE(m["eightBit"].get<bool>());
        EXPECT_EQ(header(m, "Date"), "Sat, 01 Mar 2025 18:04:05 +0000");
        EXPECT_EQ(header(m, "From"), "Pelorin <alerts@example.test>");
        EXPECT_EQ(header(m, "To"), "you@example.test");
        EXPECT_EQ(header(m, "Subject"), "PEL Notification: renameError");
        EXPECT_EQ(header(m, "MIME-Version"), "1.0");
        EXPECT_EQ(header(m, "Content-Transfer-Encoding"), c.encoding);
        // The part before the @ differs from mail to mail, so only its form is checked: 36 hex
        // digits and dashes, then the domain of the sender.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@example\\.test>$"))
                        .match(header(m, "Message-ID"))
                        .hasMatch())
            << header(m, "Message-ID").toStdString();
        EXPECT_EQ(m["parsed"]["charset"], "utf-8");
        // The mail carries only the last part of the path: "/home/you/Films/Heat (1995).mkv" is
        // sent as "Heat (1995).mkv".
        const QString name = c.file.mid(c.file.lastIndexOf(u'/') + 1);
        EXPECT_EQ(parsedBody(m), QStringLiteral("Event: renameError\nTime: 2025-03-01T18:04:05.123456Z\n\n"
                                                "Details:\n{\n  \"file\": \"") +
                                     name + QStringLiteral("\"\n}\n"));
    }
}

TEST_F(RealRelayTest, PlainRelayNeverHearsTheLogin)
{
    RealRelay relay({QStringLiteral("plain")});
    ASSERT_TRUE(relay.problem().isEmpty()) << relay.problem().toStdString();
    // No security choice is stored, so the default applies. It does not fall back to an open
    // connection: the send fails, an error is logged and the relay records no mail.
    smtpSecrets("p", relay.port(), QStringLiteral("alerts@example.test"));
    LogCapture log;
    EXPECT_FALSE(send("p", Json::object()));
    EXPECT_TRUE(log.contains("NotificationService: SMTP error: "));
    EXPECT_TRUE(relay.messages().isEmpty());
}

// A relay that logs in with a key name: the mail comes from the address given,
// under the display name given, quoted as RFC 5322 wants where it must be.
TEST_F(RealRelayTest, KeyLoginSendsFromTheGivenSenderAndName)
{
    // The login "apikey" is no mail address, so the sender has to be stored separately.
    RealRelay relay({QStringLiteral("starttls"), &test::sharedTestTls(), QStringLiteral("apikey")});
    ASSERT_TRUE(relay.problem().isEmpty()) << relay.problem().toStdString();
    // A name of plain words goes as it is, a comma or quotes need a quoted string with
    // backslashes, and letters outside ASCII need an encoded word. The parser undoes only the last
    // of these, so the two columns differ in that row alone.
    struct Case {
        std::optional<QString> name;
        QString wire;    // the From line as sent
        QString parsed;  // as the strict parser reads it back
    } cases[] = {
        {std::nullopt, "Pelorin <alerts@example.test>", "Pelorin <alerts@example.test>"},
        {QStringLiteral("Home Server"), "Home Server <alerts@example.test>", "Home Server <alerts@example.test>"},
        {QStringLiteral("Media, \"Den\""), "\"Media, \\\"Den\\\"\" <alerts@example.test>",
         "\"Media, \\\"Den\\\"\" <alerts@example.test>"},
        {QStringLiteral("Médiathèque"), "=?UTF-8?B?TcOpZGlhdGjDqHF1ZQ==?= <alerts@example.test>",
         "Médiathèque <alerts@example.test>"},
    };
    // One relay serves all rows, so the expected count grows by one with each mail, and the newest
    // message belongs to the current row.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire.toStdString());
        smtpSecrets("k", relay.port(), QStringLiteral("apikey"), QStringLiteral("alerts@example.test"), std::nullopt,
                    c.name);
        EXPECT_TRUE(send("k", Json::object()));
        ASSERT_EQ(relay.messages(++sent, 10000).size(), sent);
        const Json& m = relay.messages().last();
        ASSERT_FALSE(m["parsed"].contains("error")) << m["parsed"]["error"].get<std::string>();
        EXPECT_EQ(m["from"], "alerts@example.test");
        // Looks at the bytes as they were received, which the script passes on in base64. The line
        // ends on both sides prove that the header stands on one line of its own, with nothing
        // before or after it.
        EXPECT_TRUE(QByteArray::fromBase64(QByteArray::fromStdString(m["raw"].get<std::string>()))
                        .contains("\r\nFrom: " + c.wire.toUtf8() + "\r\n"));
        EXPECT_EQ(header(m, "From"), c.parsed);
    }
}

// The security choice against a relay that speaks the other one: the failure
// names the likely wrong choice instead of only timing out or failing TLS.
TEST_F(RealRelayTest, AWrongSecurityChoiceIsNamed)
{
    // In the first row both sides wait: the client for a greeting in plain text, the relay for a
    // TLS hello. In the second the relay greets in plain text where the client expects TLS.
    struct Case {
        QString mode;    // what the relay speaks
        QString chosen;  // what the endpoint says
        const char* sentence;
    } cases[] = {
        {QStringLiteral("tls"), QStringLiteral("starttls"),
         "The relay accepted the connection but sent no greeting, as a relay that expects implicit TLS does: choose "
         "\"Implicit TLS\" for this endpoint instead of STARTTLS"},
        {QStringLiteral("starttls"), QStringLiteral("tls"),
         "The relay answered the TLS hello in plain text, as a relay that expects STARTTLS does: choose "
         "\"STARTTLS\" for this endpoint instead of implicit TLS"},
    };
    // The first row can end only by a time-out, so the limits are shortened to keep the test
    // quick.
    options.connectTimeout = std::chrono::milliseconds(1500);
    options.smtpTotalTimeout = std::chrono::milliseconds(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        RealRelay relay({c.mode});
        ASSERT_TRUE(relay.problem().isEmpty()) << relay.problem().toStdString();
        smtpSecrets("w", relay.port(), QStringLiteral("alerts@example.test"), std::nullopt, c.chosen);
        LogCapture log;
        EXPECT_FALSE(send("w", Json::object()));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.sentence))) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(relay.messages().isEmpty());
    }
}

// A relay that takes the whole mail and confirms it only long after the
// total time-out: the exchange ends at the time-out, and the mail counts as
// sent (sending it again could deliver it twice).
TEST_F(RealRelayTest, LateConfirmationIsBoundedAndCountsAsSent)
{
    for (const QString& mode : {QStringLiteral("starttls"), QStringLiteral("tls")}) {
        SCOPED_TRACE(mode.toStdString());
        RealRelay relay({mode, &test::sharedTestTls(), QStringLiteral("alerts@example.test"), 120});
        ASSERT_TRUE(relay.problem().isEmpty()) << relay.problem().toStdString();
        // No security choice is stored here, so the port decides. Listing the relay's own port
        // selects implicit TLS; with only 465 in the list, the same relay is reached by STARTTLS.
        options.implicitTlsPorts = {mode == QLatin1String("tls") ? int(relay.port()) : 465};
        options.smtpTotalTimeout = std::chrono::milliseconds(1500);
        smtpSecrets("s", relay.port(), QStringLiteral("alerts@example.test"));
        LogCapture log;
        QElapsedTimer took;
        took.start();
        EXPECT_TRUE(send("s", Json::object()));
        // Leaves ample room above the time-out of 1.5 seconds, yet lies far below the 120 seconds
        // the relay would take to confirm.
        EXPECT_LT(took.elapsed(), 6000);
        EXPECT_TRUE(log.contains("NotificationService: SMTP sent to you@example.test, but the relay did not confirm"));
        EXPECT_FALSE(log.contains("SMTP error"));
        // The relay records the mail before it confirms it, which shows that the mail had arrived
        // in full when the client gave up.
        EXPECT_EQ(relay.messages(1, 5000).size(), 1);
    }
}

// The extra authority is trusted besides the system's, not instead of them.
TEST(SmtpTransport, ExtraAuthorityAddsToTheSystemOnes)
{
    // This test calls sendSmtpMail directly, without the service, so it can choose the file that
    // is read as the system's bundle.
    const test::TestTls& system = test::sharedTestTls();  // signs the relay's certificate
    const test::TestTls extra = test::makeTestTls();
    QTemporaryDir dir;
    const QString systemFile = dir.filePath(QStringLiteral("system.pem"));
    const QString otherFile = dir.filePath(QStringLiteral("other.pem"));
    ASSERT_TRUE(writeFile(systemFile, system.authority.toPem()));
    ASSERT_TRUE(writeFile(otherFile, extra.authority.toPem()));
    RealRelay relay({QStringLiteral("tls"), &system});
    ASSERT_TRUE(relay.problem().isEmpty()) << relay.problem().toStdString();

    SmtpJob job;
    job.host = QStringLiteral("127.0.0.2");
    job.port = relay.port();
    job.implicitTls = true;
    job.user = QStringLiteral("alerts@example.test");
    job.password = QStringLiteral("relay-pass");
    job.recipient = QStringLiteral("you@example.test");
    job.message = "Subject: t\r\n\r\nt\r\n";
    // This authority did not sign the relay's certificate. The first mail can pass only if the
    // system file is still read beside it; if the extra one replaced the system's, the handshake
    // would fail.
    job.extraCaPem = extra.authority.toPem();
    job.connectTimeout = std::chrono::milliseconds(5000);
    job.totalTimeout = std::chrono::milliseconds(15000);
    job.systemCaFile = systemFile;
    SmtpResult result = await(sendSmtpMail(job));
    EXPECT_EQ(result.outcome, SmtpResult::Outcome::accepted) << result.reason.toStdString();

    // Neither bundle knows the relay's authority: refused.
    job.systemCaFile = otherFile;
    result = await(sendSmtpMail(job));
    EXPECT_EQ(result.outcome, SmtpResult::Outcome::failed);
    // Two jobs were sent but only the accepted one left a message.
    EXPECT_EQ(relay.messages(1, 5000).size(), 1);
}
