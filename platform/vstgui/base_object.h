#pragma once
// Counted references: a new object holds one count; remember() adds one, forget()
// drops one and deletes the object at zero. Views are owned by their container this way,
// bitmaps and fonts by everyone who keeps them.

#include <cstdint>

namespace VSTGUI {

class CBaseObject {
 public:
  CBaseObject() = default;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject() = default;

  void remember() { ++refs_; }
  void forget() {
    if (--refs_ == 0) delete this;
  }
  int32_t getNbReference() const { return refs_; }

 protected:
  // A copy (a view's newCopy) is a new object with its own single count.
  CBaseObject(const CBaseObject&) {}

 private:
  int32_t refs_ = 1;
};

// Replaces a counted pointer: retains the new one, releases the old one.
template <class T>
void setCounted(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->remember();
  if (slot) slot->forget();
  slot = value;
}

}  // namespace VSTGUI
