// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/BundledToolsPanel.h"

#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows the installed version of each bundled tool and lets the user swap it for the version kept
// aside. The first show starts load(), which fills m_rows, and rebuild() redraws the whole panel
// from m_rows, m_loadFailed and m_switching. A click on a row's button goes to switchVersion(),
// which asks, swaps, reports the result and loads again. Both load() and switchVersion() wait in
// coroutines that can outlast the panel, so they hold a QPointer to it and test that after a wait
// before touching its members.
QColor toolWarningColor()
{
    // The shade is read when a label or icon is built, so a theme change shows here from the next
    // rebuild() on.
    return KitTheme::current().isDark() ? QColor(0xFC, 0xD3, 0x4D) : QColor(0x92, 0x40, 0x0E);
}

QLabel* textLabel(const QString& text, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // shownTexts() finds the labels by this name, so a text built without it would be missing from
    // that list.
    label->setObjectName(QStringLiteral("bundledToolsText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleLabel(label, 12, tone);
    return label;
}

QLabel* warningLabel(const QString& text, QWidget* parent)
{
    // Built on textLabel() so that warnings keep the shared object name and plain-text format;
    // just the text colour differs.
    QLabel* label = textLabel(text, TextTone::Primary, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toolWarningColor());
    label->setPalette(palette);
    return label;
}

// The strings are taken by value because the coroutine is suspended while the dialog is open, and
// a reference could dangle by then.
QCoro::Task<bool> confirmSwitch(QWidget* panel, QString title, QString text, QString accept)
{
    // The dialog belongs to the panel's window rather than the panel, and has no parent when there
    // is no panel.
    ScopedDialog<ContentDialog> owned(new ContentDialog(title, panel ? panel->window() : nullptr));
    owned->setContentText(text);
    owned->setPrimaryButtonText(accept);
    owned->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result result = co_await askAwaited(owned.get());
    // Cancel, or any other way of closing the dialog, counts as a no.
    co_return result == ContentDialog::Result::Primary;
}

}  // namespace

BundledToolsPanel::BundledToolsPanel(Deps deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_body(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("bundledToolsPanel"));
    // Filled in once here, so switchVersion() can call confirm without testing it.
    if (!m_deps.confirm)
        m_deps.confirm = confirmSwitch;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    // No rows have been read yet, so this first build shows the loading text.
    rebuild();
}

void BundledToolsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        // Set before the load starts, so hiding and showing the panel again does not read the
        // versions a second time.
        m_loadedOnce = true;
        load();
    }
}

