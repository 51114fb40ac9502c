# ktv_stage_headers(<stage> <folder> <prefix>): links every header below <folder> into
# <stage>/<prefix>/ (keeping sub-folders), so a target with <stage> on its include path sees these
# headers, by the name written from the source root, and nothing else of the tree.
function(ktv_stage_headers stage folder prefix)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${folder} ${folder}/*.h)
  file(REMOVE_RECURSE ${stage}/${prefix})
  file(MAKE_DIRECTORY ${stage}/${prefix})
  foreach(header IN LISTS headers)
    get_filename_component(dir ${stage}/${prefix}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${folder}/${header} ${stage}/${prefix}/${header} SYMBOLIC)
  endforeach()
endfunction()
