#pragma once
// The one frame of every dialog: a header (optional icon box, title, optional
// subtitle, optional close button), a divider, the body, and, when there are
// actions, a divider and the actions in a right-aligned row. The frame is
// `panel` with 12-px corners and the 2-px outline; the whole shell is an
// escape scope that pops its route on Escape while `closeOnEscape` holds.
//
// Size: exactly `width` wide unless the window leaves less; as high as its
// content up to its maximum height: H - I - 48 for a window H high with view
// insets I (none on the desktop), or less when `maxHeight` asks (clamped to
// 0 ... that limit), or 0.9 H for a scrollable body. A scrollable body, or any
// body under a given `maxHeight`, takes what is left below the header and
// scrolls (scrollable, with a 36-px edge fade and no scroll bar) or clips.

#include "infra/theme_helper/orvane_palette.h"
#include "widgets/common/dialog/orvane_escape_scope.h"

#include <QMarginsF>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class DialogCloseButton;
class QLabel;
class QScrollArea;

struct OrvaneDialogShellConfig {
    QString title;
    QString subtitle;
    QString icon; // a Material icon name; empty: no icon box
    std::optional<PaletteColor> accentColor; // `primary` when absent
    double width = 400.0;
    std::optional<double> maxHeight;
    bool showCloseButton = true;
    bool closeEnabled = true;
    bool closeOnEscape = true;
    QVariant closeResult;          // what the close button pops with (invalid: none)
    std::function<void()> onClose; // runs instead of popping
    QMarginsF contentPadding{20, 16, 20, 20};
    bool scrollable = false;
};

class OrvaneDialogShell : public OrvaneDialogEscapeScope {
    Q_OBJECT
public:
    static constexpr double verticalWindowMargin = 48.0;
    static constexpr double scrollableHeightFactor = 0.9;
    static constexpr PaletteColor dividerColor = OrvanePalette::divider;

    // Takes ownership of `body` and `actions`.
    OrvaneDialogShell(OrvaneDialogShellConfig config, QWidget* body, QList<QWidget*> actions = {},
                      QWidget* parent = nullptr);

    // The height limit of a dialog in a window `windowHeight` high.
    static double maxHeightFor(double windowHeight, double viewInsets, std::optional<double> maxHeight, bool scrollable);
    double maxDialogHeight() const;
    // The content's own height at `width`, before the limit.
    int naturalHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    const OrvaneDialogShellConfig& config() const { return m_config; }
    QWidget* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    DialogCloseButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* footer() const { return m_footer; }
    const QList<QWidget*>& actions() const { return m_actions; }

    // What the close button does: onClose, else pop with closeResult.
    void pressClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Frame;
    class IconBox;

    QWidget* buildHeader();
    static QWidget* divider();

    OrvaneDialogShellConfig m_config;
    Frame* m_frame = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    DialogCloseButton* m_closeButton = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_bodyBox = nullptr; // the body with its padding
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_footer = nullptr;
    QList<QWidget*> m_actions;
    QPointer<QWidget> m_watchedWindow;
};
