// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-file savings list of the Analysis tab: the caller's own header
// content, one tile per kind, the filter and sort bar, the photo bar, then one
// painted row per shown estimate, all scrolling as one page. The rows are a
// model drawn by a delegate, so ten thousand files cost one list, not ten
// thousand widgets.

#include "media/transcode/ShrinkList.h"
#include "media/transcode/ui/LatestWalk.h"

#include <QAbstractListModel>
#include <QScrollArea>
#include <QSet>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QVBoxLayout;

namespace pel {

class ComboBox;
class KitButton;
class TextBox;

class ShrinkRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // The rows replaced are let go of on the pool: they may be every file of a large library.
    void setRows(const QList<db::FileSavingsEstimate>& estimates, const QList<int>& rows);
    const db::FileSavingsEstimate& estimateAt(int row) const { return m_estimates[m_rows[row]]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<db::FileSavingsEstimate> m_estimates;
    QList<int> m_rows;
};

struct ShrinkListActions {
    // The queue's word for a file, or none.
    std::function<std::optional<QString>(const QString& path)> queueStatus;
    // Why a picture cannot be converted, or none.
    std::function<std::optional<QString>(const db::FileSavingsEstimate&)> blockedReason;
    std::function<void(const db::FileSavingsEstimate&)> transcode;
    // None: pictures are listed without their convert controls.
    std::function<void(const QList<db::FileSavingsEstimate>&)> convertPictures;
    // The further actions of one row (right click), at a global position.
    std::function<void(const db::FileSavingsEstimate&, const QPoint&)> rowMenu;
};

class ShrinkListView : public QScrollArea {
    Q_OBJECT
public:
    explicit ShrinkListView(ShrinkListActions actions, QWidget* parent = nullptr);

    // Content of the caller's, shown first; the list takes it over.
    void setLeading(QWidget* leading);
    void setEstimates(const QList<db::FileSavingsEstimate>& estimates);
    void setAnalysing(bool analysing);
    // The queue changed: rows redraw their status.
    void refreshStatuses();
    // What is shown follows the last estimates, filter and ticks; over a
    // large library it follows a moment later.
    bool isSettled() const { return m_walk.isSettled(); }

    const ShrinkListFilter& filter() const { return m_filter; }
    void setKindFilter(const std::optional<QString>& kind);
    // A tile press: its kind, or every kind again when it already was the filter.
    void pressKind(const QString& kind);
    void setShowEverything(bool on);
    void setSort(ShrinkListSort sort);
    void setFilterText(const QString& text);

    const QSet<QString>& selection() const { return m_selection; }
    void toggleTick(const QString& path);
    // The photo bar's box: every shown photo off when all were on, else on.
    void toggleShownPhotos();
    QList<db::FileSavingsEstimate> tickedPhotos() const;
    std::optional<QString> blockedReason(const db::FileSavingsEstimate& e) const;
    std::optional<QString> queueStatus(const db::FileSavingsEstimate& e) const;
    bool offersPictures() const { return bool(m_actions.convertPictures); }
    // The row's button: transcode a video, convert one picture.
    void pressRowAction(int row);

    ShrinkRowsModel* rowsModel() const { return m_model; }
    QListView* rowsView() const { return m_rows; }
    QLabel* emptyState() const { return m_empty; }
    QCheckBox* showEverythingBox() const { return m_everything; }
    KitButton* everyKindButton() const { return m_everyKind; }
    QCheckBox* photoBox() const { return m_photoBox; }
    KitButton* convertButton() const { return m_convert; }
    QWidget* kindTile(int index) const { return m_tiles.value(index); }

private:
    // Asks for the list to follow the estimates, filter and ticks asked for.
    void rebuild();
    void present(ShrinkListDigest digest);
    void placeRows();

    ShrinkListActions m_actions;
    // As asked for; the walk brings what is shown up to them.
    QList<db::FileSavingsEstimate> m_wanted;
    bool m_newEstimates = false;
    QList<ShrinkTickChange> m_tickChanges;
    ShrinkListFilter m_filter;
    bool m_analysing = false;
    // As shown.
    QList<db::FileSavingsEstimate> m_estimates;
    QSet<QString> m_selection;
    QList<int> m_visible;
    QList<int> m_tickedPhotoRows;  // of m_estimates, shown and ticked, in the order shown
    LatestWalk<ShrinkListDigest> m_walk;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_leading = nullptr;
    QList<QWidget*> m_tiles;
    TextBox* m_text = nullptr;
    ComboBox* m_sort = nullptr;
    QCheckBox* m_everything = nullptr;
    KitButton* m_everyKind = nullptr;
    QWidget* m_photoBar = nullptr;
    QCheckBox* m_photoBox = nullptr;
    KitButton* m_convert = nullptr;
    QLabel* m_photoHint = nullptr;
    ShrinkRowsModel* m_model = nullptr;
    QListView* m_rows = nullptr;
    QLabel* m_empty = nullptr;
};

}  // namespace pel
