// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The blocks settings pages add to the shared pieces of core/ui: the larger
// header, the label row that stacks when narrow, the multi-line field, the
// scrolling page column and the page of a category held back for later.

#include "core/types/AppEnums.h"
#include "core/ui/SettingsPieces.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QSpacerItem;
class QPlainTextEdit;
class QVBoxLayout;

namespace pel {

// A choice of a drop-down with all its fields given.
ChoiceItem choiceItem(const QVariant& value, const QString& label, const QString& description = {});

// Runs a settings write started by a control; a failure shows an error notice
// over `page` (while it exists) saying the value was not saved.
void runSettingWrite(QWidget* page, QCoro::Task<> write);

// A wrapping plain-text note (11 points) in a tone.
QLabel* settingsNote(const QString& text, TextTone tone = TextTone::Secondary, QWidget* parent = nullptr);

class SettingsHeroHeader : public QWidget {
    Q_OBJECT
public:
    SettingsHeroHeader(const QString& title, const QString& description, const QString& iconName,
                       QWidget* parent = nullptr);
};

// A label 180 wide beside its control from 480 wide; narrower, the label sits above it.
class ResponsiveLabeledRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 480;
    ResponsiveLabeledRow(const QString& label, QWidget* control, QWidget* parent = nullptr);
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stacked);
    QLabel* m_label;
    QWidget* m_control;
    bool m_stacked = false;
};

class MultilineSettingField : public QWidget {
    Q_OBJECT
public:
    MultilineSettingField(const QString& label, int lines, std::function<void(QString)> onChange,
                          const QString& placeholder = {}, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return m_edit; }

private:
    QPlainTextEdit* m_edit;
};

// A page's one scrolling column, 20 from its edges: header, 20, then sections
// `sectionGap` apart. Add to `column()` in order.
class SettingsPageColumn : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPageColumn(QWidget* header, int sectionGap = 16, QWidget* parent = nullptr);
    // A section hidden by choice takes its gap with it, so no double gap shows.
    void addSection(QWidget* section);
    QVBoxLayout* column() const { return m_column; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitGap(QWidget* section);

    QVBoxLayout* m_column;
    int m_gap;
    bool m_first = true;
    QHash<QWidget*, QSpacerItem*> m_gaps;
};

// The page of a category whose feature is still to come.
class ComingSoonPage : public QWidget {
    Q_OBJECT
public:
    explicit ComingSoonPage(SettingsCategory category, QWidget* parent = nullptr);
    QString noteText() const;

private:
    QLabel* m_note;
};

}  // namespace pel
