#pragma once
// The small views of the transcript area: the loading placeholder, the empty
// state for each agent mode, the edge fades and the "Scroll to latest" button.

#include "model/ai/ai_agent_mode.h"

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QVariantAnimation;

// A small spinner above "Loading conversation…".
class AiChatHydratingPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit AiChatHydratingPlaceholder(QWidget* parent = nullptr);
};

// An icon, a title and a hint, centred.
class AiChatEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString hint;
    };
    // With a chat open, per mode; none open: the "+" hint.
    static Texts textsFor(bool chatOpen, AiAgentMode mode);

    explicit AiChatEmptyState(QWidget* parent = nullptr);
    void setState(bool chatOpen, AiAgentMode mode);
    QString title() const;
    QString hint() const;

private:
    QLabel* m_title;
    QLabel* m_hint;
};

// A gradient from the panel's background at the outer edge to clear.
class AiChatListEdgeFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeHeight = 36;
    AiChatListEdgeFade(bool top, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_top;
};

// A round 32 px button with a downward arrow; slides and fades in and out.
class AiChatScrollToBottomButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 32;
    static constexpr int transitionMs = 160;
    explicit AiChatScrollToBottomButton(QWidget* parent = nullptr);

    // Shows or hides it (animated); while hidden it takes no pointer input.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // Its place when fully shown, in the parent's coordinates.
    void setRestPosition(const QPoint& position);
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyProgress();

    bool m_shown = false;
    double m_progress = 0; // 0 hidden .. 1 shown
    QPoint m_rest;
    QVariantAnimation* m_animation;
};
