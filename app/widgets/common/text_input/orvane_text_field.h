#pragma once
// The one text field of the application: a QLineEdit for a single-line field
// (maxLines 1) or a QPlainTextEdit for a multi-line one (no line limit, or more
// than one line), with the kit's desktop keyboard rules on top:
//  - Control or Command + A (Shift not held) selects the whole text;
//  - Shift+Enter breaks the line in a multi-line field (a single-line field
//    leaves it to the editor);
//  - an empty multi-line field is as tall as its hint's lines, within its
//    line limits;
//  - Enter submits a multi-line field that submits on Enter (`submitOnEnter`,
//    by default exactly when there is an onSubmitted); in a single-line field
//    Enter submits through the editor; a multi-line field that does not
//    submit breaks the line.
// Only key presses that are not repeats are looked at, and only while the
// editor has focus. A field whose Enter announces an action other than a line
// break never breaks the line on a plain Enter, so a held Enter submits once.
//
// onChanged reports the user's edits (and the line break this field
// inserts), never a text set by the program. Submitting does nothing on a
// read-only or disabled field.
//
// Look: the text in `style`; the selection in the theme's selection colour,
// or, with `roundedSelection`, painted by the rounded selection highlight
// around the editor (radius 5), the whole padded 7 px so the outline has room.

#include "infra/text_input/orvane_text_editing.h"
#include "infra/theme_helper/style_specs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class IdeSelectionHighlight;

class OrvaneTextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<int> maxLines = 1; // none: unlimited
        std::optional<int> minLines;
        bool readOnly = false;
        std::optional<bool> showCursor; // none: shown unless read-only
        bool autofocus = false;
        bool obscureText = false;
        bool autocorrect = true;
        bool enableSuggestions = true;
        std::optional<bool> enabled;
        bool enableInteractiveSelection = true;
        std::optional<OrvaneTextEditing::TextInputAction> textInputAction;
        std::optional<Qt::InputMethodHints> keyboardType; // none: from the line count
        std::optional<FieldDecoration> decoration;        // none: a bare editor
        TextStyleSpec style;
        Qt::Alignment textAlignVertical = Qt::AlignTop;
        double cursorWidth = 2.0;
        std::optional<bool> submitOnEnter;
        bool roundedSelection = false;

        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        std::function<void()> onTap;
        std::function<void()> onTapOutside;
    };

    static constexpr double roundedSelectionPadding = 7.0;
    static constexpr double roundedSelectionRadius = 5.0;

    explicit OrvaneTextField(Options options, QWidget* parent = nullptr);
    explicit OrvaneTextField(QWidget* parent = nullptr);
    ~OrvaneTextField() override;

    const Options& options() const { return m_options; }
    bool isMultiline() const;
    bool submitsOnEnter() const;
    OrvaneTextEditing::TextInputAction inputAction() const;

    QString text() const;
    // Sets the text as the program (no onChanged); the caret goes to the end.
    void setText(const QString& text);
    TextEditingValue value() const;
    // Sets text and selection in one step (offsets clamped; none: the end).
    void setValue(const TextEditingValue& value);
    void selectAll();
    // Replaces the selection by a line break (editable multi-line fields only;
    // nothing without a valid selection), then reports the new text to onChanged.
    void insertLineBreak();
    // Calls onSubmitted with the text, untrimmed, unless read-only or disabled.
    void submit();

    void setHintText(const QString& hint);
    // A new text style (a size that follows the window, say); the height follows.
    void setStyle(const TextStyleSpec& style);
    void setDecoration(const std::optional<FieldDecoration>& decoration);
    void setReadOnly(bool readOnly);
    void setFieldEnabled(std::optional<bool> enabled);
    void setOnChanged(std::function<void(const QString&)> callback) { m_options.onChanged = std::move(callback); }
    void setOnSubmitted(std::function<void(const QString&)> callback);

    // Room kept free at the end of a one-line editor (a button placed over it).
    void setTrailingReserve(int pixels);

    QWidget* editor() const;
    QLineEdit* lineEdit() const { return m_lineEdit; }
    QPlainTextEdit* plainTextEdit() const { return m_plainTextEdit; }
    IdeSelectionHighlight* selectionHighlight() const { return m_highlight; }

    // The keyboard rules for one key press; true when the field consumed it.
    bool handleKeyPress(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void applyLook();
    void applyTextMargins();
    void updateHeight();
    void setEditorValue(const TextEditingValue& value);
    void listenForTapsOutside(bool listen);
    bool isInside(QObject* object) const;

    Options m_options;
    QLineEdit* m_lineEdit = nullptr;
    QPlainTextEdit* m_plainTextEdit = nullptr;
    IdeSelectionHighlight* m_highlight = nullptr;
    bool m_settingText = false;
    bool m_autofocused = false;
    bool m_listeningOutside = false;
    int m_trailingReserve = 0;
};