void BundledToolsPanel::load()
{
    if (!m_deps.tools)
        return;
    QPointer<BundledToolsPanel> self(this);
    // Copied out of the members because the work may go on after the panel is gone; the tools
    // object itself has to outlive that work.
    BundledTools* tools = m_deps.tools;
    app::startWork([self, tools]() -> QCoro::Task<> {
        // Stays empty when readVersions() throws, which is how the code after the catch tells a
        // failure from an empty list.
        std::optional<QList<BundledToolRow>> rows;
        try {
            rows = co_await tools->readVersions();
        } catch (...) {
            logTagged(QStringLiteral("BundledTools"),
                      QStringLiteral("could not read versions: ") + errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        if (rows) {
            self->m_rows = rows;
            self->m_loadFailed = false;
        } else {
            // Rows from an earlier load stay in m_rows, but rebuild() tests this flag first and
            // shows the failure in their place until a load succeeds.
            self->m_loadFailed = true;
        }
        self->rebuild();
        emit self->loaded();
    });
}

void BundledToolsPanel::switchVersion(const BundledToolRow& row)
{
    // One switch runs at a time for the whole panel, whichever tool it is for. A row with no kept
    // version has nothing to switch to.
    if (m_switching || !row.kept || !m_deps.tools)
        return;
    const QString name = toolDisplayName(row.key);
    const QString current = displayToolVersion(row.installedVersion);
    const QString target = displayToolVersion(row.kept->version);
    // Picks the wording of the question alone; the notice at the end goes by the direction that
    // rollBack() reports.
    const bool forward = row.isForward();
    const QString title =
        (forward ? QStringLiteral("Go forward to %1 %2?") : QStringLiteral("Go back to %1 %2?")).arg(name, target);
    const QString text =
        forward ? QStringLiteral(
                      "%1 %2 goes back in place of %3. Automatic updates carry on as usual. You can switch "
                      "again from this same row.")
                      .arg(name, target, current)
                : QStringLiteral(
                      "%1 %2 is set aside and %3 goes back in its place. Automatic updates will skip %2 and "
                      "take the next newer version. You can switch again from this same row.")
                      .arg(name, current, target);
    const QString accept = forward ? QStringLiteral("Go forward") : QStringLiteral("Go back");
    // Everything the work needs is copied before it starts, because the row may belong to a list
    // that load() replaces in the meantime.
    QPointer<BundledToolsPanel> self(this);
    const auto confirm = m_deps.confirm;
    const auto audit = m_deps.audit;
    BundledTools* tools = m_deps.tools;
    const QString key = row.key;
    app::startWork([self, confirm, audit, tools, key, name, target, title, text, accept]() -> QCoro::Task<> {
        const bool yes = co_await confirm(self.data(), title, text, accept);
        if (!yes || !self)
            co_return;
        // Set after the user agrees, so a cancelled question leaves the rows as they were. The
        // rebuild puts a progress ring in this row and disables the buttons of the others.
        self->m_switching = key;
        self->rebuild();
        SwitchResult result;
        try {
            // The same call serves both directions; a throw is turned into a failed result so that
            // both kinds of failure are reported by one branch below.
            result = co_await tools->rollBack(key);
        } catch (...) {
            result.ok = false;
            result.title = QStringLiteral("Could not switch %1 to %2").arg(name, target);
            result.message = QStringLiteral("Nothing was changed. Try again in a moment.");
            result.detail = errorText(std::current_exception());
        }
        if (!self)
            co_return;
        // Cleared before the rebuild so that the buttons come back. The rows still hold the
        // versions from before the switch until load() below has read them again.
        self->m_switching.reset();
        self->rebuild();
        if (result.ok) {
            if (audit) {
                Json details = Json::object();
                details["component"] = key.toStdString();
                details["from"] = result.from.toStdString();
                details["to"] = result.to.toStdString();
                details["direction"] = result.forward ? "forward" : "back";
                // The switch has already been made, so a failed audit entry is logged and the
                // success notice still appears.
                try {
                    co_await audit(details);
                } catch (...) {
                    logTagged(QStringLiteral("BundledTools"),
                              QStringLiteral("audit entry not written: ") + errorText(std::current_exception()));
                }
            }
            // Writing the audit entry was another wait, during which the panel may have been
            // destroyed.
            if (!self)
                co_return;
            // The versions come from the result, not from the row clicked. If a tool went back
            // from 7.1 to 7.0, from is 7.1 and to is 7.0, so the line says it is back to 7.0 and
            // that updates will skip 7.1.
            const QString to = displayToolVersion(result.to);
            const QString from = displayToolVersion(result.from);
            const QString line =
                result.forward
                    ? QStringLiteral("%1 is on %2 again. Automatic updates carry on as usual.").arg(name, to)
                    : QStringLiteral("%1 is back to %2. Automatic updates will skip %3 and take the next newer one.")
                          .arg(name, to, from);
            if (NoticeOverlay* overlay = NoticeOverlay::of(self))
                overlay->showBar(new NoticeBar(NoticeSeverity::Success, line, QString()), 8000);
        } else {
            // A failure can be returned without a title, and then gets the same one as a thrown
            // error.
            const QString shownTitle =
                result.title.isEmpty() ? QStringLiteral("Could not switch %1 to %2").arg(name, target) : result.title;
            postAppNotice(self, shownTitle, result.message,
                          result.detail.isEmpty() ? std::nullopt : std::optional<QString>(result.detail));
        }
        // Runs after failure as well as success, so the rows show what is really installed. The
        // signal that follows does not wait for this load; loaded() tells when the new rows are
        // in.
        self->load();
        emit self->switched();
    });
}

QStringList BundledToolsPanel::shownTexts() const
{
    QStringList out;
    // Goes through the labels of the whole panel before the buttons, so button texts come last in
    // the list and not beside their rows. The warning icon is a label too, but lacks the name and
    // is left out.
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("bundledToolsText")))
        if (!label->isHidden())
            out << label->text();
    for (KitButton* button : findChildren<KitButton*>())
        out << button->text();
    return out;
}

