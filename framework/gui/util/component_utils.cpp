/*
 * Free functions around JUCE for a plug-in's interface: thread and window queries, component
 * placement, file handling, module type tests, readable texts for MIDI messages and bus layouts,
 * channel copying, HSL colours, image scaling and bitmap export. They keep no state of their own
 * between calls. Many are thin wrappers that lead to one function holding the actual rule, as the
 * HSL colour makers do with hslToHsb and the rounded rectangle calls with one path builder.
 * Trouble is reported through the return value, as false, null or an empty image.
 */
#include "framework/gui/util/component_utils.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace rk {

// --- threads and windows --------------------------------------------------------------

bool isMessageThread(bool fallback, bool orHoldsLock) {
  // Asking must not create a message manager as a side effect, so without one the caller's
  // fallback is the answer. With orHoldsLock, a thread that has locked the manager counts as well
  // as the message thread itself.
  auto* mm = juce::MessageManager::getInstanceWithoutCreating();
  if (mm == nullptr) return fallback;
  return orHoldsLock ? mm->currentThreadHasLockedMessageManager() : mm->isThisTheMessageThread();
}

namespace {

// Linear search over the open JUCE windows; a handle that belongs to none of them gives null.
juce::ComponentPeer* peerForHandle(void* handle) {
  for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    if (auto* peer = juce::ComponentPeer::getPeer(i); peer != nullptr && peer->getNativeHandle() == handle) return peer;
  return nullptr;
}

}  // namespace

// Goes from handle to peer, to component, to its top-level component and back to a handle. A
// window JUCE does not know, or a top-level component without a peer, gives back the handle passed
// in, so the result is null only for null input.
void* getTopLevelWindowHandle(void* windowHandle) {
  if (windowHandle == nullptr) return nullptr;
  auto* peer = peerForHandle(windowHandle);
  if (peer == nullptr) return windowHandle;
  auto* top = peer->getComponent().getTopLevelComponent();
  auto* topPeer = top != nullptr ? top->getPeer() : nullptr;
  return topPeer != nullptr ? topPeer->getNativeHandle() : windowHandle;
}

// Focus on the component or one of its children settles it at once. Otherwise the focused JUCE
// window and the component's own are both reduced to their top-level handles and compared, so two
// windows under the same top-level component count as one. If no JUCE window has the focus,
// foreground stays null and the answer is false.
bool isInForegroundWindow(juce::Component& component) {
  if (component.hasKeyboardFocus(true)) return true;
  auto* peer = component.getPeer();
  if (peer == nullptr) return false;
  void* foreground = nullptr;
  for (int i = 0; i < juce::ComponentPeer::getNumPeers() && foreground == nullptr; ++i)
    if (auto* p = juce::ComponentPeer::getPeer(i); p != nullptr && p->isFocused()) foreground = p->getNativeHandle();
  void* mine = getTopLevelWindowHandle(peer->getNativeHandle());
  void* theirs = getTopLevelWindowHandle(foreground);
  return mine != nullptr && theirs != nullptr && mine == theirs;
}

// The area is in screen coordinates, not relative to the parent. For upright rectangles two
// opposite corners are enough to test.
bool isComponentInsideArea(const juce::Component& component, juce::Rectangle<int> area) {
  const auto screen = component.getScreenBounds();
  return area.contains(screen.getTopLeft()) && area.contains(screen.getBottomRight());
}

// --- component geometry ---------------------------------------------------------------

void setX(juce::Component& c, int x) { c.setTopLeftPosition(x, c.getY()); }
void setY(juce::Component& c, int y) { c.setTopLeftPosition(c.getX(), y); }
void setWidth(juce::Component& c, int width) { c.setSize(width, c.getHeight()); }
void setHeight(juce::Component& c, int height) { c.setSize(c.getWidth(), height); }

// The Desktop is only touched once a message manager exists; before that, or without a primary
// display, the scale counts as 1.
double getMainDisplayScale() {
  if (juce::MessageManager::getInstanceWithoutCreating() == nullptr) return 1.0;
  if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) return display->scale;
  return 1.0;
}

