#pragma once
// A one-time code input: one box per digit. Typing a digit fills the box and
// moves on; Backspace empties the box (or the one before); a pasted or
// autofilled text keeps its digits and spreads them over the boxes. When the
// last box is filled, `completed` reports the whole code. Clearing the boxes
// puts the focus in the first one, or, while the field is disabled (a check
// of the code is running), as soon as it is enabled again.

#include <QList>
#include <QWidget>

class QLineEdit;

class OneTimeCodeField : public QWidget {
    Q_OBJECT
public:
    explicit OneTimeCodeField(int length, QWidget* parent = nullptr);

    int length() const { return int(m_boxes.size()); }
    // The digits entered so far, in order (empty boxes end it).
    QString code() const;
    void clear();
    // Spreads the digits of `text` from the first box on.
    void setCode(const QString& text);
    QList<QLineEdit*> boxes() const { return m_boxes; }

Q_SIGNALS:
    void completed(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillFrom(int index, const QString& text);
    void checkCompleted();

    QList<QLineEdit*> m_boxes;
    bool m_filling = false;
    bool m_focusFirstWhenEnabled = false;
};
