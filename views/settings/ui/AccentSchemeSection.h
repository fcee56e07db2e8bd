// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;

namespace pel {

class ThemeState;

// The "Accent scheme" choice of the settings screen: the eight schemes with
// their swatches. It applies only while the colour palette is "default" or
// "seed"; otherwise it is disabled and explains why.
class AccentSchemeSection : public QWidget {
    Q_OBJECT
public:
    using Chooser = std::function<void(const QString& schemeId)>;
    AccentSchemeSection(ThemeState* state, Chooser choose, QWidget* parent = nullptr);

    QStringList schemeIds() const;
    QString checkedId() const;
    QWidget* optionFor(const QString& id) const;
    QLabel* note() const { return m_note; }

private:
    void sync();
    ThemeState* m_state;
    Chooser m_choose;
    QWidget* m_choices;
    QButtonGroup* m_group;
    QLabel* m_note;
};

}  // namespace pel
