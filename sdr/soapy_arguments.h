#pragma once

#include <SoapySDR/Types.hpp>

#include <string>

// SoapySDR's "key=value,key=value" markup has no escapes, so a device field holding ',' or '='
// (a serial such as "1,driver=remote") would add arguments of its own. Ours writes those, '%' and
// white space as %XX, and reads them back; plain arguments mean what SoapySDR would make of them.
std::string soapyArgumentsText(const SoapySDR::Kwargs& arguments);
SoapySDR::Kwargs soapyArgumentsFrom(const std::string& text);
