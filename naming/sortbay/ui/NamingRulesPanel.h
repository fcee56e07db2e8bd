// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Renaming rules" under the inspector's name editor: the settings that shape
// the names proposed for pictures, music and other files, changed on the
// spot; each change is saved and the rule-built names are proposed again.

#include "core/settings/PreferenceKey.h"
#include "core/types/AppEnums.h"
#include "core/types/NamingEnums.h"
#include "naming/engine/NamingEngineEnums.h"
#include "database/schema/Records.h"
#include "naming/rules/RenameProfile.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {
class FileKindLookup;
class PreferencesAccess;
class RenameProfileRepository;
}  // namespace pel

namespace pel::sortbay {

struct NamingRulesLinks {
    PreferencesAccess* preferences = nullptr;
    RenameProfileRepository* profiles = nullptr;
    const FileKindLookup* kinds = nullptr;
    // Opens the settings window on the category a button names.
    std::function<void(SettingsCategory)> openSettings;
    // Proposes the rule-built names again after a change was saved.
    std::function<QCoro::Task<>()> repropose;
};

class NamingRulesPanel : public QWidget {
    Q_OBJECT
public:
    NamingRulesPanel(const db::MediaItem& item, NamingRulesLinks links, QWidget* parent = nullptr);

    std::optional<FileParameterKind> kind() const { return m_kind; }
    // The rule ids of this kind as read for this build.
    QList<qint64> tickedRuleIds() const;

    // Each saves, rebuilds the panel when it is still shown, then re-proposes.
    QCoro::Task<> setRuleTicked(qint64 id, bool ticked);
    QCoro::Task<> saveAppendText(QString text);
    QCoro::Task<> saveDateFormat(QString form);
    QCoro::Task<> saveAppendDimensions(bool on);

private:
    void rebuild();
    QCoro::Task<> loadRules();
    QCoro::Task<> afterChange();
    PreferenceKeyAt<QStringList> rulesKey() const;

    NamingRulesLinks m_links;
    std::optional<FileParameterKind> m_kind;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    enum class Rules { loading, failed, loaded } m_rulesState = Rules::loading;
    QList<RenameProfile> m_rules;
};

}  // namespace pel::sortbay
