// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/TitleText.h"

#include "core/regex/EcmaRegex.h"

#include <QMutex>
#include <QUrl>
#include <QUrlQuery>
#include <QStringList>

namespace pel {

namespace titletext_detail {

bool isLetterMarkOrDigit(char32_t cp)
{
    switch (QChar::category(cp)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other: return true;
        default: return false;
    }
}

QMutex& dropMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<QString>& dropSet()
{
    static QSet<QString> set;
    return set;
}

QString upperFirst(const QString& piece)
{
    if (piece.isEmpty())
        return piece;
    const qsizetype firstLen = (piece.size() > 1 && piece.at(0).isHighSurrogate()) ? 2 : 1;
    return piece.left(firstLen).toUpper() + piece.mid(firstLen);
}

QString stemOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

}  // namespace titletext_detail

QString foldFullWidth(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        const char16_t u = ch.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            ch = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            ch = QChar(u' ');
    }
    return out;
}

QString collapseWhitespace(const QString& text)
{
    // The class [^\p{L}\p{M}\p{N}]+ walked by hand: this runs for every title
    // comparison, so it avoids a regex pass.
    const QString lower = foldFullWidth(text).toLower();
    QString out;
    out.reserve(lower.size());
    bool pendingBlank = false;
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = lower.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && lower.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
            len = 2;
        }
        if (titletext_detail::isLetterMarkOrDigit(cp)) {
            if (pendingBlank && !out.isEmpty())
                out.append(u' ');
            pendingBlank = false;
            out.append(QStringView(lower).mid(i, len));
        } else {
            pendingBlank = true;
        }
        i += len;
    }
    return out;
}

const QSet<QString>& englishSmallWords()
{
    static const QSet<QString> words = {QStringLiteral("a"),   QStringLiteral("an"),  QStringLiteral("the"),
                                        QStringLiteral("and"), QStringLiteral("but"), QStringLiteral("or"),
                                        QStringLiteral("nor"), QStringLiteral("for"), QStringLiteral("yet"),
                                        QStringLiteral("so"),  QStringLiteral("in"),  QStringLiteral("on"),
                                        QStringLiteral("at"),  QStringLiteral("to"),  QStringLiteral("by"),
                                        QStringLiteral("of"),  QStringLiteral("vs"),  QStringLiteral("is")};
    return words;
}

QString toTitleCase(const QString& text, const QString& languageCode)
{
    if (text.isEmpty())
        return text;
    static const QSet<QString> noSmallWords;
    const QSet<QString>& small =
        languageCode.toLower().startsWith(QStringLiteral("en")) ? englishSmallWords() : noSmallWords;
    QStringList pieces = text.split(u' ');
    const qsizetype last = pieces.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        if (i == 0 || i == last || !small.contains(piece.toLower()))
            piece = titletext_detail::upperFirst(piece);
        else
            piece = piece.toLower();
    }
    return pieces.join(u' ');
}

QSet<QString> configuredDropCharacters()
{
    QMutexLocker lock(&titletext_detail::dropMutex());
    return titletext_detail::dropSet();
}

void setConfiguredDropCharacters(const QSet<QString>& characters)
{
    QMutexLocker lock(&titletext_detail::dropMutex());
    titletext_detail::dropSet() = characters;
}

QString dropCharacters(const QString& text, const QSet<QString>& characters)
{
    if (characters.isEmpty())
        return text;
    QString kept;
    kept.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            len = 2;
        const QString cp = text.mid(i, len);
        if (!characters.contains(cp))
            kept += cp;
        i += len;
    }
    static const EcmaRegex blanks(QStringLiteral(R"(\s{2,})"));
    static const EcmaRegex beforeClose(QStringLiteral(R"(\s+([)\]}]))"));
    kept = blanks.replace(kept, QStringLiteral(" "), true);
    kept = beforeClose.replace(kept, QStringLiteral("$1"), true);
    return kept.trimmed();
}

QString dropCharacters(const QString& text)
{
    return dropCharacters(text, configuredDropCharacters());
}

