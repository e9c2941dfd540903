#pragma once
// The desktop's standard file and folder choosers behind one small interface, so
// the picker helpers work the same with the window system's dialogs and with a
// test's scripted chooser. The UI layer installs the dialog-backed chooser at
// start; until one is installed, every request fails.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AsyncActionGuard;

struct NativeChooserRequest {
    enum class Kind {
        folder,    // one existing folder
        openFile,  // one existing file of `fileTypes`
        openFiles, // several existing files of any type
        saveFile,  // a new file name, `defaultName` proposed
    };
    Kind kind = Kind::openFile;
    // Shown as the chooser's title exactly as given (quotes included).
    QString prompt;
    // File name extensions without the dot, in lower case; empty: any file.
    QStringList fileTypes;
    QString defaultName;
};

class NativeChooser {
public:
    virtual ~NativeChooser() = default;

    // The chooser's output, one line per chosen path in the chooser's order, or
    // none when the user cancelled. Throws when the chooser cannot be shown.
    virtual QCoro::Task<std::optional<QStringList>> choose(NativeChooserRequest request) = 0;

    // The installed chooser (none before the UI layer installs one). Shared, so a
    // request in flight keeps its chooser when another is installed.
    static std::shared_ptr<NativeChooser> installed();
    static void install(std::shared_ptr<NativeChooser> chooser);

    // Shows the installed chooser under `guard`. None when the guard is busy (at
    // once, nothing shown), when the user cancels, and when the chooser fails or
    // none is installed; a failure is printed as `failurePrefix` and the error.
    static QCoro::Task<std::optional<QStringList>> runGuarded(AsyncActionGuard& guard, NativeChooserRequest request,
                                                             QString failurePrefix);
    // The single path of a one-path chooser's output: the output trimmed, none
    // when that is empty.
    static std::optional<QString> singlePath(const std::optional<QStringList>& output);
};
