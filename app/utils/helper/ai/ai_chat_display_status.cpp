// The checklist of a reply: status blocks and status rows of the work log,
// merged, reconciled with the work the log shows, and closed at the end.

#include "utils/helper/ai/ai_agent_work_block_helper.h"
#include "utils/helper/ai/ai_block_parse_cache.h"
#include "utils/helper/ai/ai_chat_display_helper.h"
#include "utils/helper/ai/ai_line_start.h"
#include "utils/helper/ai/ai_message_blocks.h"
#include "utils/helper/ai/ai_todo_verify_label_helper.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

namespace {

using StatusState = AiAgentWorkBlockHelper::StatusState;

// At most one flag comes out true. A state other than these three gives a step with all three
// false.
AiStatusStep stepOf(const QString& label, StatusState state)
{
    AiStatusStep step;
    step.label = label;
    step.active = state == StatusState::active;
    step.done = state == StatusState::done;
    step.skipped = state == StatusState::skipped;
    return step;
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path. A path that still ends
// in a slash after normalising gives an empty name, which callers have to rule out before
// comparing.
QString basename(const QString& path)
{
    const QString normalized = AiAgentWorkBlockHelper::normalizeBlockPath(path);
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

// Paths of one kind of work, prepared once per reconciliation so that each
// step costs a few set look-ups instead of a pass over every activity: two
// normalised paths match when equal or when their file names are equal (a
// "/"-suffix match implies equal file names for paths with a file name).
struct PathIndex {
    // Holds every added path, even one without a file name, so isEmpty asks this set and not the
    // names.
    QSet<QString> paths;
    QSet<QString> names;      // non-empty file names
    QStringList lowerNames;   // distinct, lower case, for labels without paths
    QSet<QString> lowerSeen;

    void add(const QString& path)
    {
        const QString normalized = AiAgentWorkBlockHelper::normalizeBlockPath(path);
        paths.insert(normalized);
        const QString name = normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.isEmpty())
            return;
        names.insert(name);
        const QString lower = name.toLower();
        // The set decides whether a lower-case name is new and the list is what matchesLabel
        // walks, so both have to be filled together.
        if (!lowerSeen.contains(lower)) {
            lowerSeen.insert(lower);
            lowerNames.append(lower);
        }
    }
    bool isEmpty() const { return paths.isEmpty(); }
    // Case-sensitive, unlike the label search below. With "lib/a.css" indexed, "src/a.css" matches
    // through its file name although the directories differ.
    bool matchesPath(const QString& labelPath) const
    {
        const QString normalized = AiAgentWorkBlockHelper::normalizeBlockPath(labelPath);
        if (paths.contains(normalized))
            return true;
        const QString name = normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
        return !name.isEmpty() && names.contains(name);
    }
    // The caller passes the label already in lower case, because lowerNames is compared with it as
    // it stands. Which of the two tests runs depends on whether the label names a path.
    bool matchesLabel(const QString& lowerLabel, const QStringList& labelPaths) const
    {
        if (!labelPaths.isEmpty()) {
            for (const QString& labelPath : labelPaths) {
                if (matchesPath(labelPath))
                    return true;
            }
            // A label that names paths is judged by them alone. Falling through to the name search
            // would let a mere substring satisfy a step that points at another file.
            return false;
        }
        // For labels such as "Update the Dockerfile": it has no known extension and so no path,
        // but it contains the indexed name "dockerfile".
        for (const QString& name : lowerNames) {
            if (lowerLabel.contains(name))
                return true;
        }
        return false;
    }
};

// The evidence that can complete a step, gathered in one pass over the activities and then only
// read while the steps are tested.
struct WorkIndex {
    bool anyCommandSucceeded = false;
    PathIndex explored;    // explore targets
    PathIndex settledCards; // file cards no longer streaming
    PathIndex edited;      // paths of write, replace and file blocks

    WorkIndex(const QList<AiActivityItem>& activities, const QStringList& editedPaths)
    {
        for (const AiActivityItem& item : activities) {
            switch (item.kind()) {
            case AiActivityKind::command:
                // One successful command is enough; a failed one before or after it does not take
                // the result back.
                anyCommandSucceeded = anyCommandSucceeded || item.command()->isSuccess;
                break;
            case AiActivityKind::explore:
                if (const auto& target = item.explore()->target; target && !target->isEmpty())
                    explored.add(*target);
                break;
            case AiActivityKind::fileDiff:
                // A card that is still streaming is work in progress, so it must not complete its
                // step yet.
                if (!item.fileDiff()->isStreaming)
                    settledCards.add(item.fileDiff()->path);
                break;
            default:
                break;
            }
        }
        for (const QString& path : editedPaths)
            edited.add(path);
    }
};

// Picks the evidence by the kind that inferStepKind reads from the label, then compares paths or
// names within that evidence only. An exploration therefore never completes an update step.
bool stepSatisfiedByActivities(const QString& label, const WorkIndex& work)
{
    const QStringList labelPaths = AiChatDisplayHelper::pathsInLabel(label);
    const QString lower = label.toLower();
    switch (AiChatDisplayHelper::inferStepKind(label)) {
    case AiChatDisplayHelper::StepKind::verify:
        // The label is not compared with the command: any successful command completes every
        // verify step.
        return work.anyCommandSucceeded;
    case AiChatDisplayHelper::StepKind::explore:
        return work.explored.matchesLabel(lower, labelPaths);
    case AiChatDisplayHelper::StepKind::update:
        // Edited paths count only for a label that names a path. A label without one can still be
        // completed by a settled card whose file name it contains.
        if (!labelPaths.isEmpty() && !work.edited.isEmpty() && work.edited.matchesLabel(lower, labelPaths))
            return true;
        return work.settledCards.matchesLabel(lower, labelPaths);
    case AiChatDisplayHelper::StepKind::other:
        // Such a step is never completed by activities, only by its own status lines or by
        // finalizeStatusSteps.
        return false;
    }
    return false;
}

} // namespace

// Lines that do not read as a status are skipped and the order of the rest is kept. Repeated
// labels stay in the result; dedupeStatusSteps merges them later, once all sources are joined.
QList<AiStatusStep> AiChatDisplayHelper::parseStatusLines(const QString& body,
                                                          const std::optional<QString>& projectTypeId)
{
    QList<AiStatusStep> steps;
    for (const QStringView line : QStringView(body).split(u'\n')) {
        const auto status = AiAgentWorkBlockHelper::readStatusLine(line);
        if (!status)
            continue;
        // Trimmed after normalising, since that is the form in which dedupeStatusSteps compares
        // labels. Without it "Run" and "Run " would be two steps.
        const QString label = jsTrim(AiTodoVerifyLabelHelper::normalize(status->label, projectTypeId));
        if (!label.isEmpty())
            steps.append(stepOf(label, status->state));
    }
    return steps;
}

namespace {

// The status blocks of a message and the paths it edits, as found in its text.
struct StatusSources {
    QStringList closedBodies;
    // While streaming: the body after the first status opener.
    std::optional<QString> openBody;
    QStringList editedPaths;
};

// `blockCache`: readings of unchanged blocks kept from earlier parses; none
// to read every block.
QList<AiStatusStep> resolveFrom(const StatusSources& sources, const QList<AiActivityItem>& activities,
                                bool isStreaming, const std::optional<QString>& projectTypeId,
                                AiBlockParseCache* blockCache)
{
    // Sources are appended from the one that yields to the one that wins: closed blocks, the open
    // block, then status activities. dedupeStatusSteps lets the last entry for a label decide its
    // flags, so changing this order changes which source is believed.
    QList<AiStatusStep> steps;
    for (const QString& body : sources.closedBodies) {
        const auto read = [&] { return AiChatDisplayHelper::parseStatusLines(body, projectTypeId); };
        steps += blockCache ? blockCache->get<QList<AiStatusStep>>(AiBlockParseCache::Reading::statusLines, body, read)
                            : read();
    }
    // The open-block reader takes the first opener; when that block is closed
    // it would read it again, and its older flags would win over a later
    // block's update of the same step.
    if (isStreaming && sources.openBody) {
        const QString& open = *sources.openBody;
        if (sources.closedBodies.isEmpty() || jsTrim(sources.closedBodies.constFirst()) != jsTrim(open))
            steps += AiChatDisplayHelper::parseStatusLines(open, projectTypeId);
    }
    for (const AiActivityItem& item : activities) {
        if (item.kind() != AiActivityKind::status)
            continue;
        const AiStatusActivity* status = item.status();
        // Gets the same normalising and trimming as the labels from blocks, otherwise one step
        // reported both ways would show twice.
        const QString label = jsTrim(AiTodoVerifyLabelHelper::normalize(jsTrim(status->label), projectTypeId));
        if (label.isEmpty())
            continue;
        AiStatusStep step;
        step.label = label;
        step.active = status->isActive;
        step.done = status->isDone;
        steps.append(step);
    }
    // The order of these four passes matters. Reconciling needs one entry per label, and the steps
    // it completes can be the progress that lets finalizeStatusSteps close the list. Hiding comes
    // last so that steps covered by a file card still count in both passes. It can therefore
    // remove the active step, leaving a streaming list with none marked active.
    steps = AiChatDisplayHelper::dedupeStatusSteps(steps);
    steps = AiChatDisplayHelper::reconcileStatusWithActivities(steps, activities, isStreaming, sources.editedPaths);
    steps = AiChatDisplayHelper::finalizeStatusSteps(steps, isStreaming);
    return AiChatDisplayHelper::hideFileDiffDuplicateStatusSteps(steps, activities);
}

} // namespace

namespace {

// The text itself or the blocks found in it: the work-block readers take both.
template <class Source>
StatusSources statusSourcesOf(const Source& source, bool isStreaming)
{
    // The same text is read twice while streaming, first for closed blocks only and then with an
    // unclosed one included. Once streaming has ended, the second reading is left out and only
    // closed blocks supply status lines.
    StatusSources sources;
    sources.closedBodies = AiAgentWorkBlockHelper::statusBodies(source, false);
    if (isStreaming) {
        const QStringList bodies = AiAgentWorkBlockHelper::statusBodies(source, true);
        // More bodies than closed ones means that a block is still open, and it is the last one.
        // Equal counts leave openBody unset.
        if (bodies.size() > sources.closedBodies.size())
            sources.openBody = bodies.constLast();
    }
    sources.editedPaths = AiAgentWorkBlockHelper::editedPaths(source);
    return sources;
}

} // namespace

// Reads from the raw text without a cache, so each call parses every status block again.
QList<AiStatusStep> AiChatDisplayHelper::resolveStatusSteps(const QList<AiActivityItem>& activities, bool isStreaming,
                                                            const std::optional<QString>& projectTypeId,
                                                            const QString& text)
{
    return resolveFrom(statusSourcesOf(text, isStreaming), activities, isStreaming, projectTypeId, nullptr);
}

// Same result path as the text overload, but closed blocks whose body is unchanged can be taken
// from the cache that comes with the blocks. The open block is parsed on each call.
QList<AiStatusStep> AiChatDisplayHelper::resolveStatusSteps(const QList<AiActivityItem>& activities, bool isStreaming,
                                                            const std::optional<QString>& projectTypeId,
                                                            const AiMessageBlocks& blocks)
{
    return resolveFrom(statusSourcesOf(blocks, isStreaming), activities, isStreaming, projectTypeId, blocks.cache());
}

// A repeated label keeps its first position and takes its last flags. A pending, B active, A done
// becomes A done, B active, so the list does not jump while updates arrive.
QList<AiStatusStep> AiChatDisplayHelper::dedupeStatusSteps(const QList<AiStatusStep>& steps)
{
    QList<AiStatusStep> result;
    QHash<QString, qsizetype> indexByLabel;
    for (const AiStatusStep& step : steps) {
        const auto it = indexByLabel.constFind(step.label);
        if (it == indexByLabel.constEnd()) {
            // The size before the append is the index that the new step is about to get.
            indexByLabel.insert(step.label, result.size());
            result.append(step);
        } else {
            // The whole step is replaced, not merged: a later pending entry also takes back an
            // earlier done.
            result[*it] = step;
        }
    }
    return result;
}

// Marks open steps as done when the work index holds evidence for them, then, while streaming,
// moves the active mark to the first step still open. Steps are only ever closed here, never
// reopened.
QList<AiStatusStep> AiChatDisplayHelper::reconcileStatusWithActivities(const QList<AiStatusStep>& steps,
                                                                       const QList<AiActivityItem>& activities,
                                                                       bool isStreaming,
                                                                       const QStringList& editedPaths)
{
    // Without any evidence the flags stay exactly as reported, so the rule of a single active step
    // below is not applied either.
    if (steps.isEmpty() || (activities.isEmpty() && editedPaths.isEmpty()))
        return steps;
    const WorkIndex work(activities, editedPaths);
    QList<AiStatusStep> result;
    result.reserve(steps.size());
    for (const AiStatusStep& step : steps) {
        if (step.isFinished() || !stepSatisfiedByActivities(step.label, work)) {
            result.append(step);
            continue;
        }
        // done and active are changed together, so that a completed step does not also show as
        // running.
        AiStatusStep done = step;
        done.done = true;
        done.active = false;
        result.append(done);
    }
    if (!isStreaming)
        return result;
    // Example while streaming: A pending but proven by the work, B pending, C active. A becomes
    // done, B is the first unfinished step and becomes active, and C loses its active mark.
    qsizetype first = -1;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (!result[i].isFinished()) {
            first = i;
            break;
        }
    }
    // With everything finished there is no step to mark, and the flags are returned untouched.
    if (first < 0)
        return result;
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].active = i == first;
    return result;
}

