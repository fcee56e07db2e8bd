// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The copy-and-paste exchange of rename profiles: the export dialog, the paste
// dialog and the dialog that reports an import's errors.

#include "core/ui/ContentDialog.h"
#include "naming/rules/RenameProfileStore.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace pel {

inline const QString kCopiedToClipboard = QStringLiteral("::copied-to-clipboard::");

// The name with every character other than letters, digits, "_", "-", "." and
// space left out, and ".json".
QString exportDialogFileName(const QString& profileName);

class ExportProfileDialog : public ContentDialog {
    Q_OBJECT
public:
    ExportProfileDialog(const QString& profileName, const QString& json, QWidget* parent = nullptr);
    // Nothing (Cancel), the copy marker, or the file name box's text trimmed.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString profileName, QString json);
    QLineEdit* fileNameBox() const { return m_name; }
    QPlainTextEdit* preview() const { return m_preview; }

private:
    QLineEdit* m_name;
    QPlainTextEdit* m_preview;
};

class ImportProfileDialog : public ContentDialog {
    Q_OBJECT
public:
    explicit ImportProfileDialog(QWidget* parent = nullptr);
    // Nothing (Cancel) or the box's text trimmed.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent);
    QPlainTextEdit* textBox() const { return m_text; }
    // The clipboard's text replaces the box's; an empty clipboard, or one
    // without text, leaves what is typed.
    void pasteProfileFromClipboard();

private:
    QPlainTextEdit* m_text;
};

// "Import failed" / "Imported with warnings" with every error line.
class ImportResultDialog : public ContentDialog {
    Q_OBJECT
public:
    ImportResultDialog(const ProfileImportResult& result, QWidget* parent = nullptr);
    QString bodyText() const { return m_body; }
    QStringList lines() const { return m_lines; }

private:
    QString m_body;
    QStringList m_lines;
};

}  // namespace pel
