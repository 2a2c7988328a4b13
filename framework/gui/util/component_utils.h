#pragma once
// Free helpers of the framework's components, resources and plug-in layer: thread and
// window tests, child-bounds sizing, file housekeeping, plug-in format tests, texts for
// MIDI messages and bus layouts, buffer channel filling, HSL/HSB conversions, image and
// path helpers and a few snapping and classification functions. None keeps state.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace rk {

// --- threads and windows --------------------------------------------------------------
bool isMessageThread(bool fallback, bool orHoldsLock);
// Native window handles are those of JUCE's peers: a handle climbs to the peer of its
// component's top-level component; a handle no peer owns is its own top level.
void* getTopLevelWindowHandle(void* windowHandle);
bool isInForegroundWindow(juce::Component& component);
bool isComponentInsideArea(const juce::Component& component, juce::Rectangle<int> area);

// --- component geometry ---------------------------------------------------------------
void setX(juce::Component& component, int x);
void setY(juce::Component& component, int y);
void setWidth(juce::Component& component, int width);
void setHeight(juce::Component& component, int height);
// The desktop's answer at the time of the call (1 without a display).
double getMainDisplayScale();
void setBoundsAnimated(juce::Component& component, juce::Rectangle<int> bounds, bool animate,
                       juce::ComponentAnimator* animator, int durationMs, bool useProxy, double startSpeed,
                       double endSpeed);

// --- child bounds ---------------------------------------------------------------------
juce::Rectangle<int> getChildrenBounds(const juce::Component& component, bool includeHidden);
void resizeToFitChildren(juce::Component& component, bool includeHidden, bool addLeftMargin, bool addTopMargin);

// --- files ----------------------------------------------------------------------------
// Asks (title, message) before replacing a file that sits where the folder should be;
// true to go ahead.
using ConfirmReplaceFile = std::function<bool(const juce::String& title, const juce::String& message)>;
bool ensureFolderExists(const juce::File& folder, const juce::String& applicationName);
bool ensureFolderExists(const juce::File& folder, const juce::String& applicationName, const ConfirmReplaceFile& confirm);
bool copyFileIfTargetMissing(const juce::File& source, const juce::File& target);
bool moveFileIfTargetMissing(const juce::File& source, const juce::File& target, bool deleteSourceIfTargetExists);

// --- plug-in format and host tests ----------------------------------------------------
// The no-argument forms look at the module file of the running code.
juce::File getPluginModuleFile();
bool isAaxPlugin();
bool isRtasPlugin();
bool isAudioUnitPlugin();
bool isSharedUtilitiesPlugin();
bool isVstPlugin();
bool isAaxPluginModule(const juce::File& module);
bool isRtasPluginModule(const juce::File& module);
bool isSharedUtilitiesPluginModule(const juce::File& module);
// A ".dll" outside the shared-utilities folder, or the Linux form ".so".
bool isVstPluginModule(const juce::File& module);
// Hosts on this system find plug-ins by their own search paths: nothing to register.
void registerHostRunPath(const juce::String& companyKey, const juce::String& productKey);

// --- texts ----------------------------------------------------------------------------
juce::String describeMidiMessage(const juce::MidiMessage& message);
juce::String toSingleLine(const juce::String& text);
juce::String describeChannelSet(const juce::AudioChannelSet& set);
juce::String describeBusesLayout(const juce::AudioProcessor::BusesLayout& layout);

// --- audio buffers --------------------------------------------------------------------
void duplicateChannel(juce::AudioSampleBuffer& buffer, int start, int end);
void clearChannels(juce::AudioSampleBuffer& buffer, int start, int end);

// --- colours --------------------------------------------------------------------------
struct HslColour {
  float hue = 0, saturation = 0, lightness = 0;
};
struct HsbColour {
  float hue = 0, saturation = 0, brightness = 0;
};
// Black and white (and zero brightness) carry no saturation instead of dividing by zero.
HslColour hsbToHsl(float hue, float saturation, float brightness);
HsbColour hslToHsb(float hue, float saturation, float lightness);
juce::Colour colourFromHsl(float hue, float saturation, float lightness, float alpha);
HslColour hslFromColour(juce::Colour colour);
// Hue in degrees, saturation in percent, lightness from -100 to 100.
juce::Colour colourFromHslValues(float hueDegrees, float saturationPercent, float lightness, float alpha);

// --- images and paths -----------------------------------------------------------------
juce::Point<int> scalePoint(juce::Point<float> point, float factor);
juce::Image rescaleImage(const juce::Image& image, float factor,
                         std::optional<juce::Point<float>> offset = std::nullopt);
juce::Image getGridCell(const juce::Image& image, int row, int column, int rows, int columns);
juce::Drawable* getChildDrawable(juce::Component& component, int index);
bool isValidImage(const juce::Image& image);
bool isNullImage(const juce::Image& image);
int getMaximumStringWidth(const juce::StringArray& texts, const juce::Font& font);
juce::Path createPartlyRoundedRectangle(float x, float y, float width, float height, float cornerSize, bool roundTopLeft,
                                        bool roundTopRight, bool roundBottomRight, bool roundBottomLeft);
juce::Path createPartlyRoundedRectangle(juce::Rectangle<float> r, float cornerSize, bool roundTopLeft,
                                        bool roundTopRight, bool roundBottomRight, bool roundBottomLeft);
void fillPartlyRoundedRectangle(juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, bool roundTopLeft,
                                bool roundTopRight, bool roundBottomRight, bool roundBottomLeft);
void strokePartlyRoundedRectangle(juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, bool roundTopLeft,
                                  bool roundTopRight, bool roundBottomRight, bool roundBottomLeft,
                                  float lineThickness);

// A device-independent bitmap as the screen layer takes it: a version-4 header and
// bottom-up rows of 24 (RGB) or 32 (ARGB, bit fields) bits per pixel.
struct DeviceBitmap {
  static constexpr uint32_t kHeaderSize = 108;
  int width = 0;
  int height = 0;  // positive: bottom-up
  uint16_t planes = 1;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;  // 0 none, 3 bit fields
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
  uint32_t colourSpaceType = 1;
  int rowSize = 0;
  std::vector<uint8_t> bits;
};
using BitmapHandle = DeviceBitmap*;
// Single-channel images are converted to ARGB first (their rows are shorter than a
// bitmap row). Null for a null image.
BitmapHandle createBitmapFromImage(const juce::Image& image);
void deleteBitmap(BitmapHandle bitmap);

// --- data -----------------------------------------------------------------------------
juce::XmlElement* findElementWithAttribute(juce::XmlElement& element, const juce::String& attributeName,
                                           const juce::String& value);
float snapToValue(float value, float target, float tolerance);
int snapToValue(int value, int target, int tolerance);
int classifyLeadingNumbers(const juce::StringArray& texts, int flags);

}  // namespace rk
