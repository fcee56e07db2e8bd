// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/DialogPlacement.h"
#include "naming/track_record/ui/RemoveOrDeleteDialog.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The window dimmed with the dialog where the program placed it (not centred
// by the picture), so a dialog standing over the window's edge shows.
bool saveWherePlaced(QWidget* window, QWidget* dialog, const QString& name, const test::ShotFrame& frame,
                     const QString& folder)
{
    dialog->show();
    test::settleForShot(dialog);
    QImage picture = window->grab().toImage();
    const QImage top = dialog->grab().toImage();
    const QPoint at = dialog->geometry().topLeft() - window->geometry().topLeft();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    painter.drawImage(at, top);
    painter.end();
    return picture.save(folder + QLatin1Char('/') + name + QLatin1Char('_') + frame.suffix());
}

TEST(RenderShots, RemoveOrDeleteDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    DialogPlacement::install();
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Movies"), content));
        column->addStretch(1);
        std::unique_ptr<QWidget> window(test::showInShotWindow(content, frame.size));
        {
            RemoveOrDeleteRequest one;
            one.consequence = QStringLiteral("Its library entry is removed.");
            one.name = QStringLiteral("The Long Voyage Home (1940)");
            one.noun = QStringLiteral("film");
            RemoveOrDeleteDialog dialog(one, window.get());
            EXPECT_TRUE(saveWherePlaced(window.get(), &dialog, QStringLiteral("remove_or_delete_film"), frame, folder));
        }
        {
            RemoveOrDeleteRequest many;
            many.consequence = QStringLiteral("Their library entries are removed.");
            many.name = QStringLiteral("Pilot");
            many.noun = QStringLiteral("episode");
            many.count = 12;
            many.scope = QStringLiteral("these 12 files");
            RemoveOrDeleteDialog dialog(many, window.get());
            EXPECT_TRUE(
                saveWherePlaced(window.get(), &dialog, QStringLiteral("remove_or_delete_episodes"), frame, folder));
        }
    });
}

}  // namespace
}  // namespace pel
