#pragma once
// Text, path and name helpers of the support library. Texts are UTF-8; wide texts are
// UTF-16 (std::u16string). None of them keeps state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// UTF-8 well-formedness (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(const std::string& text);
// Conversions; none when the input is not well formed.
std::optional<std::u16string> utf8ToUtf16(const std::string& text);
std::optional<std::string> utf16ToUtf8(const std::u16string& text);

// A UTF-8 text with a wide copy made on first use (empty when the text does not convert).
class WidePath {
 public:
  explicit WidePath(std::string source) : source_(std::move(source)) {}
  const std::u16string& wide();
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::optional<std::u16string> wide_;
};

// A wide or narrow text with a UTF-8 copy made on first use (empty when it does not convert).
class Utf8Path {
 public:
  explicit Utf8Path(std::string narrow) : narrow_(std::move(narrow)), isNarrow_(true) {}
  explicit Utf8Path(std::u16string wide) : wide_(std::move(wide)), isNarrow_(false) {}
  const std::string& utf8();

 private:
  std::string narrow_;
  std::u16string wide_;
  bool isNarrow_;
  bool converted_ = false;
};

// Paths: '/' and '\' are both separators.
std::string fileNameOf(const std::string& path);
std::string fileStemOf(const std::string& path);
std::string extensionOf(const std::string& path);
std::string directoryOf(const std::string& path);
std::string displayNameOfPath(const std::string& path);
bool pathStartsWith(const std::string& path, const std::string& prefix);
// None for an empty path or one that starts with a separator; `rest` gets what follows
// the first separator (empty when nothing does).
std::optional<std::string> splitFirstComponent(const std::string& path, std::string* rest = nullptr);
std::string downloadsFolder();

// Text conversion. The ANSI code page is UTF-8 on Linux: a well-formed text is its own
// ANSI form, anything else has none.
std::optional<std::string> utf8ToAnsi(const std::string& text);
std::string makeIdentifier(const std::string& text, bool blanksAsSpaces, bool slashAsHash);
void debugPrint(const std::string& text);  // to stderr, as text (never as a format)
int indexOfValue(int32_t value, const std::vector<int32_t>& values, bool fromBack);
std::vector<std::string> splitString(const std::string& text, char separator);

// File types by extension (after the last '.', any case; no '.' gives false).
bool isAiffFile(const std::string& path);
bool isBspfFile(const std::string& path);
bool isSongFile(const std::string& path);
bool isMp3File(const std::string& path);
bool isMidiFile(const std::string& path);
bool isRexFile(const std::string& path);
bool isWavFile(const std::string& path);
bool isTrexFile(const std::string& path);

bool isSpaceChar(char c);
bool isConsonant(char c);
bool isBpmText(const char* text);  // digits, then exactly " BPM" and the end
bool isSmallWord(const char* word, size_t length);
bool titleStartsWithBlank(const std::string& name);
bool isKnownMidiControl(int controller);

// Groove names. Decodes in place (at most 255 bytes) and answers the title start.
char* decodeGrooveName(char* name, int length, bool keepHash);
std::string decodeGrooveNameText(const std::string& text, int length, bool keepHash);
void titleCase(char* text, bool title);
std::string grooveDisplayName(const std::string& text, bool alreadyDecoded);

// Music names.
std::string noteName(int note, bool withOctave, bool useSharps);
int parseNoteName(const std::string& text);
bool majorKeyUsesSharps(int pitchClass);
int keySignatureOf(int pitchClass, bool minor);
int keyFromSignature(int count);
std::string chordName(int root, int bass, bool minor, int key);
bool chordAccidentalFlip(int root, bool keyUsesSharps, int bass);
std::string timeDivisionName(double beats);
double parseTimeDivision(const std::string& name);
double ceilToMultiple(double value, double step);
