// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/AppEnums.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace pel {

class KitButton;
class SettingsScreen;

// Builds the page of a category the first time it is selected; null: the
// category's Coming soon page. The screen owns what it returns.
using SettingsPageFactory = std::function<QWidget*(SettingsCategory category, SettingsScreen& screen)>;

// One row of the category list: icon and title, highlighted when selected.
class SettingsCategoryTile : public QAbstractButton {
    Q_OBJECT
public:
    SettingsCategoryTile(SettingsCategory category, QWidget* parent = nullptr);
    SettingsCategory category() const { return m_category; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsCategory m_category;
    bool m_selected = false;
    bool m_hover = false;
};

// The settings window: a searchable list of categories on the left and the
// selected category's page on the right. Closing it saves nothing; each page
// stores its values as they change.
class SettingsScreen : public QDialog {
    Q_OBJECT
public:
    SettingsScreen(std::optional<SettingsCategory> initial, SettingsPageFactory factory, QWidget* parent = nullptr);

    SettingsCategory selected() const { return m_selected; }
    QString searchText() const { return m_search; }
    QList<SettingsCategory> listedCategories() const { return m_visible; }
    // The highlighted tile's category: none when the selection is not listed.
    std::optional<SettingsCategory> highlightedCategory() const;
    // What the list area says instead of tiles (empty while tiles show).
    QString emptyListText() const;

    void select(SettingsCategory category);
    void setSearchText(const QString& text);
    // Selects AI Models (the Tessaly page's action).
    void openAiModels() { select(SettingsCategory::aiModels); }

    QLineEdit* searchBox() const { return m_searchBox; }
    SettingsCategoryTile* tile(SettingsCategory category) const { return m_tiles.value(category); }
    QWidget* currentPage() const;
    QWidget* builtPage(SettingsCategory category) const { return m_pages.value(category); }
    KitButton* closeButton() const { return m_close; }

    // The dialog's size for a window of `windowSize`.
    static QSize sizeFor(const QSize& windowSize);

    // Closes the settings window and shows the page `build` makes over the
    // main window's pages (support, the Sortbay's pipelines). The settings
    // window sits beside that page stack, not inside it. False, and nothing
    // built, when the window under it has no page stack.
    bool openPageOverWindow(const std::function<QWidget*()>& build);

signals:
    void categoryShown(SettingsCategory category);

private:
    void refreshList();
    void showPage(SettingsCategory category);

    SettingsPageFactory m_factory;
    SettingsCategory m_selected;
    QString m_search;
    QList<SettingsCategory> m_visible;
    QLineEdit* m_searchBox;
    QWidget* m_tileArea;
    QLabel* m_empty;
    QLabel* m_emptyHint;
    QHash<SettingsCategory, SettingsCategoryTile*> m_tiles;
    QStackedWidget* m_stack;
    QHash<SettingsCategory, QWidget*> m_pages;
    KitButton* m_close;
};

// Installed on a window: it makes the settings window over any view inside it,
// with the pages the program's services give.
class SettingsScreenHost : public QObject {
    Q_OBJECT
public:
    static SettingsScreenHost* install(QWidget* window, SettingsPageFactory factory);
    // The host of the nearest window of `from` (or its parents) that has one.
    static SettingsScreenHost* of(const QWidget* from);

    // The settings window, opened modally over `from`'s window and not waited
    // for; one already open moves to the category instead.
    SettingsScreen* open(QWidget* from, std::optional<SettingsCategory> category);
    SettingsScreen* shown() const { return m_shown; }

private:
    SettingsScreenHost(SettingsPageFactory factory, QWidget* window);
    SettingsPageFactory m_factory;
    QPointer<SettingsScreen> m_shown;
};

// The one way a screen sends the user to a setting: the settings window on
// `category` (none: General). Null when `from` has no window with a host.
SettingsScreen* openSettingsScreen(QWidget* from, std::optional<SettingsCategory> category = std::nullopt);

}  // namespace pel
