#pragma once
// The body that viewers of features not in this build yet show: a title and a
// note naming the file, centred.

#include <QString>

class QVBoxLayout;
class QWidget;

// Lays the body out in `host`; returns its column so a caller can add below
// the note (before the closing stretch).
QVBoxLayout* buildUnavailableViewBody(QWidget* host, const QString& title, const QString& fileName);
void finishUnavailableViewBody(QVBoxLayout* column);