void BundledToolsPanel::rebuild()
{
    // Each item here holds one widget, and deleting a row's widget takes its inner layouts, labels
    // and button with it. Pointers to them do not survive a rebuild.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_body->addWidget(textLabel(QStringLiteral("FFmpeg and the speech engine update on their own when a fix is "
                                               "published. If an update breaks your conversions, put the previous "
                                               "version back here."),
                                TextTone::Secondary, this));
    // Tested before the rows, since rows from an earlier load may still be there.
    if (m_loadFailed) {
        m_body->addWidget(warningLabel(
            QStringLiteral("Could not read the versions of the bundled tools. Reopen Settings to try again."), this));
        return;
    }
    // No value means that no load has succeeded yet. An empty list is a value, and leaves just the
    // introduction on screen.
    if (!m_rows) {
        m_body->addWidget(textLabel(QStringLiteral("Loading…"), TextTone::Secondary, this));
        return;
    }
    for (const BundledToolRow& row : *m_rows) {
        const QString name = toolDisplayName(row.key);
        auto* line = new QWidget(this);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        QLabel* title = textLabel(name, TextTone::Primary, line);
        // The same width in every row, so the version columns line up.
        title->setFixedWidth(140);
        layout->addWidget(title, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(textLabel(displayToolVersion(row.installedVersion), TextTone::Primary, line));
        // The order of these cases matters: a tool that cannot be written gets no button even with
        // a kept version, and a kept copy that is not intact gets a warning instead of a button.
        // The last two cases may therefore rely on row.kept.
        if (!row.writable) {
            column->addWidget(
                textLabel(QStringLiteral("Updates arrive with the AppImage."), TextTone::Secondary, line));
        } else if (!row.kept) {
            column->addWidget(textLabel(
                QStringLiteral("No earlier version is kept yet. One is kept the next time %1 updates.").arg(name),
                TextTone::Secondary, line));
        } else if (!row.kept->intact) {
            auto* warn = new QHBoxLayout;
            auto* icon = new QLabel(line);
            // Drawn at the screen's pixel ratio so that the icon stays sharp on scaled displays.
            icon->setPixmap(kitIconPixmap(QStringLiteral("warning"), toolWarningColor(), 16, devicePixelRatioF()));
            warn->addWidget(icon, 0, Qt::AlignTop);
            warn->addWidget(warningLabel(QStringLiteral("The kept copy of %1 has changed since it was kept, so it "
                                                        "cannot be put back.")
                                             .arg(displayToolVersion(row.kept->version)),
                                         line),
                            1);
            column->addLayout(warn);
        } else if (m_switching == row.key) {
            // The ring takes the place of the button, so the switch under way cannot be started
            // again from its own row.
            auto* busy = new QHBoxLayout;
            busy->addWidget(new ProgressRing(16, 2.0, line));
            busy->addWidget(textLabel(QStringLiteral("Switching to %1…").arg(displayToolVersion(row.kept->version)),
                                      TextTone::Secondary, line),
                            1);
            column->addLayout(busy);
        } else {
            const QString target = displayToolVersion(row.kept->version);
            auto* button = new KitButton(row.isForward() ? QStringLiteral("Go forward to %1").arg(target)
                                                         : QStringLiteral("Go back to %1").arg(target),
                                         KitButton::Kind::Standard, line);
            button->setObjectName(QStringLiteral("bundledToolSwitch"));
            // Reached with m_switching set only when another tool is switching; the text added
            // below then explains the disabled button.
            button->setEnabled(!m_switching);
            // The handler keeps its own copy because row refers into m_rows, which load() replaces
            // before rebuild() deletes this button.
            const BundledToolRow copy = row;
            connect(button, &QPushButton::clicked, this, [this, copy] { switchVersion(copy); });
            auto* buttonRow = new QHBoxLayout;
            buttonRow->addWidget(button);
            buttonRow->addStretch(1);
            column->addLayout(buttonRow);
            if (m_switching)
                column->addWidget(textLabel(QStringLiteral("Available when the other tool finishes switching."),
                                            TextTone::Secondary, line));
        }
        layout->addLayout(column, 1);
        m_body->addWidget(line);
    }
}

}  // namespace pel
