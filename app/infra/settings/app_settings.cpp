/*
 * Builds one in-memory table of text settings by laying sources over each other: built-in
 * defaults, settings.json, the Firebase tools' emulator variables, then the ORVANE_ variables,
 * where a later source replaces an earlier one. The query methods read only this table, and set()
 * changes it without writing to disk. The agent's run secret is the exception: it is made on
 * demand, kept in a file of its own and then put into the table. Problems with files are logged as
 * warnings and never stop loading.
 */
#include "infra/settings/app_settings.h"

#include "infra/settings/app_paths.h"

#include "orvane/platform/json_value.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// One built-in setting. A row also makes its key known to the ORVANE_ lookup in load(), which goes
// through the keys already in the table; a key with neither a row here nor an entry in
// settings.json is not looked up in the environment.
struct Default {
    const char* key;
    const char* value;
    bool secret;
};

// Defaults select the embedded local backend. Hosts of a cloud deployment are
// left empty: a deployment sets them in settings.json.
constexpr Default defaults[] = {
    {SettingKey::backendMode, "embedded", false},
    {SettingKey::firebaseCliOAuthAuthorizeUrl, "https://accounts.google.com/o/oauth2/auth", false},
    {SettingKey::firebaseConsoleUrl, "https://console.firebase.google.com", false},
    {SettingKey::apiHost, "", false},
    {SettingKey::webHost, "", false},
    {SettingKey::storageBucket, "orvane-local", false},
    {SettingKey::storageDownloadHost, "", false},
    {SettingKey::endpointHostSuffix, "", false},
    {SettingKey::endpointTemplate, "", false},
    {SettingKey::hostingBaseDomain, "", false},
    {SettingKey::hostingOriginHost, "", false},
    {SettingKey::hostingCnameTarget, "", false},
    {SettingKey::googleOAuthClientId, "", false},
    {SettingKey::googleServerClientId, "", false},
    {SettingKey::installerTokenMac, "", true},
    {SettingKey::installerTokenWindows, "", true},
    {SettingKey::aiTurnRunSecret, "", true},
    {SettingKey::internetProbeHost, "", false},
    {SettingKey::networkTimeUrl, "", false},
    // A resolver of one public DNS service, one of another, the second of the first.
    {SettingKey::connectivityProbeTargets, "8.8.8.8:443,1.1.1.1:443,8.8.4.4:443", false},
    {SettingKey::bundleIdentifier, "com.orvane.rezidez", false},
    {SettingKey::projectOrganisationPrefix, "com.orvane", false},
    {SettingKey::firebaseApiKey, "", true},
    {SettingKey::firebaseAppId, "", false},
    {SettingKey::firebaseMessagingSenderId, "", false},
    {SettingKey::firebaseProjectId, "", false},
    {SettingKey::firebaseStorageBucket, "", false},
    {SettingKey::firebaseAuthEmulatorHost, "", false},
    {SettingKey::firestoreEmulatorHost, "", false},
    {SettingKey::firebaseStorageEmulatorHost, "", false},
    {SettingKey::googleOAuthClientSecret, "", true},
    {SettingKey::modelEndpointBaseUrl, "", false},
    {SettingKey::modelName, "", false},
    {SettingKey::modelApiKey, "", true},
    // The versions this machine's own node and rg must reach to serve.
    {SettingKey::nodeMinimumVersion, "20.3.0", false},
    {SettingKey::nodeDownloadBaseUrl, "", false},
    {SettingKey::nodeArchiveSha256X64, "", false},
    {SettingKey::nodeArchiveSha256Arm64, "", false},
    {SettingKey::ripgrepMinimumVersion, "13.0.0", false},
    {SettingKey::ripgrepDownloadBaseUrl, "", false},
    {SettingKey::ripgrepArchiveSha256X64, "", false},
    {SettingKey::ripgrepArchiveSha256Arm64, "", false},
    {SettingKey::flutterReleasesBaseUrl, "https://storage.googleapis.com", false},
    {SettingKey::flutterArchiveHosts, "storage.googleapis.com", false},
    {SettingKey::flutterSdkPath, "", false},
    {SettingKey::flutterArchiveSha256X64, "", false},
    {SettingKey::flutterArchiveSha256Arm64, "", false},
    {SettingKey::androidRepositoryBaseUrl, "https://dl.google.com", false},
    {SettingKey::androidCmdlineToolsSha256, "", false},
    {SettingKey::gcloudDownloadBaseUrl, "https://dl.google.com", false},
    {SettingKey::gcloudArchiveSha256X64, "", false},
    {SettingKey::gcloudArchiveSha256Arm64, "", false},
    // The npm registry's tarball of three 0.160.0 and its SHA-256 (the
    // registry publishes the sha512 integrity of the same file).
    {SettingKey::offline, "", false},
    {SettingKey::threeRegistryBaseUrl, "https://registry.npmjs.org", false},
    {SettingKey::threeTarballSha256, "1ee2f935c4f555814b388e87b5ef78a44856bd2e9d0feb88643a6e193fb42856", false},
    {SettingKey::previewNpmAllowScripts, "false", false},
    // 1 000 000 wallet tokens are ten US dollars.
    {SettingKey::devGrantTokens, "1000000", false},
    {SettingKey::devGrantAiAccessDays, "30", false},
    {SettingKey::devSampleOrganisation, "false", false},
    {SettingKey::sidecarSourceDirectory, "", false},
    {SettingKey::templateStagingDirectory, "", false},
    {SettingKey::localBackendFolder, "", false},
    {SettingKey::googleFirebaseStorageApi, "https://firebasestorage.googleapis.com", false},
    {SettingKey::googleCloudStorageApi, "https://storage.googleapis.com", false},
    {SettingKey::googleServiceUsageApi, "https://serviceusage.googleapis.com", false},
    {SettingKey::googleResourceManagerApi, "https://cloudresourcemanager.googleapis.com", false},
    {SettingKey::googleOAuthTokenUrl, "https://oauth2.googleapis.com/token", false},
    {SettingKey::googleFirestoreApi, "https://firestore.googleapis.com", false},
    {SettingKey::googleRealtimeDatabaseApi, "https://firebasedatabase.googleapis.com", false},
    {SettingKey::googleComputeApi, "https://compute.googleapis.com", false},
    {SettingKey::googleIdentityToolkitApi, "https://identitytoolkit.googleapis.com", false},
    {SettingKey::googleStorageDownloadApi, "https://firebasestorage.googleapis.com", false},
    {SettingKey::firebaseCliOAuthClientId, "", false},
    {SettingKey::firebaseCliOAuthClientSecret, "", true},
};

