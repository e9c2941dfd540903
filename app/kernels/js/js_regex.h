#pragma once
// Regular expressions with ECMAScript meanings (non-Unicode mode), on top of
// QRegularExpression. Every pattern of the message, tool-output and path
// readers is written in that dialect; this class rewrites the constructs whose
// meaning differs in PCRE2 so that a pattern matches what it means:
//
//   construct   ECMAScript                              rewritten as
//   \s \S       WhiteSpace + LineTerminator (U+00A0,    an explicit class (PCRE2's \s is ASCII
//               U+1680, U+2000-200A, U+2028/2029,       only); inside a class too
//               U+202F, U+205F, U+3000, U+FEFF)
//   .           anything but \n \r U+2028 U+2029        a negated class (PCRE2's . takes \r)
//   ^ $ (m)     at any of \n \r U+2028 U+2029           look-arounds on those four
//   $           end of text only                        \z (PCRE2's $ also before a final \n)
//   \v          U+000B only                             \x{0B} (PCRE2's \v is a class)
//   \uXXXX      a code unit                             \x{XXXX}
//   [^] []      any character / nothing                 [\s\S] / (?!)
//   \a \e \z... identity escapes of the letter          the letter
//   \w \d \b    ASCII word, digit and word boundary     unchanged: PCRE2 without Unicode
//                                                       properties means the same
//
// Global walks (allMatches, replace, split) advance like a script engine: after
// an empty match the next search starts one code unit further, without trying a
// longer match at the same place.
//
// Known differences that remain: characters outside the Basic Multilingual
// Plane count as one character in matching (a script engine sees two code
// units); case-insensitive matching also pairs K/U+212A, s/U+017F and a few
// other Unicode case-fold pairs that a script engine keeps apart; look-behind
// bodies must have a bounded length; a back reference to a group that has not
// matched yet fails instead of matching empty.
//
// Objects are immutable after construction and may be shared between threads;
// keep them as function-local statics so each pattern is compiled once.

#include <QFlags>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class JsRegexMatch {
public:
    JsRegexMatch() = default;

    bool hasMatch() const { return m_match.hasMatch(); }
    int lastGroup() const { return m_match.lastCapturedIndex(); }
    // Whether the group took part in the match (a script engine's undefined otherwise).
    bool hasCaptured(int group) const;
    // -1 for a group that did not take part.
    qsizetype start(int group = 0) const;
    qsizetype end(int group = 0) const;
    qsizetype length(int group = 0) const;
    // The empty text for a group that did not take part.
    QString captured(int group = 0) const;
    QStringView capturedView(int group = 0) const;
    QString captured(QStringView name) const;

private:
    friend class JsRegex;
    friend struct JsRegexMatchAccess;
    JsRegexMatch(QString subject, QRegularExpressionMatch match)
        : m_subject(std::move(subject)), m_match(std::move(match)) {}

    QString m_subject;
    QRegularExpressionMatch m_match;
};

class JsRegex {
public:
    // Bounded: one search gives up, as no match, after boundedMatchSteps steps
    // of the engine, so a pattern with open-ended spans run over outside text
    // of any size never turns quadratic (a script engine has no such limit).
    enum Flag { NoFlags = 0, Multiline = 0x1, CaseInsensitive = 0x2, DotAll = 0x4, Bounded = 0x8 };
    static constexpr int boundedMatchSteps = 2000000;
    Q_DECLARE_FLAGS(Flags, Flag)

    explicit JsRegex(QStringView pattern, Flags flags = NoFlags);

    bool isValid() const { return m_regex.isValid(); }
    QString errorString() const { return m_regex.errorString(); }
    QString pattern() const { return m_pattern; }
    // The PCRE2 pattern this one was rewritten to.
    QString translatedPattern() const { return m_regex.pattern(); }
    Flags flags() const { return m_flags; }

    // The first match at or after `from` (a script engine's exec with lastIndex).
    JsRegexMatch match(const QString& text, qsizetype from = 0) const;
    bool hasMatch(const QString& text, qsizetype from = 0) const;
    // Every match in order, as a global script pattern finds them.
    QList<JsRegexMatch> allMatches(const QString& text) const;
    // The last match of allMatches, if any.
    JsRegexMatch lastMatch(const QString& text) const;

    // Replacement texts are literal ("$1" is not expanded).
    QString replaceAll(const QString& text, QStringView replacement) const;
    QString replaceAll(const QString& text, const std::function<QString(const JsRegexMatch&)>& replace) const;
    QString replaceFirst(const QString& text, QStringView replacement) const;

    // A script engine's split: the pieces between matches with the captured
    // groups in between (empty for a group that did not take part); an empty
    // match at the start or at the end of the text does not split.
    QStringList split(const QString& text) const;

private:
    QString m_pattern;
    Flags m_flags;
    QRegularExpression m_regex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(JsRegex::Flags)
