#pragma once
// The local backend with signed-in callers and a store acting with service
// rights, for tests of the staff endpoints and the controllers above them:
// seat() makes a signed-in account with a stored role, as its user document
// holds it.

#include "platform/local_backend/local_backend_fixture.h"

#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/functions.h"
#include "support/coro_test.h"

class SalesBackendFixture : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(orvane::platform::firebase::ActingUser::service());
    }

    // A signed-in account with `role` and `fields`; the last one made is the caller.
    QString seat(const QString& email, const QString& role, QVariantMap fields = {})
    {
        const QString uid = signIn(email);
        fields.insert("userRole", role);
        fields.insert("userProvider",
                      QVariantMap{{"uid", uid}, {"email", email}, {"displayName", email.section('@', 0, 0)}});
        EXPECT_TRUE(runTask(service->setDocument("Users/" + uid, fields)).ok());
        return uid;
    }

    QVariantMap document(const QString& uid) { return runTask(service->getDocument("Users/" + uid)).value().data; }

    // The callable code of a failed call, or "ok".
    template <class T>
    static QString outcome(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
            return QStringLiteral("ok");
        } catch (const orvane::platform::firebase::FirebaseFunctionsException& error) {
            return error.code();
        }
    }

    std::shared_ptr<orvane::platform::firebase::DocumentStore> service;
};
