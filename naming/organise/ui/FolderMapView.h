// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder map tab: each library folder with its name issues and damaged
// files, and an Organize… per folder.

#include "naming/engine/ComplianceReport.h"
#include "naming/organise/FolderMap.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pel {

class ToggleSwitch;

struct FolderMapSources {
    std::function<QCoro::Task<FolderMapModel>()> model;
    std::function<QCoro::Task<QList<DamagedFile>>()> damaged;
    std::function<QList<ComplianceDeviation>()> nameIssues;  // the open name issues
    std::function<bool()> reportHeld;                        // a compliance report is held
    std::function<void(int tab)> selectTab;                  // 1 Naming, 2 File integrity
    std::function<QCoro::Task<>(QWidget* screen, QString folder)> organiseFolder;
};

class FolderMapView : public QWidget {
    Q_OBJECT
public:
    explicit FolderMapView(FolderMapSources sources, QWidget* parent = nullptr);

    // Reads the model again ("Refresh", after an Organize…, a new name list).
    void refresh();
    void setIssuesOnly(bool on);
    void toggleRoot(int groupIndex);
    void toggleFolder(const QString& path);
    const FolderMapViewState& viewState() const { return m_state; }
    QString headerText() const;
    bool loaded() const { return m_model.has_value() || m_error.has_value(); }

signals:
    void rebuilt();

private:
    void rebuild();
    QWidget* rootRow(const FolderMapRootRow& row);
    QWidget* folderRow(const FolderMapFolder& folder);
    QWidget* detailRow(const FolderMapFolder& folder);

    FolderMapSources m_sources;
    FolderMapViewState m_state;
    std::optional<FolderMapModel> m_model;
    std::optional<QString> m_error;
    QList<DamagedFile> m_damaged;
    int m_generation = 0;
    QLabel* m_header;
    ToggleSwitch* m_issuesOnly;
    QWidget* m_infoBar;
    QVBoxLayout* m_rows;
};

}  // namespace pel
