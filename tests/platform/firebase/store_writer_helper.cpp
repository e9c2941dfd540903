// Writes one document into a store file with service rights, then exits:
//   store_writer_helper <file> <document path> <field> <text value>
// Exit code 0 on success, 1 on a store failure, 2 on bad arguments.

#include "firebase/store/local_document_backend.h"

#include <QCoreApplication>

#include <cstdio>

using namespace orvane::platform::firebase;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    auto backend = LocalDocumentBackend::open(args.at(1));
    if (!backend) {
        std::fprintf(stderr, "%s\n", qPrintable(backend.error().toString()));
        return 1;
    }
    auto store = backend.value()->storeActingAs(ActingUser::service());
    int status = 1;
    // The local store completes a write without waiting, so the task is done
    // when the call returns.
    QVariantMap data;
    data.insert(args.at(3), args.at(4));
    auto task = [&]() -> QCoro::Task<void> {
        auto setDocumentTask = store->setDocument(args.at(2), data, true);
        auto written = co_await setDocumentTask;
        if (!written)
            std::fprintf(stderr, "%s\n", qPrintable(written.error().toString()));
        status = written ? 0 : 1;
    }();
    return status;
}
