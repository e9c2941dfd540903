#pragma once
// The close button of a dialog's header: an icon button in the dialog header
// style (an 18-px icon in a 32-px square by default) with the tooltip "Close".
// A disabled button shows no tooltip and does not react.

#include <QPushButton>

#include <functional>

class DialogCloseButton : public QPushButton {
    Q_OBJECT
public:
    struct Options {
        bool enabled = true;
        QString tooltip = QStringLiteral("Close");
        double size = 32.0;
        double iconSize = 18.0;
        QString icon = QStringLiteral("close");
    };

    explicit DialogCloseButton(std::function<void()> onPressed, Options options, QWidget* parent = nullptr);
    explicit DialogCloseButton(std::function<void()> onPressed, QWidget* parent = nullptr);

    void setButtonEnabled(bool enabled);

private:
    Options m_options;
};
