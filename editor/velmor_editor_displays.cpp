// The editor's live displays: knobs, meters and clip lamps, the preset display, the
// effect-group images and the favourite buttons with their animation.
#include <cstdarg>
#include <cstdio>

#include "editor/controls/preset_list_browser.h"
#include "editor/controls/text_display.h"
#include "editor/editor_displays.h"
#include "editor/velmor_editor.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/knobs.h"
#include "shell/preset_entry.h"
#include "shell/preset_pack.h"
#include "shell/velmor_plug.h"

using namespace VSTGUI;

namespace {

// Does nothing when the view is missing or already in the wanted state, so the meter code can call
// it on each update without needless redraws.
void showView(CView* view, bool visible) {
  if (!view || view->isVisible() == visible) return;
  // A view that hides redraws first, so that its area is cleared.
  if (!visible) view->invalid();
  view->setVisible(visible);
  if (visible) view->invalid();
}

CControl* asControl(CView* view) { return dynamic_cast<CControl*>(view); }

// Turns up the lamp's view if it was hidden and sets both its light and whether it takes clicks.
// Slots that hold no control are skipped.
void setLamp(CView* view, float value, bool mouseEnabled) {
  if (CControl* lamp = asControl(view)) {
    showView(lamp, true);
    lamp->setValue(value);
    lamp->setMouseEnabled(mouseEnabled);
  }
}

void redraw(CView* view) {
  if (view) view->invalid();
}

}  // namespace

// ---------------------------------------------------------------------------- knobs

// The selected row's changed mark depends on the knobs.
void VelmorEditor::markActiveSelectionDirty() { refreshSelectedRow(); }

void VelmorEditor::updateKnobStates() {
  VelmorPlug& plug = *velmorPlug();
  // Without an applied preset no knob can be used. Input also needs the lock to be off, and Shape
  // and Blend need a preset that has them.
  const bool loaded = plug.getPresetApplied();
  const bool inputOn = loaded && !plug.getInputLock();
  const bool shapeOn = loaded && plug.getPresetHasShape();
  const bool blendOn = loaded && plug.getPresetHasBlend();
  if (inputKnob_) {
    inputKnob_->setMouseEnabled(inputOn);
    inputKnob_->setBackground(inputOn ? levelKnobBitmap_ : levelKnobDisabledBitmap_);
  }
  if (levelKnob_) {
    levelKnob_->setMouseEnabled(loaded);
    levelKnob_->setBackground(loaded ? levelKnobBitmap_ : levelKnobDisabledBitmap_);
  }
  // Input and Level change their picture when disabled, while Shape and Blend give way to a second
  // view in the same role, so exactly one of each pair is shown.
  showView(shapeKnob_, shapeOn);
  showView(shapeKnobDisabled_, !shapeOn);
  showView(blendKnob_, blendOn);
  showView(blendKnobDisabled_, !blendOn);
  const struct {
    CAnimKnob* knob;
    float defaultValue;
    int32_t tag;
  } knobs[] = {{inputKnob_, VelmorPlug::kDefaultInput, editortag::kInputKnob},
               {levelKnob_, plug.getLoadedLevel(), editortag::kLevelKnob},
               {shapeKnob_, plug.getLoadedShape(), editortag::kShapeKnob},
               {blendKnob_, plug.getLoadedBlend(), editortag::kBlendKnob}};
  for (const auto& k : knobs) {
    if (!k.knob) continue;
    // Level, Shape and Blend take their defaults from the loaded preset, so a reset of the knob
    // returns to the preset's own value. Input has a fixed default.
    k.knob->setDefaultValue(k.defaultValue);
    // The knob's tag serves as the parameter number here, so the two numberings must stay the
    // same.
    k.knob->setValue(plug.getParameter(k.tag));
    k.knob->invalid();
  }
  redraw(shapeKnobDisabled_);
  redraw(blendKnobDisabled_);
  if (CFrame* f = getFrame()) {
    CView* focus = f->getFocusView();
    // A knob that has just been disabled or hidden must not keep the keyboard. The test for a
    // focus view stops a null focus from matching a knob that does not exist.
    const bool lost = (focus && focus == inputKnob_ && !inputOn) || (focus && focus == levelKnob_ && !loaded) ||
                      (focus && focus == shapeKnob_ && !shapeOn) || (focus && focus == blendKnob_ && !blendOn);
    if (lost) f->setFocusView(nullptr);
  }
}

