# The module's resources: the registry scripts of its classes (type REGISTRY, numbered as the
# class table names them), its type library (TYPELIB #1), the pictures and blank page it
# shows through res: URLs (type HTML; server/resources/make_resources.py writes them), and the
# dialogs and strings of ui/.
include(${PROJECT_SOURCE_DIR}/ui/resources/resources.cmake)
snapvue_add_resources(snapvue
  REGISTRY "#102" FILE ${PROJECT_SOURCE_DIR}/server/registry/102.rgs
  REGISTRY "#103" FILE ${PROJECT_SOURCE_DIR}/server/registry/103.rgs
  REGISTRY "#104" FILE ${PROJECT_SOURCE_DIR}/server/registry/104.rgs
  REGISTRY "#109" FILE ${PROJECT_SOURCE_DIR}/server/registry/109.rgs
  REGISTRY "#111" FILE ${PROJECT_SOURCE_DIR}/server/registry/111.rgs
  REGISTRY "#127" FILE ${PROJECT_SOURCE_DIR}/server/registry/127.rgs
  REGISTRY "#129" FILE ${PROJECT_SOURCE_DIR}/server/registry/129.rgs
  REGISTRY "#214" FILE ${PROJECT_SOURCE_DIR}/server/registry/214.rgs
  REGISTRY "#135" FILE ${PROJECT_SOURCE_DIR}/server/registry/135.rgs
  ${SNAPVUE_UI_RESOURCES}
  TYPELIB "#1" FILE ${PROJECT_SOURCE_DIR}/server/typelib/SnapvueTypes.typelib
  HTML APPLET_BG FILE ${PROJECT_SOURCE_DIR}/server/resources/applet_bg.gif
  HTML ACX_BG FILE ${PROJECT_SOURCE_DIR}/server/resources/acx_bg.gif
  HTML FLASH FILE ${PROJECT_SOURCE_DIR}/server/resources/flash.gif
  HTML CLEAR FILE ${PROJECT_SOURCE_DIR}/server/resources/clear.htm)
