// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// After a pipeline renamed a file, the files that belong to it (subtitles,
// versions, its .nfo and pictures) can take its new name too: the user picks
// which, and types the name to confirm a large cascade.

#include "naming/sortbay/run/CascadeRename.h"

#include "core/ui/ContentDialog.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

class QLineEdit;

namespace pel {

// "Subtitle", "Metadata (NFO)", ...; the kind itself when unknown.
QString relatedRenameKindLabel(const QString& kind);

class RelatedRenamesDialog : public ContentDialog {
    Q_OBJECT
public:
    RelatedRenamesDialog(QString newName, QList<CascadeRenamePlanItem> entries, bool large, QWidget* parent = nullptr);

    const QSet<qint64>& chosen() const { return m_chosen; }
    void setChosen(qint64 id, bool on);
    QLineEdit* confirmBox() const { return m_confirm; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    QString m_newName;
    bool m_large;
    QSet<qint64> m_chosen;
    QLineEdit* m_confirm = nullptr;
};

// The relation ids to rename, or nothing when cancelled.
QCoro::Task<std::optional<QSet<qint64>>> confirmRelatedRenames(QWidget* parent, QString newName,
                                                               QList<CascadeRenamePlanItem> entries, bool large);

}  // namespace pel
