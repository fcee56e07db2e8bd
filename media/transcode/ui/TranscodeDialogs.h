// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two questions of Shrink & Convert on a library row: which profile (and
// whether the copy replaces the file or sits beside it as a version), and
// whether to go on when the copy would lose the file's HDR.

#include "core/ui/ContentDialog.h"
#include "media/analysis/SizeProjection.h"
#include "media/transcode/TranscodeQuickAction.h"

#include <QFrame>

#include <QCoro/QCoroTask>

#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QToolButton;
class QVBoxLayout;

namespace pel {

class HdrLossDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit HdrLossDialog(const QString& warning, QWidget* parent = nullptr);
};

// True only for "Convert anyway"; any other way of closing is false.
QCoro::Task<bool> confirmHdrLoss(QWidget* parent, QString warning);

// "About 1.60 GB (−60%, and up to −70%), an estimate"; the note, or "No
// saving", when nothing is saved.
QString sizeProjectionText(const SizeProjection& projection);

// One profile of the file dialog: name, chips, description, projection and
// the star that makes it the default.
class ProfileOptionRow : public QFrame {
    Q_OBJECT
public:
    ProfileOptionRow(const TranscodeProfile& profile, bool selected, bool isDefault,
                     const std::optional<SizeProjection>& projection, const GpuCapabilities& caps,
                     QWidget* parent = nullptr);
    QToolButton* star() const { return m_star; }

signals:
    void chosen();
    void starClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QToolButton* m_star = nullptr;
};

// The dialog of converting one file from the library: the profiles that run
// here, biggest saving first, replace or version with its tag, and the name
// and time the copy would have.
class FileTranscodeDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit FileTranscodeDialog(const QuickActionInputs& inputs, QWidget* parent = nullptr);

    // The picked profile, mode and tag; none while nothing can be queued.
    std::optional<FileTranscodeChoice> choice() const;
    std::optional<TranscodeProfile> selectedProfile() const { return m_selected; }
    QList<ProfileOptionRow*> rows() const { return m_rows; }
    QString shownPath() const { return m_shownPath; }
    void chooseProfile(int row);

    // None when closed without a choice.
    static QCoro::Task<std::optional<FileTranscodeChoice>> ask(QWidget* parent, QuickActionInputs inputs);

private:
    void rebuildRows();
    void refresh();
    void toggleDefault(const TranscodeProfile& profile);
    void startTimeEstimate();
    void resolveShownPath();

    QuickActionInputs m_inputs;
    QList<TranscodeProfile> m_sorted;
    std::optional<TranscodeProfile> m_selected;
    std::optional<qint64> m_defaultId;
    QString m_shownPath;
    bool m_tagEdited = false;
    bool m_settingTag = false;
    std::optional<qint64> m_timeFor;
    QString m_time;

    QLabel* m_name = nullptr;
    QWidget* m_rowHolder = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QList<ProfileOptionRow*> m_rows;
    QButtonGroup* m_mode = nullptr;
    QLabel* m_tagLabel = nullptr;
    QLineEdit* m_tag = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_tagError = nullptr;
    QLabel* m_timeLine = nullptr;
};

}  // namespace pel
