#pragma once
// What the Google REST side (FirebaseRestHelper) uses of the command lines:
// the Firebase command line's credential file and runs, and the Google Cloud
// command line's token, account and runs, through FirebaseCliHelper.

#include "services/firebase/firebase_rest_helper.h"

class FirebaseRestCliNeighbours final : public FirebaseRestNeighbours {
public:
    static constexpr std::chrono::milliseconds gcloudTokenTimeout{15000};

    std::optional<nlohmann::ordered_json> readCredentialFile() override;
    bool writeCredentialFile(const nlohmann::ordered_json& object) override;
    // `auth print-access-token`, else `auth application-default
    // print-access-token`, 15 s each; none without a gcloud or a token.
    QCoro::Task<std::optional<QString>> gcloudAccessToken() override;
    // `config get-value account`; none when unset.
    QCoro::Task<std::optional<QString>> gcloudAccount() override;
    QCoro::Task<FirebaseCliResult> runFirebase(QStringList args, std::chrono::milliseconds timeout) override;
    // Makes the managed gcloud available first (with its progress).
    QCoro::Task<FirebaseCliResult> runGcloud(QStringList args, std::chrono::milliseconds timeout) override;
    void showProgress(const QString& message) override;
};
