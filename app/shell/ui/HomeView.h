// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/HomeCardLayout.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace pel {
class AppSettings;
class ThemeState;
}  // namespace pel

namespace pel::app {

class AppController;
class ProductMark;
class ShellIconButton;

// One tool of the home view.
struct HomeTool {
    QString id, title, description, icon;
};
const QList<HomeTool>& homeTools();
std::optional<HomeTool> homeToolById(const QString& id);

// The tools the layout shows, in layout order.
QList<HomeTool> shownHomeTools(const QList<HomeCardEntry>& layout);
// 1 column below 640 wide, else 2.
int homeGridColumns(int width);
// The focus after an arrow step (dx, dy) over `count` cards in `columns`;
// the same focus when the step leaves the grid, 0 when none had it.
int homeFocusAfterStep(int focus, int dx, int dy, int columns, int count);
// The badge text of the support button: empty below 1, "9+" from 10.
QString supportBadgeText(int unseen);
QString supportToolTip(int unseen);

// A card of the home view: icon, title, two lines of description, chevron;
// emphasised while hovered or focused.
class ToolCard : public QWidget {
    Q_OBJECT
public:
    ToolCard(const HomeTool& tool, QWidget* parent = nullptr);
    const HomeTool& tool() const { return m_tool; }
    bool isEmphasised() const { return m_hover || m_focus; }
    void setKeyboardFocus(bool on);
    QSize sizeHint() const override;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void animateTo(double target);
    HomeTool m_tool;
    bool m_hover = false;
    bool m_focus = false;
    double m_emphasis = 0;
    QVariantAnimation m_animation;
};

// The launcher shown once the setup is done: top bar with the product mark,
// the status chip and the global buttons; below it one card per tool.
class HomeView : public QWidget {
    Q_OBJECT
public:
    struct Links {
        AppController* controller = nullptr;  // the ready flag and the preferences
        AppSettings* settings = nullptr;      // the theme switch
        ThemeState* theme = nullptr;
        HomeCardLayout* layout = nullptr;
        // Count of support cases with an unseen reply.
        std::function<int()> unseenSupportReplies;
        // Opens a tool's screen over the home view.
        std::function<void(const QString& toolId)> openTool;
        std::function<void()> openSupport;
        std::function<void()> openSettings;
        std::function<void()> showWhatsNew;
        std::function<void(std::optional<QString> section)> showKeyboardShortcuts;
        // The feature whose preserved-originals prompt is due, if any.
        std::function<QCoro::Task<std::optional<QString>>()> pendingOriginalsPrompt;
        std::function<QCoro::Task<>(QWidget* view, QString feature)> showOriginalsPrompt;
        // The window's flag that a preserved-originals prompt is pending or
        // open, shared by every home the window builds; none: this home's own.
        std::shared_ptr<bool> originalsPromptShowing;
        // The strip saying that metadata lookups are failing; none: no strip.
        std::function<QWidget*()> lookupStateBanner;
        // The bar listing unreachable folders, above the tools; none: no bar.
        std::function<QWidget*()> unreachableFoldersBanner;
    };

    explicit HomeView(Links links, QWidget* parent = nullptr);

    // The actions may be filled in after construction (they need the view).
    Links& links() { return m_links; }
    int focusedCard() const { return m_focus; }
    int columns() const { return m_columns; }
    const QList<ToolCard*>& cards() const { return m_cards; }
    bool chipShown() const;
    QString chipLabel() const;
    QString chipToolTip() const;
    ShellIconButton* themeButton() const { return m_themeButton; }
    ShellIconButton* supportButton() const { return m_supportButton; }
    bool emptyStateShown() const;
    // Reads the unseen-reply count again (after the support screen closes).
    void refreshSupportCount();
    // Opens the customise dialog over this view.
    void customize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The sections the view is built of, top to bottom.
    QWidget* buildTopBar();
    QWidget* buildStatusChip(QWidget* bar);
    void addTopBarButtons(QWidget* bar, QHBoxLayout* top);
    QWidget* buildBody();
    QWidget* buildCardsArea(QWidget* column);
    void rebuildCards();
    void placeCards();
    void refreshChip();
    void refreshThemeButton();
    void setFocusIndex(int index);
    void openCard(int index);
    void checkPendingOriginalsPrompt();

    Links m_links;
    QWidget* m_chip = nullptr;
    QLabel* m_chipLabel = nullptr;
    ShellIconButton* m_themeButton = nullptr;
    ShellIconButton* m_supportButton = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QStackedLayout* m_gridOrEmpty = nullptr;
    QList<ToolCard*> m_cards;
    int m_focus = -1;
    int m_columns = 2;
    std::shared_ptr<bool> m_promptShowing;
};

// The "Customize dashboard" dialog over a working copy of the layout.
class CustomizeDashboardDialog;
// Opens the dialog window-modal and returns at once; the dialog deletes itself when closed.
CustomizeDashboardDialog* showCustomizeDashboardDialog(QWidget* parent, HomeCardLayout& layout);

}  // namespace pel::app
