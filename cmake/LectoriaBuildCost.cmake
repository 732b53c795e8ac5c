# What a build costs: ccache where it is installed, lld where the compiler can link with it, the
# sources of each target compiled in batches (unity build), precompiled headers shared by every
# target by the Qt modules it links, and a header check that parses Qt once for all headers rather
# than once a header, and moc without Qt's headers for the tests. Include after project(); call
# lectoria_share_precompiled_headers() and lectoria_moc_project_headers_only() once every target
# exists.
#
# -DCMAKE_UNITY_BUILD=OFF, -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON, -DLECTORIA_CCACHE=OFF and
# -DLECTORIA_LLD=OFF turn each off.

option(LECTORIA_CCACHE "Compile through ccache where it is installed" ON)
option(LECTORIA_LLD "Link with lld where the compiler can" ON)

# ccache: the one named as the compiler launcher, else the installed one. Compiles that use a
# precompiled header are cached only when ccache may ignore the header's macros and time macros
# (the user's other sloppiness settings are kept), and each hit would hash the header's few hundred
# megabytes unless it reads the checksum that lectoria_share_precompiled_headers() leaves beside.
set(LECTORIA_CCACHE_LAUNCHER "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(LENGTH CMAKE_CXX_COMPILER_LAUNCHER length)
    get_filename_component(named "${CMAKE_CXX_COMPILER_LAUNCHER}" NAME)
    if(length EQUAL 1 AND named STREQUAL "ccache")
        set(LECTORIA_CCACHE_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
elseif(LECTORIA_CCACHE)
    find_program(LECTORIA_CCACHE_PROGRAM ccache)
    if(LECTORIA_CCACHE_PROGRAM)
        set(LECTORIA_CCACHE_LAUNCHER ${LECTORIA_CCACHE_PROGRAM})
    endif()
endif()
if(LECTORIA_CCACHE_LAUNCHER)
    execute_process(COMMAND ${LECTORIA_CCACHE_LAUNCHER} --get-config sloppiness
        OUTPUT_VARIABLE sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE " " "" sloppiness "${sloppiness}")
    string(REPLACE "," ";" sloppiness "${sloppiness}")
    list(APPEND sloppiness pch_defines time_macros)
    list(REMOVE_ITEM sloppiness "")
    list(REMOVE_DUPLICATES sloppiness)
    list(JOIN sloppiness "," sloppiness)
    set(LECTORIA_CCACHE_LAUNCHER env CCACHE_SLOPPINESS=${sloppiness} CCACHE_PCH_EXTSUM=1 ${LECTORIA_CCACHE_LAUNCHER})
    set(CMAKE_C_COMPILER_LAUNCHER ${LECTORIA_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${LECTORIA_CCACHE_LAUNCHER})
    message(STATUS "Compiling through ccache")
endif()

if(LECTORIA_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld LECTORIA_HAVE_LLD)
    if(LECTORIA_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # -pthread and some pkg-config flags define _REENTRANT, which the C library's headers read, so
    # a header precompiled without it cannot serve them; it changes nothing with g++ (which defines
    # _GNU_SOURCE), so every target defines it.
    add_compile_definitions(_REENTRANT)
endif()

# Batches of up to eight sources: most of a file's cost with the sanitizers is the code of the
# inline functions and templates it uses, which a batch compiles once.
if(NOT DEFINED CMAKE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
# In a batch, the sources are included files, for which g++ warns about types of the anonymous
# namespace inside types with linkage; that holds for no real header here.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>")
endif()

# The headers most sources include, parsed once for the whole build, by the Qt modules they need.
set(LECTORIA_PRECOMPILED_CORE_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <coroutine> <cstdint> <deque> <exception>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <string> <utility> <variant> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
    <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QMetaObject> <QObject> <QPointer>
    <QRegularExpression> <QSet> <QString> <QStringList> <QStringView> <QThread> <QTimer> <QUrl>
    <QUuid> <QVariant>
    <QCoroTask>)
set(LECTORIA_PRECOMPILED_GUI_HEADERS <QColor> <QFont> <QFontMetricsF> <QImage> <QPainter> <QPixmap>)
set(LECTORIA_PRECOMPILED_WIDGETS_HEADERS <QApplication> <QLabel> <QVBoxLayout> <QWidget>)
# The tests include <QTest>, not the module header <QtTest>, which would bring all of QtCore into
# every test and its precompiled header; QTest reads the macros of the Gui, Widgets and Network
# modules.
set(LECTORIA_PRECOMPILED_TEST_HEADERS <QTest> <QSignalSpy> <QTemporaryDir>)

# The targets whose usage requirements reach a target that links `item`: the item and, through
# the interface links, what it passes on. Memoised in a global property.
function(_lectoria_usage_links item out)
    get_property(known GLOBAL PROPERTY _lectoria_usage_${item} SET)
    if(known)
        get_property(links GLOBAL PROPERTY _lectoria_usage_${item})
        set(${out} ${links} PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL PROPERTY _lectoria_usage_${item} "${item}") # breaks cycles
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    _lectoria_link_targets("${interface}" links)
    list(PREPEND links ${item})
    list(REMOVE_DUPLICATES links)
    set_property(GLOBAL PROPERTY _lectoria_usage_${item} "${links}")
    set(${out} ${links} PARENT_SCOPE)
endfunction()

# The targets whose usage requirements reach a target linking the `items`.
function(_lectoria_link_targets items out)
    set(links "")
    foreach(item IN LISTS items)
        # Link-only items and other generator expressions bring no compile settings.
        if(NOT item OR item MATCHES "^\\$<" OR item MATCHES "^::@" OR NOT TARGET "${item}")
            continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        _lectoria_usage_links(${item} below)
        list(APPEND links ${below})
    endforeach()
    list(REMOVE_DUPLICATES links)
    set(${out} ${links} PARENT_SCOPE)
endfunction()

function(_lectoria_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _lectoria_targets_below(${sub} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target that uses Qt one of the two shared precompiled headers: the QtTest one
# where QtTest and Qt Widgets are linked, the other elsewhere. g++ only: it accepts a header
# precompiled for another target when the flags agree and the other target defines every macro
# the header was made with (-Winvalid-pch with -Werror says so when not). A target opts out with
# the property LECTORIA_PRECOMPILED_HEADERS set to OFF.
# Gives every C++ target that uses Qt and QCoro the shared precompiled header of the Qt modules
# it links (the first that fits: QtTest with Widgets, QtTest with Gui, Widgets, Gui, Core). g++
# only: it accepts a header precompiled for another target when the flags agree and the other
# target defines every macro the header was made with, which the tiers guarantee (-Winvalid-pch
# with -Werror says so when not). A target opts out with the property
# LECTORIA_PRECOMPILED_HEADERS set to OFF.
function(lectoria_share_precompiled_headers)
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    set(stub ${CMAKE_BINARY_DIR}/precompiled/stub.cpp)
    _lectoria_write_if_changed(${stub} "// The precompiled header's own target compiles nothing else.\n")

    set(core ${LECTORIA_PRECOMPILED_CORE_HEADERS})
    set(gui ${core} ${LECTORIA_PRECOMPILED_GUI_HEADERS})
    set(widgets ${gui} ${LECTORIA_PRECOMPILED_WIDGETS_HEADERS})
    set(tiers tests_widgets tests_gui widgets gui core)
    set(tests_widgets_links Qt6::Test Qt6::Widgets Qt6::Network)
    set(tests_widgets_headers ${widgets} ${LECTORIA_PRECOMPILED_TEST_HEADERS})
    set(tests_gui_links Qt6::Test Qt6::Gui Qt6::Network)
    set(tests_gui_headers ${gui} ${LECTORIA_PRECOMPILED_TEST_HEADERS})
    set(widgets_links Qt6::Widgets)
    set(widgets_headers ${widgets})
    set(gui_links Qt6::Gui)
    set(gui_headers ${gui})
    set(core_links Qt6::Core)
    set(core_headers ${core})
    # QtTest reads the folders of each test: the QtTest programs all name the build folder and none
    # names its source folder (QFINDTESTDATA then looks beside the test's source file).
    set(test_settings QT_TESTCASE_BUILDDIR ${CMAKE_BINARY_DIR})

    _lectoria_targets_below(${PROJECT_SOURCE_DIR} targets)
    # The targets that make the headers, compiled with the same flags as every other target.
    foreach(tier IN LISTS tiers)
        set(${tier}_used FALSE)
        add_library(lectoria_precompiled_${tier} OBJECT ${stub})
        set_target_properties(lectoria_precompiled_${tier} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
        target_link_libraries(lectoria_precompiled_${tier} PRIVATE ${${tier}_links} QCoro6::Core)
        target_precompile_headers(lectoria_precompiled_${tier} PRIVATE ${${tier}_headers})
        if(LECTORIA_CCACHE_LAUNCHER)
            set_target_properties(lectoria_precompiled_${tier} PROPERTIES CXX_COMPILER_LAUNCHER
                "bash;${PROJECT_SOURCE_DIR}/cmake/checksum-precompiled-header.sh;${LECTORIA_CCACHE_LAUNCHER}")
        endif()
        if(tier MATCHES "^tests")
            set_target_properties(lectoria_precompiled_${tier} PROPERTIES ${test_settings})
            target_compile_options(lectoria_precompiled_${tier} PRIVATE -UQT_TESTCASE_SOURCEDIR)
        endif()
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(choice ${target} LECTORIA_PRECOMPILED_HEADERS)
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
            OR (NOT choice STREQUAL "choice-NOTFOUND" AND NOT choice))
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        get_target_property(direct ${target} LINK_LIBRARIES)
        _lectoria_link_targets("${direct}" links)
        if(NOT sources OR NOT "QCoro6::Core" IN_LIST links)
            continue()
        endif()
        set(tier "")
        foreach(candidate IN LISTS tiers)
            set(fits TRUE)
            foreach(link IN LISTS ${candidate}_links)
                if(NOT link IN_LIST links)
                    set(fits FALSE)
                endif()
            endforeach()
            if(fits)
                set(tier ${candidate})
                break()
            endif()
        endforeach()
        if(NOT tier)
            continue()
        endif()
        target_precompile_headers(${target} REUSE_FROM lectoria_precompiled_${tier})
        set(${tier}_used TRUE)
        if(tier MATCHES "^tests")
            set_target_properties(${target} PROPERTIES ${test_settings})
            target_compile_options(${target} PRIVATE -UQT_TESTCASE_SOURCEDIR)
        endif()
        # A program's generated moc file is mostly empty (its classes are in its source file):
        # loading the header would cost more than it saves.
        if(type STREQUAL "EXECUTABLE")
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()

    foreach(tier IN LISTS tiers)
        if(NOT ${tier}_used)
            set_target_properties(lectoria_precompiled_${tier} PROPERTIES EXCLUDE_FROM_ALL ON)
        endif()
    endforeach()
endfunction()

# The header check compiles every header alone, which with g++ costs seconds a header, nearly all of
# it parsing the Qt headers it includes. Each tier below is a precompiled header of one Qt header
# (with all it includes); a header whose own includes bring in that Qt header, as the preprocessor
# finds out first, is compiled after the tier, which then declares nothing the header would not have
# seen by itself (only sooner). cmake/check-header.sh picks the first tier that fits, else none; only
# the syntax is checked. A tier that g++ cannot use for a header (-Winvalid-pch says why) costs time,
# never a fault found.
set(LECTORIA_HEADER_CHECK_TIERS widgets coroutines object string)
set(_lectoria_check_widgets QtWidgets/qwidget.h Qt6::Widgets)
set(_lectoria_check_coroutines qcoro/qcorotask.h QCoro6::Core)
set(_lectoria_check_object QtCore/qobject.h Qt6::Core)
set(_lectoria_check_string QtCore/qstring.h Qt6::Core)
set(LECTORIA_HEADER_CHECK_FAST OFF)
if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(LECTORIA_HEADER_CHECK_FAST ON)
endif()

# The compile settings of a header check target: no sanitizers (a lone header makes next to no
# code) and, with g++, the tiers.
function(lectoria_header_check_settings target)
    _lectoria_without_sanitizers(${target})
    if(NOT LECTORIA_HEADER_CHECK_FAST)
        return()
    endif()
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
        "bash;${PROJECT_SOURCE_DIR}/cmake/check-header.sh;${CMAKE_BINARY_DIR}/header-check/tiers.txt")
    # Every tier is made before any header is checked, which would otherwise parse it in full.
    set(tiers "")
    foreach(tier IN LISTS LECTORIA_HEADER_CHECK_TIERS)
        list(APPEND tiers ${CMAKE_BINARY_DIR}/CMakeFiles/lectoria_header_check_${tier}.dir/cmake_pch.hxx.gch)
    endforeach()
    get_target_property(units ${target} SOURCES)
    set_source_files_properties(${units} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${tiers}")
endfunction()

function(_lectoria_without_sanitizers target)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
        list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize|^-fno-omit-frame-pointer$")
        set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
endfunction()

# The tiers' targets and the list cmake/check-header.sh reads: a line a tier, the header to include
# and the Qt header it stands for.
function(lectoria_header_check_tiers)
    if(NOT LECTORIA_HEADER_CHECK_FAST OR NOT LECTORIA_CHECK_HEADERS)
        return()
    endif()
    set(stub ${CMAKE_BINARY_DIR}/precompiled/stub.cpp)
    _lectoria_write_if_changed(${stub} "// The precompiled header's own target compiles nothing else.\n")
    set(list "")
    foreach(tier IN LISTS LECTORIA_HEADER_CHECK_TIERS)
        list(GET _lectoria_check_${tier} 0 header)
        list(GET _lectoria_check_${tier} 1 links)
        set(target lectoria_header_check_${tier})
        add_library(${target} OBJECT ${stub})
        set_target_properties(${target} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF LECTORIA_PRECOMPILED_HEADERS OFF
            CXX_COMPILER_LAUNCHER "")
        target_link_libraries(${target} PRIVATE ${links})
        target_precompile_headers(${target} PRIVATE <${header}>)
        _lectoria_without_sanitizers(${target})
        string(APPEND list "${CMAKE_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx ${header}\n")
    endforeach()
    _lectoria_write_if_changed(${CMAKE_BINARY_DIR}/header-check/tiers.txt "${list}")
endfunction()

# moc reads every header a source includes, to learn the macros it defines: for a test, whose
# includes bring in most of Qt, over a second a source. Qt's headers add two things to its output:
# the Q_MOC_INCLUDE lines of Qt's classes (without them a compile fails, it does not pass unseen)
# and the registration of QObject pointers passed to a slot through a queued connection, which the
# tests' own classes never need. So the targets below tests/ run moc with the project's include
# folders only; the application keeps the full moc.
function(lectoria_moc_project_headers_only)
    if(NOT LECTORIA_BUILD_TESTS OR NOT TARGET Qt6::moc)
        return()
    endif()
    get_target_property(LECTORIA_MOC Qt6::moc IMPORTED_LOCATION)
    if(NOT LECTORIA_MOC)
        get_target_property(LECTORIA_MOC Qt6::moc LOCATION)
    endif()
    set(wrapper ${CMAKE_BINARY_DIR}/moc-project-headers.sh)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-project-headers.sh.in ${wrapper} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    _lectoria_targets_below(${PROJECT_SOURCE_DIR}/tests targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
        endif()
    endforeach()
endfunction()
