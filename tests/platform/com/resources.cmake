# Resources of the platform_com_tests program itself: registry scripts and a type library that
# the registrar, type library and server registration tests read back.
set(registrar_fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures/registrar)
snapvue_add_resources(${name}
  REGISTRY "#201" FILE ${registrar_fixtures}/first_class.rgs
  REGISTRY "#202" FILE ${registrar_fixtures}/second_class.rgs
  REGISTRY "#203" FILE ${registrar_fixtures}/broken.rgs
  REGISTRY "#204" FILE ${registrar_fixtures}/no_server.rgs
  TYPELIB "#1" FILE ${registrar_fixtures}/test_types.typelib)
