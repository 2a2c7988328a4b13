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
