#include "text/document_text.h"

#include <cstring>
#include <string>
#include <string_view>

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

std::string documentTextFault(const char* text, size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  const auto* end = b + size;
  char32_t cp;
  for (const unsigned char* p = b; p < end;) {
    const size_t n = decode(p, end, cp);
    if (n == 0) return fault("Not valid UTF-8", static_cast<size_t>(p - b));
    if (!isXmlChar(cp)) return fault("A character XML does not allow", static_cast<size_t>(p - b));
    p += n;
  }
  // Every byte of the markup below is ASCII now; multi-byte characters are only skipped.
  const std::string_view s(text, size);
  constexpr auto npos = std::string_view::npos;
  size_t i = s.find_first_not_of(" \t\r\n");
  if (i != npos && s.compare(i, 5, "<?xml") == 0) {
    const size_t e = s.find("?>", i + 5);
    if (e == npos) return fault("An unclosed XML declaration", i);
    i = e + 2;
  } else {
    i = 0;
  }
  for (; i < size; ++i) {
    if (s[i] == '<') {
      const auto skipTo = [&](size_t from, std::string_view close) {
        const size_t e = s.find(close, from);
        return e == npos ? npos : e + close.size() - 1;
      };
      size_t next = i;
      if (s.compare(i, 4, "<!--") == 0) {
        if ((next = skipTo(i + 4, "-->")) == npos) return fault("An unclosed comment", i);
      } else if (s.compare(i, 9, "<![CDATA[") == 0) {
        if ((next = skipTo(i + 9, "]]>")) == npos) return fault("An unclosed CDATA section", i);
      } else if (s.compare(i, 2, "<?") == 0) {
        return fault("A processing instruction", i);
      } else if (s.compare(i, 2, "<!") == 0) {
        return fault("A document type or markup declaration", i);
      }
      i = next;
    } else if (s[i] == '&') {
      const size_t semi = s.substr(i, 12).find(';');
      if (semi == npos || !isKnownReference(s.substr(i + 1, semi - 1)))
        return fault("An unknown entity or a reference to no XML character", i);
      i += semi;
    }
  }
  return {};
}

namespace {

// The element nesting of an XML text, scanned without parsing it: start tags deepen,
// end tags and empty-element tags return. Comments, declarations, processing
// instructions and CDATA sections are skipped; quoted attribute values may hold '>'.
// The parser recurses per level and forgives unclosed tags, so both are checked here.
struct Nesting {
  int deepest = 0;
  bool balanced = false;  // every tag ends and every element is closed
};

Nesting scanNesting(const juce::String& text, int limit) {
  const char* p = text.toRawUTF8();
  Nesting n;
  int depth = 0;
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    ++p;
    if (*p == '!' || *p == '?') {
      const char* end = nullptr;
      if (std::strncmp(p, "!--", 3) == 0)
        end = std::strstr(p + 3, "-->");
      else if (std::strncmp(p, "![CDATA[", 8) == 0)
        end = std::strstr(p + 8, "]]>");
      else
        end = std::strchr(p, '>');
      if (!end) return n;
      p = end + 1;
      continue;
    }
    const bool closing = *p == '/';
    char quote = 0;
    bool ended = false, selfClosing = false;
    for (; *p; ++p) {
      if (quote) {
        if (*p == quote) quote = 0;
      } else if (*p == '"' || *p == '\'') {
        quote = *p;
      } else if (*p == '>') {
        selfClosing = p[-1] == '/';
        ended = true;
        ++p;
        break;
      }
    }
    if (!ended) return n;
    if (closing) {
      if (--depth < 0) return n;
    } else if (!selfClosing && ++depth > n.deepest) {
      n.deepest = depth;
      if (depth > limit) return n;
    }
  }
  n.balanced = depth == 0;
  return n;
}

}  // namespace

std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text, int maxDepth, juce::String* error) {
  const auto fail = [error](const juce::String& why) -> std::unique_ptr<juce::XmlElement> {
    if (error) *error = why;
    return nullptr;
  };
  const char* raw = text.toRawUTF8();
  if (const std::string fault = documentTextFault(raw, std::strlen(raw)); !fault.empty())
    return fail(juce::String(fault));
  const Nesting n = scanNesting(text, maxDepth);
  if (n.deepest > maxDepth) return fail("Elements nested too deep");
  if (!n.balanced) return fail("An unclosed tag or element");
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
