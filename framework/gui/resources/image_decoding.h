#pragma once
// Image decoding that survives damaged files. With the system's libpng, JUCE's PNG
// reader returns from libpng's error callback instead of jumping out of it, so one
// corrupt PNG crashes the process; PNG data is therefore decoded here through libpng's
// own guarded reader, and other formats through JUCE's format detection.

#include <juce_graphics/juce_graphics.h>

namespace rk {

// A null image for data that does not decode.
juce::Image decodeImage(const void* data, size_t size);
juce::Image decodeImage(juce::InputStream& stream);
juce::Image decodeImageFile(const juce::File& file);

}  // namespace rk
