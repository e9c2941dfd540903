#pragma once
// The kit's search field: 34 px high, a search icon at the start, the search
// decoration that lightens while hovered (on a `panel` ground with `onPanel`),
// and a clear button at the end while the text is not empty. Every change of
// the text calls the change action; the clear button empties the text and
// calls it with the empty text; Enter calls the submit action.

#include <QWidget>

#include <functional>
#include <optional>

class OrvaneTextField;
class QToolButton;

class OrvaneSearchTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int fieldHeight = 34;

    struct Options {
        QString hintText;
        bool onPanel = false;
        std::optional<int> width; // none: the parent decides
        bool autofocus = false;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
    };

    explicit OrvaneSearchTextField(Options options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isHovered() const { return m_hovered; }
    OrvaneTextField* field() const { return m_field; }
    // Null while the text is empty.
    QToolButton* clearButton() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QToolButton* makeClearButton();

    Options m_options;
    OrvaneTextField* m_field;
    QToolButton* m_clear = nullptr;
    bool m_hovered = false;
};
