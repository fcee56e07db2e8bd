// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/recipes/ui/CustomRenameDialog.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/UiScaleScope.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::recipes {

namespace {

// Read from the current theme on each call rather than cached, so widgets that ask while painting
// follow a theme change.
QColor accent()
{
    return toQColor(KitTheme::current().kitAccent());
}

QColor errorInk()
{
    return toQColor(KitTheme::current().palette().errorForeground());
}

// Warning ink picked by theme so it stays readable: a light yellow on dark backgrounds, a dark
// brown on light ones.
QColor amber()
{
    return KitTheme::current().isDark() ? QColor(0xFF, 0xD0, 0x66) : QColor(0x5D, 0x40, 0x00);
}

// Takes the colour by value, so the caller's own colour keeps its alpha. Where the result goes
// into a style sheet it is written with HexArgb, because the plain name() form would lose the
// alpha set here.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// Turns a drag's data into a drop, with exactly one of the two fields set: a new piece when it
// came from the palette, or a position when a placed chip is being moved. None means the drag is
// not one of ours or its data does not decode, and the slots then ignore it.
std::optional<RecipeDrop> dropOf(const QMimeData* mime)
{
    if (!mime)
        return std::nullopt;
    if (mime->hasFormat(kPieceMime)) {
        const std::optional<Json> json = parseJson(mime->data(kPieceMime));
        if (!json)
            return std::nullopt;
        // The piece passes through the same validating decoder as JSON from elsewhere, so a
        // payload that parses but is not a valid piece is refused here.
        const std::optional<RecipeToken> piece = decodeRecipeToken(*json);
        if (!piece)
            return std::nullopt;
        return RecipeDrop{piece, std::nullopt};
    }
    if (mime->hasFormat(kPositionMime)) {
        bool ok = false;
        const int position = mime->data(kPositionMime).toInt(&ok);
        if (ok)
            return RecipeDrop{std::nullopt, position};
    }
    return std::nullopt;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    label->setFont(f);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

// Manhattan length adds the horizontal and vertical travel. With a start distance of 10, a move of
// 6 across and 4 down begins a drag, while 5 and 4 still counts as a click.
bool pastDragDistance(const QPoint& from, const QPoint& to)
{
    return (to - from).manhattanLength() >= QApplication::startDragDistance();
}

// A digits-only box; an emptied box reads as `empty`.
int numberOf(const QString& text, int empty)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt fails for an empty text and also for a number that does not fit an int, so both give
    // `empty`.
    return ok ? value : empty;
}

// A recipe file's recipe, or why it cannot be read.
RecipeImportResult readRecipeFile(const QString& path)
{
    QFile file(path);
    // The size is tested before anything is read, so a huge file is never loaded. A missing file
    // reports size 0, passes this test and is caught by open() below, which supplies the system's
    // error text.
    if (file.size() > kMaxRecipeTextLength)
        return RecipeImportResult{std::nullopt, kRecipeTooLarge};
    if (!file.open(QIODevice::ReadOnly))
        return RecipeImportResult{std::nullopt, file.errorString()};
    // The read is capped as well, since a file can grow after the size test. The one extra byte
    // keeps a longer file from being cut to exactly the limit and passing as a complete one.
    return decodeRenameRecipeText(QString::fromUtf8(file.read(kMaxRecipeTextLength + 1)));
}

}  // namespace

// The pieces on offer, each with the values it starts with when added. The list is built on the
// first call and shared afterwards. A part piece starts by splitting at a blank here, not at the
// underscore that RecipePartToken itself defaults to.
const QList<PaletteEntry>& recipePalette()
{
    static const QList<PaletteEntry> palette{
        {QStringLiteral("Text"), RecipeTextToken{QString()}},
        {QStringLiteral("Original name"), RecipeNameToken{}},
        {QStringLiteral("Part of name"), RecipePartToken{QStringLiteral(" "), 1, false}},
        {QStringLiteral("Counter"), RecipeCounterToken{1, 1, 3}},
        {QStringLiteral("Date taken"), RecipeDateToken{RecipeDateSource::taken, RecipeDateFormat::date}},
        {QStringLiteral("Date modified"), RecipeDateToken{RecipeDateSource::modified, RecipeDateFormat::date}},
        {QStringLiteral("Today"), RecipeDateToken{RecipeDateSource::today, RecipeDateFormat::date}},
        {QStringLiteral("Version"), RecipeVersionToken{QStringLiteral("v"), 1}},
        {QStringLiteral("Extension"), RecipeExtToken{}},
    };
    return palette;
}

// Converts a drop slot into the index the piece has after the move. Slots are counted with the
// dragged piece still in place, so slots to its right shift down by one once it is taken out. In A
// B C D, dragging A (0) to slot 2 gives 1, hence B A C D; dragging D (3) to slot 1 gives 1, hence
// A D B C. Dropping A on slot 0 or 1 gives 0 and leaves it where it was.
int movedPieceTarget(int from, int slot)
{
    return from < slot ? slot - 1 : slot;
}

// ---------------------------------------------------------------- tile

