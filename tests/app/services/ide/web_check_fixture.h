/*
 * Gives the static web checks a throwaway project folder and helpers to fill it, filter the
 * findings and print them. The analyzer built here is told that no JavaScript runtime exists, so
 * its results do not depend on what the machine has installed.
 */
#pragma once
// A temporary web project folder for the static web checks, and the
// analyzer they use without a JavaScript runtime (so no child runs).

#include "model/ide/analyzer_diagnostic_model.h"
#include "services/ide/orvane_source_analyzer.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Answers the search for Node with "none found", and does so at once, without suspending.
class NoJavaScriptRuntime final : public OrvaneSourceAnalyzer::JavaScriptRuntime {
public:
    QCoro::Task<std::optional<QString>> nodeExecutable() override { co_return std::nullopt; }
};

inline OrvaneSourceAnalyzer analyzerWithoutRuntime()
{
    return OrvaneSourceAnalyzer(std::make_shared<NoJavaScriptRuntime>());
}

class WebCheckFixture : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no check runs on a folder that could not be
    // created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString root() const { return m_dir.path(); }
    void write(const QString& relative, const QByteArray& bytes) { writeTreeFile(root() + u'/' + relative, bytes); }
    void folder(const QString& relative) { QDir().mkpath(root() + u'/' + relative); }

    // Keeps the findings whose message starts with `start`, in their original order, so tests can
    // rely on indexes.
    static QList<AnalyzerDiagnosticModel> withMessage(const QList<AnalyzerDiagnosticModel>& all, QStringView start)
    {
        QList<AnalyzerDiagnosticModel> found;
        std::copy_if(all.cbegin(), all.cend(), std::back_inserter(found),
                     [start](const AnalyzerDiagnosticModel& d) { return d.message.startsWith(start); });
        return found;
    }

    // One line per finding, meant for failure messages.
    static std::string describe(const QList<AnalyzerDiagnosticModel>& all)
    {
        std::string out;
        for (const AnalyzerDiagnosticModel& d : all)
            out += (d.file + u':' + QString::number(d.line) + u' ' + d.severity + u' ' + d.message + u'\n').toStdString();
        return out;
    }

private:
    QTemporaryDir m_dir;
};
