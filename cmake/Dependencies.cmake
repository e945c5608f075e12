# Every third-party library the project links, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 CONFIG REQUIRED)                   # SDL2::SDL2
find_package(SDL2_mixer CONFIG REQUIRED)             # SDL2_mixer::SDL2_mixer
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)  # OpenGL::OpenGL, OpenGL::EGL
pkg_check_modules(BULLET  REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(IMGUI   REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(STB     REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(nlohmann_json 3 CONFIG REQUIRED)
find_package(msgpack CONFIG REQUIRED)
find_package(TinyGLTF CONFIG REQUIRED)
find_package(GTest CONFIG REQUIRED)
find_package(benchmark CONFIG REQUIRED)
