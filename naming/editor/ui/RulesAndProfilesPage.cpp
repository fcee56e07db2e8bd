// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/RulesAndProfilesPage.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "naming/rules/RenameProfileFeed.h"
#include "naming/rules/ui/EditorLook.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds the settings page that lists rename profiles and moves them to and from JSON files; work
// that waits for a dialog, a file or the store is written as coroutines. Data comes from the feed
// in ProfileScreensSetup: its changed signal makes redraw rebuild the list, and exports, imports
// and deletes go through its store. Import and delete have the feed load again instead of touching
// the rows themselves. The page can be destroyed while a coroutine is suspended, so page pointers
// are held in a QPointer and tested after an await before the page is used.
void profileNotice(QWidget* page, NoticeSeverity severity, const QString& title)
{
    if (NoticeOverlay* overlay = NoticeOverlay::of(page))
        overlay->showBar(new NoticeBar(severity, title, QString()), 5000);
}

// Comes back true for the Delete button alone; closing the dialog in another way counts as keeping
// the profile. The dialog lives in the coroutine frame, so it survives the await.
QCoro::Task<bool> askPageDelete(QWidget* parent, QString name)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Delete profile?"), parent));
    dialog->setContentText(QStringLiteral("Delete \"") + name +
                           QStringLiteral("\"? This removes the profile from the database. Files renamed with it stay "
                                          "renamed; only the rule definitions are removed."));
    dialog->setPrimaryButtonText(QStringLiteral("Delete"));
    dialog->setCloseButtonText(QStringLiteral("Keep"));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    co_return r == ContentDialog::Result::Primary;
}

// Last stage of both exports. The arguments are taken by value because references could dangle
// while the coroutine is suspended in the file dialog.
QCoro::Task<> writeChosen(QPointer<QWidget> page, ProfileScreensSetup setup, QString title, QString suggested,
                          QString text, bool singleProfile)
{
    const std::optional<QString> path = co_await setup.files.save(page.data(), title, suggested);
    // Without a chosen path nothing is written and no notice appears. A page closed during the
    // dialog ends the export in the same way.
    if (!page || !path)
        co_return;
    // The text goes out as UTF-8, the encoding the import insists on. A returned value is the
    // failure text, so an empty optional means success.
    const std::optional<QString> failure = writeFileReplacing(*path, text.toUtf8());
    if (failure) {
        profileNotice(page, NoticeSeverity::Error, QStringLiteral("Export failed: ") + *failure);
        co_return;
    }
    const QString name = QFileInfo(*path).fileName();
    profileNotice(page, NoticeSeverity::Success,
                  (singleProfile ? QStringLiteral("Profile exported to ") : QStringLiteral("Exported to ")) + name);
}

}  // namespace

// Takes the JSON from the store and uses the feed's loaded list only for the suggested file name.
// An id the feed doesn't hold still goes to the store, with the suggestion then built from an
// empty name.
QCoro::Task<> exportProfileToFile(QWidget* pageWidget, ProfileScreensSetup setup, qint64 id)
{
    // Has to be set up before the first await: a QPointer turns null when its widget is destroyed,
    // while the raw parameter would keep the old address.
    QPointer<QWidget> page(pageWidget);
    const std::optional<RenameProfile> profile = setup.feed->find(id);
    const std::optional<QString> text = co_await setup.feed->store().exportProfileJson(id);
    if (!page || !text)
        co_return;
    const QString suggested = suggestedProfileExportFileName(profile ? profile->name : QString());
    co_await writeChosen(page, setup, QStringLiteral("Export profile"), suggested, *text, true);
}

QCoro::Task<> exportAllUserProfilesToFile(QWidget* pageWidget, ProfileScreensSetup setup)
{
    QPointer<QWidget> page(pageWidget);
    // Asked before the file dialog opens, so a user without own profiles gets a warning instead of
    // choosing a name for an empty export.
    const bool any = co_await setup.feed->store().hasUserProfiles();
    if (!page)
        co_return;
    if (!any) {
        profileNotice(page, NoticeSeverity::Warning, QStringLiteral("No user profiles to export"));
        co_return;
    }
    const QString text = co_await setup.feed->store().exportUserProfilesJson();
    if (!page)
        co_return;
    co_await writeChosen(page, setup, QStringLiteral("Export all user profiles"),
                         suggestedAllProfilesExportFileName(QDateTime::currentDateTime()), text, false);
}

