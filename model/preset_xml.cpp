// The preset document: writing format 6, reading it (older versions are upgraded on a
// copy first) and the file round trip.

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "model/globals.h"
#include "model/preset.h"
#include "model/shared_res.h"
#include "platform/os/posix_file.h"
#include "text/document_text.h"

namespace px = velmor::presetxml;

namespace {

constexpr int kMaxDocumentDepth = 64;  // a preset nests 7 deep
// This is 1 GiB, which is below 2^31 - 1. loadFromFile casts the byte count to int, so a limit
// raised past that would let the cast overflow.
constexpr juce::int64 kMaxDocumentBytes = juce::int64{1} << 30;
constexpr float kCurveLimit = 8.0f;  // 10^8 as an exponent already flattens any shape

// The null result makes toXml leave the type attribute out, and xfaderTypeOf reads a missing
// attribute as a fader.
const char* xfaderTypeText(int type) {
  switch (type) {
    case MixXfader::kFader: return "fader";
    case MixXfader::kSwitch: return "switch";
    case MixXfader::kSelector: return "selector";
    default: return nullptr;
  }
}

// The type is optional in a document: a missing attribute arrives as an empty text and, like an
// unknown word, gives a fader.
int xfaderTypeOf(const juce::String& text) {
  if (text == "switch") return MixXfader::kSwitch;
  if (text == "selector") return MixXfader::kSelector;
  return MixXfader::kFader;
}

float readReal(const juce::XmlElement& e, const char* name, double fallback) {
  return static_cast<float>(e.getDoubleAttribute(name, fallback));
}

// The finite test has to come first, because a NaN fails both comparisons inside jlimit and would
// come out unchanged. An infinity also gives the fallback, not the nearer limit. With limits 0 and
// 1 and fallback 0, 1.5 becomes 1 but +infinity becomes 0.
float bounded(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? juce::jlimit(lo, hi, v) : fallback; }

// A syncable parameter holds two parameters, so the check calls itself on both and one bad half
// fails the whole. For the others the user value is tested first, and the normal value is asked
// for where there is one.
bool finiteValues(const rk::Parameter& p) {
  if (p.getType() == rk::Parameter::kEngineSyncable) {
    const auto& s = static_cast<const rk::EngineSyncableParameter&>(p);
    return finiteValues(*s.getUnsyncedParameter()) && finiteValues(*s.getSyncedParameter());
  }
  if (!std::isfinite(p.getUserValue())) return false;
  return !p.hasNormalValue() || std::isfinite(p.getNormalValue());
}


}  // namespace

// ---------------------------------------------------------------------------- channel

std::unique_ptr<juce::XmlElement> MixChannel::toXml() const {
  // The slot number is not written here. fromXml counts the children, so each slot, empty ones
  // too, has to add one element in order.
  auto channel = std::make_unique<juce::XmlElement>(px::kChannel);
  auto* slots = channel->createNewChildElement(px::kSlots);
  for (const auto& fx : effects_) slots->addChildElement(fx->writeState().release());
  return channel;
}

// Takes the children of the slots section by position and returns a channel with all kSlots slots
// assigned, or null when a section is missing or an effect refuses its state. The error pointer
// may be null.
std::unique_ptr<MixChannel> MixChannel::fromXml(const juce::XmlElement& element, int, const rk::PluginCatalog& catalog,
                                                juce::String* error) {
  if (!element.hasTagName(px::kChannel)) {
    if (error) *error = "Wrong channel tag";
    return nullptr;
  }
  const juce::XmlElement* slots = element.getChildByName(px::kSlots);
  if (!slots) {
    if (error) *error = "Missing slots section";
    return nullptr;
  }
  std::unique_ptr<MixChannel> channel(new MixChannel());
  int slot = 0;
  for (const auto* child : slots->getChildIterator()) {
    // Children past the last slot are ignored, not treated as an error.
    if (slot == kSlots) break;
    const juce::String id = child->getStringAttribute("id");
    std::unique_ptr<rk::Effect> fx = id.isNotEmpty() ? catalog.createEffect(id) : nullptr;
    if (fx) {
      // A known effect that cannot read its state refuses the whole channel, while an unknown id
      // below costs just its own slot.
      if (const juce::Result r = fx->readState(*child, 2); r.failed()) {
        if (error) *error = r.getErrorMessage();
        return nullptr;
      }
    } else {
      // The placeholder still uses up the slot number, so later effects keep their places: with an
      // unknown second child, the third still lands in slot 2.
      fx = catalog.createEffect(velmor::kEmptySlotId);  // "The effect with id=... is unknown and will be skipped"
    }
    channel->effects_[static_cast<size_t>(slot++)] = std::move(fx);
  }
  // Fills the rest after a short list: three children leave slot at 3, so slots 3 to kSlots - 1
  // get the empty effect. boundedAfterRead uses each slot's pointer without a null test.
  for (; slot < kSlots; ++slot) channel->effects_[static_cast<size_t>(slot)] = catalog.createEffect(velmor::kEmptySlotId);
  return channel;
}

