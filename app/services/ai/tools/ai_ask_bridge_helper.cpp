// Questions the agent puts to the user mid-run, through its ask tool or the bridge's ask route.
#include "services/ai/tools/ai_ask_bridge_helper.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "kernels/js/js_json.h"
#include "kernels/js/js_text.h"
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// True for a missing key, null, or a string of nothing but blanks. A member of another type, such
// as the number 3 or an object, counts as filled in, so a prompt that is not text still passes the
// check in promptFromJson.
bool isBlankMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (it->is_string())
        return jsIsBlank(QString::fromStdString(it->get<std::string>()));
    return false;
}

} // namespace

// Case and surrounding blanks do not matter, so " Orvane_Ask " matches; no name at all is not the
// ask tool.
bool AiAskBridgeHelper::isAskTool(const std::optional<QString>& toolName)
{
    return toolName && jsTrim(*toolName).toLower() == QLatin1String("orvane_ask");
}

std::optional<AiQuestionPrompt> AiAskBridgeHelper::promptFromJson(const Json& value)
{
    // Unwrapping happens only while "prompt" is absent, so a question that also carries an "args"
    // member is read as it stands. The call repeats on the inner object, which handles wrappers
    // inside wrappers.
    if (value.is_object() && !value.contains("prompt")) {
        for (const char* key : {"input", "arguments", "args"}) {
            const auto it = value.find(key);
            if (it == value.end() || it->is_null())
                continue;
            if (it->is_object())
                return promptFromJson(*it);
            // The first wrapper key that holds something other than null decides: if that is not
            // an object, the later keys are not tried and the outer value itself is read as the
            // question.
            break;
        }
    }
    // The value is first read unchanged, so an id that came with the question is kept; the retry
    // below can only add one where it is blank.
    if (auto question = AiChatDisplayHelper::questionFromJson(value))
        return question;
    if (value.is_object() && !isBlankMember(value, "prompt")) {
        Json copy = value;
        if (isBlankMember(copy, "id")) {
            const auto& prompt = copy["prompt"];
            // The text is copied out before "id" is assigned. ordered_json keeps its members in a
            // vector, so adding a member can move them and leave the reference to "prompt"
            // dangling.
            const QString promptText = prompt.is_string() ? QString::fromStdString(prompt.get<std::string>())
                                                          : JsJson::stringify(prompt);
            copy["id"] = slugId(promptText).toStdString();
        }
        return AiChatDisplayHelper::questionFromJson(copy);
    }
    return std::nullopt;
}

// Arguments that cannot be turned into JSON give no question, the same outcome as JSON that holds
// none; other exceptions pass through to the caller.
std::optional<AiQuestionPrompt> AiAskBridgeHelper::promptFromJson(const QVariant& value)
{
    try {
        return promptFromJson(JsonVariant::toJson(value));
    } catch (const JsonConversionError&) {
        return std::nullopt;
    }
}

// The optional members "description" and "recommended" are left out of an option when they say
// nothing, while "allowCustom" and "multiSelect" are written even when false.
Json AiAskBridgeHelper::questionToJson(const AiQuestionPrompt& question)
{
    Json options = Json::array();
    for (const AiQuestionOption& option : question.options) {
        Json entry = Json::object();
        entry["id"] = option.id.toStdString();
        entry["label"] = option.label.toStdString();
        if (option.description && !jsTrim(*option.description).isEmpty())
            entry["description"] = option.description->toStdString();
        if (option.recommended)
            entry["recommended"] = true;
        options.push_back(std::move(entry));
    }
    Json object = Json::object();
    object["id"] = question.id.toStdString();
    object["prompt"] = question.prompt.toStdString();
    object["options"] = std::move(options);
    object["allowCustom"] = question.allowCustom;
    object["multiSelect"] = question.multiSelect;
    return object;
}

// The block is the indented JSON of questionToJson between fence lines. streamAlreadyHasQuestion
// looks for the id in such text, so a change to how "id" is written here has to be matched there.
QString AiAskBridgeHelper::fence(const AiQuestionPrompt& question)
{
    return QStringLiteral("```orvane-question\n") + JsJson::stringifyIndented(questionToJson(question), 2) +
           QStringLiteral("\n```");
}

