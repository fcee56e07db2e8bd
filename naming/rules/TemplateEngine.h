// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "naming/rules/RuleEnums.h"

namespace pel {

struct EcmaMatch;

// One rendering of a template for one file.
struct TemplateContext {
    QString text;                       // what the rule works on (whole name, stem or extension)
    qint64 counter = 1;                 // the file's position in its batch
    QString extension;                  // of the whole file name, with its dot; empty when none
    std::optional<QDateTime> fileDate;  // modification time, when known
    std::optional<QString> filePath;    // full path, when known
    const EcmaMatch* match = nullptr;   // current match of a regexReplace rule
    std::optional<QDateTime> now;       // clock of {date:…}; the current local time when unset
};

// The text without its last extension: before the last "." of its last path
// segment, unless that dot starts the segment (".hidden" stays whole).
QString templateStem(const QString& text);

// Longest text a rendering may reach, well above any file or path name: nested
// {replace:…} multiplies the stem's length at each level.
inline constexpr qsizetype kMaxRenderedTemplateLength = 8192;

// Replaces placeholders innermost first, at most 20 passes. A placeholder's
// value (the stem, a capture, a folder name) is data: braces in it are never
// read as placeholders. Never fails: a placeholder that cannot be evaluated
// stays as typed, and a text that would grow past kMaxRenderedTemplateLength
// gives the template as typed.
QString renderTemplate(const QString& templ, const TemplateContext& context);
// The same, but nothing when the text would grow past kMaxRenderedTemplateLength.
std::optional<QString> renderTemplateWithin(const QString& templ, const TemplateContext& context);

// The value of the text between one pair of braces, or nothing when it stays as typed.
std::optional<QString> evaluateTemplateToken(const QString& token, const QString& stem, const TemplateContext& context);
QString evaluateTemplateCondition(const QString& body);
bool compareTemplateValues(const QString& op, const QString& left, const QString& right);
std::optional<double> parseLooseNumber(const QString& text);
// English title case; the rest of each word is lower-cased.
QString titleCaseWords(const QString& text);

struct RegexIssue {
    RegexIssueSeverity severity = RegexIssueSeverity::info;
    QString message;
    bool operator==(const RegexIssue&) const = default;
};

struct RegexTranslation {
    QString givenPattern;
    QString translatedPattern;
    QList<RegexIssue> issues;

    bool hasErrors() const;
    bool changed() const { return givenPattern != translatedPattern; }
};

// Rewrites the common PCRE constructs into the program's ECMAScript dialect and
// reports what it changed or cannot change. Never fails.
RegexTranslation translateRegexDialect(const QString& pattern);

}  // namespace pel
