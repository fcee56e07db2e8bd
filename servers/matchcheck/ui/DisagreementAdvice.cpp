// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/DisagreementAdvice.h"

#include "servers/matchcheck/TitleComparison.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"

namespace pel::matchcheck {

namespace {

// Turns one stored issue into a kind of disagreement, a recommended way out and a sentence for it,
// and supplies the texts and the action menu that go with these. The issue type picks the branch;
// for an episode mismatch the numbers in the file name break the tie, and for a title mismatch the
// title comparison decides. The functions keep no state. The menu is built from the issue's own
// fields, separately from the recommendation.
const QString kNeitherSide = QStringLiteral("The file name backs neither side. Watch a few seconds to tell.");

// A side that lacks its season or its episode counts as not agreeing, so a half-known side is not
// backed by the file name.
bool sameNumbers(const std::pair<int, int>& named, const std::optional<qint64>& season,
                 const std::optional<qint64>& episode)
{
    return season && episode && *season == named.first && *episode == named.second;
}

}  // namespace

DisagreementAdvice adviceForIssue(const ServerMatchIssue& issue)
{
    using K = DisagreementKind;
    using A = AdviceAction;
    const QString& type = issue.issueType;
    if (type == u"se_mismatch") {
        const QString path =
            issue.localFilePath && !issue.localFilePath->isEmpty() ? *issue.localFilePath : issue.filePath;
        const std::optional<std::pair<int, int>> named = seasonEpisodeFromFileName(path);
        // Without numbers in the name there is no tie-breaker, so the file itself has to be
        // watched.
        if (!named)
            return {K::wrongEpisode, A::watchHere, kNeitherSide};
        const QString numbers = seasonEpisodeText(named->first, named->second);
        // The library's numbers come first: a name agreeing with both sides
        // still says the server is the one to change.
        if (sameNumbers(*named, issue.localSeason, issue.localEpisode))
            return {K::wrongEpisode, A::fixOnServer,
                    QStringLiteral("The file name says ") + numbers + QStringLiteral(", like PEL.")};
        // Reached when the name does not back the library. With a file named S01E02, the library
        // at 1 and 3 and the server at 1 and 2, the first test fails and this one holds, so
        // renaming is advised.
        if (sameNumbers(*named, issue.serverSeason, issue.serverEpisode))
            return {K::wrongEpisode, A::renameFile,
                    QStringLiteral("The file name says ") + numbers +
                        QStringLiteral(", like your server; PEL read it differently.")};
        return {K::wrongEpisode, A::watchHere, kNeitherSide};
    }
    if (type == u"id_mismatch")
        return {K::differentTitles, A::watchHere,
                QStringLiteral("They are matched to different titles. A few seconds of the file settles it.")};
    if (type == u"title_mismatch") {
        // A missing title becomes an empty one, which has no words and so matches nothing; such an
        // issue falls through to the different titles below.
        if (sameTitleWrittenDifferently(issue.serverTitle.value_or(QString()), issue.localTitle.value_or(QString())))
            return {K::spellingOnly, A::ignore,
                    QStringLiteral("The same title written differently. Nothing needs fixing.")};
        return {K::differentTitles, A::watchHere,
                QStringLiteral("The titles do not agree and the ids cannot be compared. Watch a few seconds to tell.")};
    }
    if (type == u"missing_local_id")
        return {K::notIdentified, A::identify,
                QStringLiteral("PEL has no match for this file yet. Identify it, then the two can be compared.")};
    // The fallback for an issue type not tested above, so an unfamiliar type still gets an answer.
    return {K::looseMatch, A::watchHere, QStringLiteral("Neither side has an id and the titles only nearly agree.")};
}

QString disagreementKindExplanation(DisagreementKind kind)
{
    switch (kind) {
        case DisagreementKind::wrongEpisode:
            return QStringLiteral("Same show, but the two disagree about which episode the file is.");
        case DisagreementKind::differentTitles:
            return QStringLiteral("Your server and PEL point at different titles. One of them is wrong.");
        case DisagreementKind::notIdentified:
            return QStringLiteral("PEL has no match of its own yet, so there is nothing to compare.");
        case DisagreementKind::looseMatch:
            return QStringLiteral("Neither side has an id and the titles only nearly agree.");
        case DisagreementKind::spellingOnly:
            return QStringLiteral("Very likely the same title, written differently. Usually nothing to fix.");
    }
    // The switch has no default, so a compiler can warn about a kind added without a text; a value
    // without a case ends here.
    return {};
}

QString adviceActionLabel(AdviceAction action, const QString& serverType)
{
    switch (action) {
        case AdviceAction::fixOnServer: return QStringLiteral("Fix on ") + serverKindLabel(serverType);
        case AdviceAction::renameFile: return QStringLiteral("Rename the file");
        case AdviceAction::watchHere: return QStringLiteral("Watch here");
        case AdviceAction::ignore: return QStringLiteral("Ignore");
        case AdviceAction::identify: return QStringLiteral("Identify");
    }
    return {};
}

QList<AdviceAction> availableAdviceActions(const ServerMatchIssue& issue, bool fileGone)
{
    QList<AdviceAction> actions;
    // Fixing on the server sends the library's ids there, and an issue of this type has none to
    // send.
    if (issue.issueType != u"missing_local_id")
        actions.append(AdviceAction::fixOnServer);
    if (issue.suggestedName && !fileGone)
        actions.append(AdviceAction::renameFile);
    // Playing from the server looks the item up by this id.
    if (issue.serverGuid && !issue.serverGuid->isEmpty())
        actions.append(AdviceAction::watchHere);
    actions.append(AdviceAction::ignore);
    // Comes last, after ignore. An issue without a local id that has a server id and no suggested
    // name offers watch, ignore, identify.
    if (issue.issueType == u"missing_local_id")
        actions.append(AdviceAction::identify);
    return actions;
}

}  // namespace pel::matchcheck
