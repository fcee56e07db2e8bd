// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ui/InPlaceRefresh.h"

#include "core/ui/KitControls.h"
#include "core/ui/ProgressRing.h"
#include "views/charts/ui/BarChartCard.h"
#include "views/dashboard/ui/CustomCardViews.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/DashboardSections.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <typeindex>
#include <typeinfo>

namespace pel::dashboard {

DashboardAction::DashboardAction(std::function<void(int)> run, QObject* owner) : QObject(owner), m_run(std::move(run))
{}

void DashboardAction::run(int argument) const
{
    // Copied first: the handler may redraw the section that holds this action.
    const std::function<void(int)> run = m_run;
    // Calling an empty std::function would throw, so an action without a handler does nothing.
    if (run)
        run(argument);
}

// Looks at direct children only, so a container never returns the action of a button inside it.
// The result is null for a null owner or one without an action.
DashboardAction* dashboardAction(const QObject* owner)
{
    return owner ? owner->findChild<DashboardAction*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The action is a child of the button and goes with it. The connection calls the action instead of
// the handler itself, so a refresh can exchange the handler without reconnecting.
void onClicked(QAbstractButton* button, std::function<void()> run)
{
    auto* action = new DashboardAction(
        [run = std::move(run)](int) {
            // The check in DashboardAction sees only this wrapper, which is never empty, so an
            // empty handler has to be caught here.
            if (run)
                run();
        },
        button);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->run(); });
}

// activated is sent for the user's choices and not for setCurrentIndex, so copyWidget can move the
// index without running the handler.
void onActivated(QComboBox* combo, std::function<void(int)> run)
{
    auto* action = new DashboardAction(std::move(run), combo);
    QObject::connect(combo, &QComboBox::activated, action, [action](int index) { action->run(index); });
}

namespace {

const char* const kStandIn = "dashboard-stand-in";
const char* const kStandsFor = "dashboardStandsFor";

QWidget* standsFor(const QWidget& w)
{
    if (w.objectName() != QLatin1String(kStandIn))
        return nullptr;
    return qobject_cast<QWidget*>(w.property(kStandsFor).value<QObject*>());
}

}  // namespace

QWidget* standInFor(QWidget* kept)
{
    auto* slot = new QWidget;
    slot->setObjectName(QLatin1String(kStandIn));
    slot->setProperty(kStandsFor, QVariant::fromValue<QObject*>(kept));
    // The stand-in goes when the kept widget does, so it never names a deleted one.
    QObject::connect(kept, &QObject::destroyed, slot, [slot] { slot->setProperty(kStandsFor, QVariant()); });
    return slot;
}

void replaceStandIns(QWidget& fresh)
{
    for (QWidget* slot : fresh.findChildren<QWidget*>(QLatin1String(kStandIn))) {
        QWidget* kept = standsFor(*slot);
        QLayout* layout = slot->parentWidget() ? slot->parentWidget()->layout() : nullptr;
        if (!kept || !layout)
            continue;
        // The layout hands back the stand-in's item, which is ours to delete.
        if (QLayoutItem* replaced = layout->replaceWidget(slot, kept)) {
            delete replaced;
            // Moving to a new parent hides a widget, so it has to be shown again explicitly.
            kept->show();
            delete slot;
        }
    }
}

