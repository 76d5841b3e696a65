# macOS on Apple silicon (11.0 and later), cross-built on Linux: zig's clang
# and macOS headers compile, Debian's ld64.lld-14 links (cmake/macos/cross.cmake).
set(ZELTA_MACOS_ARCH arm64)
set(ZELTA_MACOS_ZIG_TARGET aarch64-macos.11.0)
set(ZELTA_MACOS_MINIMUM 11.0)
include(${CMAKE_CURRENT_LIST_DIR}/../macos/cross.cmake)
