/*
 * Computes timing positions, moves views between rectangles and runs named animations from a
 * timer. addAnimation takes a count on the view, calls the target's start and wakes the timer;
 * tick asks the timing function for a position and passes it to the target; finish sends the end
 * notice, drops the count and stops the timer once the list is empty. Targets may call back into
 * the animator, so the list can change during notices.
 */
#include "platform/vstgui/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/vstgui/frame.h"

namespace VSTGUI::Animation {

float LinearTimingFunction::getPosition(uint32_t milliseconds) {
  // A zero length counts as already at the end, which also avoids dividing by zero. With length
  // 200, 50 ms gives 0.25, and times past 200 ms stay at 1.
  if (length_ == 0) return 1.0f;
  return std::min(1.0f, static_cast<float>(milliseconds) / static_cast<float>(length_));
}

float PowerTimingFunction::getPosition(uint32_t milliseconds) {
  if (length_ == 0) return 1.0f;
  const float t = std::min(1.0f, static_cast<float>(milliseconds) / static_cast<float>(length_));
  return std::pow(t, factor_);
}

void ViewSizeAnimation::animationStart(CView* view, const char*) { oldRect_ = view->getViewSize(); }

void ViewSizeAnimation::animationTick(CView* view, const char*, float pos) {
  // Each edge is worked out from the start rectangle, so rounding does not add up over ticks: 10
  // to 21 at 0.5 gives 15.5, rounded to 16.
  auto lerp = [pos](CCoord a, CCoord b) {
    return static_cast<CCoord>(std::lround(static_cast<float>(a) + static_cast<float>(b - a) * pos));
  };
  const CRect r(lerp(oldRect_.left, newRect_.left), lerp(oldRect_.top, newRect_.top), lerp(oldRect_.right, newRect_.right),
                lerp(oldRect_.bottom, newRect_.bottom));
  if (r == view->getViewSize()) return;
  // Invalidated before and after the change, so both the old and the new area are redrawn.
  view->invalid();
  view->setViewSize(r);
  view->setMouseableArea(r);
  view->invalid();
}

void ViewSizeAnimation::animationFinished(CView* view, const char* name, bool wasCanceled) {
  if (!wasCanceled || forceEnd_) animationTick(view, name, 1.0f);
}

Animator::Animator(CFrame& frame, uint32_t intervalMs)
    : frame_(frame), timer_(std::make_unique<CVSTGUITimer>([this](CVSTGUITimer*) { tick(); }, intervalMs)) {}

Animator::~Animator() {
  timer_->stop();
  // The frame is going away: the targets are dropped without their end notice.
  for (auto& r : animations_) r->view->forget();
  animations_.clear();
}

void Animator::addAnimation(CView* view, const char* name, IAnimationTarget* target, ITimingFunction* timing) {
  // Owned before the check, so an early return still frees them.
  std::unique_ptr<IAnimationTarget> ownedTarget(target);
  std::unique_ptr<ITimingFunction> ownedTiming(timing);
  if (!view || !name || !target || !timing) return;
  removeAnimation(view, name);
  auto running = std::make_unique<Running>(Running{view, name, std::move(ownedTarget), std::move(ownedTiming), frame_.getTicks()});
  view->remember();
  Running& r = *running;
  animations_.push_back(std::move(running));
  r.target->animationStart(view, r.name.c_str());
  if (!timer_->isRunning()) timer_->start();
}

void Animator::finish(size_t index, bool canceled) {
  // Taken out of the list before the notice, so the target can add or cancel animations from it;
  // the empty check afterwards keeps the timer running for one it added.
  std::unique_ptr<Running> done = std::move(animations_[index]);
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  done->target->animationFinished(done->view, done->name.c_str(), canceled);
  done->view->forget();
  if (animations_.empty()) timer_->stop();
}

void Animator::removeAnimation(CView* view, const char* name) {
  for (size_t i = 0; i < animations_.size(); ++i)
    if (animations_[i]->view == view && animations_[i]->name == name) {
      finish(i, true);
      return;
    }
}

void Animator::removeAnimations(CView* view) {
  // Backwards with a fresh bound check, because a notice from finish may shrink the list.
  for (size_t i = animations_.size(); i-- > 0;)
    if (i < animations_.size() && animations_[i]->view == view) finish(i, true);
}

bool Animator::hasAnimation(const CView* view, const char* name) const {
  return std::any_of(animations_.begin(), animations_.end(),
                     [&](const auto& r) { return r->view == view && r->name == name; });
}

void Animator::tick() {
  const uint32_t now = frame_.getTicks();
  // A target may start or cancel animations from its notices: walk by identity.
  std::vector<Running*> snapshot;
  for (auto& r : animations_) snapshot.push_back(r.get());
  for (Running* r : snapshot) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [r](const auto& p) { return p.get() == r; });
    if (it == animations_.end()) continue;
    // Unsigned subtraction stays right when the clock wraps: started 0xFFFFFFF0 and now 0x10 give
    // 32 ms.
    const uint32_t elapsed = now - r->started;
    r->target->animationTick(r->view, r->name.c_str(), r->timing->getPosition(elapsed));
    // Looked up again because the tick may have cancelled this animation and freed r.
    it = std::find_if(animations_.begin(), animations_.end(), [r](const auto& p) { return p.get() == r; });
    if (it != animations_.end() && r->timing->isDone(elapsed))
      finish(static_cast<size_t>(it - animations_.begin()), false);
  }
}

}  // namespace VSTGUI::Animation
