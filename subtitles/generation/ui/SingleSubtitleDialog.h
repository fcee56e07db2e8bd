// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Generate subtitles" for one video: the audio language, the translation and
// the speech model; "Start generating" hands one request to the queue and
// closes. The dialog generates nothing itself.

#include "subtitles/generation/GenerationChoices.h"
#include "subtitles/models/ModelAdvice.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace pel {

class ComboBox;
class KitButton;
class NoticeBar;
class SpeechModelHardwareNote;
class SpeechModelPicker;

struct SingleSubtitleDialogLinks {
    SubtitleGenQueue* queue = nullptr;
    PreferencesAccess* preferences = nullptr;
    InstalledModels* installed = nullptr;
    // The catalogue's speech profiles (empty before it is loaded).
    std::function<QList<ModelProfile>()> profiles;
    // None: the check is left out (tests set it).
    std::function<QCoro::Task<GenerationReadiness>()> readiness;
    std::function<bool()> engineLibrariesPresent;
    // The hardware outlook; none counts as a computer without a usable card.
    std::function<QCoro::Task<SpeechOutlook>()> outlook;
    // The add-model flow of the model choice: the id of a model it added, or none.
    std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget>, QList<ModelProfile>)> addModel;
};

// The bold question and the muted hint under it that both generation dialogs use.
QLabel* generationSectionLabel(const QString& text, QWidget* parent);
QLabel* generationHintLabel(const QString& text, QWidget* parent);

// The "Audio language" section both generation dialogs show: auto-detect
// first, then the spoken languages, with its hint under it.
ComboBox* addAudioLanguageSection(QVBoxLayout* layout, QWidget* body);

// The "Profile" section both generation dialogs show: the catalogue's models
// with the installed ones marked, the add-model flow, and the hardware note
// under them. `onPick` gets the id the user chose.
struct SpeechModelSection {
    QList<ModelProfile> offered;
    SpeechModelPicker* picker = nullptr;
    SpeechModelHardwareNote* note = nullptr;
};
SpeechModelSection addSpeechModelSection(QVBoxLayout* layout, const SingleSubtitleDialogLinks& links,
                                         const std::optional<QString>& chosenId, std::function<void(QString)> onPick,
                                         QWidget* body);

// The warning both generation dialogs show while the engine libraries are
// missing from the install; none while they are there (or nobody asks).
NoticeBar* engineMissingNotice(const SingleSubtitleDialogLinks& links, QWidget* body);

// The "Output" section both generation dialogs show: the translate box and
// the hint under it, which follows the box.
struct TranslateSection {
    QCheckBox* box = nullptr;
    QLabel* hint = nullptr;
};
TranslateSection addTranslateSection(QVBoxLayout* layout, QWidget* body);

// The language the audio-language box holds at `index`; none for auto-detect.
std::optional<QString> audioLanguageAt(const ComboBox* box, int index);

// Puts `choices` on the widgets both generation dialogs share.
void showGenerationChoices(const GenerationChoices& choices, ComboBox* language, const TranslateSection& translate,
                           SpeechModelPicker* picker, SpeechModelHardwareNote* note);

class SingleSubtitleDialog : public QDialog {
    Q_OBJECT
public:
    SingleSubtitleDialog(SingleSubtitleDialogLinks links, qint64 itemId, QString videoPath, QString title,
                         bool isEpisode, QWidget* parent = nullptr);

    const GenerationChoices& choices() const { return m_choices; }
    KitButton* startButton() const { return m_start; }
    KitButton* cancelButton() const { return m_cancel; }
    ComboBox* languageBox() const { return m_language; }
    QCheckBox* translateBox() const { return m_translate; }
    SpeechModelPicker* picker() const { return m_picker; }
    SpeechModelHardwareNote* hardwareNote() const { return m_note; }
    NoticeBar* existingNotice() const { return m_existing; }
    NoticeBar* readinessNotice() const { return m_readinessNotice; }
    NoticeBar* engineNotice() const { return m_engine; }
    // The opening work (existing files, defaults, readiness) has answered.
    bool openingDone() const { return m_openingDone; }

signals:
    void openingFinished();
    void queued();

private:
    static QCoro::Task<> open(QPointer<SingleSubtitleDialog> self);
    static QCoro::Task<> start(QPointer<SingleSubtitleDialog> self);
    void applyChoices();
    void refreshButtons();
    void sizeToWindow();

    SingleSubtitleDialogLinks m_links;
    qint64 m_itemId;
    QString m_videoPath;
    QString m_title;
    GenerationChoices m_choices;
    QList<ModelProfile> m_offered;
    bool m_starting = false;
    bool m_checking = true;
    std::optional<GenerationReadiness> m_readiness;
    bool m_openingDone = false;

    QVBoxLayout* m_noticeSlot;
    NoticeBar* m_existing = nullptr;
    NoticeBar* m_readinessNotice = nullptr;
    NoticeBar* m_engine = nullptr;
    ComboBox* m_language;
    QCheckBox* m_translate;
    QLabel* m_translateHint;
    SpeechModelPicker* m_picker;
    SpeechModelHardwareNote* m_note;
    KitButton* m_cancel;
    KitButton* m_start;
};

}  // namespace pel
