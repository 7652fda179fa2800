# The ui tests link the product library: they embed the module's dialogs and strings.
include(${PROJECT_SOURCE_DIR}/ui/resources/resources.cmake)
snapvue_add_resources(${name} ${SNAPVUE_UI_RESOURCES})
