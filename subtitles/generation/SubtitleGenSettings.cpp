// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SubtitleGenSettings.h"

namespace pel {

namespace {

// Reads the stored subtitle generation choices into a plain struct and holds the fixed tables and
// labels that go with them. fromPrefs starts from the struct's defaults and replaces them with
// what is stored; nonEmptyText makes an empty stored text count as not set. Pace and run mode are
// matched by name, and a pace later becomes cue limits through cueTimingFor. normaliseFilesAtOnce
// bounds the file count both on reading and on saving, so the two sides agree.
std::optional<QString> nonEmptyText(const PreferencesAccess& preferences, const TextPreference& key)
{
    std::optional<QString> text = key.stored(preferences);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

}  // namespace

QString runModeName(TessalyRunMode mode)
{
    return mode == TessalyRunMode::sequential ? QStringLiteral("sequential") : QStringLiteral("parallel");
}

QString paceName(SubtitlePace pace)
{
    switch (pace) {
        case SubtitlePace::relaxed: return QStringLiteral("relaxed");
        case SubtitlePace::quick: return QStringLiteral("quick");
        // Leaves the switch instead of returning, so the last line also serves a value outside the
        // enum.
        case SubtitlePace::standard: break;
    }
    return QStringLiteral("standard");
}

SubtitleTimingOptions cueTimingFor(SubtitlePace pace, bool holdThroughSilence)
{
    SubtitleTimingOptions options;
    // The cap and the gap are the same for each pace; only the minimum duration and the reading
    // speed differ. A text of 28 characters asks for 2000 ms at the standard 14 per second, but
    // 2545 ms at the relaxed 11.
    options.maxDurationMs = 6000;
    options.gapMs = 80;
    options.extendToNextCue = holdThroughSilence;
    switch (pace) {
        case SubtitlePace::relaxed:
            options.minDurationMs = 2000;
            options.charsPerSecond = 11.0;
            break;
        case SubtitlePace::standard:
            options.minDurationMs = 1500;
            options.charsPerSecond = 14.0;
            break;
        case SubtitlePace::quick:
            options.minDurationMs = 1000;
            options.charsPerSecond = 18.0;
            break;
    }
    return options;
}

int normaliseFilesAtOnce(std::optional<qint64> value)
{
    // The fallback equals the default of filesAtOnce in the struct.
    if (!value)
        return 2;
    // Clamped as 64 bits before narrowing, so a huge stored number cannot wrap: 0 becomes 1 and 9
    // becomes 4.
    return int(std::clamp<qint64>(*value, 1, 4));
}

SubtitleGenSettings SubtitleGenSettings::fromPrefs(const PreferencesAccess& preferences)
{
    SubtitleGenSettings s;
    s.defaultModelProfileId = nonEmptyText(preferences, tessalykeys::defaultModel);
    s.lastUsedModelProfileId = nonEmptyText(preferences, tessalykeys::lastUsedModel);
    s.defaultAudioLanguage = nonEmptyText(preferences, tessalykeys::defaultLanguage);
    // Only the exact text "sequential" selects that mode; an unset or unknown value means
    // parallel.
    s.runMode = tessalykeys::runMode.stored(preferences) == QStringLiteral("sequential") ? TessalyRunMode::sequential
                                                                                         : TessalyRunMode::parallel;
    s.translateToEnglish = tessalykeys::translate.stored(preferences).value_or(false);
    const std::optional<QString> pace = tessalykeys::pace.stored(preferences);
    // Matching through paceName keeps the stored spelling in one place. Unset or unknown text
    // equals no candidate, and s.pace stays at standard.
    for (SubtitlePace candidate : {SubtitlePace::relaxed, SubtitlePace::standard, SubtitlePace::quick})
        if (pace == paceName(candidate)) {
            s.pace = candidate;
            break;
        }
    // Unset means on here, but off for translateToEnglish above; both fallbacks repeat the
    // struct's defaults.
    s.holdThroughSilence = tessalykeys::holdThroughSilence.stored(preferences).value_or(true);
    s.filesAtOnce = normaliseFilesAtOnce(tessalykeys::filesAtOnce.stored(preferences));
    return s;
}

const QList<std::pair<QString, QString>>& audioLanguageChoices()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<std::pair<QString, QString>> choices{
        {QStringLiteral("en"), QStringLiteral("English")},    {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")}, {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},   {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")},    {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},      {QStringLiteral("sv"), QStringLiteral("Swedish")},
    };
    return choices;
}

QString languageDisplayName(const std::optional<QString>& code)
{
    if (!code || code->isEmpty() || *code == QStringLiteral("auto"))
        return QStringLiteral("Auto-detect");
    for (const auto& [choice, name] : audioLanguageChoices())
        if (choice == *code)
            return name;
    // A code that is not in the list is shown in capitals, "pl" as "PL".
    return code->toUpper();
}

QString requestLanguageLabel(bool translateToEnglish, const std::optional<QString>& code)
{
    return translateToEnglish ? QStringLiteral("English") : languageDisplayName(code);
}

QCoro::Task<> rememberLastUsedProfile(PreferencesAccess& preferences, std::optional<QString> profileId)
{
    // An empty id removes the key, since nonEmptyText would read a stored empty text as not set
    // anyway. The id is taken by value so that it lives in the coroutine across the wait; the
    // preferences are a reference and must outlive the task.
    if (profileId && !profileId->isEmpty())
        co_await tessalykeys::lastUsedModel.store(preferences, *profileId);
    else
        co_await tessalykeys::lastUsedModel.remove(preferences);
}

QCoro::Task<> saveFilesAtOnce(PreferencesAccess& preferences, qint64 value)
{
    co_await tessalykeys::filesAtOnce.store(preferences, qint64(normaliseFilesAtOnce(value)));
}

}  // namespace pel
