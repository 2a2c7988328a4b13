#include "text/document_text.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/os/posix_file.h"

namespace velmor {

namespace {

// Length of the well-formed UTF-8 sequence at p (0 when malformed) and its code point.
size_t decode(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned c = p[0];
  size_t n;
  char32_t least;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The text between '&' and ';': a predefined entity or a reference to an XML character.
bool isKnownReference(std::string_view name) {
  for (const char* e : {"amp", "lt", "gt", "quot", "apos"})
    if (name == e) return true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > (hex ? 6u : 7u)) return false;
  char32_t value = 0;
  for (const char d : digits) {
    int v;
    if (d >= '0' && d <= '9') v = d - '0';
    else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    else return false;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
  }
  return isXmlChar(value);
}

std::string fault(const char* what, size_t offset) { return std::string(what) + " at byte " + std::to_string(offset); }

}  // namespace

bool isStrictUtf8(const char* text, size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const auto* end = b + size;
  char32_t cp;
  for (const unsigned char* p = b; p < end;) {
    const size_t n = decode(p, end, cp);
    if (n == 0 || cp == 0) return false;
    p += n;
  }
  return true;
}

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
// A subset of the characters the parser takes into a name, so a name ends where it ends.
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The markup of a text whose characters are all XML characters, read by the lexical
// rules of JUCE's parser on the path it takes without an error: quotes open a value only
// after a tag's attribute name and '=', comments end at the first "-->", CDATA sections
// exist only inside an element, an end tag is its name and '>'. Anything the parser
// would read another way (or recover from) is a fault, so what passes here nests in the
// parser exactly as counted.
class MarkupScan {
 public:
  MarkupScan(std::string_view s, int maxDepth) : s_(s), maxDepth_(maxDepth) {}

  XmlScan run() {
    size_t i = s_.find_first_not_of(" \t\r\n");
    if (i != npos && s_.compare(i, 5, "<?xml") == 0) {
      const size_t e = s_.find("?>", i + 5);
      if (e == npos) return fail("An unclosed XML declaration", i);
      i = e + 2;
    } else {
      i = 0;
    }
    while (i < s_.size() && result_.fault.empty()) {
      if (s_[i] == '<') i = markup(i);
      else if (s_[i] == '&') i = reference(i);
      else ++i;
    }
    if (result_.fault.empty() && depth_ != 0) fail("An unclosed tag or element", s_.size());
    return result_;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;

  XmlScan fail(const char* what, size_t at) {
    if (result_.fault.empty()) result_.fault = fault(what, at);
    return result_;
  }
  size_t failAt(const char* what, size_t at) {
    fail(what, at);
    return s_.size();
  }

  // The offset after the markup that starts with '<' at i.
  size_t markup(size_t i) {
    if (s_.compare(i, 4, "<!--") == 0) {
      const size_t e = s_.find("-->", i + 4);
      return e == npos ? failAt("An unclosed comment", i) : e + 3;
    }
    if (s_.compare(i, 9, "<![CDATA[") == 0) {
      if (depth_ == 0) return failAt("A CDATA section outside an element", i);
      const size_t e = s_.find("]]>", i + 9);
      return e == npos ? failAt("An unclosed CDATA section", i) : e + 3;
    }
    if (s_.compare(i, 2, "<?") == 0) return failAt("A processing instruction", i);
    if (s_.compare(i, 2, "<!") == 0) return failAt("A document type or markup declaration", i);
    if (s_.compare(i, 2, "</") == 0) {
      size_t j = name(i + 2);
      if (j == i + 2) return failAt("A malformed end tag", i);
      while (j < s_.size() && isAsciiSpace(s_[j])) ++j;
      if (j == s_.size()) return failAt("An unclosed tag or element", i);
      if (s_[j] != '>') return failAt("A malformed end tag", i);
      if (--depth_ < 0) return failAt("An end tag without its element", i);
      return j + 1;
    }
    return startTag(i);
  }

  size_t startTag(size_t i) {
    size_t j = name(i + 1);
    if (j == i + 1) return failAt("A malformed tag", i);
    if (!countName(s_.substr(i + 1, j - i - 1), i)) return s_.size();
    int attributes = 0;
    for (;;) {
      while (j < s_.size() && isAsciiSpace(s_[j])) ++j;
      if (j == s_.size()) return failAt("An unclosed tag or element", i);
      if (s_.compare(j, 2, "/>") == 0) return j + 2;
      if (s_[j] == '>') {
        if (++depth_ > result_.deepest) result_.deepest = depth_;
        if (depth_ > maxDepth_) return failAt("Elements nested too deep", i);
        return j + 1;
      }
      const size_t nameStart = j;
      j = name(j);
      if (j == nameStart) return failAt("A malformed tag", nameStart);
      if (++attributes > kMaxXmlAttributesPerElement) return failAt("Too many attributes in one element", nameStart);
      if (!countName(s_.substr(nameStart, j - nameStart), nameStart)) return s_.size();
      while (j < s_.size() && isAsciiSpace(s_[j])) ++j;
      if (j == s_.size() || s_[j] != '=') return failAt("An attribute without a value", nameStart);
      ++j;
      while (j < s_.size() && isAsciiSpace(s_[j])) ++j;
      if (j == s_.size() || (s_[j] != '"' && s_[j] != '\'')) return failAt("An unquoted attribute value", nameStart);
      const char quote = s_[j++];
      while (j < s_.size() && s_[j] != quote) {
        if (s_[j] == '&') {
          j = reference(j);
          if (!result_.fault.empty()) return s_.size();
        } else {
          ++j;
        }
      }
      if (j == s_.size()) return failAt("An unclosed attribute value", nameStart);
      ++j;
    }
  }

  // The end of the name at `start` (`start` itself when none starts there).
  size_t name(size_t start) const {
    size_t i = start;
    if (i >= s_.size() || !isNameStart(s_[i])) return start;
    while (i < s_.size() && isNameChar(s_[i])) ++i;
    // The parser would read a letter beyond ASCII into the name: such a name is none.
    if (i < s_.size() && static_cast<unsigned char>(s_[i]) >= 0x80) return start;
    return i;
  }

  bool countName(std::string_view n, size_t at) {
    if (names_.size() < static_cast<size_t>(kMaxXmlNamesPerDocument) || names_.count(n)) {
      names_.insert(n);
      return true;
    }
    fail("Too many different names in one document", at);
    return false;
  }

  // The offset after the reference that starts with '&' at i.
  size_t reference(size_t i) {
    const size_t semi = s_.substr(i, 12).find(';');
    if (semi == npos || !isKnownReference(s_.substr(i + 1, semi - 1)))
      return failAt("An unknown entity or a reference to no XML character", i);
    return i + semi + 1;
  }

  std::string_view s_;
  int maxDepth_;
  int depth_ = 0;
  XmlScan result_;
  std::unordered_set<std::string_view> names_;
};

}  // namespace

XmlScan scanXmlText(const char* text, size_t size, int maxDepth) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const auto* end = b + size;
  char32_t cp;
  for (const unsigned char* p = b; p < end;) {
    const size_t n = decode(p, end, cp);
    if (n == 0) return {fault("Not valid UTF-8", static_cast<size_t>(p - b)), 0};
    if (!isXmlChar(cp)) return {fault("A character XML does not allow", static_cast<size_t>(p - b)), 0};
    p += n;
  }
  // Every byte of the markup is ASCII now; multi-byte characters are only skipped.
  return MarkupScan(std::string_view(text, size), maxDepth).run();
}

