#pragma once
// Syntax errors of one source text without a language server. JavaScript goes
// to the JavaScript runtime's own syntax check (one child per text, 5 s at
// most); JSON, YAML, HTML, CSS and Dart have parsers in the process, which run
// on a background worker for texts of 24576 characters or more. TypeScript is
// left to the compiler: its texts give nothing here. The analyzer never names
// a file: callers attach their own path to its issues.
//
// Bounds: a text above maxParsedTextLength gives no issues from the in-process
// parsers; each parser reports at most sourceSyntaxMessageLimit issues.

#include "model/ide/code_issue.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QThread;

// The request of a background analysis.
struct OrvaneSourceAnalyzeIsolateArgs {
    QString path;
    QString text;
};

// The issues of the in-process parsers, chosen by the path's extension.
QList<CodeIssue> orvaneSourceAnalyzePureOnIsolate(const OrvaneSourceAnalyzeIsolateArgs& request);

class OrvaneSourceAnalyzer {
public:
    // Where the JavaScript runtime of the syntax check is found.
    class JavaScriptRuntime {
    public:
        virtual ~JavaScriptRuntime() = default;
        // The runtime's executable, or none.
        virtual QCoro::Task<std::optional<QString>> nodeExecutable() = 0;
    };

    static constexpr std::chrono::milliseconds javaScriptCheckLimit{5000};
    // After the limit: how long a terminated check may take to end before it is killed.
    static constexpr std::chrono::milliseconds javaScriptStopWait{1000};
    static constexpr qsizetype maxParsedTextLength = 2 * 1024 * 1024;

    // The machine's runtime: the managed or system node that the runtime layer
    // resolves, else "node" on PATH; resolved once and remembered.
    OrvaneSourceAnalyzer();
    explicit OrvaneSourceAnalyzer(std::shared_ptr<JavaScriptRuntime> runtime,
                                  std::chrono::milliseconds javaScriptLimit = javaScriptCheckLimit);

    // The issues of the text, sorted with compareCodeIssuesByLine (possibly
    // empty). A failure of the JSON, YAML, HTML, CSS or Dart parser other
    // than a syntax error reaches the caller.
    QCoro::Task<QList<CodeIssue>> analyze(QString path, QString text) const;

    // The JavaScript syntax check alone; never fails.
    QCoro::Task<QList<CodeIssue>> analyzeJavaScript(QString text) const;

    static QList<CodeIssue> analyzeJson(const QString& text);
    static QList<CodeIssue> analyzeYaml(const QString& text);
    static QList<CodeIssue> analyzeHtml(const QString& text);
    static QList<CodeIssue> analyzeCss(const QString& text);
    static QList<CodeIssue> analyzeDart(const QString& path, const QString& text);

    // Utility-framework directives taken out so the CSS parser sees plain CSS.
    static QString preprocessCssForParser(const QString& text);

    // ".ts", ".tsx", ".mts" and ".cts" paths.
    static bool isTypeScriptPath(const QString& path);

    struct Testing {
        // The thread on which the in-process parsers last ran.
        static QThread* lastPureRunThread();
    };

private:
    std::shared_ptr<JavaScriptRuntime> m_runtime;
    std::chrono::milliseconds m_javaScriptLimit;
};
