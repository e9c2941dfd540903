/*
 * Extracts the design text of a reply, either from raw text or from blocks that were already
 * split. Both parse methods find the body of the first closed design block and leave the rest to
 * artifactsOf. Without such a block, the section under a "Design" heading is used; without either,
 * the artifacts stay at their defaults.
 */
#include "utils/helper/ai/ai_response_helper.h"

#include "utils/helper/ai/ai_message_blocks.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <optional>

namespace {

// `designBody`: the body of the first closed design block, if any.
AiResponseArtifacts artifactsOf(const QString& text, const std::optional<QStringView>& designBody)
{
    AiResponseArtifacts artifacts;
    // A closed block wins even when its body is empty; the heading is then not looked for.
    if (designBody) {
        artifacts.designText = jsTrim(*designBody);
        return artifacts;
    }
    static const JsRegex heading(QStringLiteral("^#{1,3}[ \\t]*Design(?:[ \\t]+brief)?[ \\t]*$"),
                                 JsRegex::Multiline | JsRegex::CaseInsensitive);
    const JsRegexMatch match = heading.match(text);
    if (!match.hasMatch())
        return artifacts;
    static const JsRegex nextHeading(QStringLiteral("\\n#{1,3}\\s"));
    // The search starts at the end of the heading's line, before its line break, which nextHeading
    // needs to match a heading directly below.
    const JsRegexMatch next = nextHeading.match(text, match.end());
    // A heading of four or more marks does not end the section. "## Design\nBlue\n#### Type\n##
    // Code" gives "Blue\n#### Type".
    const qsizetype end = next.hasMatch() ? next.start() : text.size();
    artifacts.designText = jsTrim(QStringView(text).mid(match.end(), end - match.end()));
    return artifacts;
}

} // namespace

AiResponseArtifacts AiResponseHelper::parse(const QString& text)
{
    if (jsIsBlank(text))
        return {};
    // The lazy body ends at the first closing fence. A block still open does not match, so the
    // heading is tried.
    static const JsRegex designBlock(QStringLiteral("```orvane-design\\s*\\n([\\s\\S]*?)```"), JsRegex::Multiline);
    const JsRegexMatch block = designBlock.match(text);
    // The view points into text, which must outlive the call.
    return artifactsOf(text, block.hasMatch() ? std::optional(block.capturedView(1)) : std::nullopt);
}

AiResponseArtifacts AiResponseHelper::parse(const AiMessageBlocks& blocks)
{
    if (jsIsBlank(blocks.text()))
        return {};
    const QList<AiMessageBlocks::Span>& designs = blocks.closed(AiMessageBlocks::Kind::design);
    return artifactsOf(blocks.text(),
                       designs.isEmpty() ? std::nullopt : std::optional(blocks.bodyView(designs.constFirst())));
}