RecipePieceTile::RecipePieceTile(const PaletteEntry& entry, std::function<void()> add, QWidget* parent)
    : QFrame(parent), m_piece(entry.piece), m_add(std::move(add))
{
    setObjectName(QStringLiteral("recipeTile"));
    setToolTip(QStringLiteral("Drag into the name, or click to add at the end"));
    setCursor(Qt::OpenHandCursor);
    const QPalette pal = palette();
    // The selector names this object, so the background and rounding apply to the tile and not to
    // the labels inside it. It must match the object name set above.
    setStyleSheet(QStringLiteral("#recipeTile { background: %1; border-radius: 8px; }")
                      .arg(pal.color(QPalette::Button).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIcon(QStringLiteral("add"), pal.color(QPalette::ButtonText), 14).pixmap(14, 14));
    row->addWidget(icon);
    row->addWidget(new QLabel(entry.label, this));
}

// A press only records where it happened. Whether it becomes a drag or a click is settled later by
// the move and release handlers, which share m_pressed.
void RecipePieceTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void RecipePieceTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !pastDragDistance(m_pressAt, event->position().toPoint()))
        return;
    // Cleared before the drag runs, because exec() blocks in its own event loop. A release that
    // arrives afterwards must not also count as a click and add the piece a second time.
    m_pressed = false;
    auto* mime = new QMimeData;
    // The piece travels as JSON, which dropOf() decodes again on the receiving slot, so the two
    // sides share only the format name and the token's JSON form.
    mime->setData(kPieceMime, dumpJson(recipeTokenToJson(m_piece)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    // The picture is the whole tile, so using the press point as the hot spot keeps the tile under
    // the pointer exactly where it was grabbed.
    drag->setHotSpot(m_pressAt);
    drag->exec(Qt::CopyAction);
}

void RecipePieceTile::mouseReleaseEvent(QMouseEvent* event)
{
    // m_pressed is still set only if no drag began. Sliding off the tile before letting go cancels
    // the click. The callback rebuilds the name row but not the palette, so this tile is still
    // there for the lines that follow.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_add)
        m_add();
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- drop slot

RecipeDropSlot::RecipeDropSlot(std::function<void(RecipeDrop)> drop, QString text, QWidget* parent)
    : QFrame(parent), m_drop(std::move(drop)), m_text(std::move(text))
{
    setAcceptDrops(true);
    // A slot has two forms. Without text it is a narrow gap between chips that widens while a drag
    // is over it; with text it is the large dashed target shown while the recipe has no pieces.
    if (m_text.isEmpty()) {
        setFixedSize(10, 28);
    } else {
        setFixedHeight(40);
        setMinimumWidth(QFontMetrics(font()).horizontalAdvance(m_text) + 32);
    }
}

void RecipeDropSlot::setHeld(bool held)
{
    // Repeated calls with the same state return here, so acceptDrop() can call this freely without
    // starting another animation.
    if (m_held == held)
        return;
    m_held = held;
    if (m_text.isEmpty()) {
        auto* grow = new QPropertyAnimation(this, "minimumWidth", this);
        grow->setDuration(120);
        grow->setStartValue(width());
        grow->setEndValue(held ? 28 : 10);
        // Animating the minimum width alone would not be enough to shrink the slot again, because
        // the constructor fixed both limits. setFixedWidth moves minimum and maximum together, so
        // the flow layout follows each step from 10 to 28 and back.
        connect(grow, &QPropertyAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
        grow->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

void RecipeDropSlot::acceptDrop(const RecipeDrop& drop)
{
    // The highlight is dropped first, since the callback changes the recipe and may replace the
    // whole name row, this slot included.
    setHeld(false);
    if (m_drop)
        m_drop(drop);
}

void RecipeDropSlot::dragEnterEvent(QDragEnterEvent* event)
{
    // Only data that decodes is accepted. For a refused drag the slot gets no highlight, and Qt
    // sends it no drop.
    if (dropOf(event->mimeData())) {
        event->acceptProposedAction();
        setHeld(true);
    }
}

void RecipeDropSlot::dragLeaveEvent(QDragLeaveEvent* event)
{
    setHeld(false);
    QFrame::dragLeaveEvent(event);
}

void RecipeDropSlot::dropEvent(QDropEvent* event)
{
    // Decoded afresh from the drop event instead of being kept from the enter event, so the slot
    // holds no drag state beyond its highlight.
    const std::optional<RecipeDrop> drop = dropOf(event->mimeData());
    if (!drop)
        return;
    event->acceptProposedAction();
    acceptDrop(*drop);
}

void RecipeDropSlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An empty gap paints nothing at rest and only a tinted block while held, so the chips look
    // joined until something is dragged over them.
    if (m_text.isEmpty()) {
        if (m_held) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(accent(), 0.25));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
        return;
    }
    const QColor border = m_held ? accent() : withAlpha(palette().color(QPalette::Text), 0.35);
    p.setPen(QPen(border, 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    p.setPen(withAlpha(palette().color(QPalette::Text), 0.7));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---------------------------------------------------------------- piece editor

RecipeTokenEditor::RecipeTokenEditor(RecipeToken piece, std::function<void(RecipeToken)> changed, QWidget* parent)
    : QWidget(parent), m_piece(std::move(piece)), m_changed(std::move(changed))
{
    setFixedWidth(260);
    // build() creates the controls for the piece's kind and sync() then fills them in, so the
    // order matters: sync() uses several controls, such as m_separator, without a null test.
    build();
    sync();
}

// Every control's handler ends here. The new piece is stored, the other controls are brought in
// line, and only then is the owner told. sync() blocks signals or skips the box being typed in, so
// this does not loop back into the handlers.
void RecipeTokenEditor::changeToken(const RecipeToken& piece)
{
    m_piece = piece;
    sync();
    if (m_changed)
        m_changed(m_piece);
}

// Lays out the controls for one kind of piece, chosen once from the variant. Each handler hands
// back the same kind it was built for, which the std::get calls below rely on: they would throw if
// the editor were ever given a piece of another kind.
void RecipeTokenEditor::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto note = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    if (std::holds_alternative<RecipeTextToken>(m_piece)) {
        column->addWidget(fieldLabel(QStringLiteral("Text"), this));
        m_text = new TextBox(QStringLiteral("Spaces and dashes count too"), this);
        m_text->setMaxLength(120);
        column->addWidget(m_text);
        // textEdited is emitted for the user's typing and not for setText(), so filling the box
        // from sync() is never taken for an edit. The other text boxes here use it for the same
        // reason.
        connect(m_text, &QLineEdit::textEdited, this,
                [this](const QString& text) { changeToken(RecipeTextToken{text}); });
    } else if (std::holds_alternative<RecipeNameToken>(m_piece)) {
        note(QStringLiteral("The file's current name, without its extension."));
    } else if (std::holds_alternative<RecipeExtToken>(m_piece)) {
        note(QStringLiteral("The file's extension, such as .jpg. Without this piece the extension goes at the end."));
    } else if (std::holds_alternative<RecipePartToken>(m_piece)) {
        column->addWidget(fieldLabel(QStringLiteral("Split the name at"), this));
        m_separator = new ComboBox(this);
        // The label is for reading and the separator itself is the item's data, so handlers and
        // sync() work with the data and do not depend on the wording.
        for (const QString& sep : offeredSeparators())
            m_separator->addItem(separatorLabel(sep), sep);
        column->addWidget(m_separator);
        column->addWidget(fieldLabel(QStringLiteral("Or split at this text"), this));
        m_customSeparator = new TextBox({}, this);
        m_customSeparator->setMaxLength(10);
        column->addWidget(m_customSeparator);
        column->addWidget(fieldLabel(QStringLiteral("Use part"), this));
        m_part = new ComboBox(this);
        for (int n = 1; n <= 10; ++n)
            m_part->addItem(ordinalText(n), n);
        column->addWidget(m_part);
        m_fromEnd = new QCheckBox(QStringLiteral("Count from the end"), this);
        column->addWidget(m_fromEnd);
        // Fetches a copy of the piece at the moment of the edit. Each handler changes one field of
        // that copy, so the other fields keep their latest values; a copy taken when the editor
        // was built would undo earlier edits.
        const auto part = [this] { return std::get<RecipePartToken>(m_piece); };
        connect(m_separator, &QComboBox::activated, this, [this, part](int i) {
            RecipePartToken p = part();
            p.sep = m_separator->itemData(i).toString();
            changeToken(p);
        });
        connect(m_customSeparator, &QLineEdit::textEdited, this, [this, part](const QString& text) {
            // An emptied box is not taken as a separator, so the last one stays in force. After
            // typing "ab" and deleting both letters, the piece still splits at "a".
            if (text.isEmpty())
                return;
            RecipePartToken p = part();
            p.sep = text;
            changeToken(p);
        });
        connect(m_part, &QComboBox::activated, this, [this, part](int i) {
            RecipePartToken p = part();
            p.n = m_part->itemData(i).toInt();
            changeToken(p);
        });
        connect(m_fromEnd, &QCheckBox::clicked, this, [this, part](bool on) {
            RecipePartToken p = part();
            p.end = on;
            changeToken(p);
        });
    } else if (std::holds_alternative<RecipeCounterToken>(m_piece)) {
        const auto counter = [this] { return std::get<RecipeCounterToken>(m_piece); };
        column->addWidget(fieldLabel(QStringLiteral("Start at"), this));
        m_start = new TextBox({}, this);
        m_start->setValidator(new QIntValidator(0, 999999, m_start));
        column->addWidget(m_start);
        column->addWidget(fieldLabel(QStringLiteral("Count by"), this));
        m_step = new TextBox({}, this);
        m_step->setValidator(new QIntValidator(1, 1000, m_step));
        column->addWidget(m_step);
        column->addWidget(fieldLabel(QStringLiteral("Digits"), this));
        m_digits = new ComboBox(this);
        // Each entry shows what the counter's first number looks like at that width, so 3 reads
        // "001". The stored data is the plain digit count.
        for (int d = 1; d <= 6; ++d)
            m_digits->addItem(QStringLiteral("1").rightJustified(d, u'0'), d);
        column->addWidget(m_digits);
        connect(m_start, &QLineEdit::textEdited, this, [this, counter](const QString& text) {
            RecipeCounterToken c = counter();
            // The validator lets unfinished input through while typing, so the value is clamped
            // again here. An empty box counts as 0, the lowest start allowed.
            c.start = std::clamp(numberOf(text, 0), 0, 999999);
            changeToken(c);
        });
        connect(m_step, &QLineEdit::textEdited, this, [this, counter](const QString& text) {
            RecipeCounterToken c = counter();
            // An empty box counts as 1, and so does a typed 0, which the validator passes as
            // unfinished input. The step is therefore never 0, which would give each file the same
            // number.
            c.step = std::clamp(numberOf(text, 1), 1, 1000);
            changeToken(c);
        });
        connect(m_digits, &QComboBox::activated, this, [this, counter](int i) {
            RecipeCounterToken c = counter();
            c.digits = m_digits->itemData(i).toInt();
            changeToken(c);
        });
    } else if (std::holds_alternative<RecipeDateToken>(m_piece)) {
        const auto date = [this] { return std::get<RecipeDateToken>(m_piece); };
        column->addWidget(fieldLabel(QStringLiteral("Which date"), this));
        m_source = new ComboBox(this);
        // The enum value is kept as an int in the item data. The handler below casts it back, and
        // sync() looks it up as an int too, so the three must agree on that type.
        for (RecipeDateSource s : allRecipeDateSources())
            m_source->addItem(recipeDateSourceLabel(s), int(s));
        column->addWidget(m_source);
        m_takenNote =
            new QLabel(QStringLiteral("From the photo itself when it has it, otherwise the date modified."), this);
        m_takenNote->setWordWrap(true);
        QFont small = m_takenNote->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_takenNote->setFont(small);
        column->addWidget(m_takenNote);
        column->addWidget(fieldLabel(QStringLiteral("Looks like"), this));
        m_format = new ComboBox(this);
        for (RecipeDateFormat f : allRecipeDateFormats())
            m_format->addItem(recipeDateFormatLabel(f), int(f));
        column->addWidget(m_format);
        connect(m_source, &QComboBox::activated, this, [this, date](int i) {
            RecipeDateToken d = date();
            d.src = RecipeDateSource(m_source->itemData(i).toInt());
            changeToken(d);
        });
        connect(m_format, &QComboBox::activated, this, [this, date](int i) {
            RecipeDateToken d = date();
            d.fmt = RecipeDateFormat(m_format->itemData(i).toInt());
            changeToken(d);
        });
    } else if (std::holds_alternative<RecipeVersionToken>(m_piece)) {
        const auto version = [this] { return std::get<RecipeVersionToken>(m_piece); };
        column->addWidget(fieldLabel(QStringLiteral("Label"), this));
        m_versionLabel = new TextBox(QStringLiteral("v, draft, final…"), this);
        m_versionLabel->setMaxLength(20);
        column->addWidget(m_versionLabel);
        column->addWidget(fieldLabel(QStringLiteral("Number"), this));
        m_versionNumber = new TextBox({}, this);
        m_versionNumber->setValidator(new QIntValidator(0, 9999, m_versionNumber));
        column->addWidget(m_versionNumber);
        connect(m_versionLabel, &QLineEdit::textEdited, this, [this, version](const QString& text) {
            RecipeVersionToken v = version();
            v.pre = text;
            changeToken(v);
        });
        connect(m_versionNumber, &QLineEdit::textEdited, this, [this, version](const QString& text) {
            RecipeVersionToken v = version();
            // An emptied number falls back to 1, the value a new version piece has, although 0 can
            // be typed on purpose.
            v.n = std::clamp(numberOf(text, 1), 0, 9999);
            changeToken(v);
        });
    }
}

// Shows the current piece in every control, leaving a box that is being typed
// in as the user left it (an emptied number box stays empty).
void RecipeTokenEditor::sync()
{
    const auto setText = [](QLineEdit* box, const QString& text) {
        // Skips boxes this kind of piece does not have, the box with the keyboard focus, and text
        // that already matches. Rewriting a focused box would turn an emptied number into "0" or
        // "1" under the user's hands and move the cursor.
        if (!box || box->hasFocus() || box->text() == text)
            return;
        const QSignalBlocker block(box);
        box->setText(text);
    };
    const auto choose = [](QComboBox* box, const QVariant& value) {
        if (!box)
            return;
        const QSignalBlocker block(box);
        // findData gives -1 for a value that is not in the list, which clears the selection and
        // lets the placeholder text show instead.
        box->setCurrentIndex(box->findData(value));
    };
    if (const auto* t = std::get_if<RecipeTextToken>(&m_piece)) {
        setText(m_text, t->v);
    } else if (const auto* p = std::get_if<RecipePartToken>(&m_piece)) {
        const bool offered = offeredSeparators().contains(p->sep);
        choose(m_separator, offered ? QVariant(p->sep) : QVariant());
        // With a separator that is not in the list nothing is selected, so the list shows it in
        // quotes as its placeholder. A custom "--" appears as "--" with the quotes around it,
        // while an offered one needs no placeholder.
        m_separator->setPlaceholderText(offered ? QString() : u'"' + p->sep + u'"');
        // Only one of the two controls shows the separator as its own. Once a listed one is in use
        // the free text is emptied, with signals blocked.
        if (offered) {
            const QSignalBlocker block(m_customSeparator);
            m_customSeparator->clear();
        } else {
            setText(m_customSeparator, p->sep);
        }
        // The list offers parts 1 to 10. For a piece with another number, say 12, nothing is
        // selected, and the piece keeps its 12 until the user picks a part.
        choose(m_part, p->n >= 1 && p->n <= 10 ? QVariant(p->n) : QVariant());
        const QSignalBlocker block(m_fromEnd);
        m_fromEnd->setChecked(p->end);
    } else if (const auto* c = std::get_if<RecipeCounterToken>(&m_piece)) {
        setText(m_start, QString::number(c->start));
        setText(m_step, QString::number(c->step));
        choose(m_digits, c->digits);
    } else if (const auto* d = std::get_if<RecipeDateToken>(&m_piece)) {
        choose(m_source, int(d->src));
        choose(m_format, int(d->fmt));
        // The fallback this note describes concerns the date taken, so it is hidden for the other
        // sources.
        m_takenNote->setVisible(d->src == RecipeDateSource::taken);
    } else if (const auto* v = std::get_if<RecipeVersionToken>(&m_piece)) {
        setText(m_versionLabel, v->pre);
        setText(m_versionNumber, QString::number(v->n));
    }
}

// ---------------------------------------------------------------- chip

RecipeTokenChip::RecipeTokenChip(int position, int count, RecipeToken piece, Actions actions, QWidget* parent)
    : QFrame(parent), m_position(position), m_count(count), m_piece(std::move(piece)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("recipeChip"));
    setToolTip(QStringLiteral("Click to change, drag to move"));
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    const QColor a = accent();
    setStyleSheet(QStringLiteral("#recipeChip { background: %1; border: 1px solid %2; border-radius: 15px; }")
                      .arg(withAlpha(a, 0.12).name(QColor::HexArgb), withAlpha(a, 0.6).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 2, 0);
    row->setSpacing(4);
    m_title = new QLabel(this);
    QFont semi = m_title->font();
    semi.setWeight(QFont::DemiBold);
    m_title->setFont(semi);
    m_summary = new QLabel(this);
    QPalette muted = m_summary->palette();
    muted.setColor(QPalette::WindowText, withAlpha(palette().color(QPalette::Text), 0.65));
    m_summary->setPalette(muted);
    m_left = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Move left"), this);
    m_right = new IconButton(QStringLiteral("chevron-right"), QStringLiteral("Move right"), this);
    m_remove = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Remove"), this);
    for (IconButton* b : {m_left, m_right, m_remove})
        b->setFixedIconSize(12);
    row->addWidget(m_title);
    row->addWidget(m_summary);
    row->addWidget(m_left);
    row->addWidget(m_right);
    row->addWidget(m_remove);
    // The chip does not move itself. It asks for its new index through the action, and the dialog
    // answers by changing the recipe and refreshing the row.
    connect(m_left, &QToolButton::clicked, this, [this] {
        if (m_actions.move)
            m_actions.move(m_position - 1);
    });
    connect(m_right, &QToolButton::clicked, this, [this] {
        if (m_actions.move)
            m_actions.move(m_position + 1);
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_actions.remove)
            m_actions.remove();
    });
    // Reuses update() to fill in the title, the summary and the enabled state of the arrows, so a
    // new chip and a reused one show the same thing. All labels and buttons must exist by now.
    update(count, m_piece);
}

// Place and kind of the chip in one text. rebuildName() builds the same form for its own
// comparison, so the two must stay alike.
QString RecipeTokenChip::key() const
{
    return QStringLiteral("chip-%1-%2").arg(m_position).arg(recipeTokenKind(m_piece));
}

// Refreshes a chip that stays in its place. The position is fixed for the chip's life; only the
// piece's values and the total may change, and the total decides whether the right arrow is
// available.
void RecipeTokenChip::update(int count, const RecipeToken& piece)
{
    m_count = count;
    m_piece = piece;
    m_title->setText(recipeTokenTitle(m_piece));
    m_summary->setText(recipeTokenSummary(m_piece));
    m_left->setEnabled(m_position >= 1);
    m_right->setEnabled(m_position < m_count - 1);
}

QString RecipeTokenChip::titleText() const
{
    return m_title->text();
}

QString RecipeTokenChip::summaryText() const
{
    return m_summary->text();
}

// Opens the piece editor as a popup under the chip, at most one at a time. The popup is a child of
// the chip, so it goes away with it when the row is rebuilt, and it survives edits that only
// change values because those leave the chip in place.
void RecipeTokenChip::openEditor()
{
    if (m_flyout) {
        m_flyout->raise();
        return;
    }
    auto* flyout = new QFrame(this, Qt::Popup);
    flyout->setAttribute(Qt::WA_DeleteOnClose);
    flyout->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(flyout);
    box->setContentsMargins(8, 8, 8, 8);
    // The editor's callback reports through a guarded pointer, so a late change after the chip is
    // gone is dropped instead of reaching a dead object.
    QPointer<RecipeTokenChip> self(this);
    m_editor = new RecipeTokenEditor(
        m_piece,
        [self](RecipeToken piece) {
            if (self && self->m_actions.change)
                self->m_actions.change(std::move(piece));
        },
        flyout);
    box->addWidget(m_editor);
    m_flyout = flyout;
    flyout->adjustSize();
    flyout->move(mapToGlobal(QPoint(0, height() + 4)));
    flyout->show();
}

void RecipeTokenChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void RecipeTokenChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !pastDragDistance(m_pressAt, event->position().toPoint()))
        return;
    // As with the palette tiles, the press is used up before exec() runs, so the end of the drag
    // cannot also open the editor.
    m_pressed = false;
    // The pointer carries the face without its buttons; the chip left behind fades.
    for (IconButton* b : {m_left, m_right, m_remove})
        b->hide();
    const QPixmap face = grab();
    for (IconButton* b : {m_left, m_right, m_remove})
        b->show();
    auto* mime = new QMimeData;
    // Only the position travels, since the piece itself stays in the recipe. dropOn() reads the
    // number as the piece's current index.
    mime->setData(kPositionMime, QByteArray::number(m_position));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(face);
    drag->setHotSpot(m_pressAt);
    QPointer<RecipeTokenChip> self(this);
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.35);
    // The chip takes ownership of the effect, so setting it back to null after the drag both
    // restores the look and deletes the effect.
    setGraphicsEffect(fade);
    drag->exec(Qt::MoveAction);
    // A drop rebuilds the name row, this chip included, in the drop handler.
    if (self)
        self->setGraphicsEffect(nullptr);
}

void RecipeTokenChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Worked out before m_pressed is cleared. The editor opens last, after the base class has
    // finished with the release.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        openEditor();
}

