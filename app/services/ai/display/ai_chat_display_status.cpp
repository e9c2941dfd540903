// The checklist of a reply: status blocks and status rows of the work log,
// merged, reconciled with the work the log shows, and closed at the end.

#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/project/ai_line_start.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/core/ai_packed_strings.h"
#include "services/ai/display/ai_todo_verify_label_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using StatusState = AiAgentWorkBlockHelper::StatusState;

AiStatusStep stepOf(const QString& label, StatusState state)
{
    AiStatusStep step;
    step.label = label;
    step.active = state == StatusState::active;
    step.done = state == StatusState::done;
    step.skipped = state == StatusState::skipped;
    return step;
}

QString basename(const QString& path)
{
    const QString normalized = AiAgentWorkBlockHelper::normalizeBlockPath(path);
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

// jsTrim that shares the text instead of copying it when there is nothing to trim.
QString trimmedShared(const QString& text)
{
    const QStringView trimmed = jsTrimmedView(text);
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

// normalizeBlockPath as a view into `raw` whenever it only trims and drops a
// leading slash; `storage` holds the copy when a backslash had to be turned.
QStringView normalizedPathView(QStringView raw, QString& storage)
{
    QStringView path = jsTrimmedView(raw);
    if (path.contains(u'\\')) {
        storage = AiAgentWorkBlockHelper::normalizeBlockPath(raw);
        return storage;
    }
    if (path.startsWith(u'/'))
        path = path.sliced(1);
    return path;
}

QStringView fileNameOf(QStringView normalized)
{
    return normalized.sliced(normalized.lastIndexOf(u'/') + 1);
}

// The paths of a label as pathsInLabel gives them, as views into the label
// where they need no copy (ASCII labels, read by hand) and into `storage`
// otherwise.
void labelPathViews(const QString& label, QVarLengthArray<QStringView, 4>& paths, QStringList& storage);

// Paths of one kind of work, indexed once per reconciliation so that each
// step costs a few set look-ups instead of a pass over every activity: two
// normalised paths match when equal or when their file names are equal (a
// "/"-suffix match implies equal file names for paths with a file name).
// The views point into the activities, which outlive the index, or into
// `copies`. The file names are indexed when a path first fails to match.
struct PathIndex {
    QList<QStringView> all;
    QSet<QStringView> paths;
    QList<QString> copies; // normalised paths that had backslashes turned
    mutable std::optional<QSet<QStringView>> names; // non-empty file names
    // Distinct lower-case file names, for labels without paths.
    mutable std::optional<QStringList> lowerNames;

    void add(QStringView path)
    {
        QString storage;
        QStringView normalized = normalizedPathView(path, storage);
        if (!storage.isNull()) {
            copies.append(storage);
            normalized = copies.constLast();
        }
        all.append(normalized);
        paths.insert(normalized);
    }
    void reserve(qsizetype count)
    {
        all.reserve(count);
        paths.reserve(count);
    }
    bool isEmpty() const { return paths.isEmpty(); }
    const QSet<QStringView>& fileNames() const
    {
        if (!names) {
            names.emplace();
            for (const QStringView path : all) {
                if (const QStringView name = fileNameOf(path); !name.isEmpty())
                    names->insert(name);
            }
        }
        return *names;
    }
    bool matchesPath(QStringView labelPath) const
    {
        QString storage;
        const QStringView normalized = normalizedPathView(labelPath, storage);
        if (paths.contains(normalized))
            return true;
        const QStringView name = fileNameOf(normalized);
        return !name.isEmpty() && fileNames().contains(name);
    }
    const QStringList& lowerNamesOf() const
    {
        // The order of the names does not change which label matches.
        if (!lowerNames) {
            QSet<QString> seen;
            lowerNames.emplace();
            for (const QStringView name : fileNames()) {
                QString lower = name.toString().toLower();
                if (!seen.contains(lower)) {
                    seen.insert(lower);
                    lowerNames->append(lower);
                }
            }
        }
        return *lowerNames;
    }
    bool matchesLabel(const QString& label, const QVarLengthArray<QStringView, 4>& labelPaths) const
    {
        if (!labelPaths.isEmpty()) {
            for (const QStringView labelPath : labelPaths) {
                if (matchesPath(labelPath))
                    return true;
            }
            return false;
        }
        if (fileNames().isEmpty())
            return false;
        const QString lower = label.toLower();
        for (const QString& name : lowerNamesOf()) {
            if (lower.contains(name))
                return true;
        }
        return false;
    }
};

// What the work of a reply offers the steps, each part gathered the first
// time a step asks for it.
class WorkIndex {
public:
    WorkIndex(const QList<AiActivityItem>& activities, std::function<const QStringList&()> editedPaths)
        : m_activities(activities)
        , m_editedPaths(std::move(editedPaths))
    {
    }

    bool anyCommandSucceeded() const
    {
        if (!m_anyCommandSucceeded) {
            m_anyCommandSucceeded = std::any_of(m_activities.cbegin(), m_activities.cend(), [](const AiActivityItem& item) {
                return item.kind() == AiActivityKind::command && item.command()->isSuccess;
            });
        }
        return *m_anyCommandSucceeded;
    }
    // Explore targets.
    const PathIndex& explored() const
    {
        if (!m_explored) {
            m_explored.emplace();
            for (const AiActivityItem& item : m_activities) {
                if (item.kind() != AiActivityKind::explore)
                    continue;
                if (const auto& target = item.explore()->target; target && !target->isEmpty())
                    m_explored->add(*target);
            }
        }
        return *m_explored;
    }
    // File cards no longer streaming.
    const PathIndex& settledCards() const
    {
        if (!m_settledCards) {
            m_settledCards.emplace();
            m_settledCards->reserve(std::count_if(m_activities.cbegin(), m_activities.cend(), isSettledCard));
            for (const AiActivityItem& item : m_activities) {
                if (isSettledCard(item))
                    m_settledCards->add(item.fileDiff()->path);
            }
        }
        return *m_settledCards;
    }
    // Paths of write, replace and file blocks.
    const PathIndex& edited() const
    {
        if (!m_edited) {
            m_edited.emplace();
            for (const QString& path : m_editedPaths())
                m_edited->add(path);
        }
        return *m_edited;
    }

private:
    static bool isSettledCard(const AiActivityItem& item)
    {
        return item.kind() == AiActivityKind::fileDiff && !item.fileDiff()->isStreaming;
    }

    const QList<AiActivityItem>& m_activities;
    std::function<const QStringList&()> m_editedPaths;
    mutable std::optional<bool> m_anyCommandSucceeded;
    mutable std::optional<PathIndex> m_explored;
    mutable std::optional<PathIndex> m_settledCards;
    mutable std::optional<PathIndex> m_edited;
};

bool stepSatisfiedByActivities(const QString& label, const WorkIndex& work)
{
    const auto kind = AiChatDisplayHelper::inferStepKind(label);
    if (kind == AiChatDisplayHelper::StepKind::other)
        return false;
    if (kind == AiChatDisplayHelper::StepKind::verify)
        return work.anyCommandSucceeded();
    QVarLengthArray<QStringView, 4> labelPaths;
    QStringList storage;
    labelPathViews(label, labelPaths, storage);
    if (kind == AiChatDisplayHelper::StepKind::explore)
        return work.explored().matchesLabel(label, labelPaths);
    // Either kind of edit finishes an update: the cards, built from the
    // activities, are asked first; the edited paths need a look at the text.
    if (work.settledCards().matchesLabel(label, labelPaths))
        return true;
    return !labelPaths.isEmpty() && !work.edited().isEmpty() && work.edited().matchesLabel(label, labelPaths);
}

// Whether every code unit of `text` is ASCII; eight a step where SSE2 is there.
bool isAllAscii(QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    char16_t any = 0;
#if defined(__SSE2__)
    __m128i units = _mm_setzero_si128();
    for (; end - p >= 8; p += 8)
        units = _mm_or_si128(units, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128i pastAscii = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(pastAscii, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    for (; p != end; ++p)
        any |= *p;
    return any < 0x80;
}

// Whether `text` holds a carriage return or a line feed; eight places a step
// where SSE2 is there.
bool holdsLineBreak(QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16(short(u'\n'));
    const __m128i carriageReturn = _mm_set1_epi16(short(u'\r'));
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, feed), _mm_cmpeq_epi16(units, carriageReturn))) != 0)
            return true;
    }
