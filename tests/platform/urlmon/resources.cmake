# Resources of the platform_urlmon_tests program itself, served through res: URLs.
snapvue_add_resources(${name}
  HTML page.htm FILE ${PROJECT_SOURCE_DIR}/tests/fixtures/resources/page.htm
  HTML PIXEL FILE ${CMAKE_CURRENT_SOURCE_DIR}/platform/urlmon/pixel.gif
  RCDATA Blob FILE ${PROJECT_SOURCE_DIR}/tests/fixtures/resources/blob.bin)
