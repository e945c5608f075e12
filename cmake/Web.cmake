# Settings of the web build (emscripten): its libraries, the compile flags every target shares,
# and the folders that make up the game (no tests, tools or benchmarks: they run on the desktop).
include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
# C++ exceptions are on (emscripten turns catching off by default); no threads.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(TAXI_WEB_FOLDERS
  Engine/Maths Engine/Core Engine/Rx Engine/Storage Engine/Assets Engine/Templates Engine/Platform Engine/Input
  Engine/Physics Engine/Tween Engine/Animation Engine/Audio Engine/Render Engine/UI
  Engine/DebugGui Engine/Net
  Framework/Core Framework/Network Framework/AssetBundle Framework/Text Framework/Utility
  Common/Save Common/Sound Common/SceneManage Common/Asset Common/MasterData Common/Ads
  Common/Device Common/Popup
  Game/Settings Game/Run Game/Map Game/Taxi Game/Camera Game/Passengers Game/Traffic Game/UI Game/Debug
  Game/Scene
  Skin Title Boot
  App/taxi
  Tests)  # only its browser tests (Tests/Web)