void setBoundsAnimated(juce::Component& component, juce::Rectangle<int> bounds, bool animate,
                       juce::ComponentAnimator* animator, int durationMs, bool useProxy, double startSpeed,
                       double endSpeed) {
  // An animation already heading for these bounds is left to run; starting it anew on repeated
  // calls, for example from a layout pass, would restart its timing. Without an animator the
  // bounds are set at once, even if animate is true.
  if (animate && animator != nullptr) {
    if (animator->getComponentDestination(&component) != bounds)
      animator->animateComponent(&component, bounds, component.getAlpha(), durationMs, useProxy, startSpeed, endSpeed);
    return;
  }
  // A running animation would overwrite the new bounds on its next step, so it is cancelled first.
  // The false keeps it from jumping to its old destination on the way.
  if (animator != nullptr) animator->cancelAnimation(&component, false);
  component.setBounds(bounds);
}

// --- child bounds ---------------------------------------------------------------------

juce::Rectangle<int> getChildrenBounds(const juce::Component& component, bool includeHidden) {
  // An empty rectangle adds nothing to a union, so starting from one does not pull in the origin,
  // and children without a size are ignored. With no child to count the result is empty.
  juce::Rectangle<int> u;
  for (auto* child : component.getChildren())
    if (includeHidden || child->isVisible()) u = u.getUnion(child->getBounds());
  return u;
}

// Only the size changes; the children stay where they are. The margins repeat the gap before the
// first child on the far side: children spanning x 10 to 110 give a width of 110, or 120 with
// addLeftMargin. A negative start adds no margin.
void resizeToFitChildren(juce::Component& component, bool includeHidden, bool addLeftMargin, bool addTopMargin) {
  const auto u = getChildrenBounds(component, includeHidden);
  const int w = u.getRight() + (addLeftMargin ? juce::jmax(0, u.getX()) : 0);
  const int h = u.getBottom() + (addTopMargin ? juce::jmax(0, u.getY()) : 0);
  component.setSize(w, h);
}

// --- files ----------------------------------------------------------------------------

bool ensureFolderExists(const juce::File& folder, const juce::String& applicationName) {
  // Supplies a native OK/Cancel box as the question and leaves the work to the overload below.
  // With no callback given, the box blocks until it is answered.
  return ensureFolderExists(folder, applicationName, [](const juce::String& title, const juce::String& message) {
    return juce::NativeMessageBox::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, title, message, nullptr,
                                                   nullptr);
  });
}

// Returns true only if a writable folder is there at the end. A file in its place is deleted after
// confirm agrees; an empty confirm function counts as a refusal.
bool ensureFolderExists(const juce::File& folder, const juce::String& applicationName, const ConfirmReplaceFile& confirm) {
  if (folder.isDirectory() && folder.hasWriteAccess()) return true;
  if (folder.existsAsFile()) {
    const juce::String title = applicationName.isEmpty() ? juce::String("Warning!") : applicationName + " alert!";
    const juce::String message = "The following path must be a folder, but it appears to be a file instead:\n" +
                                 folder.getFullPathName() + "\nDelete the file and create the folder in its place?";
    if (!confirm || !confirm(title, message)) return false;
    folder.deleteFile();
  }
  // If the deletion failed, the path still exists and no folder is created. The last line looks at
  // the disk again, so it catches a failed deletion, a failed creation and a folder without write
  // access alike.
  if (!folder.exists()) folder.createDirectory();
  return folder.isDirectory() && folder.hasWriteAccess();
}

// A folder at the target also counts as existing, and the source must be a file.
bool copyFileIfTargetMissing(const juce::File& source, const juce::File& target) {
  if (target.exists() || !source.existsAsFile()) return false;
  return source.copyFileTo(target);
}

// True means that the move took place. When the target exists the result is false, even if the
// source has been deleted. Unlike the copy above, the source may also be a folder.
bool moveFileIfTargetMissing(const juce::File& source, const juce::File& target, bool deleteSourceIfTargetExists) {
  if (target.exists()) {
    if (deleteSourceIfTargetExists) source.deleteFile();
    return false;
  }
  if (!source.exists()) return false;
  return source.moveFileTo(target);
}

// --- plug-in format and host tests ----------------------------------------------------

juce::File getPluginModuleFile() { return juce::File::getSpecialLocation(juce::File::currentExecutableFile); }

bool isAaxPluginModule(const juce::File& module) { return module.hasFileExtension("aaxplugin"); }
bool isRtasPluginModule(const juce::File& module) { return module.hasFileExtension("dpm"); }
// Tells apart a dll by the folder it lies in, since the extension alone cannot. isVstPluginModule
// relies on this to leave such a dll out, so no module passes both tests.
bool isSharedUtilitiesPluginModule(const juce::File& module) {
  return module.hasFileExtension("dll") &&
         module.getFullPathName().containsIgnoreCase("Cakewalk\\Shared Utilities\\Internal");
}
bool isVstPluginModule(const juce::File& module) {
  if (module.hasFileExtension("so")) return true;
  return module.hasFileExtension("dll") && !isSharedUtilitiesPluginModule(module);
}

