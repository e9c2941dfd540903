// The project-folder chooser, under GlobalActionGuards::folderPicker().
#include "infra/pickers/native_folder_picker_helper.h"

#include "infra/async_action_guard/async_action_guard.h"
#include "infra/pickers/native_chooser.h"

QCoro::Task<std::optional<QString>> NativeFolderPickerHelper::pickFolder(QString prompt)
{
    NativeChooserRequest request;
    request.kind = NativeChooserRequest::Kind::folder;
    request.prompt = std::move(prompt);
    QCoro::Task<std::optional<QStringList>> shown = NativeChooser::runGuarded(
        GlobalActionGuards::folderPicker(), std::move(request), QStringLiteral("NativeFolderPickerHelper.pickFolder: "));
    const std::optional<QStringList> output = co_await shown;
    co_return NativeChooser::singlePath(output);
}