// When the turn is over, a list on which any progress was made is closed as a whole, since no
// later update will close the remaining steps. A list without any progress is returned as it is,
// so an untouched plan is not shown as completed.
QList<AiStatusStep> AiChatDisplayHelper::finalizeStatusSteps(const QList<AiStatusStep>& steps, bool isStreaming)
{
    const bool anyProgress =
        std::any_of(steps.cbegin(), steps.cend(), [](const AiStatusStep& step) { return step.hasProgress(); });
    if (isStreaming || steps.isEmpty() || !anyProgress)
        return steps;
    QList<AiStatusStep> result = steps;
    for (AiStatusStep& step : result) {
        // A skipped step keeps its state; marking it done would claim work that was not carried
        // out.
        if (step.skipped)
            continue;
        step.done = true;
        step.active = false;
    }
    return result;
}

// Drops "Explore" and "Update" steps that list a file already shown as a card. Names are compared
// in lower case on both sides, and steps worded in any other way are kept.
QList<AiStatusStep> AiChatDisplayHelper::hideFileDiffDuplicateStatusSteps(const QList<AiStatusStep>& steps,
                                                                          const QList<AiActivityItem>& activities)
{
    QSet<QString> cardNames;
    for (const AiActivityItem& item : activities) {
        if (item.kind() != AiActivityKind::fileDiff)
            continue;
        const QString name = basename(item.fileDiff()->path).toLower();
        if (!name.isEmpty())
            cardNames.insert(name);
    }
    if (cardNames.isEmpty())
        return steps;
    // Matches a label like "Update — a.css, b.js" and captures the list behind the dash or colon.
    // A label such as "Update the menu" has no separator there and does not match.
    static const JsRegex listStep(QStringLiteral("^(?:explore|update)\\s*[—\\-:]\\s*(.+)$"), JsRegex::CaseInsensitive);
    static const JsRegex comma(QStringLiteral("\\s*,\\s*"));
    QList<AiStatusStep> kept;
    for (const AiStatusStep& step : steps) {
        const QString label = jsTrim(step.label);
        // The first-letter test saves running the pattern on labels that cannot begin with either
        // word; the default match then counts as no match and the step is kept.
        const JsRegexMatch match = aiLineMayStartWith(label, u"eu") ? listStep.match(label) : JsRegexMatch();
        bool duplicate = false;
        if (match.hasMatch()) {
            // One listed file with a card hides the whole step: "Update — a.css, b.js" disappears
            // when only b.js has a card.
            for (const QString& rawItem : comma.split(jsTrim(match.captured(1)))) {
                const QString item = rawItem.toLower();
                const QString itemName = basename(rawItem).toLower();
                for (const QString& name : cardNames) {
                    // The item may carry words before the name ("the main.dart" ends with
                    // "main.dart") or be the shorter form ("card.dart" for the card
                    // "user_card.dart"). The empty check is needed because every string ends with
                    // an empty one.
                    if (itemName == name || item.endsWith(name) || (!itemName.isEmpty() && name.endsWith(itemName))) {
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate)
                    break;
            }
        }
        if (!duplicate)
            kept.append(step);
    }
    return kept;
}

// Searches from the end, so when several steps are active the latest one gives the label. Empty
// when not streaming or when no step is active.
QString AiChatDisplayHelper::streamingStatusLabel(const QList<AiStatusStep>& steps, bool isStreaming)
{
    if (!isStreaming)
        return {};
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        if (steps[i].active)
            return steps[i].label;
    }
    return {};
}