// ---------------------------------------------------------------- preview

namespace {

constexpr int kIssueFontPx = 12;

// One preview row: current name, an arrow and the new name on one line, then
// one small line per issue; a thin line beneath.
class PreviewRowDelegate : public QStyledItemDelegate {
public:
    explicit PreviewRowDelegate(const RecipePreviewModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model)
    {}

    // A fixed pixel size, so issue lines do not grow with the list's font. sizeHint() and paint()
    // must both measure with this font.
    static QFont issueFont(const QFont& base)
    {
        QFont f = base;
        f.setPixelSize(kIssueFontPx);
        return f;
    }

    // Must mirror the layout in paint(), or issue lines would be cut off or leave gaps. With a
    // main font 16 high, an issue font 14 high and two issues the row is 26 + 2 * 16 + 1 = 59, the
    // last pixel being for the dividing line.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RecipePreviewRow& row = m_model->row(index.row());
        const int lines = int(shownRecipeIssues(row).size());
        const int main = QFontMetrics(option.font).height() + 10;
        return {option.rect.width(), main + lines * (QFontMetrics(issueFont(option.font)).height() + 2) + 1};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const RecipePreviewRow& row = m_model->row(index.row());
        const QPalette& pal = option.palette;
        const bool blocked = recipeBlocksRename(row);
        p->save();
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        const QFontMetrics fm(option.font);
        const int lineH = fm.height() + 10;
        const QString arrow = QStringLiteral("  →  ");
        const int arrowW = fm.horizontalAdvance(arrow);
        // The arrow keeps its full width and each name gets half of what remains. With 600 to
        // share and an arrow of 40, each side has 280, and longer names are shortened with an
        // ellipsis.
        const int half = (r.width() - arrowW) / 2;
        // The part after the last slash. Without a slash lastIndexOf gives -1, so mid(0) returns
        // the whole text.
        const QString base = row.facts.path.mid(row.facts.path.lastIndexOf(u'/') + 1);
        p->setPen(pal.color(QPalette::Text));
        p->setFont(option.font);
        const QRect first(r.left(), r.top(), half, lineH);
        p->drawText(first, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(base, Qt::ElideRight, half));
        p->drawText(QRect(first.right(), r.top(), arrowW, lineH), Qt::AlignCenter, arrow);
        QFont semi = option.font;
        semi.setWeight(QFont::DemiBold);
        p->setFont(semi);
        p->setPen(blocked ? errorInk() : pal.color(QPalette::Text));
        const QRect second(first.right() + arrowW, r.top(), r.right() - first.right() - arrowW, lineH);
        // Shortened with the metrics of the semi-bold font it is drawn in; measured with the
        // regular font, a long name could run past the edge.
        p->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(semi).elidedText(previewNewNameText(row), Qt::ElideRight, second.width()));
        const QFont small = issueFont(option.font);
        const int smallH = QFontMetrics(small).height() + 2;
        p->setFont(small);
        // The name line has 10 pixels of padding, and starting 4 higher tucks the first issue
        // closer to the name it belongs to.
        int y = r.top() + lineH - 4;
        for (RecipeIssue issue : shownRecipeIssues(row)) {
            // These three issues are drawn in the error colour; the remaining ones are warnings in
            // amber.
            const bool blocking = issue == RecipeIssue::empty || issue == RecipeIssue::duplicateInBatch ||
                                  issue == RecipeIssue::existsOnDisk;
            p->setPen(blocking ? errorInk() : amber());
            p->drawText(QRect(r.left() + 12, y, r.width() - 12, smallH), Qt::AlignLeft | Qt::AlignVCenter,
                        recipeIssueText(issue));
            y += smallH;
        }
        p->setPen(withAlpha(pal.color(QPalette::Text), 0.15));
        p->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
        p->restore();
    }

