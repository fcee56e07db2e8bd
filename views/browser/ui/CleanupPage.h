// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/UiScale.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pel {

class FlowLayout;
class KitButton;

// The chosen view of the clean-up page for the whole run (never stored).
class CleanupTabState : public QObject {
    Q_OBJECT
public:
    enum Tab {
        PreservedOriginals = 0,
        MissingFiles = 1,
        Trash = 2,
        UnreadableFiles = 3,
        FolderNames = 4,
        FileNames = 5,
        TmdbMapping = 6,
    };
    // The views the tab strip lists, in order: every view but "File names",
    // which the Dashboard's naming count opens.
    static const QList<int>& tabs();
    // Every view the page can show.
    static const QList<int>& views();
    static QString label(int tab);

    explicit CleanupTabState(QObject* parent = nullptr) : QObject(parent) {}
    int value() const { return m_value; }
    // A value that is no view selects "Folder names"; an equal value notifies nobody.
    void set(int tab);

signals:
    void changed(int tab);

private:
    int m_value = PreservedOriginals;
};

// Makes the page of one tab; the owning area plugs it in when it exists.
using CleanupPageFactory = std::function<QWidget*()>;
using CleanupPageFactories = QHash<int, CleanupPageFactory>;

// Tab strip, divider and the page of the selected tab. A tab whose page has
// no factory shows the host's empty state.
class CleanupPage : public QWidget {
    Q_OBJECT
public:
    CleanupPage(CleanupTabState* state, CleanupPageFactories factories, QWidget* parent = nullptr);

    QList<KitButton*> tabButtons() const { return m_buttons; }
    QWidget* currentPage() const { return m_page; }
    // Unrounded sizes for the current scale (left, top, right; no inset below).
    ScaledInsets stripInsets() const { return m_insets; }
    double gapAboveDivider() const { return m_gap; }
    QWidget* divider() const { return m_divider; }

    static QString emptyStateText();

private:
    void showTab(int tab);
    void applyScale(const UiScale& s);

    QPointer<CleanupTabState> m_state;
    CleanupPageFactories m_factories;
    QVBoxLayout* m_column;
    QWidget* m_strip;
    FlowLayout* m_flow;
    QWidget* m_divider;
    QPointer<QWidget> m_page;
    QList<KitButton*> m_buttons;
    ScaledInsets m_insets;
    double m_gap = 8;
};

}  // namespace pel
