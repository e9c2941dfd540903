#pragma once
// The project-folder chooser, under GlobalActionGuards::folderPicker(): it may
// be open while a file chooser is, but never twice at once (a second request
// answers none at once). Cancel and failure answer none; failures are printed.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class NativeFolderPickerHelper {
public:
    static QCoro::Task<std::optional<QString>> pickFolder(QString prompt);

    NativeFolderPickerHelper() = delete;
};
