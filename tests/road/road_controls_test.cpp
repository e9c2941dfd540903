// Every control a new user meets does something one can see, or says why it
// does not: the dashboard, the create screen, and the editor's top bar,
// toolbar, settings gear and menus, the explorer's context menus and keys,
// and the composer's menus and popups are walked control by control. Each
// control is clicked; when neither the screen stack, a dialog, a menu, a
// notice, a tooltip nor any visible widget changed, it did nothing, and the
// road names it. A disabled control must say why (its tooltip).
//
// Controls that start the road's own long work (creating the project,
// running the preview), end the session (signing out, deleting) or whose
// effect cannot show in a fresh project are left out by name, each with its
// reason; the other roads walk them.

#include "road_fixture.h"
#include "road_walk.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/navigation_service/app_routes.h"
#include "view/create_project_view/create_project_view.h"
#include "view/dashboard_view/dashboard_view.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar_view.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "services/ide/project_explorer_menu_helper.h"
#include "widgets/project_editor_view/ai_assistant/ai_assistant_panel_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_widget.h"
#include "widgets/project_editor_view/explorer/project_explorer_context_menu_widget.h"
#include "widgets/project_editor_view/explorer/project_explorer_tree_pane.h"
#include "widgets/project_editor_view/explorer/project_explorer_widget.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"
#include "widgets/scrivel/scrivel_context_menu.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using road::click;

