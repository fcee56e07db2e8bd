// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The card that tells what changed in the library between the last two
// completed scans, with a chip per kind of change and a section per list.

#include "jobs/maintenance/LibraryDiffTexts.h"

#include <QCoro/QCoroTask>
#include <QFrame>

#include <functional>

class QVBoxLayout;

namespace pel::jobs {

class LibraryDiffPanel : public QFrame {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<db::LibraryDiff>()>;
    explicit LibraryDiffPanel(Loader load, QWidget* parent = nullptr);

    // Computes the diff again (the panel shows its loading state meanwhile).
    void reload();
    LibraryDiffView view() const { return m_view; }
    // Opens or closes a section by its title.
    void toggleSection(const QString& title);

signals:
    void shown();

private:
    QCoro::Task<> load(int generation);
    void rebuild();

    Loader m_load;
    std::optional<db::LibraryDiff> m_diff;
    QString m_error;
    LibraryDiffView m_view = LibraryDiffView::loading;
    QStringList m_open;
    int m_generation = 0;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
};

}  // namespace pel::jobs
