#pragma once
// The font requests the font database matches while `work` runs, one line
// each with the request's family, weight and size. Each is a font engine it
// sets up: a text style laid out again finds its engine in the thread's cache
// and asks nothing.

#include <QStringList>

#include <functional>

QStringList fontRequestsWhile(const std::function<void()>& work);
