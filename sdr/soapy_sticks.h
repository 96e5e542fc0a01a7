#pragma once

#include <SoapySDR/Types.hpp>

#include <string>

// The SDR sticks SoapySDR can open. Asking every module at once would take a sound server's
// monitor for a stick (the `audio` module) and search the network (UHD, SoapyRemote), which
// takes seconds and prints banners; so each module that drives local radio hardware is asked on
// its own, and a module that is not one answers only when the arguments name it. Of what a
// machine serving sticks ("driver=remote,remote=HOST") offers, only its sticks are taken,
// unless the arguments name the driver it serves ("remote:driver=...").
SoapySDR::KwargsList findSticks(const std::string& arguments);

// Sends SoapySDR's own log to kxtune's diagnostics: standard error only when KXTUNE_DIAGNOSTICS
// is set, nowhere otherwise.
void routeSoapyLog();
