// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Apply to related files?": the other files of a folder, grouped by show,
// ticked to take the show the user just picked.

#include "core/ui/ContentDialog.h"
#include "naming/sortbay/RelatedFiles.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

class QCheckBox;
class QPushButton;

namespace pel::sortbay {

class RelatedFilesDialog : public ContentDialog {
    Q_OBJECT
public:
    RelatedFilesDialog(const RelatedShowGroups& groups, const QString& showName, QSet<qint64> ticked,
                       QWidget* parent = nullptr);
    const QSet<qint64>& ticked() const { return m_ticked; }
    // Each group's "Select all" / "Deselect all".
    QList<QPushButton*> groupToggles() const { return m_toggles; }
    QCheckBox* tickOf(qint64 id) const { return m_ticks.value(id); }

private:
    void refresh();
    QSet<qint64> m_ticked;
    QList<QList<qint64>> m_groupIds;
    QList<QPushButton*> m_toggles;
    QHash<qint64, QCheckBox*> m_ticks;
};

// Asks which related files take the show; none for "Only this file", a closed
// dialog, a folder without other files, or a context that went meanwhile.
QCoro::Task<std::optional<QSet<qint64>>> pickRelatedFiles(QWidget* context, db::AppDatabase& database,
                                                          db::MediaItem item, QString showName);

}  // namespace pel::sortbay
