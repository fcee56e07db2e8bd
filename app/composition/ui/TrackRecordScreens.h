// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace pel {
namespace security {
class PinPrompts;
}
namespace track_record_view {
class TrackRecordSelection;
}
}  // namespace pel

namespace pel::app {

class CompositionRoot;
class OpenDatabase;

// "The Track Record" over the program's store, with the app lock before
// removals and clears and the audit of each clear. `selection` is the
// program's one selection, kept while screens come and go.
QWidget* makeTrackRecordScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                               std::shared_ptr<track_record_view::TrackRecordSelection> selection,
                               QString initialSource = {}, QString initialChangeType = {});

}  // namespace pel::app
