// The access cases in firebase/rules_cases.json, decided by the embedded
// backend's rules. The same table is run against firestore.rules and
// storage.rules on the Firebase emulators (tests/firebase_rules), so both
// enforce the same thing.

#include "store_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "orvane/platform/json_value.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

using namespace store_test;

namespace {

// The macro is a string literal joined to the relative path at compile time; cleanPath then folds
// the ".." parts by text alone, so /a/tests/fixtures gives /a/firebase/rules_cases.json.
const QString rulesCasesFile = QDir::cleanPath(QStringLiteral(ORVANE_TEST_FIXTURES "/../../firebase/rules_cases.json"));

// An unreadable file and text that does not parse both give an empty map. The test asserts that
// "cases" is not empty, so a lost table fails instead of passing with nothing checked.
QVariantMap loadCases()
{
    QFile file(rulesCasesFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto parsed = orvane::platform::parseJsonText(file.readAll());
    return parsed ? orvane::platform::jsonToVariant(*parsed).toMap() : QVariantMap();
}

// An operator not listed here gives nullopt, which the test asserts on, so a filter is not
// silently dropped from a query.
std::optional<FilterOperator> operatorOf(const QString& text)
{
    if (text == QLatin1String("=="))
        return FilterOperator::Equal;
    if (text == QLatin1String("array-contains"))
        return FilterOperator::ArrayContains;
    return std::nullopt;
}

} // namespace

class SharedRulesCases : public StoreFixture {
protected:
    void SetUp() override
    {
        // Must run first: it creates `service`, which is handed to the file backend below.
        StoreFixture::SetUp();
        auto opened = LocalFileBackend::open(dir.filePath(QStringLiteral("files")), appStoreClock());
        ASSERT_TRUE(opened.ok());
        files = opened.value();
        // The file backend gets the document store with service rights, not one acting for the
        // user of a case.
        files->setProjectDocuments(service);
    }

    std::shared_ptr<LocalFileBackend> files;
};

TEST_F(SharedRulesCases, EmbeddedRulesDecideEveryCase)
{
    const QVariantMap table = loadCases();
    const QVariantList cases = table.value(QStringLiteral("cases")).toList();
    ASSERT_FALSE(cases.isEmpty()) << "cannot read " << rulesCasesFile.toStdString();
    const QVariantMap world = table.value(QStringLiteral("world")).toMap();
    const QVariantMap objects = table.value(QStringLiteral("files")).toMap();
    // Seeding goes through service rights, so it does not depend on the user a row names.
    const auto serviceFiles = files->storeActingAs(ActingUser::service());

    for (const QVariant& entry : cases) {
        const QVariantMap row = entry.toMap();
        const QString name = row.value(QStringLiteral("name")).toString();
        SCOPED_TRACE(name.toStdString());
        // Every case starts from the same world.
        for (auto it = world.cbegin(); it != world.cend(); ++it)
            put(it.key(), it.value().toMap());
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            ASSERT_TRUE(runTask(serviceFiles->putData(it.key(), it.value().toString().toUtf8(), {}, {})).ok());

        // A row without "as" yields an invalid QVariant, which counts as null, so it runs signed
        // out. Otherwise the text is the user's id.
        const QVariant as = row.value(QStringLiteral("as"));
        const ActingUser user = as.isNull() ? ActingUser::signedOut() : ActingUser::user(as.toString());
        const auto store = backend->storeActingAs(user);
        const auto fileStore = files->storeActingAs(user);
        const QString op = row.value(QStringLiteral("op")).toString();
        // For "list" this is a collection, otherwise a document or file. The cleanup at the end
        // tells them apart by slashes: Projects/p2 has one, an odd number, and is deleted;
        // Projects has none and is skipped.
        const QString path = row.value(QStringLiteral("path")).toString();
        const QVariantMap data = row.value(QStringLiteral("data")).toMap();

        // Stays empty until one of the two lambdas below has judged a result.
        std::optional<bool> allowed;
        // Only PermissionDenied counts as a refusal. Any other error sets `allowed` to true but
        // also records a failure, so a row expecting access cannot pass on it. The parameter is
        // generic because the calls return different result types.
        const auto documentOutcome = [&allowed](const auto& result) {
            allowed = result.ok() || result.error().code != StoreErrorCode::PermissionDenied;
            if (!result.ok() && result.error().code != StoreErrorCode::PermissionDenied)
                ADD_FAILURE() << "failed for another reason: " << result.error().toString().toStdString();
        };
        // The same judgement for files, whose refusal code is Unauthorized.
        const auto fileOutcome = [&allowed](const auto& result) {
            allowed = result.ok() || result.error().code != FileStoreErrorCode::Unauthorized;
            if (!result.ok() && result.error().code != FileStoreErrorCode::Unauthorized)
                ADD_FAILURE() << "failed for another reason: " << result.error().toString().toStdString();
        };
        if (op == QLatin1String("get")) {
            documentOutcome(runTask(store->getDocument(path)));
        } else if (op == QLatin1String("set")) {
            documentOutcome(runTask(store->setDocument(path, data)));
        } else if (op == QLatin1String("update")) {
            documentOutcome(runTask(store->updateDocument(path, data)));
        } else if (op == QLatin1String("delete")) {
            documentOutcome(runTask(store->deleteDocument(path)));
        } else if (op == QLatin1String("list")) {
            Query query(path);
            // Each filter is a list of field, operator and value, such as ["members",
            // "array-contains", "u1"]. Without "where" the loop does not run and the whole
            // collection is queried.
            for (const QVariant& filter : row.value(QStringLiteral("where")).toList()) {
                const QVariantList parts = filter.toList();
                const auto filterOp = operatorOf(parts.value(1).toString());
                ASSERT_TRUE(filterOp.has_value()) << parts.value(1).toString().toStdString();
                query.where(parts.value(0).toString(), *filterOp, parts.value(2));
            }
            documentOutcome(runTask(store->runQuery(query)));
        } else if (op == QLatin1String("file-read")) {
            fileOutcome(runTask(fileStore->getData(path, 1 << 20)));
        } else if (op == QLatin1String("file-write")) {
            // "bytes" is a length, not content: 3 uploads "xxx". Validity is tested rather than
            // the value, so 0 uploads an empty file, while a row without it uploads the word
            // "bytes".
            const QVariant bytes = row.value(QStringLiteral("bytes"));
            fileOutcome(runTask(fileStore->putData(
                path, bytes.isValid() ? QByteArray(bytes.toLongLong(), 'x') : QByteArray("bytes"), {}, {})));
        } else if (op == QLatin1String("file-delete")) {
            fileOutcome(runTask(fileStore->deleteObject(path)));
        } else if (op == QLatin1String("file-list")) {
            fileOutcome(runTask(fileStore->list(path, 100, {})));
        } else {
            ADD_FAILURE() << "unknown op " << op.toStdString();
        }
        // An unknown op arrives here with no verdict; stopping keeps the empty optional from being
        // read below.
        ASSERT_TRUE(allowed.has_value());
        EXPECT_EQ(*allowed, row.value(QStringLiteral("allowed")).toBool());

        // What the case wrote goes, so the next starts from the world again.
        for (const QString& written : {path, QStringLiteral("Users/u9"), QStringLiteral("Projects/p2"), QStringLiteral("Notifications/n2")})
            if (!op.startsWith(QLatin1String("file-")) && written.count(QLatin1Char('/')) % 2 == 1)
                (void)runTask(service->deleteDocument(written));
    }
}
