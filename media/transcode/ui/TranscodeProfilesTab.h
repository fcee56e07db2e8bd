// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Profiles tab of Shrink & Convert: the user's own profiles, each with
// its summary and edit and delete buttons, then the built-in presets with
// their codec and container badges, those this computer cannot encode
// dimmed and last. One list drawn by a delegate.

#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QListView;

namespace pel {

class KitButton;

class ProfileCardsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { heading, loading, empty, custom, preset };
    struct Row {
        Kind kind = Kind::heading;
        QString text;  // headings and the empty text
        TranscodeProfile profile;
        bool missingEncoder = false;
    };

    using QAbstractListModel::QAbstractListModel;
    // None: the custom rows are still being read.
    void setContents(const std::optional<QList<TranscodeProfile>>& custom, const std::optional<GpuCapabilities>& caps);
    const Row& rowAt(int row) const { return m_rows[row]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};

class ProfileCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    static QRect editButton(const QRect& rowRect);
    static QRect deleteButton(const QRect& rowRect);

signals:
    void editClicked(int row);
    void deleteClicked(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

class TranscodeProfilesTab : public QWidget {
    Q_OBJECT
public:
    explicit TranscodeProfilesTab(QWidget* parent = nullptr);

    void setContents(const std::optional<QList<TranscodeProfile>>& custom, const std::optional<GpuCapabilities>& caps);
    ProfileCardsModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    KitButton* createButton() const { return m_create; }

signals:
    void createRequested();
    void editRequested(const pel::TranscodeProfile& profile);
    void deleteRequested(const pel::TranscodeProfile& profile);

private:
    ProfileCardsModel* m_model = nullptr;
    ProfileCardDelegate* m_delegate = nullptr;
    QListView* m_view = nullptr;
    KitButton* m_create = nullptr;
};

}  // namespace pel
