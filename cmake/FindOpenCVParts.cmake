# Finds the OpenCV 4 modules the vision library uses. Debian's split OpenCV packages ship headers and
# libraries but no CMake package file, so each module becomes an imported target OpenCV::<module> here.
#   find_package(OpenCVParts REQUIRED COMPONENTS core imgproc ...)
find_path(OpenCVParts_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(_opencv_missing)
foreach(_module ${OpenCVParts_FIND_COMPONENTS})
  find_library(OpenCVParts_${_module}_LIBRARY opencv_${_module})
  if(OpenCVParts_${_module}_LIBRARY AND OpenCVParts_INCLUDE_DIR)
    set(OpenCVParts_${_module}_FOUND TRUE)
    if(NOT TARGET OpenCV::${_module})
      add_library(OpenCV::${_module} UNKNOWN IMPORTED)
      set_target_properties(OpenCV::${_module} PROPERTIES
        IMPORTED_LOCATION "${OpenCVParts_${_module}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${OpenCVParts_INCLUDE_DIR}")
    endif()
  else()
    list(APPEND _opencv_missing ${_module})
  endif()
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVParts
  REQUIRED_VARS OpenCVParts_INCLUDE_DIR
  HANDLE_COMPONENTS
  REASON_FAILURE_MESSAGE "missing OpenCV modules: ${_opencv_missing} (scripts/install-deps installs them)")
