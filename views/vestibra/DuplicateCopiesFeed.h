// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The duplicate copies the library tabs mark: file path -> the number of
// copies in its group, for the scan the duplicates controller holds. A large
// scan takes longer than a frame to count, so it is counted on a pool thread
// each time the controller's groups change, and the lookup is kept with the
// controller: a screen opened later takes it as it stands in one step.
// Interface thread only.

#include "jobs/duplicates/DuplicateModel.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace pel::dup {
class DuplicatesController;
}  // namespace pel::dup

namespace pel::views {

class LibraryFileFacts;

// File path -> the number of copies of the largest group that holds it.
QHash<QString, int> copiesByPathOf(const QList<dup::DuplicateGroup>& groups);

class DuplicateCopiesFeed : public QObject {
    Q_OBJECT
public:
    // The one feed of the controller, made on first use and owned by it.
    static DuplicateCopiesFeed& of(dup::DuplicatesController& duplicates);

    // The lookup of the groups counted last; empty until a count has ended.
    const QHash<QString, int>& copies() const { return m_copies; }
    // A count of groups the controller holds now is still under way.
    bool counting() const { return m_answered != m_asked; }
    // The facts take the lookup now and every changed one after, while they live.
    void feed(LibraryFileFacts& facts);

signals:
    // A count ended with a lookup that differs from the one before.
    void changed();

private:
    explicit DuplicateCopiesFeed(dup::DuplicatesController& duplicates);
    void follow();
    QCoro::Task<> count(QList<dup::DuplicateGroup> groups, quint64 asked);

    dup::DuplicatesController& m_duplicates;
    // The groups last counted or being counted; held, so that a list the
    // controller replaces never shares their address.
    std::optional<QList<dup::DuplicateGroup>> m_seen;
    quint64 m_asked = 0;
    quint64 m_answered = 0;
    QHash<QString, int> m_copies;
};

}  // namespace pel::views
