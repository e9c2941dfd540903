#pragma once
// A document controller on a manual clock, with a history attached and the
// notifications counted.

#include "app/kernels/text_store/core_test_support.h"
#include "services/scrivel/controller.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/scrivel_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
        controller->document().setUndoController(&history);
        QObject::connect(controller.get(), &ScrivelController::changed, [this](const ScrivelChange& change) {
            ++notifications;
            lastChange = change;
            changes.append(change);
        });
    }

    ~ControllerFixture() override { controller.reset(); }

    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    // The test seams of the controller and its document.
    ScrivelController::Testing internals() { return ScrivelController::Testing(*controller); }
    ScrivelDocument::Testing documentInternals() { return ScrivelDocument::Testing(controller->document()); }
    // What the next notification will carry.
    const ScrivelChange& pending() { return ScrivelController::Testing(*controller).pendingChange(); }

    void placeCaret(qint64 offset) { controller->setSelectionSilently(TextSelection::collapsed(ScalarOffset(offset))); }

    // One edit as the controller's edit paths make it: the text changes, the
    // caret lands after the new text and the change is recorded.
    void insertAt(qint64 at, const QString& text)
    {
        const ScalarOffset offset(at);
        const TextSelection before = controller->selection();
        controller->document().insert(ScalarOffset(offset), text);
        const TextSelection after = TextSelection::collapsed(ScalarOffset(offset + text.size()));
        controller->view().storeSelection(after);
        controller->document().recordInsertion(ScalarOffset(offset), text, before, after);
        controller->notifyListeners();
    }

    // One keystroke as the text-input bridge reports it: an insertion at the
    // caret with the caret after it, then the bridge's notification.
    void type(const QString& text)
    {
        const ScalarOffset caret = controller->selection().extentOffset;
        controller->handleInsertion(ScalarOffset(caret), text, TextSelection::collapsed(ScalarOffset(caret + text.size())));
        controller->notifyListeners();
    }

    FakeClock clock;
    FakeClockScope scope;
    UndoRedoController history;
    std::unique_ptr<ScrivelController> controller;
    int notifications = 0;
    // What the last notification carried, and every notification's change
    // since the list was last cleared.
    ScrivelChange lastChange;
    QList<ScrivelChange> changes;
    bool anyChangedLines() const
    {
        return std::any_of(changes.cbegin(), changes.cend(), [](const ScrivelChange& c) { return c.linesChanged; });
    }
};
