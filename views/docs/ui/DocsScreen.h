// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The built-in documentation: a search box and the list of sections on the
// left, the selected section's text on the right, narrowed to what the search
// mentions.

#include "core/types/AppEnums.h"
#include "views/docs/DocsEnums.h"
#include "views/docs/DocsContent.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace pel {

struct InstallFolder {
    QString label;
    QString path;
};

struct DocsScreenLinks {
    // Opens the settings window on a category; none: settings links do nothing.
    std::function<void(QWidget* from, SettingsCategory category)> openSettings;
    // This install's folders ("App data", "Database", …); none: the list keeps "Reading folders…".
    std::function<QCoro::Task<QList<InstallFolder>>()> listInstallFolders;
    // Opens a web or file address outside; none: the desktop's.
    std::function<void(const QUrl& url)> openUrl;
};

// The category a settings link opens: the one of that value name, else general.
SettingsCategory docsSettingsLinkCategory(const QString& valueName);

// One entry of the section list.
class DocsSectionTile : public QAbstractButton {
    Q_OBJECT
public:
    DocsSectionTile(DocsSection section, QWidget* parent = nullptr);
    DocsSection section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DocsSection m_section;
    bool m_selected = false;
};

// The live list of this install's folders, read once.
class InstallFoldersView : public QWidget {
    Q_OBJECT
public:
    InstallFoldersView(const DocsScreenLinks& links, QWidget* parent = nullptr);
    bool isReady() const { return m_ready; }

private:
    QCoro::Task<> load(std::function<QCoro::Task<QList<InstallFolder>>()> list);
    void show(const QList<InstallFolder>& folders);

    std::function<void(const QUrl&)> m_openUrl;
    QVBoxLayout* m_rows;
    bool m_ready = false;
};

class DocsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DocsScreen(std::optional<DocsSection> initial, DocsScreenLinks links = {}, QWidget* parent = nullptr);

    DocsSection selectedSection() const { return m_selected; }
    QString query() const { return m_query; }
    QList<DocsSection> listedTiles() const;
    QLineEdit* searchField() const { return m_search; }
    QLabel* nothingLine() const { return m_nothing; }
    QWidget* content() const { return m_content; }
    // The blocks the content pane draws, in order.
    const QList<DocBlock>& shownBlocks() const { return m_shown; }

    void setSearchText(const QString& text);
    void selectSection(DocsSection section);

private:
    void rebuildList();
    void rebuildContent();
    QWidget* blockWidget(const DocBlock& block);

    DocsScreenLinks m_links;
    DocsSection m_selected;
    QString m_query;
    QLineEdit* m_search = nullptr;
    QLabel* m_nothing = nullptr;
    QVBoxLayout* m_tiles = nullptr;
    QScrollArea* m_contentArea = nullptr;
    QWidget* m_content = nullptr;
    QList<DocBlock> m_shown;
};

}  // namespace pel