namespace {

bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// `\b(word|...)\b` (the boundary of a script pattern: ASCII word characters).
bool holdsWord(QStringView text, std::initializer_list<QStringView> words)
{
    // The text must already be in lower case, as the words are. The search resumes one character
    // after a rejected hit: in "thread read", the "read" inside "thread" fails the boundary test
    // at position 2 and the one at position 7 passes. "test" is not found in "tests".
    for (const QStringView word : words) {
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            const qsizetype end = at + word.size();
            if ((at == 0 || !isAsciiWordCharacter(text[at - 1]))
                && (end == text.size() || !isAsciiWordCharacter(text[end])))
                return true;
        }
    }
    return false;
}

} // namespace

// The order of the tests settles labels that hold several of the words. "Update and verify a.js"
// is verify, because that group is asked first, and "Read and fix a.js" is update, because a
// change word overrules reading.
AiChatDisplayHelper::StepKind AiChatDisplayHelper::inferStepKind(const QString& label)
{
    const QString lower = label.toLower();
    const std::initializer_list<QStringView> changeWords = {u"update", u"edit", u"modify", u"replace", u"implement",
                                                            u"fix"};
    if (holdsWord(lower, {u"verify", u"validate", u"lint", u"analyze", u"analyse"}))
        return StepKind::verify;
    const bool change = holdsWord(lower, changeWords);
    // "add", "create" and "write" are not among changeWords, so they yield to a reading word:
    // "Read the notes and add a test" is explore.
    if (holdsWord(lower, {u"explore", u"read", u"inspect", u"grep", u"search"}) && !change)
        return StepKind::explore;
    if (change || holdsWord(lower, {u"add", u"create", u"write"}))
        return StepKind::update;
    // Asked last because these words often accompany other work: "Add a test" has already been
    // taken as update.
    if (holdsWord(lower, {u"check", u"test"}))
        return StepKind::verify;
    return StepKind::other;
}

