/*
 * Returns the panel's width through a ui header included with angle brackets.
 */
#include <ui/Panel.h>

int AngleBracketWidth() { return PanelWidth(); }
