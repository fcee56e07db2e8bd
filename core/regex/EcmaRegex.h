// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pel {

// One match; captures index 0 is the whole match. Offsets are UTF-16 units.
struct EcmaMatch {
    bool matched = false;
    qsizetype start = -1, end = -1;
    QStringList captures;            // a group that did not take part -> null QString
    QList<qsizetype> captureStarts;  // -1 when the group did not take part
    QHash<QString, QString> named;   // named groups (?<name>...)
    QString captured(int i) const;
    QString captured(const QString& name) const;
};

// A regular expression in ECMAScript syntax (non-Unicode mode: one character is
// one UTF-16 unit), compiled faithfully onto PCRE2. Syntax the dialect lacks is
// refused, constructs whose meaning differs are translated, and every match runs
// under a backtracking limit so that no pattern can hang the caller: a search
// that hits the limit reads as "no match".
//
// Known differences that remain: within a match, a backreference inside a
// repeated part still sees its group's text from the previous iteration (the
// reported captures are cleared as in the dialect); a lookbehind must have
// a bounded length (refused otherwise); the web's leniencies for identity
// escapes of letters, legacy octal escapes and references to missing groups
// are refused; in Unicode mode an unpaired surrogate in the text never matches.
class EcmaRegex {
public:
    EcmaRegex() = default;  // invalid
    // flags: any of "gimsuy" as in JS; an unknown or repeated flag or a syntax
    // error gives !isValid().
    explicit EcmaRegex(const QString& pattern, const QString& flags = {});
    // Compile once per (pattern, flags); safe from any thread.
    static EcmaRegex cached(const QString& pattern, const QString& flags = {});

    bool isValid() const;
    QString errorString() const;
    QString pattern() const;
    QString flags() const;

    bool test(const QString& s) const;
    // First match at or after `from` (exactly at `from` with the y flag).
    EcmaMatch match(const QString& s, qsizetype from = 0) const;
    QList<EcmaMatch> matchAll(const QString& s) const;
    // JS replacement patterns: $1..$99 $& $<name> $$ $` $'
    QString replace(const QString& s, const QString& replacement, bool all) const;
    QString replace(const QString& s, const std::function<QString(const EcmaMatch&)>& fn, bool all) const;
    // String.prototype.split(regex) semantics: captures are spliced in, a group
    // that did not take part gives a null QString.
    QStringList split(const QString& s) const;

    // True when the last call on this thread was stopped by the backtracking
    // limit. Multi-match calls (matchAll, replace, split) then act as if the
    // pattern had not matched at all, so that no half-applied result escapes.
    bool hitMatchLimit() const;
    // Runs the search a global replace would, keeping no matches: false when
    // the limit stopped it. For cost checks over long texts.
    bool scanAll(const QString& s) const;

    // Escapes only ^ $ \ . * + ? ( ) [ ] { } | /
    static QString escape(const QString& text);

    struct Compiled;

private:
    std::shared_ptr<const Compiled> m_compiled;
    QString m_pattern;
    QString m_flags;
    QString m_error;
};

}  // namespace pel
