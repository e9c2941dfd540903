#pragma once
// A list of writes committed together: all of them or none.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace orvane::platform::firebase {

struct WriteOperation {
    enum class Kind { Set, Update, Delete };
    Kind kind = Kind::Set;
    QString documentPath;
    // Set: the document's fields (with merge, only these fields change; nested
    // maps merge too). Update: field paths to new values; the document must exist.
    QVariantMap data;
    bool merge = false;
};

class WriteBatch {
public:
    WriteBatch& set(const QString& documentPath, const QVariantMap& data, bool merge = false)
    {
        m_operations.append(WriteOperation{WriteOperation::Kind::Set, documentPath, data, merge});
        return *this;
    }
    WriteBatch& update(const QString& documentPath, const QVariantMap& fieldPaths)
    {
        m_operations.append(WriteOperation{WriteOperation::Kind::Update, documentPath, fieldPaths, false});
        return *this;
    }
    WriteBatch& remove(const QString& documentPath)
    {
        m_operations.append(WriteOperation{WriteOperation::Kind::Delete, documentPath, {}, false});
        return *this;
    }
    const QList<WriteOperation>& operations() const { return m_operations; }
    bool isEmpty() const { return m_operations.isEmpty(); }

private:
    QList<WriteOperation> m_operations;
};

} // namespace orvane::platform::firebase
