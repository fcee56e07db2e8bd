// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two questions of Shrink & Convert on a library row: which profile (and
// whether the copy replaces the file or sits beside it as a version), and
// whether to go on when the copy would lose the file's HDR.

#include "core/ui/ContentDialog.h"
#include "media/transcode/TranscodeQuickAction.h"

#include <QCoro/QCoroTask>

#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;

namespace pel {

class HdrLossDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit HdrLossDialog(const QString& warning, QWidget* parent = nullptr);
};

// True only for "Convert anyway"; any other way of closing is false.
QCoro::Task<bool> confirmHdrLoss(QWidget* parent, QString warning);

class QuickActionDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit QuickActionDialog(const QuickActionInputs& inputs, QWidget* parent = nullptr);

    // The picked profile, mode and tag; none while nothing can be queued.
    std::optional<QuickActionChoice> choice() const;

    // None when closed without a choice.
    static QCoro::Task<std::optional<QuickActionChoice>> ask(QWidget* parent, QuickActionInputs inputs);

private:
    void refresh();

    QuickActionInputs m_inputs;
    QListWidget* m_profiles = nullptr;
    QLabel* m_about = nullptr;
    QButtonGroup* m_mode = nullptr;
    QLineEdit* m_tag = nullptr;
};

}  // namespace pel
