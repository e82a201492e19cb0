# The desktop program: our framework stand-in on Qt 6, the view, the dialogs and the shell.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)

add_library(mw_gui STATIC)
set_target_properties(mw_gui PROPERTIES AUTOMOC ON AUTORCC ON)
foreach(folder platform view view/dialogs app)
    add_subdirectory(${CMAKE_SOURCE_DIR}/src/${folder})
endforeach()
target_link_libraries(mw_gui PUBLIC mw_core mw_simplify Qt6::Widgets Qt6::PrintSupport PRIVATE mw_warnings)
target_include_directories(mw_gui PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The lock-key indicators are read from the X server where the program runs on one.
find_package(X11 QUIET)
if(X11_FOUND)
    target_link_libraries(mw_gui PRIVATE X11::X11)
    target_compile_definitions(mw_gui PRIVATE MW_HAVE_X11=1)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/src/app/Main.cpp)
    add_executable(meshwright ${CMAKE_SOURCE_DIR}/src/app/Main.cpp)
    target_link_libraries(meshwright PRIVATE mw_gui mw_gltf mw_3mf mw_warnings)
endif()

if(MESHWRIGHT_TESTS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/gui/CMakeLists.txt)
        enable_testing()
        find_package(GTest REQUIRED)
        include(GoogleTest)
        add_executable(mw_gui_tests)
        add_subdirectory(${CMAKE_SOURCE_DIR}/tests/gui)
        target_link_libraries(mw_gui_tests PRIVATE mw_gui mw_gltf mw_3mf Qt6::Test GTest::gtest mw_warnings)
        target_compile_definitions(mw_gui_tests PRIVATE
            MW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
            MW_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/artifacts"
            MW_CORPUS_DIR="${MESHWRIGHT_CORPUS_DIR}"
            MW_MESHWRIGHT_EXE="$<TARGET_FILE_DIR:mw_gui_tests>/meshwright")
        if(TARGET meshwright)
            add_dependencies(mw_gui_tests meshwright)
        endif()
        # main() of its own (tests/gui/GuiTestMain.cpp) creates the QApplication: on the X
        # server of DISPLAY when there is one (scripts/with-display.sh), offscreen otherwise.
        # One at a time, so no other test's window takes the focus from the one being typed in.
        set(MW_GUI_TEST_ENV "")
        if(MESHWRIGHT_SANITIZE)
            set(MW_GUI_TEST_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/gui/lsan-system-libraries.supp")
        endif()
        gtest_discover_tests(mw_gui_tests DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT 120 LABELS gui RESOURCE_LOCK x-display-focus
                       ENVIRONMENT "${MW_GUI_TEST_ENV}")
    endif()
endif()

# End to end: the built program driven from outside on an X server of each case's own.
if(MESHWRIGHT_TESTS AND TARGET meshwright)
    # Debian's python3, which has python3-xlib, before any other on the PATH.
    find_program(MW_E2E_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT MW_E2E_PYTHON)
        find_program(MW_E2E_PYTHON NAMES python3)
    endif()
    set(MW_E2E_CASES open-by-keyboard save-as-every-writer save-changes save-failures-keep-changes
        dialogs-by-keyboard dialogs-by-mouse group-colours viewer-by-mouse print-to-pdf
        large-torus render-by-f5 shading-modes failed-read-keeps-file save-as-suggests-a-name open-asks-to-save
        unchanged-save-writes-nothing pictures render-matches-view undo-mirror
        pan-and-zoom-about-pointer missing-mtl-notice mesh-preparation)
    foreach(folder 3ds dxf geo nff obj raw stl ply gltf)
        list(APPEND MW_E2E_CASES corpus-${folder})
    endforeach()
    foreach(case IN LISTS MW_E2E_CASES)
        add_test(NAME e2e.${case}
                 COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh ${MW_E2E_PYTHON}
                         ${CMAKE_SOURCE_DIR}/tests/e2e/e2e.py ${case}
                         --exe $<TARGET_FILE:meshwright> --convert $<TARGET_FILE:meshwright-convert>
                         --source ${CMAKE_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/e2e-work
                         --shots ${CMAKE_BINARY_DIR}/e2e-shots
                         "--corpus=${MESHWRIGHT_CORPUS_DIR}" "--bench=${MESHWRIGHT_BENCH_DIR}")
        set_tests_properties(e2e.${case} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 600
                             ENVIRONMENT "${MW_GUI_TEST_ENV}")
    endforeach()
endif()

# The help page lives beside the program in the build tree and in the data folder of an
# installed one, which the program finds from its own folder.
configure_file(${CMAKE_SOURCE_DIR}/src/app/meshwright.html
               ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/meshwright.html COPYONLY)
file(RELATIVE_PATH MW_HELP_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/meshwright)
target_compile_definitions(mw_gui PRIVATE MW_HELP_DIR_FROM_BIN="${MW_HELP_DIR_FROM_BIN}")
if(TARGET meshwright)
    install(TARGETS meshwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/src/app/meshwright.html
            DESTINATION ${CMAKE_INSTALL_DATADIR}/meshwright)
endif()

# Opening and painting the large model: Qt is needed, so it is a program of its own.
if(MESHWRIGHT_BENCH AND EXISTS ${CMAKE_SOURCE_DIR}/bench/ViewBench.cpp)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(mw_view_bench ${CMAKE_SOURCE_DIR}/bench/ViewBench.cpp
                       ${CMAKE_SOURCE_DIR}/bench/BenchSupport.cpp)
        target_link_libraries(mw_view_bench PRIVATE mw_gui mw_gltf mw_3mf benchmark::benchmark mw_warnings)
        target_include_directories(mw_view_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
        target_compile_definitions(mw_view_bench PRIVATE MW_VIEW_BENCH=1
                                   MW_BENCH_DIR="${MESHWRIGHT_BENCH_DIR}"
                                   MW_BENCH_WORK="${CMAKE_BINARY_DIR}/bench-work")
    endif()
endif()