// ---------------------------------------------------------------------------- meters

void VelmorEditor::updateMeters() { updateMeters(getIdleTicks()); }

void VelmorEditor::updateMeters(uint32_t now) {
  updateMeterPair(velmorPlug()->getNumInputChannels(), true, now);
  updateMeterPair(velmorPlug()->getNumOutputChannels(), false, now);
  // The tick is stored only after both pairs are done, so input and output fall by the same
  // elapsed time.
  meterTick_ = now;
  meterTickSet_ = true;
}

void VelmorEditor::updateMeterPair(int channels, bool input, uint32_t now) {
  using namespace editorview;
  const int left = input ? kInputMeterLeft : kOutputMeterLeft;
  const int right = input ? kInputMeterRight : kOutputMeterRight;
  const int lampLeft = input ? kInputClipLeft : kOutputClipLeft;
  const int lampRight = input ? kInputClipRight : kOutputClipRight;
  const int monoBackground = input ? kInputMonoBackground : kOutputMonoBackground;
  const int mono = input ? kInputMonoMeter : kOutputMonoMeter;
  const int monoLamp = input ? kInputClipMono : kOutputClipMono;
  // Each peak is taken and cleared in one exchange, so none written meanwhile is lost.
  auto peak = [&](int channel) {
    return input ? velmorPlug()->readInputPeak(channel) : velmorPlug()->readOutputPeak(channel);
  };
  // One channel uses the mono meter. With none, only the mono background remains, without a meter
  // or a lamp.
  if (channels < 2) {
    for (int v : {left, right, lampLeft, lampRight}) showView(controlViews_[v], false);
    showView(controlViews_[monoBackground], true);
    if (channels == 1) {
      // The lamp is reset only when the mono meter first appears. Doing so on each update would
      // put out a clip before anyone saw it.
      if (controlViews_[mono] && !controlViews_[mono]->isVisible()) {
        showView(controlViews_[mono], true);
        setLamp(controlViews_[monoLamp], 0.0f, false);
      }
      updateMeter(mono, monoLamp, monoLamp, peak(0), now);
    } else {
      showView(controlViews_[mono], false);
      showView(controlViews_[monoLamp], false);
    }
    return;
  }
  for (int v : {monoBackground, mono, monoLamp}) showView(controlViews_[v], false);
  // On the change to stereo both lamps start dark and the left one takes no clicks, as there is no
  // clip to reset yet. The right one keeps its mouse setting.
  if (controlViews_[left] && !controlViews_[left]->isVisible()) {
    showView(controlViews_[left], true);
    setLamp(controlViews_[lampLeft], 0.0f, false);
    setLamp(controlViews_[lampRight], 0.0f, asControl(controlViews_[lampRight]) &&
                                                 controlViews_[lampRight]->getMouseEnabled());
  }
  showView(controlViews_[right], true);
  // The left lamp of the pair takes the reset click for a clip on either channel.
  updateMeter(left, lampLeft, lampLeft, peak(0), now);
  updateMeter(right, lampRight, lampLeft, peak(1), now);
}

