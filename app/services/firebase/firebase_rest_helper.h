#pragma once
// The Google REST side of the Firebase services: the user's access token and
// the calls on the user's own cloud project (the default Storage bucket, the
// project's deletion). Every call has a time limit, carries the token only in
// its Authorization header and never prints it; failures come back as a
// FirebaseCliResult, never as an exception.
//
// The token comes first from the Firebase sign-in the user chose (the vault's
// active identity, written as the Firebase command line's credential file),
// refreshed at Google's token endpoint within a minute of its expiry; only
// without it from the Google Cloud command line, whose account is named in a
// warning when it differs from the chosen identity.

#include "services/firebase/firebase_cli_result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>

// What the REST side needs of the Firebase and Google Cloud command lines.
class FirebaseRestNeighbours {
public:
    virtual ~FirebaseRestNeighbours() = default;
    // The Firebase command line's credential file as an object; none when it
    // is missing or unreadable.
    virtual std::optional<nlohmann::ordered_json> readCredentialFile() = 0;
    // Replaces the credential file; false when it could not be written.
    virtual bool writeCredentialFile(const nlohmann::ordered_json& object) = 0;
    // The signed-in Google Cloud command line's token and account; none when
    // it is missing or not signed in.
    virtual QCoro::Task<std::optional<QString>> gcloudAccessToken() = 0;
    virtual QCoro::Task<std::optional<QString>> gcloudAccount() = 0;
    // One Firebase command line run, and one of a Google Cloud command line
    // made available first (a failed result when it cannot be).
    virtual QCoro::Task<FirebaseCliResult> runFirebase(QStringList args, std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<FirebaseCliResult> runGcloud(QStringList args, std::chrono::milliseconds timeout) = 0;
    // A line of the task-progress panel.
    virtual void showProgress(const QString& message) = 0;
};

// Where the record of a bucket lookup says Google was reached.
struct FirebaseBucketLookup {
    std::optional<QString> bucket;
    bool confirmedEmpty = false;
};

struct FirebaseBucketListing {
    QStringList names;
    bool reachedGoogle = false;
};

class FirebaseRestHelper {
public:
    static constexpr std::chrono::milliseconds requestTimeout{120000};
    static constexpr std::chrono::milliseconds refreshTimeout{20000};
    static constexpr std::chrono::milliseconds describeTimeout{60000};
    static constexpr std::chrono::milliseconds listingTimeout{90000};
    static constexpr std::chrono::milliseconds gcloudDeleteTimeout{300000};
    static constexpr qint64 expiryMarginMs = 60000;
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

    static inline const QString noProjectText = QStringLiteral("No Firebase project linked.");
    static inline const QString regionRequiredText = QStringLiteral("Storage region required.");
    static inline const QString notSignedInText = QStringLiteral("Firebase CLI not signed in.");
    static inline const QString deleteSignInText = QStringLiteral("Sign in to Firebase in Orvane, then try again.");
    static inline const QString invalidProjectIdText = QStringLiteral("Invalid Firebase project id.");
    static inline const QString deleteFailedText =
        QStringLiteral("Could not remove the linked Firebase project. Your Orvane project was still deleted.");
    static inline const QString deleteTimedOutText = QStringLiteral("Timed out deleting the Firebase project.");

    static void setNeighbours(std::shared_ptr<FirebaseRestNeighbours> neighbours);
    static std::shared_ptr<FirebaseRestNeighbours> neighbours();

    // The API hosts (settings, so tests point them at a loopback server).
    static QString firebaseStorageApi();
    static QString cloudStorageApi();
    static QString serviceUsageApi();
    static QString resourceManagerApi();
    static QString oauthTokenUrl();
    static QString firestoreApi();
    static QString realtimeDatabaseApi();
    static QString computeApi();
    static QString identityToolkitApi();
    static QString storageDownloadApi();

