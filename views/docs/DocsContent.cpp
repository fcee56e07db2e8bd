// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/DocsContent.h"

#include "core/types/Enum.h"
#include "views/docs/DocsTexts.h"

#include <algorithm>

namespace pel {

// Gives each documentation section its title, its shown blocks and its place in a search.
// sectionBlocks takes the written text from docs_texts and applies the edits for this release,
// finding the parts to change by comparing text, so the two files must change together. The search
// reads that edited result, so text that was taken out is not found. sectionMatches judges one
// section; matchingSections, visibleSections and sectionAfterQuery build on it, while
// filterBlocksForQuery narrows the blocks its caller passes in.
QString docsSectionName(DocsSection section)
{
    return enumName(section);
}

QString docsSectionText(DocsSection section)
{
    return enumToString(section);
}

QString docCalloutKindText(DocCalloutKind kind)
{
    return enumToString(kind);
}

QString docsSectionTitle(DocsSection section)
{
    switch (section) {
        case DocsSection::gettingStarted: return QStringLiteral("Getting started");
        case DocsSection::thisInstall: return QStringLiteral("This install");
        case DocsSection::sortbay: return QStringLiteral("Sortbay");
        case DocsSection::vestibra: return QStringLiteral("Vestibra");
        case DocsSection::pipelines: return QStringLiteral("Pipelines");
        case DocsSection::tessaly: return QStringLiteral("Subtitles");
        case DocsSection::audioQuality: return QStringLiteral("Audio Quality");
        case DocsSection::trackRecord: return QStringLiteral("Track Record");
        case DocsSection::comparisonTool: return QStringLiteral("Comparison Tool");
        case DocsSection::reportsNotifications: return QStringLiteral("Reports & Notifications");
        case DocsSection::apiAndMcp: return QStringLiteral("API & MCP");
        case DocsSection::aiModels: return QStringLiteral("AI Models");
        case DocsSection::patternAssist: return QStringLiteral("Pattern Assist & Rule Import");
        case DocsSection::privacyDataFlow: return QStringLiteral("Privacy & Data Flow");
        case DocsSection::security: return QStringLiteral("Security");
        case DocsSection::licensesAttribution: return QStringLiteral("Licenses & Attribution");
        case DocsSection::liabilityTerms: return QStringLiteral("Liability & Terms");
    }
    return {};
}

// Visits the variant with one overload per block type, so a new type in DocBlock does not compile
// until it gets one here. Link addresses and settings categories are not searched.
QString blockSearchText(const DocBlock& block)
{
    struct Visit {
        QString operator()(const DocHeading& b) const { return b.text; }
        QString operator()(const DocParagraph& b) const { return b.text; }
        QString operator()(const DocBulletList& b) const { return b.items.join(u' '); }
        QString operator()(const DocCallout& b) const { return b.text; }
        QString operator()(const DocLink& b) const { return b.label; }
        QString operator()(const DocSettingsLink& b) const { return b.label; }
        QString operator()(const DocInstallFolders&) const
        {
            // The folder block holds no text of its own; these fixed words let a query such as
            // "location" match it.
            return QStringLiteral(
                "this install folders app data database ai models bundled tools ffmpeg location path");
        }
    };
    return std::visit(Visit{}, block);
}

// Built on the first call and then kept, so the returned reference stays valid. The loop needs
// section values that run from 0 without gaps and end at liabilityTerms: 17 values, 16 of them
// listed.
const QList<DocsSection>& listedSections()
{
    static const QList<DocsSection> listed = [] {
        QList<DocsSection> all;
        for (int i = 0; i < kDocsSectionCount; ++i)
            if (DocsSection(i) != DocsSection::audioQuality)
                all.append(DocsSection(i));
        return all;
    }();
    return listed;
}

QList<DocBlock> writtenSectionBlocks(DocsSection section)
{
    return docs_texts::written(section);
}

namespace {

const DocHeading* headingOf(const DocBlock& b)
{
    return std::get_if<DocHeading>(&b);
}

// Drops the heading and the blocks after it up to the next heading.
void dropHeadedPart(QList<DocBlock>& blocks, const QString& heading, int level)
{
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const DocHeading* h = headingOf(blocks[i]);
        if (!h || h->text != heading || h->level != level)
            continue;
        // The part ends before the next heading of any level, or at the end of the list. For
        // Custom rename that is three blocks: heading, paragraph and list.
        qsizetype end = i + 1;
        while (end < blocks.size() && !headingOf(blocks[end]))
            ++end;
        blocks.remove(i, end - i);
        return;
    }
}

// Changes the items of each bullet list in place. A list that loses its last item stays as an
// empty block.
void editItems(QList<DocBlock>& blocks, const std::function<void(QStringList&)>& edit)
{
    for (DocBlock& b : blocks)
        if (auto* list = std::get_if<DocBulletList>(&b))
            edit(list->items);
}

}  // namespace

