// The data services of the user's linked Firebase project: which ones the project uses and setting them up.
#include "services/project/firebase_services_provision_helper.h"

#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/locale/get_storage_helper.h"
#include "services/firebase/firebase_region_options_helper.h"
#include "services/firebase/firebase_rest_helper.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;
using Service = FirebaseProvisionableService;
using Action = FirebaseServicesUserAction;

namespace {

// Detects which Firebase data services a Flutter project's files name, settles their regions,
// creates what is absent and deploys rules or functions. In ensureServices, preflight and the
// region check can stop with a request to the user; then starter rules go to disk and one step per
// service merges firebase.json and calls the command line or REST helpers. The steps share
// firebase.json, so they run one after another. Preferences live in a JSON file of the project,
// except the open-rules choice, kept in the program's local store as a list of project paths under
// this key.
const char* const openRulesStoreKey = "firebaseOpenRulesProjects";

// Gives the root forward slashes so that file names can be appended with '/'. Applying it twice
// changes nothing, which lets public methods call each other with a root that is already
// converted.
QString slashedRoot(const QString& root)
{
    return QString(root).replace(u'\\', u'/');
}

QString trimmed(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

// Whitespace alone counts as unset, so a preference of "  " is handled like a missing one in the
// region checks and when preferences are saved.
bool isSet(const std::optional<QString>& text)
{
    return !trimmed(text).isEmpty();
}

std::optional<QString> setOrNone(const QString& text)
{
    const QString value = text.trimmed();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Returns empty text for a file that is missing, empty or cannot be opened, and callers cannot
// tell these apart. That suits scans and hints; code that will write the file back needs
// readFirebaseJson, which does tell them apart.
QString readFileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The ordered JSON type keeps keys in the order they were read or added, so rewriting a user's
// file leaves its sections in their places. Output is indented by two spaces and ends in a
// newline.
void writeJson(const QString& path, const json& value)
{
    AtomicFileWriter::replaceKeepingAttributes(path, QByteArray::fromStdString(value.dump(2)) + '\n');
}

// Rules and index files belong to the user once they exist, so an existing file is kept whatever
// it holds, even when it is empty.
void writeTextIfMissing(const QString& path, const QString& text)
{
    if (QFileInfo::exists(path))
        return;
    AtomicFileWriter::replaceKeepingAttributes(path, text.toUtf8());
}

// The object in firebase.json: an empty one when the file is missing; a file
// that is not a JSON object is never replaced.
json readFirebaseJson(const QString& root)
{
    const QString path = root + u"/firebase.json"_s;
    if (!QFileInfo::exists(path))
        return json::object();
    QFile file(path);
    // A file that exists but cannot be opened must throw: returning an empty object here would let
    // the caller's next write replace the user's whole configuration.
    if (!file.open(QIODevice::ReadOnly))
        throw FirebaseJsonUnreadable("firebase.json could not be read: " + file.errorString().toStdString()
                                     + ". Nothing was changed.");
    try {
        json value = json::parse(file.readAll().toStdString());
        // Valid JSON of another kind, such as an array or a number, falls out of the try block to
        // the last throw, because sections cannot be merged into it.
        if (value.is_object())
            return value;
    } catch (const json::parse_error& error) {
        throw FirebaseJsonUnreadable(std::string("firebase.json is not valid JSON (") + error.what()
                                     + "). Fix it, then retry; nothing was changed.");
    }
    throw FirebaseJsonUnreadable("firebase.json does not hold a JSON object. Fix it, then retry; nothing was changed.");
}

// The open form has to keep the shape "if true;", since openRulesRefusal recognises exactly that
// condition when it checks a rules file before an agent's deploy.
QString ruleLine(bool open)
{
    return open ? u"allow read, write: if true;"_s : u"allow read, write: if request.auth != null;"_s;
}

// Writes all three rules files whichever services were asked for, each only when it is missing.
// The open flag therefore has no effect on files from an earlier run: open rules created from the
// interface stay open, and a later agent run meets them in openRulesRefusal.
void writeStarterRules(const QString& root, bool open)
{
    writeTextIfMissing(root + u"/firestore.rules"_s,
                       u"rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n"
                       "    match /{document=**} {\n      "_s
                           + ruleLine(open) + u"\n    }\n  }\n}\n"_s);
    writeTextIfMissing(root + u"/storage.rules"_s,
                       u"rules_version = '2';\nservice firebase.storage {\n  match /b/{bucket}/o {\n"
                       "    match /{allPaths=**} {\n      "_s
                           + ruleLine(open) + u"\n    }\n  }\n}\n"_s);
    if (!QFileInfo::exists(root + u"/database.rules.json"_s)) {
        // Realtime Database rules take either a boolean or an expression in a string, so the open
        // case is the literal true and the other case is the text "auth != null".
        const json value = open ? json(true) : json("auth != null");
        writeJson(root + u"/database.rules.json"_s, json{{"rules", {{".read", value}, {".write", value}}}});
    }
}

// Whether a value of database.rules.json's ".read" or ".write" lets anyone in.
bool hasOpenDatabaseRule(const json& value)
{
    // Searches depth first, because a rule can sit on any path of the tree. With {"rules":
    // {"chat": {".read": true}}} the two outer objects hold no matching key, and the third call
    // finds the rule. The string "true" counts as well as the boolean, while "auth != null" does
    // not.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if ((it.key() == ".read" || it.key() == ".write")
                && ((it.value().is_boolean() && it.value().get<bool>())
                    || (it.value().is_string() && QString::fromStdString(it.value().get<std::string>()).trimmed() == u"true"_s)))
                return true;
            if (hasOpenDatabaseRule(it.value()))
                return true;
        }
    }
    return false;
}

