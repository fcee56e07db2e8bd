// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/TmdbMappingTab.h"

#include "database/access/AppDatabase.h"

#include <QPromise>

namespace pel {

namespace {

// Loads the report on unmapped series in a coroutine, passes it through a promise as a QVariant,
// and turns it back into a widget for the page that the factory makes.
QCoro::Task<> computeInto(std::shared_ptr<QPromise<QVariant>> promise, std::shared_ptr<db::AppDatabase> database)
{
    try {
        const UnmappedSeriesReport report = co_await UnmappedSeriesReport::load(*database);
        promise->addResult(QVariant::fromValue(report));
    } catch (...) {
        // The error travels in the future, since nobody awaits this task.
        promise->setException(std::current_exception());
    }
    // Reached after a result and after an error alike; without it the future would never finish.
    promise->finish();
}

}  // namespace

TmdbReportSource unmappedSeriesReportSource(std::shared_ptr<db::AppDatabase> database, UnmappedSeriesSaving saving)
{
    TmdbReportSource source;
    source.compute = [database]() {
        auto promise = std::make_shared<QPromise<QVariant>>();
        // Started before the future is handed out, so the caller sees a computation under way. The
        // coroutine shares the promise and keeps it alive.
        promise->start();
        QFuture<QVariant> future = promise->future();
        computeInto(promise, database);
        return future;
    };
    source.view = [saving](const QVariant& report, const PageTextStyle& style) -> QWidget* {
        return new UnmappedSeriesView(report.value<UnmappedSeriesReport>(), style.color, style.pointSize, saving);
    };
    return source;
}

CleanupPageFactory tmdbMappingTabFactory(std::shared_ptr<db::AppDatabase> database, UnmappedSeriesSaving saving)
{
    return
        [database, saving]() -> QWidget* { return new TmdbMappingPage(unmappedSeriesReportSource(database, saving)); };
}

}  // namespace pel
