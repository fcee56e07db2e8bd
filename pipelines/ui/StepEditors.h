// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings dialogs of the step kinds. Each reads the step's settings once
// when it opens and, on Save, answers a new settings map that replaces the
// old one whole; Cancel answers nothing.

#include "pipelines/model/StepOptions.h"

#include "core/ui/ContentDialog.h"
#include "core/ui/SettingsPieces.h"

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace pel {

// One entry of the naming preset choice.
struct NamingPresetEntry {
    QString id;
    QString name;
    QString example;
};

// The "Restrict to" drop-down: nothing, "Movie" or "TV".
ChoiceBox* makeTypeRestrictionChoice(const std::optional<QString>& value,
                                     std::function<void(std::optional<QString>)> onChange);
// "Use library default" and the presets.
ChoiceBox* makeNamingPresetChoice(const QList<NamingPresetEntry>& presets, const std::optional<QString>& value,
                                  std::function<void(std::optional<QString>)> onChange);

// A kind's settings dialog: Save answers the map its controls now stand for.
class StepSettingsEditor : public ContentDialog {
    Q_OBJECT
public:
    using ContentDialog::ContentDialog;
    virtual Json answer() const = 0;

protected:
    // The long editors' body: a column in a frameless scroll area that
    // scrolls only down; `endScrollingBody` puts it in place.
    QVBoxLayout* beginScrollingBody();
    void endScrollingBody(QSize minimum);
    // "Save" and "Cancel", as every step editor has.
    void useSaveAndCancel();

private:
    QWidget* m_scrollingBody = nullptr;
};

class LookupStepEditor : public StepSettingsEditor {
    Q_OBJECT
public:
    LookupStepEditor(const Json& settings, const QList<NamingPresetEntry>& presets, QWidget* parent = nullptr);
    const LookupStepOptions& options() const { return m_options; }
    Json answer() const override { return m_options.toSettings(); }
    ChoiceBox* presetChoice() const { return m_preset; }
    ChoiceBox* typeChoice() const { return m_type; }
    QCheckBox* skipNonVideo() const { return m_skip; }
    QCheckBox* fallBack() const { return m_fallback; }

private:
    LookupStepOptions m_options;
    ChoiceBox* m_preset;
    ChoiceBox* m_type;
    QCheckBox* m_skip;
    QCheckBox* m_fallback;
};

// The hint under the confidence slider, by the exact value.
QString confidenceHint(double value);

class SmartRenameStepEditor : public StepSettingsEditor {
    Q_OBJECT
public:
    SmartRenameStepEditor(const Json& settings, const QList<NamingPresetEntry>& presets, QWidget* parent = nullptr);
    const RenameStepOptions& options() const { return m_options; }
    Json answer() const override { return m_options.toSettings(); }
    QSlider* confidenceSlider() const { return m_slider; }
    QString confidenceText() const;
    QString hintText() const;
    ChoiceBox* decision(const QString& field) const;  // "onSingleCandidate", "onAmbiguous", "onNoMatch"
    QCheckBox* writeNfo() const { return m_nfo; }
    QCheckBox* embedTags() const { return m_tags; }

private:
    void redrawConfidence();
    RenameStepOptions m_options;
    QSlider* m_slider;
    QLabel* m_value;
    QLabel* m_hint;
    QCheckBox* m_nfo;
    QCheckBox* m_tags;
    QList<std::pair<QString, ChoiceBox*>> m_decisions;
};

class LibraryRootsLive;
class TriggerFolderChooser;

// "Move to library — settings": one of the library roots (live), or another folder.
class MoveToLibraryStepEditor : public StepSettingsEditor {
    Q_OBJECT
public:
    // `roots` and `chooser` outlive the dialog.
    MoveToLibraryStepEditor(const Json& settings, LibraryRootsLive& roots, TriggerFolderChooser* chooser,
                            QWidget* parent = nullptr);
    ~MoveToLibraryStepEditor() override;
    Json answer() const override;
    bool otherFolder() const { return m_otherFolder; }
    std::optional<qint64> chosenRoot() const { return m_rootId; }
    QString destinationDir() const { return m_folder; }
    void chooseRoot(qint64 id);
    void setOtherFolder(bool other);
    QCoro::Task<> chooseFolder();
    // The text the body shows instead of rows (loading, failure, no roots), or empty.
    QString stateText() const { return m_state; }

private:
    void redraw();
    LibraryRootsLive& m_roots;
    TriggerFolderChooser* m_chooser;
    bool m_otherFolder = false;
    QString m_folder;
    std::optional<qint64> m_rootId;
    QString m_state;
    QRadioButton* m_libraryMode;
    QRadioButton* m_otherMode;
    QVBoxLayout* m_rows;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One saved media-server connection as the notify editor lists it.
struct ServerChoice {
    qint64 id = 0;
    QString serverType;
    QString name;
    QString url;
};

// "Notify media servers — settings": every server, or the ones checked.
class NotifyServersStepEditor : public StepSettingsEditor {
    Q_OBJECT
public:
    using LoadServers = std::function<QCoro::Task<QList<ServerChoice>>()>;
    NotifyServersStepEditor(const Json& settings, LoadServers load, QWidget* parent = nullptr);
    ~NotifyServersStepEditor() override;
    Json answer() const override;
    bool notifyAll() const { return m_all; }
    void setNotifyAll(bool all);
    void setChecked(qint64 id, bool on);
    const QSet<qint64>& selected() const { return m_selected; }
    QString stateText() const { return m_state; }
    // Drawn from `servers` (what the load answered).
    void showServers(QList<ServerChoice> servers);

private:
    QCoro::Task<> load(LoadServers load);
    void redraw();
    bool m_all = true;
    QSet<qint64> m_selected;
    std::optional<QList<ServerChoice>> m_servers;
    QString m_state;
    QVBoxLayout* m_rows;
    QRadioButton* m_allMode;
    QRadioButton* m_someMode;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A speech model the generation editor offers: (profile id, display name).
using SpeechModelChoice = std::pair<QString, QString>;

// "Generate subtitles — settings": the languages, extra codes, model and skips.
class SubtitleGenerateStepEditor : public StepSettingsEditor {
    Q_OBJECT
public:
    SubtitleGenerateStepEditor(const Json& settings, const QList<SpeechModelChoice>& models, QWidget* parent = nullptr);
    Json answer() const override;
    QCheckBox* languageBox(const QString& code) const;
    QLineEdit* extraCodes() const { return m_extra; }
    ChoiceBox* modelChoice() const { return m_model; }

private:
    SubtitleGenerateOptions m_options;
    QSet<QString> m_checked;
    QList<std::pair<QString, QCheckBox*>> m_boxes;
    QLineEdit* m_extra;
    ChoiceBox* m_model;
};

// "Translate subtitles — settings": source, target and the skip; Save needs a target.
class SubtitleTranslateStepEditor : public StepSettingsEditor {
    Q_OBJECT
public:
    explicit SubtitleTranslateStepEditor(const Json& settings, QWidget* parent = nullptr);
    Json answer() const override;
    const SubtitleTranslateOptions& options() const { return m_options; }
    ChoiceBox* sourceChoice() const { return m_source; }
    ChoiceBox* targetChoice() const { return m_target; }
    // The line under the target, or empty while it is hidden.
    QString targetProblem() const;
    void done(int result) override;

private:
    void redraw();
    SubtitleTranslateOptions m_options;
    bool m_saveAttempted = false;
    ChoiceBox* m_source;
    ChoiceBox* m_target;
    QLabel* m_problem;
};

// Shows the editor and answers its map on Save; nothing on Cancel or when it went away.
QCoro::Task<std::optional<Json>> askStepEditor(StepSettingsEditor* editor);

}  // namespace pel
