// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/maintenance/ViewOpenSteps.h"

#include "core/log/Log.h"

#include <QFileInfo>

namespace pel {

namespace view_open_detail {

QCoro::Task<> reloadLogged(std::function<QCoro::Task<>()> reload, QString view)
{
    try {
        co_await reload();
    } catch (const std::exception& e) {
        logLine(view, QStringLiteral("reload failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace view_open_detail

void afterFirstFrame(QObject* view, StillShown stillShown, std::function<void()> step)
{
    // A zero timer fires once the event loop has painted the pending frame.
    QTimer::singleShot(0, view, [stillShown = std::move(stillShown), step = std::move(step)] {
        if (stillShown && stillShown() && step)
            step();
    });
}

void openMissingEntriesView(QObject* view, StillShown stillShown, std::function<QCoro::Task<>()> reload)
{
    afterFirstFrame(view, std::move(stillShown), [reload = std::move(reload)] {
        if (reload)
            view_open_detail::reloadLogged(reload, QStringLiteral("MissingEntriesView"));
    });
}

QCoro::Task<> openUnreadableFilesView(std::function<QCoro::Task<>()> reloadWithDefaults)
{
    if (reloadWithDefaults)
        co_await reloadWithDefaults();
}

FixMatchOpenForm fixMatchOpenForm(const FixMatchEntry& entry, const std::optional<QString>& query, bool onlineMode)
{
    FixMatchOpenForm form;
    const QString asked = query ? query->trimmed() : QString();
    if (!asked.isEmpty()) {
        form.search = asked;
    } else {
        switch (entry.kind) {
            case FixMatchEntryKind::Show:
            case FixMatchEntryKind::Episode: form.search = entry.name; break;
            case FixMatchEntryKind::Film:
                form.search =
                    !entry.title.trimmed().isEmpty() ? entry.title : QFileInfo(entry.filePath).completeBaseName();
                break;
            case FixMatchEntryKind::HomeVideo: form.search = QFileInfo(entry.filePath).fileName(); break;
        }
    }
    if (entry.kind == FixMatchEntryKind::Film && entry.year)
        form.year = *entry.year;
    form.startSearch = entry.kind != FixMatchEntryKind::Episode && onlineMode;
    return form;
}

void startFixMatchSearch(QObject* dialog, StillShown stillShown, const FixMatchOpenForm& form,
                         std::function<void(QString query)> search)
{
    if (!form.startSearch || !search)
        return;
    afterFirstFrame(dialog, std::move(stillShown),
                    [search = std::move(search), query = form.search] { search(query); });
}

}  // namespace pel
