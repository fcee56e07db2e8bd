// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/theme/UiScale.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace pel {

class KitButton;

// A modal dialog with a title, a content area and up to three buttons:
// primary (accent), secondary and close. A button with an empty text is hidden.
class ContentDialog : public QDialog {
    Q_OBJECT
public:
    enum class Result { None, Primary, Secondary };

    // Base width before the interface scale, and the characters of a line a
    // longer text grows the dialog to; a caller with a stated size sets its own.
    static constexpr double kMinimumWidth = 360;
    static constexpr int kLineLength = 66;

    explicit ContentDialog(const QString& title, QWidget* parent = nullptr);

    QString title() const;

    void setContent(QWidget* content);
    void setContentText(const QString& text);
    void setPrimaryButtonText(const QString& text);
    void setSecondaryButtonText(const QString& text);
    void setCloseButtonText(const QString& text);
    void setPrimaryEnabled(bool enabled);
    // A line under the buttons (a hint on why one is disabled), outside the
    // content so it shows however the content scrolls.
    void setFooter(QWidget* footer);

    KitButton* primaryButton() const { return m_primary; }
    KitButton* secondaryButton() const { return m_secondary; }
    KitButton* closeButton() const { return m_close; }
    QWidget* content() const { return m_content; }
    Result result() const { return m_result; }

    // Shown and awaited with `askAwaited` (core/ui/AwaitedDialog.h), which
    // tells which button ended it (None: closed); never run in a nested loop.

signals:
    void primaryClicked();
    void secondaryClicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Grows the height to what the wrapped texts need at the width the dialog has.
    void fitHeightToWidth();
    void finishWith(Result r);
    void updateMinimumWidth();
    Result m_result = Result::None;
    UiScale m_scale;
    QLabel* m_title;
    QVBoxLayout* m_body;
    QPointer<QWidget> m_content;
    KitButton* m_primary;
    KitButton* m_secondary;
    KitButton* m_close;
};

}  // namespace pel
