// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/ui/DriveTriggerPicker.h"

#include "pipelines/triggers/RemovableDrives.h"

#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/DriveTriggerDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"

#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pel {

namespace {

QString inkOf(const ColorF& c)
{
    return toQColor(c).name(QColor::HexArgb);
}

QLabel* wrapped(const QString& text, const QString& colour = QString())
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    if (!colour.isEmpty())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return l;
}

}  // namespace

DriveListPicker::DriveListPicker(RemovableDriveLister lister, DriveFolderChooser chooser, QWidget* parent)
    : QWidget(parent), m_lister(std::move(lister)), m_chooser(std::move(chooser))
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(0, 0, 0, 0);
}

DriveListPicker::~DriveListPicker()
{
    *m_alive = false;
}

void DriveListPicker::refresh()
{
    list();
}

QCoro::Task<> DriveListPicker::list()
{
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = ++m_generation;
    m_listing = true;
    rebuild();
    const RemovableDriveLister lister = m_lister;
    QList<RemovableDrive> drives;
    std::optional<QString> failure;
    try {
        drives = co_await lister();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*alive || generation != m_generation)
        co_return;
    m_listing = false;
    m_failure = failure;
    m_drives = drives;
    // A drive that is gone takes the folder with it.
    if (m_selected) {
        const QString key = removableDriveKey(*m_selected);
        bool still = false;
        for (const RemovableDrive& d : m_drives)
            still = still || removableDriveKey(d) == key;
        if (!still) {
            m_selected.reset();
            m_folder.clear();
            m_problem.reset();
        }
    }
    rebuild();
    emit selectionChanged();
}

void DriveListPicker::selectDrive(int index)
{
    if (index < 0 || index >= m_drives.size())
        return;
    const RemovableDrive& drive = m_drives[index];
    if (!m_selected || removableDriveKey(*m_selected) != removableDriveKey(drive))
        m_folder.clear();
    m_selected = drive;
    m_problem.reset();
    rebuild();
    emit selectionChanged();
}

void DriveListPicker::takeFolder(const QString& picked)
{
    if (!m_selected)
        return;
    const QString mount = QDir::cleanPath(m_selected->mountPoint);
    const QString folder = QDir::cleanPath(picked);
    if (folder == mount) {
        m_folder.clear();
        m_problem.reset();
    } else if (folder.startsWith(mount == QLatin1String("/") ? mount : mount + QLatin1Char('/'))) {
        m_folder = QDir(mount).relativeFilePath(folder);
        m_problem.reset();
    } else {
        m_problem = QStringLiteral("That folder is not on ") + describeRemovableDrive(*m_selected) +
                    QStringLiteral(". Pick a folder inside ") + m_selected->mountPoint + QLatin1Char('.');
    }
    rebuild();
}

QCoro::Task<> DriveListPicker::chooseFolder()
{
    if (!m_selected || !m_chooser)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const RemovableDrive drive = *m_selected;
    const DriveFolderChooser chooser = m_chooser;
    const std::optional<QString> picked =
        co_await chooser(this, QStringLiteral("Pick the folder on ") + describeRemovableDrive(drive), drive.mountPoint);
    if (!*alive || !picked)
        co_return;
    takeFolder(*picked);
}

