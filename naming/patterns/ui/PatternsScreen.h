// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Pattern Assist" dialog: rules from a description, the built-in library,
// before/after examples, a regex to flatten or a pattern from another tool.
// Applying a suggestion closes it with that suggestion's rules.

#include "core/ui/ContentDialog.h"
#include "naming/patterns/PatternsSession.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace pel {

class KitButton;

class PatternsScreen : public ContentDialog {
    Q_OBJECT
public:
    // `openAiSettings` opens the settings on the assistant's category (may be empty).
    PatternsScreen(PatternsSession::Setup setup, std::function<void()> openAiSettings = {}, QWidget* parent = nullptr);

    // Shows the dialog; the applied suggestion's rules, or nothing.
    static QCoro::Task<std::optional<QList<RenameRule>>> pick(QWidget* parent, PatternsSession::Setup setup,
                                                              std::function<void()> openAiSettings = {});

    PatternsSession& session() { return *m_session; }
    const std::optional<QList<RenameRule>>& applied() const { return m_applied; }
    void applySuggestion(const PatternSuggestion& suggestion);

    QPushButton* tabButton(PatternsTab tab) const;
    QPlainTextEdit* describeBox() const { return m_describe; }
    QPlainTextEdit* flattenBox() const { return m_flatten; }
    QPlainTextEdit* importBox() const { return m_import; }
    QPlainTextEdit* refineBox() const { return m_refine; }
    KitButton* mainButton() const { return m_main; }
    KitButton* startOverButton() const { return m_startOver; }
    KitButton* refineButton() const { return m_refineButton; }
    KitButton* addExampleButton() const { return m_addExample; }
    QWidget* refineSection() const { return m_refineSection; }
    QLabel* messageLine() const { return m_message; }
    QWidget* assistantBox() const { return m_assistant; }
    // Example row fields and remove buttons, in row order.
    QList<QLineEdit*> beforeFields() const { return m_before; }
    QList<QLineEdit*> afterFields() const { return m_after; }
    QList<QAbstractButton*> removeButtons() const { return m_remove; }
    // The suggestion cards shown now (Browse or the suggestion list), with their apply buttons.
    QList<QWidget*> cards() const { return m_cards; }
    QList<QPushButton*> applyButtons() const { return m_applyButtons; }

    // Redraws from the session.
    void redraw();

private:
    QHBoxLayout* buildTabRow();
    void buildModeBodies();
    QWidget* buildBrowseBody();
    QWidget* buildExamplesBody();
    QWidget* buildButtonRow();
    QWidget* buildSuggestionsHead();
    QWidget* buildRefineSection();
    void connectTextBoxes();
    void rebuildExamples();
    void rebuildCards();
    QWidget* suggestionCard(const PatternSuggestion& s);
    void rebuildAssistant();

    PatternsSession* m_session;
    std::function<void()> m_openAiSettings;
    std::optional<QList<RenameRule>> m_applied;
    QList<QPushButton*> m_tabs;
    QWidget* m_bodies[5] = {};
    QPlainTextEdit* m_describe;
    QPlainTextEdit* m_flatten;
    QPlainTextEdit* m_import;
    QPlainTextEdit* m_refine;
    QWidget* m_exampleRows;
    QVBoxLayout* m_exampleList;
    KitButton* m_addExample;
    QList<QLineEdit*> m_before, m_after;
    QList<QAbstractButton*> m_remove;
    QList<QPushButton*> m_chips;
    QLabel* m_categoryText;
    QWidget* m_assistant;
    QVBoxLayout* m_assistantHost;
    QWidget* m_buttonRow;
    KitButton* m_main;
    KitButton* m_startOver;
    QLabel* m_message;
    QWidget* m_suggestionsHead;
    QLabel* m_llmBadge;
    QWidget* m_cardHost;
    QVBoxLayout* m_cardList;
    QList<QWidget*> m_cards;
    QList<QPushButton*> m_applyButtons;
    QWidget* m_refineSection;
    KitButton* m_refineButton;
};

// "85%"
QString confidenceText(double confidence);
// The card's lines of one suggestion: "Step 1: Pattern: …", "Template: …".
QStringList suggestionLines(const PatternSuggestion& suggestion);

}  // namespace pel