// ---------------------------------------------------------------------------- writing

std::unique_ptr<juce::XmlElement> Preset::toXml() const {
  auto root = std::make_unique<juce::XmlElement>(px::kPreset);
  // The version written is the current one even if the preset came from an older document, since
  // the model holds upgraded data by then.
  root->setAttribute(px::kFormatVersion, px::kCurrentFormatVersion);
  auto* channels = root->createNewChildElement(px::kChannels);
  for (const auto& c : channels_) channels->addChildElement(c->toXml().release());
  root->createNewChildElement("global")->addChildElement(global_->writeState().release());
  root->createNewChildElement("out")->addChildElement(output_->writeState().release());
  root->setAttribute(px::kInformation, information_);
  // Both lists share one layout. The list's address tells which section name to use.
  for (const auto* list : {&reservedTags_, &userTags_}) {
    auto* tags = root->createNewChildElement(list == &reservedTags_ ? px::kReservedTags : px::kUserTags);
    for (const PresetTag& t : *list) {
      auto* tag = tags->createNewChildElement(px::kTag);
      tag->setAttribute(px::kName, t.name);
      tag->setAttribute(px::kValue, t.value);
    }
  }
  for (const auto& x : xfaders_) {
    auto* e = root->createNewChildElement(px::kXfader);
    e->setAttribute(px::kValue, rk::formatStateNumber(x->position));
    e->setAttribute(px::kLabel, x->label);
    e->setAttribute("offlabel", x->offLabel);
    e->setAttribute("onlabel", x->onLabel);
    if (const char* type = xfaderTypeText(x->type)) e->setAttribute("type", type);
    for (int i = 0; i < x->getNumTargets(); ++i) {
      const MixXfader::Target* t = x->getTarget(i);
      auto* target = e->createNewChildElement(px::kInterpolation);
      // The address is one text with parts split by ';', such as "3;-1;volume", and
      // readCurrentFormat takes it apart at the same character.
      target->setAttribute("param", t->address.toString().toString());
      target->setAttribute(px::kLabel, t->label);
      target->setAttribute(px::kMin, rk::formatStateNumber(t->min));
      target->setAttribute(px::kMax, rk::formatStateNumber(t->max));
      target->setAttribute(px::kCurve, rk::formatStateNumber(t->curve));
    }
  }
  auto* pad = root->createNewChildElement("pad3d");
  pad->setAttribute("xSmart", pad_[0]);
  pad->setAttribute("ySmart", pad_[1]);
  pad->setAttribute("zSmart", pad_[2]);
  return root;
}

bool Preset::saveToFile(const juce::File& file) {
  // writeTo writes a temporary file beside the target and moves it over the target only
  // once it is complete, so a failed write leaves the old file whole.
  if (!toXml()->writeTo(file, juce::XmlElement::TextFormat())) return false;
  // The file and the modified flag change after a successful write, so a failed save leaves the
  // preset marked as it was and tied to its earlier file.
  file_ = file;
  modified_ = false;
  return true;
}

// ---------------------------------------------------------------------------- reading

std::unique_ptr<juce::XmlElement> Preset::parseDocument(const juce::String& text, juce::String* error) {
  const auto fail = [error](const juce::String& why) -> std::unique_ptr<juce::XmlElement> {
    if (error) *error = why;
    return nullptr;
  };
  // The reason goes into a local text first because the caller's error pointer may be null, as it
  // is when loadFromFile calls this.
  juce::String why;
  std::unique_ptr<juce::XmlElement> root = velmor::parseCheckedXml(text, kMaxDocumentDepth, &why);
  if (!root) return fail(why);
  return root;
}

