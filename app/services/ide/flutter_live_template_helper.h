#pragma once
// The class templates offered as completion snippets in Dart files: five live
// templates ("stl", "stless", "stf", "stful", "stanim"), converted once on
// first use.

#include "services/lsp/lsp_completion.h"

#include <QList>
#include <QString>

class FlutterLiveTemplateHelper {
public:
    static const QList<CustomCodeSnippet>& snippets();
    // True for a path ending in ".dart" (any case).
    static bool supportsPath(const QString& path);
    // The templates for a Dart path; none for any other.
    static QList<CustomCodeSnippet> snippetsForPath(const QString& path);
    // "$END$" removed, "$NAME$" replaced by "Name", one trailing line break
    // dropped; a cursor at every "Name" of the body.
    static CustomCodeSnippet fromAndroidStudioTemplate(const QString& prefix, const QString& templateText);

    FlutterLiveTemplateHelper() = delete;
};
