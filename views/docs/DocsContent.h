// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The documentation that ships inside the program: its sections, each a list
// of typed blocks, the edits made to the written text for this release, and
// the search that narrows the section list and the shown text.

#include "core/types/AppEnums.h"
#include "views/docs/DocsEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace pel {

inline constexpr int kDocsSectionCount = int(DocsSection::liabilityTerms) + 1;

QString docsSectionName(DocsSection section);  // the value's name, "gettingStarted"
QString docsSectionText(DocsSection section);  // "DocsSection.gettingStarted"
QString docCalloutKindText(DocCalloutKind kind);
QString docsSectionTitle(DocsSection section);

struct DocHeading {
    QString text;
    int level = 2;
    bool operator==(const DocHeading&) const = default;
};
struct DocParagraph {
    QString text;
    bool operator==(const DocParagraph&) const = default;
};
struct DocBulletList {
    QStringList items;
    bool operator==(const DocBulletList&) const = default;
};
struct DocCallout {
    QString text;
    DocCalloutKind kind = DocCalloutKind::info;
    bool operator==(const DocCallout&) const = default;
};
struct DocLink {
    QString label;
    QString url;
    bool operator==(const DocLink&) const = default;
};
struct DocSettingsLink {
    QString label;
    QString category;  // a settings category's value name
    bool operator==(const DocSettingsLink&) const = default;
};
struct DocInstallFolders {
    bool operator==(const DocInstallFolders&) const = default;
};
using DocBlock =
    std::variant<DocHeading, DocParagraph, DocBulletList, DocCallout, DocLink, DocSettingsLink, DocInstallFolders>;

QString blockSearchText(const DocBlock& block);

// Every section but Audio Quality, in order.
const QList<DocsSection>& listedSections();
// The text as written, and as shown after the release edits.
QList<DocBlock> writtenSectionBlocks(DocsSection section);
QList<DocBlock> sectionBlocks(DocsSection section);

// The query is the search box text without leading and trailing white space.
bool sectionMatches(DocsSection section, const QString& query);
QList<DocsSection> matchingSections(const QString& query);
QList<DocsSection> visibleSections(const QString& query);
QList<DocBlock> filterBlocksForQuery(const QList<DocBlock>& blocks, const QString& query);
// The section selected after the query changed to `query`.
DocsSection sectionAfterQuery(DocsSection selected, const QString& query);

}  // namespace pel
