// The application's settings values are the platform's property-list values
// (foundation/PlistValue.h) and are coded by its guarded codec
// (foundation/PropertyList.h); this brings their names into the application.
#pragma once

#include "foundation/PlistValue.h"
#include "foundation/PropertyList.h"

#include <optional>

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

// Whether a setting that may be missing is there and true.
inline bool flagOf(const std::optional<Value>& v) {
    return v && asBool(*v).value_or(false);
}

} // namespace pgw
