// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/RenameProfilePicker.h"

#include "core/theme/ServiceErrorText.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "naming/editor/ui/ProfileExchangeDialogs.h"
#include "naming/editor/ui/RegexTesterDialog.h"
#include "naming/editor/ui/RenameProfileEditor.h"
#include "naming/patterns/ui/PatternsScreen.h"
#include "naming/rules/RenameProfileFeed.h"
#include "naming/rules/ui/EditorLook.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pel {

namespace {

// A card that selects its profile when clicked anywhere.
class PickerCard : public QFrame {
public:
    PickerCard(std::function<void()> onClick) : m_onClick(std::move(onClick)) { setCursor(Qt::PointingHandCursor); }

protected:
    // Releases over a plain label inside the card reach this handler, as labels leave mouse events
    // to their parent. The action buttons take theirs, so pressing one does not also select the
    // card.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The callback ends in redraw(), which discards this very card. It lives on only because
        // deletion is deferred there, so nothing after the call should rely on the card staying.
        if (e->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The kit has no lock; a small one drawn in the muted colour.
QPixmap lockPixmap(const QColor& color)
{
    QPixmap pm(14, 14);
    // A new pixmap has undefined contents, so it is cleared before the first stroke.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    // Angles count in sixteenths of a degree from three o'clock, so 180 * 16 draws the upper half
    // of the ellipse. It ends at y = 1.5 + 4 = 5.5 on x = 3.5 and 10.5, where the two short lines
    // take over and run down to the body at 6.5.
    p.drawArc(QRectF(3.5, 1.5, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(3.5, 5.5), QPointF(3.5, 6.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(10.5, 6.5));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(2, 6.5, 10, 7), 1.5, 1.5);
    return pm;
}

// The name is taken by value, so the coroutine owns its text across the wait. Any answer but the
// Delete button counts as no.
QCoro::Task<bool> askDelete(QWidget* parent, QString name)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Delete profile?"), parent));
    dialog->setContentText(QStringLiteral("Delete \"") + name +
                           QStringLiteral("\"? Any pipeline step that references this profile will fail at run time. "
                                          "This cannot be undone."));
    dialog->setPrimaryButtonText(QStringLiteral("Delete"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    co_return r == ContentDialog::Result::Primary;
}

}  // namespace

// Each dialog is reached through a function member that gets its default here, and the action
// methods call just those members; replacing one changes the dialog without touching the flow
// around it. The setup's feed must not be null, as it is connected and read before the constructor
// ends.
RenameProfilePicker::RenameProfilePicker(ProfileScreensSetup setup, std::optional<qint64> selected, QWidget* parent)
    : QWidget(parent), m_setup(std::move(setup)), m_selected(selected)
{
    editProfile = [](QWidget* p, std::optional<RenameProfile> profile) {
        return RenameProfileEditor::edit(p, std::move(profile));
    };
    confirmDelete = askDelete;
    // Copied so that the lambda owns both values and does not reach back through the picker.
    const PatternsSession::Setup patterns = m_setup.patterns;
    const std::function<void()> openAi = m_setup.openAiSettings;
    pickPatterns = [patterns, openAi](QWidget* p) { return PatternsScreen::pick(p, patterns, openAi); };
    askExport = [](QWidget* p, QString name, QString json) { return ExportProfileDialog::ask(p, name, json); };
    askImport = [](QWidget* p) { return ImportProfileDialog::ask(p); };
    openTester = [](QWidget* p, QStringList names) { return RegexTesterDialog::showTester(p, names); };
    // Nobody waits for this dialog: open() returns at once, and the attribute makes the dialog
    // delete itself when closed.
    showImportResult = [](QWidget* p, const ProfileImportResult& r) {
        auto* d = new ImportResultDialog(r, p);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
    };

    setFixedWidth(600);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons, 6);
    // Also records the button in m_buttons, where button() finds it by its caption; renaming a
    // caption changes that lookup.
    const auto add = [&](const QString& text, const QString& icon, bool accentIcon, std::function<void()> run) {
        auto* b = new KitButton(text);
        b->setIcon(kitIcon(icon, accentIcon ? themeAccent() : themePrimaryText()));
        connect(b, &QPushButton::clicked, this, std::move(run));
        m_buttons.append(b);
        flow->addWidget(b);
    };
    // The returned task is dropped. A QCoro task starts at once and runs on without an owner, so
    // the picker can be destroyed while one waits; methods that use the picker after a wait hold a
    // QPointer to it for that reason.
    add(QStringLiteral("New profile"), QStringLiteral("add"), false, [this] { newProfile(); });
    add(QStringLiteral("Import"), QStringLiteral("copy"), false, [this] { importProfiles(); });
    add(QStringLiteral("Pattern Assist"), QStringLiteral("info"), true, [this] { patternAssist(); });
    add(QStringLiteral("Regex tester"), QStringLiteral("search"), true, [this] { regexTester(); });
    col->addWidget(buttons);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    m_list = new QVBoxLayout(host);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    scroll->setWidget(host);
    col->addWidget(scroll, 1);

    // The signal covers later changes of the feed; the direct call draws the state it is in now.
    connect(m_setup.feed, &RenameProfileFeed::changed, this, &RenameProfilePicker::redraw);
    redraw();
}

KitButton* RenameProfilePicker::button(const QString& text) const
{
    for (KitButton* b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// Only the selected card has actions, so this gives null when nothing is selected, and for "Edit"
// or "Delete" on a built-in profile.
QPushButton* RenameProfilePicker::cardAction(const QString& text) const
{
    for (QPushButton* b : m_actions)
        if (b->text() == text)
            return b;
    return nullptr;
}

// The cards are redrawn before the signal, so listeners find them matching the selection. An id
// that a loaded feed does not know is cleared again by redraw(), and listeners then read an empty
// selection.
void RenameProfilePicker::select(std::optional<qint64> id)
{
    m_selected = id;
    redraw();
    emit selectionChanged();
}

void RenameProfilePicker::notice(int severity, const QString& title, const QString& text)
{
    // Without an overlay to show it on, the message is dropped.
    NoticeOverlay* overlay = NoticeOverlay::of(this);
    if (!overlay)
        return;
    // The bar needs its dismiss action when it is constructed, and the action needs the bar. The
    // shared holder breaks that circle: it is empty when the action is made and filled right
    // after. Its QPointer turns null with the bar, so a late click does nothing.
    auto holder = std::make_shared<QPointer<NoticeBar>>();
    auto* dismiss = dismissAction([holder] {
        if (*holder)
            emit(*holder)->closeRequested();
    });
    auto* bar = new NoticeBar(NoticeSeverity(severity), title, text, dismiss);
    *holder = bar;
    overlay->showBar(bar, 5000);
}

void RenameProfilePicker::redraw()
{
    const RenameProfileFeed& feed = *m_setup.feed;
    // Drops a selection whose profile is gone, but only once the feed has loaded without error;
    // before that, a missing id proves nothing and the choice has to survive.
    if (!feed.isLoading() && !feed.error() && m_selected && !feed.find(*m_selected)) {
        m_selected.reset();
        emit selectionChanged();
    }
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, so the old card is hidden now to keep it from
            // showing beside the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Cleared before the early returns below, so that no accessor hands out a card awaiting
    // deletion. m_state is set again only for the loading, error and empty states.
    m_cards.clear();
    m_actions.clear();
    m_state = nullptr;
    // Loading is tested first, then the error, then emptiness: an empty list says "No profiles
    // yet" only when that is the settled answer.
    if (feed.isLoading()) {
        m_state = new QWidget;
        m_state->setFixedHeight(200);
        auto* l = new QVBoxLayout(m_state);
        l->addWidget(new ProgressRing, 0, Qt::AlignCenter);
        m_list->addWidget(m_state);
        return;
    }
    if (feed.error()) {
        m_state = makeLabel(QStringLiteral("Could not load profiles: ") + *feed.error(), 11, errorRed());
        m_state->setFixedHeight(200);
        m_list->addWidget(m_state);
        return;
    }
    if (feed.profiles().isEmpty()) {
        m_state = new QWidget;
        auto* l = new QVBoxLayout(m_state);
        auto* icon = new QLabel;
        icon->setPixmap(kitIconPixmap(QStringLiteral("menu"), themeMuted(), 32));
        icon->setAlignment(Qt::AlignCenter);
        l->addWidget(icon);
        auto* text = makeLabel(QStringLiteral("No profiles yet. Click \"New profile\" above."), 10, themeMuted());
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        m_list->addWidget(m_state);
        return;
    }
    for (const RenameProfile& p : feed.profiles()) {
        // An empty selection compares unequal to every id, so no card is marked then.
        const bool selected = m_selected == p.id;
        // The click handler keeps the id, not the profile: p refers into the feed's list, which
        // can be replaced before the click comes.
        const qint64 id = p.id;
        auto* card = new PickerCard([this, id] { select(id); });
        card->setObjectName(QStringLiteral("pickerCard"));
        card->setStyleSheet(
            QStringLiteral("QFrame#pickerCard { border: %1px solid %2; border-radius: 8px; background: %3; }")
                .arg(selected ? 2 : 1)
                .arg(cssColor(selected ? themeAccent() : themeBorder()),
                     cssColor(selected ? themeControlFill() : themePanel())));
        auto* cl = new QVBoxLayout(card);
        auto* first = new QHBoxLayout;
        auto* mark = new QLabel(selected ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"));
        mark->setStyleSheet(
            QStringLiteral("color: %1; font-size: 14pt;").arg(cssColor(selected ? themeAccent() : themeMuted())));
        first->addWidget(mark, 0, Qt::AlignTop);
        if (p.isBuiltIn) {
            auto* lock = new QLabel;
            lock->setPixmap(lockPixmap(themeMuted()));
            lock->setToolTip(QStringLiteral("Built-in"));
            first->addWidget(lock, 0, Qt::AlignTop);
        }
        auto* texts = new QVBoxLayout;
        auto* name = makeLabel(p.name, 10, {}, selected ? 600 : 500);
        name->setObjectName(QStringLiteral("profileName"));
        texts->addWidget(name);
        if (!p.description.isEmpty()) {
            auto* d = new ElidedTextLabel(p.description, 2);
            d->setColor(themeMuted());
            texts->addWidget(d);
        }
        auto* count = makeLabel(
            ruleCountText(readableRuleCount(p)) + (p.isBuiltIn ? QStringLiteral(" \u00B7 built-in") : QString()), 9,
            themeMuted());
        count->setObjectName(QStringLiteral("ruleCount"));
        texts->addWidget(count);
        first->addLayout(texts, 1);
        cl->addLayout(first);
        if (selected) {
            auto* actions = new QWidget;
            auto* flow = new FlowLayout(actions, 6);
            // Puts the button on the card and into m_actions, where cardAction() looks it up.
            const auto action = [&](const QString& text, const QString& icon, std::function<void()> run,
                                    bool danger = false) {
                auto* b = new QPushButton(kitIcon(icon, danger ? errorRed() : themePrimaryText()), text);
                if (danger)
                    b->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(errorRed())));
                connect(b, &QPushButton::clicked, this, std::move(run));
                m_actions.append(b);
                flow->addWidget(b);
            };
            // A built-in profile offers Duplicate and Export only. editSelected() and
            // deleteSelected() check the flag again on the profile they look up themselves.
            if (!p.isBuiltIn)
                action(QStringLiteral("Edit"), QStringLiteral("settings"), [this] { editSelected(); });
            action(QStringLiteral("Duplicate"), QStringLiteral("copy"), [this] { duplicateSelected(); });
            action(QStringLiteral("Export"), QStringLiteral("folder"), [this] { exportSelected(); });
            if (!p.isBuiltIn)
                action(
                    QStringLiteral("Delete"), QStringLiteral("trash"), [this] { deleteSelected(); }, true);
            cl->addWidget(actions);
        }
        m_cards.append(card);
        m_list->addWidget(card);
    }
    m_list->addStretch();
}

// Stores the profile, selects it under the id the store returns and waits for the feed to reload.
// Shared by the flows for new, edited, duplicated and pattern-made profiles.
QCoro::Task<> RenameProfilePicker::saveAndSelect(RenameProfile profile)
{
    QPointer<RenameProfilePicker> self(this);
    // Fetched before the first wait, while the picker is certain to exist.
    RenameProfileFeed* feed = m_setup.feed;
    const qint64 id = co_await feed->store().saveProfile(std::move(profile));
    if (!self)
        co_return;
    // Set before the reload, so a redraw that shows the new list marks the saved profile at once.
    // The signal follows the reload, when listeners can look the id up in the feed.
    m_selected = id;
    co_await feed->reloaded();
    if (self)
        emit selectionChanged();
}

QCoro::Task<> RenameProfilePicker::newProfile()
{
    QPointer<RenameProfilePicker> self(this);
    // Passing no profile opens the editor blank; cancelling gives nothing back, and nothing is
    // stored.
    const std::optional<RenameProfile> made = co_await editProfile(this, std::nullopt);
    if (!self || !made)
        co_return;
    co_await saveAndSelect(*made);
}

QCoro::Task<> RenameProfilePicker::editSelected()
{
    if (!m_selected)
        co_return;
    // Held by value, so a reload of the feed while the editor is open does not change what is
    // being edited.
    const std::optional<RenameProfile> current = m_setup.feed->find(*m_selected);
    if (!current || current->isBuiltIn)
        co_return;
    QPointer<RenameProfilePicker> self(this);
    const std::optional<RenameProfile> edited = co_await editProfile(this, current);
    if (!self || !edited)
        co_return;
    co_await saveAndSelect(*edited);
}

// Works on built-in profiles too, which makes it the way to get an editable version of one.
// Nothing is stored until the editor is saved.
QCoro::Task<> RenameProfilePicker::duplicateSelected()
{
    if (!m_selected)
        co_return;
    const std::optional<RenameProfile> current = m_setup.feed->find(*m_selected);
    if (!current)
        co_return;
    // Filled field by field, so the id and the built-in flag are not carried over. A field added
    // to RenameProfile has to be added here as well to reach the copies.
    RenameProfile copy;
    copy.id = 0;
    copy.name = current->name + QStringLiteral(" (copy)");
    copy.description = current->description;
    copy.extensionFilters = current->extensionFilters;
    copy.autoApply = current->autoApply;
    copy.isBuiltIn = false;
    copy.setRules(RenameProfile::rulesFromJson(current->rulesJson));
    QPointer<RenameProfilePicker> self(this);
    const std::optional<RenameProfile> edited = co_await editProfile(this, copy);
    if (!self || !edited)
        co_return;
    RenameProfile fresh = *edited;
    // Set once more after the editor, so that the copy goes to the store with id 0 whatever id the
    // edited profile carries.
    fresh.id = 0;
    co_await saveAndSelect(fresh);
}

QCoro::Task<> RenameProfilePicker::deleteSelected()
{
    if (!m_selected)
        co_return;
    const std::optional<RenameProfile> current = m_setup.feed->find(*m_selected);
    if (!current || current->isBuiltIn)
        co_return;
    QPointer<RenameProfilePicker> self(this);
    // Asked with the name from the local copy; that copy's id is also what gets deleted, even if
    // the selection moves while the question is open.
    const bool yes = co_await confirmDelete(this, current->name);
    if (!self || !yes)
        co_return;
    RenameProfileFeed* feed = m_setup.feed;
    co_await feed->store().deleteProfile(current->id);
    if (!self)
        co_return;
    // The selection may have changed during the waits. If 4 was deleted and 9 has been picked
    // meanwhile, 9 stays; if a redraw has already cleared it, no second signal is sent.
    if (m_selected == current->id) {
        m_selected.reset();
        emit selectionChanged();
    }
    co_await feed->reloaded();
}

QCoro::Task<> RenameProfilePicker::exportSelected()
{
    if (!m_selected)
        co_return;
    const std::optional<RenameProfile> current = m_setup.feed->find(*m_selected);
    if (!current)
        co_return;
    QPointer<RenameProfilePicker> self(this);
    // Produced before the dialog opens, since the dialog is given the text to show. Without it the
    // export ends quietly.
    const std::optional<QString> json = co_await m_setup.feed->store().exportProfileJson(current->id);
    if (!self || !json)
        co_return;
    const std::optional<QString> answer = co_await askExport(this, current->name, *json);
    // A cancelled dialog gives nothing and a blank name box gives an empty text; both stop here
    // without a notice.
    if (!self || !answer || answer->isEmpty())
        co_return;
    // The marker shares its channel with file names, so it has to be recognised before the answer
    // is used as one.
    if (*answer == kCopiedToClipboard) {
        copyToClipboardWithNotice(this, *json, QStringLiteral("profile"));
        co_return;
    }
    const QString dir = m_setup.tempDir.isEmpty() ? QDir::tempPath() : m_setup.tempDir;
    const std::optional<QString> path = tempExportPath(*answer, dir);
    // Stays empty on success. An unusable name and a failed write both end up here and share one
    // error notice.
    std::optional<QString> failure;
    if (!path)
        failure = QStringLiteral("\"") + *answer + QStringLiteral("\" is not a file name");
    else
        failure = writeFileReplacing(*path, json->toUtf8());
    // The path is read only in the success branch, which a missing path cannot reach because it
    // has set the failure above.
    if (failure)
        notice(int(NoticeSeverity::Error), QStringLiteral("Export failed"),
               withFriendlyErrorReason(QStringLiteral("Export failed"), failure));
    else
        notice(int(NoticeSeverity::Success), QStringLiteral("Profile exported"), QStringLiteral("Saved to: ") + *path);
}

QCoro::Task<> RenameProfilePicker::importProfiles()
{
    QPointer<RenameProfilePicker> self(this);
    const std::optional<QString> text = co_await askImport(this);
    if (!self || !text || text->isEmpty())
        co_return;
    RenameProfileFeed* feed = m_setup.feed;
    ProfileImportResult result;
    // An exception from the store becomes an ordinary result with one message, so failures and
    // partial imports are reported along the same route.
    try {
        result = co_await feed->store().importProfilesJson(*text);
    } catch (const std::exception& e) {
        result.messages = {QString::fromUtf8(e.what())};
        result.error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Reloads whatever the result was, so that profiles which did get stored appear even when
    // others were refused.
    co_await feed->reloaded();
    if (!self)
        co_return;
    // Messages can come with profiles that were imported, so they decide which report is shown;
    // the short notice is for a result without any.
    if (!result.messages.isEmpty())
        showImportResult(this, result);
    else
        notice(int(NoticeSeverity::Success), QStringLiteral("Profile imported"),
               QStringLiteral("Imported %1 profile(s) successfully.").arg(result.imported));
}

// Ends in one of two ways: picked rules are appended to the selected profile and stored directly,
// or, with no selection or a built-in one, they become a new profile that goes through the editor
// first.
QCoro::Task<> RenameProfilePicker::patternAssist()
{
    QPointer<RenameProfilePicker> self(this);
    const std::optional<QList<RenameRule>> rules = co_await pickPatterns(this);
    if (!self || !rules || rules->isEmpty())
        co_return;
    // Looked up after the wait, so the rules go to the profile that is selected when the pattern
    // screen closes.
    const std::optional<RenameProfile> current = m_selected ? m_setup.feed->find(*m_selected) : std::nullopt;
    if (current && !current->isBuiltIn) {
        RenameProfile updated = *current;
        QList<RenameRule> all = RenameProfile::rulesFromJson(current->rulesJson);
        // The existing rules keep their places in front: two rules and three picked ones give
        // five, with the picked ones as the last three.
        all.append(*rules);
        updated.setRules(all);
        co_await saveAndSelect(updated);
        co_return;
    }
    RenameProfile fresh;
    fresh.name = QStringLiteral("New from Pattern Assist");
    // The editor's own label explains "*" as all extensions, so the new profile starts without a
    // restriction.
    fresh.setExtensionFilters({QStringLiteral("*")});
    fresh.setRules(*rules);
    const std::optional<RenameProfile> edited = co_await editProfile(this, fresh);
    if (!self || !edited)
        co_return;
    co_await saveAndSelect(*edited);
}

QCoro::Task<> RenameProfilePicker::regexTester()
{
    // Calling an unset std::function throws, so a missing source counts as no names; the tester
    // then leaves out its load button.
    const QStringList names = m_setup.trackRecordNames ? m_setup.trackRecordNames() : QStringList();
    // Nothing touches the picker after this wait, so no QPointer is needed here.
    co_await openTester(this, names);
}

RenameProfilePickerDialog::RenameProfilePickerDialog(ProfileScreensSetup setup, std::optional<qint64> selected,
                                                     QWidget* parent)
    : ContentDialog(QStringLiteral("Pick a rename profile"), parent)
{
    m_picker = new RenameProfilePicker(std::move(setup), selected);
    setContent(m_picker);
    setPrimaryButtonText(QStringLiteral("Use selected"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // Comes to 688 by 760. The picker is fixed at 600 wide, which leaves 88 across for what
    // surrounds it.
    setMaximumSize(640 + 48, 640 + 120);
    const auto update = [this] { setPrimaryEnabled(m_picker->selectedId().has_value()); };
    connect(m_picker, &RenameProfilePicker::selectionChanged, this, update);
    // Run once by hand: the picker may already have dropped an unknown preselected id in its
    // constructor, before this dialog was connected to the signal.
    update();
}

QCoro::Task<std::optional<qint64>> RenameProfilePickerDialog::pick(QWidget* parent, ProfileScreensSetup setup,
                                                                   std::optional<qint64> selected)
{
    ScopedDialog<RenameProfilePickerDialog> dialog(new RenameProfilePickerDialog(std::move(setup), selected, parent));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    // The dialog can be gone after the wait, so its pointer is tested before the picker is asked
    // for the id.
    if (!dialog.get() || r != ContentDialog::Result::Primary)
        co_return std::nullopt;
    const std::optional<qint64> id = dialog->picker()->selectedId();
    co_return id;
}

}  // namespace pel
