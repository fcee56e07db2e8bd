// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/OutboundAddress.h"

namespace pel::net {

// Decides whether an outbound address may be reached. checkOutboundAddress tests the scheme, then
// has normalizeOutboundHost reduce the host to one canonical spelling, using parseIpv4Literal for
// the IPv4 forms. A literal address is then sorted by addressRangeOf and judged by its range,
// while a name is judged by its text alone. outboundHopCheck wraps this for the HTTP client. The
// rules compare canonical values, so normalization has to come first.
std::optional<quint32> parseIpv4Literal(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    quint64 values[4] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.isEmpty())
            return std::nullopt;
        int base = 10;
        if (part.size() > 1 && (part.startsWith(QLatin1String("0x")) || part.startsWith(QLatin1String("0X")))) {
            base = 16;
            part = part.mid(2);
            if (part.isEmpty())
                part = QStringLiteral("0");  // "0x" alone reads as 0, as the resolver does
        } else if (part.size() > 1 && part.startsWith(u'0')) {
            base = 8;
        }
        // The digits are checked by hand because toULongLong would also take a sign or surrounding
        // white space.
        for (QChar c : std::as_const(part)) {
            const bool ok = base == 16 ? (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'))
                                       : (c >= u'0' && c <= (base == 8 ? u'7' : u'9'));
            if (!ok)
                return std::nullopt;
        }
        if (part.size() > 16)
            return std::nullopt;
        bool ok = false;
        values[i] = part.toULongLong(&ok, base);
        if (!ok)
            return std::nullopt;
    }
    const qsizetype n = parts.size();
    quint64 result = 0;
    for (qsizetype i = 0; i < n - 1; ++i) {
        if (values[i] > 255)
            return std::nullopt;
        // Each part but the last fills one byte from the top: part 0 is shifted by 24 bits, part 1
        // by 16, part 2 by 8.
        result |= values[i] << (8 * (3 - i));
    }
    const quint64 lastMax = (quint64(1) << (8 * (5 - n))) - 1;
    if (values[n - 1] > lastMax)
        return std::nullopt;
    return quint32(result | values[n - 1]);
}

OutboundHost normalizeOutboundHost(const QString& host)
{
    QString text = host.trimmed().toLower();
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    // A fully qualified "localhost." names the same host, so the final dots go before any name is
    // compared.
    while (text.endsWith(u'.'))
        text.chop(1);
    OutboundHost out;
    if (const auto v4 = parseIpv4Literal(text)) {
        out.address = QHostAddress(*v4);
    } else if (text.contains(u':')) {
        QHostAddress v6;
        // The zone only picks a network interface and plays no part in the range: "fe80::1%eth0"
        // is read as "fe80::1".
        const QString withoutZone = text.section(u'%', 0, 0);
        if (v6.setAddress(withoutZone)) {
            bool mapped = false;
            const quint32 v4inside = v6.toIPv4Address(&mapped);
            const Q_IPV6ADDR raw = v6.toIPv6Address();
            // ::a.b.c.d (the old compatible form) reaches the same IPv4 host too.
            bool compatible = true;
            for (int i = 0; i < 12; ++i)
                compatible = compatible && raw[i] == 0;
            if (mapped)
                out.address = QHostAddress(v4inside);
            else if (compatible && (raw[12] | raw[13]) != 0)
                out.address = QHostAddress(quint32(raw[12]) << 24 | quint32(raw[13]) << 16 | quint32(raw[14]) << 8 |
                                           quint32(raw[15]));
            else
                out.address = v6;
        }
    }
    // Text that is no literal address stays as it is, with address unset, and is then treated as a
    // name.
    out.text = out.address ? out.address->toString() : text;
    return out;
}

AddressRange addressRangeOf(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        const quint32 first = a >> 24, second = (a >> 16) & 0xff;
        if (first == 127)
            return AddressRange::loopback;
        if (first == 0)
            return AddressRange::unspecified;
        if (first == 169 && second == 254)
            return AddressRange::linkLocal;
        if (first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168))
            return AddressRange::privateNetwork;
        if (first >= 224)
            return AddressRange::multicast;  // multicast, reserved and broadcast alike
        return AddressRange::publicAddress;
    }
    if (address.isLoopback())
        return AddressRange::loopback;
    if (address == QHostAddress(QHostAddress::AnyIPv6))
        return AddressRange::unspecified;
    if (address.isLinkLocal())
        return AddressRange::linkLocal;
    if (address.isUniqueLocalUnicast())
        return AddressRange::uniqueLocal;
    if (address.isMulticast())
        return AddressRange::multicast;
    return AddressRange::publicAddress;
}

std::optional<QString> checkOutboundAddress(const QUrl& url, const OutboundRules& rules)
{
    const QString scheme = url.scheme().toLower();
    // With requireHttps only https passes; without it http passes too. An address with no scheme
    // is refused either way.
    if (scheme != QLatin1String("https") && (rules.requireHttps || scheme != QLatin1String("http")))
        return rules.requireHttps ? QStringLiteral("only https addresses are allowed")
                                  : QStringLiteral("only http and https addresses are allowed");
    const OutboundHost host = normalizeOutboundHost(url.host(QUrl::FullyDecoded));
    if (host.text.isEmpty())
        return QStringLiteral("the address has no host");
    if (!host.address) {
        if (rules.blockedNames.contains(host.text, Qt::CaseInsensitive))
            return QStringLiteral("this host is not allowed");
        // Both refusing modes cover the name and its subdomains; only `allowed` lets them through.
        if ((host.text == QLatin1String("localhost") || host.text.endsWith(QLatin1String(".localhost"))) &&
            rules.loopback != OutboundRules::Loopback::allowed)
            return QStringLiteral("loopback addresses are not allowed");
        return std::nullopt;
    }
    switch (addressRangeOf(*host.address)) {
        case AddressRange::publicAddress: return std::nullopt;
        case AddressRange::loopback:
            if (rules.loopback == OutboundRules::Loopback::allowed)
                return std::nullopt;
            if (rules.loopback == OutboundRules::Loopback::usualRefused &&
                *host.address != QHostAddress(QHostAddress::LocalHost) &&
                *host.address != QHostAddress(QHostAddress::LocalHostIPv6))
                return std::nullopt;
            return QStringLiteral("loopback addresses are not allowed");
        case AddressRange::unspecified: return QStringLiteral("unspecified addresses are not allowed");
        case AddressRange::linkLocal:
            return rules.allowLinkLocal
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("link-local addresses are not allowed"));
        case AddressRange::privateNetwork:
        case AddressRange::uniqueLocal:
            return rules.allowPrivateNetworks
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("private network addresses are not allowed"));
        case AddressRange::multicast: return QStringLiteral("multicast and broadcast addresses are not allowed");
    }
    return std::nullopt;
}

HopCheck outboundHopCheck(OutboundRules rules)
{
    // The closure owns its rules, so the check can outlive the caller's copy.
    return [rules = std::move(rules)](const QUrl& url) { return checkOutboundAddress(url, rules); };
}

}  // namespace pel::net