// What one service step reports to ensureServices. alreadyPresent is looked at first, then
// created; with neither set the step counts as failed and its message becomes part of the result's
// error.
struct Outcome {
    bool created = false;
    bool alreadyPresent = false;
    QString message;
};

Outcome failed(const QString& message)
{
    return Outcome{false, false, message};
}

const QString signInFailedPrompt = u"Firebase sign-in failed or expired. Open Connect Firebase in Orvane, sign in again "
                                   "(use Try again if needed), then re-run orvane_firebase_services."_s;
const QString retryPrompt = u"Firebase provisioning failed. Retry orvane_firebase_services or "
                            "orvane_firebase_storage_upload. Do not tell the user to reconnect Firebase or open Support "
                            "unless the error is sign-in."_s;

} // namespace

// ---------------------------------------------------------------- values

FirebaseServicesPrefs FirebaseServicesPrefs::fromVariantMap(const QVariantMap& map)
{
    // Blank text becomes unset, so later code can rely on a present value having content. Values
    // that are not strings are taken in their text form.
    const auto text = [&map](const char* key) -> std::optional<QString> {
        const QVariant value = map.value(QString::fromLatin1(key));
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        return setOrNone(value.toString());
    };
    // Only a real boolean true switches a flag on. The string "true" or the number 1 leaves it
    // off, so a loosely typed file cannot enable a flag by conversion.
    const auto literalTrue = [&map](const char* key) {
        const QVariant value = map.value(QString::fromLatin1(key));
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    FirebaseServicesPrefs prefs;
    prefs.countryCode = text("countryCode");
    prefs.firestoreLocation = text("firestoreLocation");
    prefs.rtdbLocation = text("rtdbLocation");
    prefs.storageLocation = text("storageLocation");
    prefs.basicRegionId = text("basicRegionId");
    prefs.advancedRegions = literalTrue("advancedRegions");
    prefs.openSecurityRulesUntilAuth = literalTrue("openSecurityRulesUntilAuth");
    return prefs;
}

// Leaves out unset texts and false flags, which fromVariantMap reads back as unset and false, so a
// round trip keeps the meaning. Texts are trimmed on the way.
QVariantMap FirebaseServicesPrefs::toVariantMap() const
{
    QVariantMap map;
    const auto put = [&map](const char* key, const std::optional<QString>& value) {
        if (isSet(value))
            map.insert(QString::fromLatin1(key), trimmed(value));
    };
    put("countryCode", countryCode);
    put("firestoreLocation", firestoreLocation);
    put("rtdbLocation", rtdbLocation);
    put("storageLocation", storageLocation);
    put("basicRegionId", basicRegionId);
    if (advancedRegions)
        map.insert(u"advancedRegions"_s, true);
    if (openSecurityRulesUntilAuth)
        map.insert(u"openSecurityRulesUntilAuth"_s, true);
    return map;
}

// Builds a result that carries just the reason, the action wanted from the user and the prompt.
// The service lists and messages stay empty, so use it where nothing done so far needs reporting.
FirebaseServicesProvisionResult FirebaseServicesProvisionResult::blocked(const QString& error,
                                                                       FirebaseServicesUserAction action,
                                                                       const QString& prompt)
{
    FirebaseServicesProvisionResult result;
    result.error = error;
    result.userAction = action;
    result.userPrompt = prompt;
    return result;
}

// Joins only the parts that have content: the two service lists, then the step messages in the
// order they ran, then the error. userPrompt and userAction are not part of the text.
QString FirebaseServicesProvisionResult::summary() const
{
    const auto names = [](const QList<Service>& services) {
        QStringList out;
        for (Service service : services)
            out << firebaseServiceName(service);
        return out.join(u", "_s);
    };
    QStringList lines;
    if (!provisioned.isEmpty())
        lines << u"Provisioned: "_s + names(provisioned);
    if (!alreadyPresent.isEmpty())
        lines << u"Already present: "_s + names(alreadyPresent);
    lines << messages;
    if (error)
        lines << u"Error: "_s + *error;
    return lines.join(u'\n').trimmed();
}

// ---------------------------------------------------------------- detection

QList<Service> FirebaseServicesProvisionHelper::detectRequiredServices(const QString& projectRoot)
{
    const QString root = slashedRoot(projectRoot);
    QList<Service> found;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return found;
    // An underscore is a word character for \b, so the whole name must match: cloud_firestore is
    // found, but cloud_firestore_mocks does not count as Firestore. The patterns are static so
    // that they are built once and not for each file.
    static const QList<std::pair<Service, QRegularExpression>> patterns{
        {Service::firestore, QRegularExpression(u"\\bcloud_firestore\\b"_s)},
        {Service::realtimeDatabase, QRegularExpression(u"\\b(firebase_database|FirebaseDatabase|CRUDRealtimeDatabase)\\b"_s)},
        {Service::storage, QRegularExpression(u"\\b(firebase_storage|FirebaseStorage|CRUDFirebaseStorage)\\b"_s)},
        {Service::cloudFunctions, QRegularExpression(u"\\b(cloud_functions|FirebaseFunctions)\\b"_s)},
    };
    // Skips the pattern of a service that is already found, which keeps the list unique and saves
    // matching on the remaining files.
    const auto scan = [&found](const QString& text) {
        for (const auto& [service, pattern] : patterns)
            if (!found.contains(service) && pattern.match(text).hasMatch())
                found << service;
    };
    scan(readFileText(root + u"/pubspec.yaml"_s));
    for (const QString& folder : {u"lib"_s, u"remote"_s}) {
        // Links are not followed, so files outside the project are not pulled in that way. A
        // missing folder simply yields no files.
        QDirIterator it(root + u'/' + folder, QStringList{u"*.dart"_s}, QDir::Files | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            scan(readFileText(it.next()));
    }
    return found;
}

// ---------------------------------------------------------------- preferences

FirebaseServicesPrefs FirebaseServicesProvisionHelper::readPrefs(GetStorageHelper& storage, const QString& projectRoot)
{
    FirebaseServicesPrefs prefs;
    QFile file(slashedRoot(projectRoot) + u'/' + prefsRelativePath);
    if (file.open(QIODevice::ReadOnly)) {
        // Damaged JSON must not stop the program: it gives default preferences, the same as a
        // missing file. A value that is neither text nor boolean is kept as its JSON text, so 5
        // becomes "5", and a null is dropped so that the key counts as unset.
        try {
            const json value = json::parse(file.readAll().toStdString());
            if (value.is_object()) {
                QVariantMap map;
                for (auto it = value.begin(); it != value.end(); ++it) {
                    const QString key = QString::fromStdString(it.key());
                    if (it.value().is_boolean())
                        map.insert(key, it.value().get<bool>());
                    else if (it.value().is_string())
                        map.insert(key, QString::fromStdString(it.value().get<std::string>()));
                    else if (!it.value().is_null())
                        map.insert(key, QString::fromStdString(it.value().dump()));
                }
                prefs = FirebaseServicesPrefs::fromVariantMap(map);
            }
        } catch (const json::exception&) {
            prefs = {};
        }
    }
    // The project's file may be edited by anyone who edits the project, so
    // only the interface's own choice opens the rules.
    prefs.openSecurityRulesUntilAuth = openRulesChosenInInterface(storage, projectRoot);
    return prefs;
}

// Replaces the whole preferences file, so keys it does not know are lost. The open-rules flag is
// written too, but readPrefs does not take it from here; a change of that choice has to go through
// setOpenRulesChosenInInterface.
void FirebaseServicesProvisionHelper::writePrefs(const FirebaseServicesPrefs& prefs, const QString& projectRoot)
{
    const QString path = slashedRoot(projectRoot) + u'/' + prefsRelativePath;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("Could not create the folder of " + path.toStdString());
    json value = json::object();
    const QVariantMap map = prefs.toVariantMap();
    // The keys are written in this fixed order, because the variant map sorts its keys and the
    // ordered JSON object keeps the order of insertion.
    for (const char* key : {"countryCode", "firestoreLocation", "rtdbLocation", "storageLocation", "basicRegionId"})
        if (map.contains(QString::fromLatin1(key)))
            value[key] = map.value(QString::fromLatin1(key)).toString().toStdString();
    if (prefs.advancedRegions)
        value["advancedRegions"] = true;
    if (prefs.openSecurityRulesUntilAuth)
        value["openSecurityRulesUntilAuth"] = true;
    writeJson(path, value);
}

// Answers false while the store is not ready, which leads to rules that require sign-in. The
// choice is tied to the absolute path, so a project moved to another folder no longer has it.
bool FirebaseServicesProvisionHelper::openRulesChosenInInterface(GetStorageHelper& storage, const QString& projectRoot)
{
    if (!storage.isReady())
        return false;
    const QString root = QFileInfo(slashedRoot(projectRoot)).absoluteFilePath();
    return storage.getByKey(QString::fromLatin1(openRulesStoreKey)).toStringList().contains(root);
}

void FirebaseServicesProvisionHelper::setOpenRulesChosenInInterface(GetStorageHelper& storage, const QString& projectRoot,
                                                                    bool open)
{
    // Unlike the reader, the writer throws when the store is not ready; otherwise the user's
    // choice would be lost without notice.
    if (!storage.isReady())
        throw std::runtime_error("The program's local store is not open.");
    const QString key = QString::fromLatin1(openRulesStoreKey);
    // The key must be built exactly as in openRulesChosenInInterface, or a saved choice would not
    // be found again.
    const QString root = QFileInfo(slashedRoot(projectRoot)).absoluteFilePath();
    QStringList roots = storage.getByKey(key).toStringList();
    // Removing the path first covers both cases: switching off is then complete, and switching on
    // twice still leaves one entry.
    roots.removeAll(root);
    if (open)
        roots << root;
    storage.setByKey(key, roots);
}

// ---------------------------------------------------------------- preconditions and regions

QCoro::Task<std::optional<FirebaseServicesProvisionResult>>
FirebaseServicesProvisionHelper::preflight(QString firebaseProjectId, FirebaseServicesPrefs prefs,
                                           QList<FirebaseProvisionableService> services)
{
    if (firebaseProjectId.trimmed().isEmpty())
        co_return FirebaseServicesProvisionResult::blocked(
            u"No Firebase project linked."_s, Action::firebaseLinkProject,
            u"Choose your Google account and connect this app in the Orvane dialog — Orvane will continue automatically."_s);
    if (requiresCountryForRealtimeDatabase(prefs, services))
        co_return FirebaseServicesProvisionResult::blocked(
            u"Country required for Realtime Database region."_s, Action::countryForRegion,
            u"Orvane will ask which country most of your users are in — pick one in the dialog, then Orvane continues."_s);
    auto asking = FirebaseCliHelper::authState();
    const FirebaseCliAuthState state = co_await asking;
    if (state == FirebaseCliAuthState::notLoggedIn)
        co_return FirebaseServicesProvisionResult::blocked(
            u"Firebase CLI not signed in."_s, Action::firebaseLogin,
            u"Orvane is opening sign-in — choose your Google account. Orvane continues automatically after you connect."_s);
    if (state == FirebaseCliAuthState::needsReauth)
        co_return FirebaseServicesProvisionResult::blocked(
            u"Firebase credentials need re-auth."_s, Action::firebaseReauth,
            u"Orvane is opening sign-in — sign in again with your Google account. Orvane continues automatically afterward."_s);
    co_return std::nullopt;
}

// True when nothing could decide the database's region: no location of its own, no country, and no
// basic region that counts. A basic region is ignored in advanced mode, so basicRegionId alone is
// enough in basic mode but not with advancedRegions set.
bool FirebaseServicesProvisionHelper::requiresCountryForRealtimeDatabase(const FirebaseServicesPrefs& prefs,
                                                                         const QList<Service>& services)
{
    return services.contains(Service::realtimeDatabase) && !isSet(prefs.rtdbLocation)
           && (!isSet(prefs.basicRegionId) || prefs.advancedRegions) && !isSet(prefs.countryCode);
}

// Decides whether the user must still choose a region. Cloud Functions alone never needs one here.
bool FirebaseServicesProvisionHelper::requiresBasicRegion(const FirebaseServicesPrefs& prefs,
                                                          const QList<Service>& services)
{
    const bool firestore = services.contains(Service::firestore);
    const bool rtdb = services.contains(Service::realtimeDatabase);
    const bool storage = services.contains(Service::storage);
    if (!firestore && !rtdb && !storage)
        return false;
    // In advanced mode each requested service needs its own location. With firestoreLocation set
    // and Firestore and Storage requested, the answer is still true because storageLocation is
    // missing.
    if (prefs.advancedRegions)
        return (firestore && !isSet(prefs.firestoreLocation)) || (rtdb && !isSet(prefs.rtdbLocation))
               || (storage && !isSet(prefs.storageLocation));
    // In basic mode one choice of any kind is enough, since resolveRegions can fill in the rest. A
    // country alone is not: with countryCode "DE" and nothing else, the user is still asked.
    return !isSet(prefs.basicRegionId) && !isSet(prefs.firestoreLocation) && !isSet(prefs.rtdbLocation)
           && !isSet(prefs.storageLocation);
}

// The first value is a Firestore location, the second is used for both Realtime Database and
// Storage. "de" is trimmed and upper-cased to "DE" and gives eur3 and europe-west1; an empty or
// unlisted code gives nam5 and us-central1.
std::pair<QString, QString> FirebaseServicesProvisionHelper::defaultRegionsForCountry(
    const std::optional<QString>& countryCode)
{
    static const QStringList europe{u"GB"_s, u"IE"_s, u"DE"_s, u"FR"_s, u"ES"_s, u"IT"_s, u"NL"_s, u"BE"_s,
                                    u"AT"_s, u"CH"_s, u"PL"_s, u"SE"_s, u"NO"_s, u"DK"_s, u"FI"_s, u"PT"_s};
    const QString code = trimmed(countryCode).toUpper();
    if (europe.contains(code))
        return {u"eur3"_s, u"europe-west1"_s};
    if (code == u"AU"_s || code == u"NZ"_s)
        return {u"australia-southeast1"_s, u"australia-southeast1"_s};
    if (code == u"JP"_s)
        return {u"asia-northeast1"_s, u"asia-southeast1"_s};
    if (code == u"IN"_s)
        return {u"asia-south1"_s, u"asia-southeast1"_s};
    if (code == u"BR"_s)
        return {u"southamerica-east1"_s, u"us-central1"_s};
    return {u"nam5"_s, u"us-central1"_s};
}

// A location set for one service wins over the basic region, and the basic region wins over the
// country defaults. For example, with firestoreLocation "eur3", countryCode "DE" and no basic
// region, Firestore keeps eur3 while the other two get europe-west1.
FirebaseResolvedRegions FirebaseServicesProvisionHelper::resolveRegions(const FirebaseServicesPrefs& prefs)
{
    const auto own = [](const std::optional<QString>& value, const QString& otherwise) {
        return isSet(value) ? trimmed(value) : otherwise;
    };
    // An unknown or unset basic region id does not end here: it falls through to the country
    // defaults, as advanced mode does.
    if (!prefs.advancedRegions) {
        if (const std::optional<FirebaseBasicRegionOption> basic = FirebaseRegionCatalogHelper::basicById(prefs.basicRegionId))
            return {own(prefs.firestoreLocation, basic->firestoreLocation), own(prefs.rtdbLocation, basic->rtdbLocation),
                    own(prefs.storageLocation, basic->storageLocation)};
    }
    const auto [firestore, regional] = defaultRegionsForCountry(prefs.countryCode);
    return {own(prefs.firestoreLocation, firestore), own(prefs.rtdbLocation, regional),
            own(prefs.storageLocation, regional)};
}

// ---------------------------------------------------------------- what exists

QList<Service> FirebaseServicesProvisionHelper::filterToMissingServices(const QList<Service>& services,
                                                                         const FirebaseProjectServicesStatus& status)
{
    QList<Service> missing;
    for (Service service : services) {
        const bool exists = (service == Service::firestore && status.firestoreExists)
                            || (service == Service::realtimeDatabase && status.realtimeDatabaseExists)
                            || (service == Service::storage && status.storageBucketExists);
        if (!exists && !missing.contains(service))
            missing << service;
    }
    return missing;
}

// Looks for signs in local files that this Firebase project already has a database. It is only a
// hint: a match shows that a database address was written down, not that the instance answers now.
bool FirebaseServicesProvisionHelper::localRealtimeDatabaseHint(const QString& firebaseProjectId,
                                                                const QString& projectRoot)
{
    const QString id = firebaseProjectId.trimmed().toLower();
    if (id.isEmpty())
        return false;
    const QString root = slashedRoot(projectRoot);
    const auto looksLikeDatabase = [](const QString& text) {
        const QString value = text.trimmed().toLower();
        // Template text such as "<your" or "placeholder" is ruled out first, because an unfilled
        // template can contain the database domain as well.
        return !value.isEmpty() && !value.contains(u"placeholder"_s) && !value.contains(u"<your"_s)
               && (value.contains(u"firebaseio.com"_s) || value.contains(u"firebasedatabase.app"_s));
    };
    try {
        const QString services = readFileText(root + u"/android/app/google-services.json"_s);
        if (!services.isEmpty()) {
            const json value = json::parse(services.toStdString());
            if (value.is_object() && value.contains("project_info") && value["project_info"].is_object()) {
                const json& info = value["project_info"];
                const auto text = [&info](const char* key) {
                    return info.contains(key) && info[key].is_string() ? QString::fromStdString(info[key].get<std::string>())
                                                                       : QString();
                };
                // The file must name the same project, or an address left from another Firebase
                // project would count for this one.
                if (text("project_id").trimmed().compare(id, Qt::CaseInsensitive) == 0
                    && looksLikeDatabase(text("firebase_url")))
                    return true;
            }
        }
    } catch (const json::exception&) {
        // No hint from an unreadable file.
    }
    // Everything is lower-cased, since the id was too. Here the id only has to occur somewhere in
    // the file, next to a database domain.
    const QString firebaseJson = readFileText(root + u"/firebase.json"_s).toLower();
    if (firebaseJson.contains(u"firebaseio.com"_s) || firebaseJson.contains(u"firebasedatabase.app"_s))
        return firebaseJson.contains(id);
    return false;
}

QCoro::Task<FirebaseProjectServicesStatus> FirebaseServicesProvisionHelper::loadStatus(QString firebaseProjectId,
                                                                                      QString projectRoot)
{
    const QString id = firebaseProjectId.trimmed();
    FirebaseProjectServicesStatus status;
    if (id.isEmpty())
        co_return status;
    // Started together; tasks run as soon as they are made.
    auto firestore = FirebaseRestHelper::firestoreDatabaseExists(id);
    auto rtdb = FirebaseRestHelper::realtimeDatabaseInstanceExists(id);
    auto storage = FirebaseRestHelper::defaultStorageBucketExists(id);
    // The order of these awaits does not matter for the requests, which are already running; the
    // total wait is about that of the slowest one.
    status.firestoreExists = co_await firestore;
    status.realtimeDatabaseExists = co_await rtdb;
    status.storageBucketExists = co_await storage;
    // Only the database has a second source. When REST does not report an instance, the local
    // files may still show one, and then it is not listed as missing.
    if (!status.realtimeDatabaseExists)
        status.realtimeDatabaseExists = localRealtimeDatabaseHint(id, projectRoot);
    co_return status;
}

QCoro::Task<QList<Service>> FirebaseServicesProvisionHelper::missingServices(QList<Service> services,
                                                                             QString firebaseProjectId,
                                                                             QString projectRoot)
{
    auto loading = loadStatus(firebaseProjectId, projectRoot);
    const FirebaseProjectServicesStatus status = co_await loading;
    co_return filterToMissingServices(services, status);
}

// ---------------------------------------------------------------- firebase.json

void FirebaseServicesProvisionHelper::mergeFirebaseJson(const QString& firebaseProjectId, const QString& projectRoot,
                                                        FirebaseJsonSections sections)
{
    const QString root = slashedRoot(projectRoot);
    json object = readFirebaseJson(root);
    if (sections.firestore) {
        object["firestore"] = json{{"rules", "firestore.rules"}, {"indexes", "firestore.indexes.json"}};
        writeTextIfMissing(root + u"/firestore.indexes.json"_s, indexesContent);
    }
    if (sections.database)
        object["database"] = json{{"rules", "database.rules.json"}};
    if (sections.storage)
        object["storage"] = json{{"rules", "storage.rules"}};
    // The section is an array because firebase.json can list several function codebases; the
    // explicit json::array call keeps the braces from being read as an object.
    if (sections.functions)
        object["functions"] = json::array({json{{"source", "functions"}, {"codebase", "default"}}});
    writeJson(root + u"/firebase.json"_s, object);
    const QString rc = root + u"/.firebaserc"_s;
    // An existing .firebaserc is kept, even if it names another default project. The trimmed id is
    // written only when the file is created.
    if (!QFileInfo::exists(rc))
        writeJson(rc, json{{"projects", {{"default", firebaseProjectId.trimmed().toStdString()}}}});
}

// Reads, changes one top-level key and writes back, for sections that mergeFirebaseJson has no
// flag for. The old value of the key is replaced, and an unusable firebase.json throws before any
// write.
void FirebaseServicesProvisionHelper::setFirebaseJsonMember(const QString& projectRoot, const std::string& key,
                                                            const json& value)
{
    const QString root = slashedRoot(projectRoot);
    json object = readFirebaseJson(root);
    object[key] = value;
    writeJson(root + u"/firebase.json"_s, object);
}

// Takes the files on disk as the sign of which sections are wanted. It adds sections but does not
// take any away, so deleting storage.rules leaves an existing storage section in firebase.json.
void FirebaseServicesProvisionHelper::syncFirebaseJsonFromWorkspace(const QString& firebaseProjectId,
                                                                    const QString& projectRoot)
{
    const QString root = slashedRoot(projectRoot);
    FirebaseJsonSections sections;
    sections.firestore = QFileInfo::exists(root + u"/firestore.rules"_s);
    sections.database = QFileInfo::exists(root + u"/database.rules.json"_s);
    sections.storage = QFileInfo::exists(root + u"/storage.rules"_s);
    sections.functions = QFileInfo(root + u"/functions"_s).isDir();
    mergeFirebaseJson(firebaseProjectId, root, sections);
    // Needs its own read and write after the merge, because Remote Config is not one of the
    // section flags.
    if (QFileInfo::exists(root + u"/remoteconfig.template.json"_s))
        setFirebaseJsonMember(root, "remoteconfig", json{{"template", "remoteconfig.template.json"}});
}

// Returns a text for the agent about the first listed file with an open rule, or nothing. A
// missing file reads as empty text and gives no refusal.
std::optional<QString> FirebaseServicesProvisionHelper::openRulesRefusal(const QString& projectRoot,
                                                                         const QStringList& files)
{
    // The condition must be exactly true up to the semicolon: "allow read, write: if true;"
    // matches, while "allow read: if true && request.auth != null;" does not. Since [^;]* also
    // spans line breaks, a statement split over lines is still found.
    static const QRegularExpression openRule(u"\\ballow\\s+[^;]*\\bif\\s+true\\s*;"_s);
    const QString root = slashedRoot(projectRoot);
    for (const QString& name : files) {
        const QString text = readFileText(root + u'/' + name);
        bool open = false;
        if (name.endsWith(u".json"_s)) {
            try {
                open = !text.isEmpty() && hasOpenDatabaseRule(json::parse(text.toStdString()));
            } catch (const json::exception&) {
                open = false;
            }
        } else {
            open = openRule.match(text).hasMatch();
        }
        if (open)
            return name
                   + u" lets anyone read and write. Orvane does not deploy open security rules for the agent: require "
                     "sign-in in the rules (for example request.auth != null), then retry."_s;
    }
    return std::nullopt;
}

// Recognises by wording, in any letter case, that a create call failed only because the resource
// is there. The command line gives no separate exit code that this code uses, so new wording would
// have to be added here.
bool FirebaseServicesProvisionHelper::isResourceAlreadyExistsError(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(u"already exists"_s) || lower.contains(u"already been taken"_s)
           || lower.contains(u"already enabled"_s) || lower.contains(u"already initialized"_s);
}

// ---------------------------------------------------------------- provisioning

namespace {

using Helper = FirebaseServicesProvisionHelper;

// Turns an exception from the merge into text, so that one service fails with a message and
// ensureServices can go on with the next. No value means the merge succeeded.
std::optional<QString> mergeRefusal(const QString& projectId, const QString& root, Helper::FirebaseJsonSections sections)
{
    try {
        Helper::mergeFirebaseJson(projectId, root, sections);
        return std::nullopt;
    } catch (const std::exception& error) {
        return ErrorText::of(error);
    }
}

// A nonzero exit with "already exists" in the output is not a failure, which makes a repeated run
// go on to the rules deploy instead of stopping at the creation.
bool failedForReal(const FirebaseCliResult& result)
{
    return result.exitCode != 0 && !Helper::isResourceAlreadyExistsError(result.combinedOutput());
}

// Serves both databases, with the firestore flag choosing section, commands and rules file. The
// section must be in firebase.json before the deploy, because the Firebase command line finds the
// rules file through it.
QCoro::Task<Outcome> databaseStep(QString projectId, QString root, QString location, bool firestore, bool agent)
{
    Helper::FirebaseJsonSections sections;
    (firestore ? sections.firestore : sections.database) = true;
    const QString name = firestore ? u"Firestore"_s : u"RTDB"_s;
    if (const std::optional<QString> refusal = mergeRefusal(projectId, root, sections))
        co_return failed(name + u": "_s + *refusal);
    auto creating = firestore ? FirebaseCliHelper::createDefaultFirestoreDatabase(projectId, location, root)
                              : FirebaseCliHelper::createRealtimeDatabaseInstance(projectId, location, root);
    const FirebaseCliResult created = co_await creating;
    if (failedForReal(created))
        co_return failed(name + u": "_s + created.combinedOutput().trimmed());
    // Checked right before the deploy, so the file's current text counts. The database has been
    // created by then and stays; after the rules are corrected, a retry sees it as existing and
    // goes straight on to the deploy.
    if (agent) {
        if (const auto open = Helper::openRulesRefusal(root, {firestore ? u"firestore.rules"_s : u"database.rules.json"_s}))
            co_return failed(name + u" rules deploy: "_s + *open);
    }
    auto deploying = firestore ? FirebaseCliHelper::deployFirestoreRules(projectId, root)
                               : FirebaseCliHelper::deployDatabaseRules(projectId, root);
    const FirebaseCliResult deployed = co_await deploying;
    if (failedForReal(deployed))
        co_return failed(name + u" rules deploy: "_s + deployed.combinedOutput().trimmed());
    // Taken from the text and not from the exit code, so exactly one of created and alreadyPresent
    // is set and the service lands in one list of the result.
    const bool existed = Helper::isResourceAlreadyExistsError(created.combinedOutput());
    co_return Outcome{!existed, existed,
                      (firestore ? u"Firestore ("_s : u"Realtime Database ("_s) + location + u')'};
}

// Differs from databaseStep in two ways: it looks for the bucket before creating one, and a
// problem with the rules does not fail the step, because the bucket itself can already be used.
QCoro::Task<Outcome> storageStep(QString projectId, QString root, QString location, bool agent)
{
    Helper::FirebaseJsonSections sections;
    sections.storage = true;
    if (const std::optional<QString> refusal = mergeRefusal(projectId, root, sections))
        co_return failed(u"Storage: "_s + *refusal);
    auto checking = FirebaseRestHelper::defaultStorageBucketExists(projectId);
    if (!co_await checking) {
        // The region matters only for a new bucket, so it is demanded after the check; an existing
        // bucket works without one.
        if (location.trimmed().isEmpty())
            co_return failed(u"Storage region required before creating a bucket."_s);
        auto creating = FirebaseRestHelper::createDefaultStorageBucket(projectId, location.trimmed());
        const FirebaseCliResult created = co_await creating;
        // The creation's own error text is already written for the agent.
        if (created.exitCode != 0)
            co_return failed(created.stderrText.trimmed().isEmpty()
                                 ? FirebaseRestHelper::friendlyStorageSetupError(created.combinedOutput())
                                 : created.stderrText.trimmed());
    }
    if (agent) {
        // The open rules are not deployed, but the outcome still counts as set up. The refusal
        // travels in the message, so the agent reads it there and not in the error.
        if (const auto open = Helper::openRulesRefusal(root, {u"storage.rules"_s}))
            co_return Outcome{true, false, u"Storage bucket ready. Rules deploy pending: "_s + *open};
    }
    auto deploying = FirebaseCliHelper::deployStorageRules(projectId, root);
    const FirebaseCliResult deployed = co_await deploying;
    if (failedForReal(deployed))
        co_return Outcome{true, false, u"Storage bucket ready. Rules deploy pending: "_s + deployed.combinedOutput().trimmed()};
    co_return Outcome{true, false,
                      u"Storage rules deployed"_s + (location.isEmpty() ? QString() : u" ("_s + location + u')')};
}

QCoro::Task<Outcome> functionsStep(QString projectId, QString root)
{
    // Having no functions folder is reported as already present, because neither flag set would
    // make the whole run fail for a project that has nothing to deploy.
    if (!QFileInfo(root + u"/functions"_s).isDir())
        co_return Outcome{false, true, u"Cloud Functions skipped — no functions/ directory yet."_s};
    Helper::FirebaseJsonSections sections;
    sections.functions = true;
    if (const std::optional<QString> refusal = mergeRefusal(projectId, root, sections))
        co_return failed(u"Functions: "_s + *refusal);
    auto deploying = FirebaseCliHelper::deployFunctions(projectId, root);
    const FirebaseCliResult deployed = co_await deploying;
    // Any nonzero exit is a failure here: there is no creation step whose "already exists" answer
    // could be passed over.
    if (deployed.exitCode != 0)
        co_return failed(u"Functions: "_s + deployed.combinedOutput().trimmed());
    co_return Outcome{true, false, u"Cloud Functions"_s};
}

} // namespace

QCoro::Task<FirebaseServicesProvisionResult>
FirebaseServicesProvisionHelper::ensureServices(QString firebaseProjectId, FirebaseServicesPrefs prefs,
                                                QString projectRoot, QList<FirebaseProvisionableService> services,
                                                FirebaseProvisionCaller caller)
{
    const QString projectId = firebaseProjectId.trimmed();
    const QString root = slashedRoot(projectRoot);
    const bool agent = caller == FirebaseProvisionCaller::agent;
    FirebaseServicesProvisionResult result;
    // Answered before preflight, so a project without data services does not need a linked
    // Firebase project or a sign-in.
    if (services.isEmpty()) {
        result.messages << u"No Firebase data services required for this project."_s;
        co_return result;
    }
    // preflight runs before the region check, so a missing link, country or sign-in is asked for
    // first. Nothing has been written to the project up to this point.
    auto checking = preflight(projectId, prefs, services);
    if (std::optional<FirebaseServicesProvisionResult> blocked = co_await checking)
        co_return *blocked;
    if (requiresBasicRegion(prefs, services))
        co_return FirebaseServicesProvisionResult::blocked(
            u"region_required"_s, Action::needsRegion,
            u"Ask the user in chat with orvane-question and wait. Do not pick a region yourself."_s);
    const FirebaseResolvedRegions regions = resolveRegions(prefs);
    // The agent's requests always start from the rules that require sign-in.
    writeStarterRules(root, !agent && prefs.openSecurityRulesUntilAuth);

    QStringList failures;
    // Each step is awaited before the next starts, since each one reads and rewrites firebase.json
    // and parallel steps could overwrite each other's sections. A failed step does not end the
    // loop.
    for (Service service : services) {
        Outcome outcome;
        // A service without a case would keep the empty Outcome and count as a failure with an
        // empty message, so a new enum value needs its own step here.
        switch (service) {
        case Service::firestore: {
            auto step = databaseStep(projectId, root, regions.firestore, true, agent);
            outcome = co_await step;
            break;
        }
        case Service::realtimeDatabase: {
            auto step = databaseStep(projectId, root, regions.realtimeDatabase, false, agent);
            outcome = co_await step;
            break;
        }
        case Service::storage: {
            auto step = storageStep(projectId, root, regions.storage, agent);
            outcome = co_await step;
            break;
        }
        case Service::cloudFunctions: {
            auto step = functionsStep(projectId, root);
            outcome = co_await step;
            break;
        }
        }
        result.messages << outcome.message;
        if (outcome.alreadyPresent)
            result.alreadyPresent << service;
        else if (outcome.created)
            result.provisioned << service;
        else
            failures << outcome.message;
    }
    if (failures.isEmpty())
        co_return result;
    const QString joined = failures.join(u'\n');
    // Sign-in is blamed only when this run set up nothing; once something was provisioned, the
    // credentials worked and a retry is suggested instead. The blocked result replaces the
    // collected one, so messages and already present services are not passed on in this case.
    if (result.provisioned.isEmpty() && FirebaseCliHelper::isAuthRelatedError(joined))
        co_return FirebaseServicesProvisionResult::blocked(joined, Action::firebaseReauth, signInFailedPrompt);
    // A failed service is an error of the result, whatever else was set up.
    result.error = joined;
    result.userAction = Action::retryAfterFailure;
    result.userPrompt = retryPrompt;
    co_return result;
}
