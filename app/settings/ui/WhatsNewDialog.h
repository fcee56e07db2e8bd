// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The release notes of the running version, shown once after each update and
// on demand from the About page and the home view.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace pel {

class PreferencesAccess;

// The changelog's lines with indented continuation lines joined to the list
// item they follow.
QStringList joinChangelogContinuations(const QStringList& lines);

struct ChangelogBlock {
    enum class Kind { heading, subheading, item };
    Kind kind;
    QString text;
    bool operator==(const ChangelogBlock&) const = default;
};
// What the dialog shows of a changelog: level-2 and level-3 headings and list
// items; the document's title, paragraphs and anything else are left out.
QList<ChangelogBlock> changelogBlocks(const QString& text);

struct ChangelogSpan {
    QString text;
    bool strong = false;
    bool operator==(const ChangelogSpan&) const = default;
};
// A list item's text in plain and "**strong**" parts; other marks stay as typed.
QList<ChangelogSpan> changelogInlineSpans(const QString& text);

class WhatsNewDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the changelog; none: it could not be read.
    using ChangelogReader = std::function<std::optional<QString>()>;
    explicit WhatsNewDialog(ChangelogReader read = {}, QWidget* parent = nullptr);

    // The running version; "0.1.0+1" when the program has none.
    static QString currentVersion();
    static QString titleFor(const QString& version);

    bool isLoading() const { return m_loading; }
    std::optional<QString> changelogText() const { return m_text; }
    QString title() const;
    QWidget* body() const { return m_body; }

signals:
    void loaded();

private:
    void load();

    ChangelogReader m_read;
    bool m_loading = true;
    std::optional<QString> m_text;
    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_body = nullptr;
    QWidget* m_ring;
};

// Opens the dialog over `context`'s window and completes when it closes.
// Stores nothing: the on-demand opening.
QCoro::Task<> showWhatsNewDialog(QWidget* context, WhatsNewDialog::ChangelogReader read = {});

// The start-up check: when the stored last-seen version differs from the
// running one and `view` is still shown, the dialog, then the running version
// stored once it is closed.
QCoro::Task<> checkWhatsNew(QWidget* view, PreferencesAccess* preferences, WhatsNewDialog::ChangelogReader read = {});

}  // namespace pel
