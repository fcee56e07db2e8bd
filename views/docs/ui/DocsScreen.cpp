// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/docs/ui/DocsScreen.h"

#include "core/types/Enum.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace pel {

// Turns the category name stored in a DocSettingsLink into the enum value. A name that matches no
// category falls back to general, so the link still leads somewhere.
SettingsCategory docsSettingsLinkCategory(const QString& valueName)
{
    return enumFromName<SettingsCategory>(valueName).value_or(SettingsCategory::general);
}

namespace docs_screen {

// The switch has no default, so a compiler can warn when a new section lacks an icon. The return
// after it serves values outside the listed cases.
QString sectionIcon(DocsSection s)
{
    switch (s) {
        case DocsSection::gettingStarted: return QStringLiteral("home");
        case DocsSection::thisInstall: return QStringLiteral("folder");
        case DocsSection::sortbay: return QStringLiteral("copy");
        case DocsSection::vestibra: return QStringLiteral("menu");
        case DocsSection::pipelines: return QStringLiteral("refresh");
        case DocsSection::tessaly: return QStringLiteral("keyboard");
        case DocsSection::trackRecord: return QStringLiteral("check");
        case DocsSection::comparisonTool: return QStringLiteral("search");
        case DocsSection::reportsNotifications: return QStringLiteral("info");
        case DocsSection::apiAndMcp:
        case DocsSection::patternAssist: return QStringLiteral("add");
        case DocsSection::privacyDataFlow: return QStringLiteral("success");
        case DocsSection::security: return QStringLiteral("warning");
        case DocsSection::licensesAttribution: return QStringLiteral("copy");
        case DocsSection::liabilityTerms: return QStringLiteral("info");
        case DocsSection::aiModels:
        case DocsSection::audioQuality: return QStringLiteral("settings");
    }
    return QStringLiteral("info");
}

// Plain text format keeps markup characters in the content literal. The pixel size is scaled by
// 0.75 for styleLabel, so 12 becomes 9, the size bodyText passes directly.
QLabel* text(const QString& content, int pixels, TextTone tone = TextTone::Primary, int weight = QFont::Normal)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(label, pixels * 0.75, tone, weight);
    return label;
}

// Wraps a paragraph's text with the line height of the documentation.
QLabel* bodyText(const QString& content)
{
    auto* label = new QLabel;
    // Rich text is needed for the line height, so the content must be escaped before it goes
    // inside the div. Without that, a "<" in the text would be read as a tag.
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<div style=\"line-height:150%;\">") + content.toHtmlEscaped() +
                   QStringLiteral("</div>"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    styleLabel(label, 9, TextTone::Primary);
    return label;
}

struct KindColors {
    QColor background, border, foreground;
    QString icon;
};

// Warning and success have fixed colours for dark and light themes, while info and unlisted kinds
// take theirs from the current palette. The choice is made at the time of the call, so a callout
// that is already built keeps its colours until the page is rebuilt.
KindColors calloutColors(DocCalloutKind kind)
{
    const bool dark = KitTheme::current().isDark();
    switch (kind) {
        case DocCalloutKind::warning:
            return {dark ? QColor(67, 53, 25) : QColor(255, 244, 206),
                    dark ? QColor(122, 96, 40) : QColor(233, 200, 110),
                    dark ? QColor(253, 224, 71) : QColor(133, 77, 14), QStringLiteral("warning")};
        case DocCalloutKind::success:
            return {dark ? QColor(25, 55, 36) : QColor(223, 246, 221),
                    dark ? QColor(46, 110, 64) : QColor(150, 210, 150),
                    dark ? QColor(134, 239, 172) : QColor(22, 101, 52), QStringLiteral("success")};
        case DocCalloutKind::info:
        default:
            return {toQColor(KitTheme::current().palette().controlFillColor()),
                    toQColor(KitTheme::current().palette().borderColor()), toneColor(TextTone::Primary),
                    QStringLiteral("info")};
    }
}

// The supplied opener takes precedence, and the desktop's handler is used only when none is set.
void openOutside(const std::function<void(const QUrl&)>& open, const QUrl& url)
{
    if (open)
        open(url);
    else
        QDesktopServices::openUrl(url);
}

}  // namespace docs_screen

