// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/engine/ChosenNamesFeed.h"

#include <QPointer>

namespace pel {

ChosenNamesFeed::ChosenNamesFeed(ChosenNamesCache& cache, std::function<bool()> busy, QObject* parent, int fastWaitMs,
                                 int slowWaitMs)
    : QObject(parent), m_cache(cache)
{
    DebouncedTableWatch<ChosenNames>::Options options;
    options.read = [this]() { return readChosenNamesOrEmpty(m_cache, QStringLiteral("Chosen names")); };
    QPointer<ChosenNamesFeed> self(this);
    options.onValue = [self](const ChosenNames& names) {
        if (!self)
            return;
        self->m_current = names;
        emit self->changed();
    };
    options.busy = busy ? std::move(busy) : [] { return false; };
    options.fastWaitMs = fastWaitMs;
    options.slowWaitMs = slowWaitMs;
    m_watch = std::make_unique<DebouncedTableWatch<ChosenNames>>(std::move(options));
}

ChosenNamesFeed::~ChosenNamesFeed() = default;

void ChosenNamesFeed::tableChanged()
{
    m_cache.tableChanged();
    m_watch->notifyChange();
}

void ChosenNamesFeed::scanStateChanged(bool wasScanning, bool scanning)
{
    m_watch->scanStateChanged(wasScanning, scanning);
}

}  // namespace pel