void VelmorEditor::updateMeter(int meterIndex, int lampIndex, int resetLampIndex, float peak, uint32_t now) {
  auto* meter = dynamic_cast<LevelIndicator*>(controlViews_[meterIndex]);
  if (!meter) return;
  // The new level depends on the peak, the level shown now and the time since the last tick.
  // meterTickSet_ tells whether there was an earlier tick to measure from.
  const MeterStep step = nextMeterLevel(peak, meter->getValue(), meterTickSet_, meterTick_, now);
  // A clip only ever lights the lamp here. It stays lit when the level drops, until a click or a
  // newly shown preset clears it.
  if (step.clipped) {
    if (CControl* lamp = asControl(controlViews_[lampIndex])) {
      lamp->setValue(1.0f);
      lamp->invalid();
    }
    if (CView* reset = controlViews_[resetLampIndex]) reset->setMouseEnabled(true);
  }
  meter->setValue(step.level);
}

void VelmorEditor::setLampOff(int index) {
  CControl* lamp = asControl(controlViews_[index]);
  // Lamps that are already dark are not redrawn. Whether the lamp takes clicks is left unchanged.
  if (!lamp || lamp->getValue() == 0.0f) return;
  lamp->setValue(0.0f);
  lamp->invalid();
}

void VelmorEditor::resetClipLamps() {
  using namespace editorview;
  for (int i : {kInputClipLeft, kInputClipRight, kOutputClipLeft, kOutputClipRight, kInputClipMono, kOutputClipMono})
    setLampOff(i);
}

// ---------------------------------------------------------------------------- preset display

void VelmorEditor::showPresetInfo() {
  if (!isBuilt()) return;
  VelmorPlug& plug = *velmorPlug();
  resetClipLamps();
  const PresetEntry* entry = plug.getCurrentPreset();
  if (presetNameLabel_) {
    presetNameLabel_->setText(entry ? plug.getSelectedPresetName().c_str() : "");
    presetNameLabel_->invalid();
  }
  // Being loaded includes having an entry, so each m.on below also promises that the title and
  // text pointers are not null.
  const bool loaded = plug.getPresetApplied() && entry;
  const struct {
    bool on;
    const std::optional<std::string>* title;
    const std::optional<std::string>* text;
    CTextDisplay* display;
    CTextDisplayTooltipView* tooltipView;
    std::string* tooltip;
    CView* disabled;
  } macros[] = {
      {loaded && plug.getPresetHasShape(), entry ? &entry->shapeLabel : nullptr,
       entry ? &entry->shapeDescription : nullptr, shapeText_, shapeTextTooltip_, &shapeTooltip_, shapeTextDisabled_},
      {loaded && plug.getPresetHasBlend(), entry ? &entry->blendLabel : nullptr,
       entry ? &entry->blendDescription : nullptr, blendText_, blendTextTooltip_, &blendTooltip_, blendTextDisabled_},
  };
  for (const auto& m : macros) {
    const std::string text = m.on && *m.text ? **m.text : std::string();
    // The display prefers the label and falls back to the description. With the label "Size" and
    // the description "Room size" it shows "Size"; without a label it shows "Room size". The
    // tooltip holds the description in both cases.
    const std::string shown = m.on && *m.title ? **m.title : text;
    *m.tooltip = text;
    if (m.display) m.display->setText(shown.c_str());
    // The text comes from the editor's own string and not from the local copy, so the pointer
    // stays good after this method returns.
    if (m.tooltipView) m.tooltipView->setTooltipText(m.on && !text.empty() ? m.tooltip->c_str() : nullptr);
    if (m.disabled) {
      m.disabled->setVisible(!m.on);
      m.disabled->invalid();
    }
    redraw(m.display);
  }
  updateEffectImages();
  showCurrentPackImage();
  if (inputLockButton_) {
    inputLockButton_->setValue(plug.getInputLock() ? 1.0f : 0.0f);
    inputLockButton_->invalid();
  }
  updateKnobStates();
  // Must run before the favourite buttons are updated, since it settles which favourite is current
  // and they are chosen by that.
  syncSelectionToCurrentPreset();
  updateFavoriteButtons();
}

