/*
 * Gives the program one class of static members to read fixed values from, with no object to
 * create and no state that changes. Names and texts are inline string constants, sizes and counts
 * are compile-time numbers, and periods carry their unit in a chrono type. What depends on
 * settings or on arguments, such as addresses, endpoint links and storage paths, is reached
 * through static functions instead. Many of the texts are keys of stored data, so the code that
 * writes a value and the code that reads it must both take the key from here.
 */
#pragma once
// The single table of fixed names and numbers: document-store collections and
// field names, cloud file store paths, callable endpoint names, time-outs, size
// limits, tool versions and product-wide texts. Values that differ between
// deployments (hosts, bucket, tokens, secrets) come from AppSettings; values that
// change at run time come from remote configuration.

#include <QString>
#include <QStringList>

#include <chrono>

// An inline static member is one object for the whole program, so many source files can include
// this header without duplicate definitions. The constexpr members can also be used in constant
// expressions such as array sizes and static_assert; the QString and QStringList members cannot.
class AppConstant {
public:
    // Product identity.
    static inline const QString appName = QStringLiteral("Orvane Rezidez");
    static inline const QString defaultAiModelId = QStringLiteral("claude-sonnet-5");
    // The installer names hold no version, so they stay the same from one release to the next and
    // do not tell which release a stored file belongs to.
    static inline const QString installerObjectMac = QStringLiteral("latest-mac.dmg");
    static inline const QString installerObjectWindows = QStringLiteral("latest-windows-setup.exe");
    // The second entry repeats the text of appName with ".app" added. It is not built from
    // appName, so a change of the product name has to be made in both places.
    static inline const QStringList installedBundleNames = {QStringLiteral("orvane_builder.app"),
                                                            QStringLiteral("Orvane Rezidez.app")};
    // Qt's file classes do not expand a leading "~". The home folder has to be put in its place
    // before this text is used as a path, or it is taken as a relative folder named "~".
    static inline const QString defaultReleaseRepoFolder = QStringLiteral("~/Documents/Github/orvane_builder");

    // Outside addresses built from settings.
    static QString apiBaseUrl();
    static QString termsOfUseUrl();
    static QString privacyPolicyUrl();
    static QString storageBucket();
    static QString googleOAuthClientId();
    static QString hostingBaseDomain();
    static QString hostingOriginHost();
    static QString hostingCnameTarget();
    // The AI turn run secret; empty means "not set". Never print it.
    static QString aiTurnRunSecret();

    // Document-store collections.
    static inline const QString usersCollection = QStringLiteral("Users");
    // Has the same text as userErrorsCollection. They are separate constants, so changing one
    // leaves the other as it is; pick the one that matches the place in the store, not the text.
    static inline const QString errorsCollection = QStringLiteral("Errors");
    static inline const QString userErrorsCollection = QStringLiteral("Errors");
    // A path of three segments: a collection, a document in it, and a collection under that
    // document. The other names with slashes in this group have the same shape, and dropping or
    // adding one segment would make the path name a document instead of a collection.
    static inline const QString supportTicketsCollection = QStringLiteral("Support/tickets/SupportTickets");
    static inline const QString supportMessagesCollection = QStringLiteral("Messages");
    static inline const QString roadmapFeedbackCollection = QStringLiteral("Product/roadmap/feedback");
    static inline const QString roadmapCommentsCollection = QStringLiteral("comments");
    static inline const QString changelogCollection = QStringLiteral("Product/roadmap/changelog");
    static inline const QString notificationsCollection = QStringLiteral("Notifications");
    static inline const QString transactionHistoryCollection = QStringLiteral("Billing/commerce/TransactionHistory");
    static inline const QString subscriptionsCollection = QStringLiteral("Billing/commerce/Subscriptions");
    static inline const QString deployOrdersCollection = QStringLiteral("Billing/commerce/DeployOrders");
    static inline const QString projectsCollection = QStringLiteral("Projects");
    static inline const QString chatsCollection = QStringLiteral("Chats");
    // Equal in text to supportMessagesCollection, but meant for chats. Only the parent path in
    // front of it tells the two apart.
    static inline const QString chatMessagesCollection = QStringLiteral("Messages");
    static inline const QString aiFeedbackCollection = QStringLiteral("AI/agent/feedback");
    static inline const QString marketplaceCollection = QStringLiteral("Marketplace");
    static inline const QString firebaseConfigCollection = QStringLiteral("FirebaseConfig");
    static inline const QString editorPresenceCollection = QStringLiteral("EditorPresence");
    static inline const QString pushHistoryCollection = QStringLiteral("PushHistory");
    static inline const QString gitRefsCollection = QStringLiteral("GitRefs");
    // An id rather than a collection name, although it stands among the collections.
    static inline const QString pushHistoryHeadId = QStringLiteral("head");
    static inline const QString releaseLibraryCollection = QStringLiteral("Product/Releases/Library");

