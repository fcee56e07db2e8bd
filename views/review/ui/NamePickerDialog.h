// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Name this show" / "Name this film": the names the metadata service knows
// for a matched show or film, the service's own, or one the user types; the
// choice is saved as the title the library, Organise and renames use.

#include "core/ui/ContentDialog.h"
#include "views/review/NameChoices.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace pel {
class CopyableErrorText;
class KitButton;
class ProgressRing;
}  // namespace pel

namespace pel::views {

// The show or film being named.
struct TitleSubject {
    QString kind;  // "show" or "movie"
    QString serviceName;
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
    QString path;
    std::optional<int> year;
};

// "show" for a show, "film" otherwise.
QString titleSubjectKindWord(const TitleSubject& subject);
// Throws NameOverrideFailure when neither id is above 0.
void checkTitleSubjectMatched(const TitleSubject& subject);

struct CurrentChosenName {
    QString name;
    QString origin;  // the source kind it was chosen from
};

struct NameChangeResult {
    bool changed = false;
    QString newName;
    QString previousName;
    std::optional<qint64> entryId;
};

struct NamePickerConfig {
    TitleSubject subject;
    std::optional<CurrentChosenName> current;
    bool online = true;
    // None: the subject has no id the metadata service lists titles for.
    std::function<QCoro::Task<std::optional<AlternativeTitles>>()> titlesLoader;
    // A NameOverrideFailure is a refusal the user can act on; any other failure changed nothing.
    std::function<QCoro::Task<NameChangeResult>(TitleChoice choice)> save;
    QStringList verificationReasons;
};

class NamePickerDialog : public ContentDialog {
    Q_OBJECT
public:
    enum class TitlesState { none, loading, loaded, failed };

    explicit NamePickerDialog(NamePickerConfig config, QWidget* parent = nullptr);

    // The saved change, once the dialog closed after a save.
    const std::optional<NameChangeResult>& saved() const { return m_result; }
    TitlesState titlesState() const { return m_titlesState; }
    QString chosenKey() const { return m_chosenKey; }
    void choose(const QString& key);
    QLineEdit* typedBox() const { return m_typed; }
    KitButton* useButton() const { return m_use; }
    KitButton* cancelButton() const { return m_cancel; }
    KitButton* retryButton() const { return m_retry; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* problemLabel() const { return m_problem; }
    std::optional<QString> failureText() const { return m_failure; }
    // The lines offered, in order: their keys and labels.
    QStringList lineKeys() const;
    QStringList lineLabels() const;
    QStringList lineOrigins() const;

    QCoro::Task<> loadTitles();
    QCoro::Task<> saveChoice();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildLines();
    void refresh();
    std::optional<QString> currentName() const;

    NamePickerConfig m_config;
    TitlesState m_titlesState = TitlesState::none;
    std::optional<AlternativeTitles> m_titles;
    QString m_chosenKey;
    std::optional<QString> m_problemText;
    std::optional<QString> m_failure;
    bool m_saving = false;
    bool m_picked = false;
    std::optional<NameChangeResult> m_result;

    QLabel* m_status = nullptr;
    ProgressRing* m_ring = nullptr;
    KitButton* m_retry = nullptr;
    QWidget* m_scroll = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QButtonGroup* m_group = nullptr;
    QStringList m_keys;
    QStringList m_labels;
    QStringList m_origins;
    QLineEdit* m_typed = nullptr;
    QLabel* m_problem = nullptr;
    QPointer<CopyableErrorText> m_failureBlock;
    QVBoxLayout* m_failureSlot = nullptr;
    KitButton* m_use = nullptr;
    KitButton* m_cancel = nullptr;
};

// Shows the picker over `parent` and waits for it: the saved change, or none.
QCoro::Task<std::optional<NameChangeResult>> askNamePicker(QWidget* parent, NamePickerConfig config);

}  // namespace pel::views
