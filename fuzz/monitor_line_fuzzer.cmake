# The monitor's line conversion and the hex text, instrumented; Qt as installed.
set(FUZZ_SOURCES ${PROJECT_SOURCE_DIR}/ui/hex_line.cpp ${PROJECT_SOURCE_DIR}/camera/hex_text.cpp)
set(FUZZ_LIBS Qt6::Core)
