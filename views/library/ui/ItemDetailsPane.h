// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The details of one library file (a film, or an episode), in place of the
// list it was opened from.

#include "views/library/LibraryTexts.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QFormLayout;
class QToolButton;
class QVBoxLayout;

namespace pel::views {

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
    // The item's action bar, under the heading; none: no bar.
    std::function<QWidget*(QWidget* parent)> actions;
};

class ItemDetailsPane : public QWidget {
    Q_OBJECT
public:
    explicit ItemDetailsPane(QWidget* parent = nullptr);
    void setDetails(ItemDetails details);
    const ItemDetails& details() const { return m_details; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* actionBar() const { return m_actions; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ItemDetails m_details;
    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_note;
    QLabel* m_summary;
    QLabel* m_issues;
    QLabel* m_poster;
    QLabel* m_description;
    QWidget* m_factsHost;
    QFormLayout* m_facts;
    QLabel* m_path;
    QVBoxLayout* m_actionsHost;
    QWidget* m_actions = nullptr;
};

}  // namespace pel::views
