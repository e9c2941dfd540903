/*
 * Shows the real editor host on a small Dart source and puts hand-written language results into
 * it, so that the decorations appear without a language server. decoratedHostView() prepares the
 * file and the host, then sets diagnostics, colours and highlights from a posted callback; its two
 * flags add inlay hints or the ruler's popup. The three views differ only in these flags. All
 * positions are fixed numbers that must match the lines of the fixture.
 */
#include "main/editor_decoration_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "services/ide/code_editor_theme_palette.h"
#include "view/project_editor_view/editor_controllers_app.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/fixed_decoration_source.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

namespace {

const char* const fixtureSource = R"(import 'package:flutter/material.dart';

const brand = Color(0xFF3F51B5);
const accent = Color(0x80FF4081);

void main() {
  runApp(const CounterApp());
}

class CounterApp extends StatelessWidget {
  const CounterApp({super.key});

  @override
  Widget build(BuildContext context) {
    final title = 'Counter';
    return MaterialApp(
      title: title,
      theme: ThemeData(colorSchemeSeed: brand, useMaterial3: true),
      home: CounterPage(title: titel),
    );
  }
}

class CounterPage extends StatefulWidget {
  const CounterPage({super.key, required this.title});

  final String title;

  @override
  State<CounterPage> createState() => _CounterPageState();
}

class _CounterPageState extends State<CounterPage> {
  int _counter = 0;
  int _unused = 1;

  void _increment() => setState(() => _counter++);
}
)";

LspErrors diagnostic(int severity, int line, int start, int end, const QString& message)
{
    LspErrors error;
    error.severity = severity;
    error.message = message;
    auto at = [line](int character) {
        return QVariantMap{{QStringLiteral("line"), line}, {QStringLiteral("character"), character}};
    };
    error.range = QVariantMap{{QStringLiteral("start"), at(start)}, {QStringLiteral("end"), at(end)}};
    return error;
}

// The editor host on the fixture with an error, warnings, an information
// and a hint underlined and marked on the overview ruler, the occurrences of
// `title`, two colour chips and, when asked, the inlay hints and the ruler's
// popup for the error.
QWidget* decoratedHostView(bool hints, bool popup)
{
    // The folder name is fixed, so each view overwrites the file left by the one before.
    const QString root = QDir::temp().filePath(QStringLiteral("orvane-editor-decorations-view"));
    QDir().mkpath(root + QStringLiteral("/lib"));
    QFile file(root + QStringLiteral("/lib/main.dart"));
    // If the file can't be opened, the view still gets its text, because update() below receives
    // the source directly.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(fixtureSource);
    file.close();
    auto* host = new OrvaneScrivEditorWidget(editorAppControllers());
    // The lambda holds its own copy of root, since the host calls it after this function has
    // returned.
    host->setAbsolutePathResolver([root](const QString& path) -> std::optional<QString> { return root + "/" + path; });
    host->update(QStringLiteral("lib/main.dart"), QString::fromUtf8(fixtureSource), CodeEditorThemeId::orvane, nullptr,
                 false);
    GuardedScope::post(host, [host, hints, popup] {
        ScrivelController* controller = host->controller();
        // The callback runs later than the construction, and the decorations need both the
        // controller and the control, so it gives up quietly when either is absent.
        if (!controller || !host->control())
            return;
        controller->language().setDiagnostics({
            diagnostic(1, 18, 31, 36, QStringLiteral("Undefined name 'titel'.")),
            diagnostic(2, 34, 6, 13, QStringLiteral("The value of the field '_unused' isn't used.")),
            diagnostic(3, 14, 10, 15, QStringLiteral("Local variable could be const.")),
            diagnostic(4, 2, 6, 11, QStringLiteral("Prefer a more specific name.")),
            diagnostic(2, 24, 32, 40, QStringLiteral("The parameter is never read.")),
        });
        controller->language().setDocumentColors(
            {DocumentColor{2, 14, 31, 0xFF3F51B5u}, DocumentColor{3, 15, 32, 0x80FF4081u}});
        auto decorations = std::make_shared<ScrivelFixedDecorationSource>(controller);
        host->control()->renderer()->setDecorationSource(decorations);
        decorations->setDocumentHighlights({DocumentHighlight{14, 10, 14, 15}, DocumentHighlight{16, 13, 16, 18}});
        // The first hint sits behind the variable and reads `title: String`; the second stands
        // before the argument and reads `runApp(app: const CounterApp())`.
        if (hints)
            decorations->setInlayHints({InlayHint{14, 15, QStringLiteral(": String"), InlayHintKind::type, false, false},
                                        InlayHint{6, 9, QStringLiteral("app:"), InlayHintKind::parameter, false, true}},
                                       true);
        // Listeners are told once, after everything has been set, so that they see the complete
        // set of decorations.
        controller->notifyListeners();
        if (popup) {
            // The ruler gets a moment to build its marks before the first one is opened. Without
            // marks no popup appears, and the timer is dropped if the host is destroyed first.
            QTimer::singleShot(50, host, [host] {
                if (ScrivDiagnosticOverviewRuler* ruler = host->overviewRuler(); ruler && !ruler->marks().isEmpty())
                    ruler->openMark(ruler->marks().first());
            });
        }
    });
    return host;
}

} // namespace

ScreenshotViews editorDecorationScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("editor-host-diagnostics"), [](QMainWindow*) -> QWidget* {
        return decoratedHostView(false, false);
    });
    views.emplaceBack(QStringLiteral("editor-host-inlay-hints"), [](QMainWindow*) -> QWidget* {
        return decoratedHostView(true, false);
    });
    views.emplaceBack(QStringLiteral("editor-host-diagnostic-popup"), [](QMainWindow*) -> QWidget* {
        return decoratedHostView(false, true);
    });
    return views;
}
