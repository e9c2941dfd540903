#pragma once
// The fake node and npm of tests/fixtures/bin in a folder of their own, the
// only node the node finder tries besides the PATH's, while the object lives.

#include "services/runtime/bundled_node_helper.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class FakeNodeBin {
public:
    FakeNodeBin()
    {
        for (const QString& tool : {QStringLiteral("node"), QStringLiteral("npm")}) {
            const QString path = m_bin.filePath(tool);
            QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/bin/") + tool, path);
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        }
        BundledNodeHelper::setFixedCandidatesForTesting(QStringList{path(QStringLiteral("node"))});
        BundledNodeHelper::clearProbeCacheForTesting();
    }
    ~FakeNodeBin()
    {
        BundledNodeHelper::setFixedCandidatesForTesting(std::nullopt);
        BundledNodeHelper::clearProbeCacheForTesting();
    }
    FakeNodeBin(const FakeNodeBin&) = delete;
    FakeNodeBin& operator=(const FakeNodeBin&) = delete;

    QString path(const QString& tool) const { return m_bin.filePath(tool); }

private:
    QTemporaryDir m_bin;
};
