// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include "naming/engine/NameSanitizer.h"

using namespace pel;

namespace {

struct DropGuard {
    explicit DropGuard(const QString& chars) { setNamingDropCharacters(chars); }
    ~DropGuard() { setNamingDropCharacters(QString()); }
};

struct TextCase {
    const char* input;
    const char* expected;
};

}  // namespace

TEST(NameSanitizer, SanitizeFileNameCases)
{
    const TextCase cases[] = {
        {"Show: Part 1/2?", "Show Part 12"},
        {"...hidden", "hidden"},
        {"Name...", "Name."},
        {". .name", ".name"},
        {"....", ""},
        {"a<b>c|d*e\"f", "abcdef"},
        {"  tab\there  ", "tabhere"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizeFileName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(NameSanitizer, DropCharacters)
{
    {
        DropGuard guard(QStringLiteral("'\u2018\u2019"));
        EXPECT_EQ(sanitizeFileName(QStringLiteral("Example Show's Story")), QStringLiteral("Example Shows Story"));
    }
    {
        DropGuard guard(QStringLiteral("!"));
        EXPECT_EQ(sanitizeFileName(QStringLiteral("More ! )")), QStringLiteral("More)"));
    }
    EXPECT_EQ(dropCharacters(QStringLiteral("  keep me  ")), QStringLiteral("  keep me  "));
}

TEST(NameSanitizer, ValidateFolderName)
{
    const QString device = QStringLiteral(": Windows keeps that name for a device. Choose another name.");
    EXPECT_EQ(validateFolderName(QStringLiteral("   ")), QStringLiteral("Type a name."));
    for (const char* name : {"CON", "con.backup", "Lpt0"})
        EXPECT_EQ(
            validateFolderName(QString::fromLatin1(name)),
            QStringLiteral("A folder cannot be called \"") + QString::fromLatin1(name) + QLatin1Char('"') + device)
            << name;
    EXPECT_EQ(validateFolderName(QStringLiteral("!!!")),
              QStringLiteral("A folder cannot be called \"!!!\": it has no letters or numbers a folder name can hold. "
                             "Use letters or numbers."));
    EXPECT_TRUE(validateFolderName(QStringLiteral("The")).isNull());
    // The message quotes the tidied name, not the raw input.
    EXPECT_EQ(validateFolderName(QStringLiteral("  CON\t ")),
              QStringLiteral("A folder cannot be called \"CON\"") + device);
}

TEST(NameSanitizer, ClampNameLength)
{
    EXPECT_EQ(clampNameLength(QString(201, QLatin1Char('a'))), QString(200, QLatin1Char('a')));
    EXPECT_EQ(clampNameLength(QStringLiteral("\U0001F600\u2600\uFE0F")), QString());
    EXPECT_EQ(clampNameLength(QStringLiteral(" a\t\nb\u200Bc ")), QStringLiteral("a bc"));
    // Code points, not UTF-16 units: 200 astral letters stay whole.
    QString astral;
    for (int i = 0; i < 200; ++i)
        astral += QStringLiteral("\U00010400");
    EXPECT_EQ(clampNameLength(astral), astral);
}

TEST(NameSanitizer, NormalizeTitleKey)
{
    const TextCase cases[] = {
        {"ＴＨＥ　ＯＦＦＩＣＥ", "office"},      {"The Office", "office"},        {"Law & Order", "lawandorder"},
        {"Law and Order", "lawandorder"},        {"Mr. Robot", "misterrobot"},    {"A", "a"},
        {"The Dr. Who & Co.", "doctorwhoandco"}, {"An Apple+Pie", "appleandpie"}, {"the", "the"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeTitleKey(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}