// These ask about the running module itself; the versions taking a file hold the rules and can be
// used on other paths.
bool isAaxPlugin() { return isAaxPluginModule(getPluginModuleFile()); }
bool isRtasPlugin() { return isRtasPluginModule(getPluginModuleFile()); }
bool isAudioUnitPlugin() { return false; }
bool isSharedUtilitiesPlugin() { return isSharedUtilitiesPluginModule(getPluginModuleFile()); }
bool isVstPlugin() { return isVstPluginModule(getPluginModuleFile()); }

void registerHostRunPath(const juce::String&, const juce::String&) {
  // There is no registry here, and a path another program would load code from must
  // not be redirected by whichever copy of the module ran last.
}

// --- texts ----------------------------------------------------------------------------

namespace {

// Two digits for each byte, separated by spaces: the bytes 0x01 0xAB become "01 ab". With size 0
// the data pointer is not read.
juce::String hexPairs(const void* data, int size) {
  return size > 0 ? juce::String::toHexString(data, size, 1) : juce::String();
}

// %g keeps six significant digits and drops trailing zeros, so 0.5 stays "0.5" while 1234567
// becomes "1.23457e+06".
juce::String generalNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The first matching test wins, so narrow kinds must come before the broad ones that include them.
// What no test recognises ends up as raw bytes.
juce::String midiBody(const juce::MidiMessage& m) {
  using S = juce::String;
  if (m.isSysEx()) return "sysex: " + hexPairs(m.getSysExData(), m.getSysExDataSize());
  // JUCE's isNoteOn() is false for a note-on with velocity 0, so such a message is described as
  // "off", in line with MIDI practice.
  if (m.isNoteOnOrOff())
    return "note " + S(m.getNoteNumber()) + (m.isNoteOn() ? " on" : " off") + " vel: " + S(m.getVelocity());
  // Both are controller messages and would be printed as a plain CC if isController came first.
  if (m.isAllNotesOff() || m.isAllSoundOff()) return "all notes off";
  if (m.isProgramChange()) return "program change: " + S(m.getProgramChangeNumber());
  if (m.isPitchWheel()) return "pitch: " + S(m.getPitchWheelValue());
  if (m.isAftertouch()) return "aftertouch: " + S(m.getAfterTouchValue());
  if (m.isChannelPressure()) return "channel pressure: " + S(m.getChannelPressureValue());
  if (m.isController()) return "CC " + S(m.getControllerNumber()) + ": " + S(m.getControllerValue());
  if (m.isTrackMetaEvent()) return "track meta event";
  if (m.isEndOfTrackMetaEvent()) return "end of track meta event";
  // A track name is one of the text meta events, so it has to be tested before isTextMetaEvent.
  if (m.isTrackNameEvent()) return "track name meta event: " + m.getTextFromTextMetaEvent();
  if (m.isTextMetaEvent()) return "other text meta event: " + m.getTextFromTextMetaEvent();
  if (m.isTempoMetaEvent()) return "tempo meta event";
  if (m.isTimeSignatureMetaEvent()) {
    int numerator = 0, denominator = 0;
    m.getTimeSignatureInfo(numerator, denominator);
    return "time signature meta event: " + S(numerator) + "/" + S(denominator);
  }
  // A positive number counts sharps, a negative one flats.
  if (m.isKeySignatureMetaEvent()) return "key signature meta event: " + S(m.getKeySignatureNumberOfSharpsOrFlats());
  if (m.isMidiChannelMetaEvent()) return "channel meta event: " + S(m.getMidiChannelMetaEventChannel());
  // Catches the meta events left over from the tests above; placed earlier it would swallow them
  // all.
  if (m.isMetaEvent()) return "other meta event: " + hexPairs(m.getMetaEventData(), m.getMetaEventLength());
  if (m.isActiveSense()) return "active sense";
  if (m.isMidiStart()) return "MIDI start";
  if (m.isMidiContinue()) return "MIDI continue";
  if (m.isMidiStop()) return "MIDI stop";
  if (m.isMidiClock()) return "MIDI clock";
  if (m.isSongPositionPointer()) return "song position pointer: " + S(m.getSongPositionPointerMidiBeat());
  return "unknown midi message: " + hexPairs(m.getRawData(), m.getRawDataSize());
}

}  // namespace

