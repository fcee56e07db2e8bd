// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Subtitle Manager's "Episode verify" tab: the library's episodes with
// what their name claims and what their dialogue suggests, verified one at a
// time or all listed, with the user's decision kept for this screen only.

#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "subtitles/manager/CorrectedEpisodeRename.h"
#include "subtitles/manager/EpisodeVerifier.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

// Declares a tab that lists library episodes and keeps, keyed by episode id, a verification result
// and a decision for them. The tab holds both hashes by value, while the model has its own copy of
// the rows but just pointers to such hashes, so a change in a hash needs no copying into the
// model. Verification is a coroutine supplied through the links, and the delegate paints what the
// model holds.
class QLabel;
class QListView;
class QStackedLayout;

namespace pel {

class KitButton;
class TextBox;
class PreferencesAccess;

struct EpisodeVerifyLinks {
    // The verification of one episode row; none: the row is gone.
    std::function<QCoro::Task<std::optional<VerifyResult>>(qint64 episodeId)> verifyEpisode;
    CorrectedRenameLinks rename;  // its database also lists the episodes
};

class EpisodeVerifyModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Qt keeps the values below Qt::UserRole (256) for itself, so the three roles start above it:
    // RowRole is 257, ResultRole 258 and DecisionRole 259.
    enum Role { RowRole = Qt::UserRole + 1, ResultRole, DecisionRole };
    explicit EpisodeVerifyModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    // In a flat list a row has no children, so a valid parent must answer 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows come by value, hashes by pointer: the caller goes on owning the hashes and must keep
    // them alive while the model may read them.
    void reset(QList<db::LibraryEpisode> rows, const QHash<qint64, VerifyResult>* results,
               const QHash<qint64, QString>* decisions);
    void refreshAll();
    const QList<db::LibraryEpisode>& rows() const { return m_rows; }

private:
    QList<db::LibraryEpisode> m_rows;
    // Borrowed and null at first, so a read has to allow for there being no hash yet.
    const QHash<qint64, VerifyResult>* m_results = nullptr;
    const QHash<qint64, QString>* m_decisions = nullptr;
};

// A card per episode, painted: name, show, claimed and detected, confidence.
class EpisodeVerifyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class EpisodeVerifyTab : public QWidget {
    Q_OBJECT
public:
    EpisodeVerifyTab(db::AppDatabase& database, EpisodeVerifyLinks links, QWidget* parent = nullptr);
    ~EpisodeVerifyTab() override;

    void setEpisodes(QList<db::LibraryEpisode> rows);
    // The rows are taken by value here and in the two coroutines below, so each one's frame owns
    // its data across a suspension, even if the list is replaced meanwhile.
    QCoro::Task<> verifyEpisodes(QList<db::LibraryEpisode> rows);
    QCoro::Task<> verifySingleEpisode(db::LibraryEpisode row);
    QCoro::Task<> renameToDetectedEpisode(db::LibraryEpisode row, VerifyResult result);
    // The optional keeps "no decision" apart from a decision whose text is empty.
    void setDecision(qint64 id, std::optional<QString> decision);

    bool verifying() const { return m_verifying; }
    const QHash<qint64, VerifyResult>& results() const { return m_results; }
    const QHash<qint64, QString>& decisions() const { return m_decisions; }
    EpisodeVerifyModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    TextBox* filterBox() const { return m_filter; }
    QWidget* actionButton(const QString& name) const;

private:
    void rebuild();
    void updateActions();
    std::optional<db::LibraryEpisode> selectedRow() const;
    void showDetails(const db::LibraryEpisode& row);

    EpisodeVerifyLinks m_links;
    QList<db::LibraryEpisode> m_source;
    QHash<qint64, VerifyResult> m_results;
    QHash<qint64, QString> m_decisions;
    bool m_verifying = false;
    QString m_filterText;
    EpisodeVerifyModel* m_model;
    QListView* m_list;
    TextBox* m_filter;
    QLabel* m_verifiedChip;
    QLabel* m_mismatchChip;
    KitButton* m_verifyAll;
    KitButton* m_deepAll;
    QStackedLayout* m_stack;
    QWidget* m_actions;
    QHash<QString, KitButton*> m_buttons;
    ScreenNotices m_notices;
    std::unique_ptr<db::WatchedRows<db::LibraryEpisode>> m_watch;
    // A coroutine that copies this pointer can still read the flag after the tab is gone, when the
    // tab's own members can't be touched.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
