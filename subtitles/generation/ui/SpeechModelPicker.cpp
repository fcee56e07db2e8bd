// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/ui/SpeechModelPicker.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pel {

namespace {

// Shows the installed speech profiles in a box and, in a separate widget, a note on how well the
// chosen one suits the hardware. The picker reads the installed ids in a coroutine and rebuilds
// its content whenever the ids, selection or outlook change. A pick is only reported through
// m_onChanged; the owner answers with setSelectedId(), which updates the picker. The note gets the
// same id and outlook from its owner and rebuilds separately. The lookup here returns a pointer
// into the caller's list, or null for an unknown id, so the result lasts only as long as that list
// is unchanged.
const ModelProfile* pickerProfile(const QList<ModelProfile>& profiles, const QString& id)
{
    for (const ModelProfile& p : profiles)
        if (p.profileId == id)
            return &p;
    return nullptr;
}

}  // namespace

void TwoLineEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString second = index.data(kSecondTextRole).toString();
    // Rows without a second text, such as "Add a model…", keep the standard look.
    if (second.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString first = opt.text;
    // With the text cleared, the style draws just the row's background and selection state; both
    // lines are then drawn by hand on top. Leaving the text in would paint the name twice.
    opt.text.clear();
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect r = option.rect.adjusted(8, 2, -8, -2);
    const bool selected = option.state & QStyle::State_Selected;
    // The view uses one painter for many rows, so the pen and smaller font set here must be undone
    // by restore() before the next row is drawn.
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int firstHeight = option.fontMetrics.height();
    painter->drawText(QRect(r.left(), r.top(), r.width(), firstHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(first, Qt::ElideRight, r.width()));
    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter->setFont(small);
    const QFontMetrics sm(small);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->drawText(QRect(r.left(), r.top() + firstHeight, r.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      sm.elidedText(second, Qt::ElideRight, r.width()));
    painter->restore();
}

QSize TwoLineEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Must leave room for what paint() draws. With a font height of 16 the row is 38 high: the
    // second line starts at 2 + 16 = 18, which leaves 20 for the smaller font.
    if (!index.data(kSecondTextRole).toString().isEmpty())
        size.setHeight(option.fontMetrics.height() * 2 + 6);
    return size;
}

SpeechModelPicker::SpeechModelPicker(SpeechModelPickerLinks links, QList<ModelProfile> profiles,
                                     std::optional<QString> selectedId, std::function<void(QString)> onChanged,
                                     QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_profiles(std::move(profiles)),
      m_selected(std::move(selectedId)),
      m_onChanged(std::move(onChanged))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The first rebuild gives the widget content straight away, either the empty-catalogue message
    // or the checking line. Reading the installed ids makes sense only when there are profiles to
    // match them with.
    rebuild();
    if (!m_profiles.isEmpty())
        load(QPointer<SpeechModelPicker>(this));
}

void SpeechModelPicker::reload()
{
    if (m_profiles.isEmpty())
        return;
    m_loading = true;
    // Forgetting the old set makes rebuild() show the checking line until the new read answers,
    // instead of a list that may be out of date.
    m_installed.reset();
    rebuild();
    load(QPointer<SpeechModelPicker>(this));
}

QCoro::Task<> SpeechModelPicker::load(QPointer<SpeechModelPicker> self)
{
    // Numbers this read so that a later one replaces it. If reload() starts read 2 while read 1 is
    // still waiting, read 1 comes back with 1 against a counter of 2 and is dropped, whichever
    // finishes first.
    const int generation = ++self->m_generation;
    // Without a source nothing counts as installed; a failed read stays unknown.
    std::optional<QSet<QString>> installed;
    if (!self->m_links.installedIds)
        installed = QSet<QString>();
    else {
        try {
            // A copy held by the coroutine, so the callable and its captures survive the wait even
            // if the picker does not.
            const auto read = self->m_links.installedIds;
            installed = co_await read();
        } catch (const std::exception&) {
        }
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    self->m_installed = installed;
    self->rebuild();
    emit self->installedRead();
}

void SpeechModelPicker::setSelectedId(std::optional<QString> id)
{
    // An unchanged id returns early, which avoids replacing the box each time the owner reapplies
    // its choices for another reason, such as the translate tick.
    if (id == m_selected)
        return;
    m_selected = std::move(id);
    rebuild();
}

void SpeechModelPicker::setOutlook(SpeechOutlook outlook)
{
    if (outlook == m_outlook)
        return;
    m_outlook = outlook;
    rebuild();
}

void SpeechModelPicker::rebuild()
{
    if (m_content) {
        // The old content may hold the box whose signal led here, by way of choose(), the owner's
        // callback and setSelectedId(). Deleting it at once would destroy the sender in the middle
        // of its signal, so it is hidden now and deleted from the event loop.
        m_content->hide();
        m_content->deleteLater();
    }
    // These point into the old content. Clearing them first means that afterwards only the widgets
    // of the state built below are set; choose() relies on m_box being null when there is no list.
    m_box = nullptr;
    m_message = nullptr;
    m_add = nullptr;
    auto* content = new QWidget(this);
    m_content = content;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_layout->addWidget(content);

    if (m_profiles.isEmpty()) {
        m_message = new QLabel(QStringLiteral("No ASR profiles available in the catalog. Tessaly needs at least one "
                                              "ASR model to be configured."),
                               content);
        m_message->setWordWrap(true);
        styleLabel(m_message, 10, TextTone::Warning);
        layout->addWidget(m_message);
        return;
    }
    // An empty m_installed means "not known", which differs from a known but empty set: the first
    // shows this line, the second the offer to add a model below.
    if (m_loading || !m_installed) {
        auto* line = new QHBoxLayout;
        line->addWidget(new ProgressRing(16, 2.0, content));
        m_message = new QLabel(QStringLiteral("Checking which models are installed…"), content);
        line->addWidget(m_message, 1);
        layout->addLayout(line);
        return;
    }
    // Points into m_profiles, which does not change during this call. The rows therefore keep the
    // catalogue's order, and installed ids that the catalogue does not offer are left out.
    QList<const ModelProfile*> installed;
    for (const ModelProfile& p : std::as_const(m_profiles))
        if (m_installed->contains(p.profileId))
            installed.append(&p);
    if (installed.isEmpty()) {
        m_message = new QLabel(
            QStringLiteral("No speech-recognition model is installed yet, so there is nothing to generate with."),
            content);
        m_message->setWordWrap(true);
        styleLabel(m_message, 10, TextTone::Warning);
        layout->addWidget(m_message);
        m_add = new KitButton(QStringLiteral("Add a model…"), KitButton::Kind::Standard, content);
        m_add->setIcon(kitIcon(QStringLiteral("add"), palette().color(QPalette::ButtonText)));
        connect(m_add, &QPushButton::clicked, this, [this] { openAddModel(QPointer<SpeechModelPicker>(this)); });
        layout->addWidget(m_add, 0, Qt::AlignLeft);
        return;
    }

    const QStringList recommended = recommendedAsrModelIds(m_outlook.videoMemoryMiB);
    m_box = new ComboBox(content);
    m_box->setItemDelegate(new TwoLineEntryDelegate(m_box));
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Row 0 stays current when no row matches m_selected.
    int current = 0;
    for (const ModelProfile* p : std::as_const(installed)) {
        QString text = p->displayName;
        if (recommended.contains(p->profileId))
            text += QStringLiteral("  (recommended)");
        m_box->addItem(text, p->profileId);
        m_box->setItemData(m_box->count() - 1, pickerHardwareNeed(*p), TwoLineEntryDelegate::kSecondTextRole);
        if (m_selected && *m_selected == p->profileId)
            current = m_box->count() - 1;
    }
    // Added after the models and carrying a marker value instead of a profile id, which is how
    // choose() tells it apart. With three installed models it sits at index 3.
    m_box->addItem(QStringLiteral("Add a model…"), kAddModelValue);
    m_box->setCurrentIndex(current);
    connect(m_box, &QComboBox::activated, this, [this](int index) { choose(index); });
    layout->addWidget(m_box);
}

void SpeechModelPicker::choose(int index)
{
    if (!m_box || index < 0 || index >= m_box->count())
        return;
    const QString value = m_box->itemData(index).toString();
    if (value == kAddModelValue) {
        // The entry is an action, not a choice: the shown model stays.
        rebuild();
        openAddModel(QPointer<SpeechModelPicker>(this));
        return;
    }
    // m_selected is not changed here. The owner stores the id and passes it back through
    // setSelectedId(), so picker and note move together.
    if (m_onChanged)
        m_onChanged(value);
}

QCoro::Task<> SpeechModelPicker::openAddModel(QPointer<SpeechModelPicker> self)
{
    if (!self->m_links.addModel)
        co_return;
    // Callable and profile list are copied into the coroutine, since the add flow may stay open
    // longer than the picker lives.
    const auto add = self->m_links.addModel;
    const QList<ModelProfile> profiles = self->m_profiles;
    const QPointer<QWidget> from(self.data());
    const std::optional<QString> added = co_await add(from, profiles);
    if (!self || !added)
        co_return;
    // The new model is not in the known set yet, so the ids are read again before the pick is
    // reported. The owner then sets the new id, and the rebuild after that read can select its
    // row.
    self->reload();
    if (self->m_onChanged)
        self->m_onChanged(*added);
}

SpeechModelHardwareNote::SpeechModelHardwareNote(QList<ModelProfile> profiles, std::optional<QString> selectedId,
                                                 QWidget* parent)
    : QWidget(parent), m_profiles(std::move(profiles)), m_selected(std::move(selectedId))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void SpeechModelHardwareNote::setSelectedId(std::optional<QString> id)
{
    m_selected = std::move(id);
    rebuild();
}

void SpeechModelHardwareNote::setOutlook(SpeechOutlook outlook)
{
    m_outlook = outlook;
    rebuild();
}

void SpeechModelHardwareNote::rebuild()
{
    // The previous notice goes first, so the early returns below leave the note empty rather than
    // showing advice for another profile.
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    if (m_profiles.isEmpty())
        return;
    // With nothing chosen yet, the first profile is judged in its place.
    const QString id = m_selected.value_or(m_profiles.first().profileId);
    const ModelProfile* chosen = pickerProfile(m_profiles, id);
    if (!chosen)
        chosen = &m_profiles.first();
    if (chosen->modelFamily != QLatin1String("whisper"))
        return;
    const bool recommended = recommendedAsrModelIds(m_outlook.videoMemoryMiB).contains(id);
    const HardwareFitVerdict verdict = hardwareFitFor(m_outlook, id, recommended);
    // Only the two slow verdicts create a notice, with a stronger tone for the slower one. Other
    // results leave m_notice null and the widget empty.
    if (verdict.fit == ModelHardwareFit::verySlow)
        m_notice = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Slow on this hardware"), verdict.message,
                                 nullptr, true, this);
    else if (verdict.fit == ModelHardwareFit::slow)
        m_notice = new NoticeBar(NoticeSeverity::Info, QStringLiteral("May be slow without a GPU"), verdict.message,
                                 nullptr, true, this);
    if (m_notice) {
        m_notice->setClosable(false);
        m_layout->addWidget(m_notice);
    }
}

}  // namespace pel
