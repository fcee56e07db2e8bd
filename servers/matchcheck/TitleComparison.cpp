// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/TitleComparison.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace pel::matchcheck {

namespace {

// Decides whether two titles are the same one spelled differently, and reads season and episode
// numbers from file names. Titles are first reduced to lowercase words with short numbers spelled
// out, so "9" and "Nine" compare equal. sameTitleWrittenDifferently then tries containment, edit
// distance and shared words in turn, and the first that succeeds decides.
const char* const kOnes[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                             "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                             "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; the first two stay blank because numbers below 20 come from kOnes.
const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Levenshtein distance that keeps only two rows of the table, the finished one and the one being
// filled.
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> previous(static_cast<size_t>(b.size()) + 1);
    std::vector<int> current(previous.size());
    // Building the first j characters from nothing costs j insertions.
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[static_cast<size_t>(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[static_cast<size_t>(j)] =
                std::min({previous[static_cast<size_t>(j)] + 1, current[static_cast<size_t>(j - 1)] + 1, substitution});
        }
        // After the swap the finished row is `previous`, which is why the result is read from
        // there.
        std::swap(previous, current);
    }
    return previous.back();
}

}  // namespace

QStringList numberToWords(int number)
{
    // Keeps the table indexes in range; 1200 would be spelled as 999.
    number = std::clamp(number, 0, 999);
    if (number < 20)
        return {QString::fromLatin1(kOnes[number])};
    if (number >= 100) {
        QStringList words{QString::fromLatin1(kOnes[number / 100]), QStringLiteral("hundred")};
        // 342 gives "three hundred and forty two", while 300 stops at "three hundred".
        if (number % 100 != 0) {
            words << QStringLiteral("and");
            words << numberToWords(number % 100);
        }
        return words;
    }
    QStringList words{QString::fromLatin1(kTens[number / 10])};
    if (number % 10 != 0)
        words << QString::fromLatin1(kOnes[number % 10]);
    return words;
}

QStringList comparisonWords(const QString& title)
{
    static const QRegularExpression kOther(QStringLiteral("[^a-z0-9 ]+"));
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    static const QRegularExpression kShortNumber(QStringLiteral("^[0-9]{1,3}$"));
    // Lowercasing must come first, as kOther treats capitals as separators, and "&" must become
    // "and" before kOther would erase it. "The Fast & 9-1-1" ends as fast, and, nine, one, one.
    QString text = title.toLower();
    text.replace(QLatin1Char('&'), QStringLiteral(" and "));
    text.replace(kOther, QStringLiteral(" "));
    QStringList words;
    for (const QString& piece : text.split(kSpaces, Qt::SkipEmptyParts)) {
        // Longer numbers such as 1917 stay as digits; leading zeros vanish, so "007" becomes
        // "seven".
        if (kShortNumber.match(piece).hasMatch())
            words << numberToWords(piece.toInt());
        else
            words << piece;
    }
    if (!words.isEmpty() && words.first() == QLatin1String("the"))
        words.removeFirst();
    return words;
}

bool sameTitleWrittenDifferently(const QString& a, const QString& b)
{
    const QStringList wordsA = comparisonWords(a);
    const QStringList wordsB = comparisonWords(b);
    // An empty key is contained in any text, so without this a title of symbols alone would match
    // everything.
    if (wordsA.isEmpty() || wordsB.isEmpty())
        return false;
    const QString keyA = wordsA.join(QLatin1Char(' '));
    const QString keyB = wordsB.join(QLatin1Char(' '));
    if (keyA == keyB || keyA.contains(keyB) || keyB.contains(keyA))
        return true;
    const auto longer = std::max(keyA.size(), keyB.size());
    if (longer >= 6) {
        // A tenth of the longer key, rounded up: 1 edit for 6 to 10 characters, 2 for 11 to 20.
        const qsizetype allowed = (longer + 9) / 10;
        if (editDistance(keyA, keyB) <= allowed)
            return true;
    }
    // Sets ignore word order and count a repeated word once.
    const QSet<QString> setA(wordsA.begin(), wordsA.end());
    const QSet<QString> setB(wordsB.begin(), wordsB.end());
    int common = 0;
    for (const QString& word : setA)
        common += setB.contains(word) ? 1 : 0;
    const auto fewer = std::min(setA.size(), setB.size());
    // Measured against the smaller set: 3 shared of 5 passes, 2 of 4 does not.
    return common >= 2 && static_cast<double>(common) / static_cast<double>(fewer) >= 0.6;
}

std::optional<std::pair<int, int>> seasonEpisodeFromFileName(const QString& path)
{
    static const QRegularExpression kMarked(QStringLiteral("[Ss](\\d{1,3})[ ._-]?[Ee](\\d{1,4})"));
    // Takes "305 - Title" as season 3, episode 5; the lookahead rejects longer numbers such as
    // 1080.
    static const QRegularExpression kLeading(QStringLiteral("^([1-9])(\\d\\d)(?!\\d)"));
    // With no slash of either kind this is -1, and the whole text is the name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    if (const auto marked = kMarked.match(name); marked.hasMatch())
        return std::pair{marked.captured(1).toInt(), marked.captured(2).toInt()};
    if (const auto leading = kLeading.match(name); leading.hasMatch())
        return std::pair{leading.captured(1).toInt(), leading.captured(2).toInt()};
    return std::nullopt;
}

}  // namespace pel::matchcheck