private:
    const RecipePreviewModel* m_model;
};

}  // namespace

// Replaces everything in one reset, so the view asks again for row counts and heights. Heights
// depend on the number of issues and can differ between two previews of the same files.
void RecipePreviewModel::setRows(QList<RecipePreviewRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RecipePreviewModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist only below the invisible root, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecipePreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const RecipePreviewRow& row = m_rows.at(index.row());
    // The delegate paints straight from the row, so this text mainly serves assistive tools and
    // other readers of the model. It carries the same content: old name, arrow, new name, then one
    // line per issue.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        QStringList lines{row.facts.path.mid(row.facts.path.lastIndexOf(u'/') + 1) + QStringLiteral(" → ") +
                          previewNewNameText(row)};
        for (RecipeIssue issue : shownRecipeIssues(row))
            lines << recipeIssueText(issue);
        return lines.join(u'\n');
    }
    return {};
}

RecipePreview::RecipePreview(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_reading = new QLabel(QStringLiteral("Reading the files…"), this);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_model = new RecipePreviewModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PreviewRowDelegate(m_model, m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFixedHeight(260);
    m_list->setFrameShape(QFrame::StyledPanel);
    column->addWidget(m_reading);
    column->addWidget(m_summary);
    column->addWidget(m_list);
}

// Shows one of two faces. Until the files' facts have arrived only the reading note is visible;
// afterwards the summary and the list take its place. On the early return the old summary and rows
// stay as they were, hidden.
void RecipePreview::show(const RecipeBuilderState& state, int willRename, int blocked)
{
    const bool reading = !state.facts.has_value();
    m_reading->setVisible(reading);
    m_summary->setVisible(!reading);
    m_list->setVisible(!reading);
    if (reading)
        return;
    m_error = blocked > 0;
    m_summary->setText(recipePreviewSummary(willRename, int(state.rows.size()), blocked));
    QPalette pal = m_summary->palette();
    pal.setColor(QPalette::WindowText, m_error ? errorInk() : palette().color(QPalette::Text));
    m_summary->setPalette(pal);
    m_model->setRows(state.rows);
}

QString RecipePreview::summaryText() const
{
    // Asks about visibility relative to this widget, which gives the right answer even while the
    // dialog itself is not on screen; isVisible() would then be false for both labels.
    return m_summary->isVisibleTo(this) ? m_summary->text() : m_reading->text();
}

// ---------------------------------------------------------------- dialog

CustomRenameDialog::CustomRenameDialog(CustomRenameLinks links, QList<RecipeRow> rows, QWidget* parent)
    : QDialog(parent), m_links(std::move(links)), m_rows(std::move(rows))
{
    setWindowTitle(QStringLiteral("Custom rename"));
    setMaximumSize(920, 760);
    resize(920, 760);
    // The builder holds the recipe, and the widgets only ask it for changes. Tiles, drops, chips
    // and the buttons call its methods, its changed signal runs refresh(), and refresh() redraws
    // the row, the preview and the buttons.
    m_builder = new RecipeBuilder(this);

    auto* outer = new QVBoxLayout(this);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroller);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(10);

    auto* intro = new QLabel(
        QStringLiteral("Drag pieces into the name, or click one to add it at the end. Pieces join with nothing in "
                       "between, so add a Text piece for spaces or dashes. Click a placed piece to change it."),
        content);
    intro->setWordWrap(true);
    column->addWidget(intro);

    column->addWidget(heading(QStringLiteral("Pieces"), content));
    auto* paletteRow = new QWidget(content);
    auto* paletteFlow = new FlowLayout(paletteRow, 8);
    for (const PaletteEntry& entry : recipePalette()) {
        // Copied so that the tile's callback owns its piece and does not refer to the loop's
        // entry.
        const RecipeToken piece = entry.piece;
        auto* tile = new RecipePieceTile(
            entry, [this, piece] { m_builder->insertPiece(piece); }, paletteRow);
        paletteFlow->addWidget(tile);
        m_tiles << tile;
    }
    column->addWidget(paletteRow);

    auto* nameHead = new QHBoxLayout;
    nameHead->addWidget(heading(QStringLiteral("Name"), content));
    nameHead->addStretch(1);
    m_open = new KitButton(QStringLiteral("Open recipe…"), KitButton::Kind::Standard, content);
    m_save = new KitButton(QStringLiteral("Save recipe…"), KitButton::Kind::Standard, content);
    m_clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, content);
    nameHead->addWidget(m_open);
    nameHead->addWidget(m_save);
    nameHead->addWidget(m_clear);
    column->addLayout(nameHead);
    // The file handlers are coroutines that start at once and go on after their task object is
    // discarded, so nothing waits for them here. The same holds for rename() below.
    connect(m_open, &QPushButton::clicked, this, [this] { openRecipeFile(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveRecipeFile(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_builder->clear(); });

    m_nameFrame = new QFrame(content);
    m_nameFrame->setObjectName(QStringLiteral("recipeName"));
    m_nameFrame->setStyleSheet(QStringLiteral("#recipeName { border: 1px solid %1; border-radius: 8px; }")
                                   .arg(withAlpha(palette().color(QPalette::Text), 0.25).name(QColor::HexArgb)));
    m_nameFlow = new FlowLayout(m_nameFrame, 2);
    m_nameFlow->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_nameFrame);

    column->addWidget(heading(QStringLiteral("Preview"), content));
    m_preview = new RecipePreview(content);
    column->addWidget(m_preview);
    column->addStretch(1);
    scroller->setWidget(content);
    outer->addWidget(scroller, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new KitButton(QStringLiteral("Cancel"), KitButton::Kind::Standard, this);
    m_rename = new KitButton(QStringLiteral("Rename"), KitButton::Kind::Accent, this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_rename);
    outer->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rename, &QPushButton::clicked, this, [this] { rename(); });

    connect(m_builder, &RecipeBuilder::changed, this, &CustomRenameDialog::refresh);
    // Run once by hand, because the builder has not signalled anything yet and the name row would
    // otherwise stay empty.
    refresh();
}

void CustomRenameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, after being hidden for example. The flag is never
    // reset, so the recipe and facts load a single time and a later show does not replace the
    // user's work.
    if (m_loading)
        return;
    m_loading = true;
    // After the first frame: the remembered recipe and the files' facts.
    QPointer<RecipeBuilder> builder(m_builder);
    QTimer::singleShot(
        0, this, [this, builder] { loadLastRecipeAndFacts(builder, m_links.preferences, m_rows, m_links.loadFacts); });
}

// A palette piece is inserted at the slot as it is, since nothing is taken out first. A moved chip
// needs its slot converted, because its own removal shifts the places after it.
void CustomRenameDialog::dropOn(int slot, const RecipeDrop& drop)
{
    if (drop.piece)
        m_builder->insertPiece(*drop.piece, slot);
    else if (drop.position)
        m_builder->movePiece(*drop.position, movedPieceTarget(*drop.position, slot));
}

// Brings the name row in line with the recipe. If each place still holds the same kind of piece
// the chips are only updated; otherwise the whole row is torn down and built again.
void CustomRenameDialog::rebuildName()
{
    const QList<RecipeToken>& tokens = m_builder->recipe().tokens;
    const int count = int(tokens.size());
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << QStringLiteral("chip-%1-%2").arg(i).arg(recipeTokenKind(tokens[i]));
    // The slot test matters on the first run with no pieces: both key lists are then empty and
    // equal, and without it the "Drop pieces here" target would never be made.
    if (keys == m_chipKeys && !m_slots.isEmpty()) {
        // Same places and kinds: the chips stay (an open editor with them).
        for (int i = 0; i < count; ++i)
            m_chips[i]->update(count, tokens[i]);
        return;
    }
    m_chipKeys = keys;
    // Old parts go later: a drop lands here while the dragged chip still runs its drag.
    while (QLayoutItem* item = m_nameFlow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, as the widget would otherwise stay visible on top of the new row
            // until its deferred deletion.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it does not delete the
        // widget, which is handled separately above.
        delete item;
    }
    m_chips.clear();
    m_slots.clear();
    // One slot more than there are pieces, so each gap and both ends can take a drop. Three pieces
    // give slot, chip, slot, chip, slot, chip, slot, with slot i standing before piece i.
    for (int i = 0; i <= count; ++i) {
        const QString text = i == count && count == 0 ? QStringLiteral("Drop pieces here") : QString();
        auto* slot = new RecipeDropSlot([this, i](RecipeDrop drop) { dropOn(i, drop); }, text, m_nameFrame);
        m_nameFlow->addWidget(slot);
        m_slots << slot;
        if (i == count)
            break;
        RecipeTokenChip::Actions actions;
        // These callbacks capture the place, not the piece. That stays right because chips are
        // reused only when the number of pieces is unchanged, so chip i always speaks for piece i,
        // even after two pieces of the same kind swap places.
        actions.change = [this, i](RecipeToken piece) { m_builder->replacePiece(i, piece); };
        actions.remove = [this, i] { m_builder->removePiece(i); };
        actions.move = [this, i](int to) { m_builder->movePiece(i, to); };
        auto* chip = new RecipeTokenChip(i, count, tokens[i], std::move(actions), m_nameFrame);
        m_nameFlow->addWidget(chip);
        m_chips << chip;
    }
}

