// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces the first-run setup's pages are built from: choice boxes,
// headings, cards, the information box, the scrolling column and the step dots.

#include "core/ui/SettingsPieces.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pel::app::onboarding_screen {

// A box of (value, label) items.
QComboBox* choiceBox(const QList<std::pair<QString, QString>>& items, QWidget* parent);
// Selects the item with `value`, else the first.
void select(QComboBox* box, const QString& value);
QString value(const QComboBox* box);
QLabel* sectionTitle(const QString& text, QWidget* parent);

// Runs `paint` now and after each theme change while `owner` lives: the
// appearance page changes the theme with every other page already built.
void followTheme(QObject* owner, std::function<void()> paint);
// Plain wrapped text at `pixels` (the design's size).
QLabel* text(const QString& content, double pixels, TextTone tone = TextTone::Primary, int weight = QFont::Normal);
// The head of a choice page: symbol, title and subtitle, centred.
void addHead(QVBoxLayout* col, const QString& icon, const QString& title, const QString& subtitle);
// Two choice cards, one over the other, each followed by the same gap.
void addCardPair(QVBoxLayout* col, QWidget* first, QWidget* second);
// The warning-tinted information box under a page's cards.
QWidget* infoBox(const QString& content);
// A heading, its control below it and a hint under the control.
void addLabelled(QVBoxLayout* col, const QString& label, QWidget* control, QLabel* hint = nullptr);
// A box with a label beside it that wraps and toggles the box too.
QCheckBox* labelledBox(QVBoxLayout* col, const QString& label, const QString& name);
// A page's own vertical scroll. Give it its content once it is in the
// screen: the scroll measures the content when given it, and a measure taken
// before the screen's fonts reach the content is thrown away and taken again.
QScrollArea* scrolling();
// A page's column of content.
QVBoxLayout* pageColumn(QWidget* page);

// The row of step dots: the ones up to the current step long and accented.
class StepDots : public QWidget {
public:
    explicit StepDots(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }
    void set(int count, int position)
    {
        m_count = count;
        m_position = position;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_count = 0;
    int m_position = 0;
};

}  // namespace pel::app::onboarding_screen
