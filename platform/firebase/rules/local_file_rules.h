#pragma once
// The access rules of the local backend's file store. The store asks them
// before every operation, for the ActingUser of the operation; whatever no rule
// grants is refused. Service rights pass every rule. Download addresses do not
// pass through here: holding an object's token is what grants its bytes.

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "orvane/platform/firebase/acting_user.h"

namespace orvane::platform::firebase::rules {

enum class FileAccess {
    Read,   // bytes, metadata, download address
    List,   // the entries of a folder
    Write,  // create or replace an object
    Delete,
};

// A document a file rule reads, by its path: the project document
// "Projects/<id>" of an object below that project, or the caller's own
// "Users/<uid>" for the release installers; read before the rules are asked;
// none when it is missing or was not read.
using FileProjectReader = std::function<std::optional<QVariantMap>(const QString& documentPath)>;

// Whether the user may do `access` on the object with these path segments
// (for List: the folder's segments; the top folder has none).
bool allowsFile(const ActingUser& user, FileAccess access, const QStringList& path,
                const FileProjectReader& project = {});

// The most bytes a chat attachment may hold (10 MiB, what the composer attaches).
inline constexpr qint64 chatAttachmentMaxBytes = 10LL * 1024 * 1024;
// The most bytes a user (service rights aside) may write as the object with
// these path segments; none where no rule bounds the size.
std::optional<qint64> maxWriteBytes(const ActingUser& user, const QStringList& path);

} // namespace orvane::platform::firebase::rules
