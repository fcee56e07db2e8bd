// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/editor/ui/CueEditorDialog.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "media/player/PelPlayerController.h"

#include <QCoro/QCoroSignal>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Runs the cue editing window: a video preview with the current cue drawn over it, a painted list
// of cues, fields for the chosen cue, and saving. A widget's slot changes m_state and then usually
// calls edited(), which redraws the rows, refills the widgets and looks for the current cue again.
// The player reports back through syncCurrentCue(), which moves the highlight and may scroll the
// list. m_filling marks values the code itself puts into widgets, and m_busy holds off input while
// a save or silence search runs. Storing goes through the functions passed in as writes.
QColor editorWarning()
{
    return KitTheme::current().isDark() ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xB8, 0x5B, 0x00);
}

QColor editorError()
{
    return KitTheme::current().isDark() ? QColor(0xFC, 0xA5, 0xA5) : QColor(0x99, 0x1B, 0x1B);
}

QColor editorAccent()
{
    return toQColor(KitTheme::current().palette().accentColor());
}

QFont editorMono(double points)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(points);
    return f;
}

// Compared with the raw confidence, while the percentage on screen is rounded: 0.746 reads as 75%
// but is still drawn as low. Exactly 0.75 does not count as low.
constexpr double kLowConfidence = 0.75;

class CueRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Two text lines plus the room paint() takes away: 6 for the box margins, 8 for the inner
        // margins and 2 between the lines, with 2 to spare. A 16 pixel font gives rows of 50.
        // Change this together with the numbers in paint().
        return {0, option.fontMetrics.height() * 2 + 18};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const CueListModel*>(index.model());
        // The rows of the model and the cues of the state can differ for a moment, because the
        // delete button shrinks the state before it reloads the model.
        if (!model || index.row() >= model->state().cues().size())
            return;
        const CueEditorState& state = model->state();
        const int i = index.row();
        const EditorCue& cue = state.cues()[i];
        const AppPalette& palette = KitTheme::current().palette();
        // The view uses one painter for its rows, so the pen, brush, font and antialiasing set
        // below have to be undone by the restore() at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(2, 3, -2, -3);
        const bool current = state.currentCue() == i;
        const bool low = cue.confidence && *cue.confidence < kLowConfidence;
        QColor fill = toQColor(palette.cardBackgroundColor());
        QColor border = toQColor(palette.borderColor());
        // Being current wins over low confidence for the fill. Selection is handled afterwards and
        // changes just the border, so a selected row still shows whether it is current or
        // doubtful.
        if (current) {
            fill = editorAccent();
            fill.setAlphaF(0.16);
            border = editorAccent();
        } else if (low) {
            fill = editorWarning();
            fill.setAlphaF(0.08);
            border = editorWarning();
        }
        if (option.state & QStyle::State_Selected)
            border = editorAccent();
        p->setPen(QPen(border, (option.state & QStyle::State_Selected) ? 2 : 1));
        p->setBrush(fill);
        p->drawRoundedRect(box, 6, 6);
        const QRectF inner = box.adjusted(10, 4, -10, -4);
        const int line = option.fontMetrics.height();
        const QFont mono = editorMono(8.5);
        p->setFont(mono);
        p->setPen(toQColor(palette.secondaryTextColor()));
        const QString times = QStringLiteral("in ") + cue.inField + QStringLiteral("   out ") + cue.outField;
        p->drawText(QRectF(inner.left(), inner.top(), 260, line), Qt::AlignLeft | Qt::AlignVCenter, times);
        const QString length = formatCueDuration(state.shownEnd(i) - state.shownStart(i));
        p->drawText(QRectF(inner.left(), inner.top() + line + 2, 90, line), Qt::AlignLeft | Qt::AlignVCenter, length);
        if (cue.confidence) {
            QFont f = mono;
            f.setBold(low);
            p->setFont(f);
            p->setPen(low ? editorWarning() : toQColor(palette.mutedTextColor()));
            p->drawText(QRectF(inner.left() + 90, inner.top() + line + 2, 60, line), Qt::AlignLeft | Qt::AlignVCenter,
                        QString::number(std::lround(*cue.confidence * 100)) + u'%');
        }
        p->setFont(option.font);
        // The times take 260 pixels on the left, so the text starts 10 further on. A very narrow
        // list would make the width negative, which the lower bound of 0 prevents.
        const double textLeft = inner.left() + 270;
        const double width = std::max(0.0, inner.right() - textLeft);
        p->setPen(toQColor(palette.primaryTextColor()));
        // A row has one line for the text, so line breaks are drawn as a return symbol. This works
        // on a copy; the cue keeps its breaks.
        const QString text = QString(cue.text).replace(u'\n', QStringLiteral(" \u23ce "));
        p->drawText(QRectF(textLeft, inner.top(), width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, int(width)));
        QString note;
        QColor noteColor;
        // There is room for one note under the text, and an error on the cue takes it before the
        // overlap warning does.
        if (cue.error) {
            note = *cue.error;
            noteColor = editorError();
        } else if (state.cueRunsIntoNext(i)) {
            note = QStringLiteral("Runs into the next cue \u2014 both will be on screen together.");
            noteColor = editorWarning();
        }
        if (!note.isEmpty()) {
            p->setPen(noteColor);
            p->drawText(QRectF(textLeft, inner.top() + line + 2, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(note, Qt::ElideRight, int(width)));
        }
        p->restore();
    }
};

}  // namespace

