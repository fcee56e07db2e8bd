// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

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

    explicit ContentDialog(const QString& title, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void setContentText(const QString& text);
    void setPrimaryButtonText(const QString& text);
    void setSecondaryButtonText(const QString& text);
    void setCloseButtonText(const QString& text);
    void setPrimaryEnabled(bool enabled);

    KitButton* primaryButton() const { return m_primary; }
    KitButton* secondaryButton() const { return m_secondary; }
    KitButton* closeButton() const { return m_close; }
    QWidget* content() const { return m_content; }
    Result result() const { return m_result; }

    // Runs the dialog modally and tells which button ended it (None: closed).
    Result ask();

signals:
    void primaryClicked();
    void secondaryClicked();

private:
    void finishWith(Result r);
    Result m_result = Result::None;
    QLabel* m_title;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    KitButton* m_primary;
    KitButton* m_secondary;
    KitButton* m_close;
};

}  // namespace pel
