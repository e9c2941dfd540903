#pragma once
// The texts the web scaffold ships from the application's own resources: the
// scroll-world engine and the cinematic motion pack. They are built in, never
// read from skill folders or search paths, so a project gets exactly the code
// this build was tested with.

#include <QString>

#include <functional>

#include <QCoro/QCoroTask>

namespace OrvaneScrollWorldScaffold {

// Throws std::runtime_error when the resource is missing.
QCoro::Task<QString> loadScrubEngineJs();
QString cinematicMotionPack();

// Tests replace the engine's source (a function that throws simulates a
// missing engine); an empty function restores the built-in one.
void setScrubEngineSource(std::function<QString()> source);

} // namespace OrvaneScrollWorldScaffold