void DriveListPicker::rebuild()
{
    while (QLayoutItem* item = m_content->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const AppPalette& p = KitTheme::current().palette();
    if (m_listing) {
        auto* box = new QWidget;
        box->setFixedHeight(120);
        auto* l = new QVBoxLayout(box);
        auto* ring = new ProgressRing;
        ring->setValue(std::nullopt);
        l->addWidget(ring, 0, Qt::AlignCenter);
        m_content->addWidget(box);
        return;
    }
    if (m_failure) {
        m_content->addWidget(wrapped(QStringLiteral("PEL could not list the attached drives: ") + *m_failure));
        return;
    }
    m_content->addWidget(wrapped(QStringLiteral(
        "Pick the drive. PEL knows it by its serial number and partition, so it runs this pipeline whenever that "
        "drive is attached, whatever letter or place it gets. A drive split into two partitions shows twice; pick "
        "the one that holds your files. The serial stays on this computer.")));
    const QString warning = inkOf(p.warningForeground());
    if (m_drives.isEmpty()) {
        QLabel* none = wrapped(
            QStringLiteral("No removable drive is attached. Attach the drive now, then press Refresh."), warning);
        none->setObjectName(QStringLiteral("no-drives"));
        none->setFrameShape(QFrame::StyledPanel);
        none->setContentsMargins(8, 8, 8, 8);
        m_content->addWidget(none);
    }
    const QString selectedKey = m_selected ? removableDriveKey(*m_selected) : QString();
    for (int i = 0; i < m_drives.size(); ++i) {
        const RemovableDrive& d = m_drives[i];
        const bool chosen = removableDriveKey(d) == selectedKey;
        auto* option = new QRadioButton(describeRemovableDrive(d));
        option->setObjectName(QStringLiteral("drive-row-%1").arg(i));
        option->setChecked(chosen);
        QFont f = option->font();
        f.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
        option->setFont(f);
        connect(option, &QRadioButton::clicked, this, [this, i] { selectDrive(i); });
        m_content->addWidget(option);
        QString where = QStringLiteral("At ") + d.mountPoint;
        if (d.partition >= 1)
            where += QStringLiteral(" · partition ") + QString::number(d.partition);
        where += QStringLiteral(" · serial ") + d.serial;
        QLabel* detail = wrapped(where, inkOf(p.mutedTextColor()));
        detail->setContentsMargins(24, 0, 0, 0);
        m_content->addWidget(detail);
        if (looksLikeGenericSerial(d.serial)) {
            QLabel* generic = wrapped(QStringLiteral("This drive reports a serial number that other drives of the same "
                                                     "model may share. If you have two of them, PEL could take one "
                                                     "for the other."),
                                      warning);
            generic->setContentsMargins(24, 0, 0, 0);
            m_content->addWidget(generic);
        }
    }
    auto* refreshButton = new KitButton(QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("drive-refresh"));
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    m_content->addWidget(refreshButton, 0, Qt::AlignLeft);
    if (m_selected) {
        auto* choose = new KitButton(QStringLiteral("Choose folder on the drive"));
        choose->setObjectName(QStringLiteral("drive-choose-folder"));
        choose->setEnabled(bool(m_chooser));
        connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
        m_content->addWidget(choose, 0, Qt::AlignLeft);
        QLabel* folder = wrapped(m_folder.isEmpty() ? QStringLiteral("The whole drive") : m_folder);
        folder->setObjectName(QStringLiteral("drive-folder"));
        folder->setMaximumHeight(folder->fontMetrics().lineSpacing() * 2 + 2);
        m_content->addWidget(folder);
        if (m_problem)
            m_content->addWidget(wrapped(*m_problem, warning));
    }
}

DialogDrivePicker::DialogDrivePicker(QWidget* context, RemovableDriveLister lister, DriveFolderChooser chooser)
    : m_context(context), m_lister(std::move(lister)), m_chooser(std::move(chooser))
{}

QCoro::Task<std::optional<DriveChoice>> DialogDrivePicker::pickDrive()
{
    ScopedDialog<DriveTriggerDialog> dialog(new DriveTriggerDialog(m_context));
    auto* view = new DriveListPicker(m_lister, m_chooser);
    dialog->setPicker(view);
    DriveTriggerDialog* frame = dialog.get();
    QObject::connect(view, &DriveListPicker::selectionChanged, frame,
                     [frame, view] { frame->setDriveChosen(view->selected().has_value()); });
    view->refresh();
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (answer != ContentDialog::Result::Primary || !dialog.get())
        co_return std::nullopt;
    auto* picker = qobject_cast<DriveListPicker*>(dialog->picker());
    if (!picker || !picker->selected())
        co_return std::nullopt;
    co_return DriveChoice{*picker->selected(), picker->folder()};
}

}  // namespace pel
