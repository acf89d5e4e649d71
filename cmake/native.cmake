# Native build: the extraction core behind the emulated platform, the catalog
# generator, the builder, tests, fuzzing and benchmarks; drives the two stub
# cross builds.

option(SFX_BUILD_STUBS "Cross-build the Windows stubs with mingw-w64" ON)
option(SFX_BUILD_TESTS "Build the unit tests" ON)
option(SFX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SFX_FUZZ "Build libFuzzer targets (clang)" OFF)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

set(SFX_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(SFX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${SFX_BIN_DIR})

if(SFX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(ZLIB REQUIRED)

# --- catalog generator (host tool) and the generated catalog sources ---
add_executable(gencatalog tools/gencatalog/gencatalog.cpp)
target_include_directories(gencatalog PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(gencatalog PRIVATE ZLIB::ZLIB)
set_target_properties(gencatalog PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(catalog_inputs
  ${CMAKE_SOURCE_DIR}/src/resources/messages.txt
  ${CMAKE_SOURCE_DIR}/src/resources/dialogs.txt)
add_custom_command(
  OUTPUT ${SFX_GENERATED_DIR}/catalog_data.cpp ${SFX_GENERATED_DIR}/message_ids.h
         ${SFX_GENERATED_DIR}/dialog_ids.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SFX_GENERATED_DIR}
  COMMAND gencatalog ${catalog_inputs} ${SFX_GENERATED_DIR}/catalog_data.cpp
          ${SFX_GENERATED_DIR}/message_ids.h ${SFX_GENERATED_DIR}/dialog_ids.h
  DEPENDS gencatalog ${catalog_inputs}
  COMMENT "Compressing the message catalog and dialog templates")

add_executable(genicon tools/genicon/genicon.cpp)
set_target_properties(genicon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(
  OUTPUT ${SFX_GENERATED_DIR}/stub_icon.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SFX_GENERATED_DIR}
  COMMAND genicon ${CMAKE_SOURCE_DIR}/src/resources/icon.txt ${SFX_GENERATED_DIR}/stub_icon.ico
  DEPENDS genicon ${CMAKE_SOURCE_DIR}/src/resources/icon.txt
  COMMENT "Drawing the program icon")
add_custom_target(catalog_generated DEPENDS
  ${SFX_GENERATED_DIR}/catalog_data.cpp ${SFX_GENERATED_DIR}/message_ids.h
  ${SFX_GENERATED_DIR}/dialog_ids.h ${SFX_GENERATED_DIR}/stub_icon.ico)

# --- the extraction core, native ---
set(core_sources)
foreach(dir ${SFX_CORE_DIRS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  list(APPEND core_sources ${dir_sources})
endforeach()
file(GLOB native_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/native/*.cpp)
add_library(sfxcore STATIC ${core_sources} ${native_sources}
            ${SFX_GENERATED_DIR}/catalog_data.cpp)
target_include_directories(sfxcore PUBLIC ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR})
add_dependencies(sfxcore catalog_generated)
target_compile_options(sfxcore PRIVATE -Wall -Wextra)

# --- the builder ---
add_subdirectory(tools/mksfx)

# --- stubs, cross-built ---
if(SFX_BUILD_STUBS)
  include(ExternalProject)
  foreach(arch i686 x86_64)
    ExternalProject_Add(stub_${arch}
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/stub-${arch}
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-${arch}.cmake
        -DCMAKE_BUILD_TYPE=MinSizeRel
        -DSFX_GENERATED_DIR=${SFX_GENERATED_DIR}
        -DSFX_BIN_DIR=${SFX_BIN_DIR}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      DEPENDS catalog_generated)
  endforeach()
endif()

# --- tests ---
if(SFX_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

if(SFX_FUZZ)
  add_subdirectory(tests/fuzz)
endif()

add_subdirectory(bench)

include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)
