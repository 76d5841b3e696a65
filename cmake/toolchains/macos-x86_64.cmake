# macOS on Intel Macs (10.13 and later), cross-built on Linux: zig's clang
# and macOS headers compile, Debian's ld64.lld-14 links (cmake/macos/cross.cmake).
# zig's oldest macOS headers are 11's; the compiler itself is told 10.13, so
# that those headers mark what 10.13 lacks and no code asks for it.
set(ZELTA_MACOS_ARCH x86_64)
set(ZELTA_MACOS_ZIG_TARGET x86_64-macos.11.0)
set(ZELTA_MACOS_ZIG_FLAGS "-Xclang -triple -Xclang x86_64-apple-macosx10.13.0")
set(ZELTA_MACOS_MINIMUM 10.13)
include(${CMAKE_CURRENT_LIST_DIR}/../macos/cross.cmake)
