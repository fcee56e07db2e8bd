// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces the dashboard's sections are built from: headings, metric
// tiles, status cards, run controls and the missing-files strip.

#include "views/dashboard/StatsSummary.h"
#include "views/dashboard/ui/InPlaceRefresh.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QCategoryAxis;
class QChart;
class QLabel;
class QVBoxLayout;
class QWheelEvent;

namespace pel {
class AppPalette;
}

namespace pel::dashboard {

struct MissingEntriesSummary;

QColor withAlpha(QColor colour, double alpha);
// The colour as a style-sheet value, alpha included.
QString cssColor(const QColor& colour);

// A text for a button as it should read: buttons take "&" as a shortcut marker.
QString buttonText(QString text);

// A label in the dashboard's type: a size in points, a weight and a colour.
QLabel* dashboardText(const QString& text, const QColor& colour, double points, int weight = 400,
                      QWidget* parent = nullptr);

// Gives the metric tiles made under `host` their look from one style sheet
// on `host` rather than one sheet each: a widget with a sheet of its own is
// restyled apart from its siblings, a cost every tile paid.
void shareMetricTileLooks(QWidget* host, const AppPalette& pal);

class DashboardSectionHeader : public QWidget {
    Q_OBJECT
public:
    DashboardSectionHeader(const QString& title, const QString& icon, const QString& subtitle,
                           QList<QWidget*> trailing = {}, bool prominent = false, QWidget* parent = nullptr);
};

// A tile that takes an equal share of its row; a click runs `onClick`.
class DashboardMetricTile : public QFrame {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> delta;
        std::optional<QString> icon;
        std::function<void()> onClick;
        std::optional<QColor> accent;
    };
    DashboardMetricTile(const QString& label, const QString& value, const QString& caption, Options options,
                        QWidget* parent = nullptr);
    bool clickable() const { return bool(*m_onClick); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DashboardAction* m_onClick;
};

class DashboardStatusCard : public QFrame {
    Q_OBJECT
public:
    struct Options {
        QWidget* trailing = nullptr;
        std::function<void()> onClick;
        std::optional<double> progress;
    };
    DashboardStatusCard(const QString& icon, const QColor& colour, const QString& title, const QString& value,
                        const QString& caption, Options options, QWidget* parent = nullptr);
    bool clickable() const { return bool(*m_onClick); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DashboardAction* m_onClick;
};

// The compact run control of a status card: a ring while running, else a
// button enabled only when allowed, carrying the cool-down text when locked.
QWidget* scanRunButton(bool allowed, const std::optional<QDateTime>& lastRun, std::function<void()> run, bool running,
                       const QString& label, const QDateTime& now, QWidget* parent = nullptr);
// The same as the trailing items of a heading, with "Last scan: …" and the running text.
QWidget* scanHeaderControls(bool allowed, const std::optional<QDateTime>& lastRun, std::function<void()> run,
                            bool running, const QString& runningText, const QString& label, const QDateTime& now,
                            QWidget* parent = nullptr);

// A heading that folds its section: the whole heading toggles, the chevron too.
class CollapsibleSectionHeader : public QWidget {
    Q_OBJECT
public:
    CollapsibleSectionHeader(const QString& icon, bool collapsed, const QString& subtitle, const QString& title,
                             std::function<void()> toggle, bool prominent = false, QList<QWidget*> trailing = {},
                             QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DashboardAction* m_toggle;
};

// The charts' series colours: the accent, then the good and warning tones.
QList<QColor> chartSeriesColors(const QWidget* context);
// A chart without legend, background or margins whose series grow in briefly.
QChart* dashboardChart();
// The value axis up to a round step above `peak`, labelled at every step
// with counts or, for `storage`, sizes.
QCategoryAxis* valueAxis(double peak, bool storage, const AppPalette& pal);

// A filled dot in a series colour and its label.
class ChartLegendEntry : public QWidget {
    Q_OBJECT
public:
    ChartLegendEntry(const QColor& colour, const QString& label, QWidget* parent = nullptr);
};

// A pill with the key and count of one breakdown entry; a click runs the action.
class BreakdownChip : public QFrame {
    Q_OBJECT
public:
    BreakdownChip(const QString& key, qint64 count, std::function<void()> onClick,
                  std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
    QString text() const;
    // Shows another entry in the same colour.
    void setEntry(const QString& key, qint64 count, std::function<void()> onClick);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DashboardAction* m_onClick;
    QLabel* m_label;
};

// Breakdown chips in wrapping lines. New figures fill a shown row in place:
// its chips take the new entries one by one; a chip no entry needs is hidden
// and kept for the next one, since making and styling a chip costs far more
// than showing it again.
class BreakdownChipRow : public QWidget {
    Q_OBJECT
public:
    explicit BreakdownChipRow(QWidget* parent = nullptr);
    void addChip(BreakdownChip* chip);
    // The entries of `map`, in its order; `onClick` makes the action of a key.
    void showEntries(const db::CountBreakdown& map,
                     const std::function<std::function<void()>(const QString&)>& onClick);
    // The chips in use, in the order shown.
    QList<BreakdownChip*> chips() const;

private:
    QList<BreakdownChip*> allChips() const;
    // Hides the chips from `count` on, keeping them for later entries.
    void keepFirst(qsizetype count);
};

// The strip of rows whose files are gone; takes no room when none is.
class MissingFilesStrip : public QFrame {
    Q_OBJECT
public:
    MissingFilesStrip(const MissingEntriesSummary& summary, bool purgeRunning, std::function<void()> runPurge,
                      const QDateTime& now, QWidget* parent = nullptr);
};

// Holds a scrolling list that takes the wheel only while the pointer is over
// it, and keeps a wheel at either end of the list from scrolling the page behind.
class HoverScrollRegion : public QWidget {
    Q_OBJECT
public:
    explicit HoverScrollRegion(QAbstractScrollArea* content, QWidget* parent = nullptr);
    bool hovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QAbstractScrollArea* m_content;
    bool m_hovered = false;
};

}  // namespace pel::dashboard