std::unique_ptr<Preset> Preset::loadFromFile(const juce::File& file) {
  // Read through the regular-file check: a FIFO or device named like a preset is refused
  // instead of blocking the caller.
  std::string bytes;
  if (!os::readWholeFile(file.getFullPathName().toStdString(), bytes, static_cast<size_t>(kMaxDocumentBytes)))
    return nullptr;
  // createStringFromData looks for a byte order mark, so UTF-16 text with a mark is read as well
  // as UTF-8.
  const std::unique_ptr<juce::XmlElement> root =
      parseDocument(juce::String::createStringFromData(bytes.data(), static_cast<int>(bytes.size())));
  return root ? fromXml(*root, false, file) : nullptr;
}

// A document without the attribute counts as version 0 and so takes the upgrade path in fromXml.
int getFormatVersion(const juce::XmlElement& element) { return element.getIntAttribute(px::kFormatVersion, 0); }

// Versions 0 to 5 are upgraded before reading, while 6 and above go straight to readCurrentFormat.
// The modified flag and the file are set on success, in both cases.
std::unique_ptr<Preset> Preset::fromXml(const juce::XmlElement& element, bool modified, const juce::File& file) {
  std::unique_ptr<Preset> p;
  if (getFormatVersion(element) > 5) {
    p = readCurrentFormat(element);
  } else {
    // The upgrade edits the tree in place and the caller's element is const, so it works on a
    // copy. It has to leave a version above 5, or readCurrentFormat refuses the result.
    juce::XmlElement copy(element);
    upgradePresetDocument(copy);
    p = readCurrentFormat(copy);
  }
  if (p) {
    p->modified_ = modified;
    p->file_ = file;
  }
  return p;
}

