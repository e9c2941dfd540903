#include "services/firebase/firebase_cli_credential_file.h"

#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/user_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace FirebaseCliCredentialFile {

std::optional<QString> path()
{
    const std::optional<QString> home = UserHome::realUserHome();
    if (!home || home->isEmpty())
        return std::nullopt;
    return *home + QStringLiteral("/.config/configstore/firebase-tools.json");
}

std::optional<nlohmann::ordered_json> read()
{
    const std::optional<QString> file = path();
    if (!file)
        return std::nullopt;
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(in.readAll().toStdString());
        if (!value.is_object())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write(const nlohmann::ordered_json& object)
{
    const std::optional<QString> file = path();
    if (!file)
        throw std::runtime_error(locateFailureText.toStdString());
    const QString folder = QFileInfo(*file).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(locateFailureText.toStdString());
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    AtomicFileWriter::write(*file, QByteArray::fromStdString(object.dump(2)));
}

} // namespace FirebaseCliCredentialFile