#endif
    for (; p != end; ++p) {
        if (*p == u'\r' || *p == u'\n')
            return true;
    }
    return false;
}

// readStatusLine on its usual form, an ASCII line of a state word, a colon
// or bar and the label, read in one pass: the state and the label (a part of
// `line`); none for any other line, which is left to readStatusLine.
std::optional<std::pair<StatusState, QStringView>> usualStatusLine(QStringView line)
{
    using State = StatusState;
    static constexpr std::pair<std::u16string_view, State> words[] = {
        {u"active", State::active}, {u"done", State::done}, {u"pending", State::pending}, {u"skipped", State::skipped}};
    const QChar* text = line.data();
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && aiIsAsciiSpace(text[from]))
        ++from;
    while (to > from && aiIsAsciiSpace(text[to - 1]))
        --to;
    if (from == to)
        return std::nullopt;
    const char16_t first = text[from].unicode() | 0x20;
    const auto word = std::find_if(std::begin(words), std::end(words),
                                   [&](const auto& entry) { return entry.first.front() == first; });
    if (word == std::end(words) || to - from <= qsizetype(word->first.size()))
        return std::nullopt;
    qsizetype i = from + 1;
    for (size_t k = 1; k < word->first.size(); ++k, ++i) {
        const char16_t c = text[i].unicode();
        if (aiLowerAscii(c) != word->first[k])
            return std::nullopt;
    }
    while (i < to && aiIsAsciiSpace(text[i]))
        ++i;
    if (i == to || (text[i] != u':' && text[i] != u'|'))
        return std::nullopt;
    ++i;
    while (i < to && aiIsAsciiSpace(text[i]))
        ++i;
    if (i == to)
        return std::nullopt;
    const qsizetype labelStart = i;
    // ASCII only (the white space trimmed is then all there is) and one line.
    if (!isAllAscii(line) || holdsLineBreak(line.sliced(labelStart, to - labelStart)))
        return std::nullopt;
    return std::pair{word->second, line.sliced(labelStart, to - labelStart)};
}

