// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Convert photos dialog: a preset or Custom choices and where the results
// go; Convert hands the pictures to the photo conversion job and closes.

#include "core/ui/DesktopChooser.h"
#include "views/home/ConvertPhotosChoices.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace pel {
class ComboBox;
class KitButton;
class PhotoConvertJob;
class TextBox;
}  // namespace pel

namespace pel::home {

class ConvertPhotosDialog : public QDialog {
    Q_OBJECT
public:
    ConvertPhotosDialog(PhotoConvertJob* job, QStringList paths, QList<ConvertNote> notes,
                        FolderChooser chooseFolder = {}, QWidget* parent = nullptr);

    ConvertPhotosChoices& choices() { return m_choices; }
    void selectPreset(const QString& id);
    QCoro::Task<> chooseFolder();
    // Starts the conversion (not waited for) and closes with true.
    void convert();
    void refresh();

    KitButton* convertButton() const { return m_convert; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* customPanel() const { return m_custom; }
    QRadioButton* whereButton(ConvertPhotosChoices::Where where) const { return m_where.value(int(where)); }
    QStringList shownNotes() const;
    TextBox* longEdgeBox() const { return m_longEdge; }

private:
    void build();
    // The sections of the dialog, top to bottom.
    QWidget* buildPresetCards(QWidget* body);
    QWidget* buildCustomSettings(QWidget* body);
    QWidget* buildFormatSection();
    QWidget* buildSizeSection();
    QWidget* buildQualitySection();
    QWidget* buildFileSizeSection();
    QWidget* buildDetailsSection();
    void addWhereChoices(QVBoxLayout* column, QWidget* body);
    void addSummaryAndNotes(QVBoxLayout* column, QWidget* body);
    QHBoxLayout* buildButtons();

    QPointer<PhotoConvertJob> m_job;
    QStringList m_paths;
    QList<ConvertNote> m_notes;
    FolderChooser m_chooseFolder;
    ConvertPhotosChoices m_choices;
    bool m_refreshing = false;

    QHash<QString, QWidget*> m_cards;
    QWidget* m_custom = nullptr;
    ComboBox* m_format = nullptr;
    QWidget* m_sizeSection = nullptr;
    QButtonGroup* m_sizeGroup = nullptr;
    TextBox* m_longEdge = nullptr;
    TextBox* m_width = nullptr;
    TextBox* m_height = nullptr;
    QCheckBox* m_crop = nullptr;
    QWidget* m_qualitySection = nullptr;
    QSlider* m_quality = nullptr;
    QLabel* m_qualityText = nullptr;
    QWidget* m_limitSection = nullptr;
    QCheckBox* m_limitOn = nullptr;
    TextBox* m_limitField = nullptr;
    ComboBox* m_limitUnit = nullptr;
    QLabel* m_limitHint = nullptr;
    QWidget* m_detailsSection = nullptr;
    ComboBox* m_details = nullptr;
    QLabel* m_avifNote = nullptr;
    QHash<int, QRadioButton*> m_where;
    QRadioButton* m_noReplace = nullptr;
    QLabel* m_summary = nullptr;
    QList<std::pair<ConvertNote, QLabel*>> m_noteLabels;
    QLabel* m_message = nullptr;
    KitButton* m_convert = nullptr;
};

// Opens the dialog over `context` and waits for it: true when a conversion was started.
QCoro::Task<bool> openConvertPhotosDialog(QWidget* context, PhotoConvertJob* job, QStringList paths,
                                          QList<ConvertNote> notes, FolderChooser chooseFolder = {});

}  // namespace pel::home
