// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/TitleSimilarity.h"

#include "core/text/TitleText.h"
#include "library/parse/ParseRegex.h"

#include <algorithm>
#include <vector>

namespace pel {

namespace similarity_detail {

bool isLetterOrDigit(char32_t cp)
{
    switch (QChar::category(cp)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other: return true;
        default: return false;
    }
}

// Calls fn(start, length) for every maximal run of letters and digits.
template <typename Fn>
void forEachAlnumRun(const QString& text, Fn fn)
{
    const qsizetype n = text.size();
    qsizetype runStart = -1;
    for (qsizetype i = 0; i < n;) {
        char32_t cp = text.at(i).unicode();
        qsizetype len = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        if (isLetterOrDigit(cp)) {
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            fn(runStart, i - runStart);
            runStart = -1;
        }
        i += len;
    }
    if (runStart >= 0)
        fn(runStart, n - runStart);
}

QString keyOfLower(const QString& lower)
{
    QString out;
    out.reserve(lower.size());
    forEachAlnumRun(lower, [&](qsizetype s, qsizetype l) { out.append(QStringView(lower).mid(s, l)); });
    return out;
}

std::vector<QString> wordSetOfLower(const QString& lower)
{
    std::vector<QString> words;
    forEachAlnumRun(lower, [&](qsizetype s, qsizetype l) {
        if (l < 2)
            return;
        QString w = lower.mid(s, l);
        if (std::find(words.begin(), words.end(), w) == words.end())
            words.push_back(std::move(w));
    });
    return words;
}

}  // namespace similarity_detail

QString titleKey(const QString& title)
{
    return similarity_detail::keyOfLower(title.toLower());
}

int editDistance(const QString& a, const QString& b)
{
    const qsizetype lb = b.size();
    if (a.isEmpty())
        return int(lb);
    if (b.isEmpty())
        return int(a.size());
    std::vector<int> prev(lb + 1), cur(lb + 1);
    for (qsizetype j = 0; j <= lb; ++j)
        prev[j] = int(j);
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) {
        cur[0] = int(i + 1);
        const QChar ca = a.at(i);
        for (qsizetype j = 1; j <= lb; ++j) {
            const int cost = (ca == pb[j - 1]) ? 0 : 1;
            cur[j] = std::min({cur[j - 1] + 1, prev[j] + 1, prev[j - 1] + cost});
        }
        std::swap(prev, cur);
    }
    return prev[lb];
}

double stringSimilarity(const QString& a, const QString& b)
{
    if (a.isEmpty() && b.isEmpty())
        return 1.0;
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    const qsizetype longer = std::max(a.size(), b.size());
    return 1.0 - double(editDistance(a, b)) / double(longer);
}

int titleMatchScore(const QString& a, const QString& b)
{
    using namespace similarity_detail;
    if (a.isEmpty() || b.isEmpty())
        return 0;
    const QString lowA = a.toLower();
    const QString lowB = b.toLower();
    const QString keyA = keyOfLower(lowA);
    const QString keyB = keyOfLower(lowB);
    if (keyA == keyB)
        return 100;
    if (keyA.isEmpty() || keyB.isEmpty() || keyB.contains(keyA) || keyA.contains(keyB))
        return 80;

    const std::vector<QString> wordsA = wordSetOfLower(lowA);
    const std::vector<QString> wordsB = wordSetOfLower(lowB);
    if (!wordsA.empty() && !wordsB.empty()) {
        qsizetype common = 0;
        for (const QString& w : wordsA)
            if (std::find(wordsB.begin(), wordsB.end(), w) != wordsB.end())
                ++common;
        const double jaccard = double(common) / double(wordsA.size() + wordsB.size() - common);
        if (jaccard >= 0.8)
            return 85;
        if (jaccard >= 0.6)
            return 70;
        if (jaccard >= 0.4)
            return 60;
    }

    if (!wordsA.empty()) {
        std::vector<QString> piecesB;
        bool piecesReady = false;
        qsizetype found = 0;
        for (const QString& w : wordsA) {
            if (w.size() >= 3 && lowB.contains(w)) {
                ++found;
                continue;
            }
            if (w.size() < 4)
                continue;
            if (!piecesReady) {
                forEachAlnumRun(lowB, [&](qsizetype s, qsizetype l) { piecesB.push_back(lowB.mid(s, l)); });
                piecesReady = true;
            }
            for (const QString& t : piecesB) {
                if (t.size() >= 4 && stringSimilarity(w, t) >= 0.8) {
                    ++found;
                    break;
                }
            }
        }
        if (found >= 1 && double(found) >= double(wordsA.size()) / 2.0)
            return 60;
    }

    if (keyA.size() >= 5 && keyB.size() >= 5 && stringSimilarity(keyA, keyB) >= 0.85)
        return 70;
    return 0;
}

QString normalizeTitleForMatching(const QString& title)
{
    QString t = title;
    if (t.contains(u'&'))
        t.replace(u'&', QStringLiteral(" and "));
    t.remove(u'\'');
    t.remove(QChar(0x2019));
    t.remove(QChar(0x2018));
    t.remove(u'`');
    if (t.contains(u'/') || t.contains(u':') || t.contains(u'.'))
        t = PEL_RE(R"((\d)\s*[/:.]\s*(?=\d))", "").replace(t, QStringLiteral("$1"), true);
    return collapseWhitespace(t);
}

QString jsonValueText(const Json& value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number_integer())
        return value.is_number_unsigned() ? QString::number(value.get<unsigned long long>())
                                          : QString::number(value.get<long long>());
    if (value.is_number_float())
        return QString::number(value.get<double>());
    return QString::fromStdString(value.dump());
}

QString jsonMemberText(const Json& record, const char* key)
{
    if (!record.is_object())
        return QString();
    const auto it = record.find(key);
    if (it == record.end())
        return QString();
    return jsonValueText(*it);
}

QString jsonPrimaryName(const Json& record)
{
    const QString primary = jsonMemberText(record, "primary_name").trimmed();
    if (!primary.isEmpty())
        return primary;
    if (record.is_object()) {
        const auto it = record.find("name");
        if (it != record.end() && !it->is_null())
            return jsonValueText(*it).trimmed();
    }
    return jsonMemberText(record, "title").trimmed();
}

QStringList collectCandidateNames(const Json& record)
{
    QStringList names;
    auto add = [&](const QString& raw) {
        const QString t = raw.trimmed();
        if (!t.isEmpty() && !names.contains(t))
            names << t;
    };
    if (!record.is_object())
        return names;
    add(jsonMemberText(record, "name"));
    add(jsonMemberText(record, "title"));
    add(jsonMemberText(record, "primary_name"));
    const auto tr = record.find("translations");
    if (tr != record.end() && tr->is_object())
        for (const auto& item : tr->items())
            add(jsonValueText(item.value()));
    const auto al = record.find("aliases");
    if (al != record.end() && al->is_array()) {
        for (const auto& item : *al) {
            if (item.is_object())
                add(jsonMemberText(item, "name"));
            else
                add(jsonValueText(item));
        }
    }
    return names;
}

std::pair<int, QString> bestNameScore(const QString& query, const Json& record)
{
    int best = -1;
    QString bestName = jsonPrimaryName(record);
    for (const QString& name : collectCandidateNames(record)) {
        const int score = titleMatchScore(query, name);
        if (score > best) {
            best = score;
            bestName = name;
        }
    }
    if (best < 0)
        return {0, jsonPrimaryName(record)};
    return {best, bestName};
}

}  // namespace pel
