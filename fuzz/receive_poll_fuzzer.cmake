# The receive poll's accumulator step and the hex text it echoes, instrumented.
# The rest of the camera link (waits, sending) is linked but not run; it needs
# the platform services and the serial component as they are built.
set(FUZZ_SOURCES ${PROJECT_SOURCE_DIR}/camera/receive_link.cpp
                 ${PROJECT_SOURCE_DIR}/camera/hex_text.cpp
                 ${PROJECT_SOURCE_DIR}/camera/link_host.cpp)
set(FUZZ_LIBS Qt6::Core platform qzcomm)