// The browser, for the controls that open a page in it: it notes each
// address it is handed.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // setUrlHandler calls the receiver's slot by its name, so "open" must stay a slot that takes
    // one QUrl. That is also why this class carries Q_OBJECT and why the .moc file is included at
    // the end.
    BrowserStandIn()
    {
        for (const char* scheme : {"https", "http", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers are registered for the whole process, not for one test, so they are taken back
    // here for the same three schemes the constructor set.
    ~BrowserStandIn() override
    {
        for (const char* scheme : {"https", "http", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // A running count rather than a flag: a second click that opens the same page still makes the
    // next Scene differ from the one before.
    int opened = 0;

public Q_SLOTS:
    void open(const QUrl&) { ++opened; }
};

// What a user sees of the window at one moment.
struct Scene {
    // The screen stack as walk.pages() gives it. undo() compares its length with the stack it has
    // to go back to.
    QStringList pages;
    int pagesOpened = 0; // handed to the browser
    // 1 while a popup is active, else 0. It is not a count of stacked popups.
    int popups = 0;
    // Visible modal routes below the window. A route that exists but is hidden does not count.
    int modals = 0;
    // Visible top-level widgets apart from the window itself and menus, such as a separate dialog.
    int topLevels = 0;
    // The text of the snack bar on show, empty when there is none.
    QString notice;
    QByteArray widgets; // a digest of every visible widget's kind, name, place and text

    // The defaulted comparison takes in every field, so a field added to Scene joins the check
    // without further work. It then also has to hold still, or settledScene() runs through all its
    // rounds.
    bool operator==(const Scene&) const = default;
};

// A control's name for the report: its text, else its tooltip, else its
// object name, with its kind.
QString nameOf(QWidget* control)
{
    // Each source is tried when the one before it gave nothing but blanks. The result looks like
    // QPushButton "Connect", or ends in an empty pair of quotes when no source had text, which
    // walkControls() looks for. Left-out fragments are matched against this whole string, so they
    // may name the class, the text, or the text with its quotes.
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        text = button->text();
    if (text.trimmed().isEmpty())
        text = control->toolTip();
    if (text.trimmed().isEmpty())
        text = control->accessibleName();
    if (text.trimmed().isEmpty())
        text = control->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(control->metaObject()->className()), text.simplified());
}

// Each control goes through the same steps: look() records the window, the control is pressed,
// changedSince() compares, and undo() puts the window back for the next one. Findings are gathered
// in lists rather than failing at once, so one run names all the controls that gave no answer.
class ControlsRoad : public road::RoadFixture {
protected:
    // Controls left out, by a fragment of their name, with the reason.
    struct LeftOut {
        // Found anywhere in the name, whatever its case. With the quotes included, as in "Install"
        // between quotes, it matches that exact text and not "Reinstall".
        QString fragment;
        QString reason;
    };

    BrowserStandIn browser;
    // Filled by every walk and checked at the very end by expectEveryControlAnswered().
    QStringList silent;   // enabled controls that did nothing
    QStringList unsaid;   // disabled controls that do not say why
    QStringList walked;   // every control clicked, for the record

    // Reads the window without touching it, so it can be called again and again while waiting for
    // the window to settle.
    Scene scene() const
    {
        Scene now;
        now.pages = walk.pages();
        now.pagesOpened = browser.opened;
        // An open menu shows up here. The count of top-level widgets below leaves menus out, so
        // that one menu is not counted twice.
        now.popups = QApplication::activePopupWidget() ? 1 : 0;
        for (OrvaneModalRoute* route : window.findChildren<OrvaneModalRoute*>())
            now.modals += route->isVisible() ? 1 : 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            now.topLevels += top != &window && top->isVisible() && !qobject_cast<QMenu*>(top) ? 1 : 0;
        // Each step may be null: no messenger for the window, no snack bar on show, or one without
        // a view. The notice then stays empty.
        if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(&window))
            if (SnackBarController* shown = messenger->current(); shown && shown->view())
                now.notice = shown->view()->text();
        // A digest keeps the comparison cheap: two scenes are compared by one hash rather than
        // widget by widget. The price is that it tells that something changed, not what.
        QCryptographicHash digest(QCryptographicHash::Sha1);
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            // The place is taken relative to the window, so a widget that moves because a parent
            // moved or scrolled changes the digest too.
            const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            // The tooltip counts for every kind of widget. Buttons add their text and a + or - for
            // the checked state, so a toggle whose text stays the same still shows. A
            // QPlainTextEdit is not a QTextEdit, so its text is not in here; a change in it is
            // caught by the picture in changedSince().
            QString text = widget->toolTip();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text += button->text() + (button->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
            else if (auto* label = qobject_cast<QLabel*>(widget))
                text += label->text();
            else if (auto* edit = qobject_cast<QTextEdit*>(widget))
                text += edit->toPlainText().left(400);
            // The widget's text is filled in last, so a percent sign followed by a number inside
            // it is not taken for a place still to be filled.
            digest.addData(QStringLiteral("%1|%2|%3,%4,%5,%6|%7\n")
                               .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                               .arg(place.x())
                               .arg(place.y())
                               .arg(place.width())
                               .arg(place.height())
                               .arg(text)
                               .toUtf8());
        }
        now.widgets = digest.result();
        return now;
    }

    // The scene once it stopped changing (animations and holds run on the clock).
    Scene settledScene()
    {
        // Two equal scenes in a row count as settled. Each round moves the fixture's clock by 5 x
        // 100 = 500 ms, so a window that keeps changing is given up after 40 rounds, or 20 seconds
        // of that clock, and its last scene is returned as it is.
        Scene last = scene();
        for (int round = 0; round < 40; ++round) {
            walk.waitFor([] { return true; });
            for (int i = 0; i < 5; ++i) {
                // Both kinds of time have to pass: qWait lets Qt deliver events and its own
                // timers, while advance moves what runs on the fixture's clock.
                QTest::qWait(5);
                clock.advance(std::chrono::milliseconds(100));
            }
            const Scene now = scene();
            if (now == last)
                return now;
            last = now;
        }
        return last;
    }

    // The window as drawn, and the pixels that change on their own (a caret,
    // a spinner): two pictures a moment apart.
    struct Look {
        // Taken before the picture, once the window has settled.
        Scene scene;
        QImage picture;
        QImage still; // white where the two pictures agree
    };
    Look look()
    {
        // The window is grabbed twice, 700 ms apart on the fixture's clock, with no input in
        // between. Whatever differs between the two moves by itself, so it must not count later as
        // the answer to a click. A caret drawn in the first picture and gone in the second leaves
        // its pixels black in `still`.
        Look now;
        now.scene = settledScene();
        // Both pictures, and the one changedSince() takes, are brought to the same format so that
        // their pixels can be compared as plain values.
        now.picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        clock.advance(std::chrono::milliseconds(700));
        walk.waitFor([] { return true; });
        const QImage later = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        now.still = QImage(now.picture.size(), QImage::Format_Grayscale8);
        now.still.fill(Qt::white);
        // When the window changed size between the two pictures there is nothing to compare pixel
        // by pixel; the mask then stays white and every pixel counts.
        if (later.size() == now.picture.size())
            for (int y = 0; y < later.height(); ++y)
                for (int x = 0; x < later.width(); ++x)
                    if (later.pixel(x, y) != now.picture.pixel(x, y))
                        now.still.setPixel(x, y, 0);
        return now;
    }
    // Something a user sees changed since `before`.
    bool changedSince(const Look& before)
    {
        // The scene is compared first, as it needs no picture and settles most answers such as a
        // new page, dialog or notice. Waiting for it to settle also gives a slow effect the time
        // to appear.
        const Scene scene = settledScene();
        if (!(scene == before.scene))
            return true;
        // The picture catches what widgets paint themselves, such as a highlighted row, which
        // changes neither a widget's text nor its place.
        const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (picture.size() != before.picture.size())
            return true;
        // One pixel is enough, provided it held still in look(). A pixel whose mask is 0 is passed
        // over even when it differs now, so a caret that blinked does not make a dead control look
        // alive.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != before.picture.pixel(x, y) && qGray(before.still.pixel(x, y)) == 255)
                    return true;
        return false;
    }

    // Closes what a click opened and goes back to `pages`.
    // Routes the walk runs inside (a dialog whose controls are walked): undo
    // leaves them open.
    QList<QPointer<OrvaneModalRoute>> kept;

    // Works in rounds because closing one thing may uncover another: a popup first, then the
    // routes, dialogs and pages under it. The first round that closes nothing ends it, and ten
    // rounds are the limit. Routes listed in `kept` are left alone.
    void undo(const QStringList& pages)
    {
        for (int round = 0; round < 10; ++round) {
            bool closed = false;
            // One popup a round: the active one is on top, and a popup below it becomes the active
            // one for the next round.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                closed = true;
            }
            for (OrvaneModalRoute* route : window.findChildren<OrvaneModalRoute*>())
                if (route->isVisible() && !kept.contains(QPointer<OrvaneModalRoute>(route))) {
                    route->pop();
                    closed = true;
                }
            // Dialogs that are windows of their own are not found among the window's modal routes.
            // They are rejected, which is Qt's cancel, so what they offered is not accepted.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
                    dialog->reject();
                    closed = true;
                }
            // A notice left over from this control would be part of the next control's starting
            // scene. Clearing it does not count as closing something, so it does not ask for
            // another round.
            if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(&window))
                messenger->clearSnackBars();
            // Done once, and not while a dialog is being walked: the Escape would go to the
            // focused widget, which may be in that dialog, and could close it.
            if (round == 0 && kept.isEmpty()) {
                // The window's own overlays: find in files, and what Escape closes.
                appContainer().read(findInFilesController).hide();
                // With no widget in focus the key goes to the window itself.
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : &window, Qt::Key_Escape);
            }
            // Pages are popped one a round, and just while the stack is longer than the wanted
            // one. With a wanted stack of two pages and three open, the top one goes. A screen
            // replaced by another at the same depth is not brought back here.
            if (walk.pages() != pages && walk.pages().size() > pages.size() && walk.topPage()) {
                appContainer().read(navigatorController).popView(walk.topPage());
                closed = true;
            }
            walk.waitFor([] { return true; });
            if (!closed)
                break;
        }
        // The next look() should start from a window at rest, not from the closing animation of
        // what was just closed.
        settledScene();
    }

    // One matching fragment is enough, so a short fragment reaches far: "Delete" leaves out each
    // control with that word anywhere in its class, text or tooltip. An empty fragment would match
    // every name.
    bool isLeftOut(const QString& name, const QList<LeftOut>& leftOut) const
    {
        for (const LeftOut& each : leftOut)
            if (name.contains(each.fragment, Qt::CaseInsensitive))
                return true;
        return false;
    }

    // The controls of `root`: buttons, and widgets that show the hand pointer
    // (cards, tiles, rows), visible and not inside another such control.
    static QList<QWidget*> controlsOf(QWidget* root)
    {
        QList<QWidget*> found;
        const auto isControl = [](QWidget* widget) {
            // A widget without a cursor of its own reports its parent's in Qt, so a label on a
            // clickable card shows the hand as well. The check for nesting below sorts those out.
            return qobject_cast<QAbstractButton*>(widget) || widget->cursor().shape() == Qt::PointingHandCursor;
        };
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            // Anything under 4 pixels wide or high is passed over, as there is hardly a spot on it
            // to click.
            if (!widget->isVisible() || widget->width() < 4 || widget->height() < 4 || !isControl(widget))
                continue;
            if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
                continue; // fields take text; they are not clicked
            // A label inside a hand-pointer card is dropped, since the card stands for it. A real
            // button on that card is kept, as it does something of its own. The climb stops before
            // `root`, so the cursor of the root does not hide its children.
            bool nested = false;
            for (QWidget* above = widget->parentWidget(); above && above != root; above = above->parentWidget())
                if (!qobject_cast<QAbstractButton*>(widget) && isControl(above))
                    nested = true;
            if (!nested)
                found << widget;
        }
        return found;
    }

    // Clicks every control of `root` (looked up again after each click: a
    // click may rebuild the screen) and every entry of the menus they open.
    void walkControls(const QString& where, const std::function<QWidget*()>& root, const QList<LeftOut>& leftOut)
    {
        // `done` outlives the widgets: controls are remembered by name and place, not by pointer,
        // because a click may delete and rebuild them.
        QSet<QString> done;
        const QStringList pages = walk.pages();
        // Each pass handles at most one control. The limit of 400 ends the walk on a screen that
        // brings up new names after every click.
        for (int guard = 0; guard < 400; ++guard) {
            // A null root ends the walk quietly, for instance when the screen being walked is no
            // longer on top.
            QWidget* current = root();
            if (!current)
                return;
            QWidget* next = nullptr;
            QString nextName;
            // Takes the first control not met before. Left-out ones are marked as met too, so they
            // are not looked at again in the next pass.
            for (QWidget* control : controlsOf(current)) {
                const QString name = nameOf(control);
                // Rows that paint their own text have no name: their place tells them apart.
                const QPoint place = control->mapTo(&window, QPoint(0, 0));
                // An unnamed row at (130, 45) gets the suffix @3,2, as 130 / 40 = 3 and 45 / 20 =
                // 2. A named control gets its column alone, so the same button repeated down a
                // list is walked once, while two with the same name side by side are both walked.
                const bool unnamed = name.endsWith(QStringLiteral("\"\""));
                const QString key = name + QStringLiteral("@%1").arg(place.x() / 40)
                                    + (unnamed ? QStringLiteral(",%1").arg(place.y() / 20) : QString());
                if (done.contains(key))
                    continue;
                // Marked before the press, so a control that rebuilds the screen, or one that does
                // nothing, is not picked a second time.
                done.insert(key);
                if (isLeftOut(name, leftOut))
                    continue;
                next = control;
                nextName = name;
                break;
            }
            if (!next)
                return;
            // Noted and printed before anything is done with it, so the record also holds disabled
            // controls and options already chosen, which are not clicked.
            walked << where + QStringLiteral(": ") + nextName;
            std::printf("control: %s\n", qPrintable(walked.last()));
            // The option already chosen: choosing it again changes nothing.
            if (auto* option = qobject_cast<OrvaneOptionChip*>(next->parentWidget()); option && option->isSelected())
                continue;
            // A disabled control is not pressed. What counts is the tooltip of the widget itself;
            // one set on a parent does not help it.
            if (!next->isEnabled()) {
                if (next->toolTip().trimmed().isEmpty())
                    unsaid << where + QStringLiteral(": ") + nextName;
                continue;
            }
            // Must come before the press, as it is what the window is compared with afterwards.
            const Look before = look();
            // A menu the click opens is read and closed by the pilot (the
            // menu may hold the click in its own loop until it closes).
            MenuSeen seen;
            // The entries are copied out as plain values while the menu is open, because the menu
            // and its actions may be gone once it closes. Closing it also lets a press held in the
            // menu's own loop return.
            pressWithPilot(next, [&seen](QMenu* menu) {
                seen.opened = true;
                for (QAction* action : menu->actions())
                    seen.entries << entryOf(action);
                menu->close();
            });
            // A menu that opened is already an answer, so the control itself is not judged further
            // and its entries are walked instead. Without a menu, something in the window has to
            // have changed.
            if (seen.opened)
                walkMenu(where + QStringLiteral(" > ") + nextName, next, seen.entries, leftOut);
            else if (!changedSince(before))
                silent << where + QStringLiteral(": ") + nextName;
            // Goes back to the stack this walk began with, so each control starts from the same
            // screen.
            undo(pages);
        }
    }

    // A copy of what the walk needs from a QAction, good after the menu is gone.
    struct Entry {
        QString text;
        bool enabled = false;
        bool explained = false; // a tooltip of its own
        bool isEntry = false;   // not a separator, a submenu or the header row
    };
    // `opened` is kept apart from the entries, so a menu without a single entry still counts as
    // opened.
    struct MenuSeen {
        bool opened = false;
        QList<Entry> entries;
    };
    static Entry entryOf(QAction* action)
    {
        Entry entry;
        entry.text = action->text();
        entry.enabled = action->isEnabled();
        // QAction makes a tooltip from its text when none was set, so a tooltip equal to the text
        // gives no reason.
        entry.explained = !action->toolTip().trimmed().isEmpty() && action->toolTip() != action->text();
        // Separators, submenus and the header row (the user's name) are no entries.
        entry.isEntry = !action->isSeparator() && !action->menu() && !action->text().trimmed().isEmpty();
        return entry;
    }

    // Presses `control`; while the press (or what follows it) lasts, the first
    // menu that opens goes to `pilot`.
    void pressWithPilot(QWidget* control, std::function<void(QMenu*)> pilot)
    {
        // The watch starts before the press, because a menu run with exec() holds the press until
        // it closes. Timers still fire inside that loop, so every 20 ms the watch looks for an
        // active menu and hands it to the pilot, which has to close it or pick from it. Without
        // that the press would not return.
        bool piloted = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || piloted || !menu->isVisible())
                return;
            // Set before the pilot runs: its click may let events through, and the timer could
            // then find the same menu and call the pilot again.
            piloted = true;
            pilot(menu);
        });
        watch.start();
        road::press(control);
        // For a menu that opens after the press has returned: up to ten more looks, 200 ms of real
        // time and 500 ms of the fixture's clock. The loop is skipped when the pilot has already
        // run.
        for (int round = 0; round < 10 && !piloted; ++round) {
            QTest::qWait(20);
            clock.advance(std::chrono::milliseconds(50));
        }
        watch.stop();
    }

    // For each entry of the menu `opener` opens: the menu opened again and the
    // entry picked, as the user picks it; what the window shows afterwards is
    // compared with the window before the menu opened.
    void walkMenu(const QString& where, QPointer<QWidget> opener, const QList<Entry>& entries,
                  const QList<LeftOut>& leftOut)
    {
        // `i` is also the place of the entry among the menu's actions, since separators and
        // submenus were recorded as well. Filtering `entries` beforehand would make the clicks
        // land on the wrong rows. The opener must bring up the same actions in the same order each
        // time.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries.at(i);
            if (!entry.isEntry || isLeftOut(entry.text, leftOut))
                continue;
            const QString name = where + QStringLiteral(": menu entry \"%1\"").arg(entry.text);
            walked << name;
            std::printf("control: %s\n", qPrintable(name));
            // A disabled entry is judged from the copy made earlier; the menu is not opened again
            // for it.
            if (!entry.enabled) {
                if (!entry.explained)
                    unsaid << name;
                continue;
            }
            // An entry picked before may have rebuilt the bar the opener sat in. The QPointer is
            // null then, and the rest of the menu cannot be reached.
            if (!opener)
                return;
            const QStringList pages = walk.pages();
            // Taken with the menu closed, so that the menu itself is not part of the comparison.
            const Look before = look();
            // A menu that came up shorter than before is closed, so the press can return; the
            // entry then shows up as one that changed nothing.
            pressWithPilot(opener, [&](QMenu* menu) {
                if (i < menu->actions().size())
                    click(menu, menu->actionGeometry(menu->actions().at(i)).center());
                else
                    menu->close();
            });
            if (!changedSince(before))
                silent << name;
            undo(pages);
        }
    }


    // --- The explorer's rows, its context menu and its keys ---------------------

    ProjectExplorerTreePane* explorerPane()
    {
        // Looked up anew at each use and null when any step on the way is missing, so no caller
        // holds a pane across a rebuild of the editor.
        ProjectEditorView* view = walk.editorView();
        ProjectExplorerWidget* explorer = view && view->shell() ? view->shell()->explorer() : nullptr;
        return explorer ? explorer->pane() : nullptr;
    }
    // The row's centre in the list's viewport, scrolled into view; none when
    // the row is not listed.
    std::optional<QPoint> rowPoint(const QString& key)
    {
        ProjectExplorerTreePane* pane = explorerPane();
        if (!pane)
            return std::nullopt;
        // Counts along the pane's rows and is then used as the row in the list's model, so both
        // must list the same rows in the same order.
        int index = 0;
        for (const auto& row : pane->rows()) {
            if (row.listKey() == key) {
                QListView* list = pane->listView();
                const QModelIndex at = list->model()->index(index, 0);
                // Scrolling has to come before visualRect, which gives the place in the viewport
                // as it is scrolled at that moment.
                list->scrollTo(at);
                return list->visualRect(at).center();
            }
            ++index;
        }
        return std::nullopt;
    }
    // Gives the open menu, or null when the row is not listed or the menu did not come up. It is
    // looked for below the window rather than as a QMenu popup, which is why pressWithPilot() is
    // not used for it.
    ProjectExplorerContextMenuWidget* openExplorerMenu(const QString& key)
    {
        const std::optional<QPoint> at = rowPoint(key);
        if (!at)
            return nullptr;
        QTest::mouseClick(explorerPane()->listView()->viewport(), Qt::RightButton, Qt::NoModifier, *at);
        ProjectExplorerContextMenuWidget* menu = nullptr;
        walk.waitFor([&] { return (menu = window.findChild<ProjectExplorerContextMenuWidget*>()) && menu->isVisible(); });
        // Checked again because the wait may have ended without the menu.
        return menu && menu->isVisible() ? menu : nullptr;
    }

    // Each entry of the explorer's context menu of the row `key`, picked as
    // the user picks it: the menu opened again, the entry clicked.
    void walkExplorerMenu(const QString& where, const QString& key, const QList<LeftOut>& leftOut)
    {
        const QStringList pages = walk.pages();
        // Separators are kept as empty labels, so that a label's place stays the place of its item
        // in the menu.
        QStringList labels;
        if (ProjectExplorerContextMenuWidget* menu = openExplorerMenu(key)) {
            for (const ProjectExplorerContextMenuItem& item : menu->items())
                labels << (item.isSeparator ? QString() : item.label);
        } else {
            // Does not stop the test: the labels stay empty, the loop below has nothing to do, and
            // the next menu is still walked.
            ADD_FAILURE() << "no context menu for " << key.toStdString();
        }
        undo(pages);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (labels.at(i).isEmpty() || isLeftOut(labels.at(i), leftOut))
                continue;
            const QString name = where + QStringLiteral(": menu entry \"%1\"").arg(labels.at(i));
            walked << name;
            std::printf("control: %s\n", qPrintable(name));
            // Taken before the menu opens, so an entry that merely closes the menu leaves the
            // window as it was and is reported.
            const Look before = look();
            ProjectExplorerContextMenuWidget* menu = openExplorerMenu(key);
            // An entry picked earlier may have changed the tree or the menu, so both the menu and
            // the place in it are checked before use.
            if (!menu || i >= menu->items().size()) {
                ADD_FAILURE() << "the menu of " << key.toStdString() << " did not open again";
                undo(pages);
                continue;
            }
            // A copy, so it does not depend on the menu staying open.
            const ProjectExplorerContextMenuItem item = menu->items().at(i);
            // These items carry their reason in a field of their own rather than in a tooltip. The
            // menu is open at this point, so undo() has to close it before the next entry.
            if (!item.enabled) {
                if (item.disabledReason.trimmed().isEmpty())
                    unsaid << name;
                undo(pages);
                continue;
            }
            click(menu, menu->rowRect(int(i)).center());
            if (!changedSince(before))
                silent << name;
            undo(pages);
        }
    }

    // Both checks are EXPECTs, so a run that fails the first still reports the second list.
    void expectEveryControlAnswered()
    {
        EXPECT_TRUE(silent.isEmpty()) << "controls that did nothing and said nothing:\n  "
                                      << silent.join(QStringLiteral("\n  ")).toStdString();
        EXPECT_TRUE(unsaid.isEmpty()) << "disabled controls that do not say why:\n  "
                                      << unsaid.join(QStringLiteral("\n  ")).toStdString();
    }
};

