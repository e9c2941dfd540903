#pragma once
// The Dart package rename before a Flutter preview's first build, in its least
// form until the project export's pubspec repair (which also rewrites the
// project's own package imports) is there: the pubspec stays as it is, so the
// build sees the same package it always did, and the run goes on.

#include <QString>

void debugRepairPubspecNameLeast(const QString& folder, const QString& projectName);
