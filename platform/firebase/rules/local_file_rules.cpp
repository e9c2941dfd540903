// The file rules, collected in one place. Each match names an object path
// pattern (see path_pattern.h) and decides an access; the first pattern that
// matches decides alone.

#include "firebase/rules/local_file_rules.h"

#include "firebase/rules/path_pattern.h"
#include "firebase/rules/project_rules.h"

#include <functional>

namespace orvane::platform::firebase::rules {

namespace {

using FileDecide = std::function<bool(const ActingUser& user, FileAccess access, const Bindings& bound,
                                      const FileProjectReader& project)>;

struct FileMatch {
    QStringList pattern;
    FileDecide decide;
};

bool signedInReads(const ActingUser& user, FileAccess access)
{
    return user.isSignedIn() && (access == FileAccess::Read || access == FileAccess::List);
}

bool releaseStaffOnly(const ActingUser& user, FileAccess, const Bindings&, const FileProjectReader& read)
{
    if (!user.isSignedIn() || !read)
        return false;
    const std::optional<QVariantMap> profile = read(QStringLiteral("Users/") + user.uid());
    if (!profile)
        return false;
    const QString role = profile->value(QStringLiteral("userRole")).toString().toLower();
    return role == QLatin1String("admin") || role == QLatin1String("superadmin");
}

// The project's members read; its editors and owner write and delete.
bool projectMembersReadEditorsWrite(const ActingUser& user, FileAccess access, const Bindings& bound,
                                    const FileProjectReader& project)
{
    if (!user.isSignedIn() || !project)
        return false;
    const std::optional<QVariantMap> document =
        project(QStringLiteral("Projects/") + bound.value(QStringLiteral("projectId")));
    if (!document)
        return false;
    if (access == FileAccess::Read || access == FileAccess::List)
        return isProjectReader(*document, user.uid());
    return isProjectEditor(*document, user.uid());
}

const QList<FileMatch>& fileMatches()
{
    static const QList<FileMatch> all = {
        // Skill assets: read by every signed-in user; written by the backend.
        {{QStringLiteral("Skills"), anyRest},
         [](const ActingUser& user, FileAccess access, const Bindings&, const FileProjectReader&) { return signedInReads(user, access); }},
        // The public installers: read by every signed-in user; published by the backend.
        {{QStringLiteral("AppReleases"), QStringLiteral("public"), anyRest},
         [](const ActingUser& user, FileAccess access, const Bindings&, const FileProjectReader&) { return signedInReads(user, access); }},
        // The release tool's installers (the library, and uploads staged for
        // a release): administrators only, by the role their own document names.
        {{QStringLiteral("AppReleases"), QStringLiteral("library"), anyRest}, releaseStaffOnly},
        {{QStringLiteral("AppReleases"), QStringLiteral("staging"), anyRest}, releaseStaffOnly},
        // The git bundles of a project's shared branches: its members read
        // them, its editors and owner write and delete them.
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), QStringLiteral("git"), QStringLiteral("bundles"),
          anyRest},
         projectMembersReadEditorsWrite},
        // The pictures and files sent with a chat's messages, as the chat's
        // documents: its project's members read them, its editors and owner
        // upload and delete them.
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), QStringLiteral("Chats"), QStringLiteral("{chatId}"),
          QStringLiteral("attachments"), anyRest},
         projectMembersReadEditorsWrite},
        // A project's other objects (files, snapshots, hosting archives): only
        // the backend itself reaches them.
        {{QStringLiteral("Projects"), QStringLiteral("{projectId}"), anyRest},
         [](const ActingUser&, FileAccess, const Bindings&, const FileProjectReader&) { return false; }},
        // Support ticket attachments, below the ticket's folder: for the
        // ticket's owner and the support staff once the support feature
        // decides who they are; until then only the backend.
        {{QStringLiteral("Support"), QStringLiteral("tickets"), QStringLiteral("SupportTickets"),
          QStringLiteral("{ticketId}"), anyRest},
         [](const ActingUser&, FileAccess, const Bindings&, const FileProjectReader&) { return false; }},
    };
    return all;
}

} // namespace

std::optional<qint64> maxWriteBytes(const ActingUser& user, const QStringList& path)
{
    if (user.isService())
        return std::nullopt;
    static const QStringList attachments{QStringLiteral("Projects"), QStringLiteral("{projectId}"),
                                         QStringLiteral("Chats"),    QStringLiteral("{chatId}"),
                                         QStringLiteral("attachments"), anyRest};
    Bindings bound;
    if (matchPattern(attachments, path, bound))
        return chatAttachmentMaxBytes;
    return std::nullopt;
}

bool allowsFile(const ActingUser& user, FileAccess access, const QStringList& path, const FileProjectReader& project)
{
    if (user.isService())
        return true;
    // A folder is listed where a rule could grant listing an object in it.
    const QStringList probe = access == FileAccess::List ? path + QStringList{QStringLiteral("-")} : path;
    for (const FileMatch& match : fileMatches()) {
        Bindings bound;
        if (matchPattern(match.pattern, probe, bound))
            return match.decide(user, access, bound, project);
    }
    return false;
}

} // namespace orvane::platform::firebase::rules