void VelmorEditor::showCurrentPackImage() {
  if (!packImage_) return;
  const PresetEntry* entry = velmorPlug()->getCurrentPreset();
  CBitmap* image = nullptr;
  if (entry && entry->pack && entry->pack->imageBytes) {
    // A reference into the cache, so a picture made below is kept for this pack and need not be
    // decoded again.
    CDLXBitmapRef& picture = packPictures_[entry->pack];
    if (!picture) picture = makePackPicture(*entry->pack->imageBytes);
    image = picture.get();
  }
  // A picture that did not load counts as none, which clears the image of the previous pack.
  if (image && !image->isLoaded()) image = nullptr;
  if (image == shownPackImage_) return;
  shownPackImage_ = image;
  packImage_->setBackground(image);
  packImage_->invalid();
}

void VelmorEditor::updateEffectImages() {
  // All groups are switched off first, so none used by the previous preset stays lit. Each view
  // lets go of its tooltip before the string behind it is cleared.
  for (int g = 0; g < editorview::kEffectImageCount; ++g) {
    auto* image = dynamic_cast<EffectImageView*>(controlViews_[editorview::kEffectImages + g]);
    if (!image) continue;
    image->setActive(false);
    image->setMouseEnabled(false);
    image->setTooltipText(nullptr);
    effectTooltips_[g].clear();
  }
  const PresetEntry* entry = velmorPlug()->getCurrentPreset();
  if (!entry) return;
  const auto images = effectGroupImages(entry->categories);
  for (int g = 0; g < editorview::kEffectImageCount; ++g) {
    auto* image = dynamic_cast<EffectImageView*>(controlViews_[editorview::kEffectImages + g]);
    if (!image || !images[static_cast<size_t>(g)].used) continue;
    effectTooltips_[g] = images[static_cast<size_t>(g)].tooltip;
    image->setActive(true);
    image->setMouseEnabled(true);
    image->setTooltipText(effectTooltips_[g].c_str());
  }
}

void VelmorEditor::syncSelectionToCurrentPreset() {
  const PresetEntry* entry = velmorPlug()->getCurrentPreset();
  if (!entry) {
    if (activeList_) activeList_->setSelectedRow(-1, false);
    currentFavorite_ = nullptr;
    model().setCurrentFavorite(nullptr);
    return;
  }
  if (activeBrowser_ == 0 && presetsList_) {
    const int32_t row = presetsList_->getSelectedRow();
    const auto& shown = model().shownPresets();
    // The row is kept only if it still holds the loaded preset. Then it is just redrawn and the
    // list does not scroll; otherwise the right row is selected and brought into view.
    if (row < 0 || row >= static_cast<int32_t>(shown.size()) || shown[static_cast<size_t>(row)] != entry)
      selectCurrentPresetRow(true);
    else
      presetsList_->invalidateRow(row);
  }
  // A current favourite that belongs to the loaded preset is kept, so the one the user picked
  // survives when several share a preset.
  if (!currentFavorite_ || currentFavorite_->preset != entry) {
    currentFavorite_ = findCurrentFavorite(std::string());
    model().setCurrentFavorite(currentFavorite_);
    if (activeBrowser_ == 1) selectCurrentFavoriteRow(true);
  } else if (activeBrowser_ == 1 && favoritesList_ && favoritesList_->getSelectedRow() >= 0) {
    favoritesList_->invalidateRow(favoritesList_->getSelectedRow());
  }
}

// ---------------------------------------------------------------------------- buttons

void VelmorEditor::updateFavoriteButtons() {
  // Counts 0 to 3 are the frames of the small strip, which covers the buttons. From 4 on only the
  // large strip runs, and -1 means that nothing does.
  const bool animating = animationCounter_ >= 0 && animationCounter_ <= 3;
  showView(addFavoriteButton_, !currentFavorite_ && hasUsableCurrentPreset() && !animating);
  showView(editFavoriteButton_, currentFavorite_ && !animating);
  redraw(addFavoriteButton_);
}

