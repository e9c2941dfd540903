#pragma once
// The one-line in-file find bar of the code pane. It keeps nothing of its
// own: the query, the case flag, the matches and the open state all belong to
// the editor's FindController, and the bar follows it on every change. Escape
// inside the bar and the close button only make the find controller inactive;
// whoever shows the bar removes it when it sees that.

#include "services/scrivel/find_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class OrvaneInkWell;
class OrvaneTextField;
class QLabel;

// A small text toggle ("Aa"): accent-tinted box and label while active.
class FindToggleChip : public QWidget {
    Q_OBJECT
public:
    FindToggleChip(const QString& label, bool active, std::function<void()> onTap, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // Label colour and the window-relative text size again.
    void refreshLook();
    OrvaneInkWell* well() const { return m_well; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyLabelColor();

    QLabel* m_label;
    OrvaneInkWell* m_well;
    bool m_active = false;
};

class FindInFileScrivBarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* hintText = "Find in file";
    static constexpr const char* noResultsText = "No results";
    static constexpr const char* closeTooltip = "Close (Esc)";

    explicit FindInFileScrivBarWidget(FindController* findController, QWidget* parent = nullptr);

    FindController* findController() const { return m_find.data(); }
    OrvaneTextField* queryField() const { return m_field; }
    FindToggleChip* caseChip() const { return m_caseChip; }
    QLabel* counter() const { return m_counter; }
    OrvaneInkWell* previousButton() const { return m_previous; }
    OrvaneInkWell* nextButton() const { return m_next; }
    OrvaneInkWell* closeButton() const { return m_close; }

    // "3 of 12" for the 0-based current match 2 of 12; "No results" without matches.
    static QString counterText(int currentMatchIndex, int matchCount);

protected:
    void showEvent(QShowEvent* event) override;
    // Enter in the query goes to the next match, Shift+Enter to the previous.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTextSizes();
    void refresh();
    void close();
    void takeFocusRequest();

    QPointer<FindController> m_find;
    OrvaneTextField* m_field;
    FindToggleChip* m_caseChip;
    QLabel* m_counter;
    OrvaneInkWell* m_previous;
    OrvaneInkWell* m_next;
    OrvaneInkWell* m_close;
};