    // The token: the stored Firebase sign-in first, then gcloud. A warning
    // names gcloud's account when it is used although a different identity
    // was chosen.
    static QCoro::Task<std::optional<QString>> accessToken();
    static QCoro::Task<std::optional<QString>> accessTokenFromFirebaseCredentials();
    static std::optional<nlohmann::ordered_json> readFirebaseCredentialTokens();
    static void updateFirebaseAccessToken(const QString& accessToken, const nlohmann::ordered_json& expiresIn);
    // The chosen identity's e-mail as the credential file names it.
    static std::optional<QString> credentialAccount();

    static QCoro::Task<FirebaseCliResult> httpJson(QByteArray method, QString accessToken, QUrl address,
                                                   std::optional<nlohmann::ordered_json> body = std::nullopt,
                                                   std::chrono::milliseconds timeout = requestTimeout);
    // Raw bytes with their own content type (the Storage upload); a user
    // project, when given, is billed for the call (X-Goog-User-Project).
    static QCoro::Task<FirebaseCliResult> httpBytes(QByteArray method, QString accessToken, QUrl address,
                                                    QByteArray body, QByteArray contentType,
                                                    std::chrono::milliseconds timeout, QString userProject = {});
    static std::optional<QString> googleErrorMessage(const QByteArray& body);

    // Percent-encoding of one path segment or query value.
    static QString encodeComponent(const QString& text);
    // A Google Cloud project id: 6 to 30 characters, lower-case letters,
    // digits and hyphens, starting with a letter, not ending in a hyphen.
    static bool isValidProjectId(const QString& projectId);

    // Buckets.
    static QCoro::Task<std::optional<QString>> resolveDefaultStorageBucket(QString projectId);
    static QCoro::Task<bool> defaultStorageBucketExists(QString projectId);
    static QCoro::Task<FirebaseCliResult> createDefaultStorageBucket(QString projectId, QString region);
    static QCoro::Task<FirebaseBucketLookup> resolveStorageBucketViaApis(QString projectId, QString token);
    static QCoro::Task<FirebaseBucketListing> listProjectStorageBuckets(QString projectId, QString token);
    static std::optional<QString> storageBucketNameFromResource(const QString& resource);
    static std::optional<QString> storageBucketNameFromCreateOutput(const QString& text);
    static std::optional<QString> storageBucketFromProjectsDescribe(const QString& output);
    static QString friendlyStorageSetupError(const QString& text);
    static bool isBillingRequiredStorageError(const QString& text);
    static bool isDomainOwnershipStorageError(const QString& text);
    static bool isAlreadyExistsStorageResult(const FirebaseCliResult& result);
    static std::optional<QString> pickPreferredStorageBucket(const QStringList& names, const QString& projectId);
    static QStringList fallbackStorageBucketNames(const QString& projectId);
    static bool isValidNonDomainStorageBucketName(const QString& name);
    static QString defaultBucketName(const QString& projectId);
    static QString legacyBucketName(const QString& projectId);
    static nlohmann::ordered_json storageBucketInsertBody(const QString& name, const QString& region);

    // Whether the project has a Realtime Database instance or a Firestore
    // database, as the Firebase command line lists them (false on failure).
    static QCoro::Task<bool> realtimeDatabaseInstanceExists(QString projectId);
    static QCoro::Task<bool> firestoreDatabaseExists(QString projectId);
    static bool firebaseJsonResultHasEntries(const QString& stdoutText);

    // The project's deletion through the Cloud Resource Manager API, else
    // through a signed-in Google Cloud command line.
    static QCoro::Task<FirebaseCliResult> deleteGoogleCloudProject(QString projectId);

    // Storage objects.
    static QCoro::Task<FirebaseCliResult> uploadStorageObject(QString bucket, QByteArray bytes, QString contentType,
                                                              QString objectPath);
    static std::optional<QString> publicStorageObjectUrl(const QString& bucket, const QString& objectPath);
    // Uploads get two minutes plus ten seconds per MiB.
    static std::chrono::milliseconds uploadTimeout(qint64 bytes);

    FirebaseRestHelper() = delete;

private:
    static QCoro::Task<void> enableStorageApis(QString projectId, QString token);
};