    // User document fields.
    static inline const QString fieldAiAccessExpiresAt = QStringLiteral("aiAccessExpiresAt");
    static inline const QString fieldAiModelDiscountPercent = QStringLiteral("aiModelDiscountPercent");
    static inline const QString fieldPersonalCursorApiKey = QStringLiteral("personalCursorApiKey");
    static inline const QString fieldIsBanned = QStringLiteral("isBanned");
    static inline const QString fieldMarketplaceEarningsUsd = QStringLiteral("marketplaceEarningsUsd");
    static inline const QString fieldProfileComplete = QStringLiteral("profileComplete");
    static inline const QString fieldCompanyName = QStringLiteral("companyName");
    static inline const QString fieldCity = QStringLiteral("city");
    static inline const QString fieldCountry = QStringLiteral("country");
    static inline const QString fieldJobTitle = QStringLiteral("jobTitle");
    // The names in this list have no constants of their own in this class, so code that needs just
    // one of them has to spell it exactly as here.
    static inline const QStringList userSalesFields = {
        QStringLiteral("salesPortfolioOwnerUid"), QStringLiteral("salesReferralClaimedAt"),
        QStringLiteral("salesReferralCode"), QStringLiteral("salesReferralCodeExpiresAt"),
        QStringLiteral("salesPortfolioMemberCount"), QStringLiteral("salesMonthKey"),
        QStringLiteral("salesMonthPurchaseVolumeUsd"), QStringLiteral("salesMonthDailyVolumeUsd"),
        QStringLiteral("salesMonthlyVolumeUsd"), QStringLiteral("salesRepCommissionPercent"),
        QStringLiteral("salesTeamOverrideMonthKey"), QStringLiteral("salesTeamOverrideMonthPurchaseVolumeUsd"),
        QStringLiteral("salesTeamOverrideMonthDailyVolumeUsd"), QStringLiteral("salesTeamOverrideMonthlyVolumeUsd")};

    // Project, invitation, lock, presence, chat message and sync fields.
    static inline const QString fieldMemberUids = QStringLiteral("memberUids");
    static inline const QString fieldMemberRoles = QStringLiteral("memberRoles");
    static inline const QString fieldOwnerUid = QStringLiteral("ownerUid");
    static inline const QString fieldJoinInvitationId = QStringLiteral("joinInvitationId");
    static inline const QString fieldType = QStringLiteral("type");
    // A value to compare with what is stored under fieldType, not a key. statusPending stands in
    // the same relation to fieldStatus.
    static inline const QString invitationType = QStringLiteral("invitation");
    static inline const QString fieldInviteeEmail = QStringLiteral("inviteeEmail");
    static inline const QString fieldStatus = QStringLiteral("status");
    static inline const QString statusPending = QStringLiteral("pending");
    static inline const QString fieldProjectId = QStringLiteral("projectId");
    // A dotted path: it means the email inside userProvider. Code that looks up keys literally in
    // a parsed object has to step through the two levels, since no single key has this text.
    static inline const QString fieldUserProviderEmail = QStringLiteral("userProvider.email");
    static inline const QString fieldSupportLockUid = QStringLiteral("supportLockUid");
    static inline const QString fieldSupportLockDisplayName = QStringLiteral("supportLockDisplayName");
    // Not interchangeable with fieldHeartbeatAt, which has a different key text.
    static inline const QString fieldSupportLockHeartbeatAt = QStringLiteral("supportLockHeartbeatAt");
    static inline const QString fieldDisplayName = QStringLiteral("displayName");
    static inline const QString fieldIsSupport = QStringLiteral("isSupport");
    static inline const QString fieldMode = QStringLiteral("mode");
    static inline const QString fieldHeartbeatAt = QStringLiteral("heartbeatAt");
    static inline const QString fieldAssistantDeliveryStatus = QStringLiteral("assistantDeliveryStatus");
    static inline const QString fieldAssistantDeliveryError = QStringLiteral("assistantDeliveryError");
    static inline const QString fieldCloudPushId = QStringLiteral("cloudPushId");
    static inline const QString fieldOverflowNextPartId = QStringLiteral("overflowNextPartId");
    static inline const QString fieldIsOverflowPart = QStringLiteral("isOverflowPart");
    static inline const QString fieldParentMessageId = QStringLiteral("parentMessageId");
    static inline const QString fieldFileBaselineFragments = QStringLiteral("fileBaselineFragments");
    static inline const QString fieldContentPart = QStringLiteral("contentPart");
    static inline const QString fieldCloudStorageBytes = QStringLiteral("cloudStorageBytes");