QVariant CueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_state.cues().size())
        return {};
    // The delegate paints straight from the state and doesn't ask for these roles; the text is
    // given here for the view's own uses, such as accessibility.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_state.cues()[index.row()].text;
    return {};
}

// The order matters: the state is loaded and the player made before buildLayout(), which builds
// the list model on the state and hands the player to the video surface. The signals are connected
// after it, because their slots touch widgets that it creates.
CueEditorDialog::CueEditorDialog(db::SubtitleReviewItem item, CueEditorServices services, CueEditorWrites writes,
                                 QWidget* parent)
    : QDialog(parent), m_item(std::move(item)), m_services(std::move(services)), m_writes(std::move(writes))
{
    setWindowTitle(QStringLiteral("Edit & align"));
    setModal(true);
    m_state.load(m_item.subtitleContent, m_item.format, m_item.segmentConfidenceJson.value_or(QString()));
    m_player = new player::PelPlayerController(this);
    buildLayout();
    connect(m_player, &player::PelPlayerController::changed, this, [this] { syncCurrentCue(); });
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { refresh(); });
    refresh();
}

CueEditorDialog::~CueEditorDialog()
{
    *m_alive = false;
    // Deleted by hand while m_player and the dialog's members still exist. The player is a child
    // of the dialog and goes later, in the base class destructor. Before that, the cleared flag
    // has told waiting coroutines to leave the dialog alone.
    delete m_surface.data();
}

double CueEditorDialog::position() const
{
    // The player counts in microseconds and the editor in seconds: 83450000 becomes 83.45.
    return double(m_player->position()) / 1e6;
}

void CueEditorDialog::buildLayout()
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    addTitleAndVideo(col);
    addOffsetRow(col);
    addCueListHeader(col);
    addCueList(col);
    addChosenCueFields(col);
    addDialogButtons(col);
    // Has to come last. Choosing a row fires currentChanged, and refreshEditorPane() then writes
    // into the fields that addChosenCueFields() has made.
    if (!m_state.cues().isEmpty())
        m_list->setCurrentIndex(m_model->index(0));
}

