// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/BuiltInProfiles.h"

namespace pel {
namespace built_in_profiles_detail {

// Builds the fixed list of rename profiles as plain data; nothing here renames a file. Three small
// helpers each turn their arguments into one rule, a search and replace, a letter case change or a
// template. builtInRenameProfiles() groups those rules into lists and passes each list to
// makeBuiltInRenameProfile(), which adds the name, description, extension filters and the marks of
// a built-in profile. Several lists hold more than one rule, and their later patterns are written
// for text the earlier ones have already changed, so keep the rule order when editing.
RenameRule regex(const QString& pattern, const QString& replacement,
                 RenameRuleScope scope = RenameRuleScope::filenameOnly)
{
    RenameRule r;
    r.type = RenameRuleType::regexReplace;
    r.pattern = pattern;
    r.replacement = replacement;
    r.scope = scope;
    return r;
}

// The mode word travels in the replacement field and the pattern stays unset. The modes used below
// are "lower", "title" and "sentence"; a misspelt one still compiles, because it is only a string.
RenameRule caseRule(const QString& mode, RenameRuleScope scope = RenameRuleScope::filenameOnly)
{
    RenameRule r;
    r.type = RenameRuleType::caseTransform;
    r.replacement = mode;
    r.scope = scope;
    return r;
}

// The whole template sits in the replacement field. With the fullName scope the template has to
// account for the extension too, which is why every template below ends in {ext}.
RenameRule templ(const QString& replacement)
{
    RenameRule r;
    r.type = RenameRuleType::template_;
    r.replacement = replacement;
    r.scope = RenameRuleScope::fullName;
    return r;
}

}  // namespace built_in_profiles_detail

// Every profile made here has id 0 and isBuiltIn set, so the id cannot tell two of them apart; the
// name has to. autoApply starts off, so it has to be switched on elsewhere.
RenameProfile makeBuiltInRenameProfile(const QString& name, const QString& description, const QStringList& filters,
                                       const QList<RenameRule>& rules)
{
    RenameProfile p;
    p.id = 0;
    p.name = name;
    p.description = description;
    p.setExtensionFilters(filters);
    p.setRules(rules);
    p.isBuiltIn = true;
    p.autoApply = false;
    // The clock is read once and copied to updatedAt, so both times are equal. They record when
    // this object was built, and change with every call.
    p.createdAt = QDateTime::currentDateTime();
    p.updatedAt = p.createdAt;
    return p;
}

// The order of the entries is the order callers get. Rules are built afresh each time, so changing
// a returned profile does not affect the next call.
QList<RenameProfile> builtInRenameProfiles()
{
    using namespace built_in_profiles_detail;
    // One "*" entry is the filter for profiles not tied to a file type. The photo and music
    // profiles list lowercase extensions with their dot instead.
    const QStringList all{QStringLiteral("*")};
    // Used both as a pattern and as a replacement. As a pattern it matches one space at a time, so
    // with "_" the name "a  b" becomes "a__b", while a pattern like "\s+" takes a whole run.
    const QString space = QStringLiteral(" ");
    const QString empty = QString(QLatin1String(""));
    // Takes the word with an optional bracket on either side and the whitespace around it, and
    // puts one space back: "report (copy) final" becomes "report final". It is built outside the
    // list because regex() has no arguments for the two flags set next.
    RenameRule copyOnce = regex(QStringLiteral("\\s*[\\(\\[]?copy[\\)\\]]?\\s*"), space);
    copyOnce.caseSensitive = false;
    copyOnce.firstMatchOnly = true;

    // Traces for the less obvious lists. Scene tags: "Movie.Name.1080p.h.264" is cut from the
    // first tag to the end, giving "Movie.Name", then "Movie Name"; the cut comes first because
    // "h.264" would no longer match once its dot was a space. Web: "A & B - C" is lowercased,
    // loses "&", becomes "a-b---c" and ends as "a-b-c", so the hyphen collapse must stay last.
    // Music: the old number goes before the new one is added, so "07 - Song" does not end up with
    // two. Camel: the pattern matches an empty position, so no letter is lost.
    return {
        makeBuiltInRenameProfile(QStringLiteral("Remove Spaces"),
                                 QStringLiteral("Replaces all spaces with underscores"), all,
                                 {regex(space, QStringLiteral("_"))}),
        makeBuiltInRenameProfile(QStringLiteral("Lowercase All"),
                                 QStringLiteral("Converts entire filename to lowercase"), all,
                                 {caseRule(QStringLiteral("lower"))}),
        makeBuiltInRenameProfile(QStringLiteral("Title Case"), QStringLiteral("Converts filename to Title Case"), all,
                                 {caseRule(QStringLiteral("title"))}),
        makeBuiltInRenameProfile(QStringLiteral("Add Date Prefix"),
                                 QStringLiteral("Prepends current date (YYYY-MM-DD) to filename"), all,
                                 {templ(QStringLiteral("{date:yyyy-MM-dd} {name}{ext}"))}),
        makeBuiltInRenameProfile(QStringLiteral("Number Files"), QStringLiteral("Adds 3-digit counter prefix"), all,
                                 {templ(QStringLiteral("{counter:3:1} - {name}{ext}"))}),
        makeBuiltInRenameProfile(QStringLiteral("Dots to Spaces + Title Case"),
                                 QStringLiteral("Replaces dots and underscores with spaces, then Title Cases"), all,
                                 {regex(QStringLiteral("[._]+"), space), caseRule(QStringLiteral("title"))}),
        makeBuiltInRenameProfile(QStringLiteral("Dashes to Spaces"),
                                 QStringLiteral("Replaces hyphens and dashes with spaces"), all,
                                 {regex(QStringLiteral("[\\-–—]+"), space)}),
        makeBuiltInRenameProfile(
            QStringLiteral("Strip Brackets"),
            QStringLiteral("Removes all content inside brackets, parentheses, and braces"), all,
            {regex(QStringLiteral("\\s*[\\(\\[{][^)\\]}]*[\\)\\]}]"), empty), regex(QStringLiteral("  +"), space)}),
        makeBuiltInRenameProfile(
            QStringLiteral("Strip Leading Numbers"),
            QStringLiteral("Removes leading numbers and separators (e.g. \"01 - Song\" → \"Song\")"), all,
            {regex(QStringLiteral("^\\d+[\\s._\\-]*"), empty)}),
        makeBuiltInRenameProfile(
            QStringLiteral("Clean Scene Tags"),
            QStringLiteral("Removes resolution, codec, and source tags (720p, x264, BluRay, etc.)"), all,
            {regex(QStringLiteral("[\\.\\s\\-_](?:\\d{3,4}[pki]|[48]k|(?:x|h)\\.?26[45]|hevc|av1|vp9|bluray|blu-?ray|"
                                  "web-?dl|web-?rip|hdtv|dvdrip|bdrip|remux|aac|ac3|eac3|dts|truehd|atmos|hdr10?|dovi|"
                                  "dv|10bit|proper|repack|internal).*$"),
                   empty),
             regex(QStringLiteral("[._]+"), space), regex(QStringLiteral("\\s+$"), empty)}),
        makeBuiltInRenameProfile(QStringLiteral("Lowercase Extension"),
                                 QStringLiteral("Converts only the file extension to lowercase (.JPG → .jpg)"), all,
                                 {caseRule(QStringLiteral("lower"), RenameRuleScope::extensionOnly)}),
        makeBuiltInRenameProfile(QStringLiteral("Trim Whitespace"),
                                 QStringLiteral("Removes leading/trailing spaces and collapses multiple spaces"), all,
                                 {regex(QStringLiteral("^\\s+|\\s+$"), empty), regex(QStringLiteral("  +"), space)}),
        makeBuiltInRenameProfile(QStringLiteral("Spaces to Dots (Scene)"),
                                 QStringLiteral("Converts spaces to dots for scene-style naming"), all,
                                 {regex(space, QStringLiteral("."))}),
        makeBuiltInRenameProfile(QStringLiteral("Folder Name Prefix"),
                                 QStringLiteral("Prepends the parent folder name to each file"), all,
                                 {templ(QStringLiteral("{parent} - {name}{ext}"))}),
        makeBuiltInRenameProfile(QStringLiteral("Date + Counter"),
                                 QStringLiteral("File modified date + 3-digit counter (e.g. 2026-03-20_001)"), all,
                                 {templ(QStringLiteral("{fdate:yyyy-MM-dd}_{counter:3:1}{ext}"))}),
        makeBuiltInRenameProfile(
            QStringLiteral("Camel to Spaces"),
            QStringLiteral("Converts camelCase and PascalCase to spaces (myFileName → my File Name)"), all,
            {regex(QStringLiteral("(?<=[a-z])(?=[A-Z])"), space)}),
        makeBuiltInRenameProfile(
            QStringLiteral("Sanitize for Web"),
            QStringLiteral("Lowercase, spaces to hyphens, remove special chars — URL-safe names"), all,
            {caseRule(QStringLiteral("lower")), regex(QStringLiteral("[^\\w\\s.\\-]"), empty),
             regex(QStringLiteral("\\s+"), QStringLiteral("-")), regex(QStringLiteral("-{2,}"), QStringLiteral("-"))}),
        makeBuiltInRenameProfile(
            QStringLiteral("Photo Rename (Date)"),
            QStringLiteral("Rename photos by modified date: IMG_20260320_143052"),
            {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".heic"),
             QStringLiteral(".heif"), QStringLiteral(".raw"), QStringLiteral(".cr2"), QStringLiteral(".nef"),
             QStringLiteral(".arw"), QStringLiteral(".tif"), QStringLiteral(".tiff")},
            {templ(QStringLiteral("IMG_{fdate:yyyyMMdd}_{fdate:HHmmss}_{counter:3:1}{ext}"))}),
        makeBuiltInRenameProfile(
            QStringLiteral("Music Rename (Counter + Name)"),
            QStringLiteral("Sequential numbering for music: 01 - Song Name"),
            {QStringLiteral(".mp3"), QStringLiteral(".flac"), QStringLiteral(".wav"), QStringLiteral(".aac"),
             QStringLiteral(".ogg"), QStringLiteral(".opus"), QStringLiteral(".m4a"), QStringLiteral(".wma")},
            {regex(QStringLiteral("^\\d+[\\s._\\-]*"), empty), templ(QStringLiteral("{counter:2:1} - {name}{ext}"))}),
        makeBuiltInRenameProfile(QStringLiteral("Replace First Only"),
                                 QStringLiteral("Replace first occurrence of \"copy\" (case-insensitive)"), all,
                                 {copyOnce}),
        makeBuiltInRenameProfile(QStringLiteral("Sentence Case"),
                                 QStringLiteral("Capitalizes the first letter only, lowercases the rest"), all,
                                 {caseRule(QStringLiteral("sentence"))}),
    };
}

}  // namespace pel
