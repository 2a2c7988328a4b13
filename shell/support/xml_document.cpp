/*
 * Builds a node tree from XML text and writes such a tree back as text. Document::parse runs a
 * temporary Parser, whose expat callbacks are passed on to the Document as handler; the Document
 * tracks the innermost open element and its depth while nodes are added. Writing is a separate
 * recursive walk that escapes text and attribute values.
 */
#include "shell/support/xml_document.h"

#include <expat.h>

#include <climits>
#include <cstring>

namespace XML {

Node* Node::addChild(std::unique_ptr<Node> child) {
  children_.push_back(std::move(child));
  // The vector holds pointers, so the returned node keeps its address when later children make the
  // vector grow.
  return children_.back().get();
}

bool Node::getAttribute(const char* name, std::string* value) const {
  const size_t length = std::strlen(name);
  for (const Attribute& a : attributes_) {
    if (a.first.size() == length && std::memcmp(a.first.data(), name, length) == 0) {
      if (value) *value = a.second;
      return true;
    }
  }
  return false;
}

// A missing attribute and an empty one both give an empty string; getAttribute tells them apart.
std::string Node::getAttributeString(const char* name) const {
  std::string value;
  getAttribute(name, &value);
  return value;
}

// ------------------------------------------------------------------------ parsing

void Document::clear() {
  root_.reset();
  current_ = nullptr;
  // A cleared document has no error yet is still not valid, because isValid also requires a root.
  ok_ = true;
  depth_ = 0;
}

bool Document::parse(const char* bytes, size_t length) {
  clear();
  {
    Parser parser;
    // After a failure the nodes built so far stay reachable through root(), so callers must go by
    // the result or isValid. A handler failure does not stop expat: it clears ok_, and the
    // remaining events return at once.
    if (!parser.parse(bytes, length, this)) ok_ = false;
  }
  return isValid();
}

void Document::startElement(const char* name, const char** attributes) {
  if (!ok_) return;
  Node* node = nullptr;
  if (!root_) {
    root_ = std::make_unique<Node>(nullptr, name);
    node = root_.get();
  } else if (!current_) {
    ok_ = false;  // a second top-level element
    return;
  } else {
    // depth_ counts the elements already open, the root included, so 256 nested levels are
    // accepted and the 257th fails the parse.
    if (depth_ >= kMaxDepth) {
      ok_ = false;
      return;
    }
    node = current_->addChild(std::make_unique<Node>(current_, name));
  }
  current_ = node;
  ++depth_;
  // The list alternates names and values, so each step of two is one attribute; counting first
  // allows a single reservation.
  size_t count = 0;
  for (const char** a = attributes; a && a[0]; a += 2) ++count;
  node->reserveAttributes(count);
  for (const char** a = attributes; a && a[0]; a += 2) node->addAttribute(a[0], a[1] ? a[1] : "");
}

void Document::endElement(const char* name) {
  if (!ok_) return;
  if (!current_) {
    ok_ = false;
    return;
  }
  if (current_->name() == name) {
    // Moving to the parent makes later text and elements belong there; after the root closes this
    // is null, which is how startElement recognises a second top-level element.
    current_ = current_->parent();
    --depth_;
  }
}

void Document::characterData(const char* bytes, int length) {
  if (!ok_) return;
  if (!current_) {
    ok_ = false;
    return;
  }
  // Appends because expat may deliver one run of text in several pieces. Text before, between and
  // after children thus joins into one string, and its position among them is not kept.
  current_->appendText(bytes, static_cast<size_t>(length));
}

namespace {

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
  static_cast<IHandler*>(user)->startElement(name, attributes);
}
void XMLCALL onEnd(void* user, const XML_Char* name) { static_cast<IHandler*>(user)->endElement(name); }
void XMLCALL onText(void* user, const XML_Char* bytes, int length) {
  // The cast matches the IHandler pointer that Parser::parse registers as user data.
  static_cast<IHandler*>(user)->characterData(bytes, length);
}

}  // namespace

// Naming the encoding here overrides whatever the text's own XML declaration says. Creation can
// fail and give null, which parse checks.
Parser::Parser() : parser_(XML_ParserCreate("UTF-8")) {}

Parser::~Parser() {
  if (parser_) XML_ParserFree(static_cast<XML_Parser>(parser_));
}

bool Parser::parse(const char* bytes, size_t length, IHandler* handler) {
  if (!parser_ || !bytes || !handler) return false;
  if (length > static_cast<size_t>(INT_MAX)) return false;  // expat takes an int length
  handler_ = handler;
  XML_Parser p = static_cast<XML_Parser>(parser_);
  XML_SetUserData(p, handler_);
  XML_SetElementHandler(p, onStart, onEnd);
  XML_SetCharacterDataHandler(p, onText);
  return XML_Parse(p, bytes, static_cast<int>(length), 1) == XML_STATUS_OK;
}

long long Parser::eventOffset() const {
  return parser_ ? static_cast<long long>(XML_GetCurrentByteIndex(static_cast<XML_Parser>(parser_))) : -1;
}

int Parser::eventLength() const { return parser_ ? XML_GetCurrentByteCount(static_cast<XML_Parser>(parser_)) : 0; }

// ------------------------------------------------------------------------ writing

std::string escapeText(const std::string& text, bool escapeLineBreaks) {
  std::string out;
  out.reserve(text.size() + text.size() / 10);
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n':
        if (escapeLineBreaks) out += "&#10;";
        else out += c;
        break;
      case '\r':
        if (escapeLineBreaks) out += "&#13;";
        else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

namespace {

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string trimmed(const std::string& text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

void indent(std::string& out, const std::string& unit, int depth) {
  for (int i = 0; i < depth; ++i) out += unit;
}

// An empty unit writes the tree without added line breaks or indentation; otherwise each element
// begins on its own line, one unit deeper than its parent.
void writeNode(std::string& out, const Node& node, int depth, const std::string& unit) {
  const bool lines = !unit.empty();
  indent(out, unit, depth);
  out += '<';
  out += node.name();
  for (const Node::Attribute& a : node.attributes()) {
    out += ' ';
    out += a.first;
    out += "=\"";
    out += escapeText(a.second, true);
    out += '"';
  }
  if (node.text().empty() && node.children().empty()) {
    out += " />";
    if (lines) out += '\n';
    return;
  }
  out += '>';
  if (!node.children().empty()) {
    if (lines) out += '\n';
    // Beside children, the text is trimmed and written before the first child, so indentation read
    // from a file does not pile up on rewriting. Without children it is written unchanged, since
    // its blanks may matter.
    const std::string text = trimmed(node.text());
    if (!text.empty()) {
      indent(out, unit, depth + 1);
      out += escapeText(text, false);
      if (lines) out += '\n';
    }
    for (const auto& child : node.children()) writeNode(out, *child, depth + 1, unit);
    indent(out, unit, depth);
  } else {
    out += escapeText(node.text(), false);
  }
  out += "</";
  out += node.name();
  out += '>';
  if (lines) out += '\n';
}

}  // namespace

std::string Document::toString(bool withHeader, const std::string& indentUnit) const {
  std::string out;
  if (withHeader) out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (root_) writeNode(out, *root_, 0, indentUnit);
  return out;
}

}  // namespace XML
