#pragma once
// The notice laid over the message list when the agent mode was switched or
// is suggested: a centred pill with an undo icon and the notice on one line.
// It fades in and slides up from a fifth of its height below its place over
// 180 ms, and fades out the same way when the notice clears; while hidden it
// lets pointer events through. The panel places it (12 px from the sides,
// 52 px above the bottom of the message list).

#include <QPointer>
#include <QWidget>

#include <optional>

class AiChatHeaderSource;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

class AiAgentModeSwitchToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 180;

    explicit AiAgentModeSwitchToast(AiChatHeaderSource& source, QWidget* parent = nullptr);

    // The notice shown (or fading out); none once gone.
    const std::optional<QString>& shownNotice() const { return m_notice; }
    bool isShowingNotice() const { return m_visible; }
    QLabel* textLabel() const { return m_text; }
    // 0 hidden .. 1 shown.
    double progress() const { return m_progress; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSourceChanged();
    void animateTo(double target);
    void applyProgress();

    AiChatHeaderSource& m_source;
    std::optional<QString> m_notice;
    bool m_visible = false;
    double m_progress = 0.0;
    QWidget* m_pill;
    QLabel* m_text;
    QGraphicsOpacityEffect* m_opacity;
    QPointer<QVariantAnimation> m_animation;
};
