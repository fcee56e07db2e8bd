// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Custom rename": the user builds a rename recipe from pieces, sees what
// every chosen Sortbay file would be called, and hands the new names back.

#include "naming/recipes/RecipeFacts.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QVBoxLayout;

namespace pel {
class FlowLayout;
class PreferencesAccess;
class KitButton;
class IconButton;
}  // namespace pel

namespace pel::recipes {

// Drag payloads: a new piece from the palette, or a placed piece's position.
inline const QString kPieceMime = QStringLiteral("application/x-pel-recipe-piece");
inline const QString kPositionMime = QStringLiteral("application/x-pel-recipe-position");

// The nine palette tiles, in order: (label, piece added).
struct PaletteEntry {
    QString label;
    RecipeToken piece;
};
const QList<PaletteEntry>& recipePalette();

// What a drop carries: a new piece or the position of a placed one.
struct RecipeDrop {
    std::optional<RecipeToken> piece;
    std::optional<int> position;
};

// Where a placed piece dropped on the slot of position `slot` lands.
int movedPieceTarget(int from, int slot);

class RecipePieceTile : public QFrame {
    Q_OBJECT
public:
    RecipePieceTile(const PaletteEntry& entry, std::function<void()> add, QWidget* parent = nullptr);
    const RecipeToken& piece() const { return m_piece; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RecipeToken m_piece;
    std::function<void()> m_add;
    QPoint m_pressAt;
    bool m_pressed = false;
};

class RecipeDropSlot : public QFrame {
    Q_OBJECT
public:
    RecipeDropSlot(std::function<void(RecipeDrop)> drop, QString text, QWidget* parent = nullptr);
    bool isHeld() const { return m_held; }
    QString text() const { return m_text; }
    // Runs the drop action as a drop of this payload would.
    void acceptDrop(const RecipeDrop& drop);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHeld(bool held);
    std::function<void(RecipeDrop)> m_drop;
    QString m_text;
    bool m_held = false;
};

// The editor of one piece; every change hands on a new piece of the same kind.
class RecipeTokenEditor : public QWidget {
    Q_OBJECT
public:
    RecipeTokenEditor(RecipeToken piece, std::function<void(RecipeToken)> changed, QWidget* parent = nullptr);
    const RecipeToken& piece() const { return m_piece; }
    // The one way a control changes the piece: stored, shown, handed on.
    void changeToken(const RecipeToken& piece);

    // Controls, for tests (null where the kind has none).
    QLineEdit* textBox() const { return m_text; }
    QComboBox* separatorBox() const { return m_separator; }
    QLineEdit* customSeparatorBox() const { return m_customSeparator; }
    QComboBox* partBox() const { return m_part; }
    QCheckBox* fromEndBox() const { return m_fromEnd; }
    QLineEdit* startBox() const { return m_start; }
    QLineEdit* stepBox() const { return m_step; }
    QComboBox* digitsBox() const { return m_digits; }
    QComboBox* dateSourceBox() const { return m_source; }
    QComboBox* dateFormatBox() const { return m_format; }
    QLabel* takenNote() const { return m_takenNote; }
    QLineEdit* versionLabelBox() const { return m_versionLabel; }
    QLineEdit* versionNumberBox() const { return m_versionNumber; }

private:
    void build();
    void sync();

