# Qt 6 from Debian's packages, for the application shell (app/) and the windows (ui/) only;
# the layers below build without it. Moc runs only on the targets that ask for it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network)
if(QV_BUILD_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
endif()

# qv_qt_layer(<name> DIR <folder> DEPS <targets...> [EXCLUDE <files...>])
# A layer library built on Qt: every .cpp of the folder, with moc.
function(qv_qt_layer name)
  cmake_parse_arguments(ARG "" "" "DIR;DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  foreach(x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${x})
  endforeach()
  add_library(${name} STATIC ${srcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  # Qt's signals/slots words would clash with plain names such as a "signals" argument.
  target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()
