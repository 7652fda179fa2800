# The dialog templates and the string table of the authentication and property-page dialogs,
# as arguments of snapvue_add_resources (the module and the test programs embed the same).
set(SNAPVUE_UI_RESOURCES
  "#6" "#1" FILE ${PROJECT_SOURCE_DIR}/ui/resources/strings.txt
  "#5" "SSVPROPPAGE" FILE ${PROJECT_SOURCE_DIR}/ui/resources/ssv_prop_page.dlg
  "#5" "USERPWDPP" FILE ${PROJECT_SOURCE_DIR}/ui/resources/user_pwd_page.dlg
  "#5" "AUTHENTICATIONINFO" FILE ${PROJECT_SOURCE_DIR}/ui/resources/authentication_info.dlg
  "#5" "ADVANCEDAUTH" FILE ${PROJECT_SOURCE_DIR}/ui/resources/advanced_authentication.dlg
  "#5" "CREDENTIALPROMPT" FILE ${PROJECT_SOURCE_DIR}/ui/resources/credential_prompt.dlg)