// Builds the model in dependency order: defaults, tags, channels, the global and output effects,
// cross-fader targets that look up slot parameters, then pad axes that need the cross-fader count.
// The range check follows, and the engine comes last.
std::unique_ptr<Preset> Preset::readCurrentFormat(const juce::XmlElement& e, juce::String* error) {
  const auto fail = [error](const char* why) -> std::unique_ptr<Preset> {
    if (error) *error = why;
    return nullptr;
  };
  if (!e.hasTagName(px::kPreset)) return fail("Wrong preset tag");
  if (getFormatVersion(e) <= 5) return fail("Expected different format version");

  // The model is read completely before the engine side is built; a failure drops it.
  std::unique_ptr<Preset> p(new Preset(NoEngine{}));
  // The reserved names are fixed here with empty values, so a document can fill in a value but
  // cannot add, rename or reorder a reserved tag.
  for (const char* name : velmor::kReservedTagNames) p->reservedTags_.push_back({name, {}});
  // Default channels stand in first, so a document that lists fewer than kChannels still gives a
  // full set.
  for (int c = 0; c < kChannels; ++c) p->channels_.push_back(std::make_unique<MixChannel>(*p->catalog_));
  p->global_ = p->catalog_->createEffect("TA_GLOBAL");
  p->output_ = p->catalog_->createEffect("TA_OUTPUT");

  if (const juce::XmlElement* tags = e.getChildByName(px::kReservedTags))
    for (const auto* t : tags->getChildWithTagNameIterator(px::kTag)) {
      // An unknown name gives a negative index and is skipped. If a name occurs twice, the later
      // value wins, whereas user tags below keep both entries.
      const int i = p->indexOfTag(false, t->getStringAttribute(px::kName));
      if (i >= 0) p->reservedTags_[static_cast<size_t>(i)].value = t->getStringAttribute(px::kValue);
    }
  if (const juce::XmlElement* tags = e.getChildByName(px::kUserTags))
    for (const auto* t : tags->getChildWithTagNameIterator(px::kTag))
      p->userTags_.push_back({t->getStringAttribute(px::kName), t->getStringAttribute(px::kValue)});
  p->information_ = e.getStringAttribute(px::kInformation);

  const juce::XmlElement* channels = e.getChildByName(px::kChannels);
  // The section itself is required, but it may be empty: then the default channels made above
  // stay.
  if (!channels) return fail("Missing channels section");
  int index = 0;
  for (const auto* child : channels->getChildIterator()) {
    if (index == kChannels) break;
    std::unique_ptr<MixChannel> c = MixChannel::fromXml(*child, index, *p->catalog_, error);
    if (!c) return nullptr;  // never a preset with a channel missing
    p->channels_[static_cast<size_t>(index++)] = std::move(c);
  }
  for (const auto& [tag, id, fx] : {std::tuple{"global", "TA_GLOBAL", &p->global_},
                                    std::tuple{"out", "TA_OUTPUT", &p->output_}}) {
    const juce::XmlElement* section = e.getChildByName(tag);
    // An absent section keeps the default effect created above.
    if (!section) continue;
    *fx = p->catalog_->createEffect(id);
    if (const juce::XmlElement* first = section->getFirstChildElement()) (*fx)->readState(*first, 2);
  }

  // The slots must be in place by now, since the targets below are checked against the effects
  // they hold.
  for (const auto* x : e.getChildWithTagNameIterator(px::kXfader)) {
    auto xf = std::make_unique<MixXfader>();
    xf->type = xfaderTypeOf(x->getStringAttribute("type"));
    // Positions and target values are normal values: kept inside 0..1.
    xf->position = bounded(readReal(*x, px::kValue, 0.0), 0.0f, 1.0f, 0.0f);
    xf->label = x->getStringAttribute(px::kLabel);
    xf->offLabel = x->getStringAttribute("offlabel");
    xf->onLabel = x->getStringAttribute("onlabel");
    for (const auto* t : x->getChildWithTagNameIterator(px::kInterpolation)) {
      const MixParamAddress a = MixParamAddress::fromTokens(rk::SeparatedValues(t->getStringAttribute("param"), ';'), 0);
      // The parameter name is looked up for slot addresses alone; other addresses keep valid as
      // true. A slot target with an unknown name is still passed on, marked invalid, instead of
      // being dropped here.
      bool valid = true;
      if (a.isSlot()) valid = p->getEffect(a.channel, a.slot)->hasParameter(a.name);
      // Missing attributes give the full straight range: min 0, max 1, curve 0. Outside values are
      // pulled in, so a max of 1.5 becomes 1 and a curve of -20 becomes -8.
      xf->addTarget(a, t->getStringAttribute(px::kLabel), bounded(readReal(*t, px::kMin, 0.0), 0.0f, 1.0f, 0.0f),
                    bounded(readReal(*t, px::kMax, 1.0), 0.0f, 1.0f, 1.0f),
                    bounded(readReal(*t, px::kCurve, 0.0), -kCurveLimit, kCurveLimit, 0.0f), valid);
    }
    p->xfaders_.push_back(std::move(xf));
  }
  if (const juce::XmlElement* pad = e.getChildByName("pad3d")) {
    const char* names[] = {"xSmart", "ySmart", "zSmart"};
    for (int i = 0; i < 3; ++i) {
      // -1 means no cross-fader, and a missing attribute gives the same. With two cross-faders, 0
      // and 1 are kept and 2 becomes -1, which is why the cross-faders are read first.
      const int axis = pad->getIntAttribute(names[i], -1);
      p->pad_[i] = axis >= -1 && axis < p->getXfaderCount() ? axis : -1;  // no axis on a missing cross-fader
    }
  }

  // boundedAfterRead writes through its pointer without a null test, so it gets a local text. It
  // runs before buildEngine to keep refused values out of the engine.
  juce::String why;
  if (!p->boundedAfterRead(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  // The engine is built from the model as read: each slot's effect from its type code,
  // then every parameter.
  p->buildEngine();
  return p;
}

// Values that went through the parameters' own setters but still cannot be played:
// numbers that are no numbers, and raw blocks beyond any sample or impulse response.
bool Preset::boundedAfterRead(juce::String* error) {
  // Gathers the global and output effects and each slot of each channel, so one loop checks all
  // parameters of the preset.
  std::vector<const rk::Effect*> all{global_.get(), output_.get()};
  for (int c = 0; c < kChannels; ++c)
    for (int s = 0; s < MixChannel::kSlots; ++s) all.push_back(getEffect(c, s));
  for (const rk::Effect* fx : all)
    for (int i = 0; i < fx->getNumParameters(); ++i) {
      const rk::Parameter& par = *fx->getParameter(i);
      if (!finiteValues(par)) {
        *error = "Value of " + fx->getId() + " " + par.getName() + " is not a number";
        return false;
      }
      // The type is tested first so that the raw block is asked for on raw parameters alone. A
      // block of exactly kMaxRawBytes still passes.
      if (par.getType() == rk::Parameter::kEngineRaw && par.getRawValue().getSize() > kMaxRawBytes) {
        *error = "Data of " + fx->getId() + " " + par.getName() + " is too large";
        return false;
      }
    }
  return true;
}
