// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The flows behind the library tabs' action slots, over the program's
// services.

#include "naming/track_record/ui/RemovalNotice.h"
#include "naming/track_record/ui/RemoveOrDelete.h"
#include "views/library/LibraryTabActions.h"
#include "views/library/actions/ShowMerge.h"
#include "views/review/ui/FixMatchDialog.h"

namespace pel::app {

struct LibraryActionServices {
    RemoveOrDeleteServices removal;  // its notice of a removal is set here
    RemovalNoticeServices notice;
    // Takes files into the Sortbay queue; answers how many it took.
    std::function<QCoro::Task<int>(QStringList paths)> sendToSortbay;
    // Merging shows; without a database no merge is offered.
    ShowMergeServices merge;
    // Which name the merged shows keep; none: the "Merge into one show" dialog.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QStringList names)> askKeptName;
    // Fixing matches; without a database no Fix match is offered. The notice's
    // "Send to Sortbay" goes through sendToSortbay above.
    views::FixMatchDialogLinks fixMatch;
    std::function<void()> reidentifyLibrary;
};

// "Merge into one show": the name to keep, or none when cancelled.
QCoro::Task<std::optional<QString>> askMergeKeptName(QWidget* screen, QStringList names);

// Hands files to the Sortbay and says how that went.
QCoro::Task<> sendFilesToSortbay(std::function<QCoro::Task<int>(QStringList)> send, QWidget* screen, QStringList paths);

// Fix match one subject after another, sending to the Sortbay, and removing or deleting the given films or episodes: the choice, the PIN, the
// work and its notice with Undo. A tab that asked is cleared of its selection
// once something was attempted.
views::FilmActionSlots filmActionSlots(LibraryActionServices services, views::FilmActionSlots actions = {});
views::ShowActionSlots showActionSlots(LibraryActionServices services, views::ShowActionSlots actions = {});

}  // namespace pel::app