QString sanitizeFileName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u <= 0x1F || u == 0x7F)
            continue;
        switch (u) {
            case u'\\':
            case u'/':
            case u':':
            case u'*':
            case u'?':
            case u'"':
            case u'<':
            case u'>':
            case u'|': continue;
            default: out.append(ch);
        }
    }
    out = dropCharacters(out);
    static const EcmaRegex dotRuns(QStringLiteral(R"(\.{2,})"));
    out = dotRuns.replace(out, QStringLiteral("."), true).trimmed();
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    return out.trimmed();
}

bool looksLikeReleaseName(const QString& fileName, const QString& filePath)
{
    static const EcmaRegex marker(QStringLiteral(R"(s\d{1,2}[ ._-]*e\d{1,3}|\b\d{1,2}x\d{1,3}\b|\bepisode[ ._-]*\d+)"),
                                  QStringLiteral("i"));
    static const EcmaRegex separators(QStringLiteral(R"([._-]+)"));
    static const EcmaRegex releaseTag(
        QStringLiteral(
            R"(\b(4|8)k\b|\b(360|480|540|576|720|1080|1440|2160)p\b|blu[ ._-]?ray|b[rd]rip|web[ ._-]?rip|web[ ._-]?dl|hdtv|dvd[ ._-]?rip|remux|x26[45]|h\.?26[45]|hevc|xvid|divx|\bac3\b|\bdts\b|\bddp?\b|hdr10|dolby|proper|repack|\bremastered\b|\bextended\b|\bunrated\b)"),
        QStringLiteral("i"));
    static const EcmaRegex seasonOrDisc(
        QStringLiteral(
            R"(^(?:seasons?|series|s|specials?|disc|disk|cd|dvd|part|pt|vol(?:ume)?)[\s._-]*\d*(?:\s*[-–—to]+\s*\d+)?$)"),
        QStringLiteral("i"));
    static const EcmaRegex slashes(QStringLiteral(R"([\\/]+)"));

    const QString stem = titletext_detail::stemOf(fileName);
    const QString spaced = separators.replace(stem, QStringLiteral(" "), true);
    if (marker.test(stem) || marker.test(spaced))
        return true;
    if (releaseTag.test(spaced))
        return true;
    int dottedParts = 0;
    for (const QString& part : stem.split(u'.'))
        if (!part.trimmed().isEmpty())
            ++dottedParts;
    if (dottedParts >= 2)
        return true;
    QStringList segments = slashes.split(filePath);
    if (!segments.isEmpty())
        segments.removeLast();  // the file itself
    for (const QString& segment : segments)
        if (!segment.isEmpty() && seasonOrDisc.test(segment))
            return true;
    return false;
}

QString toThreeLetterLanguageCode(const QString& languageSetting)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("en"), QStringLiteral("eng")}, {QStringLiteral("ja"), QStringLiteral("jpn")},
        {QStringLiteral("zh"), QStringLiteral("zho")}, {QStringLiteral("ko"), QStringLiteral("kor")},
        {QStringLiteral("fr"), QStringLiteral("fra")}, {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("es"), QStringLiteral("spa")}, {QStringLiteral("pt"), QStringLiteral("por")},
        {QStringLiteral("it"), QStringLiteral("ita")}, {QStringLiteral("ru"), QStringLiteral("rus")},
        {QStringLiteral("ar"), QStringLiteral("ara")}};
    const QString part = languageSetting.section(u'-', 0, 0).toLower();
    const auto it = table.constFind(part);
    if (it != table.constEnd())
        return it.value();
    if (part.size() < 2)
        return QStringLiteral("eng");
    return part;
}

