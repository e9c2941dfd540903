// Questions of a message: question blocks, JSON fences and bare question
// objects in the prose.

#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_balanced_json_scan.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/core/ai_text_find.h"
#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

// A member turned into text; a missing or null member is the empty text.
QString memberText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return JsJson::stringify(*it);
}

std::optional<AiQuestionOption> optionOf(const Json& element)
{
    if (element.is_object()) {
        const QString id = jsTrim(memberText(element, "id"));
        const QString rawLabel = jsTrim(memberText(element, "label"));
        if (id.isEmpty() || rawLabel.isEmpty())
            return std::nullopt;
        const auto recommendedIt = element.find("recommended");
        const bool flag = recommendedIt != element.end() && AiChatDisplayHelper::readTruthy(*recommendedIt);
        const auto label = AiChatDisplayHelper::questionOptionLabel(rawLabel, flag);
        AiQuestionOption option{id, label.label, std::nullopt, label.recommended};
        const auto descriptionIt = element.find("description");
        if (descriptionIt != element.end() && !descriptionIt->is_null())
            option.description = memberText(element, "description");
        return option;
    }
    if (element.is_string()) {
        const QString text = jsTrim(QString::fromStdString(element.get<std::string>()));
        if (text.isEmpty())
            return std::nullopt;
        const auto label = AiChatDisplayHelper::questionOptionLabel(text, false);
        return AiQuestionOption{label.label, label.label, std::nullopt, label.recommended};
    }
    return std::nullopt;
}

// The next index at or after a position where `key` starts, for positions
// that only grow: each lookup resumes the search where the last one ended, so
// a whole walk reads the text once per key.
class NextOccurrence {
public:
    NextOccurrence(const QString& text, QStringView key, qsizetype from = 0)
        : m_text(text), m_key(key), m_next(aiIndexOf(text, key, from))
    {
    }

    qsizetype at(qsizetype from)
    {
        if (m_next >= 0 && m_next < from)
            m_next = aiIndexOf(m_text, m_key, from);
        return m_next;
    }

private:
    const QString& m_text;
    QStringView m_key;
    qsizetype m_next;
};

} // namespace

AiChatDisplayHelper::OptionLabel AiChatDisplayHelper::questionOptionLabel(const QString& label, bool recommendedFlag)
{
    static const JsRegex suffix(u"\\s*\\(\\s*recommended\\s*\\)\\s*$", JsRegex::CaseInsensitive);
    const JsRegexMatch m = suffix.match(label);
    QString cleaned = m.hasMatch() ? jsTrim(QString(label).remove(m.start(), m.length())) : jsTrim(label);
    if (cleaned.isEmpty())
        cleaned = jsTrim(label);
    return OptionLabel{cleaned, m.hasMatch() || recommendedFlag};
}

bool AiChatDisplayHelper::readTruthy(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const QString text = jsTrim(QString::fromStdString(value.get<std::string>())).toLower();
        return text == u"true" || text == u"yes" || text == u"1";
    }
    return false;
}

std::optional<AiQuestionPrompt> AiChatDisplayHelper::parseQuestion(const QString& text)
{
    const QString trimmed = jsTrim(text);
    // Only an object can be a question: most texts offered here are prose.
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    const Json json = JsJson::parse(trimmed);
    if (!json.is_object())
        return std::nullopt;
    AiQuestionPrompt question;
    question.id = jsTrim(memberText(json, "id"));
    question.prompt = jsTrim(memberText(json, "prompt"));
    if (question.id.isEmpty() || question.prompt.isEmpty())
        return std::nullopt;
    const auto options = json.find("options");
    if (options != json.end() && options->is_array()) {
        for (const Json& element : *options) {
            if (auto option = optionOf(element))
                question.options.append(std::move(*option));
        }
    }
    if (question.options.isEmpty())
        return std::nullopt;
    const auto allowCustom = json.find("allowCustom");
    question.allowCustom = !(allowCustom != json.end() && *allowCustom == false);
    const auto multiSelect = json.find("multiSelect");
    question.multiSelect = multiSelect != json.end() && *multiSelect == true;
    return question;
}