namespace {

// How a widget is compared and refreshed: a plain one by its children, the
// others as a whole.
enum class Kind { Plain, ItemView, Chart, Combo, Bars, Chips, Unknown };

// Types are compared exactly, so a subclass doesn't pass for its base: a class derived from QLabel
// could hold state that copyLabel knows nothing about. Such a type ends as Unknown, which makes
// sameShape refuse, unless it is a FigureHolder.
Kind kindOf(const QWidget& w)
{
    const std::type_index type(typeid(w));
    if (type == typeid(QListView))
        return Kind::ItemView;
    if (type == typeid(QChartView))
        return Kind::Chart;
    if (type == typeid(ComboBox) || type == typeid(QComboBox))
        return Kind::Combo;
    if (type == typeid(BarChartCard))
        return Kind::Bars;
    if (type == typeid(BreakdownChipRow))
        return Kind::Chips;
    // A FigureHolder passes on its own state through takeFigures, so it can be walked like a plain
    // widget without being listed below.
    if (dynamic_cast<const FigureHolder*>(&w))
        return Kind::Plain;
    // Types whose whole state is in their children and in what is copied
    // below; any other type may hold figures this cannot see.
    static const std::type_index plain[] = {
        typeid(QWidget),
        typeid(QFrame),
        typeid(QLabel),
        typeid(QPushButton),
        typeid(QToolButton),
        typeid(KitButton),
        typeid(QProgressBar),
        typeid(ProgressRing),
        typeid(DashboardSectionHeader),
        typeid(DashboardMetricTile),
        typeid(DashboardStatusCard),
        typeid(CollapsibleSectionHeader),
        typeid(ChartLegendEntry),
        typeid(BreakdownChip),
        typeid(MissingFilesStrip),
        typeid(HoverScrollRegion),
        typeid(DashboardCardFrame),
        typeid(JobRecordsLoadingRow),
    };
    for (const std::type_index& known : plain)
        if (type == known)
            return Kind::Plain;
    return Kind::Unknown;
}

// Direct children in the order of QObject's child list, hidden ones and those outside the layout
// included. Both passes pair widgets by their index in this list.
QList<QWidget*> widgetChildren(const QWidget& w)
{
    QList<QWidget*> out;
    for (QObject* o : w.children())
        if (o->isWidgetType())
            out << static_cast<QWidget*>(o);
    return out;
}

QList<DashboardAction*> actionsOf(const QObject& o)
{
    return o.findChildren<DashboardAction*>(QString(), Qt::FindDirectChildrenOnly);
}

// The two layouts hold different widgets, so an item is matched by its widget's index in the child
// lists: if the first item here holds child 2, the first item there has to hold child 2 as well.
// Nested layouts recurse with the same lists, since their widgets are children of the same parent.
bool sameLayout(const QLayout* a, const QLayout* b, const QList<QWidget*>& aKids, const QList<QWidget*>& bKids)
{
    // Two missing layouts are alike; one missing layout is a difference.
    if (!a || !b)
        return a == b;
    if (typeid(*a) != typeid(*b) || a->count() != b->count() || a->spacing() != b->spacing() ||
        a->contentsMargins() != b->contentsMargins())
        return false;
    const auto* boxA = qobject_cast<const QBoxLayout*>(a);
    const auto* boxB = qobject_cast<const QBoxLayout*>(b);
    for (int i = 0; i < a->count(); ++i) {
        QLayoutItem* x = a->itemAt(i);
        QLayoutItem* y = b->itemAt(i);
        // boxB needs no null check: the layout types were found equal above, so it is a box
        // whenever boxA is.
        if (x->alignment() != y->alignment() || (boxA && boxA->stretch(i) != boxB->stretch(i)))
            return false;
        if (QWidget* wx = x->widget()) {
            const qsizetype at = aKids.indexOf(wx);
            if (!y->widget() || at < 0 || at != bKids.indexOf(y->widget()))
                return false;
        } else if (QLayout* lx = x->layout()) {
            if (!y->layout() || !sameLayout(lx, y->layout(), aKids, bKids))
                return false;
        } else if (QSpacerItem* sx = x->spacerItem()) {
            const QSpacerItem* sy = y->spacerItem();
            if (!sy || sx->sizeHint() != sy->sizeHint() || sx->sizePolicy() != sy->sizePolicy())
                return false;
        } else if (y->widget() || y->layout() || y->spacerItem()) {
            // Reached when the first item is no widget, layout or spacer, while the second one is.
            return false;
        }
    }
    return true;
}

// The current index is left out because copyWidget carries it over. Differing entries make the
// whole refresh fail, as nothing here copies entries.
bool sameItems(const QComboBox& a, const QComboBox& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a.itemText(i) != b.itemText(i) || a.itemData(i) != b.itemData(i))
            return false;
    return true;
}

