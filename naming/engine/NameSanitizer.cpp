// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/NameSanitizer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace pel {
namespace name_sanitizer_detail {

bool isStrippedFromTypedName(char32_t c)
{
    if (c <= 0x1F || c == 0x7F)
        return true;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
        return true;
    // Pictographs and their joiners make names unreadable on many file systems.
    if ((c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F000 && c <= 0x1FAFF) ||
        (c >= 0xE0020 && c <= 0xE007F))
        return true;
    return false;
}

void appendCodePoint(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

QString collapseRunsOfSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (QChar ch : text) {
        if (ch.isSpace()) {
            if (!inSpace)
                out.append(QLatin1Char(' '));
            inSpace = true;
        } else {
            out.append(ch);
            inSpace = false;
        }
    }
    return out.trimmed();
}

const QSet<QString>& reservedFolderNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> s{QStringLiteral("con"), QStringLiteral("prn"), QStringLiteral("aux"), QStringLiteral("nul")};
        for (int i = 0; i <= 9; ++i) {
            s.insert(QStringLiteral("com%1").arg(i));
            s.insert(QStringLiteral("lpt%1").arg(i));
        }
        return s;
    }();
    return names;
}

const QHash<QString, QString>& titleAbbreviations()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("dr"), QStringLiteral("doctor")},      {QStringLiteral("drs"), QStringLiteral("doctors")},
        {QStringLiteral("mr"), QStringLiteral("mister")},      {QStringLiteral("mrs"), QStringLiteral("missus")},
        {QStringLiteral("prof"), QStringLiteral("professor")}, {QStringLiteral("sgt"), QStringLiteral("sergeant")},
        {QStringLiteral("capt"), QStringLiteral("captain")},   {QStringLiteral("vs"), QStringLiteral("versus")},
    };
    return map;
}

}  // namespace name_sanitizer_detail

QString clampNameLength(const QString& text, int maxCodePoints)
{
    using namespace name_sanitizer_detail;
    QString cleaned;
    cleaned.reserve(text.size());
    const QList<uint> ucs = text.toUcs4();
    for (uint u : ucs) {
        const char32_t c = u;
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            cleaned.append(QLatin1Char(' '));
            continue;
        }
        if (isStrippedFromTypedName(c))
            continue;
        appendCodePoint(cleaned, c);
    }
    cleaned = collapseRunsOfSpace(cleaned);
    const QList<uint> points = cleaned.toUcs4();
    if (points.size() <= maxCodePoints)
        return cleaned;
    QString cut;
    for (int i = 0; i < std::max(0, maxCodePoints); ++i)
        appendCodePoint(cut, points[i]);
    return cut.trimmed();
}

QString validateFolderName(const QString& input)
{
    using namespace name_sanitizer_detail;
    const QString name = clampNameLength(input);
    if (name.isEmpty())
        return QStringLiteral("Type a name.");
    const QString cleaned = sanitizeFileName(name).trimmed();
    if (!cleaned.isEmpty() && !normalizeTitleKey(cleaned).isEmpty()) {
        const qsizetype dot = cleaned.indexOf(QLatin1Char('.'));
        const QString base = (dot < 0 ? cleaned : cleaned.left(dot)).trimmed().toLower();
        if (reservedFolderNames().contains(base))
            return QStringLiteral(
                       "A folder cannot be called \"%1\": Windows keeps that name for a device. "
                       "Choose another name.")
                .arg(name);
        return QString();
    }
    return QStringLiteral(
               "A folder cannot be called \"%1\": it has no letters or numbers a folder name can "
               "hold. Use letters or numbers.")
        .arg(name);
}

QString normalizeTitleKey(const QString& title)
{
    using namespace name_sanitizer_detail;
    QString s = foldFullWidth(title).toLower().trimmed();

    // One leading article, only when a word follows it.
    for (const QLatin1String article : {QLatin1String("the"), QLatin1String("an"), QLatin1String("a")}) {
        if (s.startsWith(article) && s.size() > article.size() && s.at(article.size()).isSpace()) {
            qsizetype i = article.size();
            while (i < s.size() && s.at(i).isSpace())
                ++i;
            s = s.mid(i);
            break;
        }
    }

    // "&" and "+" with their surrounding space read as " and ".
    QString joined;
    joined.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s.at(i);
        if (ch == QLatin1Char('&') || ch == QLatin1Char('+')) {
            while (!joined.isEmpty() && joined.back().isSpace())
                joined.chop(1);
            joined.append(QStringLiteral(" and "));
            while (i + 1 < s.size() && s.at(i + 1).isSpace())
                ++i;
            continue;
        }
        joined.append(ch);
    }

    const QStringList words = collapseWhitespace(joined).split(QLatin1Char(' '));
    QString key;
    for (const QString& word : words)
        key += titleAbbreviations().value(word, word);
    return key;
}

void setNamingDropCharacters(const QString& text)
{
    QSet<QString> set;
    for (uint u : text.toUcs4()) {
        QString one;
        name_sanitizer_detail::appendCodePoint(one, u);
        set.insert(one);
    }
    setConfiguredDropCharacters(set);
}

}  // namespace pel
