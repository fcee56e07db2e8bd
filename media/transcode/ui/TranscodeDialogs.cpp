// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/TranscodeDialogs.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/KitControls.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pel {

namespace transcode_dialogs {

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString profileLine(const TranscodeProfile& p)
{
    QStringList parts;
    if (p.targetVideoCodec)
        parts << p.targetVideoCodec->toUpper();
    if (p.targetResolution && !p.targetResolution->isEmpty())
        parts << *p.targetResolution;
    parts << p.outputContainer.toUpper();
    return p.name + QStringLiteral("  ·  ") + parts.join(QStringLiteral(" · "));
}

}  // namespace transcode_dialogs

using namespace transcode_dialogs;

HdrLossDialog::HdrLossDialog(const QString& warning, QWidget* parent)
    : ContentDialog(QStringLiteral("HDR cannot be kept on this computer"), parent)
{
    setObjectName(QStringLiteral("hdr-loss-dialog"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrapped(warning, body));
    layout->addWidget(wrapped(
        QStringLiteral("Convert anyway makes a standard-range copy that every screen can show, and the queue row and "
                       "Track Record say the HDR was not kept. Cancel queues nothing, so you can pick a tone-mapped "
                       "profile or run this on a computer with a graphics card instead."),
        body));
    setContent(body);
    setPrimaryButtonText(QStringLiteral("Convert anyway"));
    setCloseButtonText(QStringLiteral("Cancel"));
    primaryButton()->setObjectName(QStringLiteral("hdr-loss-continue"));
    closeButton()->setObjectName(QStringLiteral("hdr-loss-cancel"));
}

QCoro::Task<bool> confirmHdrLoss(QWidget* parent, QString warning)
{
    ScopedDialog<HdrLossDialog> dialog(new HdrLossDialog(warning, parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    co_return result == ContentDialog::Result::Primary;
}

QuickActionDialog::QuickActionDialog(const QuickActionInputs& inputs, QWidget* parent)
    : ContentDialog(QStringLiteral("Shrink & Convert"), parent), m_inputs(inputs)
{
    setObjectName(QStringLiteral("transcode-quick-action"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KitLabel(QFileInfo(inputs.path).fileName(), KitLabel::Role::Primary, 11, body));
    layout->addWidget(new KitLabel(QStringLiteral("Profile"), KitLabel::Role::Secondary, 10, body));
    m_profiles = new QListWidget(body);
    m_profiles->setObjectName(QStringLiteral("quick-action-profiles"));
    for (const TranscodeProfile& p : inputs.usable)
        m_profiles->addItem(profileLine(p));
    if (!inputs.usable.isEmpty())
        m_profiles->setCurrentRow(0);
    m_profiles->setMinimumHeight(140);
    m_profiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_profiles, 1);
    m_about = wrapped(QString(), body);
    m_about->setObjectName(QStringLiteral("quick-action-about"));
    layout->addWidget(m_about);
    if (inputs.usable.isEmpty())
        layout->addWidget(wrapped(QStringLiteral("No profile can run on this computer."), body));
    if (inputs.hiddenCount > 0)
        layout->addWidget(new KitLabel(inputs.hiddenCount == 1
                                           ? QStringLiteral("1 profile is hidden: it needs an encoder this computer "
                                                            "does not have.")
                                           : QStringLiteral("%1 profiles are hidden: they need an encoder this "
                                                            "computer does not have.")
                                                 .arg(inputs.hiddenCount),
                                       KitLabel::Role::Muted, 9, body));

    m_mode = new QButtonGroup(this);
    auto* replace = new QRadioButton(QStringLiteral("Replace the file (the original is kept in _originals)"), body);
    auto* version = new QRadioButton(QStringLiteral("Keep the file and add the copy beside it as a version"), body);
    replace->setObjectName(QStringLiteral("quick-action-replace"));
    version->setObjectName(QStringLiteral("quick-action-version"));
    m_mode->addButton(replace, static_cast<int>(TranscodeOutputMode::replaceOriginal));
    m_mode->addButton(version, static_cast<int>(TranscodeOutputMode::spawnVersion));
    replace->setChecked(true);
    layout->addWidget(replace);
    layout->addWidget(version);
    m_tag = new TextBox(QStringLiteral("Version tag, e.g. 1080p or Direct Play"), body);
    m_tag->setObjectName(QStringLiteral("quick-action-tag"));
    layout->addWidget(m_tag);

    setContent(body);
    setPrimaryButtonText(QStringLiteral("Add to queue"));
    setCloseButtonText(QStringLiteral("Cancel"));
    connect(m_profiles, &QListWidget::currentRowChanged, this, [this] { refresh(); });
    connect(m_mode, &QButtonGroup::idToggled, this, [this] { refresh(); });
    connect(m_tag, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

std::optional<QuickActionChoice> QuickActionDialog::choice() const
{
    const int row = m_profiles->currentRow();
    if (row < 0 || row >= m_inputs.usable.size())
        return std::nullopt;
    QuickActionChoice c;
    c.profile = m_inputs.usable.at(row);
    c.mode = static_cast<TranscodeOutputMode>(m_mode->checkedId());
    c.fileName = QFileInfo(m_inputs.path).fileName();
    if (c.mode == TranscodeOutputMode::spawnVersion) {
        const QString tag = m_tag->text().trimmed();
        if (tag.isEmpty())
            return std::nullopt;
        c.versionTag = tag;
    }
    return c;
}

void QuickActionDialog::refresh()
{
    const int row = m_profiles->currentRow();
    const std::optional<QString> about =
        row >= 0 && row < m_inputs.usable.size() ? m_inputs.usable.at(row).description : std::nullopt;
    m_about->setText(about.value_or(QString()));
    m_about->setVisible(about && !about->isEmpty());
    m_tag->setVisible(m_mode->checkedId() == static_cast<int>(TranscodeOutputMode::spawnVersion));
    setPrimaryEnabled(choice().has_value());
}

QCoro::Task<std::optional<QuickActionChoice>> QuickActionDialog::ask(QWidget* parent, QuickActionInputs inputs)
{
    ScopedDialog<QuickActionDialog> dialog(new QuickActionDialog(inputs, parent));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    if (result != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    const std::optional<QuickActionChoice> picked = dialog->choice();
    co_return picked;
}

}  // namespace pel
