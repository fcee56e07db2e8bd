// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/TitleCleanup.h"

#include "library/parse/ParseRegex.h"
#include "library/parse/TitleSimilarity.h"

#include <QSet>

namespace pel {

const EcmaRegex& resolutionTokenPattern()
{
    return PEL_RE(R"(^\d{3,4}[pki]$|^[48]k$)", "i");
}

const EcmaRegex& releaseTagTokenPattern()
{
    return PEL_RE(
        R"(^(?:bluray|blu\-?ray|web\-?dl|web\-?rip|hdtv|dvdrip|bdrip|remux|x264|x265|h\.?264|h\.?265|hevc|av1|vp9|proper|repack|internal|subbed|dubbed|extended|uncut|remastered|rerip|aac|ac3|eac3|dts|truehd|atmos|hdr10?|dv|dovi|10bit|multi|dual|\d\.\dch?|flac|opus)$)",
        "i");
}

const EcmaRegex& yearTokenPattern()
{
    return PEL_RE(R"(^(19|20)\d{2}$)", "");
}

const QList<EcmaRegex>& qualityTagPatterns()
{
    static const QList<EcmaRegex> patterns = [] {
        const QString flags = QStringLiteral("i");
        return QList<EcmaRegex>{
            EcmaRegex(QStringLiteral(R"(\s*[\(\[][^\)\]]*\b\d{3,4}[pki]\b[^\)\]]*[\)\]]?)"), flags),
            EcmaRegex(QStringLiteral(R"(\s*[\(\[][^\)\]]*\b(?:x|h)[.]?26\d\b[^\)\]]*[\)\]]?)"), flags),
            EcmaRegex(QStringLiteral(R"(\b\d{3,4}[pki]\b)"), flags),
            EcmaRegex(QStringLiteral(R"(\b[48]k\b)"), flags),
            EcmaRegex(QStringLiteral(R"(\b(?:x|h)[.]?26\d\b|\bhevc\b|\bav1\b|\bvp9\b)"), flags),
            EcmaRegex(QStringLiteral(R"(\b(?:bluray|blu-ray|web-?dl|web-?rip|hdtv|dvdrip|bdrip|remux)\b)"), flags),
            EcmaRegex(QStringLiteral(R"(\b(?:\d\.\d(?:ch)?|aac|ac3|dts|truehd|atmos)\b)"), flags),
            EcmaRegex(QStringLiteral(R"(\b(?:hdr(?:10)?|dv|dovi)\b)"), flags),
            EcmaRegex(QStringLiteral(R"(\b(?:proper|repack|internal|subbed|dubbed|extended|uncut|remastered|rerip)\b)"),
                      flags),
            EcmaRegex(
                QStringLiteral(
                    R"(\b(?:director.?s?.?cut|theatrical.?cut|final.?cut|special.?edition|imax.?edition|criterion|anniversary.?edition|collector.?s?.?edition|ultimate.?cut|limited.?edition|diamond.?edition|unrated.?cut)\b)"),
                flags),
        };
    }();
    return patterns;
}

qsizetype qualityTagStart(const QString& text)
{
    qsizetype best = text.size();
    for (const EcmaRegex& re : qualityTagPatterns()) {
        qsizetype from = 0;
        while (from <= text.size()) {
            const EcmaMatch m = re.match(text, from);
            if (!m.matched)
                break;
            if (!QStringView(text).left(m.start).trimmed().isEmpty()) {
                best = std::min(best, m.start);
                break;
            }
            from = m.end > m.start ? m.end : m.start + 1;
        }
    }
    return best;
}

QString repairApostrophes(const QString& text)
{
    if (!text.contains(u'_'))
        return text;
    return PEL_RE(R"((\w)_(s\b|t\b|re\b|d\b|ll\b|ve\b|m\b))", "i").replace(text, QStringLiteral("$1'$2"), true);
}

QString cleanTitle(const QString& text)
{
    QString t = repairApostrophes(text);
    if (t.contains(u'.')) {
        t = PEL_RE(R"(\.{4,})", "").replace(t, QStringLiteral("."), true);
        t.replace(QStringLiteral(".."), QStringLiteral("."));
        t.replace(u'.', u' ');
    }
    if (t.contains(u'[') || t.contains(u'(') || t.contains(u'{')) {
        t = PEL_RE(R"([\[\(\{](.*?)[\]\}\)])", "")
                .replace(
                    t,
                    [](const EcmaMatch& m) -> QString {
                        const QString inside = m.captured(1).trimmed();
                        if (inside.isEmpty() || yearTokenPattern().test(inside) ||
                            releaseTagTokenPattern().test(inside.toLower()))
                            return QString();
                        if (!resolutionTokenPattern().test(inside) && inside.size() < 13 &&
                            PEL_RE(R"(^[A-Za-z][A-Za-z0-9 .]*$)", "").test(inside))
                            return u'(' + inside + u')';
                        return QString();
                    },
                    true);
    }
    t = t.trimmed();
    if (t.startsWith(u'-') || t.endsWith(u'-'))
        t = PEL_RE(R"(^[-]+|[-]+$)", "").replace(t, QString(), true).trimmed();
    return PEL_RE(R"(\s+)", "").replace(t, QStringLiteral(" "), true);
}

namespace cleanup_detail {

QString lastPathSegment(const QString& path)
{
    const QStringList parts = PEL_RE(R"([\\/]+)", "").split(path);
    for (qsizetype i = parts.size() - 1; i >= 0; --i)
        if (!parts.at(i).isEmpty())
            return parts.at(i);
    return QString();
}

QString stripYearsWhenLong(const QString& text)
{
    if (text.size() <= 6)
        return text;
    return PEL_RE(R"([(]?\b(19|20)\d{2}\b[)]?)", "").replace(text, QString(), true);
}

}  // namespace cleanup_detail

std::optional<FolderHint> showAndSeasonFromFolderName(const QString& folderPath)
{
    QString name = cleanup_detail::lastPathSegment(folderPath);
    name.replace(u'_', u' ');
    EcmaMatch m = PEL_RE(R"(\b[sS](\d{1,2})\b)", "").match(name);
    if (!m.matched)
        m = PEL_RE(R"(\bseason\s*(\d{1,2})\b)", "i").match(name);
    if (!m.matched)
        m = PEL_RE(R"(\bs(\d{1,2})[. -]?e(\d{1,2}))", "i").match(name);
    if (!m.matched || m.start == 0)
        return std::nullopt;
    const QString show = cleanTitle(cleanup_detail::stripYearsWhenLong(name.left(m.start)));
    if (show.isEmpty())
        return std::nullopt;
    return FolderHint{show, m.captured(1).toInt()};
}

bool folderNameMatchesCandidates(const QString& folderPath, const QStringList& candidates, const QString& furtherTitle)
{
    if (candidates.isEmpty() && furtherTitle.isEmpty())
        return false;
    QStringList parts = PEL_RE(R"([\\/]+)", "").split(folderPath);
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty())
        return false;
    QString name = parts.last();
    if (PEL_RE(R"(^(season|series)\s*\d*$)", "").test(name.toLower()))
        name = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    const QString cleaned = cleanTitle(name);
    if (cleaned.isEmpty())
        return false;
    for (const QString& c : candidates)
        if (!c.isEmpty() && titleMatchScore(cleaned, c) > 59)
            return true;
    return !furtherTitle.isEmpty() && titleMatchScore(cleaned, furtherTitle) > 59;
}

