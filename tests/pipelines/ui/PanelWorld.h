// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pipelines panel over a real library in a temporary folder, with the
// program's step adapters.

#include "tests/pipelines/steps/AbsentCollaborators.h"
#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/run/PipelineRuns.h"
#include "pipelines/ui/PipelinesPanel.h"

#include "core/fs/MoveJournal.h"
#include "core/fs/PathLocks.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "database/schema/Records.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace pel::pipetest {

// Wires a pipelines panel to its database, stores, lanes and run engine, so a test can save
// pipelines, write files into a temporary folder and drive the panel through its event loop.
// Members are declared in dependency order: the journal, stores and list are built from `db`, and
// `runs` is made in the constructor body from members that already exist. Runs and panels are
// given addresses of members, so the world must stay in place and outlive each panel it hands out.
// Set the callbacks before calling panel(), which copies them.
struct PanelWorld {
    PipelineDb db;
    MemoryPreferences prefs;
    PathLockRegistry locks;
    MoveJournal journal{db.dir.filePath(QStringLiteral("journal"))};
    PipelineLanes lanes;
    PipelineTemplateStore templates{db.database, prefs};
    PipelineList list{db.database, prefs};
    UnaskedEnrichment enrichment;
    NoModelSubtitleJobs subtitleJobs;
    std::unique_ptr<PipelineRuns> runs;
    // The app lock's answer; each question is noted in `authorizations`.
    bool authorizes = true;
    QStringList authorizations;
    // The editors of the regex and transcode steps; none: those steps show no pencil.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget*, std::optional<qint64>)> pickRenameProfile;
    std::function<QCoro::Task<std::optional<Json>>(QWidget*, Json)> editTranscodeStep;
    // The documentation page the walkthrough shows; none: no walkthrough.
    std::function<QWidget*()> walkthroughPage;

    PanelWorld()
    {
        PipelineStepServices s;
        s.database = db.database;
        s.locks = &locks;
        s.journal = &journal;
        runs = std::make_unique<PipelineRuns>(s, lanes, templates, enrichment, subtitleJobs);
    }
    // Each step carries a kind and otherwise default values, in the order given. Waits for the
    // store and returns the id it gave, which tests then pass to selectPipeline().
    qint64 savePipeline(const QString& name, const QStringList& kinds)
    {
        PipelineTemplate t;
        t.name = name;
        t.description = QStringLiteral("Made by hand");
        QList<PipelineStep> steps;
        for (const QString& kind : kinds) {
            PipelineStep s;
            s.kind = kind;
            steps << s;
        }
        t.setSteps(steps);
        return db.wait(templates.save(t)).id;
    }
    QString file(const QString& name) { return db.dir.write(QStringLiteral("drop/") + name, "video"); }
    std::unique_ptr<PipelinesPanel> panel()
    {
        PipelinesPanelLinks l;
        l.list = &list;
        l.runs = runs.get();
        l.preferences = &prefs;
        l.leave = [] {};
        l.database = db.database;
        // The question is noted before the answer is given, as "action|refusal", so a refused
        // deletion is recorded as well.
        l.authorizeDeletion = [this](QWidget*, QString action, QString refusal) -> QCoro::Task<bool> {
            authorizations << action + QLatin1Char('|') + refusal;
            co_return authorizes;
        };
        l.pickRenameProfile = pickRenameProfile;
        l.editTranscodeStep = editTranscodeStep;
        l.walkthroughPage = walkthroughPage;
        return std::make_unique<PipelinesPanel>(l);
    }
    // Turns the event loop until done() holds or 30 seconds have passed. The condition is asked
    // once more at the end, so a change made by the last round of events still counts; it runs
    // many times and should have no side effects.
    template <typename F>
    static bool settleUntil(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

}  // namespace pel::pipetest
