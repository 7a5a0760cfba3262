# The Access reader and column check, instrumented (libmdb itself is not); everything
# else comes from the engine library.
add_executable(fuzz_access fuzz_access.cpp
  ${PROJECT_SOURCE_DIR}/src/sources/accessreader.cpp
  ${PROJECT_SOURCE_DIR}/src/sources/accesscolumncheck.cpp
  ${PROJECT_SOURCE_DIR}/src/sources/valuetext.cpp)
target_compile_options(fuzz_access PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_access PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_access PRIVATE velmar_engine velmar_options PkgConfig::VELMAR_LIBMDB)
