#pragma once
// The standard choosers as the window system's file dialogs: each request shows
// one application-modal dialog titled with the request's prompt and answers the
// chosen paths, or none when the dialog is cancelled.

#include "infra/pickers/native_chooser.h"

class FileDialogChooser final : public NativeChooser {
public:
    QCoro::Task<std::optional<QStringList>> choose(NativeChooserRequest request) override;
};
