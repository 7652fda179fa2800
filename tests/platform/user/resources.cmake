# Dialog templates and a string table of the platform_user_tests program itself.
set(dialog_fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures/dialogs)
snapvue_add_resources(${name}
  "#6" "#1" FILE ${dialog_fixtures}/strings.txt
  "#5" "TEST" FILE ${dialog_fixtures}/test_dialog.dlg
  "#5" "CHILD" FILE ${dialog_fixtures}/child_dialog.dlg
  "#5" "BROKEN" FILE ${dialog_fixtures}/broken_dialog.dlg)
