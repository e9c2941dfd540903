#pragma once
// The local backend's mail endpoints:
//   send-verification-email  makes a 5-digit code and mails it to an address (a
//                            code in the request is ignored). Only
//                            for a signed-in caller, at most 3 sends per user in
//                            any 15 minutes, the code bound to that user and that
//                            address in a record no client can read.
//   verify-email-code        checks a typed code against the caller's record
//                            and, when it is the last code mailed to that
//                            address, marks the address as the caller's
//                            verified e-mail in Users/{uid}. Only this
//                            endpoint sets a verified e-mail (the store's
//                            rules refuse it to clients); the code is used up
//                            by the marking, and 5 wrong codes void it.
//   send-welcome-email       mails the welcome once per account, only to the
//                            account's own address or the address its last
//                            verification code went to.
// Neither relays the caller's texts: subjects and bodies are the backend's own;
// only the address and the display name (one line) are taken in.

#include "firebase/functions/handlers/endpoint_context.h"

#include <QString>
#include <QVariantMap>

#include <chrono>

namespace orvane::platform::firebase {

class CallableEndpointServer;

// The record of verification mails, one document per user at
// EmailVerifications/{uid}. No access rule grants it, so only the backend (with
// service rights) reads or writes it. Members:
//   "email"         the address the last code was mailed to (trimmed, lower case)
//   "codeHash"      hex SHA-256 of codeSalt + ":" + uid + ":" + email + ":" + code
//   "codeSalt"      random hex, new with every code
//   "sentAt"        time of the last send
//   "sendTimes"     times of the sends within the last 15 minutes
//   "failedChecks"  wrong codes typed against the current code
//   "verifiedAt"    time the last code was used to verify its address
//   "welcomeSentAt" time the welcome mail went out (absent before)
namespace EmailVerificationRecord {
inline const QString collection = QStringLiteral("EmailVerifications");
inline constexpr int maxSendsPerWindow = 3;
inline constexpr std::chrono::minutes sendWindow{15};
inline constexpr int maxFailedChecks = 5;

QString codeHash(const QString& salt, const QString& uid, const QString& email, const QString& code);
// True when `code` is the last code mailed to `email` (compared trimmed, lower case) for `uid`.
bool matches(const QVariantMap& record, const QString& uid, const QString& email, const QString& code);
} // namespace EmailVerificationRecord

inline const QString verificationMailSubject = QStringLiteral("Your Orvane Rezidez verification code");
inline const QString verificationMailTitle = QStringLiteral("Your verification code");
inline const QString welcomeMailSubject = QStringLiteral("Welcome to Orvane Rezidez");

void installAccountMailHandlers(CallableEndpointServer& server, const EndpointContext& context);

} // namespace orvane::platform::firebase