void CustomRenameDialog::refresh()
{
    rebuildName();
    const bool any = !m_builder->recipe().tokens.isEmpty();
    m_save->setEnabled(any);
    m_clear->setEnabled(any);
    const int will = m_builder->willRenameCount();
    const int blocked = m_builder->blockedCount();
    m_preview->show(m_builder->state(), will, blocked);
    m_rename->setText(renameButtonText(will));
    // Renaming needs all three: the facts are loaded, no file is blocked, and at least one name
    // would change. A single blocked file holds back the whole batch.
    m_rename->setEnabled(m_builder->state().facts.has_value() && blocked == 0 && will > 0);
}

QCoro::Task<> CustomRenameDialog::rename()
{
    // Guards against a call that arrives while the button is disabled, using the conditions
    // refresh() last worked out.
    if (!m_rename->isEnabled())
        co_return;
    QPointer<CustomRenameDialog> self(this);
    // Names and recipe are copied before the wait below, so the result is what the user saw when
    // pressing the button, even if the builder changes while the recipe is being remembered.
    QHash<qint64, QString> names = m_builder->renamedNames();
    const RenameRecipe recipe = m_builder->recipe();
    co_await rememberLastRecipe(m_links.preferences, recipe);
    // The dialog may have been cancelled or destroyed during the wait. In either case nothing is
    // accepted, and members are reached through the guarded pointer from here on.
    if (!self || !self->isVisible())
        co_return;
    self->m_result = std::move(names);
    self->accept();
}