void CueEditorDialog::addTitleAndVideo(QVBoxLayout* col)
{
    auto* title = new QLabel(this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    title->setFont(bold);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(QStringLiteral("Edit & align \u2014 ") + m_item.videoFileName);
    title->setToolTip(m_item.videoFileName);
    col->addWidget(title);

    // The surface is optional. Without one the dialog still edits cues, and the overlay label is
    // made anyway but kept hidden, so refreshOverlay() can set its text without checking for null.
    if (m_services.makeSurface) {
        player::PlayerSessionOptions options;
        player::PlayerSource source;
        source.path = m_item.videoPath;
        source.label = m_item.videoFileName;
        options.sources << source;
        options.controller = m_player;
        m_surface = m_services.makeSurface(options, this);
    }
    if (m_surface) {
        m_surface->setMinimumHeight(220);
        m_surface->setMaximumHeight(520);
        col->addWidget(m_surface, 2);
        m_overlay = new QLabel(m_surface);
    } else {
        m_overlay = new QLabel(this);
        m_overlay->hide();
    }
    // The label lies over the video, so clicks have to pass through it to reach the player
    // surface.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setWordWrap(true);
    QFont overlayFont = m_overlay->font();
    overlayFont.setPointSizeF(18);
    overlayFont.setWeight(QFont::Medium);
    m_overlay->setFont(overlayFont);
    m_overlay->setStyleSheet(
        QStringLiteral("color: white; background: rgba(0, 0, 0, 204); border-radius: 8px; padding: 6px 10px;"));
}

void CueEditorDialog::addOffsetRow(QVBoxLayout* col)
{
    auto* offset = new QHBoxLayout;
    offset->addWidget(new QLabel(QStringLiteral("Alignment offset"), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    // Covers the same 30 seconds either way as CueEditorState::kOffsetLimit; 125 on the slider
    // stands for 1.25 s.
    m_slider->setRange(-3000, 3000);  // hundredths of a second
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // refresh() also moves the slider, to a value rounded to hundredths. Without this check
        // that rounded value would come back as a new offset, as if the user had dragged the
        // handle.
        if (m_filling)
            return;
        m_state.setEditorOffset(double(v) / 100, position());
        edited();
    });
    offset->addWidget(m_slider, 1);
    for (const double step : {-1.0, -0.25, -0.05, 0.05, 0.25, 1.0}) {
        // QString::number() writes the minus sign but no plus, so the plus is added for steps
        // above 0: "-0.25" and "+0.25".
        auto* b = new KitButton((step > 0 ? QStringLiteral("+") : QString()) + QString::number(step),
                                KitButton::Kind::Standard, this);
        connect(b, &QPushButton::clicked, this, [this, step] {
            m_state.setEditorOffset(m_state.offset() + step, position());
            edited();
        });
        offset->addWidget(b);
        m_steps << b;
    }
    m_offsetField = new QLineEdit(this);
    m_offsetField->setFont(editorMono(9.5));
    m_offsetField->setAlignment(Qt::AlignRight);
    m_offsetField->setFixedWidth(72);
    m_offsetField->setToolTip(QStringLiteral("Type an offset in seconds"));
    connect(m_offsetField, &QLineEdit::editingFinished, this, [this] {
        if (m_filling)
            return;
        m_state.applyTypedOffset(m_offsetField->text(), position());
        edited();
    });
    offset->addWidget(m_offsetField);
    offset->addWidget(new QLabel(QStringLiteral("s"), this));
    col->addLayout(offset);
}

void CueEditorDialog::addCueListHeader(QVBoxLayout* col)
{
    auto* header = new QHBoxLayout;
    m_count = new QLabel(this);
    QFont countFont = m_count->font();
    countFont.setBold(true);
    m_count->setFont(countFont);
    header->addWidget(m_count);
    header->addStretch(1);
    m_follow = new KitButton(QStringLiteral("Follow video"), KitButton::Kind::Standard, this);
    connect(m_follow, &QPushButton::clicked, this, [this] {
        // Turning following on brings the list to the current cue at once; otherwise it would stay
        // put until the next cue begins.
        setFollowing(!m_following);
        if (m_following && m_state.currentCue() >= 0)
            scrollToCue(m_state.currentCue());
    });
    header->addWidget(m_follow);
    m_fix = new KitButton(QStringLiteral("Fix common problems"), KitButton::Kind::Standard, this);
    m_fix->setToolTip(
        QStringLiteral("Find repeated cues, invented lines, overlaps and over-long lines, and say what "
                       "it would change before changing anything"));
    connect(m_fix, &QPushButton::clicked, this, [this] { fixCommonProblems(); });
    header->addWidget(m_fix);
    m_fitAll = new KitButton(QStringLiteral("Fit all to reading speed"), KitButton::Kind::Standard, this);
    m_fitAll->setToolTip(
        QStringLiteral("Give every cue the on-screen time the generator would now give it: at least "
                       "1.5s, longer for a longer line, never into the next cue"));
    connect(m_fitAll, &QPushButton::clicked, this, [this] {
        m_state.fitAllCuesToReading();
        edited();
    });
    header->addWidget(m_fitAll);
    col->addLayout(header);
}

void CueEditorDialog::addCueList(QVBoxLayout* col)
{
    m_model = new CueListModel(m_state, this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CueRowDelegate(m_list));
    // Holds because sizeHint() depends on the font alone. Rows of differing height, say for
    // wrapped text, would be laid out wrongly with this on.
    m_list->setUniformItemSizes(true);
    // scrollToCue() reckons in pixels, so the scroll bar's value has to be in pixels as well, not
    // in rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(3);
    col->addWidget(m_list, 3);
    // The selection model comes with setModel(), so this connection has to follow it; setting
    // another model later would leave it tied to the old selection.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { refreshEditorPane(); });
    // Only a click moves the player. Going through the list with the arrow keys fills the fields
    // below but leaves the video where it is.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!m_busy)
            jumpPlayerToCue(index.row());
    });
    // A scroll the user makes stops following; the editor's own do not.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_following || m_autoScrolling)
            return;
        // The decision waits for the next turn of the event loop and is checked again there, so a
        // scroll step that has meanwhile turned into the editor's own, or a following already
        // ended, is not taken for the user's.
        QTimer::singleShot(0, this, [this] {
            if (m_following && !m_autoScrolling)
                setFollowing(false);
        });
    });
    m_noCues = new QLabel(QStringLiteral("No cues could be parsed from this subtitle."), this);
    m_noCues->setAlignment(Qt::AlignCenter);
    col->addWidget(m_noCues, 3);
}

