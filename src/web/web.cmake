# The WebAssembly build (scripts/build-web.sh configures it with emcmake): the core, the
# format table, the drawing core and the converter's two steps behind a small C API, and the
# page around them in site/. Only what builds without the desktop and without the system's
# libraries: glTF compiles tinygltf's header here; simplification and PNG pictures are not in
# the web build and say so.
add_library(mw_core STATIC)
target_include_directories(mw_core PUBLIC src)
target_link_libraries(mw_core PRIVATE mw_warnings)
# Exceptions are caught (tinygltf, allocation failures, the thread fall-back), as natively;
# the drawing loops are vectorised with WebAssembly SIMD, which every current browser has.
set(MW_WEB_FLAGS -fexceptions -msimd128)
target_compile_options(mw_core PUBLIC ${MW_WEB_FLAGS}
    "SHELL:-include ${CMAKE_SOURCE_DIR}/src/web/WebCompat.h")

# Debian's tinygltf and JSON headers, without their shared library: the implementation is
# compiled into the module, images left undecoded as the reader asks.
# Copied out of /usr/include, which the cross compiler must not see whole.
set(MW_WEB_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(COPY /usr/include/tiny_gltf.h /usr/include/nlohmann DESTINATION ${MW_WEB_INCLUDE})
add_library(mw_web_headers INTERFACE)
target_include_directories(mw_web_headers SYSTEM INTERFACE ${MW_WEB_INCLUDE})
target_compile_definitions(mw_web_headers INTERFACE TINYGLTF_NO_STB_IMAGE
                           TINYGLTF_NO_STB_IMAGE_WRITE)
target_link_libraries(mw_core PRIVATE mw_web_headers)
add_library(mw_gltf OBJECT ${CMAKE_SOURCE_DIR}/src/web/TinyGltf.cpp)
target_link_libraries(mw_gltf PUBLIC mw_core mw_web_headers PRIVATE mw_warnings)

foreach(folder model importers exporters formats wireframe document)
    add_subdirectory(src/${folder})
endforeach()

# Compressed glTF (Draco, meshoptimizer) and 3MF (libzip, pugixml) have no web build of their
# libraries: they refuse with a message instead.
get_target_property(MW_GLTF_SOURCES mw_gltf SOURCES)
list(FILTER MW_GLTF_SOURCES EXCLUDE REGEX "GltfCompressed|GltfDraco")
set_target_properties(mw_gltf PROPERTIES SOURCES "${MW_GLTF_SOURCES}")
target_sources(mw_gltf PRIVATE ${CMAKE_SOURCE_DIR}/src/web/WebAbsentFormats.cpp)

add_library(mw_convert STATIC)
add_subdirectory(src/convert)
# The page draws its own pictures; the converter's PNG encoder (libpng) is not in this build.
get_target_property(MW_CONVERT_SOURCES mw_convert SOURCES)
list(FILTER MW_CONVERT_SOURCES EXCLUDE REGEX "PngPicture")
set_target_properties(mw_convert PROPERTIES SOURCES "${MW_CONVERT_SOURCES}")
target_sources(mw_convert PRIVATE ${CMAKE_SOURCE_DIR}/src/web/WebAbsent.cpp)
target_link_libraries(mw_convert PUBLIC mw_core PRIVATE mw_web_headers mw_warnings)
target_compile_definitions(mw_convert PRIVATE MESHWRIGHT_VERSION="${PROJECT_VERSION}")

# The linker's JavaScript tools (acorn) are where Debian's node keeps them, also when another
# node comes first on PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
add_executable(meshwright-web ${CMAKE_SOURCE_DIR}/src/web/WebApi.cpp)
target_link_libraries(meshwright-web PRIVATE mw_convert mw_gltf mw_warnings)
target_compile_definitions(meshwright-web PRIVATE MESHWRIGHT_VERSION="${PROJECT_VERSION}")
target_link_options(meshwright-web PRIVATE ${MW_WEB_FLAGS}
    -sMODULARIZE=1 -sEXPORT_ES6=0 -sEXPORT_NAME=MeshwrightModule -sENVIRONMENT=worker
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sFILESYSTEM=1
    # The module inside its loader: the page's policy lets it fetch nothing, not even its own
    # files once loaded.
    -sSINGLE_FILE=1
    "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','stringToUTF8','lengthBytesUTF8','FS']"
    "-sEXPORTED_FUNCTIONS=['_malloc','_free','_main']")
set_target_properties(meshwright-web PROPERTIES OUTPUT_NAME meshwright SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)

# The page's own files beside the module.
set(MW_WEB_PAGE index.html meshwright-page.js meshwright-worker.js meshwright.css)
set(MW_WEB_COPIES)
foreach(name ${MW_WEB_PAGE})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${name}
                ${CMAKE_BINARY_DIR}/site/${name}
        DEPENDS ${CMAKE_SOURCE_DIR}/web/${name} VERBATIM)
    list(APPEND MW_WEB_COPIES ${CMAKE_BINARY_DIR}/site/${name})
endforeach()
add_custom_target(meshwright-site ALL DEPENDS ${MW_WEB_COPIES})
