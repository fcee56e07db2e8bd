// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ui/OssLicensesPage.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Turns a licence registry, a manifest of dev-only packages and a notices document into a sorted
// list of rows, and shows them in a dialog. The constructor lays out the dialog with a progress
// ring and queues load() for the event loop. load() reads the sources, which a caller may replace,
// passes them to ossLicenseRows() and keeps the result in m_rows, from which showRows() builds
// collapsible entries. An input that cannot be read never stops the dialog; it only changes which
// rows appear. showRows() does not clear earlier rows, so load() has to run once per dialog.
const QString kManifest = QStringLiteral("assets/docs/shipped_packages.json");
const QString kNotices = QStringLiteral("THIRD_PARTY_NOTICES.md");

std::optional<QByteArray> readResource(const QString& path)
{
    // None means the file could not be opened. An empty file still gives a value, so callers treat
    // it as present.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The program's own copies of the assets.
std::optional<QByteArray> programAsset(const QString& name)
{
    // The asset names are logical ones, mapped here to Qt resource paths. An unknown name gives
    // none, just like a resource that cannot be opened.
    if (name == kManifest)
        return readResource(QStringLiteral(":/pel/docs/shipped_packages.json"));
    if (name == kNotices)
        return readResource(QStringLiteral(":/pel/docs/THIRD_PARTY_NOTICES.md"));
    return std::nullopt;
}

QStringList textList(const Json& value)
{
    // A value that is not an array gives an empty list, and items that are not strings are
    // skipped: ["a", 3, "b"] gives a and b.
    QStringList out;
    if (value.is_array())
        for (const Json& item : value)
            if (item.is_string())
                out.append(fromJson(item));
    return out;
}

}  // namespace

QString nativeNoticesHeading()
{
    // ossLicenseRows() compares whole lines with this text, so it must match the notices document
    // exactly, apart from a trailing carriage return. If the two differ, the native libraries drop
    // out of the list without a log line.
    return QStringLiteral("## Bundled native libraries (delivered beside the program)");
}

QList<LicenseEntry> builtLicenseEntries()
{
    QList<LicenseEntry> entries;
    const std::optional<QByteArray> bytes = readResource(QStringLiteral(":/pel/docs/licenses.json"));
    const std::optional<Json> doc = bytes ? parseJson(*bytes) : std::nullopt;
    // The order of the tests matters: the key is looked up only once the document is known to be
    // an object that holds it. A registry that fails here gives an empty list and no log line.
    if (!doc || !doc->is_object() || !doc->contains("entries") || !(*doc)["entries"].is_array())
        return entries;
    for (const Json& e : (*doc)["entries"]) {
        if (!e.is_object())
            continue;
        // A missing key counts as an empty array. An entry without packages is kept here and
        // dropped later by ossLicenseRows().
        entries.append({textList(e.value("packages", Json::array())), textList(e.value("paragraphs", Json::array()))});
    }
    return entries;
}

QList<OssLicenseRow> ossLicenseRows(const QList<LicenseEntry>& entries,
                                    const std::optional<QByteArray>& devOnlyManifest,
                                    const std::optional<QString>& notices,
                                    const std::function<void(const QString&)>& log)
{
    const auto say = [&log](const QString& line) {
        // `log` may be empty, and calling an empty std::function throws std::bad_function_call.
        if (log)
            log(line);
    };
    QSet<QString> devOnly;
    if (!devOnlyManifest) {
        say(QStringLiteral("shipped-packages manifest unavailable: not found"));
    } else {
        QString error;
        const std::optional<Json> doc = parseJson(*devOnlyManifest, &error);
        // The fixed text covers a document that parsed without an error but is, say, an array. An
        // object without a "devOnly" key is accepted in silence and leaves nothing out.
        if (!doc || !doc->is_object())
            say(QStringLiteral("shipped-packages manifest unavailable: ") +
                (error.isEmpty() ? QStringLiteral("not a JSON object") : error));
        else if (doc->contains("devOnly"))
            for (const QString& name : textList((*doc)["devOnly"]))
                devOnly.insert(name);
    }

    // Names in first-seen order with their texts; sorted at the end.
    QStringList order;
    // QHash has no dependable iteration order, so `order` holds each name once and this holds the
    // texts.
    QHash<QString, QStringList> texts;
    const auto add = [&](const QString& name, const QString& text) {
        // This test must come before texts[name], which creates the key; the other way round no
        // name would ever reach `order`.
        if (!texts.contains(name))
            order.append(name);
        // A package named by several entries gets one row that collects all their texts.
        texts[name].append(text);
    };
    for (const LicenseEntry& entry : entries) {
        // An entry is skipped whole only if all its packages are dev-only. With a and b under one
        // licence and only b dev-only, this is false, and the loop below files the text under a
        // alone.
        const bool allDevOnly = std::all_of(entry.packages.begin(), entry.packages.end(),
                                            [&](const QString& p) { return devOnly.contains(p); });
        if (entry.packages.isEmpty() || allDevOnly)
            continue;
        const QString text = entry.paragraphs.join(QStringLiteral("\n\n"));
        for (const QString& package : entry.packages)
            if (!devOnly.contains(package))
                add(package, text);
    }

    if (!notices) {
        say(QStringLiteral("native notices unavailable: not found"));
    } else {
        const QStringList lines = notices->split(QLatin1Char('\n'));
        qsizetype start = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            // Splitting on the newline leaves a carriage return on each line of a document with
            // CRLF endings, and the heading would then never match.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line == nativeNoticesHeading()) {
                start = i + 1;
                break;
            }
        }
        if (start >= 0) {
            QList<QStringList> sections;
            // Lines before the first "### " belong to no component and are dropped. Only another
            // "### " starts a new section, so a later "## " line stays in the body of the current
            // one.
            for (qsizetype i = start; i < lines.size(); ++i) {
                // Each section is a string list with the name first and the body lines after it;
                // mid(4) cuts off the "### " mark.
                if (lines[i].startsWith(QStringLiteral("### ")))
                    sections.append({lines[i].mid(4)});
                else if (!sections.isEmpty())
                    sections.last().append(lines[i]);
            }
            for (const QStringList& section : sections) {
                // first() needs a non-empty list, which holds because each section is created with
                // its heading. trimmed() also removes a carriage return left by the split.
                const QString name = section.first().trimmed();
                const QString body = section.mid(1).join(QLatin1Char('\n')).trimmed();
                if (!name.isEmpty() && !body.isEmpty())
                    add(name + QStringLiteral(" (bundled component)"), body);
            }
        }
    }

    // Names that differ only in case compare equal here; the stable sort keeps them in first-seen
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QList<OssLicenseRow> rows;
    for (const QString& name : order)
        rows.append({name, texts.value(name)});
    return rows;
}

