#pragma once
// The composer's text: the theme's typeface at one of the kit's sizes, read
// when called (they follow the window's height), never under 9 px.

#include <QFont>

QFont aiComposerFont(double size, int weight = 400);