// The channel is 0 for messages that have none, such as sysex and meta events. A note-on reads
// "note 60 on vel: 100 (ch: 1 timestamp: 0.5)".
juce::String describeMidiMessage(const juce::MidiMessage& message) {
  return midiBody(message) + " (ch: " + juce::String(message.getChannel()) +
         " timestamp: " + generalNumber(message.getTimeStamp()) + ")";
}

// Replaces character by character, so the length is kept and a CR LF pair turns into two spaces.
juce::String toSingleLine(const juce::String& text) { return text.replaceCharacters("\n\r", "  "); }

juce::String describeChannelSet(const juce::AudioChannelSet& set) {
  // JUCE counts an empty set as a discrete layout of no channels.
  if (set.isDisabled()) return "Disabled";
  return set.getDescription();
}

// Each bus is followed by a comma, the last one too: stereo in and out gives "IN = { Stereo, },
// OUT = { Stereo, }".
juce::String describeBusesLayout(const juce::AudioProcessor::BusesLayout& layout) {
  juce::String text = "IN = { ";
  for (const auto& set : layout.inputBuses) text << describeChannelSet(set) << ", ";
  text << "}, OUT = { ";
  for (const auto& set : layout.outputBuses) text << describeChannelSet(set) << ", ";
  return text << "}";
}

// --- audio buffers --------------------------------------------------------------------

void duplicateChannel(juce::AudioSampleBuffer& buffer, int start, int end) {
  // Channel start - 1 is the source, so start must be at least 1. end is exclusive and cut to the
  // channel count.
  if (buffer.getNumSamples() == 0 || start < 1) return;
  end = juce::jmin(end, buffer.getNumChannels());
  // Each channel is copied from the one before it, so the ascending order carries the source
  // through: with start 1 and end 4, channel 0 reaches 1, then 2, then 3.
  for (int ch = start; ch < end; ++ch) buffer.copyFrom(ch, 0, buffer, start - 1, 0, buffer.getNumSamples());
}

void clearChannels(juce::AudioSampleBuffer& buffer, int start, int end) {
  // JUCE flags a buffer that is already silent, which saves the work. Otherwise the range is cut
  // to the existing channels, with end exclusive.
  if (buffer.hasBeenCleared()) return;
  end = juce::jmin(end, buffer.getNumChannels());
  for (int ch = juce::jmax(0, start); ch < end; ++ch) buffer.clear(ch, 0, buffer.getNumSamples());
}

// --- colours --------------------------------------------------------------------------

HslColour hsbToHsl(float hue, float saturation, float brightness) {
  // Hue is the same in both models. Saturation 0.5 and brightness 0.8 give lightness 0.6, a span
  // of 0.8 and an HSL saturation of 0.4 / 0.8 = 0.5. At black and white the span is 0, so
  // saturation is set to 0 instead of dividing.
  const float lightness = (2.0f - saturation) * brightness / 2.0f;
  const float span = 1.0f - std::abs(2.0f * lightness - 1.0f);
  return {hue, span > 0.0f ? saturation * brightness / span : 0.0f, lightness};
}

// The inverse of hsbToHsl: saturation 0.5 and lightness 0.6 give brightness 0.6 + 0.5 * 0.8 / 2 =
// 0.8 and saturation 2 * 0.2 / 0.8 = 0.5. Black has brightness 0 and skips the division.
HsbColour hslToHsb(float hue, float saturation, float lightness) {
  const float brightness = lightness + saturation * (1.0f - std::abs(2.0f * lightness - 1.0f)) / 2.0f;
  return {hue, brightness > 0.0f ? 2.0f * (brightness - lightness) / brightness : 0.0f, brightness};
}

// Takes hue, saturation and lightness as fractions from 0 to 1; JUCE builds the colour from the
// HSB form.
juce::Colour colourFromHsl(float hue, float saturation, float lightness, float alpha) {
  const auto hsb = hslToHsb(hue, saturation, lightness);
  return juce::Colour::fromHSV(hsb.hue, hsb.saturation, hsb.brightness, alpha);
}

// Alpha is not part of the result, so a caller that converts back has to carry it along.
HslColour hslFromColour(juce::Colour colour) {
  float h = 0, s = 0, b = 0;
  colour.getHSB(h, s, b);
  return hsbToHsl(h, s, b);
}

