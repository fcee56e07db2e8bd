// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "File data" card: how complete the technical data of the library is,
// the two refresh buttons, the progress of a running refresh with its Stop
// button, and the outcome of the last run.

#include "library/scan/FileEnrichment.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace pel {

class KitButton;

class FileDataCard : public QFrame {
    Q_OBJECT
public:
    using CountsLoader = std::function<QCoro::Task<FileDataCounts>()>;
    // `enrichment` is the one refresh service of the program and outlives the
    // card. The counts load at once and again whenever a run ends.
    FileDataCard(FileEnrichment* enrichment, CountsLoader loadCounts, QWidget* parent = nullptr);
    // Counts read with `loadFileDataCounts` from the database.
    FileDataCard(FileEnrichment* enrichment, db::AppDatabase& database, QWidget* parent = nullptr);

    void reloadCounts();
    bool isLoadingCounts() const { return m_loading; }
    const std::optional<FileDataCounts>& counts() const { return m_counts; }
    FileDataCardText texts() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* introLabel() const { return m_intro; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* unreadableLabel() const { return m_unreadable; }
    QProgressBar* progressBar() const { return m_progress; }
    KitButton* stopButton() const { return m_stop; }
    QLabel* progressLabel() const { return m_progressLine; }
    KitButton* updateMissingButton() const { return m_updateMissing; }
    KitButton* updateAllButton() const { return m_updateAll; }
    QLabel* lastRunLabel() const { return m_lastRun; }

    static QString introText();

signals:
    // After each finished load of the counts, failed or not.
    void countsLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static QCoro::Task<> loadInto(QPointer<FileDataCard> card, CountsLoader loader, int generation);
    void startRun(bool onlyMissing);
    void rebuild();
    void elideProgressLine();

    QPointer<FileEnrichment> m_enrichment;
    CountsLoader m_loader;
    std::optional<FileDataCounts> m_counts;
    bool m_loading = false;
    bool m_loadFailed = false;
    int m_generation = 0;
    QString m_progressText;

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_intro;
    QLabel* m_summary;
    QLabel* m_unreadable;
    QWidget* m_running;
    QProgressBar* m_progress;
    KitButton* m_stop;
    QLabel* m_progressLine;
    QWidget* m_idle;
    KitButton* m_updateMissing;
    KitButton* m_updateAll;
    QLabel* m_lastRun;
};

}  // namespace pel