// Each edit runs for every section and does nothing where its text is absent.
QList<DocBlock> sectionBlocks(DocsSection section)
{
    using namespace docs_texts;
    QList<DocBlock> blocks = writtenSectionBlocks(section);
    // 1. The feedback questionnaire is not offered in this release.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const DocHeading* h = headingOf(blocks[i]);
        if (h && h->text == QLatin1String("Telling us what you think")) {
            // Takes the heading and the one block after it, so the questionnaire text must stay a
            // single block.
            if (i + 1 < blocks.size())
                blocks.remove(i, 2);
            break;
        }
    }
    // 2. Library folders are not watched in this release; the hourly rescan finds new files.
    editItems(blocks, [](QStringList& items) {
        for (QString& item : items)
            if (item == watchedFoldersItem())
                item = hourlyRescanItem();
    });
    // 3. Reports to TheTVDB about missing titles are not built.
    editItems(blocks, [](QStringList& items) { items.removeAll(tvdbReportItem()); });
    // 4. Custom rename is not in the Sortbay of this release.
    dropHeadedPart(blocks, QStringLiteral("Custom rename"), 2);
    // 5.
    editItems(blocks, [](QStringList& items) {
        // Compared by its opening words only, so the rest of the sentence can change without
        // touching this edit.
        items.removeIf([](const QString& item) {
            return item.startsWith(QLatin1String("Match my library, the first choice when you organize films"));
        });
    });
    // 6. The Organization page is documented with the library settings.
    dropHeadedPart(blocks, QStringLiteral("Organization"), 2);
    // 7-9. Triggers and a cleanup list that this release does not have.
    editItems(blocks, [](QStringList& items) {
        items.removeAll(newFilesTriggerItem());
        items.removeAll(driveAttachedTriggerItem());
        items.removeAll(fileNamesCleanupItem());
    });
    // 10. Subtitle translation is shipped but not offered.
    const QList<DocBlock> translation = translationBlocks();
    // Compares whole blocks, type and fields alike, which clears the translation parts from both
    // Subtitles and AI Models.
    blocks.removeIf([&](const DocBlock& b) { return translation.contains(b); });
    editItems(blocks, [](QStringList& items) { items.removeAll(translateStepItem()); });
    return blocks;
}

// Ignores case and matches inside words, but not across two blocks. The title is tried first,
// which can save building the section's text. An empty query matches every section.
bool sectionMatches(DocsSection section, const QString& query)
{
    const QString q = query.toLower();
    if (docsSectionTitle(section).toLower().contains(q))
        return true;
    const QList<DocBlock> blocks = sectionBlocks(section);
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const DocBlock& b) { return blockSearchText(b).toLower().contains(q); });
}

QList<DocsSection> matchingSections(const QString& query)
{
    QList<DocsSection> found;
    for (DocsSection s : listedSections())
        if (sectionMatches(s, query))
            found.append(s);
    return found;
}

QList<DocsSection> visibleSections(const QString& query)
{
    return query.isEmpty() ? listedSections() : matchingSections(query);
}

QList<DocBlock> filterBlocksForQuery(const QList<DocBlock>& blocks, const QString& query)
{
    if (query.isEmpty())
        return blocks;
    const QString q = query.toLower();
    QList<DocBlock> kept;
    for (const DocBlock& b : blocks)
        if (headingOf(b) || blockSearchText(b).toLower().contains(q))
            kept.append(b);
    // Dropping a heading can leave the one above it empty, so passes repeat until nothing goes.
    // With headings of level 2, 3 and 2 and then text, the first pass drops the level 3 heading
    // and the second pass drops the first level 2 heading.
    for (;;) {
        QList<DocBlock> next;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const DocHeading* h = headingOf(kept[i]);
            if (h && h->level > 1) {
                const bool last = i + 1 == kept.size();
                const DocHeading* after = last ? nullptr : headingOf(kept[i + 1]);
                // A deeper heading right after this one counts as content, so a parent stays while
                // a part below it does.
                if (last || (after && after->level <= h->level))
                    continue;
            }
            next.append(kept[i]);
        }
        if (next.size() == kept.size())
            return next;
        kept = next;
    }
}

// Keeps the selection when the query is empty, finds nothing or still finds it. Audio Quality is
// never among the results, so a query with results moves the selection away from it.
DocsSection sectionAfterQuery(DocsSection selected, const QString& query)
{
    if (query.isEmpty())
        return selected;
    const QList<DocsSection> found = matchingSections(query);
    if (found.isEmpty() || found.contains(selected))
        return selected;
    return found.first();
}

}  // namespace pel
