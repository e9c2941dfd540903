#pragma once
// A rule one pixel high across the width, in the theme's outline colour: the
// line between the rows or sections of a card, a menu or a panel. The colour
// is the widget's palette, so no style sheet is parsed for it.

class QWidget;

QWidget* hairlineDivider(QWidget* parent = nullptr);
