// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Metadata templates" on the Naming page: the five templates the metadata
// writer fills. Every edit stores all five at once; the boxes keep what was
// typed while the stored values are cleaned and capped.

#include "core/settings/MetadataTemplates.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace pel {

class KitButton;
class PreferencesAccess;

// The text of the variables help, line by line.
QString metadataVariablesHelpText();

class MetadataTemplatesPanel : public QWidget {
    Q_OBJECT
public:
    explicit MetadataTemplatesPanel(PreferencesAccess* preferences, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool variablesShown() const { return m_variablesShown; }
    // The boxes' current texts.
    MetadataTemplates shownTemplates() const;
    QLineEdit* episodeTitleBox() const { return m_episodeTitle; }
    QPlainTextEdit* episodeDescriptionBox() const { return m_episodeDescription; }
    QPlainTextEdit* showDescriptionBox() const { return m_showDescription; }
    QLineEdit* movieTitleBox() const { return m_movieTitle; }
    QPlainTextEdit* movieDescriptionBox() const { return m_movieDescription; }
    KitButton* restoreButton() const { return m_restore; }
    KitButton* variablesButton() const { return m_toggle; }
    QLabel* variablesHelp() const { return m_help; }

    QCoro::Task<> restoreDefaultMetadataTemplates();

signals:
    void loaded();

private:
    QCoro::Task<> load();
    void fill(const MetadataTemplates& templates);
    void saveShown();
    void showVariables(bool shown);

    PreferencesAccess* m_preferences;
    bool m_loading = true;
    bool m_filling = false;
    bool m_variablesShown = false;
    QWidget* m_ring = nullptr;
    QWidget* m_body = nullptr;
    QLineEdit* m_episodeTitle = nullptr;
    QPlainTextEdit* m_episodeDescription = nullptr;
    QPlainTextEdit* m_showDescription = nullptr;
    QLineEdit* m_movieTitle = nullptr;
    QPlainTextEdit* m_movieDescription = nullptr;
    KitButton* m_restore = nullptr;
    KitButton* m_toggle = nullptr;
    QLabel* m_help = nullptr;
};

}  // namespace pel