bool sameShape(const QWidget& a, const QWidget& b)
{
    if (b.objectName() == QLatin1String(kStandIn))
        return standsFor(b) == &a;
    if (typeid(a) != typeid(b) || a.objectName() != b.objectName())
        return false;
    const Kind kind = kindOf(b);
    // Equal numbers of actions are what lets copyWidget pair them by index.
    if (kind == Kind::Unknown || actionsOf(a).size() != actionsOf(b).size())
        return false;
    // Sizes are part of the shape rather than copied: a redraw never needs to
    // change one, and a shown widget may have some from being polished. The
    // composite ones set their least size themselves as they are shown.
    if (a.maximumSize() != b.maximumSize() || a.sizePolicy() != b.sizePolicy() ||
        (kind == Kind::Plain && a.minimumSize() != b.minimumSize()))
        return false;
    switch (kind) {
        // Rows may differ, since takeModel moves the whole model across. Only the model's type has
        // to agree, because the shown view goes on working with whatever was set up for it.
        case Kind::ItemView: {
            const auto* ma = static_cast<const QAbstractItemView&>(a).model();
            const auto* mb = static_cast<const QAbstractItemView&>(b).model();
            return ma && mb && typeid(*ma) == typeid(*mb);
        }
        case Kind::Chart: return static_cast<const QChartView&>(a).chart() && static_cast<const QChartView&>(b).chart();
        case Kind::Combo: return sameItems(static_cast<const QComboBox&>(a), static_cast<const QComboBox&>(b));
        // Differing bars are no obstacle, as the shown card takes a new list through setItems.
        case Kind::Bars: return true;
        case Kind::Chips: {
            // Chips that came or went are added or dropped; the others must match.
            const QList<BreakdownChip*> shown = static_cast<const BreakdownChipRow&>(a).chips();
            const QList<BreakdownChip*> fresh = static_cast<const BreakdownChipRow&>(b).chips();
            // With 3 chips shown and 5 fresh, the first 3 are compared; takeChips adds the other
            // 2.
            for (qsizetype i = 0; i < std::min(shown.size(), fresh.size()); ++i)
                if (!sameShape(*shown[i], *fresh[i]))
                    return false;
            return true;
        }
        case Kind::Plain:
        case Kind::Unknown: break;
    }
    const QList<QWidget*> aKids = widgetChildren(a);
    const QList<QWidget*> bKids = widgetChildren(b);
    if (aKids.size() != bKids.size() || !sameLayout(a.layout(), b.layout(), aKids, bKids))
        return false;
    for (qsizetype i = 0; i < aKids.size(); ++i)
        if (!sameShape(*aKids[i], *bKids[i]))
            return false;
    return true;
}

