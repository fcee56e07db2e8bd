// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/RecipeRender.h"

#include "core/text/TextSanitizer.h"

#include <QHash>
#include <QRegularExpression>

namespace pel::recipes {

namespace {

// Renders a recipe into one new name per file and lists what is wrong with each name.
// buildRecipePreview calls renderRecipeName for each file, which joins the token values and passes
// them through two cleaning steps: replaceUnsafeNameChars, which reports changes, and
// tidyRecipeFileName, which shapes the final name. All names must be rendered before any row is
// judged, because duplicates only show once the whole batch is counted. recipeBlocksRename then
// tells which findings stop a rename.
const QString kExtMarker = QStringLiteral("\u0000EXT\u0000");

bool isUnsafe(char32_t c)
{
    switch (c) {
        case U'<':
        case U'>':
        case U':':
        case U'"':
        case U'/':
        case U'\\':
        case U'|':
        case U'?':
        case U'*': return true;
        default: return false;
    }
}

// Covers zero-width characters, direction marks and the byte order mark. They are dropped, since
// two names differing only in these would look the same.
bool isInvisible(char32_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Besides the symbols themselves this takes the code points that only modify a neighbour, so
// nothing is left dangling: a keycap "1" made of 1, U+FE0F and U+20E3 becomes plain "1".
bool isPictograph(char32_t c)
{
    return (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F000 && c <= 0x1FAFF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// The inverse of toUcs4 for one code point: those above U+FFFF need two QChars, as a single
// char16_t would cut them off.
void appendCodePoint(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar::highSurrogate(c));
        out.append(QChar::lowSurrogate(c));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

QString trimDotsAndBlanksAtEnd(QString text)
{
    while (!text.isEmpty() && (text.back() == u'.' || text.back().isSpace()))
        text.chop(1);
    return text;
}

// Matches the whole name or the part before its first dot, in any case: "nul" and "NUL.txt" match,
// "console" does not. Windows reserves these names for devices.
bool isReservedDeviceName(const QString& text)
{
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return reserved.match(text).hasMatch();
}

struct StemAndExtension {
    QString folder;
    QString base;
    QString stem;
    QString extension;  // with its dot
};

StemAndExtension splitPath(const QString& path)
{
    StemAndExtension s;
    const qsizetype slash = path.lastIndexOf(u'/');
    s.folder = slash < 0 ? QString() : path.left(slash);
    s.base = slash < 0 ? path : path.mid(slash + 1);
    const qsizetype dot = s.base.lastIndexOf(u'.');
    // A dot in first place does not start an extension: ".profile" is all stem, while "a.tar.gz"
    // splits into "a.tar" and ".gz".
    if (dot > 0) {
        s.stem = s.base.left(dot);
        s.extension = s.base.mid(dot);
    } else {
        s.stem = s.base;
    }
    return s;
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder == QLatin1String("/") ? u'/' + name : folder + u'/' + name;
}

}  // namespace

QString recipeIssueText(RecipeIssue issue)
{
    switch (issue) {
        case RecipeIssue::missingValue: return QStringLiteral("A piece had nothing for this file and was left out.");
        case RecipeIssue::cleaned: return QStringLiteral("Characters a file name cannot hold were replaced with _.");
        case RecipeIssue::unchanged: return QStringLiteral("The name stays the same.");
        case RecipeIssue::duplicateInBatch:
            return QStringLiteral("Two files would get this name. Add a counter or the time.");
        case RecipeIssue::existsOnDisk: return QStringLiteral("A file with this name is already there.");
        // The text for empty sits after the switch, so the function returns something on every
        // path.
        case RecipeIssue::empty: break;
    }
    return QStringLiteral("This would leave the file without a name.");
}

SanitizedName replaceUnsafeNameChars(const QString& text)
{
    SanitizedName out;
    out.text.reserve(text.size());
    // Walks whole code points, so a surrogate pair is kept together. Control characters vanish and
    // unsafe ones become "_", both setting changed: "a:b" gives "a_b".
    for (char32_t c : text.toUcs4()) {
        if (c <= 0x1F || c == 0x7F) {
            out.changed = true;
        } else if (isUnsafe(c)) {
            out.text.append(u'_');
            out.changed = true;
        } else {
            appendCodePoint(out.text, c);
        }
    }
    return out;
}

// The order of steps matters: characters are filtered first, then blanks collapse, then the ends
// are trimmed, and the reserved name test comes last because trimming can expose one, as "CON."
// becomes "CON". Returns an empty string when nothing usable remains.
QString tidyRecipeFileName(const QString& text, int cap)
{
    QString kept;
    kept.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (c == U'\t' || c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C)
            kept.append(u' ');
        else if (c <= 0x1F || c == 0x7F || isInvisible(c) || isPictograph(c))
            continue;
        else if (isUnsafe(c))
            kept.append(u'_');
        else
            appendCodePoint(kept, c);
    }
    QString t = kept.simplified();
    qsizetype lead = 0;
    while (lead < t.size() && t[lead] == u'.')
        ++lead;
    t = t.mid(lead);
    t = trimDotsAndBlanksAtEnd(t);
    // Cutting at the cap can leave a new blank or dot at the end, so both trims run again: "Trip -
    // Rome" cut to 5 is "Trip " and ends as "Trip".
    t = clampCodePoints(t, cap).trimmed();
    t = trimDotsAndBlanksAtEnd(t);
    if (t.isEmpty())
        return {};
    if (isReservedDeviceName(t))
        t.prepend(u'_');
    return t;
}

SanitizedName sanitizeRecipeFileName(const QString& text, int cap)
{
    SanitizedName replaced = replaceUnsafeNameChars(text);
    SanitizedName out{tidyRecipeFileName(replaced.text, cap), replaced.changed};
    // Tidying reports no changes itself, so the "_" it puts before a reserved name is found by
    // comparison: "con" comes back as "_con" though the input had no leading "_", and changed is
    // set. Leading dots and blanks are skipped because tidying removes them as well.
    if (out.text.startsWith(u'_')) {
        QString bare = replaced.text;
        qsizetype lead = 0;
        while (lead < bare.size() && (bare[lead] == u'.' || bare[lead].isSpace()))
            ++lead;
        if (!bare.mid(lead).startsWith(u'_'))
            out.changed = true;
    }
    return out;
}

// Hours, minutes and seconds are joined with "-" because ":" is among the characters isUnsafe
// rejects. Month names are fixed English ones, whatever the locale. For 5 March 2024, 09:07:02,
// dateTime gives "2024-03-05 09-07-02", compactDateTime "20240305_090702" and readable "5 Mar
// 2024", with the day unpadded.
QString formatRecipeDate(RecipeDateFormat format, const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    const QString y = QStringLiteral("%1").arg(d.year(), 4, 10, QChar(u'0'));
    const QString date = y + u'-' + two(d.month()) + u'-' + two(d.day());
    const QString clock = two(t.hour()) + u'-' + two(t.minute()) + u'-' + two(t.second());
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    switch (format) {
        case RecipeDateFormat::dateTime: return date + u' ' + clock;
        case RecipeDateFormat::dateHourMinute: return date + u' ' + two(t.hour()) + u'-' + two(t.minute());
        case RecipeDateFormat::date: return date;
        case RecipeDateFormat::compactDateTime:
            return y + two(d.month()) + two(d.day()) + u'_' + two(t.hour()) + two(t.minute()) + two(t.second());
        case RecipeDateFormat::compactDate: return y + two(d.month()) + two(d.day());
        case RecipeDateFormat::dotted: return y + u'.' + two(d.month()) + u'.' + two(d.day());
        case RecipeDateFormat::readable:
            return QString::number(d.day()) + u' ' + months.value(d.month() - 1) + u' ' + y;
        case RecipeDateFormat::monthYear: return y + u'-' + two(d.month());
        case RecipeDateFormat::year: return y;
        case RecipeDateFormat::time: break;
    }
    return clock;
}

// Counts only pieces that are not blank, from 1, from the front or, with end set, from the back.
// For "IMG__2024_05" split at "_", the pieces are IMG, 2024 and 05: n = 2 gives "2024", and n = 1
// from the end gives index 3 - 1 = 2, "05". A position outside the list gives an empty string,
// which renderRecipeName reports as missingValue.
QString pickNamePart(const QString& name, const RecipePartToken& part)
{
    if (part.sep.isEmpty())
        return {};
    QStringList kept;
    for (const QString& piece : name.split(part.sep))
        if (!piece.trimmed().isEmpty())
            kept << piece;
    const qsizetype at = part.end ? kept.size() - part.n : part.n - 1;
    return at >= 0 && at < kept.size() ? kept[at] : QString();
}

RecipeRenderResult renderRecipeName(const RenameRecipe& recipe, int index, const RecipeFileFact& facts,
                                    const QDateTime& now)
{
    const StemAndExtension file = splitPath(facts.path);
    RecipeRenderResult result;
    QString joined;
    bool hasExt = false;
    for (const RecipeToken& token : recipe.tokens) {
        QString value;
        bool isText = false;
        if (const auto* t = std::get_if<RecipeTextToken>(&token)) {
            value = t->v;
            isText = true;
        } else if (std::holds_alternative<RecipeNameToken>(token)) {
            value = file.stem;
        } else if (const auto* p = std::get_if<RecipePartToken>(&token)) {
            value = pickNamePart(file.stem, *p);
        } else if (const auto* c = std::get_if<RecipeCounterToken>(&token)) {
            // Computed in 64 bits so a large index times step cannot overflow an int. digits is a
            // minimum width: start 1, step 2, index 3 and digits 3 give 1 + 3 * 2 = 7, "007",
            // while 1234 stays "1234".
            value = QStringLiteral("%1").arg(qint64(c->start) + qint64(index) * c->step, c->digits, 10, QChar(u'0'));
        } else if (const auto* d = std::get_if<RecipeDateToken>(&token)) {
            std::optional<QDateTime> when;
            if (d->src == RecipeDateSource::taken)
                when = facts.taken ? facts.taken : facts.modified;
            else if (d->src == RecipeDateSource::modified)
                when = facts.modified;
            else
                when = now;
            if (when)
                value = formatRecipeDate(d->fmt, *when);
        } else if (std::holds_alternative<RecipeExtToken>(token)) {
            // Only a placeholder goes in here; the real extension is inserted after the pieces
            // around it are cleaned. As the placeholder is never empty, a file without an
            // extension does not count as a missing value.
            value = kExtMarker;
            hasExt = true;
        } else if (const auto* v = std::get_if<RecipeVersionToken>(&token)) {
            value = v->pre + QString::number(v->n);
        }
        // An empty text piece was written that way by the recipe, so only the other kinds count as
        // missing.
        if (!isText && value.isEmpty())
            result.missingValue = true;
        joined += value;
    }
    if (hasExt) {
        // The split must come before cleaning, which would strip the marker's null characters and
        // leave "EXT" in the name.
        const QStringList segments = joined.split(kExtMarker);
        // Tests what remains without the extension, so a recipe that yields nothing else ends as
        // an empty name and not as "jpg".
        if (sanitizeRecipeFileName(segments.join(QString()), 200).text.isEmpty())
            return result;
        QStringList cleanedSegments;
        for (const QString& segment : segments) {
            const SanitizedName s = replaceUnsafeNameChars(segment);
            result.cleaned = result.cleaned || s.changed;
            cleanedSegments << s.text;
        }
        // The cap grows by the length of one extension, so a stem of 200 characters does not push
        // its extension out.
        const SanitizedName whole =
            sanitizeRecipeFileName(cleanedSegments.join(file.extension), 200 + int(file.extension.size()));
        result.cleaned = result.cleaned || whole.changed;
        result.name = whole.text;
        if (result.name.isEmpty())
            result.cleaned = false;
        return result;
    }
    // Without an extension piece the file's own extension is added after the stem is cleaned and
    // capped, so it lies outside the 200 limit.
    const SanitizedName s = sanitizeRecipeFileName(joined, 200);
    if (s.text.isEmpty())
        return result;
    result.name = s.text + file.extension;
    result.cleaned = s.changed;
    return result;
}

QList<RecipePreviewRow> buildRecipePreview(const RenameRecipe& recipe, const QList<RecipeFileFact>& files,
                                           const QSet<QString>& existingPaths, const QDateTime& now)
{
    QList<RecipeRenderResult> rendered;
    rendered.reserve(files.size());
    QList<QString> targets;
    QHash<QString, int> counts;
    // First pass: render each name and count its full target path. Empty names get an empty target
    // and are not counted, so they do not become duplicates of each other.
    for (qsizetype i = 0; i < files.size(); ++i) {
        rendered << renderRecipeName(recipe, int(i), files[i], now);
        QString target;
        if (!rendered.back().name.isEmpty()) {
            target = joinPath(splitPath(files[i].path).folder, rendered.back().name);
            ++counts[target];
        }
        targets << target;
    }
    QList<RecipePreviewRow> rows;
    rows.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        RecipePreviewRow row;
        row.facts = files[i];
        row.newName = rendered[i].name;
        if (rendered[i].missingValue)
            row.issues << RecipeIssue::missingValue;
        if (rendered[i].cleaned)
            row.issues << RecipeIssue::cleaned;
        if (row.newName.isEmpty()) {
            row.issues << RecipeIssue::empty;
        } else if (row.newName == splitPath(files[i].path).base) {
            // A file keeping its name gets no conflict finding, but its target was counted, so
            // another file moving onto that name is marked duplicateInBatch.
            row.issues << RecipeIssue::unchanged;
        } else {
            if (counts.value(targets[i]) > 1)
                row.issues << RecipeIssue::duplicateInBatch;
            // existingPaths also holds the batch's own files when readRecipeFacts filled it, so a
            // name held by another chosen file counts as taken even if that file is to be renamed
            // too.
            if (targets[i] != files[i].path && existingPaths.contains(targets[i]))
                row.issues << RecipeIssue::existsOnDisk;
        }
        rows << row;
    }
    return rows;
}

// missingValue, cleaned and unchanged only inform; the three findings tested here mean no usable
// or free name.
bool recipeBlocksRename(const RecipePreviewRow& row)
{
    return row.issues.contains(RecipeIssue::empty) || row.issues.contains(RecipeIssue::duplicateInBatch) ||
           row.issues.contains(RecipeIssue::existsOnDisk);
}

}  // namespace pel::recipes
