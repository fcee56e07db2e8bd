// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of removing or deleting library items: the dialog's content and
// the notices of the outcome.

#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// What the caller knows of the selection and the trash setting.
struct RemoveOrDeleteRequest {
    QString consequence;  // "Its library entry is removed." ...
    QString name;         // of the first selected item
    QString noun;         // "episode", "film", "photo", ...
    int count = 1;
    std::optional<QString> scope;  // "these N files"
    std::optional<QString> title;
    bool trashOn = true;
    int trashDays = 30;
};

struct RemoveOrDeleteTexts {
    QString title;
    QString quotedName;  // empty: not shown
    QString removeHeading;
    QString removeText;
    QString keepOutLabel;
    QString keepOutCaption;
    QString deleteHeading;
    QString deleteText;
    QString removeButton;        // unticked
    QString removeIgnoreButton;  // ticked
    QString deleteButton;
};
RemoveOrDeleteTexts removeOrDeleteTexts(const RemoveOrDeleteRequest& request);

// The request as the removal action builds it from a selection (the plural
// title and scope phrase, no name).
RemoveOrDeleteRequest removeOrDeleteRequestFor(int count, const QString& name, const QString& noun,
                                               const QString& consequence, bool trashOn, int trashDays);

// A notice to show: an error or a success, its title, its next-step line,
// its detail and how long it stays.
struct OutcomeNotice {
    bool error = false;
    QString title;
    QString line;
    QString detail;
    int durationMs = 8000;
    friend bool operator==(const OutcomeNotice&, const OutcomeNotice&) = default;
};

// After deleting COUNT files of which `deleted` went, with these failures.
OutcomeNotice bulkDeleteNotice(int count, int deleted, const QStringList& failures, bool toTrash);
// One deletion's outcome: no message for success, or the failure's text.
OutcomeNotice singleDeleteNotice(const std::optional<QString>& message, bool toTrash);
// The PIN prompt's text for the choice.
QString removeOrDeletePinPrompt(bool deleting, int count, const QString& noun);

}  // namespace pel
