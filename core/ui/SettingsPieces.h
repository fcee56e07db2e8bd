// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Building blocks of settings pages and small pieces that many screens share:
// page header, section card, labeled row, hint, bullet row; choice box, danger
// button, empty state, date filter and notice card. Screens give their inputs
// and never restyle them.

#include "core/types/MediaEnums.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace pel {

enum class TextTone { Primary, Secondary, Muted, Accent, Error, Warning, Destructive };

// Keeps a label at a design size (points, through the interface scale), a
// weight and a theme colour, following theme changes.
void styleLabel(QLabel* label, double points, TextTone tone = TextTone::Primary, int weight = QFont::Normal);
QColor toneColor(TextTone tone);

// Destructive and error-text colours of these pieces: fixed per brightness.
QColor destructiveColor(bool dark);
QColor errorTextColor(bool dark);
// Warning text on the window, a card or a panel (the status ink is for text on
// the yellow warning fill and is near black in the dark theme).
QColor warningTextColor(bool dark);
// Black or white, whichever reads on `background`.
QColor readableTextOn(const QColor& background);

class SettingsPageHeader : public QWidget {
    Q_OBJECT
public:
    SettingsPageHeader(const QString& title, const QString& description, const QString& iconName = {},
                       QWidget* parent = nullptr);
};

// A titled card holding a section's controls.
class SettingsSection : public QFrame {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title = {}, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    void addWidget(QWidget* w);

private:
    void restyle();
    QVBoxLayout* m_body;
};

class SettingsLabeledRow : public QWidget {
    Q_OBJECT
public:
    SettingsLabeledRow(const QString& label, QWidget* control, int labelWidth = 180, QWidget* parent = nullptr);
};

class SettingsHint : public QLabel {
    Q_OBJECT
public:
    explicit SettingsHint(const QString& text, QWidget* parent = nullptr);
};

class BulletRow : public QWidget {
    Q_OBJECT
public:
    explicit BulletRow(const QString& text, QWidget* parent = nullptr);
};

struct ChoiceItem {
    QVariant value;  // invalid: none
    QString label;
    QString description;
    bool enabled = true;
};

// A drop-down of labelled values. The first item equal to the selected value
// shows; with none equal, the placeholder. Without a change action it is disabled.
class ChoiceBox : public ComboBox {
    Q_OBJECT
public:
    ChoiceBox(QList<ChoiceItem> items, QVariant selected, std::function<void(QVariant)> onChange,
              PelComboWidth width = PelComboWidth::standard, QString placeholder = {}, QWidget* parent = nullptr);

    QVariant selectedValue() const { return m_selected; }
    // Shows a value without calling the change action.
    void setSelectedValue(const QVariant& value);
    const QList<ChoiceItem>& items() const { return m_items; }
    // Chooses the item at `index` as the user does.
    void choose(int index);

private:
    QList<ChoiceItem> m_items;
    QVariant m_selected;
    std::function<void(QVariant)> m_onChange;
    QString m_placeholder;
    bool m_showing = false;
};

class DangerButton : public QPushButton {
    Q_OBJECT
public:
    DangerButton(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

private:
    void restyle();
};

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& iconName, const QString& title, const QString& message = {},
                   QWidget* action = nullptr, QWidget* parent = nullptr);
};

// A small button that asks for a day in a calendar dialog (opened on today).
class DateFilterButton : public QWidget {
    Q_OBJECT
public:
    DateFilterButton(const QString& caption, const QString& toolTip, std::function<void(QDate)> onPicked,
                     std::function<void()> onClear = {}, QWidget* parent = nullptr);
    bool isStartFilter() const;
    QPushButton* button() const { return m_button; }

private:
    QCoro::Task<> pick();
    QString m_toolTip;
    std::function<void(QDate)> m_onPicked;
    QPushButton* m_button;
};

// A long path cut in its middle for display: whole below 222 characters, else
// the first segment, "…" and as many trailing segments as fit (the last always).
QString shortenPathForDisplay(const QString& path);

// A path (shortened, the full one in its tooltip) with an optional detail after
// " · ", and a button that copies the full path.
class PathRow : public QWidget {
    Q_OBJECT
public:
    PathRow(const QString& path, const QString& detail = {}, QWidget* parent = nullptr);
    QString shownText() const;
    QToolButton* copyButton() const { return m_copy; }

private:
    QLabel* m_text;
    QToolButton* m_copy;
};

// A card with a severity icon and a text: status, warnings and information on a page.
class NoticeCard : public QFrame {
    Q_OBJECT
public:
    NoticeCard(NoticeSeverity severity, const QString& text, QWidget* parent = nullptr);
    QString text() const;
    NoticeSeverity severity() const { return m_severity; }

private:
    void restyle();
    NoticeSeverity m_severity;
    QLabel* m_text;
};

}  // namespace pel
