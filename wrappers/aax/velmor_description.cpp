/*
 * Tells an AAX host which effects the library offers, one for each channel layout of the wrapped
 * VST plug-in, and supplies the factories for their parameters and editor objects.
 * GetEffectDescriptions opens a temporary plug-in and asks it what the build constants leave open.
 * For each layout it fills a ComponentOptions, which describeComponent turns into the fields,
 * properties and render callback of one component. Result codes are ORed together along the way,
 * so one failure marks the whole pass. The temporary plug-in has to stay open until the last
 * question has been answered.
 */
#include "wrappers/aax/velmor_description.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wrappers/aax/hrwaax.h"
#include "wrappers/aax/hrwaax_gui.h"
#include "wrappers/common/velmor_identity.h"

using namespace wrappers;

namespace {

// Initial value for the three ids, which GetEffectDescriptions replaces for each layout.
constexpr AAX_CTypeID kNoCode = aaxFourCC("none");
constexpr uint32_t kAllChannels = 0xFFFF;
constexpr uint32_t kPlaceholderSize = 4;
constexpr uint32_t kPrivateBlockSize = 8;

// One possible effect. The word ends its id and the code becomes its plug-in id; names is a
// newline-separated list, and null or empty means the layout is not offered. mainChannels is the
// output at which auxiliary stems may begin.
struct Layout {
  const char* word;
  AAX_CTypeID code;
  int32_t input, output;
  int32_t mainChannels;
  const char* names;
};

// Splits at newlines and keeps empty pieces: "a\nb" gives two entries, "a\n" gives "a" and an
// empty one. Text that is not null yields at least one entry, which the later nameList.front()
// needs.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string s(text);
  size_t start = 0;
  while (start <= s.size()) {
    const size_t end = s.find('\n', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Cuts the text to 63 characters plus the NUL, so the destination must have 64 bytes.
void copyName(char* destination, const std::string& text) { std::snprintf(destination, 64, "%s", text.c_str()); }

}  // namespace

// Clears everything first, including the name buffers, then sets the defaults: mono, no MIDI, no
// meters, no auxiliary stems and no transport.
void initComponentOptions(ComponentOptions* o) {
  std::memset(o, 0, sizeof(*o));
  o->globalMidi = {false, "GlobalMIDI", kAllChannels};
  o->midiInput = {false, "InputMIDI", kAllChannels};
  o->extraMidiInputs = 0;
  o->midiOutput = {false, "OutputMIDI", kAllChannels};
  o->transportEnabled = false;
  o->transportName = "Transport";
  o->meterCount = 0;
  o->meterIds = nullptr;
  o->auxOutputStemCount = 0;
  for (auto& s : o->auxOutputStems) s = {nullptr, kAaxStemMono};
  o->inputStemFormat = kAaxStemMono;
  o->outputStemFormat = kAaxStemMono;
  o->option151 = false;
  o->option60 = true;
  o->manufacturerId = o->productId = o->plugInId = kNoCode;
}

// Builds one component from the options and attaches it to the effect. An option that is off still
// gets a small reserved field under its number, so the set of field numbers is the same for every
// layout.
AAX_Result describeComponent(AAX_CEffectDescriptor* effect, const ComponentOptions& o) {
  AAX_CComponentDescriptor* c = effect->NewComponentDescriptor();
  if (!c) return kAaxErrNullObject;
  // These flags are shared beyond this call and are only ever raised here, so a node enabled for
  // one layout stays flagged while later ones are described.
  AaxNodeFlags& flags = aaxNodeFlags();
  AAX_Result r = kAaxSuccess;
  r |= o.globalMidi.enabled ? c->AddMIDINode(kAaxFieldGlobalMidi, kAaxMidiNodeGlobal, o.globalMidi.name, o.globalMidi.channelMask)
                            : c->AddReservedField(kAaxFieldGlobalMidi, kPlaceholderSize);
  if (o.midiInput.enabled) {
    r |= c->AddMIDINode(kAaxFieldMidiInput, kAaxMidiNodeLocalInput, o.midiInput.name, o.midiInput.channelMask);
    flags.midiInput = true;
  } else {
    r |= c->AddReservedField(kAaxFieldMidiInput, kPlaceholderSize);
  }
  if (o.midiOutput.enabled) {
    r |= c->AddMIDINode(kAaxFieldMidiOutput, kAaxMidiNodeLocalOutput, o.midiOutput.name, o.midiOutput.channelMask);
    flags.midiOutput = true;
  } else {
    r |= c->AddReservedField(kAaxFieldMidiOutput, kPlaceholderSize);
  }
  if (o.transportEnabled) {
    r |= c->AddMIDINode(kAaxFieldTransport, kAaxMidiNodeTransport, "Transport", kAllChannels);
    flags.transport = true;
  } else {
    r |= c->AddReservedField(kAaxFieldTransport, kPlaceholderSize);
  }
  for (int32_t field = kAaxFieldFirstExtraMidiInput; field <= kAaxFieldLastExtraMidiInput; ++field) {
    // Counted from 1: with two extra inputs the first two fields become nodes named after the MIDI
    // input plus "1" and "2", and the rest of the range is reserved.
    const int32_t n = field - kAaxFieldFirstExtraMidiInput + 1;
    if (n <= o.extraMidiInputs) {
      const std::string name = std::string(o.midiInput.name ? o.midiInput.name : "") + std::to_string(n);
      r |= c->AddMIDINode(field, kAaxMidiNodeLocalInput, name.c_str(), o.midiInput.channelMask);
    } else {
      r |= c->AddReservedField(field, kPlaceholderSize);
    }
  }
  r |= c->AddAudioIn(kAaxFieldAudioIn);
  r |= c->AddAudioOut(kAaxFieldAudioOut);
  r |= c->AddAudioBufferLength(kAaxFieldBufferLength);
  r |= c->AddClock(kAaxFieldClock);
  r |= o.meterCount > 0 ? c->AddMeters(kAaxFieldMeters, o.meterIds, static_cast<uint32_t>(o.meterCount))
                        : c->AddReservedField(kAaxFieldMeters, kPlaceholderSize);
  for (int32_t i = 0; i < o.auxOutputStemCount && i < kMaxAuxOutputStems; ++i)
    r |= c->AddAuxOutputStem(o.auxOutputStems[i].name, o.auxOutputStems[i].format);
  r |= c->AddPrivateData(kAaxFieldPrivateData, kPrivateBlockSize);

  AAX_CPropertyMap* p = c->NewPropertyMap();
  // Returning here leaves the component unattached, because AddComponent comes last; earlier
  // errors stay in the code.
  if (!p) return r | kAaxErrNullObject;
  if (o.option151) r |= p->AddProperty(kAaxPropOption151, 1);
  r |= p->AddProperty(kAaxPropInputStemFormat, o.inputStemFormat);
  r |= p->AddProperty(kAaxPropOutputStemFormat, o.outputStemFormat);
  // Written as 0 when off, unlike option151, which is left out altogether.
  r |= p->AddProperty(kAaxPropOption60, o.option60 ? 1 : 0);
  r |= p->AddProperty(kAaxPropManufacturerId, static_cast<int32_t>(o.manufacturerId));
  r |= p->AddProperty(kAaxPropProductId, static_cast<int32_t>(o.productId));
  r |= p->AddProperty(kAaxPropPlugInId, static_cast<int32_t>(o.plugInId));
  r |= p->AddProperty(kAaxPropOption301, 1);
  r |= p->AddProperty(kAaxPropOption308, 1);
  r |= c->AddProcessProc_Native(&renderInstances, p);
  r |= effect->AddComponent(c);
  return r;
}

AAX_Result GetEffectDescriptions(AAX_CCollection* collection) {
  if (!collection) return kAaxErrNullObject;
  // The scratch plug-in has no owner: its host requests all answer 0.
  clearCurrentEmulatedHostOwner();
  std::unique_ptr<WrappedPlugin> scratch = wrappedPluginFactory()(&emulatedHostCallback);
  AEffect* fx = scratch ? scratch->effect() : nullptr;
  if (!fx) return kAaxErrNullObject;
  auto dispatch = [fx](VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr) {
    return fx->dispatcher(fx, opcode, index, value, ptr, 0.0f);
  };
  const bool instrument = kVelmorIsInstrument || (fx->flags & effFlagsIsSynth);
  char sendMidi[] = "sendVstMidiEvent";
  // A VST plug-in may answer canDo with a negative number for no and 0 for unknown, so only a
  // positive answer counts.
  const bool sendsMidi = dispatch(effCanDo, 0, 0, sendMidi) > 0;
  char effectName[kVstMaxEffectNameLen + 1] = {};

  // The positions matter: the loop treats index 2 (no auxiliary stems) and index 4 (the fallback)
  // specially, so moving a row means changing those tests.
  const Layout layouts[] = {
      {"mono", aaxFourCC("mono"), kAaxStemMono, kAaxStemMono, 1, kVelmorMonoTypeNames},
      {"stereo", aaxFourCC("ster"), kAaxStemStereo, kAaxStemStereo, 2, kVelmorStereoTypeNames},
      {"mixdown", aaxFourCC("mixd"), kAaxStemStereo, kAaxStemStereo, 2, kVelmorMixdownNames},
      {"monostereo", aaxFourCC("most"), kAaxStemMono, kAaxStemStereo, 2, kVelmorMonoStereoTypeNames},
      {"wrapped", aaxFourCC("wrpd"), kAaxStemStereo, kAaxStemStereo, 2, nullptr},
  };
  AAX_Result result = kAaxSuccess;
  int described = 0;
  for (int step = 0; step < 5; ++step) {
    const Layout& layout = layouts[step];
    const char* names = layout.names;
    // The last row is used only if no named layout was described, and then takes its name from the
    // plug-in. The buffer is declared outside the loop because names points into it.
    if (step == 4) {
      if (described > 0) continue;
      dispatch(effGetEffectName, 0, 0, effectName);
      effectName[kVstMaxEffectNameLen] = 0;
      names = effectName;
    }
    if (!names || !names[0]) continue;
    AAX_CEffectDescriptor* effect = collection->NewDescriptor();
    if (!effect) {
      scratch->close();
      return kAaxErrNullObject;
    }
    const std::vector<std::string> nameList = lines(names);
    for (const std::string& n : nameList) result |= effect->AddName(n.c_str());
    result |= effect->AddCategory(instrument ? kAaxCategoryInstrument : kAaxCategoryEffect);
    result |= effect->AddResourceInfo(kAaxResourcePageTable, "pagetables.xml");
    result |= effect->AddProcPtr(reinterpret_cast<void*>(&createHRWAAX_Velmor), kAaxProcEffectParameters);
    result |= effect->AddProcPtr(reinterpret_cast<void*>(&createHRWAAX_GUI), kAaxProcEffectGUI);
    const uint32_t product = kVelmorPlugInId;
    // Spells the id's four bytes as text, highest first. With the code "Vlor" the stereo row's
    // effect id ends in ".Vlor.stereo".
    const char productText[5] = {static_cast<char>(product >> 24), static_cast<char>(product >> 16),
                                 static_cast<char>(product >> 8), static_cast<char>(product), 0};
    const std::string effectId = std::string(kVelmorReverseDomain) + "." + productText + "." + layout.word;

    ComponentOptions o;
    initComponentOptions(&o);
    o.manufacturerId = kVelmorManufacturerId;
    o.productId = kVelmorPlugInId;
    const std::string& baseName = nameList.front();
    if (instrument) {
      // The name is copied into the options' own buffer and midiInput points there, so the options
      // must stay in place until describeComponent has used them.
      copyName(o.midiInputName, baseName);
      o.midiInput = {true, o.midiInputName, 1};
    }
    if (sendsMidi) {
      copyName(o.midiOutputName, baseName + " out");
      o.midiOutput = {true, o.midiOutputName, 1};
    }
    o.transportEnabled = true;
    // The layouts share manufacturer and product ids; this code tells them apart.
    o.plugInId = layout.code;
    o.inputStemFormat = layout.input;
    o.outputStemFormat = layout.output;
    int32_t mainChannels = layout.mainChannels;
    if (step == 4) {
      VstPinProperties pin{};
      // The fallback stays stereo unless the plug-in answers for its first output and the pin is
      // not marked stereo.
      if (dispatch(effGetOutputProperties, 0, 0, &pin) != 0 && !(pin.flags & kVstPinIsStereo)) {
        o.inputStemFormat = o.outputStemFormat = kAaxStemMono;
        mainChannels = 1;
      }
    }
    // Outputs after the main ones become auxiliary stems, up to the limit. With six outputs in
    // stereo pairs and two main channels, outputs 2 and 4 each give a stereo stem; the extra
    // increment skips the second half of a pair.
    if (instrument && step != 2) {
      for (VstInt32 output = mainChannels; output < fx->numOutputs && o.auxOutputStemCount < kMaxAuxOutputStems;
           ++output) {
        // Starts zeroed, so an output the plug-in does not describe counts as mono with an empty
        // label.
        VstPinProperties pin{};
        dispatch(effGetOutputProperties, output, 0, &pin);
        const bool stereo = pin.flags & kVstPinIsStereo;
        const int32_t i = o.auxOutputStemCount++;
        pin.label[sizeof(pin.label) - 1] = 0;
        copyName(o.auxStemNames[i], pin.label);
        o.auxOutputStems[i] = {o.auxStemNames[i], stereo ? kAaxStemStereo : kAaxStemMono};
        if (stereo) ++output;
      }
    }
    result |= describeComponent(effect, o);
    // result covers all layouts so far, so after any failure neither this effect nor a later one
    // is added.
    if (result == kAaxSuccess) result |= collection->AddEffect(effectId.c_str(), effect);
    ++described;
  }
  result |= collection->SetManufacturerName(kVelmorManufacturerName);
  // A configured name list takes precedence; otherwise the plug-in's product string becomes the
  // only package name.
  if (kVelmorPlugInNames) {
    for (const std::string& n : lines(kVelmorPlugInNames)) result |= collection->AddPackageName(n.c_str());
  } else {
    char product[kVstMaxProductStrLen + 1] = {};
    dispatch(effGetProductString, 0, 0, product);
    product[kVstMaxProductStrLen] = 0;
    result |= collection->AddPackageName(product);
  }
  result |= collection->SetPackageVersion(1);
  scratch->close();
  return result;
}

// The host reaches this through a plain function pointer, so an exception must not escape; a
// failed construction is reported as null.
AAX_CEffectParameters* createHRWAAX_Velmor() {
  try {
    return new HRWAAX_Velmor;
  } catch (...) {
    return nullptr;
  }
}

// Keeps exceptions from the host in the same way for the editor object.
AAX_CEffectGUI* createHRWAAX_GUI() {
  try {
    return new HRWAAX_GUI;
  } catch (...) {
    return nullptr;
  }
}
