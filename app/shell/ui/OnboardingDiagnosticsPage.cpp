// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/OnboardingDiagnosticsPage.h"

#include "core/ui/KitTheme.h"
#include "views/setup/SetupSteps.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::app {

// Shows two opt-in boxes under a text whose link leads to the privacy settings. The constructor
// only stores the callback; makePart() builds everything in one call, whatever part is asked for.
// After that, fill() and read() copy the two flags between the choices and the boxes, and nothing
// is written to the choices until read() is called.
OnboardingDiagnosticsPage::OnboardingDiagnosticsPage(std::function<void()> openPrivacySettings)
    : m_openPrivacySettings(std::move(openPrivacySettings))
{}

bool OnboardingDiagnosticsPage::makePart(int)
{
    QVBoxLayout* col = column();
    QLabel* title =
        onboarding_screen::text(setupStepHeading(SetupStep::diagnostics), 22, TextTone::Primary, QFont::Bold);
    title->setObjectName(QStringLiteral("setupHeading"));
    col->addWidget(title);
    col->addSpacing(12);
    auto* intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("setupPrivacyText"));
    intro->setWordWrap(true);
    // Set explicitly because the text relies on line breaks and a styled anchor, which plain text
    // would show as raw tags.
    intro->setTextFormat(Qt::RichText);
    styleLabel(intro, 14 * 0.75, TextTone::Secondary);
    // Gives the accent as #rrggbb for the anchor's inline style. It is read once, while the page
    // is built, and becomes part of the text.
    const QString accent = toQColor(KitTheme::current().kitAccent()).name();
    intro->setText(QStringLiteral("Help make PEL better by sharing anonymous usage data. This is entirely optional and "
                                  "off by default.<br><br>We never collect: file names, folder paths, show names, "
                                  "media content, or any personally identifying information.<br><br>You can change "
                                  "these settings at any time in <a href=\"settings:privacy\" style=\"color:%1; "
                                  "text-decoration: underline;\">Settings → Privacy</a>.")
                       .arg(accent));
    // The label emits this signal instead of opening the address itself, as external links are off
    // by default. The handler ignores the href, so a further link in this text would lead to the
    // same place. The callback is called untested, and an empty std::function would throw here.
    connect(intro, &QLabel::linkActivated, this, [this] { m_openPrivacySettings(); });
    col->addWidget(intro);
    col->addSpacing(24);
    m_crash = onboarding_screen::labelledBox(col,
                                             QStringLiteral("Crash reports — sends anonymous error reports when the "
                                                            "app crashes so we can fix bugs faster"),
                                             QStringLiteral("setupCrashReports"));
    col->addSpacing(12);
    m_usage = onboarding_screen::labelledBox(col,
                                             QStringLiteral("Usage analytics — sends anonymous feature usage data "
                                                            "(e.g. \"user opened comparison tool\") with no content "
                                                            "details"),
                                             QStringLiteral("setupUsageAnalytics"));
    col->addStretch(1);
    return true;
}

// Needs makePart() first, as both box pointers are null until then.
void OnboardingDiagnosticsPage::fill(const FirstRunChoices& c)
{
    m_crash->setChecked(c.crashReports);
    m_usage->setChecked(c.usageTelemetry);
}

// Overwrites just these two flags and leaves the other choices as they came in.
void OnboardingDiagnosticsPage::read(FirstRunChoices& c) const
{
    c.crashReports = m_crash->isChecked();
    c.usageTelemetry = m_usage->isChecked();
}

}  // namespace pel::app