void CueEditorDialog::addChosenCueFields(QVBoxLayout* col)
{
    m_pane = new QWidget(this);
    auto* pane = new QHBoxLayout(m_pane);
    pane->setContentsMargins(0, 0, 0, 0);
    auto* times = new QVBoxLayout;
    const auto timeField = [this, times](const QString& label, CueTimeField which) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(label, m_pane));
        auto* field = new QLineEdit(m_pane);
        field->setFont(editorMono(9));
        field->setFixedWidth(110);
        connect(field, &QLineEdit::editingFinished, this, [this, field, which] {
            const int i = selectedCue();
            if (m_filling || i < 0)
                return;
            // The result is not needed: edited() redraws in both cases and shows the cue as the
            // state now has it, along with any error on it.
            m_state.commitCueTime(i, which, field->text(), position());
            edited();
        });
        row->addWidget(field);
        times->addLayout(row);
        return field;
    };
    m_in = timeField(QStringLiteral("in"), CueTimeField::In);
    m_out = timeField(QStringLiteral("out"), CueTimeField::Out);
    m_length = new QLabel(m_pane);
    m_length->setFont(editorMono(8.5));
    times->addWidget(m_length);
    pane->addLayout(times);
    auto* textColumn = new QVBoxLayout;
    m_text = new QPlainTextEdit(m_pane);
    m_text->setFixedHeight(64);
    // Fires on each keystroke, so it redraws just the rows and the overlay and doesn't go through
    // edited(). The times stay as they are, and the text box already holds the new text.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        const int i = selectedCue();
        if (m_filling || i < 0)
            return;
        m_state.setCueText(i, m_text->toPlainText(), position());
        m_model->refreshRows();
        refreshOverlay();
    });
    textColumn->addWidget(m_text);
    m_note = new QLabel(m_pane);
    m_note->setWordWrap(true);
    textColumn->addWidget(m_note);
    pane->addLayout(textColumn, 1);
    auto* rowButtons = new QVBoxLayout;
    const auto rowButton = [this, rowButtons](const QString& icon, const QString& tip, std::function<void(int)> act) {
        auto* b = new IconButton(icon, tip, m_pane);
        // The cue is looked up at the click, not when the button is made, so one set of buttons
        // serves whichever row is chosen.
        connect(b, &QToolButton::clicked, this, [this, act] {
            const int i = selectedCue();
            if (i >= 0 && !m_busy)
                act(i);
        });
        rowButtons->addWidget(b);
        m_rowButtons << b;
        return b;
    };
    rowButton(QStringLiteral("chevron-right"), QStringLiteral("Jump the player to this cue"),
              [this](int i) { jumpPlayerToCue(i); });
    rowButton(QStringLiteral("refresh"), QStringLiteral("Give this cue the on-screen time it needs to be read"),
              [this](int i) {
                  m_state.fitCueToReading(i);
                  edited();
              });
    IconButton* remove = rowButton(QStringLiteral("trash"), QStringLiteral("Delete this cue"), [this](int i) {
        m_state.deleteCue(i, position());
        // selectCue() asks the model for an index, so the model must know the new number of rows
        // first. The choice then stays at the same row, which now holds the following cue;
        // deleting row 4 of five leaves four, and row 3 is chosen.
        m_model->reload();
        if (!m_state.cues().isEmpty())
            selectCue(std::min(i, int(m_state.cues().size()) - 1));
        edited();
    });
    remove->setColorOverride(editorError());
    pane->addLayout(rowButtons);
    col->addWidget(m_pane);
}

