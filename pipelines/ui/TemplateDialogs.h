// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The questions the Pipelines panel asks before it changes a template:
// renaming, deleting, and saving steps that send originals to the trash.

#include "core/ui/ContentDialog.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace pel {

// The name as the rename dialog takes it, or the sentence that refuses it.
std::optional<QString> templateNameProblem(const QString& name);

// "Rename <noun>": Save closes only with an acceptable name.
class TemplateRenameDialog : public ContentDialog {
    Q_OBJECT
public:
    TemplateRenameDialog(const QString& noun, const QString& name, const QString& description,
                         QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QString errorText() const;
    QString trimmedName() const;
    QString trimmedDescription() const;
    void done(int result) override;

private:
    QLineEdit* m_name;
    QPlainTextEdit* m_description;
    QLabel* m_error;
};

struct TemplateRenameAnswer {
    QString name;
    QString description;
};
QCoro::Task<std::optional<TemplateRenameAnswer>> askTemplateRename(QWidget* parent, QString noun, QString name,
                                                                   QString description);

// "Delete <noun>"; true on Delete.
QCoro::Task<bool> askTemplateDelete(QWidget* parent, QString noun, QString name);

// The confirmation before a step list that sends originals to the trash is
// saved, in its trash-on or trash-off form; true on the confirming button.
QCoro::Task<bool> confirmDeleteOriginals(QWidget* parent, bool trashOn, qint64 retentionDays);

}  // namespace pel
