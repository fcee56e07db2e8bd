// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/NoticeBar.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QToolButton;

namespace pel {

class IconButton;

// Text cut with an ellipsis after a number of lines (0: no limit, clipped).
class ElidedTextLabel : public QWidget {
    Q_OBJECT
public:
    ElidedTextLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    int maxLines() const { return m_maxLines; }
    // The lines as shown at the current width (the last one possibly elided).
    QStringList shownLines() const;
    void setColor(const QColor& c);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList layoutLines(int width) const;
    QString m_text;
    int m_maxLines;
    QColor m_color;
};

// A failure text in red with a button that copies it.
class CopyableErrorText : public QWidget {
    Q_OBJECT
public:
    CopyableErrorText(const QString& text, double size, int maxLines = 0, QWidget* parent = nullptr);
    QString text() const { return m_label->text(); }
    ElidedTextLabel* label() const { return m_label; }
    IconButton* copyButton() const { return m_copy; }
    static ColorF errorTextColor(bool dark);

private:
    void restyle();
    ElidedTextLabel* m_label;
    IconButton* m_copy;
};

// The standard "Dismiss" action of a notice bar.
IconButton* dismissAction(std::function<void()> close, QWidget* parent = nullptr);

inline constexpr int kAppNoticeDefaultMs = 8000;

// Shows the error notice of a failed action over the page of `context` (an
// overlay is put over its window when no page above it has one). Returns the
// bar, or null without a context.
NoticeBar* postAppNotice(QWidget* context, const QString& title, const std::optional<QString>& detail = std::nullopt,
                         const std::optional<QString>& errorText = std::nullopt, int durationMs = kAppNoticeDefaultMs);

// The same with an error object: its text form is shown.
NoticeBar* postAppNotice(QWidget* context, const QString& title, const std::optional<QString>& detail,
                         const std::exception& error, int durationMs = kAppNoticeDefaultMs);

// The same, completing when the bar has been removed (at once when none was shown).
QCoro::Task<> showAppNotice(QWidget* context, const QString& title, std::optional<QString> detail = std::nullopt,
                            std::optional<QString> errorText = std::nullopt, int durationMs = kAppNoticeDefaultMs);

// Completes when `bar` is gone (closed, timed out or deleted); at once without one.
QCoro::Task<> untilNoticeRemoved(QPointer<NoticeBar> bar);

}  // namespace pel
