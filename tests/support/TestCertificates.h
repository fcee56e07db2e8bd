// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Certificates made at test time: a throw-away certificate authority and a
// server certificate it signed, for TLS fakes on the loopback range.

#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

namespace pel::test {

struct TestTls {
    QSslCertificate authority;    // trust this one in the client under test
    QSslCertificate certificate;  // the server's, signed by `authority`
    QSslKey key;                  // the server's private key
};

// `hosts`: IP literals and names the server certificate is valid for.
TestTls makeTestTls(const QStringList& hosts = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1"),
                                                QStringLiteral("localhost")});

// One set per test program (making keys takes a few milliseconds).
const TestTls& sharedTestTls();

}  // namespace pel::test