using docs_screen::text;

// --- section tile ------------------------------------------------------------

DocsSectionTile::DocsSectionTile(DocsSection section, QWidget* parent) : QAbstractButton(parent), m_section(section)
{
    setObjectName(QStringLiteral("docsSectionTile"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(docsSectionTitle(section));
    // The tile takes the full width of the column, while its height stays at the 30 pixels of
    // sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// rebuildList calls this for each tile on every change, so the early return limits repainting to
// the tiles whose state changes.
void DocsSectionTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize DocsSectionTile::sizeHint() const
{
    return {200, 30};
}

// The base class supplies the click handling, and everything visible is drawn here: the selection
// background first, then the icon, the optional badge and the title in the space that is left.
void DocsSectionTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = KitTheme::current().palette();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    if (m_selected) {
        QColor selection = accent;
        selection.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(selection);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor ink = m_selected ? accent : toneColor(TextTone::Primary);
    // The 14 pixel icon is centred vertically: in a tile 30 pixels high it starts at 8.
    p.drawPixmap(QPoint(8, (height() - 14) / 2), kitIconPixmap(docs_screen::sectionIcon(m_section), ink, 14));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    // Holds the right edge available to the title. The badge moves it left, so the title is elided
    // before it can run under the badge.
    int right = width() - 6;
    if (m_section == DocsSection::apiAndMcp) {
        QFont small = f;
        small.setPixelSize(8);
        small.setWeight(QFont::DemiBold);
        const QString badge = QStringLiteral("coming soon");
        // The width is measured with the small font and gets 4 pixels of padding on each side.
        // With a 200 pixel tile and 40 pixels of badge text, the box is 48 wide, right drops from
        // 194 to 140, and the title gets 110 pixels starting at 30.
        const int w = QFontMetrics(small).horizontalAdvance(badge) + 8;
        const QRectF box(right - w, (height() - 14) / 2.0, w, 14);
        const bool dark = palette.isDark();
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(67, 53, 25) : QColor(255, 244, 206));
        p.drawRoundedRect(box, 4, 4);
        p.setFont(small);
        p.setPen(dark ? QColor(253, 224, 71) : QColor(133, 77, 14));
        p.drawText(box, Qt::AlignCenter, badge);
        // The title is drawn after the badge, so the larger font has to be put back.
        p.setFont(f);
        right -= w + 6;
    }
    p.setPen(ink);
    const QRect area(30, 0, right - 30, height());
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(docsSectionTitle(m_section), Qt::ElideRight, area.width()));
}

// --- install folders -----------------------------------------------------------

InstallFoldersView::InstallFoldersView(const DocsScreenLinks& links, QWidget* parent)
    : QWidget(parent), m_openUrl(links.openUrl)
{
    setObjectName(QStringLiteral("installFoldersView"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 8, 0, 8);
    m_rows->setSpacing(6);
    m_rows->addWidget(text(QStringLiteral("Reading folders…"), 12, TextTone::Muted));
    // Without a callback the placeholder row stays. With one, load starts here and the constructor
    // does not wait for it, so the rows can appear later.
    if (links.listInstallFolders)
        load(links.listInstallFolders);
}

// The callable is taken by value, so the coroutine keeps its own copy across the suspension and
// does not depend on the links object passed to the constructor.
QCoro::Task<> InstallFoldersView::load(std::function<QCoro::Task<QList<InstallFolder>>()> list)
{
    // The view can be deleted while the list is being read, for instance when rebuildContent
    // replaces the page. The guarded pointer is then null and the result is dropped without
    // touching any member.
    QPointer<InstallFoldersView> self(this);
    QList<InstallFolder> folders;
    try {
        folders = co_await list();
    } catch (...) {
        co_return;  // keeps "Reading folders…"
    }
    if (self)
        show(folders);
}

// Replaces whatever the layout holds, at first the placeholder, with one row per folder. An empty
// list leaves no rows but still sets m_ready, whereas a failed read never gets here.
void InstallFoldersView::show(const QList<InstallFolder>& folders)
{
    // A layout item does not own its widget, so both have to be deleted. Deleting only the item
    // would leave the old label on the view.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows->setContentsMargins(0, 0, 0, 8);
    m_rows->setSpacing(6);
    for (const InstallFolder& folder : folders) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("installFolderRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* label = text(folder.label, 12, TextTone::Secondary, 600);
        // The same width in each row lines the paths up in one column.
        label->setFixedWidth(110);
        line->addWidget(label);
        QLabel* path = text(folder.path, 11);
        path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        line->addWidget(path, 1);
        auto* open = new IconButton(QStringLiteral("folder"), QStringLiteral("Open this folder"), row);
        // Path and opener are copied into the handler because the folder list belongs to the
        // coroutine and is gone by the time of a click.
        const QString where = folder.path;
        const std::function<void(const QUrl&)> opener = m_openUrl;
        connect(open, &QToolButton::clicked, row, [where, opener] {
            const QFileInfo info(where);
            // A path that is not an existing directory opens its parent: for the file
            // /data/app/log.txt this is /data/app.
            const QString folderPath = info.isDir() ? where : info.absolutePath();
            docs_screen::openOutside(opener, QUrl::fromLocalFile(folderPath));
        });
        line->addWidget(open);
        m_rows->addWidget(row);
    }
    m_ready = true;
}

// --- the screen ------------------------------------------------------------------

DocsScreen::DocsScreen(std::optional<DocsSection> initial, DocsScreenLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_selected(initial.value_or(DocsSection::gettingStarted))
{
    setObjectName(QStringLiteral("docsScreen"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget(this);
    column->setFixedWidth(220);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    m_search = new TextBox(QStringLiteral("Search the docs"), column);
    m_search->setObjectName(QStringLiteral("docsSearch"));
    m_search->addAction(kitIcon(QStringLiteral("search"), toneColor(TextTone::Muted), 14), QLineEdit::LeadingPosition);
    QAction* clear = m_search->addAction(kitIcon(QStringLiteral("dismiss"), toneColor(TextTone::Muted), 14),
                                         QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("docsClearSearch"));
    clear->setToolTip(QStringLiteral("Clear search"));
    // Starts hidden because the box is empty; the textChanged handler below decides from then on.
    clear->setVisible(false);
    connect(clear, &QAction::triggered, this, [this] {
        m_search->clear();
        m_query.clear();
        rebuildList();
        rebuildContent();
    });
    // The button's visibility is read after setSearchText has stored the trimmed query, so this
    // order matters. Text made only of spaces gives an empty query and leaves the button hidden.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& t) {
        setSearchText(t);
        clear->setVisible(!m_query.isEmpty());
    });
    col->addWidget(m_search);
    m_nothing = text(QString(), 11, TextTone::Muted);
    m_nothing->setObjectName(QStringLiteral("docsNothing"));
    m_nothing->hide();
    col->addWidget(m_nothing);
    auto* tilesArea = new QScrollArea(column);
    tilesArea->setWidgetResizable(true);
    tilesArea->setFrameShape(QFrame::NoFrame);
    tilesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tiles = new QWidget(tilesArea);
    m_tiles = new QVBoxLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(2);
    // Builds a tile for each section once; searching later only hides and shows them. The cast
    // relies on the enum values running from 0 to kDocsSectionCount - 1 without gaps, and their
    // order is the order of the tiles.
    for (int i = 0; i < kDocsSectionCount; ++i) {
        auto* tile = new DocsSectionTile(DocsSection(i), tiles);
        connect(tile, &QAbstractButton::clicked, this, [this, tile] { selectSection(tile->section()); });
        m_tiles->addWidget(tile);
    }
    // Takes up the spare height, so a few remaining tiles stay at the top instead of spreading
    // out.
    m_tiles->addStretch(1);
    tilesArea->setWidget(tiles);
    col->addWidget(tilesArea, 1);
    row->addWidget(column);
    row->addWidget(new Divider(Qt::Vertical, this));
    m_contentArea = new QScrollArea(this);
    m_contentArea->setObjectName(QStringLiteral("docsContentArea"));
    m_contentArea->setWidgetResizable(true);
    m_contentArea->setFrameShape(QFrame::NoFrame);
    m_contentArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->addWidget(m_contentArea, 1);
    // Both rebuilds must come last, since they use the tiles, m_nothing and m_contentArea created
    // above.
    rebuildList();
    rebuildContent();
}

// Asks isHidden and not isVisible, because a tile counts as invisible while the screen itself is
// not shown yet. Sorting gives enum order whatever order the child search returns.
QList<DocsSection> DocsScreen::listedTiles() const
{
    QList<DocsSection> shown;
    for (DocsSectionTile* tile : findChildren<DocsSectionTile*>())
        if (!tile->isHidden())
            shown.append(tile->section());
    std::sort(shown.begin(), shown.end());
    return shown;
}

// Serves both callers in code and typing. If the text differs from the box, only the box is
// changed, and its textChanged signal calls this again with equal text. So " api " set from code
// is stored as the query "api" on the second call, and the page is rebuilt once.
void DocsScreen::setSearchText(const QString& text)
{
    if (m_search->text() != text) {
        m_search->setText(text);  // comes back through textChanged
        return;
    }
    m_query = text.trimmed();
    // The selection is settled before the rebuilds, so the highlighted tile and the page agree.
    m_selected = sectionAfterQuery(m_selected, m_query);
    rebuildList();
    rebuildContent();
}

// The query is left as it is, so the newly chosen section is still filtered by the current search.
void DocsScreen::selectSection(DocsSection section)
{
    m_selected = section;
    rebuildList();
    rebuildContent();
}

// Brings the tiles in line with m_query and m_selected without changing either. It must run after
// each change to one of them.
void DocsScreen::rebuildList()
{
    const QList<DocsSection> visible = visibleSections(m_query);
    for (DocsSectionTile* tile : findChildren<DocsSectionTile*>()) {
        tile->setVisible(visible.contains(tile->section()));
        tile->setSelected(tile->section() == m_selected);
    }
    // An empty query never shows the message, even if no section were listed.
    const bool nothing = !m_query.isEmpty() && visible.isEmpty();
    m_nothing->setVisible(nothing);
    if (nothing)
        m_nothing->setText(QStringLiteral("Nothing mentions \"") + m_query + QStringLiteral("\"."));
}

// Builds a new page from m_selected and m_query and swaps it in whole. m_shown keeps the blocks
// that were drawn, after filtering.
void DocsScreen::rebuildContent()
{
    m_shown = sectionBlocks(m_selected);
    if (!m_query.isEmpty())
        m_shown = filterBlocksForQuery(m_shown, m_query);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("docsContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(0);
    bool first = true;
    for (const DocBlock& block : m_shown) {
        // Headings below level 1 get 16 pixels above them, except at the top of the page, where
        // the margin is already there. This can happen when the first block left by the filter is
        // a subheading.
        if (const auto* h = std::get_if<DocHeading>(&block); h && h->level > 1 && !first)
            col->addSpacing(16);
        QWidget* w = blockWidget(block);
        // blockWidget returns null for a block kind it does not draw. Other widgets arrive without
        // a parent, and content takes ownership of them here.
        if (w) {
            w->setParent(content);
            col->addWidget(w);
        }
        first = false;
        // The gap depends on the kind of block just added. Install folders get none here because
        // their view brings its own bottom margin of 8.
        if (std::holds_alternative<DocHeading>(block))
            col->addSpacing(6);
        else if (std::holds_alternative<DocParagraph>(block) || std::holds_alternative<DocBulletList>(block) ||
                 std::holds_alternative<DocSettingsLink>(block))
            col->addSpacing(8);
        else if (std::holds_alternative<DocCallout>(block))
            col->addSpacing(6);
        else if (std::holds_alternative<DocLink>(block))
            col->addSpacing(4);
    }
    col->addStretch(1);
    // The old page is taken out first because setWidget would delete it at once. Deleting it later
    // lets a handler of one of its own buttons finish if that handler led to this rebuild.
    QWidget* old = m_contentArea->takeWidget();
    m_contentArea->setWidget(content);
    m_content = content;
    if (old)
        old->deleteLater();
}

// Tries each block type in turn and returns a widget without a parent, which the caller must
// adopt. The widgets copy what they need from the block, so they do not depend on it afterwards.
QWidget* DocsScreen::blockWidget(const DocBlock& block)
{
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    if (const auto* h = std::get_if<DocHeading>(&block)) {
        // Level 1 is drawn at 22 pixels, level 2 at 18 and any other level at 14.
        QLabel* l = text(h->text, h->level == 1 ? 22 : h->level == 2 ? 18 : 14, TextTone::Primary, 600);
        l->setObjectName(QStringLiteral("docsHeading"));
        return l;
    }
    if (const auto* p = std::get_if<DocParagraph>(&block)) {
        QLabel* l = docs_screen::bodyText(p->text);
        l->setObjectName(QStringLiteral("docsParagraph"));
        return l;
    }
    if (const auto* list = std::get_if<DocBulletList>(&block)) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("docsBullets"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(4, 0, 0, 0);
        col->setSpacing(4);
        for (const QString& item : list->items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* dot = new QLabel(box);
            dot->setFixedSize(4, 4);
            dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                   .arg(toneColor(TextTone::Muted).name(QColor::HexArgb)));
            auto* dotColumn = new QVBoxLayout;
            // The top margin puts the 4 pixel dot beside the first text line, and the stretch
            // below keeps it there when the item wraps over several lines.
            dotColumn->setContentsMargins(0, 6, 0, 0);
            dotColumn->addWidget(dot);
            dotColumn->addStretch(1);
            row->addLayout(dotColumn);
            row->addWidget(docs_screen::bodyText(item), 1);
            col->addLayout(row);
        }
        return box;
    }
    if (const auto* c = std::get_if<DocCallout>(&block)) {
        const docs_screen::KindColors colours = docs_screen::calloutColors(c->kind);
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("docsCallout"));
        // The selector names the object, so the border applies to the frame and not to the labels
        // inside it. It has to match the object name set above.
        box->setStyleSheet(QStringLiteral("QFrame#docsCallout { background: %1; border: 1px solid %2; "
                                          "border-radius: 4px; }")
                               .arg(colours.background.name(QColor::HexArgb), colours.border.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto* icon = new QLabel(box);
        icon->setPixmap(kitIconPixmap(colours.icon, colours.foreground, 14));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel* t = docs_screen::bodyText(c->text);
        t->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                             .arg(colours.foreground.name(QColor::HexArgb)));
        row->addWidget(t, 1);
        return box;
    }
    if (const auto* link = std::get_if<DocLink>(&block)) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("docsLink"));
        // A single ampersand in button text marks a shortcut letter and is not shown, so it is
        // doubled: "Terms & Use" is set as "Terms && Use". The label is copied first because
        // replace changes the string in place and the block is const.
        button->setText(QString(link->label).replace(u'&', QStringLiteral("&&")) + QStringLiteral("  ↗"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; font-size: 12px; }").arg(accent.name()));
        const QUrl url(link->url);
        // The handler holds its own copies of the address and the opener, so it needs neither the
        // block nor m_links at the time of the click.
        const std::function<void(const QUrl&)> open = m_links.openUrl;
        connect(button, &QToolButton::clicked, this, [url, open] { docs_screen::openOutside(open, url); });
        return button;
    }
    if (const auto* link = std::get_if<DocSettingsLink>(&block)) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("docsSettingsLink"));
        button->setText(QString(link->label).replace(u'&', QStringLiteral("&&")));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; font-size: 12px; }").arg(accent.name()));
        // The name is resolved while the button is built, so the handler carries the final
        // category.
        const SettingsCategory category = docsSettingsLinkCategory(link->category);
        connect(button, &QToolButton::clicked, this, [this, category] {
            // Unlike web links, settings links have no fallback: without the callback a click does
            // nothing.
            if (m_links.openSettings)
                m_links.openSettings(this, category);
        });
        return button;
    }
    // Each rebuild of a page with this block creates a new view, which reads the folders again and
    // shows its placeholder until they arrive.
    if (std::holds_alternative<DocInstallFolders>(block))
        return new InstallFoldersView(m_links);
    return nullptr;
}

}  // namespace pel