bool AiAskBridgeHelper::streamAlreadyHasQuestion(const QString& questionId, const QString& streamingText)
{
    const QString id = jsTrim(questionId);
    if (id.isEmpty() || streamingText.isEmpty())
        return false;
    // The id as the block writer quotes it, so ids with quotes or backslashes
    // are found as written.
    const QString quoted = JsJson::quote(id);
    // Both spellings are searched, with and without a space after the colon, so compact and
    // indented JSON are found alike. The closing quote is part of the search text, so the id q1
    // does not match q10.
    return streamingText.contains(QStringLiteral("\"id\":") + quoted) ||
           streamingText.contains(QStringLiteral("\"id\": ") + quoted);
}

QString AiAskBridgeHelper::answerKey(const QString& messageId, const QString& questionId)
{
    return messageId + QLatin1Char(':') + questionId;
}

QString AiAskBridgeHelper::streamingAnswerKey(const QString& questionId)
{
    return QStringLiteral("streaming:") + questionId;
}

QHash<QString, QString> AiAskBridgeHelper::rebindStreamingAnswers(const QHash<QString, QString>& answers,
                                                                 const QString& messageId)
{
    // Must stay equal to the prefix streamingAnswerKey writes, or answers given during the stream
    // are no longer recognised here.
    static const QString prefix = QStringLiteral("streaming:");
    QHash<QString, QString> rebound = answers;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // For message m7, "streaming:q1" is stored again as "m7:q1". The streaming entry stays in
        // the copy as well, and a second call with the same message adds nothing new.
        const QString key = answerKey(messageId, it.key().mid(prefix.size()));
        if (!rebound.contains(key))
            rebound.insert(key, it.value());
    }
    return rebound;
}

// The id is added only when it is not blank, and then exactly as given, untrimmed.
Json AiAskBridgeHelper::cancelledResult(const QString& reason, const std::optional<QString>& questionId)
{
    Json result = Json::object();
    result["success"] = false;
    result["cancelled"] = true;
    result["error"] = reason.toStdString();
    if (questionId && !jsTrim(*questionId).isEmpty())
        result["id"] = questionId->toStdString();
    return result;
}

// "selectedOptionIds" is present even when nothing was selected, as an empty array, so the reader
// need not test for the key. "customAnswer" is trimmed, whereas "answer" goes out as passed in.
Json AiAskBridgeHelper::successResult(const QString& answer, const std::optional<QString>& typedText,
                                      const AiQuestionPrompt& question, const QStringList& selectedOptionIds)
{
    Json result = Json::object();
    result["success"] = true;
    result["id"] = question.id.toStdString();
    result["prompt"] = question.prompt.toStdString();
    result["answer"] = answer.toStdString();
    Json selected = Json::array();
    for (const QString& id : selectedOptionIds)
        selected.push_back(id.toStdString());
    result["selectedOptionIds"] = std::move(selected);
    if (typedText && !jsIsBlank(*typedText))
        result["customAnswer"] = jsTrim(*typedText).toStdString();
    return result;
}

// Lower-cases the text, keeps a-z and 0-9 and turns every run of other characters, accented
// letters included, into one underscore: "Use Redis, or SQL?" becomes "use_redis_or_sql_" and then
// "use_redis_or_sql". The same prompt gives the same id each time.
QString AiAskBridgeHelper::slugId(const QString& text)
{
    QString slug;
    slug.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            slug.append(c);
            inRun = false;
        } else if (!inRun) {
            slug.append(QLatin1Char('_'));
            inRun = true;
        }
    }
    // Runs are already collapsed, so at most one underscore can stand at either end and removing a
    // single character is enough.
    if (slug.startsWith(QLatin1Char('_')))
        slug.remove(0, 1);
    if (slug.endsWith(QLatin1Char('_')))
        slug.chop(1);
    if (slug.isEmpty())
        return QStringLiteral("ask");
    return slug.left(slugMaxLength);
}

QString AiAskBridgeHelper::combinedUserAnswerPrompt(const QHash<QString, QString>& answersByQuestionId,
                                                    const QList<AiQuestionPrompt>& questions)
{
    QStringList parts;
    for (const AiQuestionPrompt& question : questions) {
        // The keys are bare question ids, not the forms made by answerKey. An id without an entry
        // yields an empty text and is skipped like a blank answer; if all are skipped the result
        // is empty.
        const QString answer = jsTrim(answersByQuestionId.value(question.id));
        if (answer.isEmpty())
            continue;
        parts.append(QStringLiteral("[Answer] ") + question.prompt + QString::fromUtf8("\n→ ") + answer);
    }
    return parts.join(QStringLiteral("\n\n"));
}
