// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dialogs the page editor opens on top of itself: "Add card", and the
// export and import of a layout document through the clipboard.

#include "core/ui/ContentDialog.h"
#include "views/dashboard/DashboardPages.h"

#include <QList>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

namespace pel {
class TextBox;
}

namespace pel::dashboard {

// Closes with Primary ("Add") when a card was made; card() is then the card.
class AddCardDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit AddCardDialog(QWidget* parent = nullptr);

    const QString& chosenType() const { return m_type; }
    const QString& chosenKey() const { return m_key; }
    void chooseType(const QString& type);
    void chooseKey(const QString& key);
    TextBox* titleBox() const { return m_title; }
    TextBox* rowsBox() const { return m_rows; }
    // The card the current choices make.
    DashboardCard card() const;

private:
    void refresh();
    QString m_type;
    QString m_key;
    QList<QWidget*> m_typeButtons;
    QLabel* m_typeDescription;
    QListWidget* m_choices;
    TextBox* m_title;
    QLabel* m_rowsHeading;
    TextBox* m_rows;
    bool m_filling = false;
};

// Closes with Primary ("Copy to clipboard"); previewText() is what to copy.
class LayoutExportDialog : public ContentDialog {
    Q_OBJECT
public:
    LayoutExportDialog(DashboardPage current, QList<DashboardPage> pages, QWidget* parent = nullptr);

    QString scope() const { return m_scope; }
    void setScope(const QString& scope);
    QString previewText() const;
    QRadioButton* activeOnly() const { return m_active; }

private:
    void refresh();
    DashboardPage m_current;
    QList<DashboardPage> m_pages;
    QString m_scope;
    QRadioButton* m_active;
    QRadioButton* m_all;
    QPlainTextEdit* m_preview;
};

// Stays open while the pasted text cannot be read; closes once pages() holds
// the pages it read.
class LayoutImportDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit LayoutImportDialog(QWidget* parent = nullptr);

    QPlainTextEdit* textBox() const { return m_text; }
    QString errorText() const;
    const QList<DashboardPage>& pages() const { return m_result; }
    void pasteFromClipboard();
    // Reads the box; on success closes the dialog.
    void tryImport();

private:
    void setError(const QString& message);
    QPlainTextEdit* m_text;
    QLabel* m_error;
    QList<DashboardPage> m_result;
};

}  // namespace pel::dashboard