QString titleEquivalenceKey(const QString& title)
{
    QString t = title.trimmed();
    t = PEL_RE(R"(\s*\([^)]*\)\s*$)", "").replace(t, QString(), false);
    t = PEL_RE(R"(\s+(19|20)\d{2}\s*$)", "").replace(t, QString(), false);
    t = normalizeTitleForMatching(t);
    t = PEL_RE(R"(^(the|a|an)\s+)", "").replace(t, QString(), false);
    t = PEL_RE(R"(^\d{1,3}\s+(?=\S))", "").replace(t, QString(), false);
    return t;
}

bool titlesEquivalent(const QString& a, const QString& b)
{
    const EcmaRegex& leadingNumber = PEL_RE(R"(^(?:(?:the|a|an)\s+)?(\d+)\s)", "");
    const EcmaMatch ma = leadingNumber.match(normalizeTitleForMatching(a));
    const EcmaMatch mb = leadingNumber.match(normalizeTitleForMatching(b));
    if (ma.matched && mb.matched && ma.captured(1) != mb.captured(1))
        return false;
    QString ka = titleEquivalenceKey(a);
    if (ka.isEmpty())
        return false;
    QString kb = titleEquivalenceKey(b);
    ka.remove(u' ');
    kb.remove(u' ');
    return ka == kb;
}