std::string documentTextFault(const char* text, size_t size) {
  return scanXmlText(text, size, std::numeric_limits<int>::max()).fault;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text, int maxDepth, juce::String* error) {
  const auto fail = [error](const juce::String& why) -> std::unique_ptr<juce::XmlElement> {
    if (error) *error = why;
    return nullptr;
  };
  const char* raw = text.toRawUTF8();
  if (const XmlScan scan = scanXmlText(raw, std::strlen(raw), maxDepth); !scan.fault.empty())
    return fail(juce::String(scan.fault));
  juce::XmlDocument doc(text);
  std::unique_ptr<juce::XmlElement> root = doc.getDocumentElement();
  // The parser recovers from unclosed tags; a truncated document is no document.
  if (doc.getLastParseError().isNotEmpty()) return fail("Malformed XML: " + doc.getLastParseError());
  if (!root) return fail("No document element");
  return root;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::File& file, int maxDepth, juce::String* error) {
  juce::String text;
  if (!readOutsideFile(file, kMaxOutsideFileBytes, text, error)) return nullptr;
  return parseCheckedXml(text, maxDepth, error);
}

namespace {

// Whether the arrays and objects of a JSON text nest at most maxDepth deep.
bool jsonNestsWithin(const juce::String& text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (juce::String::CharPointerType p = text.getCharPointer(); !p.isEmpty(); ++p) {
    const juce::juce_wchar c = *p;
    if (inString) {
      if (c == '\\') {
        ++p;
        if (p.isEmpty()) break;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

juce::Result parseCheckedJson(const juce::String& text, int maxDepth, juce::var& result) {
  result = juce::var();
  if (!jsonNestsWithin(text, maxDepth)) return juce::Result::fail("JSON nested too deep");
  return juce::JSON::parse(text, result);
}

juce::var checkedJsonValue(const juce::String& text, int maxDepth) {
  return jsonNestsWithin(text, maxDepth) ? juce::JSON::fromString(text) : juce::var();
}

bool readOutsideFile(const juce::File& file, size_t maxBytes, juce::String& text, juce::String* error) {
  text.clear();
  std::string bytes;
  const std::string path = file.getFullPathName().toStdString();
  if (!os::readWholeFile(path, bytes, maxBytes)) {
    if (error)
      *error = file.isDirectory() ? "A folder, not a file"
               : file.exists()    ? "Not a readable file of at most " + juce::String(static_cast<juce::int64>(maxBytes)) + " bytes"
                                  : "No such file";
    return false;
  }
  // A byte-order mark is no part of the text.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (!isStrictUtf8(bytes.data(), bytes.size())) {
    if (error) *error = "The file is not UTF-8 text";
    return false;
  }
  text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

}  // namespace velmor