// Hidden by the code that built it, not merely not shown yet.
bool hiddenOnPurpose(const QWidget& w)
{
    // A widget that was never shown counts as hidden too. Qt sets the second attribute only once
    // show or hide has been called on it, which tells the two apart.
    return w.isHidden() && w.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Each setting is compared before it is written, so an unchanged widget isn't restyled, laid out
// or painted again.
void copyLooks(QWidget& a, const QWidget& b)
{
    if (a.styleSheet() != b.styleSheet())
        a.setStyleSheet(b.styleSheet());
    // A tile's border chosen through the page's shared sheet: restyled when it changes.
    if (const QVariant border = b.property("tileBorder"); border.isValid() && a.property("tileBorder") != border) {
        a.setProperty("tileBorder", border);
        // A style sheet rule that selects on a property isn't evaluated again when the property
        // changes, so the style has to be taken off and applied anew.
        a.style()->unpolish(&a);
        a.style()->polish(&a);
        a.update();
    }
    if (a.toolTip() != b.toolTip())
        a.setToolTip(b.toolTip());
    // This attribute is the widget's own setting. isEnabled would also be false under a disabled
    // parent and would copy the parent's state into the child.
    if (a.testAttribute(Qt::WA_ForceDisabled) != b.testAttribute(Qt::WA_ForceDisabled))
        a.setEnabled(!b.testAttribute(Qt::WA_ForceDisabled));
    // Only colours and type the code chose: the fresh widget is not polished
    // yet, and where the style sheet decides, the shown one has it already.
    if (a.testAttribute(Qt::WA_SetPalette) && b.testAttribute(Qt::WA_SetPalette) && a.palette() != b.palette())
        a.setPalette(b.palette());
    if (a.testAttribute(Qt::WA_SetFont) && b.testAttribute(Qt::WA_SetFont) && a.font() != b.font())
        a.setFont(b.font());
    if (b.testAttribute(Qt::WA_SetCursor)) {
        if (!a.testAttribute(Qt::WA_SetCursor) || a.cursor().shape() != b.cursor().shape())
            a.setCursor(b.cursor());
    } else if (a.testAttribute(Qt::WA_SetCursor)) {
        a.unsetCursor();
    }
    // Plain visibility won't do here: the fresh tree isn't on screen yet, so it would hide every
    // widget.
    if (hiddenOnPurpose(a) != hiddenOnPurpose(b))
        a.setVisible(!hiddenOnPurpose(b));
}

void copyLabel(QLabel& a, const QLabel& b)
{
    if (a.alignment() != b.alignment())
        a.setAlignment(b.alignment());
    if (a.wordWrap() != b.wordWrap())
        a.setWordWrap(b.wordWrap());
    if (a.textFormat() != b.textFormat())
        a.setTextFormat(b.textFormat());
    const QPixmap picture = b.pixmap();
    if (!picture.isNull()) {
        // Cache keys are compared, not pixels. A picture drawn again from scratch has a new key
        // and is set again even if it looks the same.
        if (a.pixmap().cacheKey() != picture.cacheKey())
            a.setPixmap(picture);
    } else if (a.text() != b.text() || !a.pixmap().isNull()) {
        // Setting a text also drops the picture. That is why the condition above tests the old
        // pixmap: a label showing a picture has an empty text, and an empty fresh text would
        // otherwise seem unchanged.
        a.setText(b.text());
    }
}

void copyButton(QAbstractButton& a, const QAbstractButton& b)
{
    if (a.text() != b.text())
        a.setText(b.text());
    if (a.icon().cacheKey() != b.icon().cacheKey())
        a.setIcon(b.icon());
    if (a.iconSize() != b.iconSize())
        a.setIconSize(b.iconSize());
    if (a.isCheckable() != b.isCheckable())
        a.setCheckable(b.isCheckable());
    // Comes after setCheckable, because a button that isn't checkable ignores setChecked. This
    // sends toggled but not clicked, so handlers added by onClicked don't run.
    if (a.isChecked() != b.isChecked())
        a.setChecked(b.isChecked());
    auto* kitA = qobject_cast<KitButton*>(&a);
    const auto* kitB = qobject_cast<const KitButton*>(&b);
    if (kitA && kitB && kitA->kind() != kitB->kind())
        kitA->setKind(kitB->kind());
}

void copyProgress(QProgressBar& a, const QProgressBar& b)
{
    // The range goes first, as setValue ignores values outside it: moving from 3 of 10 to 30 of
    // 50, the 30 would be lost while the maximum was still 10.
    if (a.minimum() != b.minimum() || a.maximum() != b.maximum())
        a.setRange(b.minimum(), b.maximum());
    if (a.value() != b.value())
        a.setValue(b.value());
    if (a.isTextVisible() != b.isTextVisible())
        a.setTextVisible(b.isTextVisible());
}

void takeModel(QAbstractItemView& a, QAbstractItemView& b)
{
    QAbstractItemModel* fresh = b.model();
    QAbstractItemModel* old = a.model();
    // Fetched before setModel, after which the view returns the new selection model and this one
    // would be out of reach.
    QItemSelectionModel* oldSelection = a.selectionModel();
    // A model owned by the fresh view would be deleted along with it, so it moves to the shown
    // view. A model with another owner stays with that owner.
    if (fresh->parent() == &b)
        fresh->setParent(&a);
    a.setModel(fresh);
    // Setting a model makes a new selection model and keeps the old one.
    if (oldSelection && oldSelection->parent() == &a)
        delete oldSelection;
    // The old model is deleted only if this view owns it, and not if both views share one model.
    if (old && old != fresh && old->parent() == &a)
        delete old;
}

void takeChart(QChartView& a, QChartView& b)
{
    // A view hands its chart over only when given another.
    QChart* fresh = b.chart();
    b.setChart(new QChart);
    QChart* old = a.chart();
    a.setChart(fresh);
    // setChart released the old chart to us, and by now the view no longer shows it.
    delete old;
}

// With both ends given, std::equal also returns false for lists of different lengths.
bool sameBars(const QList<BarChartItem>& a, const QList<BarChartItem>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const BarChartItem& x, const BarChartItem& y) {
        return x.label == y.label && x.value == y.value && x.colour == y.colour;
    });
}

// Declared ahead because takeChips and copyWidget call each other.
void copyWidget(QWidget& a, QWidget& b);

