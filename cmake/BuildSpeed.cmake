# What keeps the builds short on a two-processor machine: the heavy headers (Qt's widgets,
# GoogleTest) precompiled once per target instead of parsed again for every source. On by
# default; -DVISTREL_PCH=OFF builds every source on its own, as clang-tidy sees them
# (scripts/run-clang-tidy.sh leaves the precompiled headers out). Not for the tool: with
# CLI11 and nlohmann-json precompiled, gcc compiled their inline code into every source,
# and the tool's small sources took six times longer. Unity builds of the test programs
# were tried too: their sources' file-local helpers and using-directives collide when
# several share a batch.

option(VISTREL_PCH "Precompile the heavy headers of the editor and the tests" ON)

# vistrel_precompile(target header...): the headers, system ones in <>, precompiled for
# the target's sources.
function(vistrel_precompile target)
  if(VISTREL_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The headers that most tests include, for vistrel_precompile.
set(VISTREL_TEST_PCH <gtest/gtest.h> <filesystem> <functional> <memory> <string> <vector>)

# The widgets' headers that most of the editor's sources and its tests include.
set(VISTREL_EDITOR_PCH <QAction> <QApplication> <QDialog> <QDockWidget> <QFileInfo> <QLabel>
  <QMainWindow> <QMenu> <QPainter> <QString> <QTreeWidget> <QUndoStack> <QVBoxLayout>
  <QWidget> <memory> <string> <vector>)

# The test programs' own sources carry line tables only (-g1): a failing test names its
# file and line, and a sanitizer's or debugger's backtrace still has every frame's file
# and line, while full debugging information for GoogleTest's templates would double
# their compile time. The code under test keeps the build type's full information;
# -DVISTREL_TEST_FULL_DEBUG_INFO=ON gives the tests full information too.
option(VISTREL_TEST_FULL_DEBUG_INFO "Full debugging information in the test programs' own sources" OFF)

# vistrel_test_program(target): what every test program of the suite gets.
function(vistrel_test_program target)
  if(NOT VISTREL_TEST_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
endfunction()
