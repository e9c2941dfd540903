/*
 * Builds one sample page that stacks four file-change cards (folded, unfolded, new file, live
 * edit) and floats the edited-files pill with its open popup over them. The card contents are
 * fixed activities made by the helpers here, while the behaviour behind the cards comes from the
 * card side handed in. The page is built when the registered view's builder runs, and the pill is
 * placed in a later step because it depends on the page's final size.
 */
#include "widgets/project_editor_view/ai_assistant/ai_file_diff_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_block_widget.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// A fixed list that never emits editedFilesChanged, so the pill stays at four files. The paths
// differ in depth to cover the popup's parent labels: "pubspec.yaml" has none, "lib/main.dart"
// gives "lib", and the colours file gives "lib/src/ui/theme".
class SampleEditedFiles final : public AiEditedFilesSource {
public:
    QStringList editedFilePaths() const override
    {
        return {QStringLiteral("lib/main.dart"), QStringLiteral("lib/login/login_screen.dart"),
                QStringLiteral("lib/src/ui/theme/colors.dart"), QStringLiteral("pubspec.yaml")};
    }
};

AiFileDiffActivity changedCard()
{
    AiFileDiffActivity card;
    card.path = QStringLiteral("lib/login/login_screen.dart");
    const QStringList added{QStringLiteral("class LoginScreen extends StatefulWidget {"),
                            QStringLiteral("  const LoginScreen({super.key});"),
                            QStringLiteral("  @override"),
                            QStringLiteral("  State<LoginScreen> createState() => _LoginScreenState();"),
                            QStringLiteral("}"),
                            QString(),
                            QStringLiteral("class _LoginScreenState extends State<LoginScreen> {"),
                            QStringLiteral("  final _email = TextEditingController();"),
                            QStringLiteral("  final _password = TextEditingController();"),
                            QStringLiteral("  bool _busy = false;")};
    // A removed line carries only its old line number and an added line only its new one, so
    // replacing the import takes two entries, both numbered 1 on their own side.
    card.previewLines.append({AiDiffLineType::remove, QStringLiteral("import 'package:flutter/widgets.dart';"), 1,
                              std::nullopt});
    card.previewLines.append({AiDiffLineType::add, QStringLiteral("import 'package:flutter/material.dart';"),
                              std::nullopt, 1});
    for (int n = 0; n < added.size(); ++n)
        card.previewLines.append({AiDiffLineType::add, added.at(n), std::nullopt, n + 3});
    card.additions = 42;
    card.deletions = 3;
    // The counts have to agree with the preview: 42 additions and 3 deletions make 45 changed
    // lines, 12 of them are listed above, and 33 remain. Adding or dropping a preview line means
    // changing this number too.
    card.remainingLineCount = 33;
    card.hunkCount = 2;
    card.oldContent = QStringLiteral("import 'package:flutter/widgets.dart';\n");
    return card;
}

AiFileDiffActivity unfoldedCard()
{
    AiFileDiffActivity card;
    card.path = QStringLiteral("lib/src/ui/theme/colors.dart");
    // Both full texts are given here, and the counts follow from them: the accent line is replaced
    // (one deletion, one addition) and the muted line is new (a second addition). The two
    // unchanged lines are absent from the preview, which is why its new line numbers jump from 1
    // to 4.
    card.oldContent = QStringLiteral("const accent = Color(0xFF2266FF);\nconst surface = Color(0xFF101010);\n"
                                     "const text = Colors.white;\n");
    card.newContent = QStringLiteral("const accent = Color(0xFFFF7A1A);\nconst surface = Color(0xFF101010);\n"
                                     "const text = Colors.white;\nconst muted = Colors.white70;\n");
    card.additions = 2;
    card.deletions = 1;
    card.previewLines = {{AiDiffLineType::remove, QStringLiteral("const accent = Color(0xFF2266FF);"), 1, std::nullopt},
                         {AiDiffLineType::add, QStringLiteral("const accent = Color(0xFFFF7A1A);"), std::nullopt, 1},
                         {AiDiffLineType::add, QStringLiteral("const muted = Colors.white70;"), std::nullopt, 4}};
    return card;
}

QWidget* fileDiffView(AiFileDiffCardSide& fileDiffs)
{
    const AiFileDiffCards cards = fileDiffs.cards();
    const auto [page, layout] = aiScreenshotPage();
    auto* folded = new AiFileDiffBlockWidget(AiFileDiffBlockWidget::FollowingTheApplication{}, cards);
    folded->setInputs(changedCard(), false, QString());
    layout->addWidget(folded);

    auto* unfolded = new AiFileDiffBlockWidget(AiFileDiffBlockWidget::FollowingTheApplication{}, cards);
    unfolded->setInputs(unfoldedCard(), false, QString());
    unfolded->toggleExpanded();
    layout->addWidget(unfolded);

    // Only the path and the new-file flag are set, so this card shows how a file without preview
    // lines or counts looks.
    AiFileDiffActivity newFile;
    newFile.path = QStringLiteral("test/login_test.dart");
    newFile.isNewFile = true;
    auto* created = new AiFileDiffBlockWidget(AiFileDiffBlockWidget::FollowingTheApplication{}, cards);
    created->setInputs(newFile, false, QString());
    layout->addWidget(created);

    // Reuses the unfolded sample under another path but clears the new content, as an edit still
    // being written has no finished text yet; the live flag below goes with that state.
    AiFileDiffActivity streaming = unfoldedCard();
    streaming.path = QStringLiteral("lib/main.dart");
    streaming.newContent.reset();
    auto* live = new AiFileDiffBlockWidget(AiFileDiffBlockWidget::FollowingTheApplication{}, cards);
    live->setInputs(streaming, true, QString());
    layout->addWidget(live);
    layout->addStretch();

    // The pill keeps a reference to its source, which must outlive it. A static object that is
    // never deleted meets this for every page built, and all pages share it.
    static SampleEditedFiles* files = new SampleEditedFiles;
    // The pill is a child of the page but is not added to the layout, so it lies over the cards
    // and needs placeIn to get its position.
    auto* pill = new AiConversationEditedFilesWidget(*files, cards.neighbours, page);
    // The page has no final size while it is still being built, so this waits until afterwards.
    // Placing comes before opening, because the popup is anchored to the pill and openPanel gives
    // null for a pill that is not laid out.
    GuardedScope::post(page, [page, pill] {
        pill->placeIn(page->rect());
        pill->openPanel();
    });
    return page;
}

} // namespace

ScreenshotViews aiFileDiffScreenshotViews(std::shared_ptr<AiFileDiffCardSide> fileDiffs)
{
    ScreenshotViews views;
    // The builder keeps its own shared pointer, so the card side stays alive for as long as the
    // view list can still build the page.
    views.emplaceBack(QStringLiteral("ai-file-diff"), [fileDiffs](QMainWindow*) { return fileDiffView(*fileDiffs); });
    return views;
}