// Lightness runs from -100 to 100 with 0 in the middle: 0 becomes 0.5, -100 black and 100 white. A
// hue of 180 degrees becomes 0.5.
juce::Colour colourFromHslValues(float hueDegrees, float saturationPercent, float lightness, float alpha) {
  return colourFromHsl(hueDegrees / 360.0f, saturationPercent / 100.0f, (lightness + 100.0f) / 200.0f, alpha);
}

// --- images and paths -----------------------------------------------------------------

juce::Point<int> scalePoint(juce::Point<float> point, float factor) {
  // std::rint rounds halves to the even neighbour in the default rounding mode: the point (5, 7)
  // at factor 0.5 goes from (2.5, 3.5) to (2, 4).
  return {static_cast<int>(std::rint(point.x * factor)), static_cast<int>(std::rint(point.y * factor))};
}

juce::Image rescaleImage(const juce::Image& image, float factor, std::optional<juce::Point<float>> offset) {
  if (image.isNull() || factor <= 0.0f) return {};
  float a = 0.0f, b = 0.0f;
  // Finds the shift, in source pixels, that puts the offset point on the centre of a target pixel.
  // For x = 1 and factor 1.25 the scaled position 1.25 rounds to 1, so a = (1.5 - 1.25) / 1.25 =
  // 0.2, and (1 + 0.2) * 1.25 = 1.5. Rounding moves a position by at most half a pixel, so the
  // shift is not negative and nothing is cut off at the left or top.
  if (offset) {
    const auto r = scalePoint(*offset, factor);
    a = (static_cast<float>(r.x) + 0.5f - offset->x * factor) / factor;
    b = (static_cast<float>(r.y) + 0.5f - offset->y * factor) / factor;
  }
  // The size includes the shift and is rounded up, so a partly covered last column or row still
  // has room: 10 pixels with the shift 0.2 at factor 1.25 need 12.75, hence 13.
  const int w = static_cast<int>(std::ceil((static_cast<float>(image.getWidth()) + a) * factor));
  const int h = static_cast<int>(std::ceil((static_cast<float>(image.getHeight()) + b) * factor));
  if (w <= 0 || h <= 0) return {};
  juce::Image out(image.getFormat(), w, h, true);
  juce::Graphics g(out);
  g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
  // The shift is in source pixels and therefore has to come before the scaling.
  g.drawImageTransformed(image, juce::AffineTransform::translation(a, b).scaled(factor), false);
  return out;
}

// Rows and columns count from 0. Division drops the remainder: 100 pixels in 3 columns make cells
// of 33, and the last pixel column belongs to none. The cell shares its pixels with the image, so
// drawing into one changes the other.
juce::Image getGridCell(const juce::Image& image, int row, int column, int rows, int columns) {
  if (image.isNull() || rows <= 0 || columns <= 0) return {};
  const int w = image.getWidth() / columns, h = image.getHeight() / rows;
  return image.getClippedImage({column * w, row * h, w, h});
}

// Null both for an index without a child and for a child that is not a Drawable.
juce::Drawable* getChildDrawable(juce::Component& component, int index) {
  return dynamic_cast<juce::Drawable*>(component.getChildComponent(index));
}

bool isValidImage(const juce::Image& image) { return image.isValid(); }
bool isNullImage(const juce::Image& image) { return image.isNull(); }

int getMaximumStringWidth(const juce::StringArray& texts, const juce::Font& font) {
  int widest = 0;
  for (const auto& t : texts) widest = juce::jmax(widest, font.getStringWidth(t));
  return widest;
}

juce::Path createPartlyRoundedRectangle(float x, float y, float width, float height, float cornerSize, bool roundTopLeft,
                                        bool roundTopRight, bool roundBottomRight, bool roundBottomLeft) {
  juce::Path p;
  // JUCE expects bottom left before bottom right, while the functions here go clockwise. The last
  // two flags are therefore swapped in this call, and only here.
  p.addRoundedRectangle(x, y, width, height, cornerSize, cornerSize, roundTopLeft, roundTopRight, roundBottomLeft,
                        roundBottomRight);
  return p;
}

juce::Path createPartlyRoundedRectangle(juce::Rectangle<float> r, float cornerSize, bool roundTopLeft,
                                        bool roundTopRight, bool roundBottomRight, bool roundBottomLeft) {
  return createPartlyRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerSize, roundTopLeft,
                                      roundTopRight, roundBottomRight, roundBottomLeft);
}

