// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one check of outbound addresses that come from outside (poster
// addresses, webhooks, servers' answers, redirect targets). A literal host is
// first read the way the system's resolver reads it — "2130706433",
// "0x7f.1", "0177.0.0.1", "127.1" and "::ffff:127.0.0.1" are all 127.0.0.1 —
// so that no spelling slips past a rule. Host names are judged by their text
// only (no resolution).

#include "core/net/HttpClient.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace pel::net {

struct OutboundHost {
    // Lower case, without brackets or a trailing dot; a literal address in
    // its canonical form (an IPv4-mapped IPv6 address as plain IPv4).
    QString text;
    std::optional<QHostAddress> address;  // set for a literal address
};

OutboundHost normalizeOutboundHost(const QString& host);

// An IPv4 literal in any of the resolver's forms (one to four parts, each
// decimal, octal with a leading 0 or hexadecimal with 0x); nothing otherwise.
std::optional<quint32> parseIpv4Literal(const QString& text);

enum class AddressRange {
    publicAddress,
    loopback,        // 127.0.0.0/8, ::1
    unspecified,     // 0.0.0.0/8, ::
    linkLocal,       // 169.254.0.0/16, fe80::/10 (cloud instance metadata lives here)
    privateNetwork,  // 10/8, 172.16/12, 192.168/16
    uniqueLocal,     // fc00::/7
    multicast,       // 224/4, ff00::/8, and 255.255.255.255
};

AddressRange addressRangeOf(const QHostAddress& address);

struct OutboundRules {
    enum class Loopback {
        refused,       // all of 127.0.0.0/8, ::1 and "localhost"
        usualRefused,  // only 127.0.0.1, ::1 and "localhost" (in any spelling)
        allowed,
    };
    Loopback loopback = Loopback::refused;
    bool allowPrivateNetworks = false;  // 10/8, 172.16/12, 192.168/16, fc00::/7
    bool allowLinkLocal = false;
    bool requireHttps = false;
    // Names refused whatever they resolve to (compared in lower case).
    QStringList blockedNames = {QStringLiteral("metadata.google.internal"), QStringLiteral("metadata.azure.com")};
};

// A refusal reason, or nothing when the address may be reached.
std::optional<QString> checkOutboundAddress(const QUrl& url, const OutboundRules& rules = {});

// The check as a hop check of the HTTP client, applied to every redirect.
HopCheck outboundHopCheck(OutboundRules rules = {});

}  // namespace pel::net
