#pragma once
// A vertically scrolling panel that, while content remains below, shows a bar
// pinned to its bottom inviting the user to scroll on. The bar blends into the
// ground colour it is given, never takes a click (the content under it stays
// usable), and fades in and out over 180 ms. The content fades at its edges
// like every scroll area of the application.

#include "infra/theme_helper/palette_color.h"

#include <QMarginsF>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QScrollArea;
class QVariantAnimation;
class OrvaneScrollEdgeFade;
class ScrollMoreHintBar;

class OrvaneScrollableOverflowHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeDurationMs = 180;

    // Takes ownership of `content`.
    OrvaneScrollableOverflowHint(QWidget* content, const QString& hintText, PaletteColor barColor,
                                 const QMarginsF& padding = QMarginsF(16, 14, 16, 14), QWidget* parent = nullptr);
    ~OrvaneScrollableOverflowHint() override;

    // A value that changes when the content is replaced: the hint syncs once
    // more after the replacement has been laid out.
    void setContentKey(const QVariant& key);

    bool showHint() const { return m_showHint; }
    QScrollArea* scrollArea() const { return m_area; }
    OrvaneScrollEdgeFade* edgeFade() const { return m_fade; }
    QWidget* hintBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncHint();
    void scheduleSync();
    void layoutBar();

    QScrollArea* m_area = nullptr;
    OrvaneScrollEdgeFade* m_fade = nullptr;
    ScrollMoreHintBar* m_bar = nullptr;
    QVariantAnimation* m_opacity = nullptr;
    QVariant m_contentKey;
    bool m_showHint = false;
    bool m_syncPending = false;
};