QString OssLicensesPage::rowBody(const OssLicenseRow& row)
{
    return row.texts.join(QStringLiteral("\n\n---\n\n"));
}

OssLicensesPage::OssLicensesPage(Sources sources, QWidget* parent) : QDialog(parent), m_sources(std::move(sources))
{
    setWindowTitle(QStringLiteral("Licenses & bundled components"));
    setMaximumSize(700, 600);
    resize(700, 600);
    auto* col = new QVBoxLayout(this);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("info"), toneColor(TextTone::Primary), 20, devicePixelRatioF()));
    head->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Licenses & bundled components"), this);
    styleLabel(title, 15, TextTone::Primary, QFont::DemiBold);
    head->addWidget(title);
    m_count = new QLabel(this);
    styleLabel(m_count, 11, TextTone::Secondary);
    head->addWidget(m_count);
    head->addStretch(1);
    col->addLayout(head);

    m_ring = new ProgressRing(this);
    col->addWidget(m_ring, 0, Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(460);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(4, 4, 4, 4);
    m_listLayout->setSpacing(2);
    // The stretch stays last because showRows() inserts in front of it, so a short list sits at
    // the top.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    // Hidden while the ring is up; showRows() swaps the two.
    scroll->hide();
    col->addWidget(scroll, 1);

    auto* close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    col->addWidget(close, 0, Qt::AlignRight);

    // Read after the dialog is up, so it opens at once with its ring.
    QPointer<OssLicensesPage> self(this);
    // Passing `this` as the context cancels the call if the dialog is destroyed before the event
    // loop gets to it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

void OssLicensesPage::load()
{
    const AssetReader read = m_sources.readAsset ? m_sources.readAsset : AssetReader(programAsset);
    const QList<LicenseEntry> entries = m_sources.entries ? m_sources.entries() : builtLicenseEntries();
    const std::optional<QByteArray> notices = read(kNotices);
    m_rows = ossLicenseRows(entries, read(kManifest),
                            notices ? std::optional<QString>(QString::fromUtf8(*notices)) : std::nullopt,
                            [](const QString& line) { logLine(QStringLiteral("OssLicensesPage"), line); });
    // The flag and the widgets change before loaded() goes out, so a listener finds isLoading()
    // false and the rows complete.
    m_loading = false;
    showRows();
    emit loaded();
}

void OssLicensesPage::showRows()
{
    m_count->setText(QString::number(m_rows.size()) + QStringLiteral(" entries"));
    m_ring->hide();
    // setWidget() placed m_list in the scroll area's viewport, so the parent is the viewport and
    // the grandparent the hidden QScrollArea. A widget put between them would make this show the
    // wrong one.
    m_list->parentWidget()->parentWidget()->show();
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(11);
    // Row n has its header at position 2n and its body at 2n + 1. Three rows take 0 to 5 and push
    // the stretch to 6.
    int at = 0;
    for (const OssLicenseRow& row : std::as_const(m_rows)) {
        auto* header = new QToolButton(m_list);
        header->setText(row.name);
        header->setCheckable(true);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setArrowType(Qt::RightArrow);
        header->setAutoRaise(true);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* body = new QLabel(rowBody(row), m_list);
        // QLabel guesses the format by default, and a text with angle brackets could be taken for
        // rich text and lose parts of itself.
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setFont(mono);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->setContentsMargins(20, 4, 8, 10);
        body->hide();
        // The header is the sender and the body the context, so the connection ends with whichever
        // goes first and both captured pointers are valid when this runs.
        connect(header, &QToolButton::toggled, body, [header, body](bool open) {
            header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(open);
        });
        m_listLayout->insertWidget(at++, header);
        m_listLayout->insertWidget(at++, body);
    }
}

}  // namespace pel