std::optional<AiQuestionPrompt> AiChatDisplayHelper::questionFromJson(const Json& value)
{
    if (value.is_object())
        return parseQuestion(JsJson::stringify(value));
    if (value.is_string())
        return parseQuestion(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

QStringList AiChatDisplayHelper::jsonObjectCandidates(const QString& text)
{
    static const QString keys[] = {QStringLiteral("\"id\""), QStringLiteral("\"prompt\""),
                                   QStringLiteral("\"options\"")};
    QStringList candidates;
    // No brace before the first "prompt" key's window counts: the other keys
    // are looked for from there.
    const qsizetype firstPrompt = aiIndexOf(text, keys[1]);
    if (firstPrompt < 0)
        return candidates;
    const qsizetype start = std::max<qsizetype>(0, firstPrompt + keys[1].size() - questionWindowLength);
    NextOccurrence next[] = {{text, keys[0], start}, {text, keys[1], firstPrompt}, {text, keys[2], start}};
    for (NextOccurrence& key : next) {
        if (key.at(start) < 0)
            return candidates;
    }
    // Built on the first brace that has all three keys near it, over the text
    // from there on (the walk only goes forward): most texts with braces have
    // none, and a question usually comes late in a reply.
    std::optional<AiBalancedJsonScan> scan;
    qsizetype scanFrom = 0;
    const qsizetype n = text.size();
    qsizetype i = start;
    while (i < n) {
        i = QStringView(text).indexOf(u'{', i);
        if (i < 0)
            break;
        const qsizetype windowEnd = std::min(n, i + questionWindowLength);
        bool inWindow = true;
        // The first brace whose window may hold the key that is missing.
        qsizetype nextTry = i + 1;
        for (int k = 0; k < 3 && inWindow; ++k) {
            const qsizetype at = next[k].at(i);
            if (at < 0)
                return candidates;
            inWindow = at + keys[k].size() <= windowEnd;
            if (!inWindow)
                nextTry = std::max(nextTry, at + keys[k].size() - questionWindowLength);
        }
        if (!inWindow) {
            i = nextTry;
            continue;
        }
        if (!scan) {
            scanFrom = i;
            scan.emplace(QStringView(text).sliced(i));
        }
        const qsizetype endInScan = scan->objectEnd(i - scanFrom);
        const qsizetype end = endInScan < 0 ? -1 : scanFrom + endInScan;
        if (end < 0) {
            ++i;
            continue;
        }
        candidates.append(text.mid(i, end - i));
        i = end;
    }
    return candidates;
}

namespace {

QStringList jsonFenceBodies(const QString& text)
{
    QStringList bodies;
    for (const JsRegexMatch& m : AiAgentWorkBlockHelper::jsonFencePattern().allMatches(text))
        bodies.append(m.captured(1));
    return bodies;
}

// Only the bodies that may hold a question: most fences found here are the
// prose between two blocks.
QStringList jsonFenceBodies(const AiMessageBlocks& blocks)
{
    QStringList bodies;
    for (const AiMessageBlocks::Span& span : blocks.closed(AiMessageBlocks::Kind::jsonFence)) {
        if (jsTrimmedView(blocks.bodyView(span)).startsWith(u'{'))
            bodies.append(blocks.body(span));
    }
    return bodies;
}

const QString& questionSourceText(const QString& text)
{
    return text;
}

const QString& questionSourceText(const AiMessageBlocks& blocks)
{
    return blocks.text();
}

// The text itself or the blocks found in it.
template <class Source>
QList<AiQuestionPrompt> questionsOf(const Source& source)
{
    QList<AiQuestionPrompt> questions;
    QSet<QString> seen;
    const auto take = [&](const QString& candidate) {
        auto question = AiChatDisplayHelper::parseQuestion(candidate);
        if (!question || seen.contains(question->id))
            return;
        seen.insert(question->id);
        questions.append(std::move(*question));
    };
    for (const QString& body : AiAgentWorkBlockHelper::questionBodies(source))
        take(body);
    for (const QString& body : jsonFenceBodies(source))
        take(body);
    for (const QString& candidate : AiChatDisplayHelper::jsonObjectCandidates(questionSourceText(source)))
        take(candidate);
    return questions;
}

} // namespace

QList<AiQuestionPrompt> AiChatDisplayHelper::extractQuestions(const QString& text)
{
    return questionsOf(text);
}

QList<AiQuestionPrompt> AiChatDisplayHelper::extractQuestions(const AiMessageBlocks& blocks)
{
    return questionsOf(blocks);
}

bool AiChatDisplayHelper::isMostlyQuestionJson(const QString& text)
{
    static const QStringList starts = {
        QStringLiteral("{"),           QStringLiteral("}"),
        QStringLiteral("\"id\""),      QStringLiteral("\"prompt\""),
        QStringLiteral("\"options\""), QStringLiteral("\"allowCustom\""),
        QStringLiteral("\"multiSelect\""), QStringLiteral("\"recommended\""),
        QStringLiteral("\"label\""),   QStringLiteral("["),
        QStringLiteral("]"),
    };
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    if (parseQuestion(trimmed))
        return true;
    if (!trimmed.contains(QStringLiteral("\"prompt\"")) || !trimmed.contains(QStringLiteral("\"options\"")))
        return false;
    const QStringList lines = nonBlankTrimmedLines(trimmed);
    if (lines.size() < 3)
        return false;
    qsizetype jsonLike = 0;
    for (const QString& line : std::as_const(lines)) {
        if (std::any_of(starts.cbegin(), starts.cend(), [&](const QString& s) { return line.startsWith(s); }))
            ++jsonLike;
    }
    return jsonLike >= static_cast<qsizetype>(std::ceil(lines.size() * 0.6));
}

namespace {

// Every run of three or more line feeds as two (the pattern \n{3,} replaced
// by two line feeds), without a search object per run.
QString collapseLineFeedRuns(const QString& text)
{
    const QStringView view(text);
    QString out;
    qsizetype copied = 0;
    qsizetype at = aiIndexOf(view, u"\n\n\n");
    if (at < 0)
        return text;
    // Written in place (the result is never longer than the text): an
    // append is a call for each of the many runs.
    out = QString(text.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* written = begin;
    const auto put = [&](QStringView part) {
        if (part.isEmpty())
            return;
        std::memcpy(written, part.utf16(), size_t(part.size()) * sizeof(char16_t));
        written += part.size();
    };
    while (at >= 0) {
        qsizetype end = at + 3;
        while (end < view.size() && view[end] == u'\n')
            ++end;
        put(view.sliced(copied, at - copied));
        *written++ = u'\n';
        *written++ = u'\n';
        copied = end;
        at = aiIndexOf(view, u"\n\n\n", end);
    }
    put(view.sliced(copied));
    out.truncate(written - begin);
    return out;
}

} // namespace

QString AiChatDisplayHelper::stripQuestionPayloads(const QString& text)
{
    if (jsIsBlank(text))
        return text;
    // Question fences go; every other match of the fence pattern stays as it is.
    QString result;
    qsizetype copied = 0;
    for (const JsRegexMatch& m : AiAgentWorkBlockHelper::jsonFencePattern().allMatches(text)) {
        // Only a body that starts with "{" once trimmed can be a question.
        if (!jsTrimmedView(m.capturedView(1)).startsWith(u'{') || !parseQuestion(m.captured(1)))
            continue;
        if (copied == 0)
            result.reserve(text.size());
        result += QStringView(text).sliced(copied, m.start() - copied);
        copied = m.end();
    }
    if (copied == 0)
        result = text;
    else
        result += QStringView(text).sliced(copied);
    const QStringList candidates = jsonObjectCandidates(result);
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        if (!parseQuestion(*it))
            continue;
        const qsizetype at = result.lastIndexOf(*it);
        if (at >= 0)
            result.remove(at, it->size());
    }
    return collapseLineFeedRuns(result);
}