QStringList showTitleSearchVariants(const QString& query)
{
    QStringList out;
    auto add = [&](const QString& v) {
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    };
    const QString q = query.trimmed();
    if (q.isEmpty())
        return out;
    add(q);
    static const EcmaRegex trailingEpisode(QStringLiteral(R"(\s*[sS]\d{1,2}[eE]\d{1,3}.*$)"), QStringLiteral("i"));
    const QString withoutEpisode = trailingEpisode.replace(q, QString(), false).trimmed();
    if (withoutEpisode != q)
        add(withoutEpisode);
    static const std::pair<const char*, const char*> swaps[] = {
        {"stein", "stain"}, {"stain", "stein"}, {"ei", "ie"}, {"ie", "ei"}, {"c", "k"},
        {"k", "c"},         {"ph", "f"},        {"f", "ph"},  {"ae", "e"},  {"e", "ae"}};
    const QString lower = q.toLower();
    for (const auto& [from, to] : swaps) {
        const QString f = QString::fromLatin1(from);
        if (lower.contains(f)) {
            QString v = q;
            v.replace(f, QString::fromLatin1(to), Qt::CaseInsensitive);
            add(v);
        }
    }
    if (lower.startsWith(QLatin1String("the ")))
        add(q.mid(4));
    else if (q.size() > 4)
        add(QStringLiteral("The ") + q);
    return out;
}

QString TvdbLink::slugSearchText() const
{
    QString s = slug.value_or(QString());
    s.replace(u'-', u' ');
    return s.trimmed();
}

std::optional<TvdbLink> parseTvdbLink(const QString& text)
{
    static const QString domain = QStringLiteral("thetvdb.com");
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const EcmaRegex digits(QStringLiteral(R"(^\d+$)"));
    if (digits.test(t)) {
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok || id <= 0)
            return std::nullopt;
        return TvdbLink{QString(), id, std::nullopt};
    }
    const QString lower = t.toLower();
    static const EcmaRegex kindAndId(QStringLiteral(R"(^(movie|series)-(\d+)$)"));
    const EcmaMatch direct = kindAndId.match(lower);
    if (direct.matched) {
        bool ok = false;
        const qint64 id = direct.captured(2).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return TvdbLink{direct.captured(1), id, std::nullopt};
    }
    if (!lower.contains(domain))
        return std::nullopt;
    QString address = t;
    if (!lower.startsWith(QLatin1String("http"))) {
        while (address.startsWith(u'/'))
            address.remove(0, 1);
        address.prepend(QStringLiteral("https://"));
    }
    const QUrl url(address);
    if (!url.isValid() || !url.host().toLower().endsWith(domain))
        return std::nullopt;
    auto kindOf = [](const QString& word) -> QString {
        const QString w = word.toLower();
        if (w == QLatin1String("movie") || w == QLatin1String("movies"))
            return QStringLiteral("movie");
        if (w == QLatin1String("series"))
            return QStringLiteral("series");
        return QString();
    };
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    if (segments.size() >= 3 && segments.at(0).toLower() == QLatin1String("dereferrer")) {
        const QString kind = kindOf(segments.at(1));
        bool ok = false;
        const qint64 id = segments.at(2).toLongLong(&ok);
        if (kind.isEmpty() || !ok || id < 1)
            return std::nullopt;
        return TvdbLink{kind, id, std::nullopt};
    }
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("tab")) || query.hasQueryItem(QStringLiteral("id"))) {
        const QString kind = kindOf(query.queryItemValue(QStringLiteral("tab")));
        bool ok = false;
        const qint64 id = query.queryItemValue(QStringLiteral("id")).toLongLong(&ok);
        if (kind.isEmpty() || !ok || id <= 0)
            return std::nullopt;
        return TvdbLink{kind, id, std::nullopt};
    }
    if (segments.size() >= 2) {
        const QString kind = kindOf(segments.at(0));
        const QString slug = QUrl::fromPercentEncoding(segments.at(1).toUtf8()).toLower();
        static const EcmaRegex slugPattern(QStringLiteral(R"(^[a-z0-9][a-z0-9-]*$)"));
        if (kind.isEmpty() || !slugPattern.test(slug))
            return std::nullopt;
        return TvdbLink{kind, std::nullopt, slug};
    }
    return std::nullopt;
}

}  // namespace pel