// The environment names the Firebase tools set for their emulators; read
// before the ORVANE_ names, which win.
constexpr std::pair<const char*, const char*> conventionalEnvironment[] = {
    {SettingKey::firebaseAuthEmulatorHost, "FIREBASE_AUTH_EMULATOR_HOST"},
    {SettingKey::firestoreEmulatorHost, "FIRESTORE_EMULATOR_HOST"},
    {SettingKey::firebaseStorageEmulatorHost, "FIREBASE_STORAGE_EMULATOR_HOST"},
};

// Secrecy comes from the defaults table alone, so a new secret setting needs true in its row for
// describe() to mask it.
QSet<QString> secretKeys()
{
    QSet<QString> keys;
    for (const Default& d : defaults)
        if (d.secret)
            keys.insert(QString::fromLatin1(d.key));
    return keys;
}

// The settings file may hold secrets (modelApiKey): its folder is made
// owner-only when this program creates it. Parents are left as they are.
void ensureConfigFolder(const QString& folder)
{
    // A folder that already exists keeps whatever permissions it has.
    if (folder.isEmpty() || QFileInfo::exists(folder))
        return;
    // Only the parents go through mkpath, with default permissions. The last folder is made by
    // mkdir so that it is owner-only from the moment it exists.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // mkdir also fails when another process has just made the folder; the isDir check accepts that
    // case without a warning.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir())
        qWarning().noquote() << "AppSettings.load: cannot create" << folder;
}

// Others who can read the file can read its secrets; the user is told how to
// make it private (the file is the user's: it is not changed here).
void warnWhenReadableByOthers(const QString& path)
{
    // The mask 0044 holds the read bits of group and others: mode 0640 leaves 0040 and warns, mode
    // 0600 leaves 0 and stays silent. A failing stat stays silent too.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & 0044) == 0)
        return;
    qWarning().noquote() << QStringLiteral("AppSettings.load: %1 can be read by other users of this computer "
                                           "(mode %2) and may hold secrets such as modelApiKey; make it private "
                                           "with: chmod 600 \"%1\"")
                                .arg(path, QString::number(info.st_mode & 0777, 8));
}