    RecipeToken m_piece;
    std::function<void(RecipeToken)> m_changed;
    QLineEdit* m_text = nullptr;
    QComboBox* m_separator = nullptr;
    QLineEdit* m_customSeparator = nullptr;
    QComboBox* m_part = nullptr;
    QCheckBox* m_fromEnd = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_step = nullptr;
    QComboBox* m_digits = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_takenNote = nullptr;
    QLineEdit* m_versionLabel = nullptr;
    QLineEdit* m_versionNumber = nullptr;
};

// A placed piece: its label and summary, move and remove buttons; a click
// opens its editor in a flyout, a drag carries its position.
class RecipeTokenChip : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(RecipeToken)> change;
        std::function<void()> remove;
        std::function<void(int)> move;
    };
    RecipeTokenChip(int position, int count, RecipeToken piece, Actions actions, QWidget* parent = nullptr);
    QString key() const;
    void update(int count, const RecipeToken& piece);
    IconButton* moveLeftButton() const { return m_left; }
    IconButton* moveRightButton() const { return m_right; }
    IconButton* removeButton() const { return m_remove; }
    QString titleText() const;
    QString summaryText() const;
    void openEditor();
    RecipeTokenEditor* editor() const { return m_editor; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_position;
    int m_count;
    RecipeToken m_piece;
    Actions m_actions;
    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    IconButton* m_left = nullptr;
    IconButton* m_right = nullptr;
    IconButton* m_remove = nullptr;
    QPointer<QFrame> m_flyout;
    QPointer<RecipeTokenEditor> m_editor;
    QPoint m_pressAt;
    bool m_pressed = false;
};

// The preview's rows as a list model; the delegate draws each row.
class RecipePreviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<RecipePreviewRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const RecipePreviewRow& row(int i) const { return m_rows.at(i); }

private:
    QList<RecipePreviewRow> m_rows;
};

class RecipePreview : public QWidget {
    Q_OBJECT
public:
    explicit RecipePreview(QWidget* parent = nullptr);
    void show(const RecipeBuilderState& state, int willRename, int blocked);
    QString summaryText() const;
    bool summaryIsError() const { return m_error; }
    QListView* list() const { return m_list; }

private:
    QLabel* m_reading = nullptr;
    QLabel* m_summary = nullptr;
    QListView* m_list = nullptr;
    RecipePreviewModel* m_model = nullptr;
    bool m_error = false;
};

struct CustomRenameLinks {
    PreferencesAccess* preferences = nullptr;
    // The file choosers; none: the desktop's.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title)> chooseOpenFile;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString suggestedName)>
        chooseSaveFile;
    // The facts of the chosen files; none: read from disk.
    RecipeFactsLoader loadFacts;
};

class CustomRenameDialog : public QDialog {
    Q_OBJECT
public:
    CustomRenameDialog(CustomRenameLinks links, QList<RecipeRow> rows, QWidget* parent = nullptr);

    RecipeBuilder& builder() { return *m_builder; }
    // The names handed back when the dialog ended with Rename.
    const std::optional<QHash<qint64, QString>>& result() const { return m_result; }

    KitButton* renameButton() const { return m_rename; }
    KitButton* cancelButton() const { return m_cancel; }
    KitButton* openButton() const { return m_open; }
    KitButton* saveButton() const { return m_save; }
    KitButton* clearButton() const { return m_clear; }
    QList<RecipePieceTile*> tiles() const { return m_tiles; }
    QList<RecipeTokenChip*> chips() const { return m_chips; }
    QList<RecipeDropSlot*> slots_() const { return m_slots; }
    RecipePreview* preview() const { return m_preview; }

    QCoro::Task<> rename();
    QCoro::Task<> openRecipeFile();
    QCoro::Task<> saveRecipeFile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildName();
    void dropOn(int slot, const RecipeDrop& drop);

    CustomRenameLinks m_links;
    QList<RecipeRow> m_rows;
    RecipeBuilder* m_builder = nullptr;
    bool m_loading = false;
    std::optional<QHash<qint64, QString>> m_result;
    QList<RecipePieceTile*> m_tiles;
    QList<RecipeTokenChip*> m_chips;
    QList<RecipeDropSlot*> m_slots;
    QStringList m_chipKeys;
    QFrame* m_nameFrame = nullptr;
    FlowLayout* m_nameFlow = nullptr;
    RecipePreview* m_preview = nullptr;
    KitButton* m_open = nullptr;
    KitButton* m_save = nullptr;
    KitButton* m_clear = nullptr;
    KitButton* m_rename = nullptr;
    KitButton* m_cancel = nullptr;
};

// Opens the dialog for the rows (queue item id, path) and completes with the
// new names by queue item id, or nothing when cancelled.
QCoro::Task<std::optional<QHash<qint64, QString>>> showCustomRenameDialog(QWidget* parent, CustomRenameLinks links,
                                                                          QList<RecipeRow> rows);

}  // namespace pel::recipes
