// The application's settings values are the platform's property-list values
// (foundation/PlistValue.h) and are coded by its guarded codec
// (foundation/PropertyList.h); this brings their names into the application.
#pragma once

#include "foundation/PlistValue.h"
#include "foundation/PropertyList.h"

namespace pgw {

using qx::foundation::plist::Array;
using qx::foundation::plist::Bytes;
using qx::foundation::plist::Date;
using qx::foundation::plist::Dict;
using qx::foundation::plist::Value;

using qx::foundation::plist::asBool;
using qx::foundation::plist::asFloat;
using qx::foundation::plist::asInteger;
using qx::foundation::plist::asReal;
using qx::foundation::plist::find;

using qx::foundation::DecodePlist;
using qx::foundation::EncodePlist;
using qx::foundation::PlistFormat;
using qx::foundation::PlistLimits;

} // namespace pgw
