// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Organise page: the layouts, the destination and the plan of a
// selection, re-planned after each change; only the newest plan is shown.

#include "core/ui/DesktopChooser.h"
#include "naming/organise/GenreFolders.h"
#include "naming/organise/OrganiseChoices.h"
#include "naming/organise/OrganisePlan.h"
#include "naming/organise/OrganiseTexts.h"
#include "naming/organise/OrganiseEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace pel {

class ComboBox;
class ContentDialog;
class IconButton;
class KitButton;
class ProgressRing;
class TextBox;

struct OrganisePageInputs {
    QList<NamedOrganiseItem> items;
    QString kindText;            // "TV", "Movie" or "Media"
    QStringList libraryFolders;  // those that take the kind
    QString defaultFolder;
    OrganiseChoicesStore* choicesStore = nullptr;
    FolderChooser chooser;  // none: the desktop's
};

class OrganisePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 250;
    explicit OrganisePage(OrganisePageInputs inputs, QWidget* parent = nullptr);
    ~OrganisePage() override;

    // State the dialog and the tests read.
    OrganiseLayout layout() const { return m_layout; }
    bool inPlace() const { return m_inPlace; }
    bool checking() const { return m_checking; }
    const std::optional<OrganisePlan>& plan() const { return m_plan; }
    const std::optional<QString>& destinationError() const { return m_destinationError; }
    QString mainButtonText() const;
    bool mainButtonEnabled() const;
    QString mainButtonTooltip() const;
    QString displayPath(const QString& path) const;
    QStringList destinationChoices() const;

    void chooseLayout(OrganiseLayout layout);
    // Index in destinationChoices().
    void pickDestination(int index);
    void chooseDestinationFolder();
    void toggleIgnored(const QString& path, bool ignore);
    // The genre the file goes under, or none to let the genre order decide.
    void setGenreChoice(const QString& path, const std::optional<QString>& genre);
    void setGenreOrder(const QStringList& genres);
    // Asks for the genre order in a dialog of its own.
    void editGenreOrder();
    // While the plan follows the library's genre folders: the scan behind it.
    const std::optional<GenreFolderScan>& genreScan() const { return m_scan; }
    QStringList genresFor(const OrganiseMove& move) const;
    std::optional<QString> genreChoiceFor(const OrganiseMove& move) const;
    const OrganiseChoices& choices() const { return m_choices; }
    void replan();
    // After the dialog closed: plans still running are dropped.
    void close();

    int itemCount() const { return int(m_in.items.size()); }
    // The list area's text when it lists nothing.
    QLabel* emptyListLabel() const { return m_emptyList; }
    bool listTaller() const { return m_taller; }

signals:
    void planChanged();
    void stateChanged();

private:
    void buildLayoutCards(QVBoxLayout* outer);
    void buildGenreSummary(QVBoxLayout* outer);
    void buildDestinationRow(QVBoxLayout* outer);
    void buildPlanSummary(QVBoxLayout* outer);
    void buildListTools(QVBoxLayout* outer);
    void buildPlanTree(QVBoxLayout* outer);
    QStringList basesOf(OrganiseLayout layout);
    QString currentDestination();
    QString rootForFolder(const QString& folder) const;
    void redraw();
    void fillList();
    void openRowMenu(const QString& path, const QPoint& at);
    QStringList genreScanBases();

    OrganisePageInputs m_in;
    OrganiseSelectionFacts m_facts;
    OrganiseChoices m_choices;
    OrganiseLayout m_layout = OrganiseLayout::flat;
    bool m_inPlace = false;
    std::optional<QString> m_chosen;
    std::optional<QString> m_destinationError;
    QHash<int, QStringList> m_bases;
    std::shared_ptr<ChildFolderCache> m_cache = std::make_shared<ChildFolderCache>();
    std::optional<OrganisePlan> m_plan;
    std::optional<GenreFolderScan> m_scan;
    QHash<QString, GenreFolderScan> m_scans;  // by the base folders scanned
    bool m_checking = true;
    int m_generation = 0;
    bool m_closed = false;
    std::unique_ptr<OrganisePlanList> m_list;

    QList<KitButton*> m_cards;
    QLabel* m_genreNote;
    QLabel* m_folderNote;
    QWidget* m_genreSummary;
    QLabel* m_matchSummary;
    QLabel* m_genreOrderLine;
    ComboBox* m_destination;
    QLabel* m_destinationText;
    QLabel* m_errorText;
    QWidget* m_checkingRow;
    QLabel* m_checkingText;
    QLabel* m_summary;
    QLabel* m_nothing;
    TextBox* m_search;
    QCheckBox* m_showPlaced;
    QCheckBox* m_showIgnored;
    QLabel* m_status;
    QTreeWidget* m_tree;
    QLabel* m_emptyList;
    IconButton* m_sizeToggle;
    IconButton* m_sizeShorter;
    QTimer* m_searchPause;
    bool m_taller = false;
    bool m_filling = false;
};

// The page inside its dialog (which takes it): "Cancel" and the main button.
// Opens as soon as the first plan is there or `openDelayMs` has passed. The
// page's plan when the user chose Move, else none.
QCoro::Task<std::optional<OrganisePlan>> askOrganise(QWidget* parent, OrganisePage* page, int openDelayMs = 300);

}  // namespace pel
