// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/VersionNumbers.h"

#include "core/settings/PreferencesAccess.h"

#include <QRegularExpression>

#include <exception>

namespace pel {

namespace {

// The release number: trimmed, without pre-release tag and build metadata.
QString corePart(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Starts at the full length, so a text with neither sign is kept whole. The first sign of
    // either kind ends the core: "1.4.0-beta.2+7" gives "1.4.0".
    qsizetype cut = trimmed.size();
    for (qsizetype i = 0; i < trimmed.size(); ++i)
        if (trimmed[i] == u'+' || trimmed[i] == u'-') {
            cut = i;
            break;
        }
    return trimmed.left(cut);
}

// Digits are tested first because `toLongLong` would also accept a sign or surrounding spaces. A
// number too large for 64 bits gives none, so `comparePreRelease` treats it as text.
std::optional<qint64> decimal(const QString& identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    for (QChar c : identifier)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = identifier.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

// Characters other than digits are dropped and a piece without digits counts as 0: "v1.2" gives 1
// and 2, "1.x.3" gives 1, 0 and 3.
QList<qint64> numericVersionParts(const QString& text)
{
    QList<qint64> parts;
    for (const QString& piece : corePart(text).split(u'.')) {
        QString digits;
        for (QChar c : piece)
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        parts.append(digits.isEmpty() ? 0 : digits.toLongLong());
    }
    return parts;
}

// Stricter than `numericVersionParts`, which makes numbers out of any text: "1.4.0-beta" passes,
// "v1.4" and an empty text do not.
bool hasNumericCore(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return form.match(corePart(text)).hasMatch();
}

// The build metadata is cut off first, so a hyphen inside it starts no tag: "1.0+a-b" has none.
// Only the first hyphen separates, so "1.0-rc-2" gives "rc-2".
QString preReleaseTag(const QString& text)
{
    QString trimmed = text.trimmed();
    const qsizetype plus = trimmed.indexOf(u'+');
    if (plus >= 0)
        trimmed.truncate(plus);
    const qsizetype hyphen = trimmed.indexOf(u'-');
    return hyphen < 0 ? QString() : trimmed.mid(hyphen + 1);
}

// Returns 1, 0 or -1. An empty tag marks the finished release and ranks above any pre-release of
// the same number.
int comparePreRelease(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty())
        return 1;
    if (b.isEmpty())
        return -1;
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const std::optional<qint64> x = decimal(left[i]);
        const std::optional<qint64> y = decimal(right[i]);
        // Numbers compare by value, so "beta.10" is above "beta.9", which plain text order would
        // reverse.
        if (x && y) {
            if (*x != *y)
                return *x > *y ? 1 : -1;
        } else if (x) {
            // A numeric identifier ranks below a textual one, whatever its value.
            return -1;
        } else if (y) {
            return 1;
        } else {
            // Reduced to 1 or -1 because `isNewerVersion` tests for exactly 1.
            const int order = QString::compare(left[i], right[i], Qt::CaseSensitive);
            if (order != 0)
                return order > 0 ? 1 : -1;
        }
    }
    // With all shared identifiers equal, the longer tag wins: "beta.1" is above "beta".
    if (left.size() != right.size())
        return left.size() > right.size() ? 1 : -1;
    return 0;
}

// The numbers decide first and the tags only on a tie. Build metadata never counts, so "0.1.0+2"
// is not newer than "0.1.0+1".
bool isNewerVersion(const QString& candidate, const QString& reference)
{
    const QList<qint64> a = numericVersionParts(candidate);
    const QList<qint64> b = numericVersionParts(reference);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        // Missing places count as 0, so "1.2" and "1.2.0" tie.
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    // Tags are compared only when both cores are well formed; otherwise a tie in the numbers means
    // not newer.
    if (!hasNumericCore(candidate) || !hasNumericCore(reference))
        return false;
    return comparePreRelease(preReleaseTag(candidate), preReleaseTag(reference)) == 1;
}

// The match is exact, so an empty, unknown or differently cased text means stable.
UpdateChannel parseUpdateChannel(const QString& text)
{
    return text == QStringLiteral("beta") ? UpdateChannel::beta : UpdateChannel::stable;
}

QString updateChannelName(UpdateChannel channel)
{
    return channel == UpdateChannel::beta ? QStringLiteral("beta") : QStringLiteral("stable");
}

QCoro::Task<UpdateChannel> readUpdateChannel(PreferencesAccess& preferences)
{
    try {
        const std::optional<QString> stored = kUpdateChannelKey.stored(preferences);
        co_return parseUpdateChannel(stored.value_or(QString()));
    } catch (const std::exception&) {
        // An unreadable preference falls back to stable, so it neither stops the update check nor
        // puts the user on beta.
        co_return UpdateChannel::stable;
    }
}

// Unlike the read, a failure to store is not caught here and reaches the caller.
QCoro::Task<> writeUpdateChannel(PreferencesAccess& preferences, UpdateChannel channel)
{
    co_await kUpdateChannelKey.store(preferences, updateChannelName(channel));
}

// Any path the site address already has is replaced, not extended.
QUrl appcastUrlOn(const QUrl& site, UpdateChannel channel)
{
    QUrl url = site;
    url.setPath(channel == UpdateChannel::beta ? QStringLiteral("/appcast-beta.xml") : QStringLiteral("/appcast.xml"));
    return url;
}

QCoro::Task<QUrl> appcastUrlFor(PreferencesAccess& preferences, QUrl site)
{
    const UpdateChannel channel = co_await readUpdateChannel(preferences);
    co_return appcastUrlOn(site, channel);
}

// The first entry with exactly this version name decides. A missing history or an unlisted version
// gives `unknown`, not `safe`.
DowngradeSchemaVerdict downgradeSchemaVerdict(const std::optional<QList<QPair<QString, qint64>>>& history,
                                              const QString& version)
{
    if (!history)
        return DowngradeSchemaVerdict::unknown;
    for (const auto& [name, schema] : *history)
        if (name == version)
            return schema < kCurrentSchemaVersion ? DowngradeSchemaVerdict::blocked : DowngradeSchemaVerdict::safe;
    return DowngradeSchemaVerdict::unknown;
}

}  // namespace pel
