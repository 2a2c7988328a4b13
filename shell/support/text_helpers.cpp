/*
 * Converts between UTF-8 and UTF-16 and cuts paths into parts. One decoder, which steps through a
 * text one code point at a time, serves both the validity check and the conversion to UTF-16, so
 * the two agree on what is malformed. The path functions look at the text alone and do not ask
 * whether a file exists; only the downloads folder comes from the platform layer.
 */
#include "shell/support/text_helpers.h"

#include "platform/os/known_folders.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Decodes one code point at i; false on a malformed sequence.
bool decodeUtf8(const std::string& s, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra;
  // The smallest code point that needs this many bytes. A lower result is an overlong form: C0 AF
  // would decode to 2F, below 0x80.
  char32_t min;
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
  // fails before that byte is read.
  if (i + static_cast<size_t>(extra) >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  // Only success moves i, so after a failure it still points at the bad sequence.
  i += static_cast<size_t>(extra) + 1;
  return true;
}

}  // namespace

bool isValidUtf8(const std::string& text) {
  size_t i = 0;
  char32_t cp;
  while (i < text.size())
    if (!decodeUtf8(text, i, cp)) return false;
  return true;
}

std::optional<std::u16string> utf8ToUtf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  char32_t cp;
  while (i < text.size()) {
    if (!decodeUtf8(text, i, cp)) return std::nullopt;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
      // give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::optional<std::string> utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      // The increment consumes the low surrogate, so the loop does not meet it again as an
      // unpaired one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

const std::u16string& WidePath::wide() {
  // A failed conversion is stored as an empty text too, so it is not tried again.
  if (!wide_) wide_ = utf8ToUtf16(source_).value_or(std::u16string());
  return *wide_;
}

const std::string& Utf8Path::utf8() {
  if (isNarrow_) return narrow_;
  if (!converted_) {
    narrow_ = utf16ToUtf8(wide_).value_or(std::string());
    converted_ = true;
  }
  return narrow_;
}

std::string fileNameOf(const std::string& path) {
  size_t s = lastSeparator(path);
  return s == std::string::npos ? path : path.substr(s + 1);
}

std::string fileStemOf(const std::string& path) {
  std::string name = fileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path) {
  std::string name = fileNameOf(path);
  size_t dot = name.rfind('.');
  // A name without a dot, or with its only dot in front as in ".profile", comes back whole.
  return (dot == std::string::npos || dot == 0) ? name : name.substr(dot + 1);
}

std::string directoryOf(const std::string& path) {
  size_t s = lastSeparator(path);
  if (s == std::string::npos) return path;
  // A separator among the first three characters is kept, so "/x" gives "/" and "C:\x" gives "C:\"
  // rather than a bare drive.
  return path.substr(0, s <= 2 ? s + 1 : s);
}

std::string displayNameOfPath(const std::string& path) {
  if (path.size() == 3 && path[1] == ':' && isSeparator(path[2])) return path.substr(0, 2);
  return fileNameOf(path);
}

bool pathStartsWith(const std::string& path, const std::string& prefix) {
  size_t i = 0;
  for (; i < prefix.size(); ++i) {
    if (i >= path.size()) return false;
    char a = path[i], b = prefix[i];
    if (a == b || (isSeparator(a) && isSeparator(b))) continue;
    return false;
  }
  if (i == path.size() || prefix.empty()) return true;
  // The match must end at a component boundary: "/a/b" is a prefix of "/a/b/c" but not of "/a/bc".
  // A prefix that ends in a separator has its boundary already.
  return isSeparator(path[i]) || isSeparator(prefix[i - 1]);
}

std::optional<std::string> splitFirstComponent(const std::string& path, std::string* rest) {
  // Cleared before path is read, so rest must not point at path itself.
  if (rest) rest->clear();
  if (path.empty() || isSeparator(path[0])) return std::nullopt;
  size_t s = path.find_first_of("/\\");
  if (s == std::string::npos) return path;
  if (rest) *rest = path.substr(s + 1);
  return path.substr(0, s);
}

std::string downloadsFolder() { return os::knownFolderPath(os::KnownFolder::Downloads); }
