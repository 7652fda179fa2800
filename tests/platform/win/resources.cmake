# Resources of the platform_win_tests program itself (resource_test.cpp reads them back).
set(fixture_resources ${PROJECT_SOURCE_DIR}/tests/fixtures/resources)
snapvue_add_resources(${name}
  HTML Main.htm FILE ${fixture_resources}/main.htm
  "#5" "#7" FILE ${fixture_resources}/blob.bin
  Binary Empty FILE ${fixture_resources}/empty.bin)
