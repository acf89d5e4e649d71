# Cross build of the stub (i686: the product; x86_64: the build tests run
# under Wine). Inputs: SFX_GENERATED_DIR (catalog sources made by the native
# build) and SFX_BIN_DIR (where the .exe goes).

if(NOT SFX_GENERATED_DIR)
  message(FATAL_ERROR "SFX_GENERATED_DIR is not set: build through the native build")
endif()

set(sources)
foreach(dir ${SFX_CORE_DIRS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  list(APPEND sources ${dir_sources})
endforeach()
list(APPEND sources ${SFX_GENERATED_DIR}/catalog_data.cpp)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(stub_name sfxstub32)
  set(entry _ProgramStart@0)
else()
  set(stub_name sfxstub64)
  set(entry ProgramStart)
endif()

enable_language(RC)
add_executable(${stub_name} WIN32 ${sources} ${CMAKE_SOURCE_DIR}/src/resources/stub.rc)
target_include_directories(${stub_name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${SFX_GENERATED_DIR}
  ${CMAKE_SOURCE_DIR}/src/resources)
# Small and self-contained: no exceptions, no RTTI, no unwinder, no C++
# runtime, no start-up files (ProgramStart is the entry point). Optimised for
# size across the whole program (-Oz, link-time optimisation); the decoder's
# and the CRC's loops keep -Os, which runs them faster for a few bytes.
# Measured on the i686 stub: a frame pointer costs about 1 KiB; inlining a
# function into its only caller, constant propagation into copies of
# functions, shrink-wrapping and splitting functions for partial inlining
# each cost a few hundred bytes; on i686, aligning the stack beyond the
# 4 bytes Win32 keeps costs 228 bytes. Tables and texts keep the ABI's
# alignment, not GCC's 32 bytes for every array of 32 bytes or more: 288
# bytes of read-only data on i686.
set(stub_shaping_flags
  -fomit-frame-pointer -fno-inline-functions-called-once -fno-ipa-cp -fno-shrink-wrap
  -fno-partial-inlining -malign-data=abi)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  # Stack probes make GCC store every call's arguments with a move instead
  # of a push: 3 KiB of code. Without them no function may take a page of
  # stack at once, or it would step over the guard page: the build refuses
  # any frame above 3.5 KiB (the largest is about 3 KiB).
  list(APPEND stub_shaping_flags -mpreferred-stack-boundary=2 -mno-stack-arg-probe
       -mno-accumulate-outgoing-args -Werror=frame-larger-than=3584)
endif()
set(stub_cxx_flags
  -Oz -flto -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-threadsafe-statics -fno-stack-protector
  -ffunction-sections ${stub_shaping_flags} -Wall -Wextra)
target_compile_options(${stub_name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${stub_cxx_flags}>")
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/inflate/inflate.cpp ${CMAKE_SOURCE_DIR}/src/inflate/huffman.cpp
  ${CMAKE_SOURCE_DIR}/src/core/crc.cpp
  PROPERTIES COMPILE_OPTIONS "-Os;-finline-functions-called-once")
target_link_options(${stub_name} PRIVATE
  -Oz -flto ${stub_shaping_flags} -s -nostartfiles -Wl,-e,${entry} -Wl,--gc-sections
  -Wl,--file-alignment,512 -Wl,--section-alignment,4096
  -static-libgcc)
target_link_libraries(${stub_name} PRIVATE kernel32 user32 gdi32 advapi32 gcc)
set_target_properties(${stub_name} PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${SFX_BIN_DIR}
  LINKER_LANGUAGE CXX)

add_custom_command(TARGET ${stub_name} POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E echo "${stub_name}.exe size:"
  COMMAND wc -c ${SFX_BIN_DIR}/${stub_name}.exe)

# The test driver that runs a stub under Wine, one per width: winedriver.exe
# beside the x86-64 stub, winedriver32.exe beside the i686 one (32-bit Wine
# cannot start a 64-bit driver). An ordinary console program with the normal
# runtime, linked statically so Wine needs no DLLs.
file(GLOB winedriver_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/winedriver/*.cpp)
if(winedriver_sources)
  add_executable(winedriver ${winedriver_sources})
  target_compile_options(winedriver PRIVATE -O2 -Wall -Wextra)
  target_link_options(winedriver PRIVATE -static)
  set_target_properties(winedriver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SFX_BIN_DIR})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set_target_properties(winedriver PROPERTIES OUTPUT_NAME winedriver32)
  endif()
  # Stands in for the full archiver: records the command line it was given.
  add_executable(recorder WIN32 ${CMAKE_SOURCE_DIR}/tests/wine/programs/recorder.cpp)
  target_compile_options(recorder PRIVATE -O2 -Wall -Wextra)
  target_link_options(recorder PRIVATE -static)
  set_target_properties(recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SFX_BIN_DIR})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set_target_properties(recorder PROPERTIES OUTPUT_NAME recorder32)
  endif()
  # Reads a file's version resource through version.dll, as the Properties
  # sheet does: the stub itself imports nothing of it.
  add_executable(verreader ${CMAKE_SOURCE_DIR}/tests/wine/programs/verreader.cpp)
  target_compile_options(verreader PRIVATE -O2 -Wall -Wextra -municode)
  target_link_options(verreader PRIVATE -static -municode)
  target_link_libraries(verreader PRIVATE version)
  set_target_properties(verreader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SFX_BIN_DIR})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set_target_properties(verreader PROPERTIES OUTPUT_NAME verreader32)
  endif()
endif()

# The builder for Windows, mksfx.exe, in the x86-64 build, with zlib for
# Windows linked in.
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB)
  if(ZLIB_FOUND)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/mksfx ${CMAKE_BINARY_DIR}/mksfx)
  else()
    message(WARNING "zlib for Windows (libz-mingw-w64-dev) is missing: mksfx.exe is not built")
  endif()
endif()
