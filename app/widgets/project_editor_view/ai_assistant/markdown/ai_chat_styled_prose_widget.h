#pragma once
// The light rendering of the chat's prose: fenced code blocks (the body only,
// on a horizontally scrolling layer) and inline code spans; everything else,
// Markdown marks included, shows as written. Cheap to lay out.

#include <QWidget>

class AiChatStyledProseWidget : public QWidget {
    Q_OBJECT
public:
    // `baseSize`: the pixel size of the prose; code is at 0.92 of it.
    AiChatStyledProseWidget(const QString& text, double baseSize, QWidget* parent = nullptr);

    static constexpr int segmentGap = 10;
};

// A rounded box on the code background with a thin border.
class AiCodeBoxFrame : public QWidget {
    Q_OBJECT
public:
    explicit AiCodeBoxFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(class QPaintEvent* event) override;
};
