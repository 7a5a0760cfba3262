# The dBASE reader, instrumented; everything else comes from the engine library.
add_executable(fuzz_dbf fuzz_dbf.cpp
  ${PROJECT_SOURCE_DIR}/src/sources/dbfreader.cpp
  ${PROJECT_SOURCE_DIR}/src/sources/valuetext.cpp)
target_compile_options(fuzz_dbf PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_dbf PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_dbf PRIVATE velmar_engine velmar_options)