    // Keys of the local key-value store kept here.
    static inline const QString keyLastChangelogSeenVersion = QStringLiteral("last_changelog_seen_version");
    static inline const QString keyAppReleaseRepoPath = QStringLiteral("app_release_repo_path");

    // Cloud file store folders and names.
    static inline const QString releaseStagingFolder = QStringLiteral("AppReleases/staging");
    static inline const QString releasePublicFolder = QStringLiteral("AppReleases/public");
    static inline const QString releaseLibraryFolder = QStringLiteral("AppReleases/library");
    static inline const QString projectSnapshotName = QStringLiteral("snapshot.zip");

    // Callable endpoints, in catalogue order (kebab-case names).
    static const QStringList& callableEndpointNames();
    // The address of one endpoint: the endpoint template setting with "{name}"
    // replaced, or "https://" + name + "-" + the host suffix setting.
    static QString callableEndpointUrl(const QString& kebabName);

    // Remote configuration defaults.
    static constexpr int defaultBillingMarginPercent = 35;
    static constexpr int defaultBillingSecurityPercent = 6;
    static constexpr int defaultAssumedOutputRatioPercent = 100;
    static constexpr int defaultMarketplaceCommissionPercent = 5;
    // Taken as the required version in AppVersion::isUpdateRequired, this asks for no update from
    // an installation at 1.0.0 or later.
    static inline const QString defaultPlatformVersion = QStringLiteral("1.0.0");

    // Sizes and counts.
    static constexpr qint64 maxHostingArchiveBytes = 536870912;
    static constexpr qint64 hostingStorageQuotaBytes = 5368709120LL;
    static constexpr qint64 hostingBandwidthQuotaBytes = 107374182400LL;
    // 900 KiB, counted in bytes. QString::size() counts UTF-16 units, so text must be encoded
    // before it is measured: one "é" is one unit but two bytes in UTF-8.
    static constexpr qint64 maxChatMessageDocumentBytes = 921600;
    // 10 MiB.
    static constexpr qint64 maxBlobFileBytes = 10485760;
    // 24 KiB.
    static constexpr qint64 backgroundOffloadBytes = 24576;
    // The largest 32-bit int, so in practice there is no limit. Adding one to it in int arithmetic
    // overflows, so compare against it directly.
    static constexpr int maxAttachmentsPerMessage = 2147483647;
    static constexpr int marketplaceSearchKeys = 10;
    static constexpr int emailCodeResendSeconds = 45;
    // A code should be kept as text: read as a number, 00417 becomes 417 and no longer has five
    // digits.
    static constexpr int emailCodeDigits = 5;
    static constexpr int agentBridgeFirstPort = 47822;
    static constexpr int maxErrorLogTextChars = 8000;
    // Counted in characters, while maxSkillBudgetTokens below has the same number but counts
    // tokens. The two must not be swapped or compared.
    static constexpr int maxConversationSummaryChars = 12000;
    static constexpr int maxSkillBudgetTokens = 12000;
    static constexpr int maxShellOutputChars = 24000;
    static constexpr int promptIndexPathsFirst = 120;
    static constexpr int windowMinWidth = 1024;
    static constexpr int windowMinHeight = 680;
    // The fallback size must stay at least as large as the minimum size above in both directions,
    // as 1440 by 900 is against 1024 by 680.
    static constexpr int windowFallbackWidth = 1440;
    static constexpr int windowFallbackHeight = 900;
    static constexpr int pageSizeLedgerAndTickets = 20;
    // A fraction, unlike the whole percents above: 200 USD * 0.05 gives 10 USD. Dividing it by 100
    // again would give 0.10 USD.
    static constexpr double personalCommissionRate = 0.05;
    static constexpr double teamOverrideCommissionRate = 0.05;
    static constexpr int chatListLimit = 50;
    // Equal to chatListLimit, so with one entry per chat a full list fits. Raising the list limit
    // alone would end that.
    static constexpr int chatSnapshotCacheEntries = 50;
    static constexpr int maxAgentRequestAttempts = 4;
    static constexpr int shellCircleRuns = 3;
    static constexpr int workingMemoryRecentPaths = 8;
    static constexpr int messageTokensReserved = 18000;
    // A fraction of a token budget: 0.2 of 40000 is 8000. The share reaches maxSkillBudgetTokens
    // at a budget of 60000, so a cap at that value matters only above it.
    static constexpr double skillBudgetShare = 0.2;
    static constexpr int deferRichPaintMessageChars = 1200;
    static constexpr int deferHeavyAssistantTextChars = 8000;