QCoro::Task<> CustomRenameDialog::openRecipeFile()
{
    QPointer<CustomRenameDialog> self(this);
    const QString title = QStringLiteral("Open a rename recipe");
    std::optional<QString> path;
    // A chooser supplied through the links takes precedence over the desktop's own.
    if (m_links.chooseOpenFile)
        path = co_await m_links.chooseOpenFile(this, title);
    else
        path = co_await chooseFileToOpen(this, title);
    // The pointer is tested before any member is used, since the dialog can disappear while the
    // chooser is open. No path means the user backed out, which is not an error.
    if (!self || !path)
        co_return;
    const RecipeImportResult read = readRecipeFile(*path);
    // A file that cannot be read leaves the recipe being built untouched and only shows the
    // reason.
    if (!read.recipe) {
        ScreenNotices(this).notice(NoticeSeverity::Error, QStringLiteral("The recipe could not be opened"), read.error);
        co_return;
    }
    m_builder->setRecipe(*read.recipe);
}

QCoro::Task<> CustomRenameDialog::saveRecipeFile()
{
    QPointer<CustomRenameDialog> self(this);
    const QString title = QStringLiteral("Save this rename recipe");
    const QString suggested = QStringLiteral("rename-recipe.json");
    std::optional<QString> path;
    if (m_links.chooseSaveFile)
        path = co_await m_links.chooseSaveFile(this, title, suggested);
    else
        path = co_await chooseFileToSave(this, title, suggested);
    if (!self || !path || path->trimmed().isEmpty())
        co_return;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed save
    // leaves an earlier recipe of that name intact.
    QSaveFile file(*path);
    const QByteArray text = m_builder->recipe().toPrettyJson().toUtf8();
    // The steps run in order and stop at the first failure. A short write counts as one, so a
    // partly written text never reaches commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        ScreenNotices(this).notice(NoticeSeverity::Error, QStringLiteral("The recipe was not saved"),
                                   QStringLiteral("Pick a folder you can write to and try again."));
}

// Opens the dialog without blocking and resumes when it ends. Gives the new names by file id when
// the user confirmed, and none when the dialog was destroyed in the meantime.
QCoro::Task<std::optional<QHash<qint64, QString>>> showCustomRenameDialog(QWidget* parent, CustomRenameLinks links,
                                                                          QList<RecipeRow> rows)
{
    QPointer<CustomRenameDialog> dialog(new CustomRenameDialog(std::move(links), std::move(rows), parent));
    // The dialog must outlive its closing, because the result is read from it afterwards. It is
    // deleted by hand below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Created before the dialog opens, so an end that comes early is not missed. It stays alive in
    // this coroutine for as long as the wait lasts.
    auto watch = std::make_unique<DialogEndWatch>(dialog);
    dialog->setModal(true);
    dialog->open();
    co_await qCoro(watch.get(), &DialogEndWatch::ended);
    // Destroying the parent takes the dialog with it, and the guarded pointer is then null.
    if (!dialog)
        co_return std::nullopt;
    // Copied out before the deletion is scheduled. rename() stores the names just before it
    // accepts.
    std::optional<QHash<qint64, QString>> result = dialog->result();
    dialog->deleteLater();
    co_return result;
}

}  // namespace pel::recipes
