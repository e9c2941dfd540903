#pragma once
// The one way to open a dialog, and the kit's two ready-made dialogs.
//
// Every function comes in two forms: open...() opens the dialog and returns its
// route at once (null when a dialog of the same kind key is already open, or
// there is no window), for code and tests that drive it step by step; show...()
// is awaitable and completes with the dialog's answer when it closes (at once,
// with no answer, when it could not open).
//
// Closing: Escape (unless closeOnEscape is off), a click on the barrier
// (unless barrierDismissible is off), the shell's close button, or the
// dialog's own buttons. A confirmation answers true only for its confirm
// button; every other way of closing gives false.
//
// Confirm quit, as the window's close gate asks it:
//   ConfirmDialogOptions ask;
//   ask.title = "Close Orvane Rezidez?";
//   ask.message = "Are you sure you want to close the app?";
//   ask.confirmLabel = "Yes";
//   ask.cancelLabel = "No";
//   ask.routeName = OrvaneModalRoute::workspaceExitRouteName;
//   ask.kindKey = "quit"; // a second close request opens no second dialog
//   const bool quit = co_await showOrvaneConfirmDialog(window, ask);

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

enum class OrvaneDialogTone { Neutral, Warning, Destructive };

struct OrvaneDialogToneLook {
    QString icon;
    PaletteColor accent; // header accent and confirm button
};
OrvaneDialogToneLook orvaneDialogToneLook(OrvaneDialogTone tone);

struct AppDialogOptions {
    PaletteColor barrierColor = ThemeHelper::barrier;
    bool barrierDismissible = true;
    bool closeOnEscape = true;
    QString routeName; // e.g. OrvaneModalRoute::workspaceExitRouteName
    QString kindKey;   // one open dialog of this kind at a time
};

// Builds the dialog's content; buttons inside pop the route with their answer.
using DialogBuilder = std::function<QWidget*(OrvaneModalRoute& route)>;

// The builder's content inside an OrvaneDialogEscapeScope on a barrier of
// `barrierColor`, centred over the window unless `placement` places it.
OrvaneModalRoute* openAppDialog(QWidget* context, const DialogBuilder& builder, const AppDialogOptions& options = {},
                                OrvaneModalRoute::Placement placement = {});
// The value the dialog was popped with; an invalid QVariant for none.
QCoro::Task<QVariant> showAppDialog(QWidget* context, DialogBuilder builder, AppDialogOptions options = {});
// showAppDialog with the default barrier colour.
QCoro::Task<QVariant> showOrvaneDialog(QWidget* context, DialogBuilder builder, AppDialogOptions options = {});

struct ConfirmDialogOptions {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancel");
    OrvaneDialogTone tone = OrvaneDialogTone::Neutral;
    bool barrierDismissible = true;
    QString routeName;
    QString kindKey;
    // The safe answer is the default: the Cancel button has the focus when the
    // dialog opens, and Enter (or Space) presses it.
    bool cancelIsDefault = false;
};

// OrvaneConfirmDialog: a 400-px shell with the tone's icon and accent, the
// message (in a warning callout for the warning tone), a Cancel text button
// and a filled confirm button in the tone's colour. Enter does nothing,
// unless `cancelIsDefault` makes it press Cancel.
QWidget* buildOrvaneConfirmDialog(const ConfirmDialogOptions& options);
OrvaneModalRoute* openOrvaneConfirmDialog(QWidget* context, const ConfirmDialogOptions& options);
QCoro::Task<bool> showOrvaneConfirmDialog(QWidget* context, ConfirmDialogOptions options);
// The confirmation's answer from a route's result.
bool confirmAnswer(const QVariant& result);

struct InputDialogOptions {
    QString title;
    QString hint;
    QString confirmLabel;
};

// A 420-px shell with one focused field; Enter or the confirm button answer
// the text with surrounding white space removed (possibly empty); the close
// button, Escape and the barrier answer nothing.
OrvaneModalRoute* openOrvaneInputDialog(QWidget* context, const InputDialogOptions& options);
QCoro::Task<std::optional<QString>> showOrvaneInputDialog(QWidget* context, InputDialogOptions options);
