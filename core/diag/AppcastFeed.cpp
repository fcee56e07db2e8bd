// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/AppcastFeed.h"

#include <QXmlStreamReader>

namespace pel {

namespace {

// Reads a release feed and turns the outcome of a package signature check into a result and a
// sentence for the user. readItems() makes the single pass over the XML, gathering each item's
// version texts and enclosure attributes, and both parsers work on that list. parseAppcast() stops
// at the first Linux enclosure with an address and throws on bad XML, while
// parseAppcastEnclosures() keeps every enclosure with an address and answers bad XML with an empty
// list. The signature functions keep no state between calls.
struct FeedItem {
    std::optional<QString> version;       // first "sparkle:version" child
    std::optional<QString> shortVersion;  // first "sparkle:shortVersionString" child
    QList<QXmlStreamAttributes> enclosures;
    // An empty "sparkle:version" element still counts as present, so the short version does not
    // replace it and nonEmpty() later turns it into no version.
    std::optional<QString> itemVersion() const { return version ? version : shortVersion; }
};

std::optional<QString> nonEmpty(QString text)
{
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The items in document order. Names are compared as written, prefix and all:
// the feeds do not always declare the "sparkle" namespace.
QList<FeedItem> readItems(const QString& xml, QString* error)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    QList<FeedItem> items;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.qualifiedName() != u"item")
            continue;
        FeedItem item;
        // Visits direct children and ends at the item's end tag. Each branch must consume its
        // whole element, or the next call would enter its children or take its end tag for the
        // item's.
        while (reader.readNextStartElement()) {
            const QStringView name = reader.qualifiedName();
            if (name == u"enclosure") {
                item.enclosures.append(reader.attributes());
                reader.skipCurrentElement();
            } else if (name == u"sparkle:version" && !item.version) {
                // IncludeChildElements keeps the text when the element holds nested markup; the
                // default mode would raise an error and lose the whole feed.
                item.version = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == u"sparkle:shortVersionString" && !item.shortVersion) {
                item.shortVersion = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                reader.skipCurrentElement();
            }
        }
        items.append(item);
    }
    if (reader.hasError() && error)
        *error = reader.errorString();
    // An error anywhere drops the items read before it too, so a feed cut off halfway never passes
    // for a shorter one.
    return reader.hasError() ? QList<FeedItem>() : items;
}

}  // namespace

std::optional<AppcastRelease> parseAppcast(const QString& xml)
{
    QString error;
    const QList<FeedItem> items = readItems(xml, &error);
    if (!error.isEmpty() || xml.trimmed().isEmpty())
        throw AppcastFormatError(QStringLiteral("appcast is not valid XML: ") +
                                 (error.isEmpty() ? QStringLiteral("no document") : error));
    for (const FeedItem& item : items)
        for (const QXmlStreamAttributes& enclosure : item.enclosures) {
            if (enclosure.value(QStringLiteral("sparkle:os")) != u"linux")
                continue;
            const QString url = enclosure.value(QStringLiteral("url")).toString();
            if (url.isEmpty())
                continue;
            AppcastRelease release{url, {}, {}};
            // The enclosure's own attribute decides whenever it is there, even when blank: with
            // the attribute " " and an item version of "2.1" the release has no version.
            release.version = enclosure.hasAttribute(QStringLiteral("sparkle:version"))
                                  ? nonEmpty(enclosure.value(QStringLiteral("sparkle:version")).toString())
                                  : nonEmpty(item.itemVersion().value_or(QString()));
            const QString signature = enclosure.value(QStringLiteral("sparkle:edSignature")).toString();
            // A release without a signature is still returned, with the field unset, so the caller
            // has to handle that case.
            if (!signature.isEmpty())
                release.signature = signature;
            return release;
        }
    return std::nullopt;
}

QList<AppcastEnclosure> parseAppcastEnclosures(const QString& xml)
{
    QString error;
    const QList<FeedItem> items = readItems(xml, &error);
    QList<AppcastEnclosure> out;
    if (!error.isEmpty())
        return out;
    for (const FeedItem& item : items)
        for (const QXmlStreamAttributes& enclosure : item.enclosures) {
            const QString url = enclosure.value(QStringLiteral("url")).toString();
            if (url.isEmpty())
                continue;
            AppcastEnclosure entry;
            entry.url = url;
            entry.os = enclosure.value(QStringLiteral("sparkle:os")).toString().trimmed().toLower();
            entry.version = enclosure.hasAttribute(QStringLiteral("sparkle:version"))
                                ? nonEmpty(enclosure.value(QStringLiteral("sparkle:version")).toString())
                                : nonEmpty(item.itemVersion().value_or(QString()));
            entry.signature = nonEmpty(enclosure.value(QStringLiteral("sparkle:edSignature")).toString());
            out.append(entry);
        }
    return out;
}

std::optional<QByteArray> decodeUpdateSignature(const QString& signature)
{
    constexpr qsizetype kEd25519SignatureBytes = 64;
    const QString text = signature.trimmed();
    // toLatin1() has no defined result for characters outside Latin-1, so any text that is not
    // plain ASCII is refused before the conversion.
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Well-formed Base64 of another length is refused as well. The 64 bytes take 88 characters
    // with padding.
    if (!decoded || decoded.decoded.size() != kEd25519SignatureBytes)
        return std::nullopt;
    return decoded.decoded;
}

QString signatureCheckResultName(SignatureCheckResult result)
{
    return enumName(result);
}

SignatureVerdict classifyOpensslResult(int exitCode, const QString& output, const QString& error)
{
    if (exitCode == 0)
        return {std::nullopt, SignatureCheckResult::valid};
    // A non-zero exit alone does not condemn the package. Only this phrase, looked for in both
    // streams, means the check ran and the signature did not match; any other failure is put down
    // to the verifier.
    if ((output + u'\n' + error).contains(QStringLiteral("Signature Verification Failure")))
        return {std::nullopt, SignatureCheckResult::invalid};
    QString detail;
    // The first non-blank error line serves as the detail, cut to 200 characters below; without
    // one the exit code stands in, such as "exit code 127".
    for (const QString& line : error.split(u'\n')) {
        if (!line.trimmed().isEmpty()) {
            detail = line.trimmed();
            break;
        }
    }
    if (detail.isEmpty())
        detail = QStringLiteral("exit code %1").arg(exitCode);
    return {detail.left(200), SignatureCheckResult::verifierFailed};
}

QString signatureFailureText(SignatureCheckResult result, const std::optional<QString>& detail)
{
    switch (result) {
        case SignatureCheckResult::valid: return {};
        case SignatureCheckResult::invalid:
            return QStringLiteral(
                "The update did not pass its signature check, so it was deleted and nothing was "
                "installed. Get the latest version from the download page.");
        // Leaves the switch for the text below, the only one that takes the detail.
        case SignatureCheckResult::verifierFailed: break;
    }
    QString text = QStringLiteral(
        "The update's signature could not be checked because OpenSSL could not run on this "
        "computer. Install or update OpenSSL (1.1.1 or later) and try again. Nothing was "
        "installed.");
    if (detail && !detail->isEmpty())
        text += QStringLiteral(" Details: ") + *detail;
    return text;
}

}  // namespace pel
