// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/editor/ui/ProfileExchangeDialogs.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "naming/rules/ui/EditorLook.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel {

QString exportDialogFileName(const QString& profileName)
{
    QString out;
    for (const QChar c : profileName)
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
            c == QLatin1Char(' '))
            out.append(c);
    return out + QStringLiteral(".json");
}

ExportProfileDialog::ExportProfileDialog(const QString& profileName, const QString& json, QWidget* parent)
    : ContentDialog(QStringLiteral("Export profile"), parent)
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(QStringLiteral("Export \"") + profileName +
                             QStringLiteral("\" as a JSON file in the system temp directory."));
    intro->setWordWrap(true);
    col->addWidget(intro);
    m_name = new TextBox(QStringLiteral("Filename (e.g. my-profile.json)"));
    m_name->setText(exportDialogFileName(profileName));
    col->addWidget(m_name);
    auto* toggle = new QToolButton;
    toggle->setText(QStringLiteral("Preview JSON"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    col->addWidget(toggle);
    m_preview = new QPlainTextEdit(json);
    m_preview->setReadOnly(true);
    m_preview->setFont(monoFont(9));
    m_preview->setFixedHeight(180);
    m_preview->hide();
    col->addWidget(m_preview);
    connect(toggle, &QToolButton::toggled, m_preview, [this, toggle](bool on) {
        m_preview->setVisible(on);
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    setContent(content);
    setPrimaryButtonText(QStringLiteral("Save file"));
    setSecondaryButtonText(QStringLiteral("Copy to clipboard"));
    setCloseButtonText(QStringLiteral("Cancel"));
}

QCoro::Task<std::optional<QString>> ExportProfileDialog::ask(QWidget* parent, QString profileName, QString json)
{
    ScopedDialog<ExportProfileDialog> dialog(new ExportProfileDialog(profileName, json, parent));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (!dialog.get() || r == ContentDialog::Result::None)
        co_return std::nullopt;
    if (r == ContentDialog::Result::Secondary)
        co_return kCopiedToClipboard;
    const QString name = dialog->fileNameBox()->text().trimmed();
    co_return name;
}

ImportProfileDialog::ImportProfileDialog(QWidget* parent) : ContentDialog(QStringLiteral("Import profile"), parent)
{
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(QStringLiteral("Paste a profile JSON (exported from this app or another PEL install)."));
    intro->setWordWrap(true);
    col->addWidget(intro);
    m_text = new QPlainTextEdit;
    m_text->setFont(monoFont(9));
    m_text->setPlaceholderText(
        QStringLiteral("{\n  \"schema\": \"pel-rename-profile\",\n  \"version\": 1,\n  \"name\": \"My "
                       "profile\",\n  \"rules\": [ \u2026 ]\n}"));
    m_text->setMinimumHeight(200);
    col->addWidget(m_text);
    setContent(content);
    setPrimaryButtonText(QStringLiteral("Import"));
    setSecondaryButtonText(QStringLiteral("Paste from clipboard"));
    setCloseButtonText(QStringLiteral("Cancel"));
    // Pasting fills the box and keeps the dialog open.
    disconnect(secondaryButton(), &QPushButton::clicked, this, nullptr);
    connect(secondaryButton(), &QPushButton::clicked, this, [this] { pasteProfileFromClipboard(); });
}

void ImportProfileDialog::pasteProfileFromClipboard()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty())
        m_text->setPlainText(text);
}

QCoro::Task<std::optional<QString>> ImportProfileDialog::ask(QWidget* parent)
{
    ScopedDialog<ImportProfileDialog> dialog(new ImportProfileDialog(parent));
    const ContentDialog::Result r = co_await askAwaited(dialog.get());
    if (!dialog.get() || r != ContentDialog::Result::Primary)
        co_return std::nullopt;
    const QString text = dialog->textBox()->toPlainText().trimmed();
    co_return text;
}

ImportResultDialog::ImportResultDialog(const ProfileImportResult& result, QWidget* parent)
    : ContentDialog(result.imported == 0 ? QStringLiteral("Import failed") : QStringLiteral("Imported with warnings"),
                    parent),
      m_lines(result.messages)
{
    m_body = result.imported == 0 ? QStringLiteral("No profiles were imported. Errors:")
                                  : QStringLiteral("Imported %1 profile(s). Skipped %2 due to errors:")
                                        .arg(result.imported)
                                        .arg(result.messages.size());
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    auto* body = new QLabel(m_body);
    body->setWordWrap(true);
    col->addWidget(body);
    for (const QString& line : m_lines) {
        auto* l = makeLabel(QStringLiteral("\u2022 ") + line, 11, errorRed());
        l->setWordWrap(true);
        l->setObjectName(QStringLiteral("errorLine"));
        col->addWidget(l);
    }
    setContent(content);
    setCloseButtonText(QStringLiteral("Close"));
}

}  // namespace pel