// The steps of a status block body, each line read on its own, added to `steps`.
// The labels of the usual lines read last, each with what it normalises to
// (for one project type): a checklist repeats its steps in every block, the
// verification step above all, and a repeated one is neither copied nor
// normalised again. A label found again is passed over once when its place
// comes to be taken, so that the one repeated in every block stays while the
// new labels of each block come and go.
class LabelMemo {
public:
    const QString* find(QStringView label)
    {
        for (Entry& entry : m_entries) {
            // Compared in place: the library's compare is a call for each.
            if (!entry.raw.isNull() && entry.raw.size() == label.size()
                && std::memcmp(entry.raw.constData(), label.utf16(), size_t(label.size()) * sizeof(char16_t)) == 0) {
                entry.foundAgain = true;
                return &entry.normalised;
            }
        }
        return nullptr;
    }
    void add(QString raw, QString normalised)
    {
        // Each entry passed over loses its mark: one round at most.
        while (m_entries[m_next].foundAgain) {
            m_entries[m_next].foundAgain = false;
            m_next = (m_next + 1) % m_entries.size();
        }
        m_entries[m_next] = {std::move(raw), std::move(normalised), false};
        m_next = (m_next + 1) % m_entries.size();
    }

    // A new label of the checklist as a string. The labels of the blocks
    // read one after another share buffers of a few lines' room each.
    QString copy(QStringView label) { return m_labels.room(label.size(), 1).add(label); }

private:
    AiPackedStringRun m_labels{aiPackedRunRoom};
    struct Entry {
        QString raw;
        QString normalised;
        bool foundAgain = false;
    };
    std::array<Entry, 4> m_entries;
    size_t m_next = 0;
};

void appendStatusLines(QStringView body, const std::optional<QString>& projectTypeId, QList<AiStatusStep>& steps,
                       LabelMemo& memo)
{
    for (qsizetype from = 0; from <= body.size();) {
        qsizetype lineEnd = aiIndexOfChar(body, u'\n', from);
        if (lineEnd < 0)
            lineEnd = body.size();
        const QStringView line = body.sliced(from, lineEnd - from);
        from = lineEnd + 1;
        QString label;
        QString raw;
        StatusState state = StatusState::pending;
        if (const auto usual = usualStatusLine(line)) {
            state = usual->first;
            if (const QString* known = memo.find(usual->second)) {
                if (!known->isEmpty())
                    steps.append(stepOf(*known, state));
                continue;
            }
            label = memo.copy(usual->second);
            raw = label;
        } else if (const auto status = AiAgentWorkBlockHelper::readStatusLine(line)) {
            state = status->state;
            label = status->label;
        } else {
            continue;
        }
        label = trimmedShared(AiTodoVerifyLabelHelper::normalize(label, projectTypeId));
        if (!raw.isNull())
            memo.add(std::move(raw), label);
        if (!label.isEmpty())
            steps.append(stepOf(label, state));
    }
}

QList<AiStatusStep> statusLinesOf(QStringView body, const std::optional<QString>& projectTypeId)
{
    QList<AiStatusStep> steps;
    LabelMemo memo;
    appendStatusLines(body, projectTypeId, steps, memo);
    return steps;
}

