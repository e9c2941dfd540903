#pragma once
// The write half of a transaction attempt, which every store implements the
// same way: writes are kept in order until the attempt commits.

#include "orvane/platform/firebase/document_store.h"

namespace orvane::platform::firebase {

class BufferedTransaction : public Transaction {
public:
    void set(const QString& documentPath, const QVariantMap& data, bool merge) override
    {
        m_writes.append(WriteOperation{WriteOperation::Kind::Set, documentPath, data, merge});
    }
    void update(const QString& documentPath, const QVariantMap& fieldPaths) override
    {
        m_writes.append(WriteOperation{WriteOperation::Kind::Update, documentPath, fieldPaths, false});
    }
    void remove(const QString& documentPath) override
    {
        m_writes.append(WriteOperation{WriteOperation::Kind::Delete, documentPath, {}, false});
    }

    const QList<WriteOperation>& writes() const { return m_writes; }

private:
    QList<WriteOperation> m_writes;
};

} // namespace orvane::platform::firebase
