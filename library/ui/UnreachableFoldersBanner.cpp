// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/UnreachableFoldersBanner.h"
#include "library/storage/StorageEnums.h"

#include "core/log/LoggedTask.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

QString unreachableFoldersTitle(int count)
{
    return count == 1 ? QStringLiteral("A folder can't be reached")
                      : QString::number(count) + QStringLiteral(" folders can't be reached");
}

QString unreachableFoldersText(int count)
{
    const bool one = count == 1;
    return QStringLiteral("PEL leaves the files in ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
           QStringLiteral(" alone until ") + (one ? QStringLiteral("it is") : QStringLiteral("they are")) +
           QStringLiteral(" back: nothing there is marked missing or removed from your library.");
}

QString unreachableFolderDetails(const StorageHealthEntry& entry)
{
    QString text =
        entry.path + u'\n' + entry.kinds + u'\n' + entry.shortLabel() + QStringLiteral(". ") + entry.description();
    if (entry.detail && !entry.detail->isEmpty())
        text += QStringLiteral("\nSystem message: ") + *entry.detail;
    return text;
}

namespace {

QString emptyFolderQuestion(const StorageHealthEntry& entry)
{
    return entry.path + QStringLiteral(" is empty, but the library still lists ") +
           QString::number(entry.indexedCount) +
           (entry.indexedCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
           QStringLiteral(
               " there. If you moved or deleted them yourself, say so and PEL will look for where they went the next "
               "time it checks for moved files. Anything it can't find is marked missing.\n\nIf the folder is on a "
               "drive that is not mounted, mount it instead and choose Check again.");
}

// The bar's own ink, readable on its tint in both themes.
void inkOnBar(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(NoticeBar::inkColor(NoticeSeverity::Warning)));
    label->setPalette(p);
}

}  // namespace

UnreachableFoldersBanner::UnreachableFoldersBanner(StorageHealth& health, Actions actions, QWidget* parent)
    : QWidget(parent), m_health(&health), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("unreachableFoldersBanner"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 6, 8, 0);
    connect(&health, &StorageHealth::changed, this, &UnreachableFoldersBanner::rebuild);
    connect(&KitTheme::current(), &KitTheme::changed, this, &UnreachableFoldersBanner::rebuild);
    rebuild();
}

void UnreachableFoldersBanner::rebuild()
{
    QList<StorageHealthEntry> unreachable;
    if (m_health)
        for (const StorageHealthEntry& e : m_health->entries())
            if (e.problem)
                unreachable.append(e);
    // Later: the bar may hold the button whose click brought us here.
    if (m_bar) {
        m_bar->hide();
        m_layout->removeWidget(m_bar);
        m_bar->deleteLater();
    }
    m_bar = nullptr;
    m_checkAgain = nullptr;
    m_manage = nullptr;
    // No close button: the bar stays while a folder is away, so that nobody
    // wonders why files there are left alone.
    setVisible(!unreachable.isEmpty());
    if (unreachable.isEmpty())
        return;

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    QLabel* lead = new QLabel(unreachableFoldersText(int(unreachable.size())));
    lead->setWordWrap(true);
    lead->setTextFormat(Qt::PlainText);
    inkOnBar(lead);
    col->addWidget(lead);
    bool backup = false;
    for (const StorageHealthEntry& entry : unreachable) {
        backup = backup || entry.kinds == QLatin1String("Backup folder");
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("unreachableFolderRow"));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        QLabel* path = new QLabel(entry.path);
        path->setTextFormat(Qt::PlainText);
        path->setWordWrap(true);
        styleLabel(path, 9.5, TextTone::Primary, QFont::DemiBold);
        inkOnBar(path);
        texts->addWidget(path);
        QLabel* why = new QLabel(entry.kinds + QStringLiteral(" · ") + entry.shortLabel() + QStringLiteral(". ") +
                                 entry.description());
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        styleLabel(why, 9, TextTone::Secondary);
        inkOnBar(why);
        texts->addWidget(why);
        rl->addLayout(texts, 1);
        if (entry.problem == StorageProblem::emptyButIndexed) {
            auto* empty = new KitButton(QStringLiteral("It's meant to be empty"));
            empty->setObjectName(QStringLiteral("meantToBeEmpty"));
            const QString p = entry.path;
            connect(empty, &QPushButton::clicked, this, [this, p] {
                QCoro::connect(logFailureOf(acceptEmptyFolder(p), QStringLiteral("UnreachableFoldersBanner")), this,
                               [] {});
            });
            rl->addWidget(empty, 0, Qt::AlignTop);
        }
        auto* copy = new KitButton(QStringLiteral("Copy details"));
        const QString details = unreachableFolderDetails(entry);
        connect(copy, &QPushButton::clicked, this,
                [this, details] { copyToClipboardWithNotice(this, details, QStringLiteral("details")); });
        rl->addWidget(copy, 0, Qt::AlignTop);
        col->addWidget(row);
    }
    auto* buttons = new QHBoxLayout;
    m_checkAgain = new KitButton(m_checking ? QStringLiteral("Checking…") : QStringLiteral("Check again"));
    m_checkAgain->setEnabled(!m_checking);
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        QCoro::connect(logFailureOf(runRecheck(), QStringLiteral("UnreachableFoldersBanner")), this, [] {});
    });
    buttons->addWidget(m_checkAgain);
    m_manage = new KitButton(QStringLiteral("Manage folders"));
    connect(m_manage, &QPushButton::clicked, this, [this, backup] {
        if (m_actions.manageFolders)
            m_actions.manageFolders(backup);
    });
    buttons->addWidget(m_manage);
    buttons->addStretch(1);
    col->addLayout(buttons);

    m_bar = new NoticeBar(NoticeSeverity::Warning, unreachableFoldersTitle(int(unreachable.size())), content, nullptr,
                          true);
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
}

QCoro::Task<> UnreachableFoldersBanner::runRecheck()
{
    if (m_checking || !m_actions.recheck)
        co_return;
    QPointer<UnreachableFoldersBanner> self(this);
    m_checking = true;
    rebuild();
    const std::function<QCoro::Task<>()> recheck = m_actions.recheck;
    try {
        co_await recheck();
    } catch (...) {
        if (self) {
            self->m_checking = false;
            self->rebuild();
        }
        throw;
    }
    if (!self)
        co_return;
    m_checking = false;
    rebuild();
}

QCoro::Task<> UnreachableFoldersBanner::acceptEmptyFolder(QString path)
{
    QPointer<UnreachableFoldersBanner> self(this);
    std::optional<StorageHealthEntry> entry;
    if (m_health)
        for (const StorageHealthEntry& e : m_health->entries())
            if (e.path == path && e.problem == StorageProblem::emptyButIndexed)
                entry = e;
    if (!entry)
        co_return;
    ScopedDialog<ContentDialog> dialog(
        new ContentDialog(QStringLiteral("Is this folder meant to be empty?"), window()));
    dialog->setContentText(emptyFolderQuestion(*entry));
    dialog->setPrimaryButtonText(QStringLiteral("It's meant to be empty"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer != ContentDialog::Result::Primary || !m_health)
        co_return;
    if (m_actions.acceptEmpty)
        m_actions.acceptEmpty(path);
    else
        m_health->acceptEmpty(path);
}

}  // namespace pel