// The reconciliation, on the steps in place, with the edited paths read only
// when a step needs them.
void reconcileInPlace(QList<AiStatusStep>& steps, const QList<AiActivityItem>& activities, bool isStreaming,
                      const std::function<const QStringList&()>& editedPaths)
{
    if (steps.isEmpty() || (activities.isEmpty() && editedPaths().isEmpty()))
        return;
    const WorkIndex work(activities, editedPaths);
    for (AiStatusStep& step : steps) {
        if (!step.isFinished() && stepSatisfiedByActivities(step.label, work)) {
            step.done = true;
            step.active = false;
        }
    }
    if (!isStreaming)
        return;
    const auto first =
        std::find_if(steps.cbegin(), steps.cend(), [](const AiStatusStep& step) { return !step.isFinished(); });
    if (first == steps.cend())
        return;
    const qsizetype firstIndex = first - steps.cbegin();
    for (qsizetype i = 0; i < steps.size(); ++i)
        steps[i].active = i == firstIndex;
}

void finalizeInPlace(QList<AiStatusStep>& steps, bool isStreaming)
{
    const bool anyProgress =
        std::any_of(steps.cbegin(), steps.cend(), [](const AiStatusStep& step) { return step.hasProgress(); });
    if (isStreaming || steps.isEmpty() || !anyProgress)
        return;
    for (AiStatusStep& step : steps) {
        if (step.skipped)
            continue;
        step.done = true;
        step.active = false;
    }
}

} // namespace

QList<AiStatusStep> AiChatDisplayHelper::parseStatusLines(const QString& body,
                                                          const std::optional<QString>& projectTypeId)
{
    return statusLinesOf(body, projectTypeId);
}

namespace {

// The status blocks of a message and the paths it edits, as found in its text.
struct StatusSources {
    // Views into the message text, or into `bodies` when read from the text.
    QList<QStringView> closedBodies;
    QStringList bodies;
    // While streaming: the body after the first status opener.
    std::optional<QString> openBody;
    // Read when a step first needs them.
    std::function<QStringList()> readEditedPaths;
};

// dedupeStatusSteps on the steps in place: each label keeps its first place
// and takes the last step's flags. The index views the text of the labels
// kept, which stays where it is while the steps are moved about.
void dedupeInPlace(QList<AiStatusStep>& steps)
{
    // Each label's place plus one; 0 for a label just met.
    QHash<QStringView, qsizetype> placeByLabel;
    placeByLabel.reserve(steps.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        qsizetype& place = placeByLabel[steps[i].label];
        if (place == 0) {
            if (kept != i)
                steps[kept] = std::move(steps[i]);
            place = ++kept;
        } else {
            AiStatusStep& first = steps[place - 1];
            QString label = std::move(first.label);
            first = std::move(steps[i]);
            first.label = std::move(label);
        }
    }
    steps.resize(kept);
}

// `blockCache`: readings of unchanged blocks kept from earlier parses; none
// to read every block.
QList<AiStatusStep> resolveFrom(const StatusSources& sources, const QList<AiActivityItem>& activities,
                                bool isStreaming, const std::optional<QString>& projectTypeId,
                                AiBlockParseCache* blockCache)
{
    QList<AiStatusStep> steps;
    LabelMemo memo;
    for (const QStringView body : sources.closedBodies) {
        if (blockCache) {
            const QString key = body.toString();
            steps += blockCache->get<QList<AiStatusStep>>(AiBlockParseCache::Reading::statusLines, key,
                                                          [&] { return statusLinesOf(key, projectTypeId); });
        } else {
            appendStatusLines(body, projectTypeId, steps, memo);
        }
    }
    // The open-block reader takes the first opener; when that block is closed
    // it would read it again, and its older flags would win over a later
    // block's update of the same step.
    if (isStreaming && sources.openBody) {
        const QString& open = *sources.openBody;
        if (sources.closedBodies.isEmpty() || jsTrimmedView(sources.closedBodies.constFirst()) != jsTrimmedView(open))
            appendStatusLines(open, projectTypeId, steps, memo);
    }
    for (const AiActivityItem& item : activities) {
        if (item.kind() != AiActivityKind::status)
            continue;
        const AiStatusActivity* status = item.status();
        const QString label =
            trimmedShared(AiTodoVerifyLabelHelper::normalize(trimmedShared(status->label), projectTypeId));
        if (label.isEmpty())
            continue;
        AiStatusStep step;
        step.label = label;
        step.active = status->isActive;
        step.done = status->isDone;
        steps.append(step);
    }
    dedupeInPlace(steps);
    // A finished reply whose checklist has moved at all is closed whole: every
    // step not skipped ends done and inactive, what the work shows or not.
    // The work need not be read then.
    const bool closedWhole = !isStreaming && std::any_of(steps.cbegin(), steps.cend(), [](const AiStatusStep& step) {
        return step.hasProgress();
    });
    if (!closedWhole) {
        std::optional<QStringList> editedPaths;
        reconcileInPlace(steps, activities, isStreaming, [&]() -> const QStringList& {
            if (!editedPaths)
                editedPaths = sources.readEditedPaths();
            return *editedPaths;
        });
    }
    finalizeInPlace(steps, isStreaming);
    return AiChatDisplayHelper::hideFileDiffDuplicateStatusSteps(steps, activities);
}

std::optional<QString> openStatusBody(QStringList bodies, qsizetype closedCount)
{
    if (bodies.size() > closedCount)
        return bodies.constLast();
    return std::nullopt;
}

StatusSources statusSourcesOf(const QString& text, bool isStreaming)
{
    StatusSources sources;
    sources.bodies = AiAgentWorkBlockHelper::statusBodies(text, false);
    for (const QString& body : sources.bodies)
        sources.closedBodies.append(body);
    if (isStreaming)
        sources.openBody = openStatusBody(AiAgentWorkBlockHelper::statusBodies(text, true), sources.bodies.size());
    sources.readEditedPaths = [&text] { return AiAgentWorkBlockHelper::editedPaths(text); };
    return sources;
}

StatusSources statusSourcesOf(const AiMessageBlocks& blocks, bool isStreaming)
{
    StatusSources sources;
    const QList<AiMessageBlocks::Span>& closed = blocks.closed(AiMessageBlocks::Kind::status);
    sources.closedBodies.reserve(closed.size());
    for (const AiMessageBlocks::Span& span : closed)
        sources.closedBodies.append(blocks.bodyView(span));
    if (isStreaming)
        sources.openBody = openStatusBody(AiAgentWorkBlockHelper::statusBodies(blocks, true), closed.size());
    sources.readEditedPaths = [&blocks] { return AiAgentWorkBlockHelper::editedPaths(blocks); };
    return sources;
}

} // namespace

