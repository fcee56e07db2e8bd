// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An ordered list of kept language codes as chips: add one from the offered
// codes, move one to the front, stop keeping one. It keeps no list of its own:
// every edit hands a new list to the owner, which stores it and rebuilds.

#include <QFrame>
#include <QGroupBox>
#include <QStringList>

#include <functional>

class QLabel;

namespace pel {

class ComboBox;

// The new kept list after an edit; the given list is never changed.
QStringList keptLanguagesAdding(const QStringList& kept, const QString& code);
QStringList keptLanguagesMakingFirst(const QStringList& kept, const QString& code);
QStringList keptLanguagesRemoving(const QStringList& kept, const QString& code);

class KeptLanguageChip : public QFrame {
    Q_OBJECT
public:
    KeptLanguageChip(const QString& code, bool first, std::function<void()> makeFirst,
                     std::function<void()> stopKeeping, QWidget* parent = nullptr);
    QString code() const { return m_code; }

private:
    QString m_code;
};

class KeptLanguagePicker : public QGroupBox {
    Q_OBJECT
public:
    KeptLanguagePicker(const QString& title, const QString& help, const QString& kindWord, const QStringList& kept,
                       const QStringList& options, std::function<void(QStringList)> onChanged,
                       QWidget* parent = nullptr);
    ComboBox* addBox() const { return m_add; }
    QLabel* note() const { return m_note; }
    QList<KeptLanguageChip*> chips() const;

private:
    ComboBox* m_add = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace pel
