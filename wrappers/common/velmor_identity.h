#pragma once
// The identity of the product's RTAS and AAX builds: one value each, in the form both
// wrappers hand their hosts.

#include <cstdint>

#include "platform/vst/aeffect.h"

namespace wrappers {

constexpr uint32_t kVelmorPlugInId = static_cast<uint32_t>(vstFourCC("Vlor"));
constexpr bool kVelmorIsInstrument = false;
// Long, short and four-letter names.
constexpr const char* kVelmorPlugInNames = "Velmor audio effect\nVelmor\nVlor";
constexpr const char* kVelmorMixdownNames = nullptr;
constexpr const char* kVelmorMonoTypeNames = "Velmor\nVlor";
constexpr const char* kVelmorMonoStereoTypeNames = "Velmor\nVlor";
constexpr const char* kVelmorStereoTypeNames = "Velmor\nVlor";

constexpr const char* kVelmorManufacturerNames = "Harbeck\nHarb";
constexpr const char* kVelmorManufacturerName = "Harbeck";
// The maker's reverse domain name, the head of the AAX effect identifiers.
constexpr const char* kVelmorReverseDomain = "com.harbeck";
constexpr uint32_t kVelmorManufacturerId = static_cast<uint32_t>(vstFourCC("Harb"));

}  // namespace wrappers
