#include "widgets/common/ui_utils/pickers/file_dialog_chooser.h"

#include <QDialog>
#include <QFileDialog>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

QString nameFilterFor(const QStringList& fileTypes)
{
    QStringList patterns;
    for (const QString& type : fileTypes)
        patterns.append(QStringLiteral("*.") + type);
    return QStringLiteral("Supported files (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

QCoro::Task<std::optional<QStringList>> FileDialogChooser::choose(NativeChooserRequest request)
{
    // Owned here and by nothing else, so the wait below always ends with the
    // dialog's own answer.
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setWindowTitle(request.prompt);
    dialog->setWindowModality(Qt::ApplicationModal);
    using Kind = NativeChooserRequest::Kind;
    switch (request.kind) {
    case Kind::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case Kind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::openFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::saveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(request.defaultName);
        break;
    }
    if (!request.fileTypes.isEmpty() && request.kind != Kind::folder && request.kind != Kind::saveFile)
        dialog->setNameFilter(nameFilterFor(request.fileTypes));

    auto finished = qCoro(dialog.get(), &QDialog::finished);
    dialog->open();
    const int result = co_await finished;
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    QStringList paths = dialog->selectedFiles();
    co_return paths;
}