// Refreshes the chips both rows have, then evens out the rest: 5 shown and 3 fresh drop the last
// two, 2 shown and 4 fresh move two over. Both lists are taken beforehand, so moving a chip
// doesn't shift the indexes.
void takeChips(BreakdownChipRow& a, BreakdownChipRow& b)
{
    const QList<BreakdownChip*> shown = a.chips();
    const QList<BreakdownChip*> fresh = b.chips();
    const qsizetype kept = std::min(shown.size(), fresh.size());
    for (qsizetype i = 0; i < kept; ++i)
        copyWidget(*shown[i], *fresh[i]);
    for (qsizetype i = kept; i < shown.size(); ++i) {
        // Taken out of the layout at once, since the chip lives on until the event loop deletes it
        // and would keep its place until then.
        a.layout()->removeWidget(shown[i]);
        // Deleted later: the click that redraws may come from it.
        shown[i]->hide();
        shown[i]->deleteLater();
    }
    for (qsizetype i = kept; i < fresh.size(); ++i)
        a.addChip(fresh[i]);
}

// Call only after sameShape has accepted the pair: the casts and the indexes below aren't checked
// again. The fresh widget isn't const because its model, chart, chips and handlers are taken from
// it.
void copyWidget(QWidget& a, QWidget& b)
{
    if (b.objectName() == QLatin1String(kStandIn))
        return;
    copyLooks(a, b);
    const QList<DashboardAction*> aActions = actionsOf(a);
    const QList<DashboardAction*> bActions = actionsOf(b);
    // The shown widget's action object and its connection stay in place; only what it runs is
    // exchanged with the fresh one's.
    for (qsizetype i = 0; i < aActions.size(); ++i)
        aActions[i]->swap(*bActions[i]);
    // The kinds handled as a whole return from the switch, so their inner widgets are never paired
    // by index. sameShape didn't compare those either.
    switch (kindOf(b)) {
        case Kind::ItemView: takeModel(static_cast<QAbstractItemView&>(a), static_cast<QAbstractItemView&>(b)); return;
        case Kind::Chart: takeChart(static_cast<QChartView&>(a), static_cast<QChartView&>(b)); return;
        case Kind::Combo: {
            auto& combo = static_cast<QComboBox&>(a);
            const int index = static_cast<const QComboBox&>(b).currentIndex();
            if (combo.currentIndex() != index)
                combo.setCurrentIndex(index);
            return;
        }
        case Kind::Chips: takeChips(static_cast<BreakdownChipRow&>(a), static_cast<BreakdownChipRow&>(b)); return;
        case Kind::Bars: {
            auto& bars = static_cast<BarChartCard&>(a);
            const QList<BarChartItem>& fresh = static_cast<const BarChartCard&>(b).items();
            // Equal bars are left alone, so a refresh without news doesn't set the chart again.
            if (!sameBars(bars.items(), fresh))
                bars.setItems(fresh);
            return;
        }
        case Kind::Plain:
        case Kind::Unknown: break;
    }
    if (auto* label = qobject_cast<QLabel*>(&a))
        copyLabel(*label, static_cast<const QLabel&>(b));
    else if (auto* button = qobject_cast<QAbstractButton*>(&a))
        copyButton(*button, static_cast<const QAbstractButton&>(b));
    else if (auto* progress = qobject_cast<QProgressBar*>(&a))
        copyProgress(*progress, static_cast<const QProgressBar&>(b));
    // Runs before the children are listed below, so takeFigures has to leave both sides with
    // equally many children in the same order.
    if (auto* holder = dynamic_cast<FigureHolder*>(&a))
        holder->takeFigures(b);
    const QList<QWidget*> aKids = widgetChildren(a);
    const QList<QWidget*> bKids = widgetChildren(b);
    for (qsizetype i = 0; i < aKids.size(); ++i)
        copyWidget(*aKids[i], *bKids[i]);
}

}  // namespace

// On false, the shown widget is untouched and the caller has to use the fresh one instead. On
// true, the fresh widget has given up its models, charts and handlers and is fit only to be thrown
// away. Neither widget is deleted here.
bool refreshInPlace(QWidget& shown, QWidget& fresh)
{
    if (!sameShape(shown, fresh))
        return false;
    copyWidget(shown, fresh);
    return true;
}

}  // namespace pel::dashboard
