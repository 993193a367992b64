# The scanner driver: the USB transport (on libusb or the simulated scanner), the
# command protocol, the device error codes, the calibration run and the scan
# engine with its reader and image-processing threads.
set(QXDS_DEVICE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CDocScanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDocUSBScanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXCalibration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXContainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXImageFilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXImageThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXScan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CKelvQXService.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DecodeSense.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibusbDeviceInterface.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScannerList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimDeviceInterface.cpp
)
target_sources(qxds_core PRIVATE ${QXDS_DEVICE_SOURCES})
target_link_libraries(qxds_core PUBLIC platform_usb qxsim RastoQXT72 platform_foundation)

# The udev rule for this build's ids.  They land inside a rule, so only plain hex
# ids are taken.
foreach(kind VENDOR PRODUCT)
    string(TOLOWER "${QXT72_USB_${kind}_ID}" id)
    if(NOT id MATCHES "^(0x)?[0-9a-f]?[0-9a-f]?[0-9a-f]?[0-9a-f]$")
        message(FATAL_ERROR "QXT72_USB_${kind}_ID must be a 16-bit hex number, not '${QXT72_USB_${kind}_ID}'")
    endif()
    string(REGEX REPLACE "^0x" "" id "${id}")
    string(LENGTH "${id}" id_length)
    while(id_length LESS 4)
        set(id "0${id}")
        string(LENGTH "${id}" id_length)
    endwhile()
    set(QXT72_UDEV_${kind} "${id}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/60-qxt72.rules.in ${CMAKE_CURRENT_BINARY_DIR}/60-qxt72.rules @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/60-qxt72.rules DESTINATION lib/udev/rules.d)

# The tests build the driver's sources themselves, so that they do not wait on the
# rest of the data source.
if(QXT72_BUILD_TESTS)
    qx_add_gtest(device_tests
        SOURCES
            ${QXDS_DEVICE_SOURCES}
            ${CMAKE_CURRENT_LIST_DIR}/tests/FakeUSBDevice.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/DecodeTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ContainerTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/TransportTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/SimRoundTripTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/SimFaultTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/EngineTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/EngineFaultTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/CalibrationTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/PageRecordsTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ImageFilterTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/ServiceTest.cpp
        LIBS platform_usb qxsim RastoQXT72 platform_foundation)
    target_include_directories(device_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/tests)
    target_compile_definitions(device_tests PRIVATE
        QXT72_USB_VENDOR_ID=${QXT72_USB_VENDOR_ID}
        QXT72_USB_PRODUCT_ID=${QXT72_USB_PRODUCT_ID}
        QXT72_INQUIRY_VENDOR="${QXT72_INQUIRY_VENDOR}")
endif()
