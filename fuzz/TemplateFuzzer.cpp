// SPDX-License-Identifier: GPL-3.0-or-later
// The template engine and the rename rules: a template and a file name (with
// its folders) rendered directly, as each kind of rule, and as a condition.
#include "core/regex/EcmaRegex.h"
#include "fuzz/FuzzInput.h"
#include "naming/rules/RenameRule.h"
#include "naming/rules/TemplateEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QString> parts = pel::fuzz::inputParts(data, size, 3);
    const QString& templ = parts[0];
    const QString& name = parts[1];
    const QString path = parts[2] + QLatin1Char('/') + name;

    pel::TemplateContext ctx;
    ctx.text = name;
    ctx.counter = 7;
    ctx.extension = pel::splitFileExtension(name).second;
    ctx.filePath = path;
    ctx.fileDate = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
    ctx.now = ctx.fileDate;
    const pel::EcmaRegex re(QStringLiteral("(\\w+)(?:[. ](\\d+))?"));
    const pel::EcmaMatch m = re.match(name);
    ctx.match = &m;
    (void)pel::renderTemplate(templ, ctx);

    for (pel::RenameRuleType type : pel::allRenameRuleTypes()) {
        pel::RenameRule rule;
        rule.type = type;
        rule.pattern = QStringLiteral("(\\w+)");
        rule.replacement = templ;
        rule.condition = type == pel::RenameRuleType::conditional ? templ : QString();
        (void)rule.apply(name, 3, ctx.fileDate, path);
    }
    return 0;
}
