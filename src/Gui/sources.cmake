# Sources of src/Gui: window-free ones in QM_LOGIC_SOURCES, the rest in QM_GUI_SOURCES.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
list(APPEND QM_LOGIC_SOURCES
  # Markdown logic
  ${_dir}/HtmlToMarkdown.cpp
  ${_dir}/MarkdownHtml.cpp
  ${_dir}/MarkdownImageDecoding.cpp
  ${_dir}/MarkdownImages.cpp
  ${_dir}/MarkdownRenderResources.cpp
  ${_dir}/MarkdownSource.cpp
  ${_dir}/MarkdownSpellMask.cpp
  ${_dir}/MarkdownSpelling.cpp
  ${_dir}/MarkdownUtf8.cpp

  # note pane and preview
  ${_dir}/EditorPositions.cpp
  ${_dir}/ExternalImageSaving.cpp
  ${_dir}/LinkTargets.cpp
  ${_dir}/MarkdownEditCommands.cpp
  ${_dir}/SpellingMarks.cpp

  # appearance
  ${_dir}/InterfaceScale.cpp
  ${_dir}/ToolTipLayout.cpp

  # external images
  ${_dir}/ExternalImages.cpp

  # Markdown export
  ${_dir}/MarkdownExport.cpp

  # spelling languages of the main window
  ${_dir}/SpellingLanguageChoices.cpp

)
list(APPEND QM_GUI_SOURCES
  # appearance
  ${_dir}/AppearanceCss.cpp
  ${_dir}/FluentToolTip.cpp
  ${_dir}/InterfaceFont.cpp
  ${_dir}/ThemeColours.cpp
  ${_dir}/ThemedMenus.cpp
  ${_dir}/UserThemes.cpp

  # controls and layout kit
  ${_dir}/FluentClickable.cpp
  ${_dir}/FluentComboBox.cpp
  ${_dir}/FluentFieldPainting.cpp
  ${_dir}/FluentIconButton.cpp
  ${_dir}/FluentSearchBox.cpp
  ${_dir}/FluentSettingsCard.cpp
  ${_dir}/FluentTextCtrl.cpp
  ${_dir}/FluentToggle.cpp
  ${_dir}/SettingsPageLayout.cpp
  ${_dir}/SettingsUi.cpp
  ${_dir}/ThemeEditing.cpp
  ${_dir}/WorkflowDialogLayout.cpp

  # note pane and preview
  ${_dir}/MarkdownClipboard.cpp
  ${_dir}/MarkdownPreview.cpp
  ${_dir}/NoteLinkOpener.cpp
  ${_dir}/NotePane.cpp
  ${_dir}/NotePaneContextMenu.cpp
  ${_dir}/NotePaneEditing.cpp
  ${_dir}/NotePaneExternalImages.cpp
  ${_dir}/NotePanePreview.cpp
  ${_dir}/NotePaneSpelling.cpp
  ${_dir}/PreviewLayoutHandler.cpp

  # external images
  ${_dir}/ExternalImageRaster.cpp

  # printing, capture clipboard and About
  ${_dir}/MarkdownPrintout.cpp
  ${_dir}/NotePrinting.cpp
  ${_dir}/CaptureClipboardDlg.cpp
  ${_dir}/AboutDlg.cpp

  # dialogs
  ${_dir}/PasswordDlg.cpp
  ${_dir}/SetPasswordDlg.cpp
  ${_dir}/SyncChoiceDialog.cpp
  ${_dir}/ThemeEditorDialog.cpp
  ${_dir}/ThemeManagerDialog.cpp
  ${_dir}/ThemePreview.cpp

)