void VelmorEditor::updatePrevNextButtons() {
  const struct {
    CKickButton* button;
    CView* disabled;
    bool enabled;
  } buttons[] = {{previousButton_, previousDisabled_, previousSelectableRow() != -1},
                 {nextButton_, nextDisabled_, nextSelectableRow() != -1}};
  for (const auto& b : buttons) {
    // The button's own mouse setting serves as the memory of its last state, so nothing is redrawn
    // unless it changes.
    if (!b.button || b.button->getMouseEnabled() == b.enabled) continue;
    b.button->setMouseEnabled(b.enabled);
    if (b.disabled) b.disabled->setVisible(!b.enabled);
    b.button->invalid();
    redraw(b.disabled);
  }
}

// The small strip runs over the favourite buttons for 4 frames, the large one over the
// browser tab for 12, one frame per 90 ms step of the periodic update.
namespace {
// At this pace the small strip lasts at least 360 ms and the large one at least 1080 ms.
constexpr uint32_t kAnimationStepMs = 90;
constexpr int kSmallStripFrames = 4;
constexpr int kLargeStripFrames = 12;

void moveStrip(CView* strip, int frame) {
  if (!strip) return;
  // The frames lie one below the other in the bitmap. In a view 20 high, frame 3 starts at y 60.
  strip->setBackOffset(CPoint(0, frame * strip->getHeight()));
  strip->invalid();
}
}  // namespace

void VelmorEditor::startFavoriteAnimation() { startFavoriteAnimation(getIdleTicks()); }

void VelmorEditor::startFavoriteAnimation(uint32_t now) {
  if (favoriteAddedAnim_) {
    moveStrip(favoriteAddedAnim_, 0);
    favoriteAddedAnim_->setVisible(true);
  }
  if (addFavoriteAnim_) {
    // The strip must match the button it covers, so this is read before updateFavoriteButtons
    // hides both.
    const bool editShown = editFavoriteButton_ && editFavoriteButton_->isVisible();
    CBitmap* strip = editShown ? editFavoriteAnimBitmap_ : addFavoriteAnimBitmap_;
    if (strip) addFavoriteAnim_->setBackground(strip);
    moveStrip(addFavoriteAnim_, 0);
    addFavoriteAnim_->setVisible(true);
  }
  // Also restarts an animation that is still running, from its first frame.
  animationCounter_ = 0;
  animationNextStep_ = now + kAnimationStepMs;
  updateFavoriteButtons();
}

void VelmorEditor::stepFavoriteAnimation() { stepFavoriteAnimation(getIdleTicks()); }

void VelmorEditor::stepFavoriteAnimation(uint32_t now) {
  // The signed difference gives the right order even when the tick count has wrapped around
  // between the two times.
  if (animationCounter_ < 0 || static_cast<int32_t>(now - animationNextStep_) < 0) return;
  ++animationCounter_;
  if (animationCounter_ < kSmallStripFrames) {
    moveStrip(addFavoriteAnim_, animationCounter_);
  } else if (animationCounter_ == kSmallStripFrames) {
    showView(addFavoriteAnim_, false);
    // At count 4 the buttons are no longer held back, so they return while the large strip goes
    // on.
    updateFavoriteButtons();
  }
  if (animationCounter_ >= kLargeStripFrames) {
    animationCounter_ = -1;
    showView(favoriteAddedAnim_, false);
  } else {
    moveStrip(favoriteAddedAnim_, animationCounter_);
  }
  redraw(addFavoriteAnim_);
  redraw(favoriteAddedAnim_);
  // Counted from now and not from the missed time, so a late update delays the animation instead
  // of making it skip or rush frames.
  animationNextStep_ = now + kAnimationStepMs;
}

// ---------------------------------------------------------------------------- notices

void VelmorEditor::showNotice(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // The finished text is passed as an argument, so a percent sign in a preset or pack name is not
  // read as a format. Text beyond 1023 characters was cut off above.
  showAlert("%s", text);
}