// The blocks share one session and build on each other: the first signs the user in, the third
// creates the project, and the later ones work in the editor it left open. They cannot be
// reordered or run alone. A failed ASSERT ends the whole test, and the two lists are then not
// checked.
TEST_F(ControlsRoad, EveryControlOfTheFirstScreensDoesSomethingOrSaysWhyNot)
{
    // Without a buffer each printed name is out at once, so when a control hangs or crashes the
    // run, the last name shown is that control's.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Left out everywhere: they end the session or the account, or start the
    // work the main road walks.
    const QList<LeftOut> always{
        {QStringLiteral("Sign out"), QStringLiteral("ends the session (road_account walks it)")},
        {QStringLiteral("Logout"), QStringLiteral("ends the session (road_account walks it)")},
        {QStringLiteral("Delete"), QStringLiteral("destroys the account or the project (road_account, road_test)")},
    };

    {
        SCOPED_TRACE("the dashboard");
        // The steps of the walk return an empty string when they succeed; anything else ends up in
        // the failure message.
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("ada@controls.example"), QStringLiteral("Ada Controls")), QString());
        ASSERT_TRUE(walk.waitFor([&] { return walk.top<DashboardView>() != nullptr; }));
        // Each block extends its own copy, so what it leaves out does not carry over to the
        // others.
        QList<LeftOut> leftOut = always;
        leftOut << LeftOut{QStringLiteral("DashboardCreateProjectCard"), QStringLiteral("the create screen is walked next")};
        // The root is a function and not a pointer, so that the dashboard is fetched again after
        // each click.
        walkControls(QStringLiteral("dashboard"), [&]() -> QWidget* { return walk.top<DashboardView>(); }, leftOut);
    }

    {
        SCOPED_TRACE("the create screen");
        // Also shows that the walk above was undone fully: no page may be left over the dashboard.
        ASSERT_EQ(walk.pages(), QStringList{AppRoutes::dashboardView});
        // The card that leads here was left out of the walk, so the screen is opened through the
        // navigator.
        appContainer().read(navigatorController).goToCreateProjectView(walk.topPage());
        ASSERT_TRUE(walk.waitFor([&] { return walk.top<CreateProjectView>() != nullptr; }));
        QList<LeftOut> leftOut = always;
        // The quotes belong to the fragment: they limit it to a control whose whole text is
        // Continue.
        leftOut << LeftOut{QStringLiteral("\"Continue\""), QStringLiteral("creates the project (the main road)")}
                << LeftOut{QStringLiteral("OrvaneToolbarBackButton"), QStringLiteral("leaves the screen, walked last")}
                << LeftOut{QStringLiteral("CreateProjectStackOptionTile \"App\""),
                           QStringLiteral("chosen from the start: choosing it again changes nothing")};
        walkControls(QStringLiteral("create screen"), [&]() -> QWidget* { return walk.top<CreateProjectView>(); },
                     leftOut);
        appContainer().read(navigatorController).popView(walk.topPage());
        ASSERT_TRUE(walk.waitFor([&] { return walk.top<DashboardView>() != nullptr; }));
    }

    {
        SCOPED_TRACE("the editor: top bar, toolbar, gear and menus");
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Controls Shop")), QString());
        QList<LeftOut> leftOut = always;
        leftOut << LeftOut{QStringLiteral("Run preview"), QStringLiteral("runs the preview (road_web walks it)")}
                << LeftOut{QStringLiteral("OrvaneToolbarBackButton"), QStringLiteral("leaves the editor (the main road)")}
                << LeftOut{QStringLiteral("Refresh"), QStringLiteral("reads the unchanged folder again")}
                << LeftOut{QStringLiteral("AiChatTabWidget"), QStringLiteral("the one open chat, selected already")}
                << LeftOut{QStringLiteral("\"session-tab\""), QStringLiteral("the terminal's tab, selected already")}
                << LeftOut{QStringLiteral("QToolButton \"×\""),
                           QStringLiteral("closing the only terminal leaves a fresh one that looks the same")}
                << LeftOut{QStringLiteral("Export project"),
                           QStringLiteral("the export's role check is another engineer's item of this issue")};
        ProjectEditorView* view = walk.editorView();
        walkControls(QStringLiteral("editor top bar"), [&]() -> QWidget* { return view->modeBar(); }, leftOut);

        // The gear's dialog, walked while it stays open.
        QAbstractButton* gear = road::buttonWithText(view->modeBar(), QString::fromUtf8("\u2699"));
        // The gear has no words, so it is found by the sign it shows.
        ASSERT_NE(gear, nullptr);
        road::press(gear);
        // A control in the dialog may close it, and the QPointer then turns null instead of
        // pointing at a deleted route.
        QPointer<OrvaneModalRoute> settings;
        ASSERT_TRUE(walk.waitFor([&] { return (settings = OrvaneModalRoute::topOf(&window)) != nullptr; }));
        // From here on undo() neither pops this dialog nor sends its Escape, so the controls
        // inside can be walked one after another.
        kept << settings;
        QList<LeftOut> inSettings = leftOut;
        inSettings << LeftOut{QStringLiteral("DialogCloseButton"), QStringLiteral("closes the dialog, walked last")}
                   << LeftOut{QStringLiteral("Remove key"), QStringLiteral("nothing is stored yet")}
                   << LeftOut{QStringLiteral("QPushButton \"Connect\""),
                              QStringLiteral("closes the settings for the Connect Firebase dialog (the catalog's tests)")}
                   << LeftOut{QStringLiteral("Change project"),
                              QStringLiteral("closes the settings for the Connect Firebase dialog (the catalog's tests)")};
        inSettings << LeftOut{QStringLiteral("CodeThemeTile \"Orvane\""), QStringLiteral("the theme chosen from the start")}
                   << LeftOut{QStringLiteral("\"Install\""), QStringLiteral("downloads a toolchain (the runtime tests walk it)")}
                   << LeftOut{QStringLiteral("\"Reinstall\""), QStringLiteral("downloads a toolchain again")}
                   << LeftOut{QStringLiteral("\"Uninstall\""), QStringLiteral("removes a toolchain")};
        // Each section of the list, then its controls.
        QListWidget* sections = settings->findChild<QListWidget*>();
        ASSERT_NE(sections, nullptr);
        for (int row = 0; row < sections->count(); ++row) {
            QListWidgetItem* item = sections->item(row);
            // Headers are told apart by not being selectable.
            if (!(item->flags() & Qt::ItemIsSelectable) || item->text().trimmed().isEmpty())
                continue; // a group's header
            const QString section = QStringLiteral("settings \u203a ") + item->text();
            walked << section;
            std::printf("control: %s\n", qPrintable(section));
            // The section already chosen when its turn comes changes nothing when clicked, so it
            // is clicked but not judged.
            const bool first = sections->currentRow() == row;
            const Look before = look();
            sections->scrollToItem(item);
            click(sections->viewport(), sections->visualItemRect(item).center());
            if (!first && !changedSince(before))
                silent << section;
            // The root is the whole dialog, and each call starts with an empty `done`, so controls
            // that every section shares are walked again in each one.
            walkControls(section, [&]() -> QWidget* { return settings.data(); }, inSettings);
            ASSERT_TRUE(settings) << "a control of " << section.toStdString() << " closed the settings";
        }
        // Cleared before the dialog is popped, so that undo() closes modal routes again in the
        // walks that follow.
        kept.clear();
        ASSERT_TRUE(settings) << "a control of the settings closed them";
        settings->pop();
        walk.waitFor([] { return true; });
        walkControls(QStringLiteral("editor"), [&]() -> QWidget* { return walk.top<ProjectEditorView>(); }, leftOut);
    }

    {
        SCOPED_TRACE("the editor's menus: the explorer's context menus of a file, a folder and the project");
        ProjectExplorerTreePane* pane = explorerPane();
        ASSERT_NE(pane, nullptr);
        // The rows may still be filling in. More than two are awaited, so there is something below
        // the project's row to choose from.
        ASSERT_TRUE(walk.waitFor([&] { return explorerPane() && explorerPane()->rows().size() > 2; }));
        QString file, folder;
        for (const auto& row : explorerPane()->rows()) {
            const QString key = row.listKey();
            // The first file whose key does not go on with a dot: a key such as f:.name is passed
            // over.
            if (file.isEmpty() && key.startsWith(QStringLiteral("f:")) && !key.startsWith(QStringLiteral("f:.")))
                file = key;
            // A folder of the site's own (not ".git"), below the project's row.
            if (folder.isEmpty() && key.startsWith(QStringLiteral("d:")) && !key.startsWith(QStringLiteral("d:."))
                && key != explorerPane()->rows().front().listKey())
                folder = key;
        }
        ASSERT_FALSE(file.isEmpty());
        ASSERT_FALSE(folder.isEmpty());
        QList<LeftOut> leftOut = always;
        leftOut << LeftOut{QStringLiteral("Refresh"), QStringLiteral("reads the unchanged folder again")}
                << LeftOut{QStringLiteral("Format & Cleanup"), QStringLiteral("a Flutter project's (road_flutter)")};
        walkExplorerMenu(QStringLiteral("explorer menu of a file"), file, leftOut);
        walkExplorerMenu(QStringLiteral("explorer menu of a folder"), folder, leftOut);
        leftOut << LeftOut{QStringLiteral("Collapse All"),
                           QStringLiteral("the folder's Collapse All just closed every folder: nothing is left to close")};
        // The project's own row is the first one listed.
        walkExplorerMenu(QStringLiteral("explorer menu of the project"), explorerPane()->rows().front().listKey(), leftOut);
    }

    {
        SCOPED_TRACE("the editor's menus: the code editor's context menu");
        ASSERT_EQ(walk.openFromExplorer(QStringLiteral("app/page.tsx")), QString());
        ASSERT_TRUE(walk.waitFor([&] { return walk.editor() && walk.editor()->control(); }));
        Scrivel* code = walk.editor()->control();
        const QStringList pages = walk.pages();
        // One point serves both the double click and the right click, so the menu opens on the
        // word just selected.
        const QPoint at(code->viewport()->width() / 3, code->viewport()->height() / 3);
        const auto openMenu = [&]() -> ScrivelContextMenu* {
            QTest::mouseClick(code->viewport(), Qt::RightButton, Qt::NoModifier, at);
            walk.waitFor([&] { return code->contextMenu()->isVisible(); });
            return code->contextMenu()->isVisible() ? code->contextMenu() : nullptr;
        };
        // Read once up front. The loop below compares each label with the menu opened anew, as the
        // entries might differ after an earlier pick.
        QStringList labels;
        if (ScrivelContextMenu* menu = openMenu())
            for (const auto& entry : menu->entries())
                labels << entry.label;
        ASSERT_FALSE(labels.isEmpty()) << "no context menu in the code editor";
        QTest::keyClick(code, Qt::Key_Escape);
        undo(pages);
        QList<LeftOut> leftOut = always;
        leftOut << LeftOut{QStringLiteral("Copy"),
                           QStringLiteral("puts the selection on the clipboard, as every editor's Copy does; Paste shows it")}
                << LeftOut{QStringLiteral("Show context actions"),
                           QStringLiteral("asks the language server, which this road does not start (road_daily walks "
                                          "the quick fixes with it)")};
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (isLeftOut(labels.at(i), leftOut))
                continue;
            const QString name = QStringLiteral("code editor menu: menu entry \"%1\"").arg(labels.at(i));
            walked << name;
            std::printf("control: %s\n", qPrintable(name));
            // A word selected first, as a user does before Cut or Copy.
            QTest::mouseDClick(code->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            // Puts the double click well behind on the fixture's clock before the right click
            // follows.
            clock.advance(std::chrono::milliseconds(600));
            const Look before = look();
            ScrivelContextMenu* menu = openMenu();
            // Compared by label as well as by place, so a menu with other entries is reported
            // rather than the wrong one clicked.
            if (!menu || i >= menu->entries().size() || menu->entries().at(i).label != labels.at(i)) {
                ADD_FAILURE() << "the code editor's menu did not open again with " << labels.at(i).toStdString();
                undo(pages);
                continue;
            }
            // The rows are taken to be equally high. A menu 240 pixels high with 8 entries has
            // rows of 30; entry 2 is clicked at 30 x 2.5 = 75, the middle of the band from 60 to
            // 90.
            const double row = double(menu->height()) / double(menu->entries().size());
            click(menu, QPoint(menu->width() / 2, int(row * (double(i) + 0.5))));
            if (!changedSince(before))
                silent << name;
            QTest::keyClick(code, Qt::Key_Escape);
            undo(pages);
        }
    }

    {
        SCOPED_TRACE("the explorer's keys on a selected file");
        QString file;
        // There is no break in the loop, so the file chosen is the last one listed. All the keys
        // below are tried on that same row.
        ASSERT_TRUE(walk.waitFor([&] {
            if (!explorerPane())
                return false;
            for (const auto& row : explorerPane()->rows())
                if (row.listKey().startsWith(QStringLiteral("f:")))
                    file = row.listKey();
            return !file.isEmpty();
        }));
        // Return and the keypad's Enter are separate keys in Qt, and the latter comes with the
        // keypad modifier, so rename is tried with both.
        const struct {
            const char* id;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {
            {"rename", Qt::Key_Return, Qt::NoModifier},
            {"rename", Qt::Key_Enter, Qt::KeypadModifier},
            {"duplicate", Qt::Key_D, Qt::ControlModifier},
            {"delete", Qt::Key_Backspace, Qt::ControlModifier},
        };
        for (const auto& key : keys) {
            // The road presses the keys the explorer's menu names.
            const QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers);
            // Ties the table to the application: when a shortcut is changed there, this stops here
            // instead of pressing a key that means something else.
            ASSERT_EQ(ProjectExplorerMenuHelper::shortcutChoice(event), QString::fromLatin1(key.id));
            const QString name = QStringLiteral("explorer key: %1 (%2)")
                                     .arg(QString::fromLatin1(key.id), QKeySequence(key.key | key.modifiers).toString());
            walked << name;
            std::printf("control: %s\n", qPrintable(name));
            const QStringList pages = walk.pages();
            // Asked for again with each key, as the row may have moved or scrolled. It also shows
            // that the key before left the file in place.
            const std::optional<QPoint> at = rowPoint(file);
            ASSERT_TRUE(at) << file.toStdString();
            QTest::mouseClick(explorerPane()->listView()->viewport(), Qt::LeftButton, Qt::NoModifier, *at);
            clock.advance(std::chrono::milliseconds(600)); // two clicks, not a double click
            // The selection made by the click has to be part of the starting look, or it would
            // pass for the key's own effect.
            settledScene();
            const Look before = look();
            QTest::keyClick(explorerPane(), key.key, key.modifiers);
            if (!changedSince(before))
                silent << name;
            // The rename field closes on Escape, as the user closes it.
            if (ProjectExplorerTreePane* pane = explorerPane(); pane && pane->renameField())
                QTest::keyClick(pane->renameField()->field()->editor(), Qt::Key_Escape);
            undo(pages);
        }
    }

    {
        SCOPED_TRACE("the composer's controls: its @ and / menus, a picked row's pill, and its popups");
        auto* panel = qobject_cast<AiAssistantPanelWidget*>(walk.editorView()->shell()->assistant());
        ASSERT_NE(panel, nullptr);
        AiAssistantComposerBarWidget* bar = panel->composerBar();
        QPlainTextEdit* field = bar->promptEditor();
        const QStringList pages = walk.pages();
        for (const QString& trigger : {QStringLiteral("@"), QStringLiteral("/")}) {
            const QString name = QStringLiteral("composer: the first row of the %1 menu").arg(trigger);
            walked << name;
            std::printf("control: %s\n", qPrintable(name));
            // Focus is given before the look, so that gaining it does not count as a change.
            field->setFocus();
            const Look before = look();
            QTest::keyClicks(field, trigger);
            AiComposerSlashMenuWidget* menu = bar->slashMenu();
            // A menu on show is not enough: it also needs items, and a first row already laid out,
            // as the click goes to the centre of that row.
            ASSERT_TRUE(walk.waitFor([&] {
                return bar->isSlashMenuShown() && !menu->items().isEmpty() && !menu->rowRect(0).isEmpty();
            })) << "the " << trigger.toStdString() << " menu shows no rows: " << menu->emptyText().toStdString();
            click(menu, menu->rowRect(0).center());
            if (!changedSince(before))
                silent << name;
        }
        // The pill of the picked row takes its remove cross.
        const QList<AiComposerChipPillWidget*> pills = bar->chipsRow()->pills();
        ASSERT_FALSE(pills.isEmpty()) << "the @ row left no pill over the field";
        {
            const QString name = QStringLiteral("composer: the remove cross of the pill \"%1\"").arg(pills.first()->label());
            walked << name;
            std::printf("control: %s\n", qPrintable(name));
            const Look before = look();
            // The pill paints its cross itself, so the click is aimed at the rectangle the pill
            // reports for it.
            click(pills.first(), pills.first()->removeRect().center());
            if (!changedSince(before))
                silent << name;
        }
        // The typed text is removed, so the popups are walked with an empty field.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        undo(pages);

        // Each popup of the composer's toolbar, opened again for every control in it.
        QList<LeftOut> leftOut = always;
        leftOut << LeftOut{QStringLiteral("DialogCloseButton"), QStringLiteral("closes the popup")};
        auto* toolbar = bar->findChild<AiComposerToolbarWidget*>();
        ASSERT_NE(toolbar, nullptr);
        // Names are kept rather than pointers, since the toolbar may rebuild its controls while a
        // popup is used.
        QStringList openers;
        for (QWidget* control : controlsOf(toolbar))
            openers << nameOf(control);
        ASSERT_FALSE(openers.isEmpty());
        for (const QString& opener : openers) {
            QPointer<OrvaneModalRoute> popup;
            // walkControls() calls this before each control. An open popup is handed back as it
            // is; when the last control closed it, it is opened again, so one closing control does
            // not cut the walk short.
            const auto root = [&]() -> QWidget* {
                if (popup && popup->isOpen())
                    return popup.data();
                // Drops the popup that has closed, so undo() spares none but the one opened next.
                kept.clear();
                QWidget* pill = nullptr;
                for (QWidget* each : controlsOf(toolbar))
                    if (nameOf(each) == opener)
                        pill = each;
                if (!pill)
                    return nullptr;
                road::press(pill);
                walk.waitFor([&] { return (popup = OrvaneModalRoute::topOf(&window)) != nullptr; });
                // A control that opens no modal route gives a null root, and its walk ends there.
                if (!popup)
                    return nullptr;
                kept << popup;
                // Controls are remembered partly by their place, so the popup must have stopped
                // moving before they are looked up.
                settledScene();
                return popup.data();
            };
            walkControls(QStringLiteral("composer popup ") + opener, root, leftOut);
            // The order matters: while the popup is still in `kept`, the undo() below would leave
            // it open and hold back its Escape.
            kept.clear();
            if (popup && popup->isOpen())
                popup->pop();
            undo(pages);
        }
    }

    std::printf("controls walked: %lld\n", static_cast<long long>(walked.size()));
    // Comes last, after all the walks have filled the two lists.
    expectEveryControlAnswered();
}

} // namespace

#include "road_controls_test.moc"
