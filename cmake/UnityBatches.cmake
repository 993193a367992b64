# Sources compiled on their own in batched builds (QXT72_UNITY): each shares
# a name at file scope (a helper, a constant, a fixture, a using-directive)
# with another file of a target it is compiled into. A file on its own costs
# its headers' whole parse again, so a clash is better mended (one
# declaration in the owner's header, a more specific name); none is left
# now. Paths from the source root; the property is set in every folder,
# since test programs compile sources of other folders.
set(qx_unity_alone
)

function(qx_all_folders folder out)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    set(all "${folder}")
    foreach(sub IN LISTS subfolders)
        qx_all_folders("${sub}" more)
        list(APPEND all ${more})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

if(QXT72_UNITY AND qx_unity_alone)
    qx_all_folders("${PROJECT_SOURCE_DIR}" qx_folders)
    list(TRANSFORM qx_unity_alone PREPEND "${PROJECT_SOURCE_DIR}/")
    set_source_files_properties(${qx_unity_alone} DIRECTORY ${qx_folders}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
