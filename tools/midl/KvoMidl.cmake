# kvo_midl(<var> <idl_file> <out_dir> [HEADER_ONLY] [IMPORT_DIRS dir...])
#
# Runs kvo-midl at build time on <idl_file>, producing <out_dir>/<name>.tlb
# and <out_dir>/<name>_h.h (<name>: the idl file name without extension).
# Sets in the caller's scope:
#   <var>              the two outputs; list them among a target's sources in
#                      the same directory so they are built before it compiles
#   <var>_TLB          the type library
#   <var>_HEADER       the header
#   <var>_INCLUDE_DIR  <out_dir>, for target_include_directories
#   <var>_TARGET       a custom target that builds both, for add_dependencies
#                      from other directories
# Imports are also looked up in the folders of the global property
# KVO_MIDL_IMPORT_DIRS.
# HEADER_ONLY: for an .idl without a library block (shared interfaces that
# others import); only the header is produced and <var>_TLB is empty.
# kvo-midl writes a depfile, so editing an imported .idl reruns it.
function(kvo_midl var idl_file out_dir)
  cmake_parse_arguments(M "HEADER_ONLY" "" "IMPORT_DIRS" ${ARGN})
  get_filename_component(idl_abs "${idl_file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(name "${idl_abs}" NAME_WE)
  get_filename_component(out_abs "${out_dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(tlb "${out_abs}/${name}.tlb")
  set(header "${out_abs}/${name}_h.h")
  set(dep "${out_abs}/${name}.midl.d")
  set(import_args "")
  # Folders every .idl may import from (the SDK's shared host interfaces
  # register theirs): set_property(GLOBAL APPEND PROPERTY KVO_MIDL_IMPORT_DIRS dir).
  get_property(global_import_dirs GLOBAL PROPERTY KVO_MIDL_IMPORT_DIRS)
  foreach(dir IN LISTS M_IMPORT_DIRS global_import_dirs)
    get_filename_component(dir_abs "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND import_args "-I${dir_abs}")
  endforeach()
  file(MAKE_DIRECTORY "${out_abs}")
  if(M_HEADER_ONLY)
    set(tlb "")
    set(tlb_args "")
  else()
    set(tlb_args --tlb "${tlb}")
  endif()
  add_custom_command(
    OUTPUT ${tlb} "${header}"
    COMMAND $<TARGET_FILE:kvo-midl> ${import_args} ${tlb_args} --header "${header}" --depfile "${dep}" "${idl_abs}"
    DEPENDS "${idl_abs}" kvo-midl
    DEPFILE "${dep}"
    COMMENT "kvo-midl ${name}.idl"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${out_abs}/${name}" target_suffix)
  string(MD5 target_hash "${target_suffix}")
  string(SUBSTRING "${target_hash}" 0 8 target_hash)
  set(target "kvo_midl_${name}_${target_hash}")
  if(NOT TARGET ${target})
    add_custom_target(${target} DEPENDS ${tlb} "${header}")
  endif()
  set(${var} ${tlb} "${header}" PARENT_SCOPE)
  set(${var}_TLB "${tlb}" PARENT_SCOPE)
  set(${var}_HEADER "${header}" PARENT_SCOPE)
  set(${var}_INCLUDE_DIR "${out_abs}" PARENT_SCOPE)
  set(${var}_TARGET "${target}" PARENT_SCOPE)
endfunction()
