// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/ui/WatchfoldersPanel.h"

#include <QDialog>

namespace pel {

// "Manage watchfolders": the watch-folder manager as a wide dialog, with its
// title row ("Watchfolders", Close). Closing it changes nothing by itself.
class ManageWatchfoldersDialog : public QDialog {
    Q_OBJECT
public:
    // Empty actions store the changes straight in the table.
    ManageWatchfoldersDialog(WatchfolderPanelActions actions, db::AppDatabase* database, QWidget* parent = nullptr);
    WatchfoldersPanel* panel() const { return m_panel; }

private:
    WatchfoldersPanel* m_panel;
};

}  // namespace pel
