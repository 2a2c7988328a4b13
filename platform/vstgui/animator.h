#pragma once
// Animations of views, driven by the frame's clock: each runs under a name on a view,
// a timing function maps the time since its start to a position 0..1, and its target
// moves the view. Starting an animation of the same name on the same view cancels the
// running one first. The animator ticks from a timer of its own, so it runs wherever
// the frame idles.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vstgui/geometry.h"

namespace VSTGUI {

class CView;
class CFrame;
class CVSTGUITimer;

namespace Animation {

class IAnimationTarget {
 public:
  virtual ~IAnimationTarget() = default;
  virtual void animationStart(CView* view, const char* name) = 0;
  virtual void animationTick(CView* view, const char* name, float pos) = 0;
  virtual void animationFinished(CView* view, const char* name, bool wasCanceled) = 0;
};

// Hears an animation's start, ticks and end besides its target (for an owner that
// tracks where views are heading).
class IAnimationTargetListener {
 public:
  virtual ~IAnimationTargetListener() = default;
  virtual void onAnimationStart(CView* view, const char* name) = 0;
  virtual void onAnimationTick(CView* view, const char* name, float pos) = 0;
  virtual void onAnimationEnd(CView* view, const char* name, bool wasCanceled) = 0;
};

class ITimingFunction {
 public:
  virtual ~ITimingFunction() = default;
  virtual float getPosition(uint32_t milliseconds) = 0;
  virtual bool isDone(uint32_t milliseconds) = 0;
};

class TimingFunctionBase : public ITimingFunction {
 public:
  explicit TimingFunctionBase(uint32_t length) : length_(length) {}
  uint32_t getLength() const { return length_; }
  bool isDone(uint32_t milliseconds) override { return milliseconds >= length_; }

 protected:
  uint32_t length_;
};

class LinearTimingFunction : public TimingFunctionBase {
 public:
  using TimingFunctionBase::TimingFunctionBase;
  float getPosition(uint32_t milliseconds) override;
};

// Position (t / length) ^ factor: a factor above 1 starts slowly and ends fast.
class PowerTimingFunction : public TimingFunctionBase {
 public:
  PowerTimingFunction(uint32_t length, float factor) : TimingFunctionBase(length), factor_(factor) {}
  float getPosition(uint32_t milliseconds) override;
  float getFactor() const { return factor_; }

 private:
  float factor_;
};

// Moves and resizes a view from its size at the start to a new rectangle (its mouse area
// follows). A cancelled animation leaves the view where it is unless forceEnd is set.
class ViewSizeAnimation : public IAnimationTarget {
 public:
  explicit ViewSizeAnimation(const CRect& newSize, bool forceEnd = false) : newRect_(newSize), forceEnd_(forceEnd) {}
  void animationStart(CView* view, const char* name) override;
  void animationTick(CView* view, const char* name, float pos) override;
  void animationFinished(CView* view, const char* name, bool wasCanceled) override;
  const CRect& getNewRect() const { return newRect_; }

 protected:
  CRect oldRect_;
  CRect newRect_;
  bool forceEnd_;
};

class Animator {
 public:
  // Ticks every `intervalMs` of the frame's clock.
  explicit Animator(CFrame& frame, uint32_t intervalMs = 16);
  ~Animator();
  Animator(const Animator&) = delete;
  Animator& operator=(const Animator&) = delete;

  // Takes over target and timing; the target's start runs at once.
  void addAnimation(CView* view, const char* name, IAnimationTarget* target, ITimingFunction* timing);
  // Cancels one animation (its target hears wasCanceled); nothing when none runs.
  void removeAnimation(CView* view, const char* name);
  // Cancels every animation of the view (before the view goes away).
  void removeAnimations(CView* view);
  bool hasAnimation(const CView* view, const char* name) const;
  size_t count() const { return animations_.size(); }
  // Advances every animation to the frame's clock now.
  void tick();

 private:
  struct Running {
    CView* view;
    std::string name;
    std::unique_ptr<IAnimationTarget> target;
    std::unique_ptr<ITimingFunction> timing;
    uint32_t started;
  };
  void finish(size_t index, bool canceled);

  CFrame& frame_;
  std::unique_ptr<CVSTGUITimer> timer_;
  std::vector<std::unique_ptr<Running>> animations_;
};

}  // namespace Animation
}  // namespace VSTGUI
