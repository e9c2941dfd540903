#pragma once
// Stand-in for the composer bar until it lands: one plain text box. Enter
// asks the panel to send (the panel decides what happens); every edit by the
// user is reported, so the assistant's prompt text follows the box.

#include <QWidget>

class QLineEdit;

class AiAssistantComposerBarLeast : public QWidget {
    Q_OBJECT
public:
    explicit AiAssistantComposerBarLeast(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }

Q_SIGNALS:
    void submitted();
    void textEdited(const QString& text);

private:
    QLineEdit* m_field;
};
