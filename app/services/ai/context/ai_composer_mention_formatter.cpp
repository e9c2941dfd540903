/*
 * Builds the "@" and "/" tokens of the composer's text, finds them again and keeps them whole
 * while the text is edited. Building and finding meet in the quoting rule: a body with white space
 * must be quoted, because an unquoted token ends at the first blank. normalizeEdit takes the
 * values before and after an edit, works out the changed span, widens it to whole tokens and
 * passes the result to alignSelection, which keeps the caret out of them. Positions are QString
 * indexes with exclusive ends, and nothing but the compiled patterns is kept between calls.
 */
#include "services/ai/context/ai_composer_mention_formatter.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/ai_composer_context_chip.h"

#include <algorithm>

namespace AiComposerMentionFormatter {

bool bodyNeedsQuoting(const QString& body)
{
    return std::any_of(body.cbegin(), body.cend(), [](QChar c) { return jsIsWhiteSpace(c.unicode()); });
}

QString quoteTokenBody(const QString& body)
{
    return bodyNeedsQuoting(body) ? QLatin1Char('"') + body + QLatin1Char('"') : body;
}

QString atTokenFor(const QString& body)
{
    return QLatin1Char('@') + quoteTokenBody(body);
}

QString slashTokenFor(const QString& path)
{
    // One leading "/" is dropped so that the sigil is not doubled: "/lib/a.dart" and "lib/a.dart"
    // give the same token.
    const QString body = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    return QLatin1Char('/') + quoteTokenBody(body);
}

// `@  "my file.txt"` becomes `@"my file.txt"`; a quote that is never closed is left alone. Each
// replacement shortens the text, which is what lets the recursion in normalizeEdit end.
QString compactMentionText(const QString& text)
{
    static const JsRegex spacedQuote(uR"re((@|/)\s+"([^"]*)")re");
    return spacedQuote.replaceAll(text, [](const JsRegexMatch& match) {
        return match.captured(1) + QLatin1Char('"') + match.captured(2) + QLatin1Char('"');
    });
}

QString appendAttachmentToken(const QString& fileName, const QString& text)
{
    const QString token = atTokenFor(fileName);
    const QString compact = compactMentionText(text);
    if (compact.contains(token))
        return compact;
    // Drops the mention still being typed at the end of the text: "see @rea" with the file
    // "readme.md" becomes "see @readme.md ".
    static const JsRegex partialMention(uR"re(@[^\s@]*$)re");
    QString rest = partialMention.replaceAll(compact, [](const JsRegexMatch&) { return QString(); });
    while (!rest.isEmpty() && jsIsWhiteSpace(rest.back().unicode()))
        rest.chop(1);
    // The closing blank ends the token, so what is typed next does not run into it.
    return rest.isEmpty() ? token + QLatin1Char(' ') : rest + QLatin1Char(' ') + token + QLatin1Char(' ');
}

namespace {

const JsRegex& tokenPattern()
{
    static const JsRegex pattern(uR"re((?:^|(?<=\s))((?:@|/)\s*"[^"]*"|[@/][^\s]+))re");
    return pattern;
}

// These have neither a "." nor a second "/", so looksLikeCommittedMentionToken would take them for
// unfinished words if they were not listed by name.
bool isScopeToken(const QString& token)
{
    return token == QLatin1String("/this-project") || token == QLatin1String("/active-file") ||
           token == QLatin1String("/open-tabs");
}

// Ends are exclusive: [0, 5) and [5, 8) only touch and do not overlap.
bool overlaps(int start, int end, const AiComposerTextRange& range)
{
    return start < range.end && range.start < end;
}

// Where an edit from `old` to `next` lies: the old range [start, oldEnd) gave way to `inserted`.
struct EditSpan {
    int start = 0;
    int oldEnd = 0;
    QString inserted;
};

// Strips the common prefix, then the common suffix, which may not reach back past `start`. From
// "aa" to "aaa" the prefix takes both letters and the edit is an insertion of "a" at 2. Changes in
// several places come out as one span covering them all.
EditSpan computeEdit(const QString& next, const QString& old)
{
    int start = 0;
    const int limit = int(std::min(next.size(), old.size()));
    while (start < limit && next[start] == old[start])
        ++start;
    int oldEnd = int(old.size());
    int newEnd = int(next.size());
    while (start < oldEnd && start < newEnd && old[oldEnd - 1] == next[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    return {start, oldEnd, next.mid(start, newEnd - start)};
}

bool isComposing(const TextEditingValue& value)
{
    return value.composingStart >= 0 && value.composingEnd >= 0;
}

// Only text and caret are set; a composing range of the source value is not carried over.
TextEditingValue collapsedAt(const QString& text, int caret)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = caret;
    return value;
}

TextEditingValue alignSelection(const std::optional<AiComposerTextRange>& exclusion, TextEditingValue value,
                                int previousCaret)
{
    const int base = value.selectionBase;
    const int extent = value.selectionExtent;
    // A negative end means that there is no selection to align.
    if (base < 0 || extent < 0)
        return value;
    const int low = std::min(base, extent);
    const int high = std::max(base, extent);
    if (exclusion && low >= exclusion->start && high <= exclusion->end)
        return value;
    const QList<AiComposerMentionToken> tokens = AiComposerMentionFormatter::tokensIn(value.text, exclusion);
    if (base == extent) {
        for (const AiComposerMentionToken& token : tokens) {
            // A caret on either edge of a token is allowed; only one strictly inside is moved.
            if (!(token.start < base && base < token.end))
                continue;
            int target;
            // The caret goes on in the direction it came from. With a token at [4, 10), a step
            // from 4 to 5 lands on 10 and a step from 10 to 9 lands on 4. If it was inside before,
            // the nearer edge is taken, the start on a tie.
            if (previousCaret <= token.start)
                target = token.end;
            else if (previousCaret >= token.end)
                target = token.start;
            else
                target = (base - token.start <= token.end - base) ? token.start : token.end;
            value.selectionBase = value.selectionExtent = target;
            return value;
        }
        return value;
    }
    int start = low;
    int end = high;
    // A selection takes in every token it touches: 6 to 12 with a token at [4, 10) becomes 4 to
    // 12. A widened selection runs forward; an unchanged one keeps its direction.
    for (const AiComposerMentionToken& token : tokens) {
        if (token.start < end && token.end > start) {
            start = std::min(start, token.start);
            end = std::max(end, token.end);
        }
    }
    if (start != low || end != high) {
        value.selectionBase = start;
        value.selectionExtent = end;
    }
    return value;
}

// Replaces every bare occurrence of `bare` (after the start or white space,
// before white space or the end) by `replacement`.
QString replaceBareToken(const QString& text, const QString& bare, const QString& replacement)
{
    if (bare == replacement || !text.contains(bare))
        return text;
    QString out;
    qsizetype from = 0;
    qsizetype at = 0;
    while ((at = text.indexOf(bare, from)) >= 0) {
        const qsizetype after = at + bare.size();
        const bool startOk = at == 0 || jsIsWhiteSpace(text[at - 1].unicode());
        const bool endOk = after == text.size() || jsIsWhiteSpace(text[after].unicode());
        if (startOk && endOk) {
            out += text.mid(from, at - from) + replacement;
            from = after;
        } else {
            // Moves on by one character only, so an occurrence overlapping the rejected one is
            // still found.
            out += text.mid(from, at + 1 - from);
            from = at + 1;
        }
    }
    return out + text.mid(from);
}

} // namespace

// Separates finished tokens from words being typed: "@readme.md", "@lib/" and "@Shop:x" count,
// while "@read" and "/explain" stay plain text.
bool looksLikeCommittedMentionToken(const QString& token)
{
    const QString trimmed = jsTrim(token);
    if (trimmed.size() < 2)
        return false;
    const QChar sigil = trimmed[0];
    if (sigil != QLatin1Char('@') && sigil != QLatin1Char('/'))
        return false;
    if (isScopeToken(trimmed))
        return true;
    if (trimmed.contains(QLatin1Char('"')))
        return true;
    const QString rest = trimmed.mid(1);
    if (sigil == QLatin1Char('@') && rest.contains(QLatin1Char(':')))
        return true;
    return rest.contains(QLatin1Char('.')) || rest.contains(QLatin1Char('/'));
}

QList<AiComposerMentionToken> tokensIn(const QString& text, const std::optional<AiComposerTextRange>& excludeRange)
{
    QList<AiComposerMentionToken> tokens;
    for (const JsRegexMatch& match : tokenPattern().allMatches(text)) {
        const QString token = match.captured(1);
        if (!looksLikeCommittedMentionToken(token))
            continue;
        const int start = int(match.start(1));
        const int end = start + int(token.size());
        if (excludeRange && overlaps(start, end, *excludeRange))
            continue;
        tokens.append({start, end, token});
    }
    return tokens;
}

QString bodyFromMentionToken(const QString& token)
{
    if (token.isEmpty())
        return {};
    const QString rest = jsTrimStart(QStringView(token).mid(1));
    // A lone quote mark both starts and ends the rest; the length check keeps it as the body.
    if (rest.size() > 1 && rest.startsWith(QLatin1Char('"')) && rest.endsWith(QLatin1Char('"')))
        return rest.mid(1, rest.size() - 2);
    return rest;
}

bool isAttachmentToken(const QString& token)
{
    return token.startsWith(QLatin1Char('@')) && !bodyFromMentionToken(token).contains(QLatin1Char('/'));
}

AiComposerSlashCategory categoryForToken(const QString& token)
{
    if (token.startsWith(QLatin1Char('@'))) {
        const QString body = bodyFromMentionToken(token);
        // Tested before the folder form, so "@Shop:lib/" belongs to another project and is not a
        // folder of this one.
        if (body.contains(QLatin1Char(':')))
            return AiComposerSlashCategory::otherProjects;
        if (body.endsWith(QLatin1Char('/')))
            return AiComposerSlashCategory::folders;
        return AiComposerSlashCategory::files;
    }
    if (isScopeToken(token))
        return AiComposerSlashCategory::project;
    if (token.startsWith(QLatin1Char('/')))
        return AiComposerSlashCategory::pages;
    return AiComposerSlashCategory::commands;
}

QString stripAttachmentTokens(const QStringList& fileNames, const QString& text)
{
    static const JsRegex blankRuns(uR"re([ \t]{2,})re");
    QString out = compactMentionText(text);
    for (const QString& name : fileNames) {
        // An empty name would give the token "@", and every "@" in the text would be deleted.
        if (jsIsBlank(name))
            continue;
        const QString token = atTokenFor(name);
        // The widest form goes first and leaves one blank, so "see @a.txt now" becomes "see now"
        // and the words on both sides stay apart.
        out.replace(QLatin1Char(' ') + token + QLatin1Char(' '), QStringLiteral(" "));
        out.replace(token + QLatin1Char(' '), QString());
        out.replace(QLatin1Char(' ') + token, QString());
        out.replace(token, QString());
        out = jsTrim(blankRuns.replaceAll(out, u" "));
    }
    return jsTrim(out);
}

QString normalizeKnownPaths(const QStringList& attachmentFileNames, const QStringList& projectPaths,
                            const QString& text)
{
    if (text.isEmpty())
        return text;
    QStringList known;
    for (const QString& name : attachmentFileNames + projectPaths) {
        const QString path = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!known.contains(path))
            known.append(path);
    }
    // Longest first: with "my file.txt" and "my file.txt copy" known, the shorter one would
    // otherwise turn "@my file.txt copy" into `@"my file.txt" copy`.
    std::stable_sort(known.begin(), known.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString out = text;
    for (const QString& path : known) {
        if (!bodyNeedsQuoting(path))
            continue;
        const QString base = path.section(QLatin1Char('/'), -1);
        out.replace(QLatin1Char('`') + path + QLatin1Char('`'), atTokenFor(path));
        const auto bareForms = [&](const QString& form) {
            out = replaceBareToken(out, QLatin1Char('@') + form, atTokenFor(form));
            out = replaceBareToken(out, QLatin1Char('/') + form, slashTokenFor(form));
        };
        bareForms(path);
        // The bare file name is accepted as well. If it has no white space, token and bare form
        // are equal and replaceBareToken returns at once.
        if (!base.isEmpty() && base != path)
            bareForms(base);
    }
    return out;
}

bool isBulkEdit(const TextEditingValue& next, const TextEditingValue& old)
{
    // One typed or deleted character is not bulk, nor is one character replaced by another; a
    // longer paste or deletion is.
    const EditSpan edit = computeEdit(next.text, old.text);
    return edit.oldEnd - edit.start > 1 || edit.inserted.size() > 1;
}

TextEditingValue normalizeEdit(const std::optional<AiComposerTextRange>& exclusion, const TextEditingValue& next,
                               const TextEditingValue& old)
{
    // Text under composition belongs to the input method, so it is passed on unchanged.
    if (isComposing(next))
        return next;
    const auto compact = [](const TextEditingValue& value) {
        const QString compacted = compactMentionText(value.text);
        int caret = value.selectionExtent;
        // Moves the caret back by what the text lost: after `@ "a b"` it goes from 7 to 6. A caret
        // at 0 or unset stays.
        if (caret > 0)
            caret = std::clamp(caret + int(compacted.size() - value.text.size()), 0, int(compacted.size()));
        return collapsedAt(compacted, caret);
    };
    if (compactMentionText(next.text) != next.text) {
        // The old text is compacted alike, so the edit is measured between two
        // compact texts and the closed-up blank never reads as a deletion
        // inside the token.
        return normalizeEdit(exclusion, compact(next), compact(old));
    }
    const int previousCaret = old.selectionExtent;
    if (old.text == next.text)
        return alignSelection(exclusion, next, previousCaret);
    const QList<AiComposerMentionToken> oldTokens = tokensIn(old.text, exclusion);
    const EditSpan edit = computeEdit(next.text, old.text);
    // Typing directly after a token would lengthen it, so a blank is put between: "@a.txt" and "x"
    // give "@a.txt x" with the caret at 8. The spaced text then goes through the whole method
    // again.
    if (!edit.inserted.isEmpty() && !jsIsWhiteSpace(edit.inserted[0].unicode()) && edit.oldEnd == edit.start) {
        const bool afterToken = std::any_of(oldTokens.cbegin(), oldTokens.cend(),
                                            [&](const AiComposerMentionToken& t) { return t.end == edit.start; });
        if (afterToken) {
            const QString spaced = old.text.left(edit.start) + QLatin1Char(' ') + edit.inserted +
                                   old.text.mid(edit.start);
            return normalizeEdit(exclusion, collapsedAt(spaced, edit.start + 1 + int(edit.inserted.size())), old);
        }
    }
    int start = edit.start;
    int end = edit.oldEnd;
    // Deleting one character of a token deletes all of it: a backspace at the end of "see @a.txt"
    // leaves "see ".
    for (const AiComposerMentionToken& token : oldTokens) {
        if (token.start < end && token.end > start) {
            start = std::min(start, token.start);
            end = std::max(end, token.end);
        }
    }
    // New text starting strictly inside a token is refused by giving back the old value. At a
    // token's start it is accepted, and replaces the whole token if the edit also removed part of
    // it.
    if (!edit.inserted.isEmpty()) {
        const bool inside = std::any_of(oldTokens.cbegin(), oldTokens.cend(), [&](const AiComposerMentionToken& t) {
            return t.start < edit.start && edit.start < t.end;
        });
        if (inside)
            return old;
    }
    // Built from the old text, since `next` may still hold the remains of a token that the widened
    // span removes.
    const QString text = old.text.left(start) + edit.inserted + old.text.mid(end);
    return alignSelection(exclusion, collapsedAt(text, start + int(edit.inserted.size())), previousCaret);
}

} // namespace AiComposerMentionFormatter
