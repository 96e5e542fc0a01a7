#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receiver/stick_correction.h"
#include "shell/profile_store.h"

// The frequency corrections learnt for SDR sticks, kept in the profile under KXTUNE as
// "STICK_PPM". A correction beyond MOST_PPM is no crystal's and is neither kept nor read.
inline constexpr double MOST_PPM = 1000;
inline constexpr std::size_t MOST_STICKS = 64;

StickCorrections savedCorrections(const ProfileStore& profile);
// Keeps `learnt` beside the other sticks' corrections, as stored at that moment. Returns an
// empty text on success, else a sentence naming the file and the reason.
std::string keepCorrection(ProfileStore& profile, const StickCorrection& learnt);

// The stored form: a version byte, a count byte, then per stick its key (a length byte and the
// bytes) and its correction (a little-endian double). Bytes that are not that read as nothing.
std::vector<std::uint8_t> encodeCorrections(const StickCorrections& corrections);
std::optional<StickCorrections> decodeCorrections(const std::vector<std::uint8_t>& bytes);
