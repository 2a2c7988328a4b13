#pragma once
// The library's plug-in views: a view without resources that a process builds in code,
// and named custom views resolved through the group's registry ("!Name[('Id')]"). A
// custom view carries the plug-in's own object that draws into the host's window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPlugInView {
 public:
  CPlugInView(int32_t width, int32_t height) : width_(width), height_(height) {}
  virtual ~CPlugInView() = default;
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  void SetLocation(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  // Takes the subview.
  void AddSubview(CPlugInView* view) { subviews_.emplace_back(view); }
  size_t GetSubviewCount() const { return subviews_.size(); }
  CPlugInView* GetSubview(size_t i) const { return subviews_[i].get(); }

 private:
  int32_t width_, height_;
  int32_t x_ = 0, y_ = 0;
  std::vector<std::unique_ptr<CPlugInView>> subviews_;
};

class CNoResourceView : public CPlugInView {
 public:
  using CPlugInView::CPlugInView;
};

class CCustomView : public CPlugInView {
 public:
  CCustomView() : CPlugInView(0, 0) {}
  void SetNameAndId(std::string name, std::string id) {
    name_ = std::move(name);
    id_ = std::move(id);
  }
  const std::string& GetName() const { return name_; }
  const std::string& GetId() const { return id_; }
  // The plug-in's object behind the view (not owned).
  void AttachCustomUI(void* ui) { ui_ = ui; }
  void* GetCustomUI() const { return ui_; }

 private:
  std::string name_, id_;
  void* ui_ = nullptr;
};

// The custom view of plug-ins whose window is their own native child window.
class CTemplateNoUIView : public CCustomView {};

using CustomViewCreator = CCustomView* (*)();

// Splits a view reference "!Name[('Id')]" into its name and id; false when it is none.
bool parseCustomViewReference(const std::string& reference, std::string* name, std::string* id);
