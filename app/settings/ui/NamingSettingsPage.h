// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

// Declares a settings widget that keeps pointers to its choice boxes, check boxes, labels and two
// panels, and hands them out through const accessors. The private builders each return one
// SettingsSection, and apply() takes over a write task. The accessors return the members as they
// stand, so a caller gets null for a control that has not been made yet.
class QCheckBox;
class QLabel;

namespace pel {

class SettingsSection;

class AppSettings;
class ChoiceBox;
class DropCharactersPanel;
class MetadataTemplatesPanel;

// The Naming page: the preset, the folder layouts, the movie-year,
// multi-episode and capitalisation rules, and what follows each rename.
// Every control stores its key at once through the application settings,
// which regenerate the queued names when a change alters them.
class NamingSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit NamingSettingsPage(AppSettings* settings, QWidget* parent = nullptr);

    ChoiceBox* presetChoice() const { return m_preset; }
    QLabel* presetDescription() const { return m_presetDescription; }
    ChoiceBox* tvLayoutChoice() const { return m_tv; }
    ChoiceBox* movieLayoutChoice() const { return m_movie; }
    QLabel* tvExample() const { return m_tvExample; }
    QLabel* movieExample() const { return m_movieExample; }
    QLabel* genreNote() const { return m_genreNote; }
    QLabel* yearNote() const { return m_yearNote; }
    QLabel* noFilmFolderNote() const { return m_noFilmFolderNote; }
    QCheckBox* includeYearBox() const { return m_includeYear; }
    ChoiceBox* titleBehaviorChoice() const { return m_titleMode; }
    ChoiceBox* capitalizationChoice() const { return m_capitalization; }
    // The list is copied out, but its pointers still lead to the same check boxes the page holds.
    QList<QCheckBox*> postRenameBoxes() const { return m_postRename; }
    DropCharactersPanel* dropCharactersPanel() const { return m_dropCharacters; }
    MetadataTemplatesPanel* metadataTemplatesPanel() const { return m_templates; }

    // Takes the task by value. A QCoro task can be moved but not copied, so pass the temporary a
    // setter returns, or move a named one in and leave it alone afterwards.
    void apply(QCoro::Task<> write);

private:
    SettingsSection* organizeSection();
    SettingsSection* moviesSection();
    SettingsSection* multiEpisodeSection();
    SettingsSection* capitalizationSection();
    SettingsSection* postRenameSection();
    void sync();

    // Has no default, unlike the control pointers, so the constructor must set it before anything
    // reads it.
    AppSettings* m_settings;
    // From here down the pointers are null until assigned; code that runs while the page is being
    // built must allow for that.
    ChoiceBox* m_preset = nullptr;
    QLabel* m_presetDescription = nullptr;
    ChoiceBox* m_tv = nullptr;
    ChoiceBox* m_movie = nullptr;
    QLabel* m_tvExample = nullptr;
    QLabel* m_movieExample = nullptr;
    QLabel* m_genreNote = nullptr;
    QLabel* m_yearNote = nullptr;
    QLabel* m_noFilmFolderNote = nullptr;
    QCheckBox* m_includeYear = nullptr;
    ChoiceBox* m_titleMode = nullptr;
    ChoiceBox* m_capitalization = nullptr;
    QList<QCheckBox*> m_postRename;
    DropCharactersPanel* m_dropCharacters = nullptr;
    MetadataTemplatesPanel* m_templates = nullptr;
};

}  // namespace pel