namespace variants_detail {

bool isStopWord(const QString& word)
{
    static const QSet<QString> stop = {QStringLiteral("the"),  QStringLiteral("a"),   QStringLiteral("an"),
                                       QStringLiteral("of"),   QStringLiteral("and"), QStringLiteral("&"),
                                       QStringLiteral("in"),   QStringLiteral("on"),  QStringLiteral("at"),
                                       QStringLiteral("to"),   QStringLiteral("for"), QStringLiteral("with"),
                                       QStringLiteral("from"), QStringLiteral("by"),  QStringLiteral("or"),
                                       QStringLiteral("is"),   QStringLiteral("-")};
    return stop.contains(word.toLower());
}

QStringList wordsOf(const QString& title)
{
    QString t = PEL_RE(R"([._]+)", "").replace(title, QStringLiteral(" "), true);
    QStringList words = PEL_RE(R"(\s+)", "").split(t);
    words.removeAll(QString());  // null and empty compare equal: both go
    return words;
}

bool isYearWord(const QString& w)
{
    return PEL_RE(R"(^\(?(19|20)\d{2}\)?$)", "").test(w);
}

int nonStopCount(const QStringList& words)
{
    int n = 0;
    for (const QString& w : words)
        if (!isStopWord(w))
            ++n;
    return n;
}

QStringList trimTrailingStop(QStringList words)
{
    while (!words.isEmpty() && isStopWord(words.last()))
        words.removeLast();
    return words;
}

QStringList trimLeadingStop(QStringList words)
{
    while (!words.isEmpty() && isStopWord(words.first()))
        words.removeFirst();
    return words;
}

void addVariant(QStringList& list, const QStringList& words, const QString& trimmedTitle)
{
    const QString v = words.join(u' ');
    if (!v.isEmpty() && v != trimmedTitle && !list.contains(v))
        list << v;
}

}  // namespace variants_detail

QStringList searchVariantsByOmission(const QString& title)
{
    using namespace variants_detail;
    const QString trimmed = title.trimmed();
    QStringList words = wordsOf(title);
    if (words.size() >= 3 && isYearWord(words.last()))
        words.removeLast();
    QStringList out;
    if (nonStopCount(words) < 3)
        return out;
    for (qsizetype i = 0; i + 1 < words.size() && out.size() < 4; ++i) {
        if (isStopWord(words.at(i)))
            continue;
        QStringList w = words;
        w.removeAt(i);
        w = trimTrailingStop(w);
        if (nonStopCount(w) > 1)
            addVariant(out, w, trimmed);
    }
    for (qsizetype start = 1; start < words.size() && out.size() < 4; ++start) {
        const QStringList w = trimLeadingStop(trimTrailingStop(words.mid(start)));
        if (nonStopCount(w) < 2)
            break;
        addVariant(out, w, trimmed);
    }
    return out.mid(0, 4);
}

QStringList searchVariantsByTruncation(const QString& title)
{
    using namespace variants_detail;
    const QString trimmed = title.trimmed();
    QStringList words = wordsOf(title);
    QStringList out;
    if (words.size() >= 3 && isYearWord(words.last())) {
        words.removeLast();
        words = trimTrailingStop(words);
        if (nonStopCount(words) > 1)
            addVariant(out, words, trimmed);
    }
    while (out.size() < 4 && words.size() > 1) {
        words.removeLast();
        words = trimTrailingStop(words);
        if (nonStopCount(words) < 2)
            break;
        addVariant(out, words, trimmed);
    }
    return out.mid(0, 4);
}

QStringList searchVariantsBySpelling(const QString& title)
{
    QStringList out;
    auto add = [&](const QString& raw) {
        const QString v = PEL_RE(R"(\s+)", "").replace(raw.trimmed(), QStringLiteral(" "), true);
        if (!v.isEmpty() && v != title && !out.contains(v))
            out << v;
    };
    if (title == title.toLower() && title != title.toUpper()) {
        add(PEL_RE(R"((^|[\s\-(])([a-z]))", "")
                .replace(
                    title, [](const EcmaMatch& m) { return m.captured(1) + m.captured(2).toUpper(); }, true));
    }
    const EcmaRegex& andWord = PEL_RE(R"(\band\b)", "i");
    add(andWord.replace(title, QStringLiteral("&"), true));
    const QString camel = PEL_RE(R"(([a-z])([A-Z]))", "").replace(title, QStringLiteral("$1 $2"), true);
    add(camel);
    add(andWord.replace(camel, QStringLiteral("&"), true));
    return out;
}

}  // namespace pel
