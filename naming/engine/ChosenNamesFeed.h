// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "naming/engine/ChosenNames.h"
#include "naming/engine/DebouncedTableWatch.h"

namespace pel {

// The user's chosen names for every screen: re-read (debounced) after changes of
// title_overrides, library_episodes, library_movies and cached_series; empty
// until the first read and after a failed one.
class ChosenNamesFeed : public QObject {
    Q_OBJECT
public:
    ChosenNamesFeed(ChosenNamesCache& cache, std::function<bool()> busy, QObject* parent = nullptr,
                    int fastWaitMs = 400, int slowWaitMs = 4000);
    ~ChosenNamesFeed() override;

    const ChosenNames& current() const { return m_current; }
    // One change of a watched table.
    void tableChanged();
    void scanStateChanged(bool wasScanning, bool scanning);

signals:
    void changed();

private:
    ChosenNamesCache& m_cache;
    ChosenNames m_current;
    std::unique_ptr<DebouncedTableWatch<ChosenNames>> m_watch;
};

}  // namespace pel