constexpr int installRunSecretLength = 66;

// Accepts exactly the form newInstallRunSecret() produces: the full length, ASCII letters and
// digits only. Change the two together, or a freshly written secret is rejected when it is read
// back.
bool isInstallRunSecret(const QByteArray& text)
{
    if (text.size() != installRunSecretLength)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

QByteArray newInstallRunSecret()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray secret(installRunSecretLength, Qt::Uninitialized);
    // sizeof counts the terminating zero of the literal, hence the minus one: 62 characters remain
    // and bounded() yields indexes 0 to 61. The system() generator draws from the operating
    // system's random source.
    for (char& c : secret)
        c = alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))];
    return secret;
}

QByteArray readInstallRunSecret(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The two extra bytes leave room for a line ending, which trimmed() removes. They also expose
    // a file that is too long: 70 letters are read as 68 and rejected, where a read of 66 would
    // have accepted the cut text.
    const QByteArray text = file.read(installRunSecretLength + 2).trimmed();
    return isInstallRunSecret(text) ? text : QByteArray();
}

// Writes a new secret through a temporary file that only the owner may read,
// then renames it into place: a reader sees the whole secret or none.
bool writeInstallRunSecret(const QString& path, const QByteArray& secret)
{
    // The process id keeps two running instances from sharing a temporary file. The unlink clears
    // one left behind by an earlier process with the same id, which would otherwise make the
    // exclusive open below fail.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new.") + QString::number(::getpid()));
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray line = secret + '\n';
    // A short write counts as a failure. fsync comes before the rename so that the final name does
    // not refer to contents that have not reached the disk.
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    ::close(fd);
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system and replaces an existing file in one step.
    if (!written || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

AppSettings::AppSettings()
{
    load();
}

AppSettings& AppSettings::instance()
{
    // Lives for the whole process.
    static AppSettings* const settings = new AppSettings();
    return *settings;
}

// Refreshes the same object in place, so references from instance() stay valid. Values given
// through set() are lost, as is the remembered run secret, which aiTurnRunSecret() then reads from
// its file again.
void AppSettings::reload()
{
    instance().load();
}

// Puts an underscore before each upper-case letter and turns all letters to upper case.
// Neighbouring capitals are split as well, and digits add no underscore: "googleOAuthClientId"
// gives ORVANE_GOOGLE_O_AUTH_CLIENT_ID and "nodeArchiveSha256X64" gives
// ORVANE_NODE_ARCHIVE_SHA256_X64.
QString AppSettings::environmentName(const QString& key)
{
    QString name = QStringLiteral("ORVANE_");
    for (QChar c : key) {
        if (c.isUpper())
            name += QLatin1Char('_');
        name += c.toUpper();
    }
    return name;
}

QString AppSettings::settingsFilePath()
{
    return QDir(AppPaths::configDir()).filePath(QStringLiteral("settings.json"));
}

void AppSettings::load()
{
    // The order of the steps below is the precedence: each insert replaces the value an earlier
    // source left for the same key.
    m_values.clear();
    for (const Default& d : defaults)
        m_values.insert(QString::fromLatin1(d.key), QString::fromLatin1(d.value));

    const QString folder = AppPaths::configDir();
    ensureConfigFolder(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("settings.json")));
    if (file.exists()) {
        warnWhenReadableByOthers(file.fileName());
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "AppSettings.load: cannot read" << file.fileName();
        } else {
            QString error;
            const std::optional<nlohmann::ordered_json> doc = orvane::platform::parseJsonText(file.readAll(), &error);
            // A file that does not parse, or whose top level is an array or a plain value, is
            // ignored as a whole; defaults and environment still apply.
            if (!doc || !doc->is_object()) {
                if (doc)
                    error = QStringLiteral("not an object");
                qWarning().noquote() << "AppSettings.load: ignoring malformed" << file.fileName() << error;
            } else {
                for (auto it = doc->begin(); it != doc->end(); ++it) {
                    const QString key = QString::fromStdString(it.key());
                    // Numbers and booleans are kept as text, like every other value. Null, arrays
                    // and nested objects are skipped, so such a key keeps its default.
                    if (it->is_string() || it->is_number() || it->is_boolean())
                        m_values.insert(key, orvane::platform::jsonToVariant(*it).toString());
                }
            }
        }
    }

    // A variable that is set but empty still counts as set and blanks the value from the file. The
    // same holds for the ORVANE_ variables below.
    for (const auto& [key, env] : conventionalEnvironment)
        if (qEnvironmentVariableIsSet(env))
            m_values.insert(QString::fromLatin1(key), qEnvironmentVariable(env));

    // The key list is a copy, so inserting during the loop does not disturb it. It includes keys
    // that came only from settings.json, so those can be overridden from the environment too.
    const QStringList keys = m_values.keys();
    for (const QString& key : keys) {
        const QByteArray env = environmentName(key).toLatin1();
        if (qEnvironmentVariableIsSet(env.constData()))
            m_values.insert(key, qEnvironmentVariable(env.constData()));
    }
}