QList<AiStatusStep> AiChatDisplayHelper::resolveStatusSteps(const QList<AiActivityItem>& activities, bool isStreaming,
                                                            const std::optional<QString>& projectTypeId,
                                                            const QString& text)
{
    return resolveFrom(statusSourcesOf(text, isStreaming), activities, isStreaming, projectTypeId, nullptr);
}

QList<AiStatusStep> AiChatDisplayHelper::resolveStatusSteps(const QList<AiActivityItem>& activities, bool isStreaming,
                                                            const std::optional<QString>& projectTypeId,
                                                            const AiMessageBlocks& blocks)
{
    return resolveFrom(statusSourcesOf(blocks, isStreaming), activities, isStreaming, projectTypeId, blocks.cache());
}

QList<AiStatusStep> AiChatDisplayHelper::dedupeStatusSteps(const QList<AiStatusStep>& steps)
{
    QList<AiStatusStep> result;
    result.reserve(steps.size());
    QHash<QStringView, qsizetype> indexByLabel;
    indexByLabel.reserve(steps.size());
    for (const AiStatusStep& step : steps) {
        const auto it = indexByLabel.constFind(step.label);
        if (it == indexByLabel.constEnd()) {
            indexByLabel.insert(step.label, result.size());
            result.append(step);
        } else {
            result[*it] = step;
        }
    }
    return result;
}

QList<AiStatusStep> AiChatDisplayHelper::reconcileStatusWithActivities(const QList<AiStatusStep>& steps,
                                                                       const QList<AiActivityItem>& activities,
                                                                       bool isStreaming,
                                                                       const QStringList& editedPaths)
{
    QList<AiStatusStep> result = steps;
    reconcileInPlace(result, activities, isStreaming, [&]() -> const QStringList& { return editedPaths; });
    return result;
}

QList<AiStatusStep> AiChatDisplayHelper::finalizeStatusSteps(const QList<AiStatusStep>& steps, bool isStreaming)
{
    QList<AiStatusStep> result = steps;
    finalizeInPlace(result, isStreaming);
    return result;
}

namespace {

// Labels of ASCII characters and em dashes: on them the list-step pattern's
// caseless letters, white space and line ends are the ASCII ones.
bool isAsciiOrEmDash(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && c.unicode() != u'\u2014')
            return false;
    }
    return true;
}

