// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The details of one library file (a film, or an episode), in place of the
// list it was opened from.

#include "library/probe/ProbeOutput.h"
#include "views/library/LibraryTexts.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFontMetrics;
class QLabel;
class QFormLayout;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pel::views {

class PosterTile;

struct ItemDetails {
    std::function<void()> back;
    QString backLabel;
    QString title;
    std::optional<QString> note;
    QString summary;
    std::optional<QString> description;
    AttentionFlags issues;
    std::optional<QString> posterFile;  // none: the icon stands in
    QString posterIcon = QStringLiteral("folder");
    int posterWidth = 150;
    Facts facts;
    QString filePath;
    // The file's tracks as read by the quality probe; none: not read yet.
    std::optional<TrackInventory> tracks;
    // The item's action bar, a second header row; none: no bar.
    std::function<QWidget*(QWidget* parent)> actions;
    // A control under the description.
    std::function<QWidget*(QWidget* parent)> extra;
};

// The header's title and subtitle as shown in a width: cut with an ellipsis.
QString elidedLineText(const QString& text, const QFontMetrics& metrics, int width);

// Descriptions longer than this offer "Show more".
inline constexpr int kDescriptionFoldLength = 240;

class ItemDetailsPane : public QWidget {
    Q_OBJECT
public:
    explicit ItemDetailsPane(QWidget* parent = nullptr);
    void setDetails(ItemDetails details);
    const ItemDetails& details() const { return m_details; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* actionBar() const { return m_actions; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* showMoreButton() const { return m_more; }
    QToolButton* copyPathButton() const { return m_copy; }
    QScrollArea* scrollArea() const { return m_scroll; }
    PosterTile* poster() const { return m_poster; }
    bool descriptionExpanded() const { return m_expanded; }
    // The texts of the track list, in order.
    QStringList trackTexts() const;

private:
    void showDescription();
    void close();

    ItemDetails m_details;
    bool m_expanded = false;
    QToolButton* m_close = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    QHBoxLayout* m_actionsRow = nullptr;
    QPushButton* m_more = nullptr;
    QToolButton* m_copy = nullptr;
    QWidget* m_extra = nullptr;
    QVBoxLayout* m_extraHost = nullptr;
    QVBoxLayout* m_tracks = nullptr;
    QLabel* m_noFacts = nullptr;
    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_note;
    QLabel* m_summary;
    QLabel* m_issues;
    PosterTile* m_poster;
    QLabel* m_description;
    QWidget* m_factsHost;
    QFormLayout* m_facts;
    QLabel* m_path;
    QWidget* m_actions = nullptr;
    QScrollArea* m_scroll = nullptr;
};

}  // namespace pel::views
