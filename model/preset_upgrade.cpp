// Preset documents of format versions 0 to 5 rewritten, step by step, into version 6.
// Each step changes the element tree only and writes its own version number.

#include "model/catalog/parameter.h"
#include "model/preset.h"

namespace {

using juce::XmlElement;

void setVersion(XmlElement& root, int version) { root.setAttribute("format_version", version); }

juce::String real(float v) { return rk::formatStateNumber(v); }

// Collects the pointers before anything is changed, so callers may remove, move or rename the
// elements while looping over the result. A null parent gives an empty list, which spares callers
// a check.
std::vector<XmlElement*> children(const XmlElement* parent, const char* tag) {
  std::vector<XmlElement*> list;
  if (parent)
    for (auto* c : parent->getChildWithTagNameIterator(tag)) list.push_back(c);
  return list;
}

// Covers the effects in channel slots only; those under "global" and "out" are reached through
// effectOf().
std::vector<XmlElement*> slotEffects(const XmlElement& root) {
  std::vector<XmlElement*> list;
  for (auto* channel : children(root.getChildByName("channels"), "channel"))
    for (auto* fx : children(channel->getChildByName("slots"), "effect")) list.push_back(fx);
  return list;
}

XmlElement* effectOf(const XmlElement& root, const char* section) {
  const XmlElement* s = root.getChildByName(section);
  return s ? s->getChildByName("effect") : nullptr;
}

XmlElement* addParameter(XmlElement& parameters, const juce::String& name) {
  XmlElement* p = parameters.createNewChildElement("parameter");
  p->setAttribute("name", name);
  return p;
}

void addUserValue(XmlElement& parameters, const juce::String& name, const juce::String& value) {
  addParameter(parameters, name)->setAttribute("user_value", value);
}

// The power is written as an attribute, the form used before version 5; the step to version 5 then
// moves it into the parameters.
XmlElement* newEffect(XmlElement& parent, const char* id) {
  XmlElement* fx = parent.createNewChildElement("effect");
  fx->setAttribute("id", id);
  fx->setAttribute("power", "1");
  return fx;
}

// Steps 2 and 3 append one send each. Their order in the document matters, because step 4 reads
// the sends by position. The two values equal the defaults that step 4 assumes for an absent send.
void appendAuxSend(XmlElement& root) {
  XmlElement* send = root.createNewChildElement("aux_send");
  send->setAttribute("user_value", -1000);
  send->setAttribute("aux_split_index", 1000);
}

// Old channel-strip kind names and their codes; any other text counts as a pan.
int kindCode(const juce::String& kind) {
  static const char* const kKinds[] = {"channelVolume", "channelPan", "channelAuxSend", "channelAux2Send",
                                       "channelAux12Send"};
  for (int i = 0; i < 5; ++i)
    if (kind == kKinds[i]) return i;
  return 1;
}

// Version-1 channels count In 0, Aux 1, Out 2; Out moved to 3 with Aux 2.
int movedChannel(int channel) { return channel == 2 ? 3 : channel; }

// Turns an old target name into tokens. "slot(2-4)drive" becomes e, 1, 3, 4, drive, with Out moved
// from 2 to 3, and "channelPan-2" becomes c, 1, 3. version6Address() reads this form later, so the
// two must agree.
juce::String version2TargetName(const juce::String& name) {
  rk::SeparatedValues tokens(';');
  if (name.startsWith("slot(")) {
    const juce::String inner = name.fromFirstOccurrenceOf("(", false, false).upToFirstOccurrenceOf(")", false, false);
    tokens << "e" << "1" << movedChannel(inner.upToFirstOccurrenceOf("-", false, false).getIntValue())
           << inner.fromFirstOccurrenceOf("-", false, false).getIntValue()
           << name.fromFirstOccurrenceOf(")", false, false);
  } else {
    const juce::String kind = name.upToFirstOccurrenceOf("-", false, false);
    tokens << "c" << kindCode(kind) << movedChannel(name.fromLastOccurrenceOf("-", false, false).getIntValue());
  }
  return tokens.toString();
}

// Reads the tokens that version2TargetName() writes: five for a slot parameter, three for a
// channel value. Codes 2 to 4 are the aux sends 0 to 2, for which the channel number is not used.
// Anything else gives a default-constructed address.
MixParamAddress version6Address(const juce::String& name) {
  const rk::SeparatedValues t(name, ';');
  if (t.size() == 5 && t[0] == "e") return {t[2].getIntValue(), t[3].getIntValue(), t[4]};
  if (t.size() == 3 && t[0] == "c") {
    const int channel = t[2].getIntValue();
    switch (t[1].getIntValue()) {
      case 0: return MixParamAddress::forChannel(channel, "volume");
      case 1: return MixParamAddress::forChannel(channel, "pan");
      case 2: return MixParamAddress::forAuxSend(0, "level");
      case 3: return MixParamAddress::forAuxSend(1, "level");
      case 4: return MixParamAddress::forAuxSend(2, "level");
      default: break;
    }
  }
  return {};
}

void upgradeToVersion2(XmlElement& root) {
  if (getFormatVersion(root) > 1) return;
  setVersion(root, 2);
  for (XmlElement* fx : slotEffects(root)) {
    // An effect that already has "power" is left alone. Otherwise the old flag is inverted, and an
    // effect without "bypassed" counts as switched on.
    if (fx->hasAttribute("power")) continue;
    const bool bypassed = fx->getBoolAttribute("bypassed", false);
    fx->removeAttribute("bypassed");
    fx->setAttribute("power", bypassed ? 0 : 1);
  }
  if (XmlElement* channels = root.getChildByName("channels")) {
    auto* aux2 = new XmlElement("channel");
    for (const char* a : {"volume_user_value", "pan_user_value", "bypassed", "muted", "solo", "phase_inverted"})
      aux2->setAttribute(a, 0);
    XmlElement* slots = aux2->createNewChildElement("slots");
    for (int s = 0; s < 5; ++s) {
      XmlElement* fx = newEffect(*slots, "TA_DUMMY");
      fx->createNewChildElement("parameters");
    }
    // Position 2 puts the new channel between Aux 1 and Out, which matches movedChannel(). The
    // parent element takes ownership of it.
    channels->insertChildElement(aux2, 2);
  }
  appendAuxSend(root);
  if (XmlElement* aux = root.getChildByName("auxxfader")) {
    // The aux cross-fader is about to take index 1, so a cross-fader already there is deleted
    // first. The loop ends right after that deletion and doesn't touch the deleted element again.
    for (XmlElement* x : children(&root, "xfader"))
      if (x->getIntAttribute("index", 0) == 1) {
        root.removeChildElement(x, true);
        break;
      }
    const bool enabled = aux->getBoolAttribute("enabled", true);
    aux->removeAttribute("enabled");
    // The same element renamed, with "index" 1 as its first attribute.
    auto* x = new XmlElement("xfader");
    x->setAttribute("index", 1);
    for (int i = 0; i < aux->getNumAttributes(); ++i) x->setAttribute(aux->getAttributeName(i), aux->getAttributeValue(i));
    // Detaches each child without deleting it, so that the new element can own it. The loop ends
    // because the first child is taken away each time.
    while (XmlElement* child = aux->getFirstChildElement()) {
      aux->removeChildElement(child, false);
      x->addChildElement(child);
    }
    // Puts the new element at the old one's place and deletes the old one, so aux must not be used
    // from here on.
    root.replaceChildElement(aux, x);
    // A disabled aux cross-fader loses its targets and gets a single one, the Aux 1 volume over
    // its full range. Its position is set from that channel's stored volume, so the volume keeps
    // its value.
    if (!enabled) {
      x->deleteAllChildElements();
      XmlElement* t = x->createNewChildElement("interpolation");
      // Written in the old spelling on purpose, since the loop at the end of this step translates
      // it along with all other target names.
      t->setAttribute("name", "channelVolume-1");
      t->setAttribute("label", "AUX1 Volume");
      t->setAttribute("min", 0);
      t->setAttribute("max", 1);
      t->setAttribute("curve", 0);
      float v = -36.0f;
      // Child 1 is still Aux 1 here, because the new channel was inserted behind it.
      if (const XmlElement* channels = root.getChildByName("channels"))
        if (const XmlElement* auxChannel = channels->getChildElement(1))
          v = static_cast<float>(auxChannel->getDoubleAttribute("volume_user_value", -36.0));
      // Maps a volume from -36 to 12 onto 0 to 1: -36 gives 0, 0 gives 36 / 48 = 0.75 and 12 gives
      // 1.
      x->setAttribute("value", real((v + 36.0f) / 48.0f));
    }
  }
  // Has to come last, so that the cross-fader made from "auxxfader" is translated too.
  for (XmlElement* x : children(&root, "xfader"))
    for (XmlElement* t : children(x, "interpolation"))
      t->setAttribute("name", version2TargetName(t->getStringAttribute("name")));
}

void upgradeToVersion3(XmlElement& root) {
  setVersion(root, 3);
  appendAuxSend(root);
  if (XmlElement* channels = root.getChildByName("channels"))
    if (XmlElement* third = channels->getChildElement(2)) third->setAttribute("phase_inverted", 0);
  // Creates the global effect that step 4 fills with the former root, channel and send attributes.
  XmlElement* parameters = newEffect(*root.createNewChildElement("global"), "TA_GLOBAL")->createNewChildElement("parameters");
  for (int k = 0; k < 4; ++k) {
    const juce::String prefix = "lfo," + juce::String(k) + ",";
    addUserValue(*parameters, prefix + "waveform", "0");
    // The speed carries a synced and an unsynced value plus the choice between them, so it can't
    // use the single "user_value" of its neighbours.
    XmlElement* speed = addParameter(*parameters, prefix + "speed");
    speed->setAttribute("unsynced_user_value", "1");
    speed->setAttribute("synced_user_value", "0");
    speed->setAttribute("sync_user_value", "0");
    addUserValue(*parameters, prefix + "depth", "25");
    addParameter(*parameters, prefix + "param")->setAttribute("value", "");
  }
}

// Moves mixer settings from attributes into effect parameters. Everything is read into locals and
// removed from the tree first, then written to the "global" effect and to a new "out" effect.
void upgradeToVersion4(XmlElement& root) {
  setVersion(root, 4);
  const float inLevel = static_cast<float>(root.getDoubleAttribute("in_lev", 0.0));
  root.removeAttribute("in_lev");
  bool sidechainOn = false;
  float sidechainMix = 0.0f;
  if (XmlElement* sc = root.getChildByName("sidechain")) {
    sidechainOn = sc->getBoolAttribute("enabled", false);
    sidechainMix = static_cast<float>(sc->getDoubleAttribute("mix", 0.0));
    sc->removeAttribute("enabled");
    sc->removeAttribute("mix");
  }
  // Filled in document order: In, Aux 1, Aux 2, Out. The defaults stand for channels the document
  // lacks, and channels past the fourth are ignored.
  struct Strip {
    bool muted = false, solo = false, phase = false;
    float volume = 0.0f, pan = 0.0f;
  } strips[4];
  int n = 0;
  for (XmlElement* c : children(root.getChildByName("channels"), "channel")) {
    if (n == 4) break;
    Strip& s = strips[n++];
    s.muted = c->getBoolAttribute("muted", false);
    s.solo = c->getBoolAttribute("solo", false);
    s.phase = c->getBoolAttribute("phase_inverted", false);
    s.volume = static_cast<float>(c->getDoubleAttribute("volume_user_value", 0.0));
    s.pan = static_cast<float>(c->getDoubleAttribute("pan_user_value", 0.0));
    for (const char* a : {"bypassed", "muted", "solo", "phase_inverted", "volume_user_value", "pan_user_value"})
      c->removeAttribute(a);
  }
  struct Send {
    float level = -1000.0f;
    int split = 1000;
  } sends[3];
  n = 0;
  for (XmlElement* a : children(&root, "aux_send")) {
    if (n == 3) break;
    sends[n].level = static_cast<float>(a->getDoubleAttribute("user_value", -1000.0));
    sends[n++].split = a->getIntAttribute("aux_split_index", 1000);
    a->removeAttribute("user_value");
    a->removeAttribute("aux_split_index");
  }
  // The first three strips and the sends go here; the fourth strip, Out, goes to the "out" effect
  // below. The word lists follow the order in which strips and sends were read, so the two orders
  // must stay the same.
  const XmlElement* global = effectOf(root, "global");
  if (XmlElement* parameters = global ? global->getChildByName("parameters") : nullptr) {
    addUserValue(*parameters, "in_lev", real(inLevel));
    addUserValue(*parameters, "sidechain_on", sidechainOn ? "1" : "0");
    // Stored as a normal value at this version; step 5 renames the attribute to "user_value" and
    // keeps the number.
    addParameter(*parameters, "sidechain_mix")->setAttribute("normal_value", real(sidechainMix));
    const char* words[] = {"in", "aux1", "aux2"};
    for (int c = 0; c < 3; ++c) {
      const juce::String prefix = juce::String("ch,") + words[c] + ",";
      addUserValue(*parameters, prefix + "mute", strips[c].muted ? "1" : "0");
      addUserValue(*parameters, prefix + "solo", strips[c].solo ? "1" : "0");
      addUserValue(*parameters, prefix + "phase", strips[c].phase ? "1" : "0");
      addUserValue(*parameters, prefix + "volume", real(strips[c].volume));
      addUserValue(*parameters, prefix + "pan", real(strips[c].pan));
    }
    const char* sendWords[] = {"in_aux1", "in_aux2", "aux1_aux2"};
    for (int s = 0; s < 3; ++s) {
      const juce::String prefix = juce::String("auxsend,") + sendWords[s] + ",";
      addUserValue(*parameters, prefix + "level", real(sends[s].level));
      addUserValue(*parameters, prefix + "split", juce::String(sends[s].split));
    }
  }
  XmlElement* out = newEffect(*root.createNewChildElement("out"), "TA_OUTPUT")->createNewChildElement("parameters");
  addUserValue(*out, "ch,out,bypass", strips[3].muted ? "1" : "0");
  addUserValue(*out, "ch,out,volume", real(strips[3].volume));
  addUserValue(*out, "ch,out,pan", real(strips[3].pan));
}

void upgradeToVersion5(XmlElement& root) {
  setVersion(root, 5);
  for (XmlElement* fx : slotEffects(root)) movePowerToParameter(*fx);
  // These two sections lie outside the channels, so slotEffects() doesn't return their effects.
  for (const char* section : {"global", "out"})
    if (XmlElement* fx = effectOf(root, section)) movePowerToParameter(*fx);
  const XmlElement* global = effectOf(root, "global");
  for (XmlElement* p : children(global ? global->getChildByName("parameters") : nullptr, "parameter"))
    if (p->getStringAttribute("name") == "sidechain_mix") {
      p->setAttribute("user_value", real(static_cast<float>(p->getDoubleAttribute("normal_value", 0.0))));
      p->removeAttribute("normal_value");
    }
}

// From this version on, a cross-fader's order in the document replaces its "index" attribute, so
// the elements are sorted before that number is lost. Target names become address strings in
// "param".
void upgradeToVersion6(XmlElement& root) {
  setVersion(root, 6);
  XmlElement* places[9] = {};
  std::vector<XmlElement*> rest;
  for (XmlElement* x : children(&root, "xfader")) {
    const int index = x->getIntAttribute("index", 0);
    x->removeAttribute("index");
    // The first cross-fader to claim an index gets the place; duplicates and indices outside 0 to
    // 8 follow at the end in document order. Indices 3, 0, 3 come out as 0, the first 3, the
    // second 3. A missing index counts as 0.
    if (index >= 0 && index < 9 && !places[index])
      places[index] = x;
    else
      rest.push_back(x);
  }
  std::vector<XmlElement*> order;
  for (XmlElement* x : places)
    if (x) order.push_back(x);
  order.insert(order.end(), rest.begin(), rest.end());
  for (XmlElement* x : order) {
    // Detached without deletion and appended again, so after the loop the cross-faders stand
    // behind all other children of the root in the sorted order.
    root.removeChildElement(x, false);
    root.addChildElement(x);
    x->setAttribute("type", "fader");
    for (XmlElement* t : children(x, "interpolation")) {
      const MixParamAddress a = version6Address(t->getStringAttribute("name"));
      t->removeAttribute("name");
      t->setAttribute("param", a.toString().toString());
    }
  }
}

}  // namespace

// Does nothing without a "power" attribute or a parameter list, so a second call on the same
// effect is harmless. An existing "power" parameter takes precedence and is not overwritten.
void movePowerToParameter(XmlElement& effect) {
  XmlElement* parameters = effect.getChildByName("parameters");
  if (!effect.hasAttribute("power") || !parameters) return;
  for (const XmlElement* p : children(parameters, "parameter"))
    if (p->getStringAttribute("name") == "power") return;
  addUserValue(*parameters, "power", effect.getBoolAttribute("power", false) ? "1" : "0");
  effect.removeAttribute("power");
}

// Each step writes its own version number, which makes the next condition true: a version 3
// document skips the first two steps and runs through 4, 5 and 6. The steps must stay in this
// order, since each reads the form the one before it left. Version 6 and above pass through
// unchanged.
void upgradePresetDocument(XmlElement& element) {
  if (getFormatVersion(element) < 2) upgradeToVersion2(element);
  if (getFormatVersion(element) == 2) upgradeToVersion3(element);
  if (getFormatVersion(element) == 3) upgradeToVersion4(element);
  if (getFormatVersion(element) == 4) upgradeToVersion5(element);
  if (getFormatVersion(element) == 5) upgradeToVersion6(element);
}