// Whether `text` starts with `word` (lower-case ASCII letters), letter case
// ignored as on ASCII letters.
bool startsWithAsciiWord(QStringView text, std::u16string_view word)
{
    if (text.size() < qsizetype(word.size()))
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char16_t c = text[qsizetype(i)].unicode();
        if (aiLowerAscii(c) != word[i])
            return false;
    }
    return true;
}

} // namespace

namespace {
// listStepItems on labels of other than ASCII and em dashes, by its pattern.
std::optional<QString> listStepItemsOnAnyText(const QString& label)
{
    static const JsRegex listStep(QStringLiteral("^(?:explore|update)\\s*[—\\-:]\\s*(.+)$"), JsRegex::CaseInsensitive);
    const JsRegexMatch match = aiLineMayStartWith(label, u"eu") ? listStep.match(label) : JsRegexMatch();
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}
} // namespace

std::optional<QString> AiChatDisplayHelper::listStepItems(const QString& label)
{
    if (!isAsciiOrEmDash(label))
        return listStepItemsOnAnyText(label);
    QStringView rest;
    if (startsWithAsciiWord(label, u"explore"))
        rest = QStringView(label).sliced(7);
    else if (startsWithAsciiWord(label, u"update"))
        rest = QStringView(label).sliced(6);
    else
        return std::nullopt;
    while (!rest.isEmpty() && aiIsAsciiSpace(rest.front()))
        rest = rest.sliced(1);
    if (rest.isEmpty() || (rest.front() != u'\u2014' && rest.front() != u'-' && rest.front() != u':'))
        return std::nullopt;
    rest = rest.sliced(1);
    const QStringView spaced = rest;
    while (!rest.isEmpty() && aiIsAsciiSpace(rest.front()))
        rest = rest.sliced(1);
    // `(.+)$`: no line end in what is left, and not nothing; with only white
    // space left the pattern gives its last character back to the capture.
    if (rest.isEmpty() && !spaced.isEmpty())
        rest = spaced.last(1);
    if (rest.isEmpty() || rest.contains(u'\n') || rest.contains(u'\r'))
        return std::nullopt;
    return rest.toString();
}

QList<AiStatusStep> AiChatDisplayHelper::hideFileDiffDuplicateStatusSteps(const QList<AiStatusStep>& steps,
                                                                          const QList<AiActivityItem>& activities)
{
    // Only "Explore — …" and "Update — …" steps can repeat a card: most
    // replies have none, and then the cards need not be read.
    QList<std::pair<qsizetype, QString>> lists;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Labels come trimmed: their first character is read without a trim.
        const QString& label = steps[i].label;
        const bool trimmed = !label.isEmpty() && label.front() > u' ' && label.front() < u'\x80';
        if (!aiLineMayStartWith(trimmed ? QStringView(label) : jsTrimmedView(label), u"eu"))
            continue;
        if (auto items = listStepItems(trimmedShared(steps[i].label)))
            lists.append({i, std::move(*items)});
    }
    if (lists.isEmpty())
        return steps;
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
    static const JsRegex comma(QStringLiteral("\\s*,\\s*"));
    QList<AiStatusStep> kept;
    qsizetype nextList = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        bool duplicate = false;
        if (nextList < lists.size() && lists[nextList].first == i) {
            for (const QString& rawItem : comma.split(jsTrim(lists[nextList].second))) {
                const QString item = rawItem.toLower();
                const QString itemName = basename(rawItem).toLower();
                for (const QString& name : cardNames) {
                    if (itemName == name || item.endsWith(name) || (!itemName.isEmpty() && name.endsWith(itemName))) {
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate)
                    break;
            }
            ++nextList;
        }
        if (!duplicate)
            kept.append(steps[i]);
    }
    return kept;
}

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

// `\b(word|...)\b` (the boundary of a script pattern: ASCII word characters).
bool holdsWord(QStringView text, std::initializer_list<QStringView> words)
{
    for (const QStringView word : words) {
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            const qsizetype end = at + word.size();
            if ((at == 0 || !aiIsAsciiWordChar(text[at - 1].unicode()))
                && (end == text.size() || !aiIsAsciiWordChar(text[end].unicode())))
                return true;
        }
    }
    return false;
}

