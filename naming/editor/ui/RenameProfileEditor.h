// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The modal editor of one rename profile: its fields, its pipeline of rule
// cards and a test box. It only edits: Save hands the built profile back.

#include "core/ui/ContentDialog.h"
#include "naming/editor/ProfileDraft.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace pel {

class KitButton;
class RuleCard;

class RenameProfileEditor : public ContentDialog {
    Q_OBJECT
public:
    explicit RenameProfileEditor(std::optional<RenameProfile> profile, QWidget* parent = nullptr);

    // Shows the editor; the built profile on Save, nothing on Cancel.
    static QCoro::Task<std::optional<RenameProfile>> edit(QWidget* parent, std::optional<RenameProfile> profile);

    ProfileDraft& draft() { return m_draft; }
    RenameProfile buildProfile() const { return m_draft.buildProfile(); }

    QLineEdit* nameBox() const { return m_name; }
    QPlainTextEdit* descriptionBox() const { return m_description; }
    QLineEdit* extensionBox() const { return m_extensions; }
    QCheckBox* autoApplyBox() const { return m_autoApply; }
    KitButton* addRuleButton() const { return m_addRule; }
    QPlainTextEdit* testBox() const { return m_test; }
    KitButton* testButton() const { return m_testButton; }
    QLabel* testOutputLabel() const { return m_testOutput; }
    QList<RuleCard*> cards() const { return m_cards; }
    QList<QWidget*> insertPoints() const { return m_inserts; }

    // Rebuilds the rule list from the draft.
    void rebuildRules();
    // A change to one field of rule i: redraws its header and checks only.
    void ruleChanged(int i);

private:
    void updateSave();
    void showTestOutput();
    ProfileDraft m_draft;
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QLineEdit* m_extensions;
    QCheckBox* m_autoApply;
    KitButton* m_addRule;
    QWidget* m_ruleHost;
    QVBoxLayout* m_ruleList;
    QPlainTextEdit* m_test;
    KitButton* m_testButton;
    QLabel* m_testOutput;
    QList<RuleCard*> m_cards;
    QList<QWidget*> m_inserts;
};

}  // namespace pel
