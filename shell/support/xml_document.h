#pragma once
// A small XML document model on expat: a text is parsed once into a tree of nodes with
// their attributes and character data, which callers then walk and query; a tree can
// be written back as text. All texts are UTF-8 byte strings as expat delivers them.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace XML {

class IHandler {
 public:
  virtual ~IHandler() = default;
  // `attributes` is expat's list: name, value, name, value, ..., null.
  virtual void startElement(const char* name, const char** attributes) = 0;
  virtual void endElement(const char* name) = 0;
  virtual void characterData(const char* bytes, int length) = 0;
};

class Node {
 public:
  using Attribute = std::pair<std::string, std::string>;

  Node(Node* parent, std::string name) : parent_(parent), name_(std::move(name)) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  void addAttribute(std::string name, std::string value) { attributes_.emplace_back(std::move(name), std::move(value)); }
  void addAttribute(const char* name, const char* value) { attributes_.emplace_back(name, value); }
  void reserveAttributes(size_t count) { attributes_.reserve(count); }
  void setText(std::string text) { text_ = std::move(text); }
  void appendText(const char* bytes, size_t length) { text_.append(bytes, length); }
  // Appends an owned child and answers it.
  Node* addChild(std::unique_ptr<Node> child);

  // The first attribute of that name; its value goes to `value` when given.
  bool getAttribute(const char* name, std::string* value = nullptr) const;
  std::string getAttributeString(const char* name) const;

  const std::string& name() const { return name_; }
  Node* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  const std::string& text() const { return text_; }
  const std::vector<Attribute>& attributes() const { return attributes_; }

 private:
  Node* parent_;
  std::string name_;
  std::vector<std::unique_ptr<Node>> children_;
  std::string text_;
  std::vector<Attribute> attributes_;
};

class Document : public IHandler {
 public:
  // Nesting deeper than this fails the parse: the tree is freed and written by
  // recursion, and no document of ours nests beyond a handful of levels.
  static constexpr int kMaxDepth = 256;

  Document() = default;
  explicit Document(const std::string& text) { parse(text); }
  Document(const char* bytes, size_t length) { parse(bytes, length); }
  ~Document() override = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  bool parse(const char* bytes, size_t length);
  bool parse(const std::string& text) { return parse(text.data(), text.size()); }
  bool isValid() const { return ok_ && root_ != nullptr; }
  void clear();
  const Node* root() const { return root_.get(); }
  Node* root() { return root_.get(); }
  // Takes a node as the root of an empty document (for building trees to write).
  void setRoot(std::unique_ptr<Node> root) { clear(); root_ = std::move(root); }

  std::string toString(bool withHeader, const std::string& indentUnit) const;

  void startElement(const char* name, const char** attributes) override;
  void endElement(const char* name) override;
  void characterData(const char* bytes, int length) override;

 private:
  std::unique_ptr<Node> root_;
  Node* current_ = nullptr;
  bool ok_ = true;
  int depth_ = 0;
};

// One expat parser for "UTF-8" that forwards start tags, end tags and character data
// to a handler. Exists only for one parse.
class Parser {
 public:
  Parser();
  virtual ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  // The whole text in one call marked final; false without parser, bytes or handler, or
  // when expat reports an error (malformed text or UTF-8).
  bool parse(const char* bytes, size_t length, IHandler* handler);
  // During a handler call: where the event's markup starts in the text and how many
  // bytes it spans (a start tag, an end tag, or the whole of an empty element's tag).
  long long eventOffset() const;
  int eventLength() const;

 private:
  void* parser_ = nullptr;  // XML_Parser
  IHandler* handler_ = nullptr;
};

// The text with the five XML escapes; line breaks too when asked (for attribute values).
std::string escapeText(const std::string& text, bool escapeLineBreaks);

}  // namespace XML
