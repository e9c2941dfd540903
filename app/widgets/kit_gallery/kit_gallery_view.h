#pragma once
// A page showing the kit at a glance, for a person's look at a screenshot:
// every button style in each state, the fields, checkboxes and chips, scroll
// areas with their edge fades, the overflow hint, the editor-style selection
// highlight and the text scale at the current window height; the interactive
// primitives, panel buttons, the tab strip and the text inputs.
//
// The screenshot views "kit-dialog", "kit-popup" and "kit-snackbar" show the
// gallery with a dialog, an anchored popup or a snack bar over it.

#include "widgets/common/ui_utils/screenshot_views.h"

#include <QWidget>

class QMainWindow;

class KitGalleryView : public QWidget {
    Q_OBJECT
public:
    explicit KitGalleryView(QWidget* parent = nullptr);

    enum class Sample { Dialog, Popup, SnackBar };
    // Opens the sample over `window` (the gallery must be shown in it).
    void openSample(Sample sample, QMainWindow* window);
    // "kit-gallery" and the three sample views, for the entry layer to register.
    static ScreenshotViews screenshotViews();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_arranged = false;
    QList<class QScrollArea*> m_middleScrolled;
    class QPlainTextEdit* m_selectionField = nullptr;
    QList<class QLabel*> m_scaleLabels;
    class QLabel* m_scaleHeight = nullptr;
    QWidget* m_popupAnchor = nullptr;
};
