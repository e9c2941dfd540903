#pragma once
// The top toolbar of the screens opened from the dashboard: 58 px high on the
// given background, 24 px kept free on the right, laid out by a two-line
// OrvaneMacOsSplitToolbar. Its main row is a title-bar drag region filling the
// free width, then the trailing actions; an optional centre element (a tab bar)
// lies centred over that row, 39 px to the left of the centre. The back button
// names the screen below the current one in the navigator's mirror (the
// project's name for the editor) and follows every change of it.
//
// The window keeps its system title bar here, so the toolbar adds no window
// controls of its own after the trailing actions.

#include "infra/theme_helper/palette_color.h"
#include "infra/theme_helper/theme_helper.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class BackDestinationSource;
class OrvaneMacOsSplitToolbar;
class OrvaneToolbarBackButton;

class OrvaneDashboardSubviewToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int toolbarHeight = 58;
    static constexpr int rightInset = 24;
    static constexpr int centreShift = 39;

    // `source` names the back button's destination; the screen hands it over
    // and it outlives the toolbar.
    OrvaneDashboardSubviewToolbar(std::function<void()> onBack, BackDestinationSource& source,
                                  QWidget* centre = nullptr, const QList<QWidget*>& trailing = {},
                                  PaletteColor background = ThemeHelper::surface, QWidget* parent = nullptr);

    OrvaneToolbarBackButton* backButton() const { return m_back; }
    OrvaneMacOsSplitToolbar* splitToolbar() const { return m_split; }
    QWidget* mainRow() const { return m_main; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshBackLabel();

    PaletteColor m_background;
    QPointer<BackDestinationSource> m_source;
    OrvaneToolbarBackButton* m_back;
    QWidget* m_main;
    OrvaneMacOsSplitToolbar* m_split;
};

// A toolbar holding only the back button, on `surface`: the full-window wizards'.
class OrvaneToolbarBackBar : public OrvaneDashboardSubviewToolbar {
    Q_OBJECT
public:
    OrvaneToolbarBackBar(std::function<void()> onBack, BackDestinationSource& source, QWidget* parent = nullptr);
};
