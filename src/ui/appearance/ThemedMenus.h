// Menus, the menu bar and popup menus in the theme colours, the interface font
// and the interface font scale. GTK draws the menus; the program's style sheet
// (AppearanceCss.h) gives them their colours and metrics, and a high-contrast
// GTK theme keeps its own.
#pragma once

class wxFrame;
class wxMenu;

// For a menu about to open (and its submenus).
void ApplyMenuTheme(wxMenu* menu);
// For a frame's menu bar, after it is built; redraws the bar.
void ApplyMenuBarTheme(wxFrame* frame);
// After a theme, font or scale change: every frame's menu bar.
void RefreshMenuBarThemes();
