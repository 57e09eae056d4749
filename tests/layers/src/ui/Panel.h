// A header of a windowed folder.
#pragma once
inline int PanelWidth() { return 1; }
