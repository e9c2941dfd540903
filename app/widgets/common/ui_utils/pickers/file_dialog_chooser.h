#pragma once
// The standard choosers as the window system's file dialogs: each request shows
// one application-modal dialog titled with the request's prompt, sized to the
// program's window and centred over it, and answers the chosen paths, or none
// when the dialog is cancelled.

#include "infra/pickers/native_chooser.h"

class QFileDialog;
class QSize;

class FileDialogChooser final : public NativeChooser {
public:
    QCoro::Task<std::optional<QStringList>> choose(NativeChooserRequest request) override;

    // Sets `dialog` up for `request`: its mode and file types, and a file list
    // whose size, type and date columns are as wide as what they show, whose
    // name column takes the rest, and whose cut names show whole in a tooltip.
    static void prepare(QFileDialog& dialog, const NativeChooserRequest& request);
    // Sizes `dialog` to open inside a window of `windowSize`, its places list
    // as wide as its entries.
    static void fitTo(QFileDialog& dialog, const QSize& windowSize);
};
