// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/LibraryEnums.h"
#include "core/ui/ContentDialog.h"
#include "naming/track_record/RemovalTexts.h"

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;

namespace pel {

// What the user chose: remove from the library (maybe keeping the files out
// of scans) or delete the files (to the trash or for good).
struct RemoveOrDeleteAnswer {
    LibraryItemChoice choice = LibraryItemChoice::removeFromLibrary;
    bool keepOutOfScans = false;
    bool toTrash = true;
    friend bool operator==(const RemoveOrDeleteAnswer&, const RemoveOrDeleteAnswer&) = default;
};

// The one dialog that removes library items or deletes their files, saying
// what each choice does and how Track Record undoes it. Cancel: "Cancel";
// secondary: "Remove from library" ("Remove and ignore" while the box is
// ticked); primary: the deletion.
class RemoveOrDeleteDialog : public ContentDialog {
    Q_OBJECT
public:
    RemoveOrDeleteDialog(const RemoveOrDeleteRequest& request, QWidget* parent = nullptr);

    QCheckBox* keepOutBox() const { return m_keepOut; }
    const RemoveOrDeleteTexts& texts() const { return m_texts; }
    // The answer once the dialog closed; none when cancelled.
    std::optional<RemoveOrDeleteAnswer> answer() const;

private:
    RemoveOrDeleteTexts m_texts;
    bool m_trashOn;
    QCheckBox* m_keepOut;
};

// Shows the dialog modally and completes with the answer once it closes.
QCoro::Task<std::optional<RemoveOrDeleteAnswer>> confirmDeleteFiles(QWidget* parent, RemoveOrDeleteRequest request);

}  // namespace pel
