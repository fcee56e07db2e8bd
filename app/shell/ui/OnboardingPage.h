// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/FirstRunSetup.h"
#include "app/shell/ui/OnboardingPageParts.h"

#include <QWidget>

class QVBoxLayout;

namespace pel::app {

// A page of the first-run setup. The screen makes it in parts, one per turn
// of the event loop when it makes the page ahead; once whole, the page shows
// the choices it is given and hands back what it shows.
class OnboardingPage : public QWidget {
public:
    OnboardingPage() : m_column(onboarding_screen::pageColumn(this)) {}

    // Makes part `part` of the page; true once the page is whole.
    virtual bool makePart(int part) = 0;
    // Shows `choices` in the page's controls.
    virtual void fill(const FirstRunChoices& choices) { Q_UNUSED(choices); }
    // Writes what the page's controls show into `choices`.
    virtual void read(FirstRunChoices& choices) const { Q_UNUSED(choices); }

protected:
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

}  // namespace pel::app