// inferStepKind on labels that are not ASCII: a lowered copy searched word by
// word (lowering may turn a non-ASCII letter into ASCII ones).
AiChatDisplayHelper::StepKind stepKindOnAnyText(const QString& label)
{
    const QString lower = label.toLower();
    const std::initializer_list<QStringView> changeWords = {u"update", u"edit", u"modify", u"replace", u"implement",
                                                            u"fix"};
    if (holdsWord(lower, {u"verify", u"validate", u"lint", u"analyze", u"analyse"}))
        return AiChatDisplayHelper::StepKind::verify;
    const bool change = holdsWord(lower, changeWords);
    if (holdsWord(lower, {u"explore", u"read", u"inspect", u"grep", u"search"}) && !change)
        return AiChatDisplayHelper::StepKind::explore;
    if (change || holdsWord(lower, {u"add", u"create", u"write"}))
        return AiChatDisplayHelper::StepKind::update;
    if (holdsWord(lower, {u"check", u"test"}))
        return AiChatDisplayHelper::StepKind::verify;
    return AiChatDisplayHelper::StepKind::other;
}

} // namespace


AiChatDisplayHelper::StepKind AiChatDisplayHelper::inferStepKind(const QString& label)
{
    // Lowering may turn a non-ASCII letter into ASCII ones: such labels keep
    // the search.
    if (!aiIsAsciiLine(label))
        return stepKindOnAnyText(label);
    // On ASCII a key word bounded by non-word characters is a whole run of
    // word characters: each run is looked up once.
    enum Found : unsigned { verifyWord = 1, changeWord = 2, exploreWord = 4, addWord = 8, checkWord = 16 };
    struct Word {
        std::u16string_view text;
        Found kind;
    };
    // The key words by first letter.
    static constexpr Word aWords[] = {{u"analyze", verifyWord}, {u"analyse", verifyWord}, {u"add", addWord}};
    static constexpr Word cWords[] = {{u"create", addWord}, {u"check", checkWord}};
    static constexpr Word eWords[] = {{u"edit", changeWord}, {u"explore", exploreWord}};
    static constexpr Word fWords[] = {{u"fix", changeWord}};
    static constexpr Word gWords[] = {{u"grep", exploreWord}};
    static constexpr Word iWords[] = {{u"implement", changeWord}, {u"inspect", exploreWord}};
    static constexpr Word lWords[] = {{u"lint", verifyWord}};
    static constexpr Word mWords[] = {{u"modify", changeWord}};
    static constexpr Word rWords[] = {{u"replace", changeWord}, {u"read", exploreWord}};
    static constexpr Word sWords[] = {{u"search", exploreWord}};
    static constexpr Word tWords[] = {{u"test", checkWord}};
    static constexpr Word uWords[] = {{u"update", changeWord}};
    static constexpr Word vWords[] = {{u"verify", verifyWord}, {u"validate", verifyWord}};
    static constexpr Word wWords[] = {{u"write", addWord}};
    const auto wordsFrom = [](char16_t first) -> std::pair<const Word*, const Word*> {
        switch (first) {
        case u'a': return {std::begin(aWords), std::end(aWords)};
        case u'c': return {std::begin(cWords), std::end(cWords)};
        case u'e': return {std::begin(eWords), std::end(eWords)};
        case u'f': return {std::begin(fWords), std::end(fWords)};
        case u'g': return {std::begin(gWords), std::end(gWords)};
        case u'i': return {std::begin(iWords), std::end(iWords)};
        case u'l': return {std::begin(lWords), std::end(lWords)};
        case u'm': return {std::begin(mWords), std::end(mWords)};
        case u'r': return {std::begin(rWords), std::end(rWords)};
        case u's': return {std::begin(sWords), std::end(sWords)};
        case u't': return {std::begin(tWords), std::end(tWords)};
        case u'u': return {std::begin(uWords), std::end(uWords)};
        case u'v': return {std::begin(vWords), std::end(vWords)};
        case u'w': return {std::begin(wWords), std::end(wWords)};
        default: return {nullptr, nullptr};
        }
    };
    unsigned found = 0;
    const qsizetype n = label.size();
    const QChar* text = label.constData();
    for (qsizetype i = 0; i < n;) {
        if (!aiIsAsciiWordChar(text[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && aiIsAsciiWordChar(text[end].unicode()))
            ++end;
        const size_t length = size_t(end - i);
        if (length >= 3 && length <= 9) {
            const auto [from, to] = wordsFrom(aiLowerAscii(text[i].unicode()));
            for (const Word* word = from; word != to; ++word) {
                if (word->text.size() != length)
                    continue;
                size_t k = 1;
                while (k < length && aiLowerAscii(text[i + qsizetype(k)].unicode()) == word->text[k])
                    ++k;
                if (k == length) {
                    found |= word->kind;
                    break;
                }
            }
        }
        i = end;
    }
    if (found & verifyWord)
        return StepKind::verify;
    if ((found & exploreWord) && !(found & changeWord))
        return StepKind::explore;
    if (found & (changeWord | addWord))
        return StepKind::update;
    if (found & checkWord)
        return StepKind::verify;
    return StepKind::other;
}

namespace {

// The extensions of the label path pattern, lower case: the label reader
// sees ASCII word characters only.
bool isLabelPathExtension(QStringView extension)
{
    static constexpr std::u16string_view known[] = {u"html", u"htm", u"css",   u"js",  u"mjs",    u"dart",
                                                    u"yaml", u"yml", u"json",  u"kt",  u"swift",  u"xml",
                                                    u"gradle", u"ts", u"tsx",  u"jsx", u"vue"};
    if (extension.size() < 2 || extension.size() > 6)
        return false;
    char16_t lower[6];
    for (qsizetype i = 0; i < extension.size(); ++i)
        lower[i] = aiLowerAscii(extension[i].unicode());
    const std::u16string_view word(lower, size_t(extension.size()));
    return std::find(std::begin(known), std::end(known), word) != std::end(known);
}

bool isPathNameChar(char16_t c)
{
    return aiIsAsciiWordChar(c) || c == u'.' || c == u'-';
}

// Where a path found at `start` ends, as the pattern reads it: the most
// directory segments first, then within the last segment the rightmost dot
// followed by a whole word that is a known extension; -1 when none.
qsizetype labelPathEnd(QStringView label, qsizetype start)
{
    const qsizetype n = label.size();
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
    for (qsizetype k = segments.size() - 1; k >= 0; --k) {
        const auto [from, to] = segments[k];
        for (qsizetype dot = to - 1; dot > from; --dot) {
            if (label[dot] != u'.')
                continue;
            qsizetype end = dot + 1;
            while (end < n && aiIsAsciiWordChar(label[end].unicode()))
                ++end;
            if (isLabelPathExtension(label.sliced(dot + 1, end - dot - 1)))
                return end;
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

namespace {

// The paths of an ASCII label, read by hand as the pattern reads them, each
// normalised (a view into the label) and given to `take` unless empty.
template <class Take>
void forEachAsciiLabelPath(QStringView text, Take&& take)
{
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
                if ((end = labelPathEnd(text, p + 1)) >= 0)
                    start = p;
            }
        }
        if (end < 0)
            break;
        QStringView found = text.sliced(start, end - start);
        while (!found.isEmpty() && (jsIsWhiteSpace(found.front().unicode()) || found.front() == u'(' || found.front() == u'-'))
            found = found.sliced(1);
        // Path characters hold no backslash: the normal form is a view.
        QString unused;
        const QStringView normalized = normalizedPathView(found, unused);
        if (!normalized.isEmpty())
            take(normalized);
        from = end;
    }
}

QStringList pathsInLabelOnAnyText(const QString& label);

void labelPathViews(const QString& label, QVarLengthArray<QStringView, 4>& paths, QStringList& storage)
{
    if (!label.contains(u'.'))
        return;
    if (!isAsciiText(label)) {
        storage = pathsInLabelOnAnyText(label);
        for (const QString& path : storage)
            paths.append(path);
        return;
    }
    forEachAsciiLabelPath(label, [&](QStringView path) { paths.append(path); });
}

} // namespace

QStringList AiChatDisplayHelper::pathsInLabel(const QString& label)
{
    // Caseless matching folds a few non-ASCII letters onto ASCII ones: such
    // labels keep the pattern.
    if (!label.contains(u'.'))
        return {};
    if (!isAsciiText(label))
        return pathsInLabelOnAnyText(label);
    QStringList paths;
    forEachAsciiLabelPath(label, [&](QStringView path) { paths.append(path.toString()); });
    return paths;
}

namespace {
// pathsInLabel on labels that are not ASCII, by its pattern (caseless
// matching folds a few non-ASCII letters onto ASCII ones).
QStringList pathsInLabelOnAnyText(const QString& label)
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
} // namespace

bool AiChatDisplayHelper::activityPathMatches(const QString& a, const QString& b)
{
    const QString first = AiAgentWorkBlockHelper::normalizeBlockPath(a);
    const QString second = AiAgentWorkBlockHelper::normalizeBlockPath(b);
    if (first == second)
        return true;
    if (first.endsWith(QLatin1Char('/') + second) || second.endsWith(QLatin1Char('/') + first))
        return true;
    const QString firstName = basename(first);
    return !firstName.isEmpty() && firstName == basename(second);
}
