// The arguments a printf-style format reads, in order, as the library's print engine (library/core/format_print)
// parses it in a narrow call: "int", "int64", "double", "string", "wide string", "pointer". A "*" width or
// precision reads an "int". Conversions the engine drops ("%]") or skips ("%Z") read nothing.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> PrintConversions(const std::string& format);
