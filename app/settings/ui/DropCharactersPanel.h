// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Characters to drop" on the Naming page: six ready groups and a box for any
// other characters, removed from every proposed name. Every edit is stored at
// once; the set is one entry per code point, in the order it was built.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pel {

class AppSettings;

struct DropCharacterGroup {
    QString label;
    QStringList characters;  // the first is the one the box shows
};
const QList<DropCharacterGroup>& dropCharacterGroups();
QStringList allGroupDropCharacters();

// A box is ticked only when the whole group is in the set.
bool dropGroupChecked(const QStringList& current, const DropCharacterGroup& group);
QStringList dropSetWithGroup(const QStringList& current, const DropCharacterGroup& group, bool checked);
// The group characters of the set stay; the rest becomes what the box holds
// (white space never counts).
QStringList dropSetWithOtherText(const QStringList& current, const QString& typed);
// The stored characters that belong to no group, joined.
QString otherDropCharactersText(const QStringList& current);

class DropCharactersPanel : public QWidget {
    Q_OBJECT
public:
    static QString exampleName() { return QStringLiteral("Example Show's Story, Part 2 & More! (2020)"); }

    explicit DropCharactersPanel(AppSettings* settings, QWidget* parent = nullptr);

    QList<QCheckBox*> groupBoxes() const { return m_boxes; }
    QLineEdit* otherBox() const { return m_other; }
    QLabel* afterLine() const { return m_after; }

private:
    void save(QStringList characters);
    void sync();

    AppSettings* m_settings;
    QList<QCheckBox*> m_boxes;
    QLineEdit* m_other = nullptr;
    QLabel* m_after = nullptr;
};

}  // namespace pel