namespace {

// The same extensions are spelled out in the pattern of pathsInLabelByPattern. A new one has to go
// into both, otherwise a label would give different paths depending on whether it is pure ASCII.
const QStringList labelPathExtensions = {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("css"),
                                         QStringLiteral("js"),   QStringLiteral("mjs"), QStringLiteral("dart"),
                                         QStringLiteral("yaml"), QStringLiteral("yml"), QStringLiteral("json"),
                                         QStringLiteral("kt"),   QStringLiteral("swift"), QStringLiteral("xml"),
                                         QStringLiteral("gradle"), QStringLiteral("ts"), QStringLiteral("tsx"),
                                         QStringLiteral("jsx"),  QStringLiteral("vue")};

bool isAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The hand-written form of `[\w.-]` in the pattern; the two must accept the same characters.
bool isPathNameChar(char16_t c)
{
    return isAsciiWordChar(c) || c == u'.' || c == u'-';
}

// Where a path found at `start` ends, as the pattern reads it: the most
// directory segments first, then within the last segment the rightmost dot
// followed by a whole word that is a known extension; -1 when none.
qsizetype labelPathEnd(QStringView label, qsizetype start)
{
    const qsizetype n = label.size();
    // Half-open ranges [from, to) of the parts between slashes. The last range may be empty, as in
    // "lib/ ".
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 8> segments;
    qsizetype i = start;
    for (;;) {
        qsizetype j = i;
        while (j < n && isPathNameChar(label[j].unicode()))
            ++j;
        segments.append({i, j});
        if (j == i || j >= n || label[j] != u'/')
            break;
        i = j + 1;
    }
    // Goes back to earlier segments when the last one has no known extension: in "a.js/notes" the
    // path found is "a.js".
    for (qsizetype k = segments.size() - 1; k >= 0; --k) {
        const auto [from, to] = segments[k];
        // Stopping above `from` demands at least one character before the dot, so ".css" alone is
        // not a path. In "main.dart.bak" the last dot leads to the unknown "bak", the one before
        // it to "dart", and the path ends after "main.dart".
        for (qsizetype dot = to - 1; dot > from; --dot) {
            if (label[dot] != u'.')
                continue;
            // The extension is the whole run of word characters, so "a.json" is compared as "json"
            // and never stops at "js".
            qsizetype end = dot + 1;
            while (end < n && isAsciiWordChar(label[end].unicode()))
                ++end;
            const QStringView extension = label.sliced(dot + 1, end - dot - 1);
            for (const QString& known : labelPathExtensions) {
                if (extension.compare(known, Qt::CaseInsensitive) == 0)
                    return end;
            }
        }
    }
    return -1;
}

bool isAsciiText(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// Finds the paths from left to right with a scan that gives what the pattern gives, without
// running it on ordinary labels. Results are normalised, in label order, and may repeat.
QStringList AiChatDisplayHelper::pathsInLabel(const QString& label)
{
    // Caseless matching folds a few non-ASCII letters onto ASCII ones: such
    // labels keep the pattern.
    if (!label.contains(u'.'))
        return {};
    // This also covers labels with a long dash as separator, which is why the scan below tests for
    // the plain hyphen only.
    if (!isAsciiText(label))
        return pathsInLabelByPattern(label);
    QStringList paths;
    const QStringView text(label);
    const qsizetype n = text.size();
    qsizetype from = 0;
    while (from < n) {
        qsizetype start = -1;
        qsizetype end = -1;
        for (qsizetype p = from; p < n && end < 0; ++p) {
            // A path opens the label, or follows white space, a bracket or a dash.
            if (p == 0 && (end = labelPathEnd(text, 0)) >= 0) {
                start = 0;
                break;
            }
            const char16_t c = text[p].unicode();
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'('
                || c == u'-') {
                // `start` keeps the separator, as the pattern's match does, and the loop below
                // strips it. In "Update (lib/a.css) b.js" the bracket at 7 opens a path that ends
                // at 17, and the found piece is "(lib/a.css".
                if ((end = labelPathEnd(text, p + 1)) >= 0)
                    start = p;
            }
        }
        if (end < 0)
            break;
        QStringView found = text.sliced(start, end - start);
        while (!found.isEmpty() && (jsIsWhiteSpace(found.front().unicode()) || found.front() == u'(' || found.front() == u'-'))
            found = found.sliced(1);
        const QString normalized = AiAgentWorkBlockHelper::normalizeBlockPath(found);
        if (!normalized.isEmpty())
            paths.append(normalized);
        // The next search begins right behind this path, so the separator that follows it can open
        // the next one. `end` lies beyond `from`, which guarantees that the loop ends.
        from = end;
    }
    return paths;
}

// The reading for labels with non-ASCII characters, and the rule that the scan in pathsInLabel has
// to reproduce. The long dash counts as a separator here.
QStringList AiChatDisplayHelper::pathsInLabelByPattern(const QString& label)
{
    static const JsRegex path(QStringLiteral("(?:^|[\\s(—-])(?:[\\w.-]+/)*[\\w.-]+\\.(?:html?|css|js|mjs|dart|yaml|yml|"
                                             "json|kt|swift|xml|gradle|ts|tsx|jsx|vue)\\b"),
                              JsRegex::CaseInsensitive);
    QStringList paths;
    if (!label.contains(u'.'))
        return paths;
    for (const JsRegexMatch& match : path.allMatches(label)) {
        // `^[\s(—-]+`: the white space, brackets and dashes the match may start with.
        QStringView found = match.capturedView(0);
        while (!found.isEmpty()
               && (jsIsWhiteSpace(found.front().unicode()) || found.front() == u'(' || found.front() == u'\u2014'
                   || found.front() == u'-'))
            found = found.sliced(1);
        const QString normalized = AiAgentWorkBlockHelper::normalizeBlockPath(found);
        if (!normalized.isEmpty())
            paths.append(normalized);
    }
    return paths;
}

// Two paths match when they are equal, when one is the tail of the other at a slash, or when only
// the file names agree: "x/a.css" matches "y/a.css". PathIndex::matchesPath applies the same rule,
// so a change here belongs there too.
bool AiChatDisplayHelper::activityPathMatches(const QString& a, const QString& b)
{
    const QString first = AiAgentWorkBlockHelper::normalizeBlockPath(a);
    const QString second = AiAgentWorkBlockHelper::normalizeBlockPath(b);
    if (first == second)
        return true;
    if (first.endsWith(QLatin1Char('/') + second) || second.endsWith(QLatin1Char('/') + first))
        return true;
    const QString firstName = basename(first);
    // Without the empty check two paths that both lack a file name would count as the same file.
    return !firstName.isEmpty() && firstName == basename(second);
}
