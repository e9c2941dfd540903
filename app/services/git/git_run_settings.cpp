/*
 * Builds the options that go ahead of git's subcommand, in two parts: fixed ones for any folder,
 * then overrides for the drivers the repository's configuration names. A refusal ends the building
 * early, so the arguments beside it are incomplete and callers must look at the refusal first.
 * Nothing is cached: each call checks the hooks folder and reads the driver names again, so a
 * changed configuration counts from the next run.
 */
#include "services/git/git_run_settings.h"

#include "infra/logging/log_categories.h"
#include "infra/settings/app_paths.h"
#include "services/git/git_config_drivers.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace GitRunSettings {

namespace {

// A hooks folder that can hold nothing git could run.
const QString noHooks = QStringLiteral("/dev/null");

// Hidden and system entries have to be asked for by name, or a folder holding just a dotfile would
// count as empty. A missing folder gives false.
bool isEmptyFolder(const QString& path)
{
    const QDir dir(path);
    return dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool carriable(const QString& name)
{
    // Git ends the key at the first "=", so for a driver "a=b" the option "filter.a=b.clean="
    // would set "filter.a" and leave the driver active.
    return !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('\n')) && !name.contains(QChar(u'\0'));
}

void add(QStringList& arguments, const QString& key, const QString& value)
{
    // The "=" is written for an empty value too: "key=" sets an empty text, while a bare "key"
    // would mean true to git.
    arguments << QStringLiteral("-c") << key + QLatin1Char('=') + value;
}

} // namespace

QString hooksFolder()
{
    const QString data = AppPaths::dataDir();
    if (data.isEmpty())
        return noHooks;
    const QString folder = QDir(data).filePath(QStringLiteral("git/no-hooks"));
    if (!QDir(folder).exists()) {
        if (!AppPaths::ensureDir(folder))
            return noHooks;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Checked on each call, not just after creation, because something may have been put into the
    // folder since.
    if (!isEmptyFolder(folder)) {
        qCWarning(lcProject).noquote() << QStringLiteral("GitRunSettings: %1 is not empty; git runs with no hooks folder")
                                              .arg(folder);
        return noHooks;
    }
    return folder;
}

Prefix forFolder(const QString& folder)
{
    Prefix prefix;
    QStringList& arguments = prefix.arguments;
    arguments << QStringLiteral("--no-pager");
    add(arguments, QStringLiteral("core.quotePath"), QStringLiteral("false"));
    add(arguments, QStringLiteral("core.hooksPath"), hooksFolder());
    add(arguments, QStringLiteral("core.fsmonitor"), QStringLiteral("false"));
    // ":" is the shell's command that does nothing and succeeds, so git carries on with the
    // prepared text unchanged.
    add(arguments, QStringLiteral("core.editor"), QStringLiteral(":"));
    add(arguments, QStringLiteral("sequence.editor"), QStringLiteral(":"));
    add(arguments, QStringLiteral("core.sshCommand"), QString());
    add(arguments, QStringLiteral("core.askPass"), QString());
    // An empty helper clears the list of helpers gathered from the configuration files.
    add(arguments, QStringLiteral("credential.helper"), QString());
    add(arguments, QStringLiteral("commit.gpgSign"), QStringLiteral("false"));
    // A commit's message template with its patch would run the text conversion.
    add(arguments, QStringLiteral("commit.verbose"), QStringLiteral("false"));
    add(arguments, QStringLiteral("log.showSignature"), QStringLiteral("false"));
    add(arguments, QStringLiteral("tag.gpgSign"), QStringLiteral("false"));
    add(arguments, QStringLiteral("push.gpgSign"), QStringLiteral("false"));
    add(arguments, QStringLiteral("merge.verifySignatures"), QStringLiteral("false"));
    // Whatever still asks for a signature or its check (a "pretty.<name>"
    // format with "%G?") finds no program to run.
    for (const char* program : {"gpg.program", "gpg.openpgp.program", "gpg.x509.program", "gpg.ssh.program",
                                "gpg.ssh.defaultKeyCommand"})
        add(arguments, QString::fromLatin1(program), QString());
    add(arguments, QStringLiteral("interactive.diffFilter"), QString());
    add(arguments, QStringLiteral("protocol.allow"), QStringLiteral("never"));
    // The setting for one protocol outranks the general "never" above.
    add(arguments, QStringLiteral("protocol.file.allow"), QStringLiteral("always"));

    const std::optional<GitConfigDrivers::Repository> repository = GitConfigDrivers::repositoryOf(folder);
    if (!repository)
        return prefix;
    const GitConfigDrivers::Names names = GitConfigDrivers::ofRepositoryAndNested(*repository);
    // Tested before the names are used, since a list from a partly read configuration may lack
    // some.
    if (!names.unreadable.isEmpty()) {
        qCWarning(lcProject).noquote() << QStringLiteral("GitRunSettings: cannot read %1 whole; git does not run")
                                              .arg(names.unreadable.join(QStringLiteral(", ")));
        prefix.refusal = unreadableMessage;
        return prefix;
    }
    for (const QString& name : names.filters + names.merges) {
        if (!carriable(name)) {
            prefix.refusal = refusedMessage;
            return prefix;
        }
    }
    // For a driver "tidy" this gives "filter.tidy.clean=" and so on. "process" has to be emptied
    // too, as git prefers it to the other two, and "required" must be false, or git would treat
    // the missing command as an error.
    for (const QString& name : names.filters) {
        const QString key = QStringLiteral("filter.") + name;
        add(arguments, key + QStringLiteral(".clean"), QString());
        add(arguments, key + QStringLiteral(".smudge"), QString());
        add(arguments, key + QStringLiteral(".process"), QString());
        add(arguments, key + QStringLiteral(".required"), QStringLiteral("false"));
    }
    // A merge driver gets a working command instead of an empty one, because git expects the
    // merged result in the file %A, where merge-file writes it.
    for (const QString& name : names.merges)
        add(arguments, QStringLiteral("merge.") + name + QStringLiteral(".driver"), textMergeDriver);
    return prefix;
}

} // namespace GitRunSettings
