// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/screens/ui/ModelDialogs.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/ModelTerms.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

namespace {

// Builds the two dialogs a model row opens and runs the checks that come before a download.
// passDownloadGate reads online mode first and calls ensureModelTermsAccepted only when it is on;
// that one opens ModelTermsDialog if no agreement is stored and records the answer.
// confirmModelRemoval stands apart and only asks. The coroutines hold the screen in a QPointer
// because it can be destroyed while they wait for an answer.
constexpr double kPointsToPixels = 96.0 / 72.0;
// The notice's small print, a step below the body text.
constexpr double kSmallTextRatio = 0.9;

// Rounds to the nearest pixel by adding 0.5 before the cast cuts the fraction: 12 points give 16,
// 8 give 11 (10.67) and 4 give 5 (5.33). This holds for values from zero up.
int gap(double points)
{
    return int(points * kPointsToPixels + 0.5);
}

// The text is read as markup, so plain text must be escaped by the caller first, as the
// constructor below does.
QLabel* wrappedLabel(const QString& richText, QWidget* parent)
{
    auto* label = new QLabel(richText, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

}  // namespace

ModelTermsDialog::ModelTermsDialog(const ModelProfile& profile, QWidget* parent)
    : ContentDialog(modelTermsName(profile.license), parent)
{
    const QString terms = modelTermsName(profile.license);
    setMinimumWidth(460);
    setMaximumWidth(kMaximumWidth);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const QString text = profile.displayName + QStringLiteral(" is provided by its author under the ") + terms +
                         QStringLiteral(
                             ", not under an open-source licence. Downloading and using it means you agree "
                             "to those terms, including the Prohibited Use Policy they reference. PEL runs "
                             "the model entirely on this computer and sends nothing back to its author.");
    // The markup is there only to set the line height. The accessible name gets the unescaped
    // text, so a screen reader meets no tags or entities.
    m_body = wrappedLabel(
        QStringLiteral("<div style=\"line-height:140%\">") + text.toHtmlEscaped() + QStringLiteral("</div>"), content);
    m_body->setAccessibleName(text);
    layout->addWidget(m_body);
    layout->addSpacing(gap(12));

    if (!profile.attributionText.isEmpty()) {
        m_attribution = new QLabel(profile.attributionText, content);
        m_attribution->setWordWrap(true);
        // Plain format keeps the label from guessing: an attribution that holds a "<" is shown as
        // written.
        m_attribution->setTextFormat(Qt::PlainText);
        QFont font = m_attribution->font();
        font.setPointSizeF(font.pointSizeF() * kSmallTextRatio);
        m_attribution->setFont(font);
        m_attribution->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(m_attribution);
        layout->addSpacing(gap(12));
    }
    if (!profile.licenseUrl.isEmpty()) {
        const QString caption = QStringLiteral("Read the ") + terms;
        // Both values are escaped because they land inside HTML. The two-argument arg() fills both
        // places in one pass, so a "%20" in the address is not taken for a place marker.
        m_link = new QLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(profile.licenseUrl.toHtmlEscaped(), caption.toHtmlEscaped()),
            content);
        m_link->setTextFormat(Qt::RichText);
        m_link->setOpenExternalLinks(true);
        m_link->setAccessibleName(caption);
        layout->addWidget(m_link);
    }
    layout->addSpacing(gap(8));
    m_agree = new QCheckBox(QStringLiteral("I have read the terms and agree to them"), content);
    layout->addWidget(m_agree);
    layout->addSpacing(gap(4));
    auto* note = new KitLabel(QStringLiteral("You will not be asked again for other models under the same terms."),
                              KitLabel::Role::Muted, KitButton::kDesignFontSize * kSmallTextRatio, content);
    layout->addWidget(note);
    setContent(content);

    setPrimaryButtonText(QStringLiteral("Agree and download"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // toggled comes only on a change, so the starting state has to be set by hand. Unticking the
    // box disables the button again.
    setPrimaryEnabled(false);
    connect(m_agree, &QCheckBox::toggled, this, [this](bool on) { setPrimaryEnabled(on); });
}

ContentDialog* makeRemoveModelDialog(const ModelProfile& profile, QWidget* parent)
{
    auto* dialog = new ContentDialog(QStringLiteral("Remove model?"), parent);
    dialog->setContentText(removeModelQuestion(profile));
    dialog->setPrimaryButtonText(QStringLiteral("Remove"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    return dialog;
}

// The stored agreement is looked up before the screen, so an accepted model passes even when the
// screen is gone. `preferences` is dereferenced at once and must not be null; passDownloadGate
// checks that.
QCoro::Task<bool> ensureModelTermsAccepted(QPointer<QWidget> screen, PreferencesAccess* preferences,
                                           ModelProfile profile)
{
    if (modelTermsAccepted(*preferences, profile))
        co_return true;
    // A hidden screen counts as gone too, so no notice opens over a page the user has left.
    if (!screen || !screen->isVisible())
        co_return false;
    ScopedDialog<ModelTermsDialog> dialog(new ModelTermsDialog(profile, screen));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    // Any other way out of the dialog records nothing, and the next try asks again.
    if (result != ContentDialog::Result::Primary)
        co_return false;
    co_await recordModelTermsAccepted(preferences, profile.license);
    co_return true;
}

QCoro::Task<DownloadGate> passDownloadGate(QPointer<QWidget> screen, std::function<QCoro::Task<bool>()> readOnline,
                                           PreferencesAccess* preferences, ModelProfile profile)
{
    bool on = true;
    // `on` starts as true, so only a read that succeeds with false ends in `offline`.
    if (readOnline) {
        try {
            on = co_await readOnline();
        } catch (const std::exception&) {
            // An unreadable setting does not stop the download; the service checks again.
        }
    }
    // Tested before the terms, so nobody is asked to agree to a download that cannot start.
    if (!on)
        co_return DownloadGate::offline;
    if (preferences) {
        const bool accepted = co_await ensureModelTermsAccepted(screen, preferences, profile);
        if (!accepted)
            co_return DownloadGate::declined;
    }
    co_return DownloadGate::go;
}

// Gives the answer only; the removal itself is left to the caller. A screen that is already gone
// counts as a no.
QCoro::Task<bool> confirmModelRemoval(QPointer<QWidget> screen, ModelProfile profile)
{
    if (!screen)
        co_return false;
    ScopedDialog<ContentDialog> dialog(makeRemoveModelDialog(profile, screen));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    co_return result == ContentDialog::Result::Primary;
}

}  // namespace pel