void CueEditorDialog::addDialogButtons(QVBoxLayout* col)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            done(QDialog::Rejected);
    });
    buttons->addWidget(m_cancel);
    m_saveButton = new KitButton(QStringLiteral("Save changes"), KitButton::Kind::Standard, this);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveCueEdits(false); });
    buttons->addWidget(m_saveButton);
    // In button text a single ampersand marks a shortcut key, so it is doubled to appear as a
    // character.
    m_approveButton = new KitButton(QStringLiteral("Save && approve"), KitButton::Kind::Accent, this);
    connect(m_approveButton, &QPushButton::clicked, this, [this] { saveCueEdits(true); });
    buttons->addWidget(m_approveButton);
    col->addLayout(buttons);
}

void CueEditorDialog::start()
{
    if (m_started)
        return;
    m_started = true;
    warmup(0);
}

// The video's own subtitles are switched off under the overlay, a few times
// while the player comes up.
void CueEditorDialog::warmup(int attempt)
{
    // Each wait starts when the one before has run out, so the attempts come about 0, 400, 1600
    // and 4100 ms after start().
    static constexpr int waits[] = {0, 400, 1200, 2500};
    if (attempt >= int(std::size(waits)))
        return;
    QTimer::singleShot(waits[attempt], this, [this, attempt] {
        // The coroutine lambda captures nothing and takes the player as a parameter. Parameters
        // are kept in the coroutine's own frame, while captures would be gone with the temporary
        // lambda at its first wait. The QPointer covers a player deleted in between, and a failure
        // is ignored because a later attempt may follow.
        if (m_player->isBound())
            [](QPointer<player::PelPlayerController> c) -> QCoro::Task<> {
                try {
                    if (c)
                        co_await c->setSubtitleTrack(std::nullopt);
                } catch (const std::exception&) {
                }
            }(m_player);
        warmup(attempt + 1);
    });
}

int CueEditorDialog::selectedCue() const
{
    const QModelIndex current = m_list->currentIndex();
    // Gives -1 when nothing is chosen or the row lies past the last cue, so callers need test only
    // for a negative number.
    return current.isValid() && current.row() < m_state.cues().size() ? current.row() : -1;
}

void CueEditorDialog::selectCue(int i)
{
    if (i >= 0 && i < m_state.cues().size())
        m_list->setCurrentIndex(m_model->index(i));
}

void CueEditorDialog::edited()
{
    // The current cue is looked up last, since changed times or a new offset can put a different
    // cue under the same player position.
    m_model->refreshRows();
    refresh();
    syncCurrentCue();
}

void CueEditorDialog::refresh()
{
    const bool any = !m_state.cues().isEmpty();
    // Lowered again before refreshEditorPane() is called, because that method raises and lowers
    // the flag for itself.
    m_filling = true;
    m_slider->setValue(int(std::lround(std::clamp(m_state.offset(), -30.0, 30.0) * 100)));
    if (!m_offsetField->hasFocus())
        m_offsetField->setText(m_state.offsetField());
    m_filling = false;
    m_slider->setEnabled(!m_busy);
    for (KitButton* b : m_steps)
        b->setEnabled(!m_busy);
    m_offsetField->setEnabled(!m_busy);
    m_count->setText(QStringLiteral("Cues (%1)").arg(m_state.cues().size()));
    m_follow->setEnabled(any);
    m_follow->setText(m_following ? QStringLiteral("Following video") : QStringLiteral("Follow video"));
    m_follow->setToolTip(m_following ? QStringLiteral("The list is following the video. Scroll it to stop.")
                                     : QStringLiteral("Jump back to the cue the video is on and keep up with it"));
    m_follow->setStyleSheet(m_following ? QStringLiteral("color: %1; background: %2;")
                                              .arg(editorAccent().name(),
                                                   [] {
                                                       QColor c = editorAccent();
                                                       c.setAlphaF(0.16);
                                                       return c.name(QColor::HexArgb);
                                                   }())
                                        : QString());
    m_fitAll->setEnabled(any && !m_busy);
    m_fix->setEnabled(any && !m_busy);
    m_list->setVisible(any);
    m_noCues->setVisible(!any);
    m_pane->setVisible(any);
    m_cancel->setEnabled(!m_busy);
    m_saveButton->setEnabled(!m_busy);
    m_approveButton->setEnabled(!m_busy);
    refreshEditorPane();
    refreshOverlay();
}