// Sorts the outcome into three kinds: an exception, a refusal in result.error, and an import that
// ran but may have rejected some profiles. The two size checks leave early, before the store is
// asked or the feed reloaded.
QCoro::Task<> importProfilesFromFile(QWidget* pageWidget, ProfileScreensSetup setup)
{
    QPointer<QWidget> page(pageWidget);
    const std::optional<QString> path = co_await setup.files.open(page.data(), QStringLiteral("Import profiles"));
    if (!page || !path)
        co_return;
    std::optional<QString> failure;
    ProfileImportResult result;
    try {
        QFile file(*path);
        if (file.size() > kMaxProfileExportSize) {
            showAppNotice(page, QStringLiteral("Nothing was imported"),
                          QStringLiteral("This file is too large to be a rename profile export."));
            co_return;
        }
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // One byte more than the limit is requested, because the size seen earlier may no longer
        // hold. With a limit of 100, getting 101 bytes proves the file too long while 100 bytes
        // still pass, and memory use stays bounded either way.
        const QByteArray bytes = file.read(kMaxProfileExportSize + 1);
        if (bytes.size() > kMaxProfileExportSize) {
            showAppNotice(page, QStringLiteral("Nothing was imported"),
                          QStringLiteral("This file is too large to be a rename profile export."));
            co_return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        // decode returns a lazy object, and converting it to QString is what runs the decoder.
        // With auto as the type, hasError below would be asked before the bytes were decoded.
        const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            throw std::runtime_error("The file is not UTF-8 text.");
        result = co_await setup.feed->store().importProfilesJson(text);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!page)
        co_return;
    // Runs before the outcome is looked at, so the list is read again after a failed import as
    // well.
    setup.feed->reload();
    if (failure) {
        showAppNotice(page, QStringLiteral("Could not import the profiles"),
                      QStringLiteral("Check that the file can be opened, then try again."), *failure);
        co_return;
    }
    if (result.error) {
        showAppNotice(page, QStringLiteral("Nothing was imported"), *result.error);
        co_return;
    }
    // An import with 1 rejected profile shows a warning even if others were accepted; with 0
    // rejected it shows a success.
    profileNotice(page, result.rejected > 0 ? NoticeSeverity::Warning : NoticeSeverity::Success,
                  importNoticeText(result));
}

RulesAndProfilesPage::RulesAndProfilesPage(ProfileScreensSetup setup, QWidget* parent)
    : QWidget(parent), m_setup(std::move(setup))
{
    confirmDelete = askPageDelete;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(16);
    col->addWidget(new SettingsPageHeader(
        QStringLiteral("Rules & Profiles"),
        QStringLiteral(
            "Manage rename profiles and bulk-export them as JSON. Open the Sortbay's Pipelines view and edit a "
            "regex_rename step to access the full rule editor with live preview."),
        QStringLiteral("settings")));
    // redraw empties and refills the layout of this inner widget alone, so the header above and
    // the bulk section below survive a refresh.
    auto* profilesHost = new QWidget;
    m_profiles = new QVBoxLayout(profilesHost);
    m_profiles->setContentsMargins(0, 0, 0, 0);
    col->addWidget(profilesHost);

    auto* bulk = new SettingsSection(QStringLiteral("Bulk import / export"));
    auto* hint = makeLabel(QStringLiteral("Export every user profile (built-ins are skipped) to a single JSON file, or "
                                          "import profiles from one. Schema-versioned — old exports continue to load "
                                          "in newer PEL builds indefinitely."),
                           10, themeMuted());
    hint->setWordWrap(true);
    bulk->addWidget(hint);
    auto* row = new QWidget;
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    m_exportAll = new KitButton(QStringLiteral("Export all user profiles"), KitButton::Kind::Accent);
    m_exportAll->setIcon(kitIcon(QStringLiteral("folder"), readableTextOn(themeAccent())));
    m_import = new KitButton(QStringLiteral("Import from JSON\u2026"));
    m_import->setIcon(kitIcon(QStringLiteral("add"), themePrimaryText()));
    rl->addWidget(m_exportAll);
    rl->addWidget(m_import);
    rl->addStretch();
    bulk->addWidget(row);
    col->addWidget(bulk);
    col->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // profileNotice looks up an overlay for the page and drops its message when it finds none.
    NoticeOverlay::install(this);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. It works on its own copy of m_setup.
    connect(m_exportAll, &QPushButton::clicked, this, [this] { exportAllUserProfilesToFile(this, m_setup); });
    connect(m_import, &QPushButton::clicked, this, [this] { importProfilesFromFile(this, m_setup); });
    connect(m_setup.feed, &RenameProfileFeed::changed, this, &RulesAndProfilesPage::redraw);
    // The signal reports only later changes, so the feed's present state has to be drawn by hand
    // once.
    redraw();
}

// Reads the dynamic property that redraw sets on the section. While the feed is loading or has
// failed there is no section, and the title is empty.
QString RulesAndProfilesPage::profilesTitle() const
{
    return m_section ? m_section->property("title").toString() : QString();
}

QCoro::Task<> RulesAndProfilesPage::deleteProfile(qint64 id, QString name)
{
    QPointer<RulesAndProfilesPage> self(this);
    const bool yes = co_await confirmDelete(this, name);
    if (!self || !yes)
        co_return;
    // Copied to a local so that no member is read after the next awaits, during which the page may
    // go away. Once confirmed, the delete and the wait for the feed go on without the page; only
    // the notice needs it.
    RenameProfileFeed* feed = m_setup.feed;
    co_await feed->store().deleteProfile(id);
    co_await feed->reloaded();
    if (self)
        profileNotice(this, NoticeSeverity::Success, QStringLiteral("Profile deleted"));
}

void RulesAndProfilesPage::redraw()
{
    // takeAt hands over the layout item but not its widget, so each is disposed of separately.
    // deleteLater keeps a widget valid if one of its signals is still being handled, and hide
    // takes it off the screen until then.
    while (QLayoutItem* item = m_profiles->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointers refer to rows now queued for deletion, so they are dropped before the early
    // returns below. In the loading and error states rows() is therefore empty.
    m_rows.clear();
    m_section = nullptr;
    const RenameProfileFeed& feed = *m_setup.feed;
    if (feed.isLoading()) {
        m_profiles->addWidget(new ProgressRing, 0, Qt::AlignLeft);
        return;
    }
    if (feed.error()) {
        m_profiles->addWidget(makeLabel(QStringLiteral("Could not load your rename profiles: ") + *feed.error(), 11));
        return;
    }
    const QList<RenameProfile>& profiles = feed.profiles();
    // Three profiles give "Profiles (3)"; an empty list gives the bare word and the hint below.
    const QString title =
        profiles.isEmpty() ? QStringLiteral("Profiles") : QStringLiteral("Profiles (%1)").arg(profiles.size());
    m_section = new SettingsSection(title);
    m_section->setProperty("title", title);
    if (profiles.isEmpty()) {
        auto* none =
            makeLabel(QStringLiteral("No rename profiles yet. The Sortbay's Pipelines view auto-creates the bundled "
                                     "built-ins on first use."),
                      10, themeMuted());
        none->setWordWrap(true);
        m_section->addWidget(none);
    }
    for (const RenameProfile& p : profiles) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("profileRow"));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        auto* name = makeLabel(p.name, 10, {}, 500);
        name->setObjectName(QStringLiteral("profileName"));
        texts->addWidget(name);
        QString summary = ruleCountText(readableRuleCount(p));
        if (!p.description.isEmpty())
            summary += QStringLiteral(" \u00B7 ") + p.description;
        auto* sub = new ElidedTextLabel(summary, 1);
        sub->setColor(themeMuted());
        sub->setObjectName(QStringLiteral("profileSummary"));
        texts->addWidget(sub);
        rl->addLayout(texts, 1);
        if (p.isBuiltIn) {
            QColor tint = themeAccent();
            tint.setAlphaF(0.16);
            auto* badge = makeLabel(QStringLiteral("BUILT-IN"), 8, themeAccent(), 600);
            badge->setObjectName(QStringLiteral("builtInBadge"));
            // setStyleSheet replaces the whole sheet, so the label's present style is put in front
            // to keep it.
            badge->setStyleSheet(
                badge->styleSheet() +
                QStringLiteral(" background: %1; border-radius: 4px; padding: 1px 6px;").arg(cssColor(tint)));
            rl->addWidget(badge);
        }
        // The click handlers capture copies of the id and name, because p refers into the feed's
        // list, which may have changed by the time of a click.
        const qint64 id = p.id;
        auto* exp = new IconButton(QStringLiteral("folder"), QStringLiteral("Export profile"));
        connect(exp, &QToolButton::clicked, this, [this, id] { exportProfileToFile(this, m_setup, id); });
        rl->addWidget(exp);
        // Built-in profiles can be exported but get no delete button.
        if (!p.isBuiltIn) {
            const QString profileName = p.name;
            auto* del = new IconButton(QStringLiteral("trash"), QStringLiteral("Delete profile"));
            connect(del, &QToolButton::clicked, this, [this, id, profileName] { deleteProfile(id, profileName); });
            rl->addWidget(del);
        }
        m_rows.append(row);
        m_section->addWidget(row);
    }
    m_profiles->addWidget(m_section);
}

}  // namespace pel
