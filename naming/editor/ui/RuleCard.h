// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace pel {

class ChoiceBox;
class IconButton;
class NumberStepper;
class RenameProfileEditor;
struct RenameRule;

// One rule of the editor's pipeline: condition bar, header and, when open,
// the editor of every field of the rule.
class RuleCard : public QFrame {
    Q_OBJECT
public:
    RuleCard(RenameProfileEditor* editor, int index, QWidget* parent = nullptr);

    // The look of every card, set once on the list that holds them.
    static QString listStyleSheet();

    int index() const { return m_index; }
    bool isOpen() const;
    // Header, condition bar and check lines from the rule as it is now.
    void refresh();

    QWidget* header() const { return m_header; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* typeLabel() const { return m_type; }
    QLabel* scopeChip() const { return m_scope; }
    QToolButton* enableButton() const { return m_enable; }
    QWidget* conditionBar() const { return m_conditionBar; }
    QLabel* conditionText() const { return m_conditionText; }
    // The open body's controls, by name ("pattern", "replacement", "Move up", ...); null when absent.
    QWidget* control(const QString& name) const;
    QList<QLabel*> checkLabels() const { return m_checks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RenameRule& rule() const;
    void edit(const std::function<void(RenameRule&)>& change, bool rebuild = false);
    QWidget* buildBody();
    QWidget* buildTypeEditor();
    QWidget* buildConditionSection();
    QWidget* buildFilterSection();
    void restyle();
    QLabel* checkLabel(std::function<void(QLabel*)> update);

    RenameProfileEditor* m_editor;
    int m_index;
    QWidget* m_header = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_scope = nullptr;
    QToolButton* m_enable = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_conditionBar = nullptr;
    QLabel* m_conditionText = nullptr;
    QLabel* m_conditionHeader = nullptr;
    QLabel* m_filterHeader = nullptr;
    QList<QLabel*> m_checks;
    QList<std::function<void(QLabel*)>> m_checkUpdates;
    QHash<QString, QWidget*> m_controls;
};

}  // namespace pel
