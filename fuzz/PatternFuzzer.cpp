// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern engine: a flags text, a pattern and a subject; also the rules'
// pattern gate and the PCRE dialect rewrite of the same pattern.
#include "core/regex/EcmaRegex.h"
#include "fuzz/FuzzInput.h"
#include "naming/rules/RuleChecks.h"
#include "naming/rules/TemplateEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QString> parts = pel::fuzz::inputParts(data, size, 3);
    const QString& flags = parts[0];
    const QString& pattern = parts[1];
    // Matching is linear in the subject, but each match allocates its lists;
    // past 64 KB of subject a run only measures the sanitizers' allocator.
    // The pattern itself, which is what can explode, is never cut.
    const QString subject = parts[2].left(65536);
    (void)pel::patternPassesGate(pattern);
    (void)pel::translateRegexDialect(pattern);
    const pel::EcmaRegex re(pattern, flags);
    if (!re.isValid())
        return 0;
    (void)re.test(subject);
    (void)re.matchAll(subject);
    (void)re.replace(subject, QStringLiteral("[$1|$&|$<n>|$$]"), true);
    (void)re.split(subject);
    return 0;
}
