// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What an open profile editor holds: the fields as typed, its own copy of the
// rules and the open card. Nothing reaches the caller before Save.

#include <QList>
#include <QString>

#include <optional>

#include "naming/rules/RenameProfile.h"

namespace pel {

class ProfileDraft {
public:
    explicit ProfileDraft(std::optional<RenameProfile> original = std::nullopt);

    QString name;
    QString description;
    QString extensionFilterText;
    QString testText;
    bool autoApply = false;
    QList<RenameRule> rules;
    std::optional<int> expanded;
    std::optional<QString> testOutput;

    bool isNew() const { return !m_original.has_value(); }
    bool canSave() const { return !name.trimmed().isEmpty(); }
    RenameProfile buildProfile() const;
    // Fills testOutput from the sample lines; nothing changes without a line.
    void runTest();

    void addRule();
    void insertRule(int position);
    void moveUp(int i);
    void moveDown(int i);
    void duplicateRule(int i);
    void removeRule(int i);
    void toggleCard(int i);
    void toggleEnabled(int i);

private:
    std::optional<RenameProfile> m_original;
};

// The extension filter text as a list: pieces trimmed, empty ones dropped, a
// leading dot added where missing; "*" when nothing is left.
QStringList parseExtensionFilterText(const QString& text);

}  // namespace pel
