/*
 * Returns the panel's width through a ui header whose include path climbs out of store.
 */
#include "store/../ui/Panel.h"

int DotDotWidth() { return PanelWidth(); }
