// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/OutboundAddress.h"

#include <gtest/gtest.h>

using namespace pel::net;

// Checks how a host is brought to one normal form and how outbound rules then judge URLs by it.
// Both tests walk tables, so a new spelling or address range needs only a row. The order matters
// in the code under test: a loopback address written as a number must be normalised before it is
// judged.
TEST(OutboundAddress, LiteralsAreReadInEveryResolverForm)
{
    // 2130706433 is 0x7f000001, or 127.0.0.1. In "127.1" the last part fills the three remaining
    // bytes. A leading 0 means octal, so 0177 is 127 while 08 is no number. 4294967296 is 2^32 and
    // no longer fits.
    struct Case {
        const char* host;
        const char* normal;  // "" when not a literal address
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"2130706433", "127.0.0.1"},
        {"0x7f000001", "127.0.0.1"},
        {"0x7f.1", "127.0.0.1"},
        {"0177.0.0.1", "127.0.0.1"},
        {"127.1", "127.0.0.1"},
        {"127.0.1", "127.0.0.1"},
        {"10.0.0.1.", "10.0.0.1"},
        {"[::ffff:127.0.0.1]", "127.0.0.1"},
        {"::ffff:7f00:1", "127.0.0.1"},
        {"::169.254.169.254", "169.254.169.254"},
        {"[FD00::1]", "fd00::1"},
        {"::1", "::1"},
        {"256.0.0.1", ""},
        {"1.2.3.4.5", ""},
        {"08.1.1.1", ""},
        {"0x", "0.0.0.0"},
        {"4294967296", ""},
        {"Example.COM.", ""},
        {"1.2.3.a", ""},
    };
    for (const Case& c : cases) {
        const OutboundHost h = normalizeOutboundHost(QString::fromLatin1(c.host));
        if (*c.normal) {
            ASSERT_TRUE(h.address) << c.host;
            EXPECT_EQ(h.text, QString::fromLatin1(c.normal)) << c.host;
        } else {
            EXPECT_FALSE(h.address) << c.host;
        }
    }
    EXPECT_EQ(normalizeOutboundHost("Example.COM.").text, "example.com");
}

TEST(OutboundAddress, RulesJudgeTheNormalisedHost)
{
    using L = OutboundRules::Loopback;
    const OutboundRules strict;
    OutboundRules lan;
    lan.allowPrivateNetworks = true;
    OutboundRules usual;
    usual.loopback = L::usualRefused;
    struct Case {
        const char* url;
        const OutboundRules* rules;
        bool allowed;
    } cases[] = {
        {"https://8.8.8.8/", &strict, true},
        {"https://172.32.0.1/", &strict, true},
        {"https://example.com/x", &strict, true},
        {"https://10.0.0.1/", &strict, false},
        {"https://172.20.0.1/", &strict, false},
        {"https://169.254.169.254/", &strict, false},
        {"https://0.1.2.3/", &strict, false},
        {"https://127.0.0.1/", &strict, false},
        {"https://[fd00::1]/", &strict, false},
        {"http://2130706433/", &strict, false},
        {"http://[::ffff:169.254.169.254]/", &strict, false},
        {"http://localhost:8080/", &strict, false},
        {"http://metadata.google.internal/", &strict, false},
        {"http://224.0.0.1/", &strict, false},
        {"ftp://8.8.8.8/", &strict, false},
        {"https://192.168.1.10/", &lan, true},
        {"https://[fe80::1]/", &lan, false},
        {"http://127.0.0.2:9000/", &usual, true},
        {"http://127.0.0.1:9000/", &usual, false},
        {"http://0x7f.1:9000/", &usual, false},
        {"http://[::1]/", &usual, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!checkOutboundAddress(QUrl(QString::fromLatin1(c.url)), *c.rules).has_value(), c.allowed) << c.url;
    OutboundRules https;
    https.requireHttps = true;
    EXPECT_TRUE(checkOutboundAddress(QUrl("http://8.8.8.8/"), https));
    // The check built from the rules gives the same verdict as a direct call.
    EXPECT_FALSE(outboundHopCheck(usual)(QUrl("http://127.0.0.2/")));
}