void fillPartlyRoundedRectangle(juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, bool roundTopLeft,
                                bool roundTopRight, bool roundBottomRight, bool roundBottomLeft) {
  g.fillPath(createPartlyRoundedRectangle(r, cornerSize, roundTopLeft, roundTopRight, roundBottomRight, roundBottomLeft));
}

void strokePartlyRoundedRectangle(juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, bool roundTopLeft,
                                  bool roundTopRight, bool roundBottomRight, bool roundBottomLeft,
                                  float lineThickness) {
  // The stroke is centred on the outline, so half of lineThickness lies outside r.
  g.strokePath(createPartlyRoundedRectangle(r, cornerSize, roundTopLeft, roundTopRight, roundBottomRight, roundBottomLeft),
               juce::PathStrokeType(lineThickness));
}

// The caller owns the result and gives it back through deleteBitmap; a null image gives null.
BitmapHandle createBitmapFromImage(const juce::Image& source) {
  if (source.isNull()) return nullptr;
  // A single-channel row is a quarter of a 32-bit bitmap row: reading it as one would
  // run past the pixel data.
  const juce::Image image =
      source.getFormat() == juce::Image::SingleChannel ? source.convertedToFormat(juce::Image::ARGB) : source;
  const bool rgb = image.getFormat() == juce::Image::RGB;
  const int bytesPerPixel = rgb ? 3 : 4;
  auto* bitmap = new DeviceBitmap;
  bitmap->width = image.getWidth();
  bitmap->height = image.getHeight();
  bitmap->bitsPerPixel = static_cast<uint16_t>(bytesPerPixel * 8);
  // Only the 32-bit form fills in the channel masks.
  if (!rgb) {
    bitmap->compression = 3;
    bitmap->redMask = 0x00FF0000;
    bitmap->greenMask = 0x0000FF00;
    bitmap->blueMask = 0x000000FF;
    bitmap->alphaMask = 0xFF000000;
  }
  // Rows are padded to a multiple of four bytes: 5 RGB pixels take 15 bytes and a row of 16.
  bitmap->rowSize = (image.getWidth() * bytesPerPixel + 3) / 4 * 4;
  bitmap->bits.assign(static_cast<size_t>(bitmap->rowSize) * static_cast<size_t>(bitmap->height), 0);
  const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
  const size_t rowBytes = static_cast<size_t>(image.getWidth() * bytesPerPixel);
  for (int y = 0; y < bitmap->height; ++y) {
    // Rows are stored bottom-up, so with height 3 the image's row 0 goes to row 2. Copying row by
    // row is needed because the two row strides can differ; the padding keeps the zeros from
    // assign.
    const auto destRow = static_cast<size_t>(bitmap->height - 1 - y) * static_cast<size_t>(bitmap->rowSize);
    std::memcpy(bitmap->bits.data() + destRow, data.getLinePointer(y), rowBytes);
  }
  return bitmap;
}

void deleteBitmap(BitmapHandle bitmap) { delete bitmap; }

// --- data -----------------------------------------------------------------------------

juce::XmlElement* findElementWithAttribute(juce::XmlElement& element, const juce::String& attributeName,
                                           const juce::String& value) {
  // Depth first, the element itself before its children, so the first match in document order is
  // returned. It remains owned by the tree.
  if (element.getStringAttribute(attributeName) == value) return &element;
  for (auto* child : element.getChildIterator())
    if (auto* found = findElementWithAttribute(*child, attributeName, value)) return found;
  return nullptr;
}

// The comparison is strict: a value exactly tolerance away stays as it is, and a tolerance of 0
// changes nothing.
float snapToValue(float value, float target, float tolerance) {
  return std::abs(value - target) < tolerance ? target : value;
}

// With target 10 and tolerance 2, 9 becomes 10 but 8 stays 8.
int snapToValue(int value, int target, int tolerance) { return std::abs(value - target) < tolerance ? target : value; }

// Sets bit 1 at the first text that does not begin like a number, otherwise bit 2, and keeps the
// bits already in flags. Only the first character is looked at, so "3 dB" passes. An empty text
// counts as no number, while an empty list gives bit 2.
int classifyLeadingNumbers(const juce::StringArray& texts, int flags) {
  for (const auto& t : texts)
    if (t.isEmpty() || !juce::String("+-0123456789.").containsChar(t[0])) return flags | 1;
  return flags | 2;
}

}  // namespace rk