    // Time-outs and periods.
    using seconds = std::chrono::seconds;
    using milliseconds = std::chrono::milliseconds;
    // A value in seconds converts by itself to milliseconds, so 45 arrives as 45000 where
    // milliseconds are expected. The other direction needs an explicit duration_cast.
    static constexpr seconds installerConnectTimeout{45};
    static constexpr seconds installerStallTimeout{90};
    static constexpr seconds installerUploadTimeout{1800};
    static constexpr seconds installerInstallTimeout{600};
    static constexpr seconds publishAppReleaseTimeout{600};
    static constexpr seconds updateWaitForTurnPoll{2};
    // Whatever judges liveness by the age of the last beat has to allow more than this period, or
    // a live holder would look gone between two beats.
    static constexpr seconds heartbeatPeriod{30};
    static constexpr seconds projectOpenWait{30};
    static constexpr seconds chatMessageSaveTimeout{20};
    static constexpr seconds skillsLoadTimeout{20};
    static constexpr seconds projectLinkTimeout{20};
    static constexpr seconds gitCommandTimeout{25};
    static constexpr seconds gitBundleTimeout{180};
    static constexpr seconds assistantShellCommandTimeout{180};
    static constexpr seconds gitStaleLockAge{10};
    static constexpr seconds cloudFileDownloadTimeout{120};
    static constexpr seconds analysisTimeout{120};
    static constexpr seconds hostingStatusTimeout{120};
    static constexpr seconds nextBuildCheckTimeout{300};
    // Kept in milliseconds because a cast to whole seconds would cut 280 ms down to zero.
    static constexpr milliseconds chatTranscriptSaveDebounce{280};
    static constexpr milliseconds shortWorkDelay{700};
    // 90 minutes. The idle limit below is 8 minutes and has to stay the shorter of the two, or the
    // hard limit would be reached before it could act.
    static constexpr seconds agentRunHardLimit{5400};
    static constexpr seconds agentRunIdleWatchdog{480};
    // How long a started agent sidecar has to answer its health check.
    static constexpr seconds cursorSidecarStartTimeout{90};
    // Attempts of one agent send (clamped to 1..4 by the transport).
    static constexpr int cursorSendAttempts = 3;

    // Tool versions of the managed toolchain.
    static inline const QString flutterChannel = QStringLiteral("stable");
    // Names one exact release, while the "stable" channel moves on as new releases come out.
    static inline const QString flutterVersion = QStringLiteral("3.44.4");
    static inline const QString nodeVersion = QStringLiteral("22.13.1");
    static inline const QString nextVersion = QStringLiteral("15.1.0");
    // In npm's notation the caret accepts 15.1.0 and later, but not 16.0.0. It has to be changed
    // together with nextVersion, so that the pinned version stays inside the range.
    static inline const QString nextVersionRange = QStringLiteral("^15.1.0");
    static inline const QString threeVersion = QStringLiteral("0.160.0");
    // Minimum versions must be compared number by number. As plain text "9.0.0" sorts after
    // "13.0.0" and would wrongly pass.
    static inline const QString firebaseCliMinVersion = QStringLiteral("13.0.0");
    static inline const QString ripgrepVersion = QStringLiteral("14.1.1");
    static inline const QString gitMinVersion = QStringLiteral("2.30.0");

    // Path builders.
    static QString projectDocumentPath(const QString& projectId);
    static QString projectSubcollectionPath(const QString& projectId, const QString& name);
    static QStringList knownProjectSubcollectionNames();
    static QString projectCloudStoragePrefix(const QString& projectId);
    static QStringList projectStoragePrefixes(const QString& projectId);
    static QString projectCloudStoragePath(const QString& projectId, const QString& relativePath);
    static QString projectCloudLegacyStoragePath(const QString& projectId, const QString& relativePath);
    static QStringList projectCloudStoragePathCandidates(const QString& projectId, const QString& relativePath);
    static QString decodeCloudStoragePath(const QString& storedName);
    static QString projectCloudSnapshotStoragePath(const QString& projectId);
    // The project id comes last here and second in the two git bundle builders below, while the
    // other project path builders take it first. All of these are QStrings, so the compiler
    // accepts swapped arguments and the result is a wrong path.
    static QString projectCloudBlobStoragePath(const QString& blobName, const QString& projectId);
    static QString projectGitBundleBranchPrefix(const QString& branch, const QString& projectId);
    static QString projectGitBundleStoragePath(const QString& branch, const QString& projectId,
                                               const QString& bundleName);
    static QString hostingReleaseZipPath(const QString& projectId, const QString& releaseId);
    static QString appDownloadMacUrl();
    static QString appDownloadWindowsUrl();
    // Takes the size as qint64, so files of 2 GiB and more are passed without being cut.
    static seconds projectCloudUploadTimeoutForBytes(qint64 bytes);

    // No object can be made; members are reached as AppConstant::name.
    AppConstant() = delete;
};
