# The cross build's link of a Pd external (a Mach-O bundle): clang-14's
# Darwin driver and ld64.lld-14 (cmake/macos/cross.cmake), taking the same
# -Wl options that Xcode's clang takes on a Mac.
set(CMAKE_CXX_CREATE_SHARED_MODULE
    "${ZELTA_MACOS_LINKER} -bundle <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
