# The picture class on its own, instrumented; libjpeg and Qt as installed.
set(FUZZ_SOURCES ${PROJECT_SOURCE_DIR}/ui/jpeg_picture.cpp)
set(FUZZ_LIBS Qt6::Gui JPEG::JPEG)