void CueEditorDialog::refreshEditorPane()
{
    const int i = selectedCue();
    const bool has = i >= 0;
    m_filling = true;
    if (has) {
        const EditorCue& cue = m_state.cues()[i];
        // A field being typed in is left alone. A refresh can arrive in the middle of typing, for
        // instance when playback makes the list follow again, and would replace a half-typed time.
        if (!m_in->hasFocus())
            m_in->setText(cue.inField);
        if (!m_out->hasFocus())
            m_out->setText(cue.outField);
        // Set only when it differs, because setPlainText() throws away the cursor position and the
        // undo history. After a keystroke both texts are already equal.
        if (m_text->toPlainText() != cue.text)
            m_text->setPlainText(cue.text);
        QString length = formatCueDuration(m_state.shownEnd(i) - m_state.shownStart(i));
        m_length->setToolTip(QString());
        if (cue.confidence) {
            const bool low = *cue.confidence < kLowConfidence;
            length += QStringLiteral("  ") + QString::number(std::lround(*cue.confidence * 100)) + u'%';
            m_length->setToolTip(low ? QStringLiteral("Low generator confidence \u2014 check this line")
                                     : QStringLiteral("Generator confidence"));
        }
        m_length->setText(length);
        if (cue.error) {
            m_note->setText(*cue.error);
            m_note->setStyleSheet(QStringLiteral("color: %1;").arg(editorError().name()));
        } else if (m_state.cueRunsIntoNext(i)) {
            m_note->setText(QStringLiteral("Runs into the next cue \u2014 both will be on screen together."));
            m_note->setStyleSheet(QStringLiteral("color: %1;").arg(editorWarning().name()));
        } else {
            m_note->clear();
        }
    }
    m_filling = false;
    m_in->setEnabled(has && !m_busy);
    m_out->setEnabled(has && !m_busy);
    m_text->setEnabled(has && !m_busy);
    for (IconButton* b : m_rowButtons)
        b->setEnabled(has && !m_busy);
}

void CueEditorDialog::refreshOverlay()
{
    const int i = m_state.currentCue();
    // The current cue can be -1, or a number past the end after cues were removed; both give an
    // empty overlay, as does a cue of nothing but spaces.
    const QString text = i >= 0 && i < m_state.cues().size() ? m_state.cues()[i].text.trimmed() : QString();
    m_overlay->setText(text);
    // Without a surface the label belongs to the dialog and sits in no layout, so showing it would
    // put it over the other controls.
    if (m_surface)
        m_overlay->setVisible(!text.isEmpty());
    placeOverlay();
}

void CueEditorDialog::placeOverlay()
{
    if (!m_surface)
        return;
    const int margin = 16;
    const int width = std::max(0, m_surface->width() - 2 * margin);
    // A wrapped label gives its height for the width; when that isn't positive, the size hint
    // stands in.
    const int height =
        m_overlay->heightForWidth(width) > 0 ? m_overlay->heightForWidth(width) : m_overlay->sizeHint().height();
    // Keeps 139 pixels free below the label. On a surface 800 by 450 a label 60 high gets x 16, y
    // 251 and width 768. Where the room is too small it starts at the top edge.
    m_overlay->setGeometry(margin, std::max(0, m_surface->height() - 139 - height), width, height);
    m_overlay->raise();
}

void CueEditorDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeOverlay();
}

void CueEditorDialog::setFollowing(bool on)
{
    m_following = on;
    refresh();
}

void CueEditorDialog::syncCurrentCue()
{
    // The player's changed signal also comes when no new cue begins, so the work below is done
    // only when the current cue differs from the last one.
    if (!m_state.syncCurrentCue(position()))
        return;
    const int i = m_state.currentCue();
    m_model->refreshRows();
    refreshOverlay();
    if (i < 0)
        return;
    if (!m_following) {
        const QRect row = m_list->visualRect(m_model->index(i));
        // Following resumes by itself once the current cue's row is at least partly in view, so a
        // user who scrolls back to the playing cue needs no button. The list doesn't move yet;
        // scrolling starts with the next change of cue.
        if (row.isValid() && row.bottom() > 0 && row.top() < m_list->viewport()->height()) {
            m_following = true;
            refresh();
        }
        return;
    }
    scrollToCue(i);
}

