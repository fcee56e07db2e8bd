// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The episode picker: one season of the item's series at a time, loaded
// through the shared lookup cache; choosing a row closes it with that episode.

#include "core/ui/ContentDialog.h"
#include "database/schema/Records.h"
#include "library/identify/ManualSearch.h"
#include "naming/sortbay/ui/SortbayScreenServices.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QListWidget;
class QSpinBox;

namespace pel {
class ProgressRing;
}

namespace pel::sortbay {

class EpisodePickerDialog : public ContentDialog {
    Q_OBJECT
public:
    EpisodePickerDialog(const db::MediaItem& item, ManualSearch& search, QWidget* parent = nullptr);

    QSpinBox* seasonBox() const { return m_season; }
    QListWidget* list() const { return m_list; }
    QLabel* errorLabel() const { return m_error; }
    const EpisodePickerState& state() const { return m_state; }
    // The row's episode, or none when it is not one.
    std::optional<EpisodePick> pickAt(int row) const;
    const std::optional<EpisodePick>& picked() const { return m_picked; }

private:
    void load();
    void refresh();
    ManualSearch& m_search;
    EpisodePickerState m_state;
    QSpinBox* m_season;
    ProgressRing* m_ring;
    QLabel* m_status;
    QLabel* m_error;
    QListWidget* m_list;
    std::optional<EpisodePick> m_picked;
    std::optional<qint64> m_currentGuess;
    std::optional<qint64> m_keep;  // the episode a reload keeps chosen
};

// Opens the picker over the context's window and waits for it.
QCoro::Task<std::optional<EpisodePick>> pickEpisodeFromService(ManualSearch& search, QWidget* context,
                                                               db::MediaItem item);

}  // namespace pel::sortbay