// Tries the configured value first, then the stored file, then makes a new file. Once a secret has
// been found or made it sits in the table, so later calls return at the first check without
// touching the disk.
QString AppSettings::aiTurnRunSecret()
{
    const QString key = QString::fromLatin1(SettingKey::aiTurnRunSecret);
    const QString configured = m_values.value(key).trimmed();
    if (!configured.isEmpty())
        return configured;
    const QString folder = AppPaths::configDir();
    ensureConfigFolder(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("run_secret"));
    QByteArray secret = readInstallRunSecret(path);
    // Empty stands for a missing, unreadable or wrongly formed file alike; in each case a new
    // secret is written over that path.
    if (secret.isEmpty()) {
        if (!writeInstallRunSecret(path, newInstallRunSecret())) {
            qWarning().noquote() << "AppSettings: cannot write" << path << "- the agent runs without a run secret";
            return {};
        }
        // Reads back what is now at the path instead of keeping the generated text, since another
        // instance may have renamed its own secret into place in the meantime.
        secret = readInstallRunSecret(path);
    }
    // Kept as the setting's value, so that what masks secrets masks it too.
    m_values.insert(key, QString::fromLatin1(secret));
    return QString::fromLatin1(secret);
}

// An unknown key gives an empty string, the same as a setting that is present but empty.
QString AppSettings::value(const QString& key) const
{
    return m_values.value(key);
}

bool AppSettings::isSecret(const QString& key) const
{
    // Built on the first call and kept: it depends only on the constant table, so reload() cannot
    // make it stale.
    static const QSet<QString> secrets = secretKeys();
    return secrets.contains(key);
}

bool AppSettings::usesEmbeddedBackend() const
{
    // Only the exact text "cloud" leaves the embedded backend; an empty value, "Cloud" or a
    // misspelling selects the embedded one.
    return value(QString::fromLatin1(SettingKey::backendMode)) != QLatin1String("cloud");
}

bool AppSettings::downloadsOffline() const
{
    // Spaces and case do not matter, so " TRUE " counts, but "1" and "yes" do not.
    const QString setting = value(QString::fromLatin1(SettingKey::offline)).trimmed().toLower();
    if (setting == QLatin1String("true"))
        return true;
    // Unset: the setup downloads what the user's projects need (a Flutter
    // project's SDK, for one); README.md lists where each download goes.
    return false;
}

bool AppSettings::usesFirebaseProject() const
{
    // A project id made up only of spaces counts as unset.
    return !usesEmbeddedBackend() && !value(QString::fromLatin1(SettingKey::firebaseProjectId)).trimmed().isEmpty();
}

// Changes memory only, and accepts keys that have no default. The value lasts until the next
// reload().
void AppSettings::set(const QString& key, const QString& value)
{
    m_values.insert(key, value);
}

QStringList AppSettings::describe() const
{
    QStringList lines;
    QStringList keys = m_values.keys();
    // QHash has no defined order; sorting keeps the output the same from run to run.
    keys.sort();
    for (const QString& key : keys) {
        const QString v = m_values.value(key);
        // An empty secret is shown as empty, so the output tells a missing one from a present one:
        // "modelApiKey = " against "modelApiKey = (set)".
        lines << key + QStringLiteral(" = ") + (isSecret(key) && !v.isEmpty() ? QStringLiteral("(set)") : v);
    }
    return lines;
}