void CueEditorDialog::scrollToCue(int i)
{
    if (i < 0 || i >= m_model->rowCount())
        return;
    // Raised before the bar moves, so that the valueChanged slot doesn't take these steps for a
    // scroll by the user and stop following.
    m_autoScrolling = true;
    QScrollBar* bar = m_list->verticalScrollBar();
    const QRect row = m_list->visualRect(m_model->index(i));
    // visualRect() counts from the top of the visible part, so the bar's value is added to get the
    // place in the whole list. The row is to land 30% down: value 500, row top 300 and height 400
    // give 500 + 300 - 120 = 680, kept within the bar's range.
    const int target =
        std::clamp(bar->value() + row.top() - int(m_list->viewport()->height() * 0.3), bar->minimum(), bar->maximum());
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    connect(animation, &QPropertyAnimation::finished, this, [this] { m_autoScrolling = false; });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CueEditorDialog::jumpPlayerToCue(int i)
{
    if (i < 0 || i >= m_state.cues().size())
        return;
    // The stored start has no offset, so it is added here to reach the moment at which the cue is
    // shown.
    const double seconds = m_state.cues()[i].start + m_state.offset();
    if (!std::isfinite(seconds))
        return;
    // Rounded to whole milliseconds, the unit in which currentCueAt() compares, and then turned
    // into microseconds for the player: 12.3456 s with an offset of -0.25 gives 12096 ms and a
    // seek to 12096000.
    const qint64 ms = qint64(std::llround(seconds * 1000));
    [](QPointer<player::PelPlayerController> c, qint64 target) -> QCoro::Task<> {
        try {
            if (c)
                co_await c->seek(target * 1000);
        } catch (const std::exception&) {
        }
    }(m_player, ms);
}

QCoro::Task<> CueEditorDialog::saveCueEdits(bool approve)
{
    if (m_busy)
        co_return;
    // The coroutine can outlast the dialog. It holds its own share of the flag that the destructor
    // clears, and has to look at it after a wait before touching any member.
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    refresh();
    db::SubtitleReviewItem item = m_item;
    item.subtitleContent = m_state.editedCuesSrt();
    item.format = QStringLiteral("srt");
    // editedCuesSrt() has already written the offset into the times: a cue at 10 s with an offset
    // of 0.5 is stored as 00:00:10,500. Keeping an offset beside it would shift the cue a second
    // time.
    item.timeshiftOffset.reset();
    std::optional<QString> failure;
    // Copied out of the members, so that the approval can still follow a finished save when the
    // dialog has gone in the meantime.
    const auto save = m_writes.save;
    const auto approveItem = m_writes.approve;
    try {
        co_await save(item);
        // Done before the approval, so if that fails the next attempt starts from the item as
        // saved. m_state isn't changed by saving, and a retry writes the same text again.
        if (*alive)
            m_item = item;
        if (approve)
            co_await approveItem(item.id);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!*alive)
        co_return;
    if (failure) {
        m_busy = false;
        refresh();
        ScreenNotices(this, ScreenNotices::Host::Own)
            .notice(NoticeSeverity::Error, QStringLiteral("Could not save your subtitle edits"),
                    QStringLiteral("Your edits are still on screen. Try saving again.\n") + *failure, 8000);
        co_return;
    }
    // true stands for saved and approved, false for saved only. m_busy stays set on this path, as
    // the dialog is closing.
    m_outcome = approve;
    done(QDialog::Accepted);
}

QCoro::Task<> CueEditorDialog::fixCommonProblems()
{
    if (m_busy || m_state.cues().isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<CueEditorDialog> self(this);
    // Taken before the wait. m_busy then keeps the cues from being edited while the silences are
    // searched for, so the snapshot still matches them afterwards.
    const QList<TranscriptSegment> segments = m_state.cueSegments();
    m_busy = true;
    refresh();
    QList<Silence> silences;
    const auto detect = m_services.detectSilences;
    const QString video = m_item.videoPath;
    try {
        // Silence detection is an extra: when there is no detector, or it throws, the list stays
        // empty and the clean-up runs on the cues alone.
        if (detect)
            silences = co_await detect(video);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("CueEditorDialog"),
                QStringLiteral("Fix common problems: silence pass skipped \u2014 ") + errorText(e));
    }
    if (!*alive)
        co_return;
    m_busy = false;
    refresh();
    // Works on the snapshot and leaves m_state alone, so its findings can be listed in the
    // question first; they are applied only after a yes.
    const TranscriptCleanupResult cleaned = cleanTranscript(segments, silences);
    const ScreenNotices notices(this, ScreenNotices::Host::Own);
    const int changes = cleanupChangeCount(cleaned.summary);
    if (changes == 0) {
        notices.notice(NoticeSeverity::Success, QStringLiteral("Nothing to fix"),
                       QStringLiteral("No repeated cues, invented lines, sound descriptions, cues over silence, "
                                      "overlaps or over-long lines in this subtitle."));
        co_return;
    }
    const QStringList lines = subtitleCleanupSummaryLines(cleaned.summary);
    QString text;
    for (const QString& line : lines)
        text += QStringLiteral("- ") + line + u'\n';
    if (!cleaned.summary.samples.isEmpty()) {
        text += QStringLiteral("\nLines it would remove:\n");
        for (const QString& sample : cleaned.summary.samples)
            text += u'"' + QFontMetrics(font()).elidedText(QString(sample).replace(u'\n', u' '), Qt::ElideRight, 600) +
                    QStringLiteral("\"\n");
    }
    text += QStringLiteral(
        "\nNothing is written until you save, so this can be undone by cancelling out of the "
        "editor.");
    bool yes = false;
    if (askOverride) {
        yes = co_await askOverride(text);
    } else {
        ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Fix these?"), this));
        dialog->setContentText(text);
        dialog->setPrimaryButtonText(QStringLiteral("Fix them"));
        dialog->setCloseButtonText(QStringLiteral("Leave it"));
        const ContentDialog::Result answer = co_await askAwaited(dialog.get());
        yes = answer == ContentDialog::Result::Primary;
    }
    // The question is another wait during which the dialog can be destroyed, so this has to be
    // tested before the members are used below.
    if (!yes || !self || !*alive)
        co_return;
    m_state.applyCleanedSegments(cleaned.segments);
    // The clean-up can drop or merge cues, so old row numbers mean nothing any more: the model is
    // reloaded first and the choice goes back to the first row.
    m_model->reload();
    if (!m_state.cues().isEmpty())
        selectCue(0);
    edited();
    notices.notice(NoticeSeverity::Success, cleanupFixedTitle(changes), lines.join(QStringLiteral("; ")));
}

void CueEditorDialog::reject()
{
    // Escape and the window's close button end up here too, so neither can close the dialog during
    // a save or a silence search. done() doesn't pass through this, which lets a finished save
    // close it while busy.
    if (!m_busy)
        QDialog::reject();
}

QCoro::Task<std::optional<bool>> showCueEditor(QWidget* context, db::SubtitleReviewItem item,
                                               CueEditorServices services, CueEditorWrites writes)
{
    // The item and the functions are taken by value because this is a coroutine: references could
    // dangle once it waits for the dialog to end. The context is not used after the first wait.
    if (!context)
        co_return std::nullopt;
    QWidget* window = context->window();
    auto* dialog = new CueEditorDialog(std::move(item), std::move(services), std::move(writes), window);
    QPointer<CueEditorDialog> held(dialog);
    const QSize area = window->size();
    // Takes 92% of the window, with a lower bound that never exceeds the window itself. 1000 wide
    // gives 920; 700 wide would give 644 but is raised to 700; 3000 wide is cut to 1700.
    dialog->resize(std::clamp(int(area.width() * 0.92), std::min(720, area.width()), 1700),
                   std::clamp(int(area.height() * 0.92), std::min(560, area.height()), 1300));
    // Set up before the dialog opens, so that it is in place however the dialog ends.
    DialogEndWatch watch(dialog);
    dialog->open();
    dialog->start();
    co_await qCoro(&watch, &DialogEndWatch::ended);
    std::optional<bool> result;
    // The parent window may have been destroyed together with the dialog, in which case the result
    // stays empty. Otherwise the outcome is read before the dialog is handed over for deletion.
    if (held) {
        result = held->outcome();
        held->deleteLater();
    }
    co_return result;
}

}  // namespace pel
